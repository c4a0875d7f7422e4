/*
 * Edits the font, size, alignment, colour, bold and italic of a text style modifier, all through
 * one binding to the whole modifier. The widgets hold no style of their own: a user's change goes
 * to write(), which replaces one parameter in a new copy of the modifier, sets it on the binding
 * and then calls refresh(). refresh() reads everything back and updates the controls, so they show
 * what the binding returns and not what was asked for. Code that changes the modifier from outside
 * must call refresh() itself, or the view stays out of date.
 */
#include "inspector/modifiers/text/TextStyleModifierView.h"

#include "design/controls/ColorSwatch.h"
#include "design/controls/FlowLayout.h"
#include "design/controls/GlyphButton.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/SegmentedControl.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/overlay/PopupPicker.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/text/TextFontCatalog.h"
#include "modifiers/text/TextStyleModifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn::inspector {

using VornFoundation::Binding;

namespace {

// Keys under which the values sit in the modifier's parameters. Changing one here would leave
// values already stored under the old key unread, and the control would show its fallback.
const QString kFontKey = QStringLiteral("fontName");
const QString kSizeKey = QStringLiteral("fontSize");
const QString kAlignmentKey = QStringLiteral("alignment");
const QString kColorKey = QStringLiteral("color");
const QString kBoldKey = QStringLiteral("bold");
const QString kItalicKey = QStringLiteral("italic");

QColor textStyleAccent() { return Palette::accent(); }

// Returns nothing both when the key is absent and when its value is not a colour; refresh() shows
// either case as the auto colour.
std::optional<ModifierColor> storedColor(const Modifier& modifier) {
  if (auto value = modifier.parameters.value(kColorKey))
    if (auto color = value->colorValue()) return *color;
  return std::nullopt;
}

QLabel* rowLabel(const QString& text, double width, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(VornTypography::Role{VornTypography::Family::system, 11, VornTypography::Weight::regular,
                                      VornTypography::TextStyle::caption, false, false}
                     .font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Palette::textSecondary());
  label->setPalette(palette);
  // A width of 0 leaves the label at its natural size, as the colour header needs; other rows pass
  // a shared width so that their controls line up.
  if (width > 0) label->setFixedWidth(int(width));
  return label;
}

// Label, then the control centred in the rest of the width (or filling it); exactly one row high.
QWidget* labelledRow(const QString& label, QWidget* control, double rowHeight, double labelWidth, QWidget* parent,
                     bool fills = false) {
  auto* row = new QWidget(parent);
  row->setFixedHeight(int(rowHeight));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(8);
  layout->addWidget(rowLabel(label, labelWidth, row));
  // Callers create the control as a child of the view; from here the row is its parent and deletes
  // it.
  control->setParent(row);
  // With an alignment, a Qt layout keeps the widget near its size hint inside the cell; without
  // one, the widget stretches over the whole cell.
  if (fills)
    layout->addWidget(control, 1);
  else
    layout->addWidget(control, 1, Qt::AlignCenter);
  return row;
}

// Gathers the settings shared by the auto, bold and italic buttons. `active` is just the starting
// state, since refresh() sets isActive again from the stored values.
VornFoundation::GlyphButtonOptions glyphOptions(const QString& symbol, double size, double glyphSize, bool active,
                                                const QString& label, const QString& identifier,
                                                std::function<void()> action) {
  VornFoundation::GlyphButtonOptions options;
  options.systemImage = symbol;
  options.size = size;
  options.glyphSize = glyphSize;
  options.weight = VornTypography::Weight::medium;
  options.isActive = active;
  options.activeTint = textStyleAccent();
  options.accessibilityLabel = label;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return options;
}

}  // namespace

// The id serves twice: as given in the tooltip and label, and in lower case in the accessibility
// identifier, so ids that differ only in case would share an identifier.
TextColorPresetButton::TextColorPresetButton(const QString& id, const ModifierColor& color, QWidget* parent)
    : QAbstractButton(parent), m_color(color) {
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(24, 24);
  const QString label = id + QStringLiteral(" text color");
  setToolTip(label);
  VornFoundation::setAccessibility(this, QStringLiteral("text-style-color-") + id.toLower(), label);
}

