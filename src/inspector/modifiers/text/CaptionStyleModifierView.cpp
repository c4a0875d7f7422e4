/*
 * Builds the caption style editor: a live preview, preset tiles, and controls for effect, text,
 * outline, background and layout, all working on one set of modifier parameters. Single edits go
 * through write(), which changes one key in a copy of the modifier, while applyPreset() swaps the
 * whole set. Both end in refresh(), which reads the binding and updates every control. The active
 * preset is never stored but matched from the parameters, so an edit to any control can change
 * which tile is selected. The constructor must finish building before refresh() runs.
 */
#include "inspector/modifiers/text/CaptionStyleModifierView.h"

#include "design/controls/ColorSwatch.h"
#include "design/controls/FlowLayout.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/SelectableChip.h"
#include "design/controls/Switch.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/overlay/PopupPicker.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/text/CaptionStylePreview.h"
#include "inspector/modifiers/text/TextStyleModifierView.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/text/TextFontCatalog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::ViewEnvironment;
using FontWeight = CaptionStyleModifier::FontWeight;

namespace {

QColor captionLabelGrey() { return Palette::textSecondary(); }
QColor captionInkBlue() { return Palette::tintBlue(); }
QColor captionDimGrey() { return Palette::textQuaternary(); }

// The colour goes into the WindowText role, which QLabel draws its text with. refresh() recolours
// the preset name through the same role.
QLabel* captionText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

VornTypography::Role captionSectionRole() {
  return {VornTypography::Family::system,      10,    VornTypography::Weight::medium,
          VornTypography::TextStyle::caption2, false, false};
}
VornTypography::Role captionRowRole() {
  return {VornTypography::Family::system,     11,    VornTypography::Weight::regular,
          VornTypography::TextStyle::caption, false, false};
}
VornTypography::Role captionSmallRole() {
  return {VornTypography::Family::system,      9,     VornTypography::Weight::medium,
          VornTypography::TextStyle::caption2, false, false};
}

// The line is 1 high with margins of 2 above and below, so the divider takes 5. A plain QWidget
// paints its palette's Window colour only with autoFillBackground on; without it the line would
// not show.
QWidget* captionDivider(QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 2, 0, 2);
  auto* line = new QWidget(holder);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(Palette::border(), 0.34));
  line->setPalette(palette);
  layout->addWidget(line);
  return holder;
}

// Raises only the first letter, so "heavy" would read "Heavy". The emptiness check protects the
// access to raw[0].
QString weightText(FontWeight weight) {
  QString raw = CaptionStyleModifier::toString(weight);
  if (!raw.isEmpty()) raw[0] = raw[0].toUpper();
  return raw;
}

// These are display texts; what is stored and used for identifiers comes from toString(). With no
// default case, a compiler can warn when a new effect is not handled here, and a value outside the
// enum gives an empty text.
QString effectText(CaptionEffect effect) {
  switch (effect) {
    case CaptionEffect::pop:
      return QStringLiteral("Pop");
    case CaptionEffect::highlight:
      return QStringLiteral("Highlight");
    case CaptionEffect::buildUp:
      return QStringLiteral("Build Up");
    case CaptionEffect::karaokeWipe:
      return QStringLiteral("Karaoke Wipe");
    case CaptionEffect::none:
      return QStringLiteral("None");
  }
  return {};
}

// A two-column grid of equal cells, 8 points apart.
QGridLayout* twoColumnGrid(QWidget* holder) {
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return grid;
}

}  // namespace

