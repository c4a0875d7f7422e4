/*
 * Holds zoom, scroll, lane scale and motion flags behind setters that assert the main thread and
 * signal when the stored value differs. The zoom and clamp methods work out a legal value first
 * and then go through those setters, which check no range themselves except for the lane scale.
 * The static helpers depend purely on the tracks and time window passed in. The coalescer stands
 * apart from the object: input adds up in it, and flush() turns the sum into one offset and zoom
 * pair for the caller to assign.
 */
#include "editor/TimelineLayoutState.h"

#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>

namespace vorn {

TimelineLayoutState::TimelineLayoutState(QObject* parent)
    : QObject(parent), m_scrollSettleTimer(new QTimer(this)), m_zoomSettleTimer(new QTimer(this)) {
  assertMainThread();
  m_scrollSettleTimer->setSingleShot(true);
  m_zoomSettleTimer->setSingleShot(true);
  connect(m_scrollSettleTimer, &QTimer::timeout, this, [this] { setTimelineScrolling(false); });
  connect(m_zoomSettleTimer, &QTimer::timeout, this, [this] { setTimelineZooming(false); });
}

void TimelineLayoutState::noteHorizontalScroll() {
  assertMainThread();
  setTimelineScrolling(true);
  m_scrollSettleTimer->start(motionSettleDelay);
}

void TimelineLayoutState::noteZoom() {
  assertMainThread();
  setTimelineZooming(true);
  m_zoomSettleTimer->start(motionSettleDelay);
}

void TimelineLayoutState::endMotion() {
  assertMainThread();
  m_scrollSettleTimer->stop();
  m_zoomSettleTimer->stop();
  setTimelineScrolling(false);
  setTimelineZooming(false);
}

TimelineLayoutState::~TimelineLayoutState() { assertMainThread(); }

// Takes the value as given; zoom(), zoomToFit() and resetZoom() are what keep it between 10 and
// 500. A direct caller must pass a positive number, since the ruler and zoom code divide by it.
void TimelineLayoutState::setPixelsPerSecond(double value) {
  assertMainThread();
  if (m_pixelsPerSecond == value) return;
  m_pixelsPerSecond = value;
  Q_EMIT pixelsPerSecondChanged();
}

void TimelineLayoutState::setScrollOffset(double value) {
  assertMainThread();
  if (m_scrollOffset == value) return;
  m_scrollOffset = value;
  Q_EMIT scrollOffsetChanged();
}

void TimelineLayoutState::setVerticalScrollOffset(double value) {
  assertMainThread();
  if (m_verticalScrollOffset == value) return;
  m_verticalScrollOffset = value;
  Q_EMIT verticalScrollOffsetChanged();
}

void TimelineLayoutState::setTimelineScrolling(bool value) {
  assertMainThread();
  if (m_isTimelineScrolling == value) return;
  m_isTimelineScrolling = value;
  Q_EMIT timelineScrollingChanged();
}

void TimelineLayoutState::setTimelineZooming(bool value) {
  assertMainThread();
  if (m_isTimelineZooming == value) return;
  m_isTimelineZooming = value;
  Q_EMIT timelineZoomingChanged();
}

void TimelineLayoutState::setTrackHeightScale(double value) {
  assertMainThread();
  if (m_trackHeightScale != value) {
    m_trackHeightScale = value;
    Q_EMIT trackHeightScaleChanged();
  }
  // Clamps what is stored rather than `value`, so a change made by a slot during the first signal
  // is respected. A request of 2.0 is announced as 2.0 and then as 1.6, so slots can briefly read
  // a scale out of range.
  const double clamped = std::clamp(m_trackHeightScale, kMinTrackHeightScale, kMaxTrackHeightScale);
  // NaN compares unequal to everything; keep the default scale rather than a NaN.
  const double repaired = std::isnan(clamped) ? 0.75 : clamped;
  if (repaired != m_trackHeightScale) {
    m_trackHeightScale = repaired;
    Q_EMIT trackHeightScaleChanged();
  }
}

void TimelineLayoutState::setShowRulers(bool value) {
  assertMainThread();
  if (m_showRulers == value) return;
  m_showRulers = value;
  Q_EMIT showRulersChanged();
}

std::pair<double, double> TimelineLayoutState::rulerTickIntervals() const {
  static constexpr double kMajors[] = {0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120};
  // Time covered by 100 points. The first major step at least that long wins, which keeps major
  // ticks 100 or more points apart: at 30 px/s this is 3.33 s, so major is 5 s (150 points) and
  // minor 1.25 s.
  const double secondsPer100Points = 100.0 / m_pixelsPerSecond;
  double major = 300;
  for (double candidate : kMajors) {
    if (secondsPer100Points <= candidate) {
      major = candidate;
      break;
    }
  }
  return {major * 0.25, major};
}

void TimelineLayoutState::zoom(double factor, double anchorX) {
  const double p0 = m_pixelsPerSecond;
  const double s0 = m_scrollOffset;
  const double p1 = std::min(std::max(p0 * factor, kMinPixelsPerSecond), kMaxPixelsPerSecond);
  setPixelsPerSecond(p1);
  // The first two terms give the time under the anchor, and the last puts it back under the same
  // x. With p0 100, s0 2, anchorX 300 and factor 2 that time is 5 s, so the offset becomes 5 - 1.5
  // = 3.5. A negative result is cut to 0, and then the anchor does shift.
  const double offset = anchorX / p0 + s0 - anchorX / p1;
  setScrollOffset(offset < 0 ? 0 : offset);
}

void TimelineLayoutState::resetZoom() {
  setPixelsPerSecond(100);
  // A valid offset is kept, so the left edge stays at the same time while the scale changes.
  if (m_scrollOffset < 0) setScrollOffset(0);
}

void TimelineLayoutState::zoomToFit(std::optional<double> viewportWidth, double contentDuration) {
  const double width = std::max(viewportWidth.value_or(900.0), 1.0);
  // Assuming at least 1 s of content avoids dividing by zero on an empty timeline. 900 points and
  // 30 s give 30 px/s; 200 s would need 4.5, which is raised to 10, so just the first 90 s fit.
  setPixelsPerSecond(
      std::min(std::max(width / std::max(contentDuration, 1.0), kMinPixelsPerSecond), kMaxPixelsPerSecond));
  setScrollOffset(0);
}

void TimelineLayoutState::clampScrollOffset(double viewportWidth, double contentDuration) {
  // The negated test turns away NaN along with zero and negative widths.
  if (!(viewportWidth > 0)) return;
  const double maxOffset =
      std::max(std::max(contentDuration, 0.0) - viewportWidth / std::max(m_pixelsPerSecond, 1.0), 0.0);
  // 60 s in a 900 point view at 100 px/s allows offsets up to 51; content shorter than the view
  // pins the offset to 0.
  setScrollOffset(std::min(std::max(m_scrollOffset, 0.0), maxOffset));
}

void TimelineLayoutState::scaleTrackHeights(double factor) {
  // Limited before the call, so the setter has nothing to correct and signals once.
  setTrackHeightScale(std::min(std::max(m_trackHeightScale * factor, kMinTrackHeightScale), kMaxTrackHeightScale));
}

double TimelineLayoutState::laneHeight(double low, double normal, double high) const {
  const double s = m_trackHeightScale;
  double height;
  // This is the height the ramp below reaches at 0.7, because (0.7 - 0.75) * 4 is -0.2. With 69,
  // 92 and 147, scale 0.7 gives 64.4, rounded to 64.
  if (s < 0.7) {
    height = low - 0.2 * (normal - low);
  } else if (s <= 1) {
    height = low + (normal - low) * (s - 0.75) * 4;
  } else if (s < 1.6) {
    height = normal + (high - normal) * (s - 1) / 0.6;
  } else {
    height = high;
  }
  return std::round(height);
}

std::vector<Clip> TimelineLayoutState::visibleClips(const Track& track, double from, double to) {
  std::vector<Clip> result;
  for (const Clip& clip : track.clips) {
    // Touching does not count: a clip that ends at `from` or starts at `to` is left out.
    if (from < clip.startTime + clip.duration && clip.startTime < to) result.push_back(clip);
  }
  return result;
}

std::vector<TimelineTransitionJunction> TimelineLayoutState::visibleJunctions(const Track& track, double from,
                                                                              double to) {
  std::vector<TimelineTransitionJunction> result;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    // The window is half-open, so a junction on the border of two adjacent windows belongs to one
    // of them.
    if (from <= junction.time && junction.time < to) result.push_back(junction);
  }
  return result;
}

