/*
 * Builds the inspector editor for an audio environment modifier: a decay preview, a grid of preset
 * tiles, sliders, a folding EQ section and a reset button. The values live in the modifier behind
 * m_modifier; controls read it through bindings, and a change is made by copying the modifier,
 * editing the copy and setting it back. Each such write, whether one key from a slider or a whole
 * preset, ends in refresh(), which re-reads the parameters and brings the preset name, tiles,
 * preview, controls and reset button into line. The EQ faders exist just while their section is
 * open, so refresh() must also work without them.
 */
#include "inspector/modifiers/audio/AudioEnvironmentModifierView.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/property/CompactVerticalFader.h"
#include "design/property/EnvironmentDecayPreview.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "modifiers/ModifierParameterReading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::HapticFeedback;
using VornFoundation::ViewEnvironment;
namespace Property = VornFoundation::Property;
using EnvironmentPreset = AudioEnvironmentModifier::Preset;

namespace {

// These are functions and not constants, so the custom painting asks Palette again on each paint.
// Colours put into a style sheet are fixed until the style sheet is set again.
QColor envSecondary() { return Palette::textSecondary(); }
QColor envAccent() { return Palette::tintBlue(); }
QColor envQuiet() { return Palette::textQuaternary(); }
QColor envSelectedName() { return Palette::textPrimary(); }
QColor envRose() { return Palette::accent(); }
QColor envCheck() { return Palette::paper(); }
QColor envChevron() { return Palette::textTertiary(); }
QColor envBorder() { return Palette::border(); }

QFont envLabelFont() {
  return VornTypography::Role{VornTypography::Family::system,      10,    VornTypography::Weight::medium,
                              VornTypography::TextStyle::caption2, false, false}
      .font();
}
QFont envValueFont() {
  return VornTypography::Role{VornTypography::Family::system,      9,     VornTypography::Weight::medium,
                              VornTypography::TextStyle::caption2, false, false}
      .font();
}
QFont envTileTitleFont() {
  return VornTypography::Role{VornTypography::Family::system,      9,     VornTypography::Weight::semibold,
                              VornTypography::TextStyle::caption2, false, false}
      .font();
}

// The eight numbers in the order presets are compared, with the defaults a missing or mistyped key reads as.
struct EnvironmentKey {
  // The parameter name as stored in the modifier. The sliders, faders, isEQFlat() and refresh()
  // spell the same names out again, so a renamed key has to change in all of them.
  const char* key;
  // Must equal the fallback the controls pass for the same key. If they differed, a missing key
  // would show one number in its slider while matchesStoredPreset() compared another.
  double fallback;
};
// Paired by index with presetNumbers(): entry 1 is "decay" here and preset.decay there. Moving an
// entry in one list alone would compare unlike values.
constexpr EnvironmentKey kEnvironmentKeys[] = {{"preDelay", 3.5},   {"decay", 0.3},     {"diffusion", 30},
                                               {"stereoWidth", 20}, {"wetDry", 20},     {"eqLowShelf", -3},
                                               {"eqMid", 1},        {"eqHighShelf", -2}};

// The size 8 also bounds the loop in matchesStoredPreset(), which indexes kEnvironmentKeys with
// the same counter. A new parameter needs an entry in both lists and a larger size here.
std::array<double, 8> presetNumbers(const EnvironmentPreset& preset) {
  return {preset.preDelay, preset.decay,      preset.diffusion, preset.stereoWidth,
          preset.wetDry,   preset.eqLowShelf, preset.eqMid,     preset.eqHighShelf};
}

// A flat text button drawn at 0.76 opacity while pressed; the painter is given by the owner.
class EnvironmentRowButton final : public QAbstractButton {
 public:
  using Painter = std::function<void(QPainter&, const QRectF&, const EnvironmentRowButton&)>;

