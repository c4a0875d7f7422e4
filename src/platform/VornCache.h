#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace vorn {

// The small contract every in-memory cache of decoded pictures, frames, snapshots, waveforms or undo
// snapshots keeps so the cache budget coordinator (media) can tell it when to hold to its budget
// again. The coordinator calls these on the main thread; a cache that serialises its own state may
// take the call on any thread. It lives here, below every area, so caches of any layer can keep it.
class VornCache {
 public:
  virtual ~VornCache() = default;

  // The cache's own type name.
  virtual QString cacheName() const = 0;
  // Its weight in the coordinator's proportional share of the total budget.
  virtual double budgetWeight() const = 0;
  virtual std::int64_t currentBytes() const = 0;
  // Re-evaluates the cache's own limit (its slice of the hardware budget, or a depth) and evicts down
  // to it; the offered share is advisory.
  virtual void applyBudget(std::int64_t bytes) = 0;
  // Zero or less empties the cache; a positive fraction evicts down to that fraction of the budget.
  virtual void trim(double toFraction) = 0;
  // Stops work, drops every entry and leaves the coordinator's registry.
  virtual void tearDown() = 0;

  // The registry's way out, installed by the process-wide coordinator; a cache's tear-down calls
  // leaveRegistry() for itself on the main thread. Without a registry it does nothing.
  static void setRegistryExit(std::function<void(const VornCache*)> exit);

 protected:
  void leaveRegistry() const;
};

}  // namespace vorn
