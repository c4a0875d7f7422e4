/*
 * Gives the property controls their shared number handling, colour mixing, eased state levels,
 * window-level tags and cached thumb painting. The numeric helpers settle NaN and out-of-range
 * input before any rounding or integer conversion, and the later ones build on the earlier:
 * snapToGrid on clampToRange, gradientColorAt on mixColors. An EasedState runs from set through
 * its animation to the owner's repaint, and a FloatingTag from place through placeTag to
 * paintEvent. All thumbs are drawn through the one cache that sliderShapes returns.
 */
#include "design/property/PropertySupport.h"

#include "design/foundation/PresenceTransition.h"

#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn::VornFoundation::PropertySupport {

// The level starts at its end value, so a new control shows its initial state without easing. The
// connected lambda captures this while its context is the owner, which is why the destructor has
// to stop the animation.
EasedState::EasedState(QWidget* owner, bool initial, std::function<void()> onStep)
    : m_owner(owner),
      m_animation(makeEaseOutAnimation(owner)),
      m_onStep(std::move(onStep)),
      m_target(initial),
      m_level(initial ? 1.0 : 0.0) {
  QObject::connect(m_animation, &QVariantAnimation::valueChanged, owner, [this](const QVariant& value) {
    m_level = value.toDouble();
    m_owner->update();
    if (m_onStep) m_onStep();
  });
}

bool changesInteraction(int type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::EnabledChange:
    case QEvent::Hide:
      return true;
    default:
      return false;
  }
}

// The animation belongs to the owner and outlives this member by a moment; stopped, it steps no more.
EasedState::~EasedState() { m_animation->stop(); }

// Asking for the current target again is a no-op, so callers may call this after each event
// without restarting a running change. m_target is stored before settle(), which reads it.
void EasedState::set(bool on) {
  if (on == m_target) return;
  m_target = on;
  const int ms = effectsScaledMilliseconds(kStateAnimationSeconds);
  m_animation->stop();
  if (ms <= 0 || !m_owner->isVisible()) {
    settle();
    return;
  }
  // Starting from the present level keeps a reversal smooth: switched off at 0.3 on the way up,
  // the level runs from 0.3 to 0 over the full duration instead of jumping to 1 first.
  m_animation->setStartValue(m_level);
  m_animation->setEndValue(on ? 1.0 : 0.0);
  m_animation->setDuration(ms);
  m_animation->start();
}

void EasedState::settle() {
  m_animation->stop();
  m_level = m_target ? 1.0 : 0.0;
  m_owner->update();
  if (m_onStep) m_onStep();
}

// The negated <= is deliberate: a comparison with NaN is false, so the result is true, which a
// plain > would not give. 0.5 and 0.5000005 are 0.0000005 apart and count as equal.
bool differs(double a, double b) { return !(std::abs(a - b) <= kValueTolerance); }

// With lower above upper the result is lower, whereas std::clamp would be undefined for such
// bounds.
double clampToRange(double value, double lower, double upper) {
  if (std::isnan(value)) return lower;
  return std::max(lower, std::min(value, upper));
}

double snapToGrid(double value, double lower, double upper, double step) {
  double snapped = clampToRange(value, lower, upper);
  // Rounding can land beyond upper when the range is no whole number of steps, hence the second
  // clamp: in 0 to 1 with step 0.6, the value 1 rounds to two steps, 1.2, and comes back to 1.
  if (step > 0) snapped = clampToRange(lower + step * std::round((snapped - lower) / step), lower, upper);
  return snapped;
}

std::int64_t roundedIndex(double quotient) {
  // NaN has to be caught first, as clamping does not remove it and converting it to an integer is
  // undefined.
  if (std::isnan(quotient)) return 0;
  constexpr double kLimit = 9007199254740992.0;  // 2^53: every integer up to it is exact in double
  return static_cast<std::int64_t>(std::round(std::clamp(quotient, -kLimit, kLimit)));
}

int tickCount(double span, double step) {
  // Written so that a NaN step also gives 0. A span of 1 with step 0.25 gives 5 ticks; a span of
  // 100 with step 1 would give 101 and is held at 13.
  if (!(step > 0)) return 0;
  const double quotient = span / step;
  if (std::isnan(quotient)) return 2;
  return static_cast<int>(std::clamp(std::floor(quotient) + 1.0, 2.0, 13.0));
}

QString numberText(double value, int decimals) { return QString::asprintf("%.*f", std::clamp(decimals, 0, 17), value); }

