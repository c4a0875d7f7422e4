// External drops and their preview, snapping and the lane hit test.
#include "editor/TimelineState.h"

#include "model/EditOperations.h"
#include "platform/FrameTime.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace vorn {

// ---- External drop ---------------------------------------------------------------------------------

QUuid TimelineState::beginExternalDrop(QPointF location) {
  assertMainThread();
  const QUuid id = QUuid::createUuid();
  // Replacing the id cuts off the earlier session at once: isCurrentExternalDrop answers false for
  // ids handed out before this one.
  setExternalDropSessionID(id);
  // A completed drop leaves this flag set, and while it is set isCurrentExternalDrop rejects even
  // the matching id, so a new session has to clear it.
  setExternalDropDidComplete(false);
  setExternalDropItem(std::nullopt);
  setExternalDropLocation(location);
  setExternalDropWasRejected(false);
  setDropPreview(std::nullopt);
  return id;
}

bool TimelineState::isCurrentExternalDrop(const QUuid& id) const {
  if (!m_externalDropSessionID || *m_externalDropSessionID != id) return false;
  return !m_externalDropDidComplete;
}

// Ends the session and drops its preview, but leaves the completion flag alone. After a completed
// drop isExternalDropIdle therefore stays false until the flag is cleared, as beginExternalDrop
// does.
void TimelineState::resetExternalDrop() {
  assertMainThread();
  setExternalDropTargeted(false);
  setExternalDropSessionID(std::nullopt);
  setExternalDropItem(std::nullopt);
  setExternalDropLocation(std::nullopt);
  setExternalDropWasRejected(false);
  setDropPreview(std::nullopt);
}

bool TimelineState::isExternalDropIdle() const { return !m_externalDropSessionID && !m_externalDropDidComplete; }

std::optional<QUuid> TimelineState::trackID(double viewY) const {
  double y = viewY;
  if (m_layout->showRulers()) y -= m_layout->rulerVisibleHeight();
  // The clamp comes before the scroll is added, so a point over the rulers counts as the top edge
  // of the visible lanes and not as a lane scrolled out above them.
  y = std::max(y, 0.0) + m_layout->verticalScrollOffset();
  double bottom = 0;
  for (const Track& t : m_timeline.tracks) {
    const double height = laneHeight(t);
    bottom += height;
    // A boundary belongs to the lane below it, and collapsed lanes are passed over: with heights
    // 40, 0 and 60, y = 40 gives the third track.
    if (height > 0 && bottom > y) return t.id;
  }
  // Below the last lane the last track still answers, so the result is empty only when the
  // timeline has no tracks.
  if (m_timeline.tracks.empty()) return std::nullopt;
  return m_timeline.tracks.back().id;
}

namespace {

// The track types a dropped item of the kind goes on, the preferred first; none for a sticky note.
std::vector<Track::TrackType> dropTrackTypes(CardKind kind) {
  switch (kind) {
    case CardKind::video:
    case CardKind::image:
      return {Track::TrackType::video};
    case CardKind::audio:
    case CardKind::music:
      return {Track::TrackType::audio};
    case CardKind::text:
      return {Track::TrackType::text};
    case CardKind::stickyNote:
      break;
  }
  // An empty list makes previewOfDrop return no preview at all, rather than one that proposes a
  // new track.
  return {};
}

// The drop rules: the hovered track when it takes the kind, then every other media track of the preferred type
// in order; the first with room at the time gets the item, else a new track of the preferred type.
std::optional<DropPreview> previewOfDrop(const QList<Track>& tracks, CardKind kind,
                                         const std::optional<CanvasCardDragPayload>& payload, double duration,
                                         double time, const std::optional<Track>& hovered) {
  const std::vector<Track::TrackType> types = dropTrackTypes(kind);
  if (types.empty()) return std::nullopt;
  const Track::TrackType preferred = types.front();
  std::vector<Track> candidates;
  if (hovered && std::find(types.begin(), types.end(), hovered->type) != types.end() &&
      hovered->laneRole == TrackLaneRole::media) {
    candidates.push_back(*hovered);
  }
  for (const Track& t : tracks) {
    if (TimelineState::isCandidateMediaTrack(t, preferred, hovered)) candidates.push_back(t);
  }

  // NaN, infinite and negative times become 0, and a duration that is not finite and positive
  // becomes 5 seconds, so the slot search gets usable numbers. dropStartTime applies the same
  // fallbacks and must stay in step.
  const double start = std::isfinite(time) && time >= 0 ? time : 0;
  const double length = std::isfinite(duration) && duration > 0 ? duration : 5;
  DropPreview preview;
  preview.kind = kind;
  preview.payload = payload;
  for (const Track& t : candidates) {
    if (const auto slot = EditOperations::freeSlot(t, start, length)) {
      preview.target = DropPreviewTarget::existingTrack(t.id);
      // Start and duration come from the slot found, not from the request, so the preview shows
      // what the track can hold.
      preview.startTime = slot->start;
      preview.duration = slot->duration;
      return preview;
    }
  }
  // No candidate had a slot. A new track holds no clips to avoid, so the requested start and
  // length stand unchanged.
  preview.target = DropPreviewTarget::newTrack(preferred);
  preview.startTime = start;
  preview.duration = length;
  return preview;
}

}  // namespace