void TextColorPresetButton::setSelected(bool selected) {
  // refresh() calls this on every preset after each write, so the early return limits repaints to
  // the buttons whose state changed.
  if (m_selected == selected) return;
  m_selected = selected;
  update();
}

bool TextColorPresetButton::hitButton(const QPoint& pos) const {
  // Only the drawn circle, radius 11 around (12, 12), takes clicks. The point (5, 4) is 10.6 away
  // and hits; (4, 4) is 11.3 away and misses, though it lies inside the square widget.
  return QLineF(QPointF(pos), QRectF(rect()).center()).length() <= 11.0;
}

void TextColorPresetButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // One point of margin on each side of the 24-point button leaves room for the antialiased edge.
  const QRectF circle(1, 1, 22, 22);
  painter.setPen(Qt::NoPen);
  painter.setBrush(VornFoundation::ColorSwatch::fillColor(m_color));
  painter.drawEllipse(circle);
  const double line = m_selected ? 2.0 : 0.75;
  painter.setPen(QPen(m_selected ? textStyleAccent() : Palette::withOpacity(Palette::border(), 0.55), line));
  painter.setBrush(Qt::NoBrush);
  // The ring is drawn inside the circle: moving in by half the pen keeps its outer edge at 22
  // points across, whether the line is 0.75 or 2 wide, so selecting a colour does not make the
  // button grow.
  painter.drawEllipse(circle.adjusted(line / 2, line / 2, -line / 2, -line / 2));
}