  // Takes focus by Tab but not by click, and stretches across the column at a fixed height.
  EnvironmentRowButton(Painter painter, QWidget* parent) : QAbstractButton(parent), m_painter(std::move(painter)) {
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(envLabelFont());
  }
  QSize sizeHint() const override { return {120, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the owner's painter runs, so the dimming covers everything it draws. A painter
    // that sets its own opacity would cancel the pressed look.
    painter.setOpacity(isDown() ? 0.76 : 1.0);
    m_painter(painter, QRectF(rect()), *this);
  }

 private:
  // Called on each paint with the button itself, so it can read the current text, font and enabled
  // state. It must hold a callable, because paintEvent() calls it without a test.
  Painter m_painter;
};

}  // namespace

// MARK: - Tile

EnvironmentPresetTile::EnvironmentPresetTile(EnvironmentPreset preset, QWidget* parent)
    : QAbstractButton(parent), m_preset(std::move(preset)) {
  // From here on the body reads m_preset, because the parameter has been moved from.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(38);
  setAttribute(Qt::WA_Hover);
  setToolTip(m_preset.name);
  // paintEvent() draws m_preset.name itself; the text set here is for what the base class offers,
  // not for the drawing.
  setText(m_preset.name);
  updateAccessibility();
}

// Short decays get two decimals so that near values stay apart: 0.3 reads "0.30s" and 0.35 reads
// "0.35s", while 2.4 reads "2.4s".
QString EnvironmentPresetTile::decayText(double decay) {
  return formattedDouble(decay < 1 ? QStringLiteral("%.2fs") : QStringLiteral("%.1fs"), decay);
}

double EnvironmentPresetTile::decayBarWidth(double decay, double width) {
  const double fraction = std::max((decay - 0.05) / 5.95, 0.06);
  return std::max(2.0, width * fraction);
}

void EnvironmentPresetTile::setSelected(bool selected) {
  // refresh() calls this on every tile after every write, so during a slider drag the tiles whose
  // state stays the same skip the repaint.
  if (selected == m_selected) return;
  m_selected = selected;
  updateAccessibility();
  update();
}

// Run once from the constructor and again when the selection changes. The decay text is spoken as
// the value because the bar that shows it is only painted.
void EnvironmentPresetTile::updateAccessibility() {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-audio-environment-preset-") + m_preset.id,
                                   m_preset.name);
  setProperty("accessibilityValue", QStringLiteral("Decay ") + decayText(m_preset.decay));
  setProperty("accessibilitySelected", m_selected);
}

// The hover flag affects just the border of an unselected tile, whose opacity goes from 0.5 to
// 0.9. A selected tile keeps its full border colour.
void EnvironmentPresetTile::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void EnvironmentPresetTile::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void EnvironmentPresetTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isDown() ? 0.76 : 1.0);
  const QRectF bounds(0, 0, width(), height());
  QPainterPath shape;
  shape.addRoundedRect(bounds, 8, 8);
  painter.fillPath(shape, Palette::withOpacity(Palette::background(), 0.9));

  // With the fixed height of 38 the content runs from y 3 to 35: the title takes 5 to 19 and the
  // decay row 23 to 35. Changing the height or one of the insets shifts these bands towards each
  // other.
  const QRectF content = bounds.adjusted(8, 3, -8, -3);
  const double titleHeight = 14;
  QRectF titleRect(content.left(), content.top() + 2, content.width(), titleHeight);
  if (m_selected) {
    const QRectF badge(content.right() - 12, titleRect.center().y() - 6, 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(envRose());
    painter.drawEllipse(badge);
    QPen check(envCheck(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(check);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = badge.center();
    painter.drawPolyline(QPolygonF{c + QPointF(-2.5, 0.2), c + QPointF(-0.7, 2), c + QPointF(2.6, -1.8)});
    // Ends the title 4 short of the badge. This has to come before the text is measured, so that
    // shrinking and eliding use the narrower width.
    titleRect.setRight(badge.left() - 4);
  }
  QFont title = envTileTitleFont();
  QFontMetricsF metrics(title);
  if (metrics.horizontalAdvance(m_preset.name) > titleRect.width()) {
    // Shrink to at most 80 % before eliding.
    const double scale = std::max(0.8, titleRect.width() / metrics.horizontalAdvance(m_preset.name));
    title.setPointSizeF(title.pointSizeF() * scale);
    // Measured again at the new size, because eliding with the old metrics would cut the name too
    // early. A name 100 wide in a space of 90 scales by 0.9 and fits; one 150 wide would need 0.6,
    // stops at 0.8 and is then elided at 120.
    metrics = QFontMetricsF(title);
  }
  painter.setFont(title);
  painter.setPen(m_selected ? envSelectedName() : envSecondary());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_preset.name, Qt::ElideRight, titleRect.width()));

  const QString decay = decayText(m_preset.decay);
  const QFont valueFont = envValueFont();
  const QFontMetricsF valueMetrics(valueFont);
  const double textWidth = valueMetrics.horizontalAdvance(decay);
  const double rowY = content.bottom() - 12;
  const QRectF textRect(content.right() - textWidth, rowY, textWidth, 12);
  // The track takes what the decay text leaves, less a gap of 4, and is clamped to 0 so that a
  // very narrow tile does not produce a negative width.
  const QRectF track(content.left(), rowY + 4.5, std::max(0.0, textRect.left() - 4 - content.left()), 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::surfaceRaised());
  painter.drawRoundedRect(track, 1.5, 1.5);
  // Without this test an empty track would still get a bar, since decayBarWidth() returns at least
  // 2.
  if (track.width() > 0) {
    QLinearGradient bar(track.topLeft(), track.topRight());
    bar.setColorAt(0, Palette::tintBlueDeep());
    bar.setColorAt(1, envAccent());
    painter.setBrush(bar);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), decayBarWidth(m_preset.decay, track.width()), 3), 1.5,
                            1.5);
  }
  painter.setFont(valueFont);
  painter.setPen(envQuiet());
  painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, decay);

  painter.setBrush(Qt::NoBrush);
  const double lineWidth = m_selected ? 1.5 : 0.75;
  painter.setPen(QPen(m_selected ? envRose() : Palette::withOpacity(envBorder(), m_hovered ? 0.9 : 0.5), lineWidth));
  // A stroke is centred on its path, so the outline moves in by half its width to stay inside the
  // widget. At 1.5 wide the inset is 0.75 and the corner radius drops from 8 to 7.25, which keeps
  // the outer edge on the filled shape.
  const double half = lineWidth / 2;
  painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), 8 - half, 8 - half);
}