std::optional<DropPreview> TimelineState::dropPreviewWithoutPointer(CardKind kind,
                                                                    const std::optional<CanvasCardDragPayload>& payload,
                                                                    double duration, double time) const {
  // With no hovered track the choice rests on track order and free room alone.
  return previewOfDrop(m_timeline.tracks, kind, payload, duration, time, std::nullopt);
}

double TimelineState::dropStartTimeAtPlayhead() const {
  return nearestFrameTime(std::max(m_playheadTime, 0.0), framesPerSecond(m_timeline.settings.frameRate));
}

std::optional<DropPreview> TimelineState::dropPreview(CardKind kind,
                                                      const std::optional<CanvasCardDragPayload>& payload,
                                                      double duration, double time, double viewY) const {
  if (dropTrackTypes(kind).empty()) return std::nullopt;
  const std::optional<QUuid> hoveredID = trackID(viewY);
  return previewOfDrop(m_timeline.tracks, kind, payload, duration, time, hoveredID ? track(*hoveredID) : std::nullopt);
}

// Tries to snap the head of the new clip first and its tail only when the head finds nothing, so a
// head snap wins even where the tail lies closer to a target.
double TimelineState::dropStartTime(double time, double duration, double viewY) {
  assertMainThread();
  const double start = std::isfinite(time) && time >= 0 ? time : 0;
  const double length = std::isfinite(duration) && duration > 0 ? duration : 5;
  // The targets of the hovered lane and the lanes beside it, the ones a clip moved there would see.
  std::optional<QSet<QUuid>> lanes;
  // With no tracks the set stays empty as an optional, which snapTime reads as no lane filter. The
  // filter applies to clip edges only; playhead, zero and ruler ticks remain targets either way.
  if (const std::optional<QUuid> hovered = trackID(viewY)) {
    lanes = QSet<QUuid>{*hovered};
    for (qsizetype i = 0; i < m_timeline.tracks.size(); ++i) {
      if (m_timeline.tracks[i].id != *hovered) continue;
      if (i > 0) lanes->insert(m_timeline.tracks[i - 1].id);
      if (i + 1 < m_timeline.tracks.size()) lanes->insert(m_timeline.tracks[i + 1].id);
    }
  }
  // Whatever the drop snaps to, the new clip starts on a frame: an edge it meets may sit between frames.
  const double fps = framesPerSecond(m_timeline.settings.frameRate);
  const SnapResult head = snapTime(start, {}, lanes);
  if (head.indicator) return nearestFrameTime(std::max(head.time, 0.0), fps);
  const SnapResult tail = snapTime(start + length, {}, lanes);
  // The tail target is turned back into a start: with length 4 and start 9.95, an edge at 14 gives
  // 10. A tail snap that would put the start before zero is ignored.
  if (tail.indicator && tail.time - length >= 0) return nearestFrameTime(tail.time - length, fps);
  return nearestFrameTime(start, fps);
}

// ---- Snapping -------------------------------------------------------------------------------------

namespace {

struct SnapCandidate {
  double time;
  // Set for clip edges; empty for the playhead, time zero and ruler ticks, which belong to no
  // lane.
  std::optional<QUuid> trackID;
};

// The nearest candidate, the earlier one on equal distances.
const SnapCandidate* nearest(const std::vector<SnapCandidate>& candidates, double x) {
  // Points into the caller's vector, so the result holds only while that vector is alive and
  // unchanged.
  const SnapCandidate* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const SnapCandidate& candidate : candidates) {
    const double distance = std::abs(candidate.time - x);
    // The strict comparison makes insertion order the tie-break. In snapTime the playhead thus
    // beats a clip edge at the same time, and the result then names no track.
    if (distance < bestDistance) {
      best = &candidate;
      bestDistance = distance;
    }
  }
  return best;
}

void appendTickCandidates(std::vector<SnapCandidate>& candidates, const TimelineLayoutState& layout, double x) {
  const double major = layout.rulerTickIntervals().second;
  // Ticks closer together than 20 pixels are no targets. The test also returns for an interval of
  // zero, which would otherwise divide by zero below.
  if (major * layout.pixelsPerSecond() < 20) return;
  // Only the two ticks around x can be nearest: with an interval of 5 and x = 12 these are 10 and
  // 15.
  const double below = std::floor(x / major) * major;
  candidates.push_back({below, std::nullopt});
  candidates.push_back({below + major, std::nullopt});
}

