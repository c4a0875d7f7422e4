#pragma once

#include "editor/TimelineTypes.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// Plans the insertion of an adjustment layer for a clicked track: which lane takes it (the clicked
// adjustment lane, a free adjustment lane of the role, or a new lane it names and places) and the
// clip itself. Pure: the insert command commits the result.
struct AdjustmentLayerPlanner {
  struct Plan {
    Timeline timeline;
    bool createdLane = false;
    std::optional<QUuid> clipID;
    std::optional<QUuid> laneID;
    std::optional<TrackLaneRole> role;
  };

  static Plan timelineAfterAdjustmentInsert(const Timeline& timeline, const QUuid& trackID, double start,
                                            double duration);
  // Only for the two adjustment roles.
  static QString adjustmentLaneName(TrackLaneRole role, const TrackList& tracks);
  static qsizetype adjustmentLaneInsertionIndex(TrackLaneRole role, qsizetype targetIndex, const TrackList& tracks);
};

}  // namespace vorn
