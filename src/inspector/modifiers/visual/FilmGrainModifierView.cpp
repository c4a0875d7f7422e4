/*
 * Shows and edits the film grain parameters of a modifier: a preset, an amount, two texture
 * sliders and a collapsible section with colour, channel balance and pattern seed. Controls read
 * the modifier through bindings. An edit writes a changed copy back and then runs refresh(), which
 * derives the preset name, badge, balance visibility and reset state from what is stored. Picking
 * a preset, switching the grain colour, regenerating the seed and resetting announce the edit to
 * the host first. Whether the section is open is kept in the view and never written to the
 * modifier.
 */
#include "inspector/modifiers/visual/FilmGrainModifierView.h"

#include "design/controls/SegmentedControl.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::HapticFeedback;
namespace Property = VornFoundation::Property;
using Preset = FilmGrainModifier::Preset;
using namespace VisualEditorStyle;

namespace {

const QString kGrainCustom = QStringLiteral("custom");

// These strings are the segment values of the preset control. The selection binding compares
// against them in both directions, so both sides have to go through this function.
QString grainPresetValue(Preset preset) {
  switch (preset) {
    case Preset::clean:
      return QStringLiteral("clean");
    case Preset::subtle35mm:
      return QStringLiteral("subtle35mm");
    case Preset::heavy:
      return QStringLiteral("heavy");
    case Preset::custom:
      break;
  }
  return kGrainCustom;
}

// Turns a fraction into a whole percentage: 0.24 becomes "24%", and a balance of 1.5 becomes
// "150%".
QString grainPercent(double value) { return formattedDouble(QStringLiteral("%.0f%%"), value * 100); }

// Collects what the size, softness and balance sliders share. The fallback becomes the slider's
// default value and should equal the one given to binding(), so that a missing parameter shows at
// the default position. An empty bound label means that end gets no text.
Property::PropertySliderOptions grainSlider(const QString& label, Binding<double> value, double lower, double upper,
                                            double step, double fallback, std::optional<QString> lowerLabel,
                                            std::optional<QString> upperLabel, Property::PropertySliderTrackStyle style,
                                            std::function<QString(double)> format, const QString& identifier) {
  Property::PropertySliderOptions options;
  options.label = label;
  options.value = std::move(value);
  options.lower = lower;
  options.upper = upper;
  options.step = step;
  options.defaultValue = fallback;
  options.lowerBoundLabel = std::move(lowerLabel);
  options.upperBoundLabel = std::move(upperLabel);
  options.trackStyle = style;
  options.decimals = 0;
  options.format = std::move(format);
  options.commitsContinuously = true;
  options.density = Property::PropertySliderDensity::modifierCompact;
  options.layout = Property::PropertySliderLayout::automatic;
  options.accessibilityIdentifier = identifier;
  return options;
}

}  // namespace

// Gives the full names for the header, which can be longer than the segment texts: "Subtle 35mm"
// here against "35mm" on the control.
QString FilmGrainModifierView::presetName(Preset preset) {
  switch (preset) {
    case Preset::clean:
      return QStringLiteral("Clean");
    case Preset::subtle35mm:
      return QStringLiteral("Subtle 35mm");
    case Preset::heavy:
      return QStringLiteral("Heavy");
    case Preset::custom:
      break;
  }
  return QStringLiteral("Custom");
}

// Rounds before converting, so 1248.4 reads "#1248". The lower limit, -2^63, is itself a valid
// 64-bit integer and is let through, while 2^63 is one past the largest and is refused, hence the
// different comparisons.
QString FilmGrainModifierView::seedText(double seed) {
  const double rounded = std::round(seed);
  // Converting a value outside the 64-bit range (or not a number) is undefined; it has no pattern number to show.
  if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
    return QStringLiteral("#—");
  return QStringLiteral("#") + QString::number(static_cast<qint64>(rounded));
}