// MARK: - Editor

AudioEnvironmentModifierView::AudioEnvironmentModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-audio-environment"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  Property::EnvironmentDecayPreviewOptions preview;
  preview.accessibilityLabel = QStringLiteral("Reverb decay preview");
  m_preview = new Property::EnvironmentDecayPreview(preview, this);
  m_preview->setObjectName(QStringLiteral("inspector-audio-environment-preview"));
  m_preview->setFixedHeight(54);
  column->addWidget(m_preview);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* presetCaption = new QLabel(QStringLiteral("Preset"), this);
  presetCaption->setFont(envLabelFont());
  // QColor::name() gives the colour without its alpha, so a translucent colour would turn opaque
  // in this style sheet.
  presetCaption->setStyleSheet(QStringLiteral("color: %1").arg(envSecondary().name()));
  m_presetName = new QLabel(this);
  m_presetName->setObjectName(QStringLiteral("inspector-audio-environment-preset-name"));
  m_presetName->setFont(envValueFont());
  header->addWidget(presetCaption);
  header->addStretch(1);
  header->addWidget(m_presetName);
  column->addLayout(header);

  auto* grid = new QWidget(this);
  VornFoundation::setAccessibility(grid, QStringLiteral("inspector-audio-environment-preset-grid"),
                                   QStringLiteral("Environment presets"));
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setHorizontalSpacing(8);
  gridLayout->setVerticalSpacing(8);
  const QList<EnvironmentPreset>& presets = EnvironmentPreset::all();
  for (qsizetype i = 0; i < presets.size(); ++i) {
    auto* tile = new EnvironmentPresetTile(presets[i], grid);
    // The id is captured by value because the click comes long after the loop has ended. Selection
    // is not set here: selectPreset() writes the modifier and refresh() then marks the tile.
    connect(tile, &QAbstractButton::clicked, this, [this, id = presets[i].id] { selectPreset(id); });
    // Fills three columns row by row, so index 4 lands in row 1, column 1. The column count
    // appears again in the stretch loop below.
    gridLayout->addWidget(tile, int(i / 3), int(i % 3));
    m_tiles.append(tile);
  }
  for (int c = 0; c < 3; ++c) gridLayout->setColumnStretch(c, 1);
  column->addWidget(grid);

  // One row per plain slider. `reset` becomes the slider's defaultValue and is left empty for
  // Pre-delay and Decay, while `fallback` is what a missing key reads as; only Diffusion gives
  // both, each as 30.
  struct SliderRow {
    const char* label;
    const char* key;
    double fallback, lower, upper, step;
    std::optional<double> reset;
    std::optional<QString> lowerLabel, upperLabel;
    const char* format;
    const char* identifier;
  };
  const SliderRow sliders[] = {
      {"Pre-delay", "preDelay", 3.5, 0, 75, 1, std::nullopt, std::nullopt, std::nullopt, "%.0f ms",
       "inspector-audio-environment-pre-delay"},
      {"Decay", "decay", 0.3, 0.05, 6, 0.05, std::nullopt, QStringLiteral("Tight"), QStringLiteral("Long"), "%.2f s",
       "inspector-audio-environment-decay"},
      {"Diffusion", "diffusion", 30, 0, 100, 1, 30.0, std::nullopt, std::nullopt, "%.0f%%",
       "inspector-audio-environment-diffusion"},
  };
  for (const SliderRow& row : sliders) {
    Property::PropertySliderOptions options;
    options.label = QString::fromLatin1(row.label);
    // Reads and writes go through the modifier, so the slider needs no signal connection to this
    // view.
    options.value = bindingFor(QString::fromLatin1(row.key), row.fallback);
    options.lower = row.lower;
    options.upper = row.upper;
    options.step = row.step;
    options.defaultValue = row.reset;
    options.lowerBoundLabel = row.lowerLabel;
    options.upperBoundLabel = row.upperLabel;
    options.trackStyle = Property::PropertySliderTrackStyle::unipolar;
    options.decimals = 0;
    // Captures its own QString, so it does not depend on the local table after the constructor
    // returns. The format affects the text alone: a pre-delay of 3.5 is shown as "4 ms" and stays
    // 3.5 in the modifier.
    options.format = [format = QString::fromLatin1(row.format)](double value) {
      return formattedDouble(format, value);
    };
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.layout = Property::PropertySliderLayout::automatic;
    options.accessibilityIdentifier = QString::fromLatin1(row.identifier);
    auto* slider = new Property::PropertySlider(std::move(options), this);
    column->addWidget(slider);
    m_sliders.append(slider);
  }

  // One row per slider with a coloured track. Here one `fallback` serves both as the value of a
  // missing key and as the slider's defaultValue, so both rows use 20.
  struct GradientRow {
    const char* label;
    const char* key;
    double fallback;
    double middleOpacity;
    const char *leading, *leadingSymbol, *trailing, *trailingSymbol, *identifier;
  };
  const GradientRow gradients[] = {
      {"Stereo Width", "stereoWidth", 20, 0.66, "Mono", "speaker.fill", "Wide", "arrow.left.and.right",
       "inspector-audio-environment-stereo-width"},
      {"Wet / Dry", "wetDry", 20, 0.72, "Dry", "speaker.fill", "Wet", "speaker.wave.2.fill",
       "inspector-audio-environment-wet-dry"},
  };
  for (const GradientRow& row : gradients) {
    Property::GradientTrackSliderOptions options;
    options.label = QString::fromLatin1(row.label);
    options.value = bindingFor(QString::fromLatin1(row.key), row.fallback);
    options.lower = 0;
    options.upper = 100;
    options.gradient = {{0.0, Palette::surfaceHighlight()},
                        {0.5, Palette::withOpacity(envAccent(), row.middleOpacity)},
                        {1.0, envAccent()}};
    options.step = 1;
    options.defaultValue = row.fallback;
    options.trackStyle = Property::PropertySliderTrackStyle::unipolar;
    options.decimals = 0;
    options.formatValue = [](double value) { return formattedDouble(QStringLiteral("%.0f%%"), value); };
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.leadingEndpointLabel = QString::fromLatin1(row.leading);
    options.trailingEndpointLabel = QString::fromLatin1(row.trailing);
    options.leadingEndpointSystemImage = QString::fromLatin1(row.leadingSymbol);
    options.trailingEndpointSystemImage = QString::fromLatin1(row.trailingSymbol);
    options.accessibilityIdentifier = QString::fromLatin1(row.identifier);
    options.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
    options.detentValue = std::nullopt;
    auto* slider = new Property::GradientTrackSlider(std::move(options), this);
    column->addWidget(slider);
    m_gradientSliders.append(slider);
  }

  auto* divider = new QWidget(this);
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  divider->setFixedHeight(1);
  // A plain QWidget paints no background of its own; with this on, it fills itself with the
  // palette's Window colour set just below.
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, Palette::withOpacity(envBorder(), 0.34));
  divider->setPalette(dividerPalette);
  column->addSpacing(4);
  column->addWidget(divider);

  m_eqToggle = new EnvironmentRowButton(
      [this](QPainter& painter, const QRectF& rect, const EnvironmentRowButton& button) {
        // The painter reads m_eqExpanded and isEQFlat() at paint time, so the button has to be
        // repainted when either may have changed; refresh() does that.
        const double cy = rect.center().y();
        painter.save();
        painter.translate(4, cy);
        // The chevron is drawn around the origin pointing right, and a turn of 90 degrees makes it
        // point down for an open section. The restore() that follows is needed, or the label would
        // be moved and turned too.
        if (m_eqExpanded) painter.rotate(90);
        painter.setPen(QPen(envChevron(), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{QPointF(-1.5, -3.5), QPointF(2, 0), QPointF(-1.5, 3.5)});
        painter.restore();
        painter.setFont(button.font());
        painter.setPen(envSecondary());
        painter.drawText(rect.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("EQ"));
        const bool flat = isEQFlat();
        painter.setFont(envValueFont());
        painter.setPen(flat ? envQuiet() : envAccent());
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter,
                         flat ? QStringLiteral("Flat") : QStringLiteral("Shaped"));
      },
      this);
  connect(m_eqToggle, &QAbstractButton::clicked, this, &AudioEnvironmentModifierView::toggleEQ);
  column->addWidget(m_eqToggle);

  m_eqSection = new QWidget(this);
  VornFoundation::setAccessibility(m_eqSection, QStringLiteral("inspector-audio-environment-eq"), QString());
  auto* eqRow = new QHBoxLayout(m_eqSection);
  eqRow->setContentsMargins(0, 2, 0, 0);
  eqRow->setSpacing(12);
  // Two stretches with nothing between them: buildFaders() inserts from index 1, which places the
  // faders in the middle. Adding an item before the first stretch would put them off.
  eqRow->addStretch(1);
  eqRow->addStretch(1);
  m_eqSection->hide();
  column->addWidget(m_eqSection);

  m_reset = new EnvironmentRowButton(
      [](QPainter& painter, const QRectF& rect, const EnvironmentRowButton& button) {
        const QColor ink = button.isEnabled() ? envAccent() : envQuiet();
        const double cy = rect.center().y();
        painter.setPen(QPen(ink, 1.2));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 100 degrees and spans 280, leaving a gap of 80, and the two lines form an
        // arrowhead at its start.
        painter.drawArc(QRectF(1, cy - 4, 8, 8), 100 * 16, 280 * 16);
        painter.drawLine(QPointF(3.6, cy - 4.3), QPointF(6.2, cy - 5.8));
        painter.drawLine(QPointF(3.6, cy - 4.3), QPointF(5.6, cy - 2.2));
        painter.setFont(button.font());
        painter.setPen(ink);
        painter.drawText(rect.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, button.text());
      },
      this);
  m_reset->setText(QStringLiteral("Reset environment"));
  VornFoundation::setAccessibility(m_reset, QStringLiteral("inspector-audio-environment-reset"), m_reset->text());
  connect(m_reset, &QAbstractButton::clicked, this, &AudioEnvironmentModifierView::resetToStoredPreset);
  column->addWidget(m_reset);
  // Any height beyond what the rows ask for goes below them.
  column->addStretch(1);

  // Has to stay last: refresh() uses m_preview, m_presetName, m_eqToggle and m_reset without
  // testing for null.
  refresh();
}

