#include "platform/WorkStop.h"

#include "platform/ProcessKeeps.h"

namespace vorn {

WorkStop WorkStop::joining(const std::atomic<bool>* cancelled) {
  // Held, not owned: its owner keeps the flag for the loop's time.
  return WorkStop(std::shared_ptr<const std::atomic<bool>>(std::shared_ptr<void>(), cancelled));
}

bool WorkStop::stopRequested() const { return cancelRequested() || processkeeps::workIsEnding(); }

}  // namespace vorn
