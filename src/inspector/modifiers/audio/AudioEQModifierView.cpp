/*
 * Edits the band gains of an equaliser modifier with a row of faders under a response curve, and a
 * button that sets all bands to zero. The bound modifier is the one source of the values. Each
 * edit copies it, changes the copy, writes it back through the binding and then calls refresh(),
 * which reads the gains again for the curve, the faders and the reset button. A change made to the
 * modifier elsewhere therefore appears only after a call of refresh().
 */
#include "inspector/modifiers/audio/AudioEQModifierView.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/property/CompactVerticalFader.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/audio/AudioEQModifier.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::ViewEnvironment;
namespace Property = VornFoundation::Property;

namespace {

// Both the fader limits and the scale of the curve, so a fader at its end puts its dot exactly at
// the inset edge of the panel.
constexpr double kEQRange = 12.0;
// Space kept free above and below the curve. The panel is 56 high, which leaves 44, or 22 on each
// side of the zero line.
constexpr double kCurveInset = 6.0;

QColor eqAccent() { return Palette::tintBlue(); }
QColor eqCream() { return Palette::textPrimary(); }

// "Reset to Flat": an arrow and the title, accent while there is something to reset, grey otherwise.
class EQResetButton final : public QAbstractButton {
 public:
  explicit EQResetButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("Reset to Flat"));
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(VornTypography::Role{VornTypography::Family::system, 10, VornTypography::Weight::medium,
                                 VornTypography::TextStyle::caption2, false, false}
                .font());
    VornFoundation::setAccessibility(this, QStringLiteral("inspector-audio-eq-reset"), text());
  }
  // The 20 points hold the arrow, as the text is painted from x = 18, and leave 2 to spare.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 20, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.76 : 1.0);
    const QColor ink = isEnabled() ? eqAccent() : Palette::textQuaternary();
    const double cy = height() / 2.0;
    painter.setPen(QPen(ink, 1.2));
    // Qt takes angles in sixteenths of a degree, counter-clockwise from three o'clock. The arc
    // starts at 100 degrees and sweeps 280 to end at 20, leaving a gap at the upper right; the two
    // short lines form the arrowhead at its start.
    painter.drawArc(QRectF(1, cy - 4, 8, 8), 100 * 16, 280 * 16);
    painter.drawLine(QPointF(3.6, cy - 4.3), QPointF(6.2, cy - 5.8));
    painter.drawLine(QPointF(3.6, cy - 4.3), QPointF(5.6, cy - 2.2));
    painter.setPen(ink);
    painter.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

}  // namespace