// Gives a control a live view of one key. The setter copies the current modifier at the moment of
// the write, so changes made to other keys since the control was built are kept. It leaves
// "preset" alone, which is how resetToStoredPreset() still knows where to return after a slider
// has moved. Because each write calls refresh(), a control's own refresh() must not write through
// its binding, or the two would call each other without end. Both lambdas hold `this`, so the
// binding must not be used after the view is gone.
Binding<double> AudioEnvironmentModifierView::bindingFor(const QString& key, double fallback) {
  return Binding<double>([this, key, fallback] { return parameter(key, fallback); },
                         [this, key](const double& value) {
                           Modifier next = m_modifier.get();
                           next.parameters.setValue(key, ModifierValue::makeDouble(value));
                           m_modifier.set(next);
                           refresh();
                         });
}

double AudioEnvironmentModifierView::parameter(const QString& key, double fallback) const {
  return readDouble(m_modifier.get().parameters, key, fallback);
}

// Judged from the parameters as they are now. The tiles and the shown name follow this result,
// while the reset button follows storedPreset(), so the two questions are kept apart.
std::optional<EnvironmentPreset> AudioEnvironmentModifierView::matchedPreset() const {
  return AudioEnvironmentModifier::matchingPreset(m_modifier.get().parameters);
}

QString AudioEnvironmentModifierView::activePresetName() const {
  const auto matched = matchedPreset();
  return matched ? matched->name : QStringLiteral("Custom");
}

