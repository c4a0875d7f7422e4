#pragma once

#include "model/Clip.h"
#include "model/Timeline.h"
#include "model/TimelineTransition.h"
#include "model/Track.h"

#include <QUuid>

#include <optional>

// The pure timeline edit rules. Every function takes values and returns changed copies: it never
// changes its arguments, keeps no state, logs nothing and cannot fail. Where an edit cannot be made
// the result is the value unchanged or no answer, and the caller decides what to report. Times are
// seconds; a clip occupies [startTime, startTime + duration).
//
// Source times follow timeline times at the clip's own rate (sourceDuration / duration), so that
// cutting a retimed clip keeps playing the same media; for a clip that is not retimed the rate is 1
// and source time is cut one to one.
//
// Other rules of this namespace (roll limits, transition handles) live in files of their own.
namespace vorn::EditOperations {

// Two times closer than this are one instant. Sums of starts and durations round, so clips meant to
// touch may end a few ulps inside each other or apart; such a sliver is neither an overlap nor room for
// a clip. Every overlap and free-space test of the timeline's edit rules and commands goes through it,
// so that a clip that touches a neighbour within the tolerance is held by it like one that touches
// exactly, and never passed over as if the two already overlapped.
inline constexpr double kTimeTolerance = 1e-9;

// Whether [aStart, aStart + aDuration) and [bStart, bStart + bDuration) overlap by more than the
// tolerance at either end.
bool rangesOverlap(double aStart, double aDuration, double bStart, double bDuration);
bool clipOverlapsRange(const Clip& clip, double start, double duration);

// A stretch of free time on a track; duration is always greater than 0.
struct FreeSlot {
  double start = 0;
  double duration = 0;

  friend bool operator==(const FreeSlot&, const FreeSlot&) = default;
};

// The earliest start and the latest end a clip may reach without meeting its neighbours.
struct NeighborBounds {
  double lower = 0;
  double upper = 0;

  friend bool operator==(const NeighborBounds&, const NeighborBounds&) = default;
};

// The track with the clip added, its head moved past a clip that covers its start and its tail cut
// at the next clip, then the clips put back into start order; the track unchanged when no free
// space is left at the clip's place. Transitions are not touched.
Track insertClipWithoutOverwrite(const Clip& clip, const Track& track);

// The clips inserted in turn, each as insertClipWithoutOverwrite would into the track holding those
// before it (a clip with no room left, or with no start time, is passed over), in one pass: for pasting
// many clips at once.
Track insertClipsWithoutOverwrite(const QList<Clip>& clips, const Track& track);

// The same fitting rule for a bare range.
std::optional<FreeSlot> freeSlot(const Track& track, double start, double duration);

// (0, +infinity) for an unknown clip; clips that overlap the clip count for neither bound.
NeighborBounds neighborBounds(const QUuid& clipID, const Track& track);

// The start nearest to the proposed one at which a clip of this duration fits between the track's
// other clips (those whose id differs from clipID).
double nearestFreeStart(const QUuid& clipID, const Track& track, double proposedStart, double duration);

// The timeline with its first track of the same id replaced; unchanged without such a track.
Timeline replacingTrack(const Track& track, const Timeline& timeline);

// The clip cut in two at the time, which must lie strictly inside it: the first half keeps the id,
// the second gets a new one; transitions reconciled afterwards. The track unchanged otherwise.
Track splitClip(const QUuid& clipID, const Track& track, double time);

// Drops the transitions whose two clips no longer meet at a junction and clamps the others to what
// their clips can carry.
Track reconcileTransitions(const Track& track);

// The transition shortened to the shorter of its two clips, when it is longer.
TimelineTransition clampTransition(const TimelineTransition& transition, const Track& track);

}  // namespace vorn::EditOperations