// Rows appear in the order they are added to the column, so moving a call moves the row on screen.
// The column layout must be installed on the view first, because addColorGroup() fetches it
// through layout().
CaptionStyleModifierView::CaptionStyleModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-caption-style"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  m_preview = new CaptionStyleLivePreview(m_modifier.get().parameters, this);
  column->addWidget(m_preview);

  auto* presetBlock = new QVBoxLayout;
  presetBlock->setSpacing(2);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(captionText(QStringLiteral("Preset"), captionSectionRole(), captionLabelGrey(), this));
  header->addStretch(1);
  m_presetName = captionText(QString(), captionSmallRole(), captionDimGrey(), this);
  m_presetName->setObjectName(QStringLiteral("inspector-caption-style-preset-name"));
  header->addWidget(m_presetName);
  presetBlock->addLayout(header);
  auto* presetGrid = new QWidget(this);
  VornFoundation::setAccessibility(presetGrid, QStringLiteral("inspector-caption-style-preset-grid"),
                                   QStringLiteral("Caption style presets"));
  QGridLayout* presets = twoColumnGrid(presetGrid);
  const QList<CaptionStyleModifier::Preset>& allPresets = CaptionStyleModifier::allPresets();
  // Index 3 lands in row 1, column 1. The handler copies the preset, so it does not depend on the
  // loop or on the list afterwards.
  for (qsizetype i = 0; i < allPresets.size(); ++i) {
    auto* tile = new CaptionPresetTile(allPresets[i], presetGrid);
    connect(tile, &QAbstractButton::clicked, this, [this, preset = allPresets[i]] { applyPreset(preset); });
    presets->addWidget(tile, int(i / 2), int(i % 2));
    m_tiles.append(tile);
  }
  presetBlock->addWidget(presetGrid);
  column->addLayout(presetBlock);

  const auto sectionTitle = [this, column](const QString& title) {
    column->addWidget(captionDivider(this));
    column->addWidget(captionText(title, captionSectionRole(), captionLabelGrey(), this));
  };

  sectionTitle(QStringLiteral("Effect"));
  auto* effects = new QWidget(this);
  VornFoundation::setAccessibility(effects, QString(), QStringLiteral("Caption effect"));
  QGridLayout* effectGrid = twoColumnGrid(effects);
  const QList<CaptionEffect>& allEffects = allCaptionEffects();
  // Chips are appended in the order of allCaptionEffects(), and refresh() pairs the two lists by
  // index. Skipping or reordering a chip here would mark the wrong one. They start unselected, and
  // the refresh at the end of the constructor selects the right one.
  for (qsizetype i = 0; i < allEffects.size(); ++i) {
    const CaptionEffect effect = allEffects[i];
    auto* chip = new VornFoundation::Input::SelectableChip(
        {effectText(effect), false, [this, effect] { selectEffect(effect); },
         QStringLiteral("inspector-caption-style-effect-") + VornFoundation::accessibilitySlug(toString(effect))},
        effects);
    effectGrid->addWidget(chip, int(i / 2), int(i % 2));
    m_effectChips.append(chip);
  }
  column->addWidget(effects);

  // The binding copies key and fallback, since it outlives this call. The fallback is only shown
  // while the parameter cannot be read; it is not written until the user moves the slider. Rows
  // are collected in m_sliders so that refresh() reaches them.
  const auto sliderRow = [this, column](const QString& label, const QString& key, double fallback, double upper,
                                        double neutral, double step, std::function<QString(double)> format) {
    auto* row = new ModifierSliderRow(
        {label,
         Binding<double>([this, key, fallback] { return readDouble(m_modifier.get().parameters, key, fallback); },
                         [this, key](const double& value) { setDouble(value, key); }),
         0, upper, neutral, step, true, std::move(format)},
        this);
    column->addWidget(row);
    m_sliders.append(row);
  };
  // The numbers are, in order, the fallback, the upper end, the neutral value and the step:
  // intensity runs from 0 to 1 in steps of 0.05 and reads as 1 when unset.
  sliderRow(QStringLiteral("Intensity"), QStringLiteral("intensity"), 1.0, 1, 1, 0.05, percentLabel);
  addColorGroup(QStringLiteral("Active Word Color"), QStringLiteral("activeFillColor"), {1, 0.835, 0.129, 1});

  sectionTitle(QStringLiteral("Text"));
  // Lays out a row in one of two ways. With fixedLabel the label is 76 wide, so that controls in
  // successive rows start at the same place, and the control gets the remaining width. Without it
  // the label keeps its natural width and a stretch pushes the control to the far edge.
  const auto labelledRow = [this, column](const QString& label, QWidget* control, bool fixedLabel) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* text = captionText(label, captionRowRole(), captionLabelGrey(), this);
    if (fixedLabel)
      text->setFixedWidth(76);
    else
      row->addSpacing(0);
    row->addWidget(text);
    if (!fixedLabel) row->addStretch(1);
    // An empty alignment lets the control fill its cell. A control whose horizontal policy is
    // Fixed cannot grow, so it is centred in the cell instead.
    if (fixedLabel)
      row->addWidget(
          control, 1,
          control->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? Qt::AlignCenter : Qt::Alignment());
    else
      row->addWidget(control);
    auto* holder = new QWidget(this);
    holder->setMinimumHeight(32);
    row->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(row);
    column->addWidget(holder);
    return holder;
  };

  // The picker is created without any fonts in its list; refresh() supplies them, because the list
  // depends on the font currently chosen.
  VornFoundation::PopupPickerOptions font;
  font.label = QStringLiteral("Font");
  font.selection = Binding<QVariant>(
      [this] { return QVariant(readString(m_modifier.get().parameters, QStringLiteral("fontName"), "System")); },
      [this](const QVariant& name) {
        write(QStringLiteral("fontName"), ModifierValue::makeString(name.toString()), true);
      });
  font.showsLabel = false;
  font.width = 220;
  font.searchPlaceholder = QStringLiteral("Search fonts");
  font.maxContentHeight = 280;
  // Gives each entry its own preview font, looked up by the entry's value and not by its label.
  font.optionFont = [](const VornFoundation::PopupOption& option) -> std::optional<QFont> {
    return TextFontCatalog::previewFont(option.value.toString());
  };
  m_font = new VornFoundation::PopupPicker(std::move(font), this);
  labelledRow(QStringLiteral("Font"), m_font, true)->raise();

  // The size is stored under fontSize as a double, reads as 36 when unset and is offered from 8 to
  // 80 in steps of 1.
  auto* size = new VornFoundation::NumberStepper(
      {QStringLiteral("Size"),
       Binding<double>([this] { return readDouble(m_modifier.get().parameters, QStringLiteral("fontSize"), 36); },
                       [this](const double& value) { setDouble(value, QStringLiteral("fontSize")); }),
       8, 80, 1, QStringLiteral("pt"), [](double value) { return formattedDouble(QStringLiteral("%.0f"), value); },
       std::nullopt},
      this);
  labelledRow(QStringLiteral("Size"), size, true);
  m_steppers.append(size);

  auto* weights = new QWidget(this);
  VornFoundation::setAccessibility(weights, QString(), QStringLiteral("Caption font weight"));
  QGridLayout* weightGrid = twoColumnGrid(weights);
  const QList<FontWeight>& allWeights = CaptionStyleModifier::allFontWeights();
  // The same pairing by index as for the effects: the chip order must stay that of
  // allFontWeights().
  for (qsizetype i = 0; i < allWeights.size(); ++i) {
    const FontWeight weight = allWeights[i];
    auto* chip = new VornFoundation::Input::SelectableChip(
        {weightText(weight), false, [this, weight] { selectFontWeight(weight); },
         QStringLiteral("inspector-caption-style-weight-") +
             VornFoundation::accessibilitySlug(CaptionStyleModifier::toString(weight))},
        weights);
    weightGrid->addWidget(chip, int(i / 2), int(i % 2));
    m_weightChips.append(chip);
  }
  column->addWidget(weights);
  addColorGroup(QStringLiteral("Text Color"), QStringLiteral("fillColor"), {1, 1, 1, 1});

  sectionTitle(QStringLiteral("Outline and Background"));
  // Stroke width reads as 5 when unset, which is also its neutral value, and goes up to 12 in
  // steps of 0.5, hence the one decimal in its text.
  sliderRow(QStringLiteral("Stroke Width"), QStringLiteral("strokeWidth"), 5.0, 12, 5, 0.5,
            [](double value) { return formattedDouble(QStringLiteral("%.1fpt"), value); });
  addColorGroup(QStringLiteral("Outline Color"), QStringLiteral("strokeColor"), {0, 0, 0, 1});
  VornFoundation::Input::SwitchOptions background;
  background.label = QStringLiteral("Background");
  background.isOn = Binding<bool>(
      [this] { return readBool(m_modifier.get().parameters, QStringLiteral("backgroundEnabled"), false); },
      [this](const bool& on) { write(QStringLiteral("backgroundEnabled"), ModifierValue::makeBool(on), true); });
  background.accessibilityIdentifier = QStringLiteral("inspector-caption-style-background-enabled");
  background.activeTrack = Palette::accent();
  m_background = new VornFoundation::Input::Switch(std::move(background), this);
  m_background->setMinimumHeight(28);
  column->addWidget(m_background);
  addColorGroup(QStringLiteral("Background Color"), QStringLiteral("backgroundColor"), {0, 0, 0, 0.6});

  sectionTitle(QStringLiteral("Layout"));
  // The parameter is an integer while the stepper works in doubles, so reading widens and writing
  // rounds. A value of 12.6 is clamped to 8 and stored as 8, 2.5 rounds away from zero to 3, and
  // NaN or infinity becomes 4, the same number used when the parameter is unset.
  auto* words = new VornFoundation::NumberStepper(
      {QStringLiteral("Words per Line"),
       Binding<double>(
           [this] { return double(readInt(m_modifier.get().parameters, QStringLiteral("maxWordsPerLine"), 4)); },
           [this](const double& value) {
             // The stepper clamps to 1…8; a value that is not finite never reaches the integer conversion.
             const qint64 count = std::isfinite(value) ? qint64(std::llround(std::clamp(value, 1.0, 8.0))) : 4;
             write(QStringLiteral("maxWordsPerLine"), ModifierValue::makeInt(count), false);
           }),
       1, 8, 1, std::nullopt, [](double value) { return formattedDouble(QStringLiteral("%.0f"), value); },
       std::nullopt},
      this);
  labelledRow(QStringLiteral("Words per Line"), words, false);
  m_steppers.append(words);

  QLabel* hint = captionText(QStringLiteral("Move and scale captions with the Transform modifier."), captionSmallRole(),
                             captionDimGrey(), this);
  hint->setObjectName(QStringLiteral("inspector-caption-style-transform-hint"));
  hint->setWordWrap(true);
  column->addWidget(hint);
  // Any height beyond what the rows ask for goes below them.
  column->addStretch(1);

  // Selections, the preset name and the font list are still blank up to here; this call fills them
  // from the modifier.
  refresh();
}