// Reads the preset named in the modifier, whatever the sliders have done since, with "small_room"
// when no name is stored. It returns a reference into the presets, not a copy.
const EnvironmentPreset& AudioEnvironmentModifierView::storedPreset() const {
  return AudioEnvironmentModifier::preset(
      readString(m_modifier.get().parameters, QStringLiteral("preset"), QStringLiteral("small_room")));
}

// Flat means all three gains are within 0.001 of 0, not that they are at their defaults. With no
// EQ keys stored the gains read −3, 1 and −2, so the section reports "Shaped".
bool AudioEnvironmentModifierView::isEQFlat() const {
  return std::abs(parameter(QStringLiteral("eqLowShelf"), -3)) < 0.001 &&
         std::abs(parameter(QStringLiteral("eqMid"), 1)) < 0.001 &&
         std::abs(parameter(QStringLiteral("eqHighShelf"), -2)) < 0.001;
}

bool AudioEnvironmentModifierView::matchesStoredPreset() const {
  const auto target = presetNumbers(storedPreset());
  for (std::size_t i = 0; i < target.size(); ++i) {
    const double value = parameter(QString::fromLatin1(kEnvironmentKeys[i].key), kEnvironmentKeys[i].fallback);
    // Written as a negated "less than" so that NaN, for which every such comparison is false,
    // counts as a difference and leaves the reset available. A stored 0.3 matches 0.3004 but not
    // 0.31.
    if (!(std::abs(value - target[i]) < 0.001)) return false;
  }
  return true;
}

