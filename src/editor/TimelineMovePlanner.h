#pragma once

#include "editor/TimelineTypes.h"

#include <QSet>
#include <QUuid>

namespace vorn {

// Plans the timeline after a clip move: a group move shifts every selected clip along its own track
// by one offset clamped against collisions; a cross-track move puts the one selected clip on another
// track at the free start nearest to the requested one. Pure: the move command commits the result.
struct TimelineMovePlanner {
  // Chooses the path and returns the new timeline; a request it cannot apply returns the timeline
  // unchanged. Clips on locked tracks never move, and a clip is never taken off its track unless it
  // lands whole on the target.
  static Timeline timelineAfterMove(const Timeline& timeline, const Clip& clip, const QUuid& clipTrackID,
                                    const QUuid& targetTrackID, const QSet<QUuid>& selection,
                                    qsizetype sourceTrackIndex, const QUuid& clipID, qsizetype targetTrackIndex,
                                    double delta, double newStart);

  // The largest part of the proposed offset that keeps every moving clip clear of the other clips of
  // its track and at or after 0 s.
  static double clampedGroupMoveDelta(const QSet<QUuid>& movingClipIDs, const TrackList& tracks, double proposed);
};

}  // namespace vorn
