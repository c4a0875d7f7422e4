#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/foundation/ShapeRasterCache.h"

#include <QColor>
#include <QGradientStops>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;
class QVariantAnimation;

// Arithmetic and small pieces shared by the property controls (sliders, pads, dials, faders).
namespace vorn::VornFoundation::PropertySupport {

// Two values count as equal for writes and drafts when they are within this distance.
inline constexpr double kValueTolerance = 0.000001;

// Whether `a` and `b` differ by more than the tolerance. A value that is not a number differs from everything, so
// a corrupt bound value is replaced by the next write instead of sticking.
bool differs(double a, double b);

// `value` clamped into [lower, upper]; not-a-number gives `lower`.
double clampToRange(double value, double lower, double upper);

// `value` clamped, then moved to the nearest point lower + step × n (halves away from zero) when step > 0, then
// clamped again. Everything stays in double: no integer conversion can overflow.
double snapToGrid(double value, double lower, double upper, double step);

// round(quotient) as an integer, halves away from zero, computed in double and clamped to ±2^53 first so that a
// huge or non-finite quotient cannot overflow the conversion; not-a-number gives 0.
std::int64_t roundedIndex(double quotient);

// Tick marks of a stepped track: 0 without a step, else floor(span / step) + 1 kept within 2…13.
int tickCount(double span, double step);

// `value` in fixed-point notation with max(decimals, 0) digits after the point ("%.Nf").
QString numberText(double value, int decimals);

// The mix of two colours by sRGB components and opacity at t (clamped to 0…1).
QColor mixColors(const QColor& a, const QColor& b, double t);

// The colour of `stops` at fraction f: the pair of stops around f mixed in sRGB, the ends held beyond the first
// and the last stop; no stops give `fallback`.
QColor gradientColorAt(const QGradientStops& stops, double f, const QColor& fallback);

// The stored outlines, grooves and thumbs every slider of the inspector shares.
ShapeRasterCache& sliderShapes();

// A slider's thumb over its shadow: the disc, the ring stroked at `ringRadius` and the centre dot, each a shape of
// its own in `sliderShapes()`.
void paintSliderThumb(QPainter& painter, const QRectF& disc, const QColor& discFill, const QPointF& centre,
                      double ringRadius, const QColor& ring, double dotRadius, const QColor& dot);

// Runs the value-editing callback of `key` the environment of `widget` holds, if any.
void callEnvironment(const QWidget* widget, const EnvironmentKey<std::function<void()>>& key);

// One state of a control's look (hovered, dragging, enabled, a swatch shown) as a level from 0 to 1 that eases
// towards its target over the standard state duration, read when the change starts. A hidden owner or a zero
// duration (effects off) settles at once. Every step repaints the owner and then calls `onStep`, if set.
class EasedState {
 public:
  EasedState(QWidget* owner, bool initial, std::function<void()> onStep = {});
  ~EasedState();
  EasedState(const EasedState&) = delete;
  EasedState& operator=(const EasedState&) = delete;

  void set(bool on);
  // Jumps to the target without animating (the owner is hidden or the state was cut short).
  void settle();
  bool target() const { return m_target; }
  double level() const { return m_level; }
  // Between `off` and `on` by the current level.
  double mix(double off, double on) const { return off + (on - off) * m_level; }
  QVariantAnimation* animation() const { return m_animation; }

 private:
  QWidget* m_owner;
  QVariantAnimation* m_animation;
  std::function<void()> m_onStep;
  bool m_target;
  double m_level;
};

// Whether an event of `type` can change a control's hover, press or drag state (pointer, enter and leave, enabled
// change, hide). A control that syncs its eased looks after its events does it after these only: other events
// (a child added while the looks are being made) arrive before the looks exist.
bool changesInteraction(int type);

// A small picture that belongs to a control but lies partly outside its frame (a tooltip, a swatch, a value label).
// Qt clips a widget's painting to its rectangle, so the picture is a child of the control's window, raised above
// the neighbours and placed from the control's geometry. It takes no pointer events.
class FloatingTag final : public QWidget {
 public:
  using Painter = std::function<void(QPainter&, const QRectF&)>;

  explicit FloatingTag(Painter painter);

  // Shows the tag over `rectInControl` (control coordinates), in `control`'s window.
  static void place(QPointer<FloatingTag>& tag, QWidget* control, const QRectF& rectInControl, const Painter& painter);
  // Hides the tag, if there is one.
  static void dismiss(QPointer<FloatingTag>& tag);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Painter m_painter;
  QRectF m_inner;
  friend void placeTag(FloatingTag*, QWidget*, const QRectF&);
};

}  // namespace vorn::VornFoundation::PropertySupport