std::vector<Clip> TimelineLayoutState::waveformClips(const Track& track, bool isScrolling, bool isZooming, double from,
                                                     double to) {
  if (track.type != Track::TrackType::video && track.type != Track::TrackType::audio) return {};
  if (isScrolling || isZooming) return {};
  std::vector<Clip> result;
  for (Clip& clip : visibleClips(track, from, to)) {
    if (clip.kind != ClipKind::media) continue;
    // Muted clips drop out on video tracks but keep their waveform on audio tracks.
    if (track.type == Track::TrackType::video && clip.audioMuted) continue;
    // A still has no sound to draw: its picture file is never handed to the audio decoder.
    if (clip.mediaKind == CardKind::image) continue;
    result.push_back(std::move(clip));
  }
  return result;
}

QString TimelineLayoutState::waveformIdentity(const Track& track, bool isScrolling, bool isZooming, double from,
                                              double to) {
  const QString trackText = track.id.toString(QUuid::WithoutBraces).toUpper();
  // A fixed text during motion, so a moving time window does not alter the identity until the
  // motion ends.
  if (isScrolling || isZooming) return trackText + QStringLiteral("-waveform-motion");
  QStringList parts;
  for (const Clip& clip : waveformClips(track, false, false, from, to)) {
    // The mute flag matters on audio tracks, where a muted clip stays in the list and its ID alone
    // would not show the change.
    parts << clip.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(':') +
                 (clip.audioMuted ? QStringLiteral("true") : QStringLiteral("false"));
  }
  return trackText + QStringLiteral("-waveform-[") + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool TimelineLayoutState::showsEmptyTimelineHint(const Track& track, const TrackList& tracks,
                                                 std::optional<QUuid> excludingTrackID) {
  if (track.type != Track::TrackType::video || track.laneRole != TrackLaneRole::media) return false;
  if (!track.clips.empty()) return false;
  if (excludingTrackID && *excludingTrackID == track.id) return false;
  const Track* firstVideo = nullptr;
  for (const Track& candidate : tracks) {
    if (candidate.type == Track::TrackType::video && candidate.laneRole == TrackLaneRole::media) {
      firstVideo = &candidate;
      break;
    }
  }
  if (firstVideo == nullptr || firstVideo->id != track.id) return false;
  for (const Track& candidate : tracks) {
    if (!candidate.clips.empty()) return false;
  }
  return true;
}

void TimelineViewportMotionCoalescer::addScroll(double deltaX, double pixelsPerSecond) {
  // Converted to seconds at the zoom of the moment, so deltas taken at different zooms can be
  // summed.
  pendingDeltaSeconds += deltaX / pixelsPerSecond;
  hasScheduledFlush = true;
}

void TimelineViewportMotionCoalescer::addZoom(double factor, double anchorX) {
  // Factors multiply, so two steps of 1.1 become 1.21, while the latest anchor replaces the
  // earlier one. The floor keeps a zero or negative factor from wiping out or flipping the
  // product.
  pendingZoomFactor *= std::max(factor, 0.01);
  pendingZoomAnchor = std::max(anchorX, 0.0);
  hasScheduledFlush = true;
}

void TimelineViewportMotionCoalescer::reset() {
  pendingDeltaSeconds = 0;
  pendingZoomFactor = 1;
  pendingZoomAnchor = 0;
  hasScheduledFlush = false;
}

std::optional<std::pair<double, double>> TimelineViewportMotionCoalescer::flush(double scrollOffset,
                                                                                double pixelsPerSecond,
                                                                                double viewportWidth,
                                                                                double contentDuration) {
  if (!hasScheduledFlush) return std::nullopt;
  const double delta = pendingDeltaSeconds;
  const double factor = pendingZoomFactor;
  const double anchor = pendingZoomAnchor;
  reset();
  double p = std::max(pixelsPerSecond, 1.0);
  double maxOffset = std::max(std::max(contentDuration, 0.0) - std::max(viewportWidth, 0.0) / p, 0.0);
  // Scroll is applied first and clamped at the old zoom, so the anchor below refers to a reachable
  // offset. Positive deltas move towards the start.
  double s = std::min(std::max(scrollOffset - delta, 0.0), maxOffset);
  if (factor != 1) {
    const double p1 = std::min(std::max(p * factor, TimelineLayoutState::kMinPixelsPerSecond),
                               TimelineLayoutState::kMaxPixelsPerSecond);
    // Offset 4, zoom 100, anchor 200 and factor 2 give 4 + 2 - 1 = 5.
    s = s + anchor / p - anchor / p1;
    p = p1;
  }
  // The new zoom changes how many seconds fit in the view, so the limit is worked out again.
  maxOffset = std::max(std::max(contentDuration, 0.0) - std::max(viewportWidth, 0.0) / std::max(p, 1.0), 0.0);
  s = std::min(std::max(s, 0.0), maxOffset);
  return std::pair{s, p};
}

}  // namespace vorn
