/*
 * Edits a handheld camera modifier through preset tiles, a strength slider, two further sliders
 * and a reset button. The view keeps no values of its own: each control reads from m_modifier,
 * writes a changed copy back and calls refresh, which updates the name, tiles, sliders and button
 * together. Two notions of preset run side by side: the exact one, which the current values match,
 * and the resolved one, which a reset returns to. Moving a slider can end the first while the
 * button goes on offering the second.
 */
#include "inspector/modifiers/clip/HandheldModifierView.h"

#include "design/SymbolImage.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::HapticFeedback;
namespace Property = VornFoundation::Property;
using Preset = HandheldModifier::Preset;
using namespace VisualEditorStyle;

namespace {

// Names the string parameter that holds the starting preset; binding() fills it in when it is
// missing or not a string.
const QString kPresetReference = QStringLiteral("presetReference");

QFont handheldTitleFont() {
  return VornTypography::Role{VornTypography::Family::system,     11,    VornTypography::Weight::medium,
                              VornTypography::TextStyle::caption, false, false}
      .font();
}

// Draws `text` on one line in `rect`, shrinking the font to `minimumScale` before eliding.
void drawHandheldLine(QPainter& painter, QFont font, const QRectF& rect, const QString& text, double minimumScale) {
  // The font needs a point size, because a font set in pixels reports -1 here. A text 110 wide in
  // a 100 wide rect is scaled by 0.91 and about fits; one 150 wide would need 0.67, stops at a
  // minimum of 0.8, and is cut with an ellipsis.
  QFontMetricsF metrics(font);
  const double advance = metrics.horizontalAdvance(text);
  if (advance > rect.width()) {
    font.setPointSizeF(font.pointSizeF() * std::max(minimumScale, rect.width() / advance));
    // Measured again, or the eliding below would still work with the widths of the larger font.
    metrics = QFontMetricsF(font);
  }
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

HandheldPresetTile::HandheldPresetTile(Preset preset, QWidget* parent) : ClipEditorTile(parent), m_preset(preset) {
  setMinimumHeight(44);
  const QString name = HandheldModifier::displayName(preset);
  setText(name);
  // The tooltip gives the full name, which the tile may have to shorten when it is narrow.
  setToolTip(name);
  VornFoundation::setAccessibility(this,
                                   QStringLiteral("inspector-handheld-preset-") +
                                       VornFoundation::accessibilitySlug(HandheldModifier::rawValue(preset)),
                                   name, QStringLiteral("Apply the ") + name + QStringLiteral(" camera motion preset"));
  setProperty("accessibilityValue", HandheldModifier::description(preset));
}

QColor HandheldPresetTile::fill(double selection, double hover) const {
  // Hover acts only on the resting colour, raising its opacity from 0.9 to 1.0, so a hover of 0.5
  // gives 0.95. The rose of a selected tile is mixed in afterwards.
  const QColor resting = Palette::withOpacity(surface(), 0.9 + 0.1 * hover);
  return blend(resting, Palette::withOpacity(rose(), 0.10), selection);
}

void HandheldPresetTile::paintContent(QPainter& painter, const QRectF& bounds, double selection) {
  const QRectF content = bounds.adjusted(8, 8, -12, -8);
  const QFontMetricsF nameMetrics(labelFont());
  const QFontMetricsF detailMetrics(smallFont());
  const double stack = nameMetrics.height() + 1 + detailMetrics.height();
  const double top = content.top() + (content.height() - stack) / 2;
  painter.setPen(blend(secondaryText(), primaryText(), selection));
  drawHandheldLine(painter, labelFont(), QRectF(content.left(), top, content.width(), nameMetrics.height()), text(),
                   0.8);
  painter.setPen(tertiaryText());
  drawHandheldLine(painter, smallFont(),
                   QRectF(content.left(), top + nameMetrics.height() + 1, content.width(), detailMetrics.height()),
                   HandheldModifier::description(m_preset), 0.8);
}

HandheldModifierView::HandheldModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 8, 4, 8);
  auto* section = new QWidget(this);
  VornFoundation::setAccessibility(section, QStringLiteral("inspector-handheld-motion"), QString());
  outer->addWidget(section);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(makeLabel(QStringLiteral("Camera Motion"), handheldTitleFont(), primaryText(), section));
  header->addSpacing(8);
  header->addStretch(1);
  m_presetName = makeLabel(QString(), smallFont(), blue(), section);
  m_presetName->setObjectName(QStringLiteral("inspector-handheld-preset-name"));
  header->addWidget(m_presetName);
  column->addLayout(header);