// The order matters at both ends: the random source and the expanded state are settled first, and
// refresh() comes last because it uses the finished controls. A caller can supply its own random
// source to make the seeds predictable.
FilmGrainModifierView::FilmGrainModifierView(Binding<Modifier> modifier, QWidget* parent, RandomSource random)
    : QWidget(parent), m_modifier(std::move(modifier)), m_random(std::move(random)) {
  // The fallback draws whole numbers from 0 to 9999.
  if (!m_random) m_random = [] { return int(QRandomGenerator::global()->bounded(10000)); };
  // Read from the parameters just once. Later edits do not open or close the section; after this,
  // toggleCharacter() alone changes the flag.
  m_characterExpanded = FilmGrainModifier::initialCharacterExpanded(m_modifier.get().parameters);
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-film-grain"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(makeLabel(QStringLiteral("Preset"), labelFont(), secondaryText(), this));
  header->addStretch(1);
  m_presetName = makeLabel(QString(), smallFont(), blue(), this);
  m_presetName->setObjectName(QStringLiteral("inspector-film-grain-preset-name"));
  header->addWidget(m_presetName);
  column->addLayout(header);

  VornFoundation::SegmentedControlOptions presets;
  // There is no segment for the custom state. When the parameters match no preset, the getter
  // below returns "custom", which equals none of these values.
  for (auto [preset, label] :
       {std::pair{Preset::clean, "Clean"}, std::pair{Preset::subtle35mm, "35mm"}, std::pair{Preset::heavy, "Heavy"}})
    presets.segments.append({grainPresetValue(preset), QString::fromLatin1(label), std::nullopt, false, std::nullopt});
  presets.selection = Binding<QVariant>(
      [this] { return QVariant(grainPresetValue(FilmGrainModifier::currentPreset(m_modifier.get().parameters))); },
      [this](const QVariant& value) {
        // A value that belongs to none of the three presets falls through without an edit.
        for (Preset preset : {Preset::clean, Preset::subtle35mm, Preset::heavy})
          if (value.toString() == grainPresetValue(preset)) selectPreset(preset);
      });
  presets.segmentWidth = 76;
  presets.fillWidth = true;
  presets.height = 28;
  presets.minSegmentWidth = 48;
  presets.accessibilityIdentifier = QStringLiteral("inspector-film-grain-preset");
  m_presets = new VornFoundation::SegmentedControl(std::move(presets), this);
  column->addWidget(m_presets);

  Property::GradientTrackSliderOptions amount;
  amount.label = QStringLiteral("Amount");
  // The fallback repeats the default value set below, so a modifier without a stored amount reads
  // "24%".
  amount.value = binding(QStringLiteral("amount"), 0.24);
  amount.lower = 0;
  amount.upper = 1;
  amount.gradient = {
      {0.0, track()}, {0.5, Palette::withOpacity(violet(), 0.64)}, {1.0, Palette::withOpacity(rose(), 0.72)}};
  amount.step = 0.01;
  amount.defaultValue = 0.24;
  amount.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  amount.decimals = 0;
  amount.formatValue = grainPercent;
  amount.commitsContinuously = true;
  amount.density = Property::PropertySliderDensity::modifierCompact;
  amount.leadingEndpointLabel = QStringLiteral("Off");
  amount.trailingEndpointLabel = QStringLiteral("Full");
  amount.accessibilityIdentifier = QStringLiteral("inspector-film-grain-amount");
  amount.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
  amount.detentValue = std::nullopt;
  m_amount = new Property::GradientTrackSlider(std::move(amount), this);
  column->addWidget(m_amount);

  const auto unipolar = Property::PropertySliderTrackStyle::unipolar;
  // Sliders in this list are updated together by refresh(); one left out would keep showing an old
  // value after a preset or a reset.
  m_sliders.append(
      new Property::PropertySlider(grainSlider(
                                       QStringLiteral("Grain Size"), binding(QStringLiteral("size"), 1.0), 0.5, 4, 0.1,
                                       1.0, QStringLiteral("Fine"), QStringLiteral("Coarse"), unipolar,
                                       [](double value) { return formattedDouble(QStringLiteral("%.1f"), value); },
                                       QStringLiteral("inspector-film-grain-grain-size")),
                                   this));
  m_sliders.append(new Property::PropertySlider(
      grainSlider(QStringLiteral("Edge Softness"), binding(QStringLiteral("softness"), 0.18), 0, 1, 0.01, 0.18,
                  QStringLiteral("Crisp"), QStringLiteral("Soft"), unipolar, grainPercent,
                  QStringLiteral("inspector-film-grain-edge-softness")),
      this));
  // At this point the list holds just the size and softness sliders. The balance sliders join it
  // later and go into a layout of their own, so this loop has to run before they are added.
  for (auto* slider : m_sliders) column->addWidget(slider);

  column->addSpacing(4);
  column->addWidget(makeDivider(0.34, this));

  m_toggle = new DisclosureRow(QStringLiteral("Character"), this);
  connect(m_toggle, &QAbstractButton::clicked, this, &FilmGrainModifierView::toggleCharacter);
  column->addWidget(m_toggle);

  // Parent of the colour, balance and seed controls, so that hiding it hides them together.
  m_character = new FadingSection(this);
  VornFoundation::setAccessibility(m_character, QStringLiteral("inspector-film-grain-character"), QString());
  auto* character = new QVBoxLayout(m_character);
  character->setContentsMargins(0, 2, 0, 0);
  character->setSpacing(8);
  auto* colorRow = new QHBoxLayout;
  colorRow->setSpacing(8);
  colorRow->addWidget(makeLabel(QStringLiteral("Grain color"), rowFont(), secondaryText(), m_character));
  colorRow->addStretch(1);
  VornFoundation::SegmentedControlOptions grainColor;
  // The segment values are the stored flag itself: true stands for monochrome, false for colour.
  grainColor.segments = {{true, QStringLiteral("Monochrome"), std::nullopt, false, std::nullopt},
                         {false, QStringLiteral("Color"), std::nullopt, false, std::nullopt}};
  grainColor.selection = Binding<QVariant>([this] { return QVariant(monochrome()); },
                                           [this](const QVariant& value) { setMonochrome(value.toBool()); });
  grainColor.segmentWidth = 70;
  grainColor.fillWidth = false;
  grainColor.height = 26;
  grainColor.minSegmentWidth = 48;
  grainColor.accessibilityIdentifier = QStringLiteral("inspector-film-grain-grain-color");
  m_grainColor = new VornFoundation::SegmentedControl(std::move(grainColor), m_character);
  colorRow->addWidget(m_grainColor);
  character->addLayout(colorRow);

  // Nested in the character section, so the balance sliders are visible just when that section is
  // open and the grain is in colour.
  m_balance = new FadingSection(m_character);
  auto* balance = new QVBoxLayout(m_balance);
  balance->setContentsMargins(0, 0, 0, 0);
  balance->setSpacing(8);
  // Each balance runs from 0.5 to 1.5 around a neutral 1.0, shown as 50% to 150%, which is why the
  // track is centred.
  for (auto [label, key] :
       {std::pair{"Red", "redBalance"}, std::pair{"Green", "greenBalance"}, std::pair{"Blue", "blueBalance"}}) {
    const QString name = QString::fromLatin1(label);
    auto* slider = new Property::PropertySlider(
        grainSlider(name, binding(QString::fromLatin1(key), 1.0), 0.5, 1.5, 0.05, 1.0, std::nullopt, std::nullopt,
                    Property::PropertySliderTrackStyle::centered, grainPercent,
                    QStringLiteral("inspector-film-grain-balance-") + name.toLower()),
        m_balance);
    balance->addWidget(slider);
    // Puts the slider under the care of refresh() along with the two above.
    m_sliders.append(slider);
  }
  character->addWidget(m_balance);

  auto* seedRow = new QHBoxLayout;
  seedRow->setSpacing(8);
  seedRow->addWidget(makeLabel(QStringLiteral("Pattern seed"), smallFont(), tertiaryText(), m_character));
  m_seed = makeLabel(QString(), smallDigitsFont(), mutedText(), m_character);
  m_seed->setObjectName(QStringLiteral("inspector-film-grain-seed"));
  seedRow->addWidget(m_seed);
  seedRow->addStretch(1);
  m_regenerate = new ModifierInlineButton(QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Regenerate"),
                                          blue(), QStringLiteral("inspector-film-grain-regenerate"), m_character);
  m_regenerate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(m_regenerate, &QAbstractButton::clicked, this, &FilmGrainModifierView::regenerateSeed);
  seedRow->addWidget(m_regenerate);
  character->addLayout(seedRow);
  column->addWidget(m_character);

  m_reset = new ModifierInlineButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset"), blue(),
                                     QStringLiteral("inspector-film-grain-reset"), this);
  connect(m_reset, &QAbstractButton::clicked, this, &FilmGrainModifierView::resetToDefaults);
  column->addWidget(m_reset);
  column->addStretch(1);

  // Sets the starting visibility directly. refresh() does not touch this section at all, and it
  // changes the balance section just when its state disagrees with the stored flag.
  m_character->setShown(m_characterExpanded);
  m_balance->setShown(!monochrome());
  refresh();
}