// Brings the widgets into line with the modifier and writes nothing to it. Call it after a change
// to the modifier made elsewhere too, since the view does not watch for one here.
void AudioEnvironmentModifierView::refresh() {
  const auto matched = matchedPreset();
  m_presetName->setText(matched ? matched->name : QStringLiteral("Custom"));
  m_presetName->setStyleSheet(QStringLiteral("color: %1").arg((matched ? envAccent() : envQuiet()).name()));
  // With no match every tile is cleared; the test of `matched` comes first because its id may not
  // be read when it is empty.
  for (auto* tile : m_tiles) tile->setSelected(matched && matched->id == tile->preset().id);

  // Starts from the preview's present options and replaces four numbers, so the accessibility
  // label set in the constructor survives.
  Property::EnvironmentDecayPreviewOptions preview = m_preview->options();
  preview.preDelay = parameter(QStringLiteral("preDelay"), 3.5);
  preview.decay = parameter(QStringLiteral("decay"), 0.3);
  preview.diffusion = parameter(QStringLiteral("diffusion"), 30);
  preview.wetDry = parameter(QStringLiteral("wetDry"), 20);
  m_preview->setOptions(preview);

  for (auto* slider : m_sliders) slider->refresh();
  for (auto* slider : m_gradientSliders) slider->refresh();
  for (auto* fader : m_faders) fader->refresh();

  const bool flat = isEQFlat();
  VornFoundation::setAccessibility(m_eqToggle, QStringLiteral("inspector-audio-environment-eq-toggle"),
                                   m_eqExpanded ? QStringLiteral("Collapse EQ") : QStringLiteral("Expand EQ"));
  m_eqToggle->setProperty("accessibilityValue", flat ? QStringLiteral("Flat") : QStringLiteral("Shaped"));
  m_eqToggle->update();
  // Disabled while there is nothing to reset; the button's painter then uses the quiet colour.
  m_reset->setEnabled(!matchesStoredPreset());
  m_reset->update();
}