// Adds a header with the current colour and a row of preset swatches to the end of the view's
// column. The cast is unchecked, so the view's layout has to be the QVBoxLayout set in the
// constructor. The key names the parameter the group reads and writes, and the fallback is the
// colour shown while that parameter has none.
void CaptionStyleModifierView::addColorGroup(const QString& label, const QString& key, ModifierColor fallback) {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  const QString slug = VornFoundation::accessibilitySlug(key);
  ColorGroup group{key, fallback, nullptr, {}};
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(captionText(label, captionRowRole(), captionLabelGrey(), this));
  header->addStretch(1);
  group.current = new VornFoundation::ColorSwatchView(
      {fallback,
       {},
       std::nullopt,
       QStringLiteral("inspector-caption-style-color-") + slug + QStringLiteral("-current"),
       label,
       label + QStringLiteral(" (default)")},
      this);
  header->addWidget(group.current);
  auto* headerHolder = new QWidget(this);
  headerHolder->setMinimumHeight(28);
  header->setContentsMargins(0, 0, 0, 0);
  headerHolder->setLayout(header);
  layout->addWidget(headerHolder);

  auto* swatches = new QWidget(this);
  auto* flow = new VornFoundation::FlowLayout(4, 4, swatches);
  flow->setContentsMargins(0, 0, 0, 4);
  for (const TextStyleModifier::ColorPreset& preset : TextStyleModifier::colorPresets()) {
    auto* button = new TextColorPresetButton(preset.id, preset.color, swatches);
    button->setToolTip(preset.id);
    VornFoundation::setAccessibility(
        button, QStringLiteral("inspector-caption-style-color-") + slug + QLatin1Char('-') + preset.id.toLower(),
        preset.id + QStringLiteral(" color"));
    // Preset and key are captured by copy, because both are references that may not outlive this
    // function.
    connect(button, &QAbstractButton::clicked, this, [this, preset, key] { applyColorPreset(preset, key); });
    flow->addWidget(button);
    group.swatches.append(button);
  }
  layout->addWidget(swatches);
  // Appending stores a copy of the group, so it comes last, once the current swatch and all the
  // buttons are in it.
  m_colorGroups.append(group);
}

