// The trim command every way of trimming shares (the edge handles, the keys, the agents), the joins the keyboard
// and the menu add transitions to, and the keyboard's way back to a clip.
#include "editor/TimelineState.h"

#include "model/ClipFrameGrid.h"
#include "model/EditOperations.h"
#include "platform/FrameTime.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <cmath>
#include <limits>

namespace vorn {

// Trims one edge of a clip and finds the join that transition commands act on. trimmingClip only
// calculates: it takes a timeline and returns a changed one, or the same one if the trim cannot be
// made. trimClip adds the lock check and the commit, and trimClipByFrames turns a frame count into
// the edge time it needs. The transition and focus methods work from the junctions and clips of
// the current timeline.
Timeline TimelineState::trimmingClip(const Timeline& timeline, const QUuid& clipID, ClipTrimEdge edge, double edgeTime,
                                     const EditOperations::TrimSource& source) {
  for (const Track& track : timeline.tracks) {
    const Clip* clip = track.findClip(clipID);
    if (!clip) continue;
    const double frame = EditOperations::oneFrame(timeline.settings.frameRate);
    // The neighbours limit the edge: the left one may not pass the lower bound, the right one not
    // the upper.
    const EditOperations::NeighborBounds bounds = EditOperations::neighborBounds(clipID, track);
    const std::optional<Clip> trimmed =
        edge == ClipTrimEdge::left ? EditOperations::trimmingStart(*clip, edgeTime, bounds.lower, source, frame)
                                   : EditOperations::trimmingEnd(*clip, edgeTime, bounds.upper, source, frame);
    if (!trimmed) return timeline;
    Track changed = track;
    *changed.findClip(clipID) = *trimmed;
    // Moving an edge can change what a transition at that join has to work with, so the track's
    // transitions are reconciled before it goes back into the timeline.
    return EditOperations::replacingTrack(EditOperations::reconcileTransitions(changed), timeline);
  }
  return timeline;
}

bool TimelineState::trimClip(const QUuid& clipID, ClipTrimEdge edge, double edgeTime,
                             const EditOperations::TrimSource& source) {
  assertMainThread();
  const std::optional<FoundClip> found = findClip(clipID);
  if (!found) {
    qCInfo(logEditor) << "Timeline trim ignored because the clip was missing";
    return false;
  }
  const std::optional<Track> lane = track(found->trackID);
  if (lane && lane->isLocked) {
    qCInfo(logEditor) << "Timeline trim blocked because the track is locked";
    return false;
  }
  Timeline trimmed = trimmingClip(m_timeline, clipID, edge, edgeTime, source);
  // trimmingClip reports a refused trim by returning its input, so equality covers both a refusal
  // and a trim without effect. Neither is committed, and the caller gets false.
  if (trimmed == m_timeline) return false;
  return commitTimeline(std::move(trimmed));
}

bool TimelineState::trimClipByFrames(const QUuid& clipID, ClipTrimEdge edge, int frames,
                                     const EditOperations::TrimSource& source) {
  assertMainThread();
  const std::optional<FoundClip> found = findClip(clipID);
  if (!found || frames == 0) return false;
  // From the frame the edge lies on, so that a few presses land where as many frame steps of the playhead do.
  const double fps = framesPerSecond(m_timeline.settings.frameRate);
  const double edgeTime =
      edge == ClipTrimEdge::left ? found->clip.startTime : found->clip.startTime + found->clip.duration;
  // At 25 frames per second an edge at 2 seconds lies on frame 50; three frames back is frame 47,
  // or 1.88 seconds. The floor at 0 keeps the edge from going before the timeline's start.
  const std::int64_t target = std::max<std::int64_t>(0, nearestFrameIndex(edgeTime, fps) + frames);
  return trimClip(clipID, edge, frameStartTime(target, fps), source);
}

// An empty aroundClips means no filter. Otherwise a join counts if either of its two clips is in
// the set.
std::optional<TimelineState::JunctionOnTrack> TimelineState::transitionJunctionNearPlayhead(
    const QSet<QUuid>& aroundClips) const {
  std::optional<JunctionOnTrack> nearest;
  double distance = std::numeric_limits<double>::infinity();
  for (const Track& track : m_timeline.tracks) {
    if (track.type == Track::TrackType::text || track.isLocked) continue;
    for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
      if (!aroundClips.isEmpty() && !aroundClips.contains(junction.fromClipID) &&
          !aroundClips.contains(junction.toClipID)) {
        continue;
      }
      const double from = std::abs(junction.time - m_playheadTime);
      // Strictly nearer, so of two joins equally far from the playhead the first one found wins,
      // which is the one on the earlier track.
      if (from < distance) {
        distance = from;
        nearest = JunctionOnTrack{track.id, junction};
      }
    }
  }
  return nearest;
}

void TimelineState::editTransitionAt(const QUuid& trackID, const TimelineTransitionJunction& junction) {
  assertMainThread();
  // Adds a transition only where the join has none, so opening the editor does not overwrite an
  // existing one.
  if (!junction.transition) {
    addOrEditTransition(trackID, junction.fromClipID, junction.toClipID, TimelineTransitionKind::crossDissolve,
                        TimelineTransitionAlignment::centered, TimelineTransitionCurve::linear, 0.5, 0);
  }
  // Whether or not the add went through: the editor then shows the join's defaults.
  setEditingTransition(TimelineTransitionEditSelection{trackID, junction.fromClipID, junction.toClipID, junction.time});
}

void TimelineState::requestClipFocus(const QUuid& clipID) {
  assertMainThread();
  // The signal is sent only for a clip that is on the timeline; an unknown id does nothing.
  if (findClip(clipID)) Q_EMIT clipFocusRequested(clipID);
}

}  // namespace vorn
