#include "platform/ProcessKeeps.h"

#include <mutex>
#include <vector>

namespace vorn::processkeeps {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::function<void()>> forgets;
};

Registry& registry() {
  // Never destroyed: keeps may still register while the process shuts down.
  static Registry* made = new Registry;
  return *made;
}

}  // namespace

void add(std::function<void()> forget) {
  if (!forget) return;
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  keeps.forgets.push_back(std::move(forget));
}

void forgetAll() {
  std::vector<std::function<void()>> forgets;
  {
    Registry& keeps = registry();
    std::lock_guard lock(keeps.mutex);
    forgets = keeps.forgets;
  }
  // Without the lock: letting go of one keep may make another, which registers.
  for (const std::function<void()>& forget : forgets) forget();
}

}  // namespace vorn::processkeeps
