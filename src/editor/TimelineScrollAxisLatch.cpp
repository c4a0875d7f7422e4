#include "editor/TimelineScrollAxisLatch.h"

#include "platform/MainThread.h"

#include <QWheelEvent>

#include <cmath>
#include <tuple>

namespace vorn {

bool TimelineScrollAxisLatch::route(unsigned phase, unsigned momentumPhase, double deltaX, double deltaY) {
  if (phase & kBegan) latched.reset();
  if ((momentumPhase & (kEnded | kCancelled)) || (phase & kCancelled)) {
    latched.reset();
    return false;
  }
  const double dx = std::isnan(deltaX) ? 0.0 : deltaX;
  const double dy = std::isnan(deltaY) ? 0.0 : deltaY;
  const bool moving = dx != 0.0 || dy != 0.0;
  if (phase == 0 && momentumPhase == 0) return moving && std::abs(dx) >= std::abs(dy);
  if (momentumPhase != 0) return latched == TimelineScrollAxis::horizontal;
  if (phase & kEnded) return false;
  if (latched) return *latched == TimelineScrollAxis::horizontal;
  if (!moving) return false;
  if (std::abs(dx) >= std::abs(dy)) {
    latched = TimelineScrollAxis::horizontal;
    return true;
  }
  latched = TimelineScrollAxis::vertical;
  return false;
}

TimelineScrollAxisLatchStore::TimelineScrollAxisLatchStore() { assertMainThread(); }

TimelineScrollAxisLatchStore::~TimelineScrollAxisLatchStore() { assertMainThread(); }

TimelineScrollAxisLatchFilter::TimelineScrollAxisLatchFilter(TimelineScrollAxisLatchStore* store, QObject* parent)
    : QObject(parent), m_store(store) {}

std::pair<unsigned, unsigned> TimelineScrollAxisLatchFilter::phasesOf(const QWheelEvent& event) {
  using Latch = TimelineScrollAxisLatch;
  switch (event.phase()) {
    case Qt::NoScrollPhase:
      return {0u, 0u};
    case Qt::ScrollBegin:
      return {Latch::kBegan, 0u};
    case Qt::ScrollUpdate:
      return {Latch::kChanged, 0u};
    case Qt::ScrollEnd:
      return {Latch::kEnded, 0u};
    case Qt::ScrollMomentum:
      return {0u, Latch::kChanged};
  }
  return {0u, 0u};
}

bool TimelineScrollAxisLatchFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || m_store == nullptr) return QObject::eventFilter(watched, event);
  assertMainThread();
  auto* wheel = static_cast<QWheelEvent*>(event);
  // Pixel deltas come from trackpads; wheels only give angle deltas (eighths of a degree).
  const QPointF delta =
      wheel->pixelDelta().isNull() ? QPointF(wheel->angleDelta()) / 8.0 : QPointF(wheel->pixelDelta());
  if (wheel->modifiers() & Qt::ControlModifier) {
    m_store->latch.reset();
    if (onZoom) onZoom(1.0 + 0.01 * delta.y(), wheel->position());
    return true;
  }
  auto [phase, momentum] = phasesOf(*wheel);
  // Qt has no momentum end phase: after momentum events the ScrollEnd marks the end of the momentum.
  if (wheel->phase() == Qt::ScrollEnd && m_sawMomentum)
    std::tie(phase, momentum) = std::pair{0u, unsigned{TimelineScrollAxisLatch::kEnded}};
  m_sawMomentum = wheel->phase() == Qt::ScrollMomentum;
  if (!m_store->latch.route(phase, momentum, delta.x(), delta.y())) return false;
  if (onHorizontalScroll) onHorizontalScroll(delta.x());
  return true;
}

}  // namespace vorn