// Makes the two-way link between a slider and one numeric parameter. The key and fallback are
// captured by value because the callbacks outlive this call. A write refreshes the whole view,
// since moving one slider can turn a preset into a custom setting and enable the reset button.
Binding<double> FilmGrainModifierView::binding(const QString& key, double fallback) {
  return Binding<double>([this, key, fallback] { return readDouble(m_modifier.get().parameters, key, fallback); },
                         [this, key](const double& value) {
                           Modifier next = m_modifier.get();
                           next.parameters.setValue(key, ModifierValue::makeDouble(value));
                           m_modifier.set(next);
                           refresh();
                         });
}

// A missing flag counts as monochrome, in line with the test in setMonochrome().
bool FilmGrainModifierView::monochrome() const {
  return readBool(m_modifier.get().parameters, QStringLiteral("monochrome"), true);
}

QString FilmGrainModifierView::presetText() const { return m_presetName->text(); }
QString FilmGrainModifierView::seedReadout() const { return m_seed->text(); }
QAbstractButton* FilmGrainModifierView::resetButton() const { return m_reset; }
QAbstractButton* FilmGrainModifierView::regenerateButton() const { return m_regenerate; }

// Takes its values from the modifier and the expanded flag and writes nothing back, so it can also
// be called after a change made elsewhere.
void FilmGrainModifierView::refresh() {
  const ModifierParameterBag& bag = m_modifier.get().parameters;
  const Preset preset = FilmGrainModifier::currentPreset(bag);
  m_presetName->setText(presetName(preset));
  setLabelColor(m_presetName, preset == Preset::custom ? mutedText() : blue());
  m_presets->refresh();
  m_amount->refresh();
  for (auto* slider : m_sliders) slider->refresh();
  const bool mono = monochrome();
  m_toggle->setState(m_characterExpanded, mono ? QStringLiteral("Monochrome") : QStringLiteral("Color"), blue());
  VornFoundation::setAccessibility(
      m_toggle, QStringLiteral("inspector-film-grain-character-toggle"),
      m_characterExpanded ? QStringLiteral("Collapse character") : QStringLiteral("Expand character"));
  // Read after setState(), so that the accessibility value matches the badge now shown.
  m_toggle->setProperty("accessibilityValue", m_toggle->badge());
  m_grainColor->refresh();
  // Equality means the section is in the wrong state: shown while monochrome, or hidden while in
  // colour. Otherwise it is left alone, so moving a slider does not set its visibility again.
  if (m_balance->isShown() == mono) m_balance->setShown(!mono);
  m_seed->setText(seedText(readDouble(bag, QStringLiteral("seed"), 1248)));
  // The same test guards resetToDefaults(), so the button is disabled when a reset would do
  // nothing.
  m_reset->setEnabled(FilmGrainModifier::isCustomized(bag));
  m_reset->update();
}