QColor mixColors(const QColor& a, const QColor& b, double t) {
  const double k = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  // Converting first lets colours held in another model, such as HSV, mix by their red, green and
  // blue. Alpha mixes independently of them, without premultiplying.
  const QColor from = a.toRgb();
  const QColor to = b.toRgb();
  auto mix = [k](double x, double y) { return x + k * (y - x); };
  return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                          float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

QColor gradientColorAt(const QGradientStops& stops, double f, const QColor& fallback) {
  if (stops.isEmpty()) return fallback;
  if (stops.size() == 1) return stops.first().second;
  const double t = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
  qsizetype first = 0;
  qsizetype second = stops.size() - 1;
  // Ends on the last pair whose first stop is not beyond t, so where two stops share a position
  // the later one wins. With stops at 0, 0.5 and 1, t = 0.75 picks the pair 0.5 and 1 and mixes
  // halfway. Before the first stop the initial pair stays, and mixColors clamps the negative
  // fraction to 0.
  for (qsizetype k = 0; k + 1 < stops.size(); ++k) {
    if (t >= stops[k].first) {
      first = k;
      second = k + 1;
    }
  }
  const double a = stops[first].first;
  const double b = stops[second].first;
  if (b > a) return mixColors(stops[first].second, stops[second].second, (t - a) / (b - a));
  return stops[second].second;
}

void callEnvironment(const QWidget* widget, const EnvironmentKey<std::function<void()>>& key) {
  const std::function<void()> callback = ViewEnvironment::value(widget, key);
  if (callback) callback();
}

FloatingTag::FloatingTag(Painter painter) : m_painter(std::move(painter)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void placeTag(FloatingTag* tag, QWidget* control, const QRectF& rectInControl) {
  // A margin around the picture leaves room for its shadow.
  constexpr int kMargin = 8;
  const QPointF topLeft = control->mapTo(control->window(), rectInControl.topLeft());
  const QRect outer =
      QRectF(topLeft, rectInControl.size()).toAlignedRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
  // Keeps the fraction that aligning the widget to whole pixels removes. A 30 by 12 picture at
  // (10.25, 20.5) gets a widget at (2, 12), and m_inner starts at (8.25, 8.5).
  tag->m_inner = QRectF(QPointF(topLeft.x() - outer.left(), topLeft.y() - outer.top()), rectInControl.size());
  tag->setGeometry(outer);
  tag->raise();
  // It fades in over the hover length and out again (FloatingTag::dismiss).
  setPresent(tag, true, PresenceTransition::fade(), presenceMilliseconds(kStateAnimationSeconds));
  tag->update();
}

void FloatingTag::place(QPointer<FloatingTag>& tag, QWidget* control, const QRectF& rectInControl,
                        const Painter& painter) {
  QWidget* window = control->window();
  // A control that is itself the window has no surrounding widget to hold the tag, so a tag left
  // from an earlier parent is faded out.
  if (window == control) {
    dismiss(tag);
    return;
  }
  if (!tag) tag = new FloatingTag(painter);
  // Covers both a new tag, which has no parent yet, and a control moved to another window.
  // Reparenting hides a widget, so it comes before placeTag makes the tag present.
  if (tag->parentWidget() != window) tag->setParent(window);
  tag->m_painter = painter;
  placeTag(tag, control, rectInControl);
}

void FloatingTag::dismiss(QPointer<FloatingTag>& tag) {
  if (tag) setPresent(tag, false, PresenceTransition::fade(), presenceMilliseconds(kStateAnimationSeconds));
}

void FloatingTag::paintEvent(QPaintEvent*) {
  if (!m_painter) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  m_painter(painter, m_inner);
}

ShapeRasterCache& sliderShapes() {
  // Enough for the groove, its outline, the fill, the marker and the thumb of a few sliders of differing sizes.
  static ShapeRasterCache shapes(48);
  return shapes;
}

void paintSliderThumb(QPainter& painter, const QRectF& disc, const QColor& discFill, const QPointF& centre,
                      double ringRadius, const QColor& ring, double dotRadius, const QColor& dot) {
  ShapeRasterCache& shapes = sliderShapes();
  // The leading 10, 11 and 12 keep the three shapes apart in the shared cache; the rest of each
  // key holds the geometry and colour its drawing uses.
  shapes.paint(painter, disc, ShapeRasterCache::Key{10} << disc << discFill, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(discFill);
    p.drawEllipse(disc);
  });
  // The extra point on each side holds the outer half of the stroke and its antialiasing: at
  // radius 5 the line reaches 5.5 from the centre and the bounds reach 6.
  const QRectF ringBounds(centre.x() - ringRadius - 1, centre.y() - ringRadius - 1, 2 * ringRadius + 2,
                          2 * ringRadius + 2);
  shapes.paint(painter, ringBounds, ShapeRasterCache::Key{11, centre.x(), centre.y(), ringRadius} << ring,
               [&](QPainter& p) {
                 p.setBrush(Qt::NoBrush);
                 p.setPen(QPen(ring, 1));
                 p.drawEllipse(centre, ringRadius, ringRadius);
               });
  const QRectF dotBounds(centre.x() - dotRadius, centre.y() - dotRadius, 2 * dotRadius, 2 * dotRadius);
  shapes.paint(painter, dotBounds, ShapeRasterCache::Key{12, centre.x(), centre.y(), dotRadius} << dot,
               [&](QPainter& p) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(dot);
                 p.drawEllipse(centre, dotRadius, dotRadius);
               });
}

}  // namespace vorn::VornFoundation::PropertySupport
