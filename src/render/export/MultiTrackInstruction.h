#pragma once

#include "model/MediaTime.h"

#include <QList>

#include <cstdint>

namespace vorn {

// One stretch of a video composition and the composition tracks whose frames the compositor needs
// in it. The compositor never reads it; the composition reader decodes exactly these tracks.
class MultiTrackInstruction {
 public:
  MultiTrackInstruction(MediaTimeRange timeRange, QList<std::int32_t> trackIDs)
      : m_timeRange(timeRange), m_requiredSourceTrackIDs(std::move(trackIDs)) {}

  const MediaTimeRange& timeRange() const { return m_timeRange; }
  const QList<std::int32_t>& requiredSourceTrackIDs() const { return m_requiredSourceTrackIDs; }
  bool enablePostProcessing() const { return false; }
  bool containsTweening() const { return false; }
  std::int32_t passthroughTrackID() const { return 0; }

 private:
  MediaTimeRange m_timeRange;
  QList<std::int32_t> m_requiredSourceTrackIDs;
};

}  // namespace vorn