  auto* grid = new QWidget(section);
  VornFoundation::setAccessibility(grid, QStringLiteral("inspector-handheld-presets"),
                                   QStringLiteral("Camera motion presets"));
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(4);
  const QList<Preset>& presets = HandheldModifier::allPresets();
  for (qsizetype i = 0; i < presets.size(); ++i) {
    auto* tile = new HandheldPresetTile(presets[i], grid);
    // The preset is captured by value, as the index it was read with is gone when the tile is
    // clicked.
    connect(tile, &QAbstractButton::clicked, this, [this, preset = presets[i]] { selectPreset(preset); });
    // Fills two columns row by row: tile 0 goes to row 0, column 0, and tile 3 to row 1, column 1.
    // More presets would simply add rows.
    gridLayout->addWidget(tile, int(i / 2), int(i % 2));
    m_tiles.append(tile);
  }
  // Equal stretch shares the width evenly between the columns.
  gridLayout->setColumnStretch(0, 1);
  gridLayout->setColumnStretch(1, 1);
  column->addWidget(grid);

  Property::GradientTrackSliderOptions strength;
  strength.label = QStringLiteral("Strength");
  // The fallback of 30 is the same as defaultValue below, so a modifier without an amount shows
  // the slider at its default.
  strength.value = binding(QStringLiteral("amount"), 30);
  strength.lower = 0;
  strength.upper = 100;
  strength.gradient = {
      {0.0, track()}, {0.5, Palette::withOpacity(violet(), 0.64)}, {1.0, Palette::withOpacity(rose(), 0.72)}};
  strength.step = 1;
  strength.defaultValue = 30;
  strength.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  strength.decimals = 0;
  strength.formatValue = [](double value) { return formattedDouble(QStringLiteral("%.0f"), value); };
  strength.commitsContinuously = true;
  strength.density = Property::PropertySliderDensity::modifierCompact;
  strength.leadingEndpointLabel = QStringLiteral("Stable");
  strength.trailingEndpointLabel = QStringLiteral("Rough");
  strength.accessibilityIdentifier = QStringLiteral("inspector-handheld-strength");
  strength.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
  strength.detentValue = std::nullopt;
  m_strength = new Property::GradientTrackSlider(std::move(strength), section);
  column->addWidget(m_strength);

  // Holds what differs between the speed and drift sliders; the loop below gives them everything
  // they have in common. `fallback` serves both as the value for a missing parameter and as the
  // slider's default.
  struct Row {
    const char* label;
    const char* key;
    double lower, upper, step, fallback;
    const char* lowerLabel;
    const char* upperLabel;
    Property::PropertySliderTrackStyle style;
    const char* format;
    const char* identifier;
  };
  for (const Row& row : {Row{"Speed", "speed", 0.1, 3, 0.1, 1, "Slow", "Fast",
                             Property::PropertySliderTrackStyle::baseline, "%.1f×", "inspector-handheld-speed"},
                         Row{"Drift", "drift", 0, 100, 1, 50, "Tight", "Loose",
                             Property::PropertySliderTrackStyle::unipolar, "%.0f", "inspector-handheld-drift"}}) {
    Property::PropertySliderOptions options;
    options.label = QString::fromLatin1(row.label);
    options.value = binding(QString::fromLatin1(row.key), row.fallback);
    options.lower = row.lower;
    options.upper = row.upper;
    options.step = row.step;
    options.defaultValue = row.fallback;
    options.lowerBoundLabel = QString::fromLatin1(row.lowerLabel);
    options.upperBoundLabel = QString::fromLatin1(row.upperLabel);
    options.trackStyle = row.style;
    options.decimals = 0;
    // Read as UTF-8, unlike the other texts, because the speed format contains a multiplication
    // sign outside ASCII. The lambda keeps its own copy of the string, since the row does not
    // outlast the loop.
    options.format = [format = QString::fromUtf8(row.format)](double value) { return formattedDouble(format, value); };
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.layout = Property::PropertySliderLayout::automatic;
    options.accessibilityIdentifier = QString::fromLatin1(row.identifier);
    auto* slider = new Property::PropertySlider(std::move(options), section);
    column->addWidget(slider);
    m_sliders.append(slider);
  }

