#include "editor/TimelineExternalDragBroker.h"

#include "platform/MainThread.h"

namespace vorn {

TimelineExternalDragBroker& TimelineExternalDragBroker::shared() {
  assertMainThread();
  // Never released: the broker outlives every editor.
  static auto* broker = new TimelineExternalDragBroker();
  return *broker;
}

}  // namespace vorn