EQResponseCurve::EQResponseCurve(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("inspector-audio-eq-curve"));
  setFixedHeight(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// refresh() passes the gains after every edit, so equal lists return early and cost no repaint.
void EQResponseCurve::setGains(QList<double> gains) {
  if (gains == m_gains) return;
  m_gains = std::move(gains);
  update();
}

// Puts each gain in the middle of its own equal share of the width. With range 12 and a size of
// 200 by 56, the first of five gains lies at x = 20, and a gain of 6 gives y = 28 - 22 * 0.5 = 17,
// since y grows downwards. Gains beyond the range are not clamped and land outside the inset. An
// empty list gives no points, and a range of zero or less puts them all on the middle line.
QList<QPointF> EQResponseCurve::points(const QList<double>& gains, double range, const QSizeF& size) {
  QList<QPointF> result;
  const double middle = kCurveInset + (size.height() - 2 * kCurveInset) / 2;
  const double half = (size.height() - 2 * kCurveInset) / 2;
  const qsizetype n = gains.size();
  for (qsizetype i = 0; i < n; ++i) {
    const double fraction = range > 0 ? gains[i] / range : 0.0;
    result.append({size.width() / double(n) * (double(i) + 0.5), middle - half * fraction});
  }
  return result;
}

// Draws a Catmull-Rom spline as cubic Bézier pieces, which passes through every point. Each
// control point lies a sixth of the distance between the neighbours away from its end. From (20,
// 28) to (60, 16), with no other points, the controls are about (26.7, 26) and (53.3, 18). A
// single point gives a path without a line.
QPainterPath EQResponseCurve::smoothPath(const QList<QPointF>& points) {
  QPainterPath path;
  if (points.isEmpty()) return path;
  path.moveTo(points.first());
  const qsizetype n = points.size();
  // Clamping repeats the first and last points as their own neighbours, so the end pieces need no
  // special case and no index leaves the list.
  const auto at = [&](qsizetype i) { return points[std::clamp<qsizetype>(i, 0, n - 1)]; };
  for (qsizetype i = 0; i + 1 < n; ++i)
    path.cubicTo(at(i) + (at(i + 1) - at(i - 1)) / 6.0, at(i + 1) - (at(i + 2) - at(i)) / 6.0, at(i + 1));
  return path;
}

void EQResponseCurve::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(0, 0, width(), height());
  QPainterPath panel;
  panel.addRoundedRect(bounds, 8, 8);
  painter.fillPath(panel, Palette::surface());
  // Holds everything painted after it inside the rounded corners, including a curve that swings
  // past the inset.
  painter.setClipPath(panel);
  painter.setPen(QPen(Palette::withOpacity(eqCream(), 0.05), 0.75));
  painter.drawRoundedRect(bounds.adjusted(0.375, 0.375, -0.375, -0.375), 8, 8);
  // One gain makes no line, so only the empty panel is drawn; this also ensures that dots has a
  // first and a last element below.
  if (m_gains.size() < 2) return;

  const double w = width();
  const double h = height();
  const double middle = kCurveInset + (h - 2 * kCurveInset) / 2;
  const QList<QPointF> dots = points(m_gains, kEQRange, bounds.size());

  QPen baseline(Palette::withOpacity(eqCream(), 0.10), 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  baseline.setDashPattern({2, 3});
  painter.setPen(baseline);
  painter.drawLine(QPointF(kCurveInset, middle), QPointF(w - kCurveInset, middle));
  painter.setPen(QPen(Palette::withOpacity(eqCream(), 0.04), 1.0));
  for (const QPointF& dot : dots) painter.drawLine(QPointF(dot.x(), kCurveInset), QPointF(dot.x(), h - kCurveInset));

  const QPainterPath line = smoothPath(dots);
  // The copy is closed along the zero line, so the fill lies between curve and zero: under the
  // curve for a boost and above it for a cut.
  QPainterPath area = line;
  area.lineTo(dots.last().x(), middle);
  area.lineTo(dots.first().x(), middle);
  area.closeSubpath();
  // The gradient spans the panel and not the curve, so boosts are tinted more strongly than cuts.
  QLinearGradient fill(0, kCurveInset, 0, h - kCurveInset);
  fill.setColorAt(0, Palette::withOpacity(eqAccent(), 0.30));
  fill.setColorAt(1, Palette::withOpacity(eqAccent(), 0.03));
  painter.fillPath(area, fill);
  painter.setPen(QPen(eqAccent(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(line);
  painter.setPen(Qt::NoPen);
  painter.setBrush(eqCream());
  for (const QPointF& dot : dots) painter.drawEllipse(QRectF(dot.x() - 2.2, dot.y() - 2.2, 4.4, 4.4));
}

AudioEQModifierView::AudioEQModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  setObjectName(QStringLiteral("inspector-audio-eq"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  m_curve = new EQResponseCurve(this);
  column->addWidget(m_curve);

  auto* bands = new QHBoxLayout;
  // Without spacing the faders get equal shares of the same width as the curve, which puts each
  // one beneath its dot.
  bands->setSpacing(0);
  for (double frequency : AudioEQModifier::bandFrequencies) {
    const QString key = AudioEQModifier::parameterKey(frequency);
    Property::CompactVerticalFaderOptions fader;
    // A band whose key is absent from the parameters reads as 0, so a modifier with no stored
    // gains shows as flat.
    fader.value = Binding<double>([this, key] { return readDouble(m_modifier.get().parameters, key, 0.0); },
                                  [this, key](const double& gain) {
                                    // The whole modifier is copied and one key replaced, which
                                    // preserves the other bands and any other parameters.
                                    Modifier next = m_modifier.get();
                                    next.parameters.setValue(key, ModifierValue::makeDouble(gain));
                                    m_modifier.set(next);
                                    refresh();
                                  });
    fader.label = shortBandLabel(frequency);
    fader.lower = -kEQRange;
    fader.upper = kEQRange;
    fader.step = 0.1;
    fader.neutralValue = 0.0;
    fader.defaultValue = 0.0;
    fader.formatValue = [](double gain) { return formattedDouble(QStringLiteral("%+.1f"), gain); };
    fader.accessibilityLabel = bandName(frequency) + QStringLiteral(" EQ gain");
    fader.columnWidth = 36;
    fader.railHeight = 88;
    fader.fillStyle = Property::CompactVerticalFaderOptions::FillStyle::neutral;
    fader.commitsContinuously = true;
    auto* control = new Property::CompactVerticalFader(std::move(fader), this);
    bands->addWidget(control, 1, Qt::AlignTop | Qt::AlignHCenter);
    m_faders.append(control);
  }
  column->addLayout(bands);

  auto* divider = new QWidget(this);
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, Palette::withOpacity(Palette::border(), 0.34));
  divider->setPalette(dividerPalette);
  column->addSpacing(4);
  column->addWidget(divider);

  m_reset = new EQResetButton(this);
  connect(m_reset, &QAbstractButton::clicked, this, &AudioEQModifierView::resetToFlat);
  column->addWidget(m_reset);

  // Comes last because it uses the curve, the faders and the reset button, which must all exist by
  // then.
  refresh();
}

// Fetches the modifier once, so the gains belong to one state. Their order is that of
// bandFrequencies, which the curve draws from left to right and the faders follow too.
QList<double> AudioEQModifierView::currentGains() const {
  QList<double> gains;
  const Modifier modifier = m_modifier.get();
  for (double frequency : AudioEQModifier::bandFrequencies)
    gains.append(readDouble(modifier.parameters, AudioEQModifier::parameterKey(frequency), 0.0));
  return gains;
}

bool AudioEQModifierView::isFlat() const {
  const QList<double> gains = currentGains();
  // The tolerance is half a fader step: 0.04 would read "+0.0" and counts as flat, while a single
  // step of 0.1 does not.
  return std::all_of(gains.begin(), gains.end(), [](double gain) { return std::abs(gain) < 0.05; });
}

void AudioEQModifierView::refresh() {
  m_curve->setGains(currentGains());
  for (auto* fader : m_faders) fader->refresh();
  m_reset->setEnabled(!isFlat());
}

void AudioEQModifierView::resetToFlat() {
  // Stops a reset that would change nothing before it announces an edit.
  if (isFlat()) return;
  // Called before the write, while the binding still gives the old gains. The callback may be
  // unset in this environment, hence the test.
  if (const auto began = ViewEnvironment::value(this, VornFoundation::Environment::valueEditingBegan)) began();
  Modifier next = m_modifier.get();
  // All bands are cleared in one copy and written once, so the binding sees a single change and no
  // half-reset state in between.
  for (double frequency : AudioEQModifier::bandFrequencies)
    next.parameters.setValue(AudioEQModifier::parameterKey(frequency), ModifierValue::makeDouble(0.0));
  m_modifier.set(next);
  refresh();
}

// Short enough for the narrow fader column: 250 gives "250" and 4000 gives "4k".
QString AudioEQModifierView::shortBandLabel(double frequency) {
  if (frequency >= 1000) return formattedDouble(QStringLiteral("%.0fk"), frequency / 1000);
  return formattedDouble(QStringLiteral("%.0f"), frequency);
}

// The longer form for the accessibility label, where 4000 becomes "4 kHz EQ gain".
QString AudioEQModifierView::bandName(double frequency) {
  if (frequency >= 1000) return formattedDouble(QStringLiteral("%.0f kHz"), frequency / 1000);
  return formattedDouble(QStringLiteral("%.0f Hz"), frequency);
}

}  // namespace vorn::inspector