// Returns the fallback both when the key is missing and when its value is not a colour. Nothing is
// written in either case.
ModifierColor CaptionStyleModifierView::color(const QString& key, const ModifierColor& fallback) const {
  if (auto value = m_modifier.get().parameters.value(key))
    if (auto stored = value->colorValue()) return *stored;
  return fallback;
}

// Worked out from the parameters on each call. An empty result is what the view shows as "Custom".
std::optional<CaptionStyleModifier::Preset> CaptionStyleModifierView::matchedPreset() const {
  return CaptionStyleModifier::activePreset(m_modifier.get().parameters);
}

// A missing or unknown effect name counts as pop, so a chip can be selected before anything has
// been stored.
CaptionEffect CaptionStyleModifierView::currentEffect() const {
  const QString raw = readString(m_modifier.get().parameters, QStringLiteral("effect"), QString());
  return captionEffectFromString(raw).value_or(CaptionEffect::pop);
}

// A missing or unknown weight counts as heavy, in the same way as the effect falls back to pop.
FontWeight CaptionStyleModifierView::currentFontWeight() const {
  const QString raw = readString(m_modifier.get().parameters, QStringLiteral("fontWeight"), QString());
  return CaptionStyleModifier::fontWeightFromString(raw).value_or(FontWeight::heavy);
}

