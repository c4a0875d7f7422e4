#pragma once

#include <QList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vorn {

// Which composition video track carries the clips of a timeline track. Several timeline tracks may
// share one composition track (the placeholder of overlay-only tracks).
struct TrackEntry {
  std::int32_t compositionTrackID = 0;
  QUuid timelineTrackID;

  friend bool operator==(const TrackEntry&, const TrackEntry&) = default;
};

// The composition track of a timeline track: the first matching entry; none without one.
std::optional<std::int32_t> compositionTrackID(const QList<TrackEntry>& entries, const QUuid& timelineTrackID);

}  // namespace vorn