void FilmGrainModifierView::selectPreset(Preset preset) {
  // Custom describes values that match no preset, so there is nothing to apply for it.
  if (preset == Preset::custom) return;
  // Choosing the current preset again is not an edit: the host is not told and nothing is written.
  if (preset == FilmGrainModifier::currentPreset(m_modifier.get().parameters)) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  // Changes the copy, so the preset's parameters reach the modifier together in a single write.
  FilmGrainModifier::apply(preset, next.parameters);
  m_modifier.set(next);
  refresh();
}

void FilmGrainModifierView::setMonochrome(bool value) {
  // Looks at the raw value instead of using monochrome(), to tell a stored flag from one that is
  // missing or not a boolean.
  const std::optional<ModifierValue> stored = m_modifier.get().parameters.value(QStringLiteral("monochrome"));
  const std::optional<bool> flag = stored ? stored->boolValue() : std::nullopt;
  // With a stored flag, an equal value ends here. Without one, asking for monochrome ends here
  // too, because that is already the effective state, while asking for colour goes on and stores
  // false.
  if (flag ? *flag == value : value) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  next.parameters.setValue(QStringLiteral("monochrome"), ModifierValue::makeBool(value));
  m_modifier.set(next);
  refresh();
}

// Replaces the seed alone, so size, softness and the other settings stay as they are while the
// pattern number changes.
void FilmGrainModifierView::regenerateSeed() {
  callEditingBegan(this);
  const QString key = QStringLiteral("seed");
  double seed = 0;
  // Draws again until the new seed is at least 1 away from the stored one, so the number visibly
  // changes. With 1248 stored, 1248 is refused; with 1248.5 stored, both 1248 and 1249 are. A
  // supplied random source therefore has to offer other numbers sooner or later.
  do {
    seed = double(m_random());
  } while (std::abs(seed - readDouble(m_modifier.get().parameters, key, 1248)) < 1);
  Modifier next = m_modifier.get();
  next.parameters.setValue(key, ModifierValue::makeDouble(seed));
  m_modifier.set(next);
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

void FilmGrainModifierView::resetToDefaults() {
  // Keeps a reset of untouched settings from counting as an edit or giving haptic feedback.
  if (!FilmGrainModifier::isCustomized(m_modifier.get().parameters)) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  const ModifierParameterBag defaults = FilmGrainModifier::shared().defaultParameters();
  // Just the parameters named here go back to their defaults; anything else in the bag is kept. A
  // new grain parameter has to be added to this list to take part in the reset.
  for (const char* key :
       {"amount", "size", "softness", "monochrome", "redBalance", "greenBalance", "blueBalance", "seed"}) {
    const QString name = QString::fromLatin1(key);
    next.parameters.setValue(name, defaults.value(name));
  }
  // One write for the whole list, so the modifier is never stored half reset.
  m_modifier.set(next);
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

// Changes what is visible without writing the modifier or announcing an edit. The refresh is
// needed for the toggle's state and its "Expand" or "Collapse" label.
void FilmGrainModifierView::toggleCharacter() {
  m_characterExpanded = !m_characterExpanded;
  m_character->setShown(m_characterExpanded);
  refresh();
}

}  // namespace vorn::inspector