  column->addSpacing(1);
  column->addWidget(makeDivider(0.34, section));

  m_reset = new PaintedEditorButton(
      [this](QPainter& painter, const QRectF& rect, const PaintedEditorButton& button) {
        // Asks the modifier at each paint instead of storing a colour, so the button has to be
        // repainted when the modifier changes; refresh does that.
        const QColor ink = HandheldModifier::isModified(m_modifier.get()) ? blue() : mutedText();
        const double glyph = 11;
        SymbolImage::draw(painter, QStringLiteral("arrow.counterclockwise"),
                          QRectF(rect.left(), rect.center().y() - glyph / 2, glyph, glyph), ink);
        painter.setFont(button.font());
        painter.setPen(ink);
        // The text starts 19 pixels in: 11 for the glyph and 8 for the gap.
        painter.drawText(rect.adjusted(glyph + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, button.text());
      },
      section);
  connect(m_reset, &QAbstractButton::clicked, this, &HandheldModifierView::reset);
  column->addWidget(m_reset);
  // Has to come last, because refresh uses the name label, the strength slider and the reset
  // button without checking for null.
  refresh();
}

// The getter falls back when the parameter is missing. The setter works on a copy and sets it
// once, so the preset reference and the new value arrive in the same write.
Binding<double> HandheldModifierView::binding(const QString& key, double fallback) {
  return Binding<double>(
      [this, key, fallback] { return readDouble(m_modifier.get().parameters, key, fallback); },
      [this, key](const double& value) {
        Modifier next = m_modifier.get();
        const std::optional<ModifierValue> reference = next.parameters.value(kPresetReference);
        // Only the first edit gets in here. Later ones find the string and leave it alone, so the
        // reset target does not wander as the sliders move.
        if (!reference || !reference->stringValue()) {
          // The preset the values started from, before this change moves them.
          next.parameters.setValue(
              kPresetReference,
              ModifierValue::makeString(HandheldModifier::rawValue(HandheldModifier::resolvedPreset(next))));
        }
        next.parameters.setValue(key, ModifierValue::makeDouble(value));
        m_modifier.set(next);
        refresh();
      });
}

QString HandheldModifierView::presetText() const { return m_presetName->text(); }

void HandheldModifierView::refresh() {
  const Modifier& modifier = m_modifier.get();
  // Empty when the values match no preset exactly. The name then reads "Custom" and no tile is
  // selected.
  const std::optional<Preset> exact = HandheldModifier::exactPreset(HandheldModifier::read(modifier));
  m_presetName->setText(exact ? HandheldModifier::displayName(*exact) : QStringLiteral("Custom"));
  setLabelColor(m_presetName, exact ? blue() : mutedText());
  for (HandheldPresetTile* tile : m_tiles) tile->setSelected(exact && *exact == tile->preset());
  m_strength->refresh();
  for (auto* slider : m_sliders) slider->refresh();
  // Built from the resolved preset, not the exact one, so after a slider edit the button can still
  // name the preset to go back to while the label above says "Custom".
  const QString title =
      QStringLiteral("Reset to ") + HandheldModifier::displayName(HandheldModifier::resolvedPreset(modifier));
  m_reset->setText(title);
  VornFoundation::setAccessibility(m_reset, QStringLiteral("inspector-handheld-reset-preset"), title);
  m_reset->setEnabled(HandheldModifier::isModified(modifier));
  // The paint callback works out its ink from the modifier, so a repaint is requested even if the
  // title stayed the same.
  m_reset->update();
}

void HandheldModifierView::selectPreset(Preset preset) {
  const Modifier& current = m_modifier.get();
  // Both tests are needed: values that fit the preset while the modifier resolves to another one
  // still have to be applied. When both hold, the early return avoids an edit, a write and a
  // haptic tick for no change.
  if (HandheldModifier::matches(preset, HandheldModifier::read(current)) &&
      HandheldModifier::resolvedPreset(current) == preset)
    return;
  // Announced before the write, and the modifier is read again afterwards, so the preset is
  // applied to whatever it holds once this call returns.
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  HandheldModifier::apply(preset, next.parameters);
  m_modifier.set(next);
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

// Here the resolved preset always equals the one passed on, so the values alone decide: if they
// already match, selectPreset returns without writing.
void HandheldModifierView::reset() { selectPreset(HandheldModifier::resolvedPreset(m_modifier.get())); }

}  // namespace vorn::inspector