TextStyleModifierView::TextStyleModifierView(Binding<Modifier> modifier, double rowHeight, double labelWidth,
                                             QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)), m_rowHeight(rowHeight) {
  setObjectName(QStringLiteral("inspector-text-style"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  VornFoundation::PopupPickerOptions font;
  font.label = QStringLiteral("Font");
  // The getter reads the modifier anew each time it is called, so the binding cannot hold an old
  // font name. "System" is a fallback for display and is not written to the parameters.
  font.selection = Binding<QVariant>(
      [this] { return QVariant(readString(m_modifier.get().parameters, kFontKey, QStringLiteral("System"))); },
      [this](const QVariant& name) { write(kFontKey, ModifierValue::makeString(name.toString())); });
  font.showsLabel = false;
  font.width = 220;
  font.searchPlaceholder = QStringLiteral("Search fonts");
  font.maxContentHeight = 280;
  font.optionFont = [](const VornFoundation::PopupOption& option) -> std::optional<QFont> {
    return TextFontCatalog::previewFont(option.value.toString());
  };
  m_font = new VornFoundation::PopupPicker(std::move(font), this);
  column->addWidget(labelledRow(QStringLiteral("Font"), m_font, rowHeight, labelWidth, this));
  column->addWidget(new ModifierDivider(this));

  // Shows 15 when no size is stored. The format drops decimals from the display only, so a stored
  // 15.4 reads as 15 and keeps its fraction until the stepper writes a new value.
  m_size = new VornFoundation::NumberStepper(
      {QStringLiteral("Size"),
       Binding<double>([this] { return readDouble(m_modifier.get().parameters, kSizeKey, 15.0); },
                       [this](const double& size) { write(kSizeKey, ModifierValue::makeDouble(size)); }),
       8, 96, 1, QStringLiteral("pt"), [](double size) { return formattedDouble(QStringLiteral("%.0f"), size); },
       std::nullopt},
      this);
  column->addWidget(labelledRow(QStringLiteral("Size"), m_size, rowHeight, labelWidth, this));
  column->addWidget(new ModifierDivider(this));

  VornFoundation::SegmentedControlOptions alignment;
  // Each name is used both as the segment's value and as its label, and the value is what gets
  // stored. Rewording a label here without splitting the two would also change the stored data.
  for (const auto& [value, symbol] : {std::pair{QStringLiteral("Left"), QStringLiteral("text.alignleft")},
                                      std::pair{QStringLiteral("Center"), QStringLiteral("text.aligncenter")},
                                      std::pair{QStringLiteral("Right"), QStringLiteral("text.alignright")}})
    alignment.segments.append({value, value, symbol, false, std::nullopt});
  alignment.selection = Binding<QVariant>(
      [this] { return QVariant(readString(m_modifier.get().parameters, kAlignmentKey, QStringLiteral("Left"))); },
      [this](const QVariant& value) { write(kAlignmentKey, ModifierValue::makeString(value.toString())); });
  alignment.segmentWidth = 76;
  alignment.fillWidth = true;
  alignment.height = 34;
  alignment.minSegmentWidth = 48;
  m_alignment = new VornFoundation::SegmentedControl(std::move(alignment), this);
  column->addWidget(labelledRow(QStringLiteral("Alignment"), m_alignment, rowHeight, labelWidth, this, true));
  column->addWidget(new ModifierDivider(this));

  auto* colorSection = new QWidget(this);
  auto* colorColumn = new QVBoxLayout(colorSection);
  colorColumn->setContentsMargins(4, 0, 4, 0);
  colorColumn->setSpacing(4);
  auto* header = new QWidget(colorSection);
  header->setFixedHeight(int(rowHeight));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(8);
  headerRow->addWidget(rowLabel(QStringLiteral("Color"), 0, header));
  headerRow->addStretch(1);
  // Starts without a colour; refresh() fills it in at the end of the constructor.
  m_currentColor = new VornFoundation::ColorSwatchView({std::nullopt,
                                                        {},
                                                        std::nullopt,
                                                        QStringLiteral("text-style-color-current"),
                                                        QStringLiteral("Text color"),
                                                        QStringLiteral("Auto (default)")},
                                                       header);
  headerRow->addWidget(m_currentColor);
  colorColumn->addWidget(header);
  auto* swatches = new QWidget(colorSection);
  auto* flow = new VornFoundation::FlowLayout(4, 4, swatches);
  flow->setContentsMargins(0, 0, 0, 4);
  // Auto is stored as no value at all: the click passes std::nullopt to write(), and refresh()
  // marks this button active whenever no colour is found.
  m_autoColor = new VornFoundation::GlyphButton(
      glyphOptions(QStringLiteral("circle.slash"), 24, 11, true, QStringLiteral("Auto text color"),
                   QStringLiteral("text-style-color-auto"), [this] { write(kColorKey, std::nullopt); }),
      swatches);
  m_autoColor->setToolTip(QStringLiteral("Auto — theme default"));
  flow->addWidget(m_autoColor);
  for (const TextStyleModifier::ColorPreset& preset : TextStyleModifier::colorPresets()) {
    auto* button = new TextColorPresetButton(preset.id, preset.color, swatches);
    // Copied so that the click handler owns its colour and does not depend on a reference into the
    // preset list, which may not outlive this loop.
    const ModifierColor color = preset.color;
    connect(button, &QAbstractButton::clicked, this,
            [this, color] { write(kColorKey, ModifierValue::makeColor(color)); });
    flow->addWidget(button);
    // Kept for refresh() to mark the selected one; the swatches widget is the parent and owns the
    // buttons.
    m_presets.append(button);
  }
  colorColumn->addWidget(swatches);
  column->addWidget(colorSection);
  column->addWidget(new ModifierDivider(this));

  auto* styleRow = new QWidget(this);
  styleRow->setFixedHeight(int(rowHeight));
  auto* styles = new QHBoxLayout(styleRow);
  styles->setContentsMargins(4, 0, 4, 0);
  styles->setSpacing(8);
  // Bold and italic flip the state the button last showed, not a value read again at click time.
  m_bold = new VornFoundation::GlyphButton(
      glyphOptions(QStringLiteral("bold"), 28, 13, false, QStringLiteral("Bold"), QStringLiteral("text-style-bold"),
                   [this] { write(kBoldKey, ModifierValue::makeBool(!m_shownBold)); }),
      styleRow);
  m_italic = new VornFoundation::GlyphButton(
      glyphOptions(QStringLiteral("italic"), 28, 13, false, QStringLiteral("Italic"),
                   QStringLiteral("text-style-italic"),
                   [this] { write(kItalicKey, ModifierValue::makeBool(!m_shownItalic)); }),
      styleRow);
  styles->addWidget(m_bold);
  styles->addWidget(m_italic);
  styles->addStretch(1);
  column->addWidget(styleRow);

  // Must come last, because refresh() uses every control created above without checking for null.
  refresh();
}

// Puts the stored values into the controls. Font, colour and flags are taken from one copy of the
// modifier or a new read in refreshFlags(), while size and alignment read again through their own
// bindings.
void TextStyleModifierView::refresh() {
  const Modifier modifier = m_modifier.get();
  QList<VornFoundation::PopupOption> options;
  // The list is built again on each refresh because the catalog takes the current font name into
  // account when it makes the options.
  for (const TextFontCatalog::PickerOption& option :
       TextFontCatalog::pickerOptions(readString(modifier.parameters, kFontKey, QStringLiteral("System"))))
    options.append({option.value, option.label, option.detail, option.isDisabled, option.sectionTitle});
  // Starting from the present options keeps the selection binding, width and search text set in
  // the constructor; only the list and the trigger font are replaced.
  VornFoundation::PopupPickerOptions font = m_font->options();
  font.options = options;
  font.triggerFont = TextFontCatalog::previewFont(readString(modifier.parameters, kFontKey, QStringLiteral("System")));
  m_font->setOptions(std::move(font));
  m_size->refresh();
  m_alignment->refresh();

  const std::optional<ModifierColor> color = storedColor(modifier);
  VornFoundation::ColorSwatchOptions current = m_currentColor->options();
  current.color = color;
  m_currentColor->setOptions(std::move(current));
  VornFoundation::GlyphButtonOptions autoOptions = m_autoColor->options();
  // Auto is active only when no colour is stored. A stored colour that equals no preset leaves
  // auto and all the swatches unmarked, and then just the current swatch shows it.
  autoOptions.isActive = !color.has_value();
  m_autoColor->setOptions(std::move(autoOptions));
  // Compares by value, so a colour set elsewhere still marks its preset if the two are equal.
  for (TextColorPresetButton* preset : m_presets) preset->setSelected(color && *color == preset->color());
  refreshFlags();
}

// Remembers the state shown on the buttons, which the next click flips. With bold stored as false,
// a click writes true, the refresh after it stores true in m_shownBold, and a second click writes
// false.
void TextStyleModifierView::refreshFlags() {
  const Modifier modifier = m_modifier.get();
  m_shownBold = readBool(modifier.parameters, kBoldKey, false);
  m_shownItalic = readBool(modifier.parameters, kItalicKey, false);
  VornFoundation::GlyphButtonOptions bold = m_bold->options();
  bold.isActive = m_shownBold;
  m_bold->setOptions(std::move(bold));
  VornFoundation::GlyphButtonOptions italic = m_italic->options();
  italic.isActive = m_shownItalic;
  m_italic->setOptions(std::move(italic));
}

void TextStyleModifierView::write(const QString& key, std::optional<ModifierValue> value) {
  // Starts from a fresh copy of the whole modifier, so the other parameters keep their latest
  // values; a copy held from an earlier refresh could undo changes made since then.
  Modifier next = m_modifier.get();
  next.parameters.setValue(key, std::move(value));
  // Must come before refresh(), which reads back through the same binding and would otherwise show
  // the old value.
  m_modifier.set(next);
  refresh();
}

}  // namespace vorn::inspector
