#pragma once

#include "editor/TimelineLayoutState.h"
#include "editor/TimelineScrollAxisLatch.h"
#include "platform/CanvasDisplayTick.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vorn {

class TimelineState;

// The timeline panel's viewport motion: pans and zoom steps from the wheel, the pinch and the ruler are
// queued here and written to the layout once per display refresh, however many arrived in between. It
// also keeps the scroll and zoom settle flags: each pan or zoom raises its flag, and the flag falls once
// the input has been quiet for kSettleDelay.
class TimelineViewportMotion {
 public:
  // Runs `job` once after `delay` on the main thread; tests pass a manual one.
  using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> job)>;

  static constexpr std::chrono::milliseconds kSettleDelay{140};
  static constexpr double kMinimumZoomFactor = 0.01;
  static constexpr double kMinimumScrollDuration = 10;
  static constexpr double kTrailingMargin = 12;

  // `frame` is the panel's record of the timeline area in window coordinates.
  TimelineViewportMotion(TimelineState& state, const TimelineEventFrameStore& frame);
  ~TimelineViewportMotion();
  TimelineViewportMotion(const TimelineViewportMotion&) = delete;
  TimelineViewportMotion& operator=(const TimelineViewportMotion&) = delete;

  void setScheduler(Scheduler scheduler);

  // A horizontal pan of `deltaX` points; a positive delta moves the view towards earlier times.
  void queuePan(double deltaX);
  // A zoom step about `anchorX`, points from the left edge of the clip area.
  void queueZoom(double factor, double anchorX);
  // Applies what is pending; the display tick calls it, and it stops the tick when nothing was.
  void flush();
  // Drops pending motion, stops the tick and lowers both settle flags at once.
  void reset();

  const TimelineViewportMotionCoalescer& coalescer() const { return m_coalescer; }
  TimelineScrollAxisLatchStore& latch() { return m_latch; }
  CanvasDisplayTick& tick() { return m_tick; }

 private:
  void markScrolling();
  void markZooming();
  void scheduleFlush();

  TimelineState& m_state;
  const TimelineEventFrameStore& m_frame;
  TimelineViewportMotionCoalescer m_coalescer;
  TimelineScrollAxisLatchStore m_latch;
  CanvasDisplayTick m_tick;
  Scheduler m_scheduler;
  // Bumped by every mark; a settle job that finds a newer generation leaves the flag alone.
  quint64 m_scrollGeneration = 0;
  quint64 m_zoomGeneration = 0;
  std::shared_ptr<bool> m_alive;
};

}  // namespace vorn
