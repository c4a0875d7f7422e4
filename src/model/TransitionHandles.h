#pragma once

#include "model/Clip.h"
#include "model/TimelineTransition.h"
#include "model/Track.h"
#include "model/TransitionHandleSegment.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

struct Project;

// Edit rules that look past the edges of two adjacent clips into their source media: how far a cut may
// roll, which source media fills each side of a transition, and how to trim clips so that a transition
// draws its handles from their own media. Pure: they read values and return values.
namespace EditOperations {

// The length in seconds of an asset's media, or none when the caller does not know it.
using AssetDurationLookup = std::function<std::optional<double>(const QUuid& assetID)>;

// How far the cut between two adjacent clips may move: from cut + minOffset to cut + maxOffset.
struct RollRange {
  double minOffset = 0;  // 0 or negative (negative zero when no earlier move is possible)
  double maxOffset = 0;  // 0 or positive

  friend bool operator==(const RollRange&, const RollRange&) = default;
};

// The handle media on each side of one transition.
struct TransitionHandleSegments {
  std::optional<TransitionHandleSegment> incoming;
  std::optional<TransitionHandleSegment> outgoing;

  // A side has media missing for longer than the starvation threshold.
  bool isStarved() const;
};

// Trims that give a starved transition its handles from the clips' own media.
struct TransitionHandleAdjustment {
  qsizetype fromClipIndex = -1;
  qsizetype toClipIndex = -1;
  double outgoingTrim = 0;  // seconds off the end of the outgoing clip
  double incomingTrim = 0;  // seconds off the start of the incoming clip

  friend bool operator==(const TransitionHandleAdjustment&, const TransitionHandleAdjustment&) = default;
};

// Asset lengths as a project knows them: the first asset with the id, its optional duration.
AssetDurationLookup assetDurationLookup(const Project& project);

std::optional<RollRange> rollRange(const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
                                   const AssetDurationLookup& assetDuration);
// The editor's form: asset lengths from the editor's whole project. Call on the main thread with the
// editor's current project.
std::optional<RollRange> rollRange(const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
                                   const Project& fullProject);

// A clip of a still picture: its one frame lasts as long as it is asked to, so its side of a transition never runs
// short of frames (and holding it through the blend is no freeze).
bool holdsStill(const Clip& clip);

TransitionHandleSegments handleSegments(const TimelineTransition& transition, const Clip& outgoing,
                                        const Clip& incoming, const AssetDurationLookup& assetDuration);

// Ids of the track's transitions whose handles run short of media; dips to a colour never starve.
QSet<QUuid> starvedTransitionIDs(const Track& track, const AssetDurationLookup& assetDuration);

// The track's clips by id (the first clip of an id), for finding many of them at once.
QHash<QUuid, const Clip*> clipsByID(const Track& track);

std::optional<TransitionHandleAdjustment> transitionHandleAdjustment(const QUuid& fromClipID, const QUuid& toClipID,
                                                                     const Track& track,
                                                                     const AssetDurationLookup& assetDuration);

}  // namespace EditOperations

}  // namespace vorn