// Brings the whole view in line with the binding and writes nothing back, so it can follow any
// change, including one made outside the view. write() and applyPreset() rely on it as their last
// step, since one changed parameter can affect the preview, the preset name and the tiles
// together.
void CaptionStyleModifierView::refresh() {
  const Modifier modifier = m_modifier.get();
  m_preview->setParameters(modifier.parameters);
  const auto matched = matchedPreset();
  m_presetName->setText(matched ? CaptionStyleModifier::displayName(*matched) : QStringLiteral("Custom"));
  QPalette palette = m_presetName->palette();
  palette.setColor(QPalette::WindowText, matched ? captionInkBlue() : captionDimGrey());
  m_presetName->setPalette(palette);
  // With no matching preset the test is false for every tile, which clears the earlier selection.
  for (auto* tile : m_tiles) tile->setSelected(matched && *matched == tile->preset());

  const CaptionEffect effect = currentEffect();
  for (qsizetype i = 0; i < m_effectChips.size(); ++i) {
    // The chip's options are read, changed in one field and set again, so its text, identifier and
    // click handler are carried over. The same is done below for the weights, the font picker and
    // the colour swatches.
    auto options = m_effectChips[i]->options();
    options.isSelected = allCaptionEffects()[i] == effect;
    m_effectChips[i]->setOptions(std::move(options));
  }
  const FontWeight weight = currentFontWeight();
  for (qsizetype i = 0; i < m_weightChips.size(); ++i) {
    auto options = m_weightChips[i]->options();
    options.isSelected = CaptionStyleModifier::allFontWeights()[i] == weight;
    m_weightChips[i]->setOptions(std::move(options));
  }
  for (auto* slider : m_sliders) slider->refresh();
  for (auto* stepper : m_steppers) stepper->refresh();
  m_background->refresh();

  // The font list is rebuilt on every refresh because pickerOptions() takes the current name into
  // account. The trigger font follows that name too, so the closed picker previews the chosen
  // font.
  const QString fontName = readString(modifier.parameters, QStringLiteral("fontName"), QStringLiteral("System"));
  QList<VornFoundation::PopupOption> fonts;
  for (const TextFontCatalog::PickerOption& option : TextFontCatalog::pickerOptions(fontName))
    fonts.append({option.value, option.label, option.detail, option.isDisabled, option.sectionTitle});
  VornFoundation::PopupPickerOptions font = m_font->options();
  font.options = fonts;
  font.triggerFont = TextFontCatalog::previewFont(fontName);
  m_font->setOptions(std::move(font));

  // A swatch is selected only if its colour equals the current one. A stored colour or fallback
  // that matches no preset therefore leaves the whole row unselected, while the current swatch
  // still shows it.
  for (ColorGroup& group : m_colorGroups) {
    const ModifierColor current = color(group.key, group.fallback);
    VornFoundation::ColorSwatchOptions options = group.current->options();
    options.color = current;
    group.current->setOptions(std::move(options));
    for (auto* swatch : group.swatches) swatch->setSelected(swatch->color() == current);
  }
}

