#pragma once

#include "editor/TimelineEditingRecords.h"

#include <optional>

namespace vorn {

// Carries the dragged item in memory from the media browser to the timeline's drop target, because
// the drag's own data arrives asynchronously. Written when a drag starts, cleared after a drop.
class TimelineExternalDragBroker {
 public:
  static TimelineExternalDragBroker& shared();

  std::optional<TimelineExternalDropItem> current;

 private:
  TimelineExternalDragBroker() = default;
};

}  // namespace vorn