// The shortest text that reads back as the same double, so different values never share a
// signature.
QString shortestDecimal(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace

TimelineState::SnapResult TimelineState::snapTime(double time, const QSet<QUuid>& excludingClipIDs,
                                                  const std::optional<QSet<QUuid>>& onTrackIDs) {
  assertMainThread();
  if (!m_snapEnabled || m_snapBypassed) return {time, std::nullopt, std::nullopt};
  std::vector<SnapCandidate> candidates;
  candidates.push_back({m_playheadTime, std::nullopt});
  candidates.push_back({0, std::nullopt});
  for (const ClipEdge& edge : clipEdges()) {
    if (excludingClipIDs.contains(edge.clipID)) continue;
    if (onTrackIDs && !onTrackIDs->contains(edge.trackID)) continue;
    candidates.push_back({edge.time, edge.trackID});
  }
  appendTickCandidates(candidates, *m_layout, time);
  const SnapCandidate* best = nearest(candidates, time);
  // The reach is fixed on screen, so in seconds it shrinks as the zoom grows: twice the pixels per
  // second halves it. A target exactly at the limit does not snap.
  if (best && std::abs(best->time - time) < kSnapDistancePoints / m_layout->pixelsPerSecond()) {
    return {best->time, best->time, best->trackID};
  }
  return {time, std::nullopt, std::nullopt};
}

// Keeps the snap when validation left the proposed value within a microsecond. Otherwise the edit
// will not land on the target, so both the indicator and its track are cleared for the caller.
void TimelineState::validateSnap(std::optional<double>& indicator, std::optional<QUuid>& trackID, double proposed,
                                 double validated) {
  assertMainThread();
  if (!indicator || std::abs(proposed - validated) <= 0.000001) {
    setLastRejectedSnapSignature(std::nullopt);
    return;
  }
  // The signature pairs target and validated value, for example "2.5-3", so repeated calls with
  // the same rejection log it once. An accepted snap clears it, and a later rejection logs again.
  const QString signature = shortestDecimal(*indicator) + QLatin1Char('-') + shortestDecimal(validated);
  if (m_lastRejectedSnapSignature != signature) {
    qCDebug(logEditor, "Timeline snap rejected by edit validation snap=%f validated=%f", *indicator, validated);
    setLastRejectedSnapSignature(signature);
  }
  indicator.reset();
  trackID.reset();
}

void TimelineState::updateSnapIndicator(std::optional<double> time) {
  assertMainThread();
  if (!time) {
    // Forgetting the target lets the feedback play again when the same one is reached later.
    setLastSnapIndicator(std::nullopt);
    return;
  }
  if (m_lastSnapIndicator == time) return;
  setLastSnapIndicator(time);
  qCDebug(logEditor, "Timeline snap target changed: %f", *time);
  playAlignmentFeedback();
}

// Works like snapTime, but the playhead is no candidate, since it would snap to its own position,
// and the clip edges of all lanes count.
double TimelineState::snapPlayheadTime(double time) {
  assertMainThread();
  if (!m_snapEnabled || m_snapBypassed) return time;
  std::vector<SnapCandidate> candidates;
  candidates.push_back({0, std::nullopt});
  for (const ClipEdge& edge : clipEdges()) candidates.push_back({edge.time, edge.trackID});
  appendTickCandidates(candidates, *m_layout, time);
  const SnapCandidate* best = nearest(candidates, time);
  if (best && std::abs(best->time - time) < kSnapDistancePoints / m_layout->pixelsPerSecond()) {
    // Feedback plays when the target changes, not on each call that stays on it.
    if (m_lastPlayheadSnapTime != best->time) {
      setLastPlayheadSnapTime(best->time);
      playAlignmentFeedback();
    }
    return best->time;
  }
  setLastPlayheadSnapTime(std::nullopt);
  return time;
}

// Takes x in view pixels and scroll in seconds: with scroll 1 and 50 pixels per second, a clip at
// 4 lasting 2 covers 150 to 250.
ClipHitResult TimelineState::hitTest(const Track& t, double x) const {
  const double pps = m_layout->pixelsPerSecond();
  const double scroll = m_layout->scrollOffset();
  // Runs backwards so that the later clip in the list wins where clips overlap. As both ends count
  // as inside, this also decides the shared pixel of two touching clips.
  for (auto it = t.clips.rbegin(); it != t.clips.rend(); ++it) {
    const double left = (it->startTime - scroll) * pps;
    const double right = left + it->duration * pps;
    if (!(left <= x && x <= right)) continue;
    // The left edge is tested first, so on a clip too narrow for two separate zones it takes the
    // part where they overlap.
    if (x <= left + kEdgeZonePoints) return ClipHitResult::leftEdge(it->id);
    if (x >= right - kEdgeZonePoints) return ClipHitResult::rightEdge(it->id);
    return ClipHitResult::body(it->id);
  }
  return ClipHitResult::none();
}

}  // namespace vorn