// Creates the three faders and adds them to m_faders. It does not remove earlier ones, so it must
// run only when the list is empty, as toggleEQ() ensures.
void AudioEnvironmentModifierView::buildFaders() {
  struct FaderRow {
    const char* label;
    const char* key;
    double fallback, lower, upper;
  };
  const FaderRow rows[] = {
      {"Low", "eqLowShelf", -3, -12, 6}, {"Mid", "eqMid", 1, -6, 6}, {"High", "eqHighShelf", -2, -12, 6}};
  // The cast relies on the constructor having given m_eqSection a QHBoxLayout; another layout type
  // there would make it invalid.
  auto* row = static_cast<QHBoxLayout*>(m_eqSection->layout());
  int at = 1;
  for (const FaderRow& band : rows) {
    Property::CompactVerticalFaderOptions options;
    options.value = bindingFor(QString::fromLatin1(band.key), band.fallback);
    options.label = QString::fromLatin1(band.label);
    options.lower = band.lower;
    options.upper = band.upper;
    options.step = 0.1;
    // The neutral point is 0 and separate from the default, which is the band's fallback. For Low,
    // running from −12 to 6, neutral lies two thirds of the way up and the default is −3.
    options.neutralValue = 0.0;
    options.defaultValue = band.fallback;
    options.formatValue = [](double gain) { return formattedDouble(QStringLiteral("%+.1f"), gain); };
    options.accessibilityLabel = options.label + QStringLiteral(" environment EQ gain");
    options.columnWidth = 48;
    options.railHeight = 86;
    options.fillStyle = Property::CompactVerticalFaderOptions::FillStyle::bySign;
    options.commitsContinuously = true;
    auto* fader = new Property::CompactVerticalFader(std::move(options), m_eqSection);
    // Built from band.label because `options` has been moved from.
    fader->setObjectName(QStringLiteral("inspector-audio-environment-eq-") + QString::fromLatin1(band.label).toLower());
    row->insertWidget(at++, fader, 0, Qt::AlignTop);
    m_faders.append(fader);
  }
}

void AudioEnvironmentModifierView::toggleEQ() {
  m_eqExpanded = !m_eqExpanded;
  if (m_eqExpanded) {
    // The faders exist only while the section is open.
    buildFaders();
    // Shown after the faders are built, so they appear together with their parent.
    m_eqSection->show();
  } else {
    m_eqSection->hide();
    qDeleteAll(m_faders);
    // Must follow the deletion at once: the refresh() below walks m_faders and would otherwise use
    // deleted widgets. Deleting a widget also takes it out of its layout, so the row is back to
    // its two stretches and the next opening can insert at 1 again.
    m_faders.clear();
  }
  refresh();
}

void AudioEnvironmentModifierView::selectPreset(const QString& id) {
  const auto matched = matchedPreset();
  // A click on the tile already in force ends here, before the host is told of an edit. An unknown
  // id ends in the same way a few lines on.
  if (matched && matched->id == id) return;
  const QList<EnvironmentPreset>& presets = EnvironmentPreset::all();
  const auto found =
      std::find_if(presets.begin(), presets.end(), [&](const EnvironmentPreset& p) { return p.id == id; });
  if (found == presets.end()) return;
  // Told before the write, while the modifier still holds the old values. The callback may be
  // unset, hence the test.
  if (const auto began = ViewEnvironment::value(this, VornFoundation::Environment::valueEditingBegan)) began();
  Modifier next = m_modifier.get();
  AudioEnvironmentModifier::apply(*found, next.parameters);
  m_modifier.set(next);
  refresh();
}

void AudioEnvironmentModifierView::resetToStoredPreset() {
  // The button is disabled in this state, but the check also keeps a direct call from reporting an
  // empty edit or giving haptic feedback.
  if (matchesStoredPreset()) return;
  if (const auto began = ViewEnvironment::value(this, VornFoundation::Environment::valueEditingBegan)) began();
  const EnvironmentPreset stored = storedPreset();
  Modifier next = m_modifier.get();
  AudioEnvironmentModifier::apply(stored, next.parameters);
  m_modifier.set(next);
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

}  // namespace vorn::inspector
