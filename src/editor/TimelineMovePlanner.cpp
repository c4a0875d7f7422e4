/*
 * Turns a requested clip move into a new timeline value and leaves the input untouched.
 * timelineAfterMove() validates the request and picks a path: groupMove() uses the offset `delta`,
 * limited by clampedGroupMoveDelta(), while crossTrackMove() uses the absolute `newStart`,
 * adjusted by EditOperations. A refused move gives back a copy of the input.
 */
#include "editor/TimelineMovePlanner.h"

#include "model/EditOperations.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <cmath>
#include <limits>

namespace vorn {

namespace {

// Decides whether a clamp gets logged; the planned positions do not depend on it.
constexpr double kClampTolerance = 0.000001;

Timeline groupMove(const Timeline& timeline, const QSet<QUuid>& selection, double delta) {
  // A locked track refuses edits, so its selected clips stay put and do not constrain the others.
  QSet<QUuid> moving;
  for (const Track& track : timeline.tracks) {
    if (track.isLocked) continue;
    for (const Clip& clip : track.clips) {
      if (selection.contains(clip.id)) moving.insert(clip.id);
    }
  }
  // One offset serves the whole group, so the clips keep their spacing even across tracks.
  const double clamped = TimelineMovePlanner::clampedGroupMoveDelta(moving, timeline.tracks, delta);
  if (std::abs(clamped - delta) > kClampTolerance) {
    qCInfo(logEditor) << "Timeline group move clamped to avoid clip collision";
  }
  Timeline result = timeline;
  for (Track& track : result.tracks) {
    bool touched = false;
    for (Clip& clip : track.clips) {
      if (!moving.contains(clip.id)) continue;
      const double start = clip.startTime + clamped;
      // When a neighbour overlaps the clip by less than the tolerance, the upper bound is slightly
      // below zero and could push a clip at 0 s before the start.
      clip.startTime = start < 0 ? 0 : start;
      touched = true;
    }
    // A track with no moving clip keeps its copied order and transitions.
    if (!touched) continue;
    sortClipsByStartTime(track.clips);
    track = EditOperations::reconcileTransitions(track);
  }
  return result;
}

Timeline crossTrackMove(const Timeline& timeline, qsizetype sourceIndex, const QUuid& clipID, qsizetype targetIndex,
                        double newStart) {
  const Track& source = timeline.tracks[sourceIndex];
  auto found = std::find_if(source.clips.begin(), source.clips.end(), [&](const Clip& c) { return c.id == clipID; });
  if (found == source.clips.end()) return timeline;
  const Clip original = *found;

  const double resolved =
      EditOperations::nearestFreeStart(clipID, timeline.tracks[targetIndex], newStart, original.duration);
  if (std::abs(resolved - newStart) > kClampTolerance) {
    qCInfo(logEditor) << "Timeline cross-track move clamped to avoid clip collision";
  }

  Clip moved = original;
  moved.startTime = resolved;
  Track target = EditOperations::insertClipWithoutOverwrite(moved, timeline.tracks[targetIndex]);
  // Taking the clip off its track before it found room on the target would lose it (a clip of zero
  // length never fits anywhere); such a move is refused instead.
  if (!trackHasClip(target, clipID)) {
    qCInfo(logEditor) << "Timeline cross-track move refused because the clip found no room on the target track";
    return timeline;
  }

  Timeline result = timeline;
  Track& newSource = result.tracks[sourceIndex];
  newSource.clips.erase(
      std::remove_if(newSource.clips.begin(), newSource.clips.end(), [&](const Clip& c) { return c.id == clipID; }),
      newSource.clips.end());
  // Transitions that join the departed clip to a neighbour go with it, or they would name a clip
  // this track no longer holds.
  newSource.transitions.erase(
      std::remove_if(newSource.transitions.begin(), newSource.transitions.end(),
                     [&](const TimelineTransition& t) { return t.fromClipID == clipID || t.toClipID == clipID; }),
      newSource.transitions.end());
  result.tracks[targetIndex] = std::move(target);
  return result;
}

}  // namespace

Timeline TimelineMovePlanner::timelineAfterMove(const Timeline& timeline, const Clip& /*clip*/,
                                                const QUuid& clipTrackID, const QUuid& targetTrackID,
                                                const QSet<QUuid>& selection, qsizetype sourceTrackIndex,
                                                const QUuid& clipID, qsizetype targetTrackIndex, double delta,
                                                double newStart) {
  assertMainThread();
  if (!std::isfinite(delta) || !std::isfinite(newStart)) return timeline;
  // Two or more selected clips take the group path even when the target track differs, so a
  // multiple selection stays on its own tracks.
  if (clipTrackID == targetTrackID || selection.size() >= 2) return groupMove(timeline, selection, delta);
  // The group path finds clips by ID, so the indices matter to the cross-track path alone.
  if (sourceTrackIndex < 0 || sourceTrackIndex >= countOf(timeline.tracks) || targetTrackIndex < 0 ||
      targetTrackIndex >= countOf(timeline.tracks)) {
    return timeline;
  }
  return crossTrackMove(timeline, sourceTrackIndex, clipID, targetTrackIndex, newStart);
}

double TimelineMovePlanner::clampedGroupMoveDelta(const QSet<QUuid>& movingClipIDs, const TrackList& tracks,
                                                  double proposed) {
  // Each moving clip narrows this range by its distance to 0 s and to its stationary neighbours;
  // with no moving clips it stays infinite and the proposal comes back as is. A clip at 5 to 8 s
  // between others at 0 to 3 and 10 to 12 gives -2 to 2, so a proposed 4 becomes 2.
  double lower = -std::numeric_limits<double>::infinity();
  double upper = std::numeric_limits<double>::infinity();
  for (const Track& track : tracks) {
    std::vector<const Clip*> moving;
    std::vector<const Clip*> stationary;
    for (const Clip& clip : track.clips) {
      (movingClipIDs.contains(clip.id) ? moving : stationary).push_back(&clip);
    }
    for (const Clip* m : moving) {
      const double s = m->startTime;
      const double d = m->duration;
      lower = std::max(lower, -s);
      for (const Clip* c : stationary) {
        const double u = c->startTime;
        const double v = c->duration;
        // A neighbour within the tolerance of an edge holds the clip there: taking it for an overlap
        // would leave no bound on that side and let the clip jump over it.
        if (u + v <= s + EditOperations::kTimeTolerance) {
          lower = std::max(lower, u + v - s);
        } else if (u >= s + d - EditOperations::kTimeTolerance) {
          upper = std::min(upper, u - (s + d));
        }
      }
    }
  }
  // The upper bound is applied last and wins if the two cross, as they can with overlaps inside
  // the tolerance.
  return std::min(std::max(lower, proposed), upper);
}

}  // namespace vorn
