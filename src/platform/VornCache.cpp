/*
 * Holds one process-wide callback, replaced whenever another is installed, to which a cache passes
 * its own address to leave the registry, on the main thread.
 */
#include "platform/VornCache.h"

#include "platform/MainThread.h"

namespace vorn {

namespace {

std::function<void(const VornCache*)>& registryExit() {
  static std::function<void(const VornCache*)> exit;
  return exit;
}

}  // namespace

void VornCache::setRegistryExit(std::function<void(const VornCache*)> exit) {
  assertMainThread();
  registryExit() = std::move(exit);
}

void VornCache::leaveRegistry() const {
  assertMainThread();
  if (const auto& exit = registryExit()) exit(this);
}

}  // namespace vorn
