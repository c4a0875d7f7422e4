#pragma once

#include "platform/VornCache.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

class HardwareProfile;

// The one registry of the application's caches. It knows nothing of what they hold: when the hardware
// profile announces a budget change it hands every registered cache a fresh share of the total budget
// and asks it to trim down to its budget, each request a separate main-thread task. A cache is held
// from `registerCache` until its tear-down (or owner) calls `unregisterCache`; a request still queued
// for a cache that left by then is dropped. Main thread only.
class CacheBudgetCoordinator : public QObject {
  Q_OBJECT

 public:
  static constexpr std::int64_t kMinimumShareBytes = 8LL * 1024 * 1024;

  // The registry over the machine's profile.
  static CacheBudgetCoordinator& shared();

  explicit CacheBudgetCoordinator(HardwareProfile& profile, QObject* parent = nullptr);
  ~CacheBudgetCoordinator() override;

  // Begins answering the profile's budget changes; later calls change nothing.
  void startObserving();
  // Adds the cache when it is not yet registered and queues its first budget; other caches hear
  // nothing. Registering an object twice has no further effect.
  void registerCache(const std::shared_ptr<VornCache>& cache);
  // Removes the cache's entry, if any; no rebalance follows.
  void unregisterCache(const VornCache* cache);
  bool isRegistered(const VornCache* cache) const;
  int registeredCount() const { return static_cast<int>(m_registry.size()); }

  double totalWeight() const;
  std::int64_t budgetShare(const VornCache& cache) const;
  // Queues for every registered cache its share as a budget and a trim to the full budget.
  void rebalance();

 private:
  struct Entry {
    std::shared_ptr<VornCache> cache;
    // Tells a later registration of an object at the same address from this one.
    std::uint64_t serial = 0;
  };

  const Entry* find(const VornCache* cache) const;
  // Runs `request` on the main thread later, if the entry is still the registered one by then.
  void queue(const Entry& entry, std::function<void(VornCache&)> request);

  HardwareProfile& m_profile;
  bool m_observing = false;
  std::vector<Entry> m_registry;
  std::uint64_t m_nextSerial = 1;
};

}  // namespace vorn
