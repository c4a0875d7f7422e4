/*
 * Gathers pan and zoom input in a coalescer and applies it to the layout state on ticks, so
 * several events between two ticks become one change of offset and scale. Queuing raises a
 * scrolling or zooming flag and starts the tick; a tick that finds nothing pending stops it.
 * Public entry points that touch the layout assert the main thread.
 */
#include "timeline/panel/TimelineViewportMotion.h"

#include "editor/TimelineState.h"
#include "platform/MainThread.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {

TimelineViewportMotion::TimelineViewportMotion(TimelineState& state, const TimelineEventFrameStore& frame)
    : m_state(state), m_frame(frame), m_alive(std::make_shared<bool>(true)) {
  assertMainThread();
  m_scheduler = [](std::chrono::milliseconds delay, std::function<void()> job) {
    QTimer::singleShot(delay, std::move(job));
  };
}

// Settle jobs already scheduled are not cancelled; they share this flag and test it before
// touching any member.
TimelineViewportMotion::~TimelineViewportMotion() { *m_alive = false; }

void TimelineViewportMotion::setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

void TimelineViewportMotion::queuePan(double deltaX) {
  assertMainThread();
  markScrolling();
  // The floor of 1 keeps a zero or negative scale from reaching the coalescer.
  m_coalescer.addScroll(deltaX, std::max(m_state.layout().pixelsPerSecond(), 1.0));
  scheduleFlush();
}

void TimelineViewportMotion::queueZoom(double factor, double anchorX) {
  assertMainThread();
  markZooming();
  // A factor that is not a number counts as the smallest step rather than poisoning the product.
  m_coalescer.addZoom(std::isnan(factor) ? kMinimumZoomFactor : factor, std::isnan(anchorX) ? 0.0 : anchorX);
  scheduleFlush();
}

void TimelineViewportMotion::flush() {
  assertMainThread();
  TimelineLayoutState& layout = m_state.layout();
  // A frame narrower than the label column plus margin gives width 0, not a negative one.
  const double viewportWidth =
      std::max(m_frame.frame.width() - TimelineLayoutState::kTrackLabelWidth - kTrailingMargin, 0.0);
  const double duration = std::max(m_state.timeline().duration(), kMinimumScrollDuration);
  const auto next = m_coalescer.flush(layout.scrollOffset(), layout.pixelsPerSecond(), viewportWidth, duration);
  if (!next) {
    m_tick.stop();
    return;
  }
  layout.setPixelsPerSecond(next->second);
  layout.setScrollOffset(next->first);
}

void TimelineViewportMotion::reset() {
  assertMainThread();
  m_tick.stop();
  m_tick.onTick = nullptr;
  m_coalescer.reset();
  // Makes pending settle jobs stale, since the flags are cleared here at once.
  ++m_scrollGeneration;
  ++m_zoomGeneration;
  m_state.layout().setTimelineScrolling(false);
  m_state.layout().setTimelineZooming(false);
}

void TimelineViewportMotion::markScrolling() {
  m_state.layout().setTimelineScrolling(true);
  const quint64 generation = ++m_scrollGeneration;
  // Each call outdates the jobs before it: after two quick pans, job 1 finds generation 2 and does
  // nothing, and job 2 clears the flag.
  m_scheduler(kSettleDelay, [this, generation, alive = m_alive] {
    if (*alive && generation == m_scrollGeneration) m_state.layout().setTimelineScrolling(false);
  });
}

void TimelineViewportMotion::markZooming() {
  m_state.layout().setTimelineZooming(true);
  const quint64 generation = ++m_zoomGeneration;
  m_scheduler(kSettleDelay, [this, generation, alive = m_alive] {
    if (*alive && generation == m_zoomGeneration) m_state.layout().setTimelineZooming(false);
  });
}

void TimelineViewportMotion::scheduleFlush() {
  m_tick.onTick = [this] { flush(); };
  m_tick.start();
}

}  // namespace vorn