// Common path for changing a single parameter. When announces is true, the environment's
// valueEditingBegan callback, if there is one, must run before the modifier changes. Choices made
// in one go, such as chips, swatches, the font and the background switch, pass true; the sliders
// and steppers pass false.
void CaptionStyleModifierView::write(const QString& key, ModifierValue value, bool announces) {
  if (announces)
    if (const auto began = ViewEnvironment::value(this, VornFoundation::Environment::valueEditingBegan)) began();
  Modifier next = m_modifier.get();
  next.parameters.setValue(key, std::move(value));
  m_modifier.set(next);
  refresh();
}

// Replaces the complete parameter set, so earlier custom values do not survive unless the preset
// contains them. Comparing the optional with a preset is false when nothing matches, so a custom
// style can go back to any preset, while clicking the active one makes no edit.
void CaptionStyleModifierView::applyPreset(CaptionStyleModifier::Preset preset) {
  if (matchedPreset() == preset) return;
  if (const auto began = ViewEnvironment::value(this, VornFoundation::Environment::valueEditingBegan)) began();
  Modifier next = m_modifier.get();
  next.parameters = CaptionStyleModifier::parameters(preset);
  m_modifier.set(next);
  refresh();
}

// The comparison uses the effect in force, fallback included: with nothing stored, choosing pop
// returns here and leaves the parameter unset.
void CaptionStyleModifierView::selectEffect(CaptionEffect effect) {
  if (effect == currentEffect()) return;
  write(QStringLiteral("effect"), ModifierValue::makeString(toString(effect)), true);
}

// As with the effect, choosing heavy while no weight is stored writes nothing.
void CaptionStyleModifierView::selectFontWeight(FontWeight weight) {
  if (weight == currentFontWeight()) return;
  write(QStringLiteral("fontWeight"), ModifierValue::makeString(CaptionStyleModifier::toString(weight)), true);
}

// There is no check against the current colour, so clicking a swatch that merely equals the
// fallback stores that colour explicitly.
void CaptionStyleModifierView::applyColorPreset(const TextStyleModifier::ColorPreset& preset, const QString& key) {
  write(key, ModifierValue::makeColor(preset.color), true);
}

// Shared setter of the slider rows and the size stepper. Values are stored as they come, without
// clamping here, and no editing-began callback is made from write().
void CaptionStyleModifierView::setDouble(double value, const QString& key) {
  write(key, ModifierValue::makeDouble(value), false);
}

}  // namespace vorn::inspector
