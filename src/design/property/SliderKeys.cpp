/*
 * Translates key presses into new slider values from a range, its step and the current value. A
 * slider's shortcut check uses the same target function as the movement, so both agree on which
 * keys count.
 */
#include "design/property/SliderKeys.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::SliderKeys {

double keyStep(const Range& range) {
  if (range.step > 0) return range.step;
  const double span = range.upper - range.lower;
  return span > 0 ? span / 100 : 0.0;
}

double pageStep(const Range& range) {
  const double span = range.upper - range.lower;
  if (!(span > 0)) return 0.0;
  const double page = span / 10;
  if (!(range.step > 0)) return page;
  // Span 1 with step 0.03 gives three steps, 0.09; with step 0.25 the rounding gives 0, and the
  // maximum restores one step.
  return std::max(range.step, range.step * std::round(page / range.step));
}

std::optional<double> target(const QKeyEvent& event, double value, const Range& range,
                             const std::function<double(double)>& snap) {
  if (event.modifiers() & ~Qt::KeypadModifier) return std::nullopt;
  const auto moved = [&](double delta) { return snap ? snap(value + delta) : value + delta; };
  switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      return moved(-keyStep(range));
    case Qt::Key_Right:
    case Qt::Key_Up:
      return moved(keyStep(range));
    case Qt::Key_PageDown:
      return moved(-pageStep(range));
    case Qt::Key_PageUp:
      return moved(pageStep(range));
    case Qt::Key_Home:
      return range.lower;
    case Qt::Key_End:
      return range.upper;
    default:
      return std::nullopt;
  }
}

bool claimShortcut(QEvent* event, double value, const Range& range, bool enabled) {
  // The type test comes before the cast below, which is valid because a ShortcutOverride arrives
  // as a QKeyEvent.
  if (event->type() != QEvent::ShortcutOverride || !enabled) return false;
  if (!target(*static_cast<QKeyEvent*>(event), value, range)) return false;
  event->accept();
  return true;
}

}  // namespace vorn::VornFoundation::SliderKeys
