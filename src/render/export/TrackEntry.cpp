/*
 * Resolves timeline tracks to composition tracks by linear scan, so a lookup's cost grows with the
 * list's length.
 */
#include "render/export/TrackEntry.h"

namespace vorn {

std::optional<std::int32_t> compositionTrackID(const QList<TrackEntry>& entries, const QUuid& timelineTrackID) {
  for (const TrackEntry& entry : entries) {
    if (entry.timelineTrackID == timelineTrackID) return entry.compositionTrackID;
  }
  return std::nullopt;
}

}  // namespace vorn
