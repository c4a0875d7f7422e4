// Seeking, scrubbing and the transport commands.
#include "editor/TimelineState.h"

#include "platform/FrameTime.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <cmath>

namespace vorn {

// Moves the playhead and passes transport commands to the player through optional callbacks. Seeks
// are clamped to the timeline; during a scrub they go out coarse and throttled, and
// endPlayheadScrub finishes with an exact one. Jumps, frame steps and the restart at the end all
// pass through seek. The shuttle methods climb a ladder of speeds held in m_shuttleSpeed, which
// pause sets back to 0.
double TimelineState::frameDuration() const { return 1.0 / framesPerSecond(m_timeline.settings.frameRate); }

void TimelineState::seek(double time, bool snapping) {
  assertMainThread();
  const double duration = m_timeline.duration();
  const double upper = duration > 0 ? duration : 0;
  // NaN is caught first because std::min(upper, NaN) returns upper and would send the playhead to
  // the end. Infinities need no such care, as the clamp handles them.
  double t = std::isnan(time) ? 0 : std::max(std::min(upper, time), 0.0);
  if (snapping) t = snapPlayheadTime(t);
  setPlayheadTime(t);
  if (m_isScrubbingPlayhead) {
    issueScrubSeek(t);
    return;
  }
  if (onRequestSeek) onRequestSeek(t, PreviewSeekPrecision::exact);
}

void TimelineState::issueScrubSeek(double time) {
  assertMainThread();
  const double now = scrubSeekClock ? scrubSeekClock() : 0;
  // A seek that comes too soon is dropped, not queued. The playhead has already moved, and the
  // exact seek at the end of the scrub makes up for the frames left out.
  if (m_lastScrubSeekIssuedAt && now - *m_lastScrubSeekIssuedAt < kScrubSeekInterval) return;
  m_lastScrubSeekIssuedAt = now;
  if (onRequestSeek) onRequestSeek(time, PreviewSeekPrecision::coarse);
}

void TimelineState::play() {
  assertMainThread();
  if (m_isPlaying) return;
  // The player is asked before any state changes, so a refusal leaves playhead and transport
  // untouched. Without a callback, playing is taken as accepted.
  if (onRequestPlay && !onRequestPlay()) {
    qCInfo(logEditor) << "Timeline play request rejected by the player; transport stays paused";
    return;
  }
  const double duration = m_timeline.duration();
  // Playing from the end starts over. Half a frame of tolerance absorbs rounding: at 25 frames per
  // second on a 10 second timeline, 9.98 and later count as the end.
  if (duration > 0 && m_playheadTime >= duration - frameDuration() / 2) seek(0, false);
  setPlaying(true);
}

void TimelineState::pause() {
  assertMainThread();
  setShuttleSpeed(0);
  setPlaying(false);
  if (onRequestPause) onRequestPause();
}

void TimelineState::stepPlayhead(int frames) {
  assertMainThread();
  // By frame index, not by adding frame lengths: 24 additions of 1/24 end a hair under one second,
  // which reads as frame 23.
  const double fps = framesPerSecond(m_timeline.settings.frameRate);
  const std::int64_t target = std::max<std::int64_t>(0, frameIndexAt(m_playheadTime, fps) + frames);
  // The target frame is already fixed here, so nothing that pausing does to the playhead can shift
  // the step.
  pause();
  seek(frameStartTime(target, fps), false);
}

void TimelineState::jumpPlayhead(double delta) {
  assertMainThread();
  if (!std::isfinite(delta)) {
    qCInfo(logEditor) << "Timeline transport jump rejected non-finite delta";
    return;
  }
  seek(m_playheadTime + delta, false);
}

void TimelineState::endPlayheadScrub() {
  assertMainThread();
  double settled = nearestFrameTime(m_playheadTime, framesPerSecond(m_timeline.settings.frameRate));
  // Rounding to the nearest frame may step past the last clip end; the playhead never leaves the
  // timeline, so it stays at the end then.
  const double duration = m_timeline.duration();
  settled = std::min(settled, duration > 0 ? duration : 0.0);
  setPlayheadTime(settled);
  // Sent straight to the callback, since seek would take the coarse, throttled branch for as long
  // as the scrubbing flag is set.
  if (onRequestSeek) onRequestSeek(m_playheadTime, PreviewSeekPrecision::exact);
  endPlayheadInteraction();
}

bool TimelineState::shuttle(double rate) {
  assertMainThread();
  if (!std::isfinite(rate)) {
    qCInfo(logEditor) << "Timeline shuttle rejected non-finite rate";
    return false;
  }
  if (rate == 0) {
    setShuttleSpeed(0);
    pause();
    return true;
  }
  if (onRequestShuttlePlayback) {
    // The rate is stored only once the player has accepted it, so a refused speed leaves the
    // ladder on its current step.
    if (!onRequestShuttlePlayback(rate)) {
      qCInfo(logEditor, "Timeline shuttle rejected unsupported rate=%f", rate);
      return false;
    }
    setShuttleSpeed(rate);
    setPlaying(true);
    qCInfo(logEditor, "Timeline shuttle playback rate=%f", rate);
    return true;
  }
  // Without a shuttle callback only normal speed can be had, and it goes through play.
  if (rate == 1) {
    setShuttleSpeed(1);
    if (!m_isPlaying) play();
    return true;
  }
  qCInfo(logEditor, "Timeline shuttle ignored rate=%f because no rate-capable player is attached", rate);
  return false;
}

void TimelineState::shuttleForward() {
  assertMainThread();
  // Each press doubles the speed: 1, 2, 4, 8, then it stays at 8. From a stop or from any reverse
  // speed it starts again at 1, as a negative value passes none of the tests.
  const double s = m_shuttleSpeed;
  double rate = 1;
  if (s >= 4) {
    rate = 8;
  } else if (s >= 2) {
    rate = 4;
  } else if (s >= 1) {
    rate = 2;
  }
  if (shuttle(rate)) showShuttleBadge();
}

void TimelineState::shuttleReverse() {
  assertMainThread();
  const double s = m_shuttleSpeed;
  double rate = -1;
  if (s <= -4) {
    rate = -8;
  } else if (s <= -2) {
    rate = -4;
  } else if (s <= -1) {
    rate = -2;
  }
  if (shuttle(rate)) showShuttleBadge();
}

void TimelineState::showShuttleBadge() {
  assertMainThread();
  setShuttleBadgeVisible(true);
  // A new press restarts the display time, so the earlier timer must not hide the badge halfway
  // through.
  if (m_shuttleBadgeTask) {
    m_shuttleBadgeTask->stop();
    m_shuttleBadgeTask->deleteLater();
  }
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(kShuttleBadgeMilliseconds);
  connect(timer, &QTimer::timeout, this, [this, timer] {
    // Only the current timer may hide the badge; one that has been replaced does nothing.
    if (m_shuttleBadgeTask == timer) setShuttleBadgeVisible(false);
  });
  m_shuttleBadgeTask = timer;
  Q_EMIT shuttleBadgeTaskChanged();
  timer->start();
}

}  // namespace vorn
