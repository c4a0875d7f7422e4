/*
 * Splits the hardware profile's total cache budget among the registered caches in proportion to
 * their weights. Registering, removing and computing shares take effect at once, while every
 * budget or trim request goes through `queue`, which posts it to this object's event loop and
 * checks the registration again when it runs.
 */
#include "media/CacheBudgetCoordinator.h"

#include "media/HardwareProfile.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vorn {

CacheBudgetCoordinator& CacheBudgetCoordinator::shared() {
  assertMainThread();
  // Never deleted, so the raw pointer captured by the exit hook stays valid for the life of the
  // process.
  static CacheBudgetCoordinator* const coordinator = [] {
    auto* made = new CacheBudgetCoordinator(HardwareProfile::shared());
    VornCache::setRegistryExit([made](const VornCache* cache) { made->unregisterCache(cache); });
    return made;
  }();
  return *coordinator;
}

CacheBudgetCoordinator::CacheBudgetCoordinator(HardwareProfile& profile, QObject* parent)
    : QObject(parent), m_profile(profile) {}

CacheBudgetCoordinator::~CacheBudgetCoordinator() = default;

void CacheBudgetCoordinator::startObserving() {
  assertMainThread();
  // A second connection would run `rebalance` twice for each budget change.
  if (m_observing) return;
  m_observing = true;
  // Queued, so a change announced in the middle of other main-thread work rebalances after it.
  connect(&m_profile, &HardwareProfile::budgetChanged, this, &CacheBudgetCoordinator::rebalance, Qt::QueuedConnection);
}

const CacheBudgetCoordinator::Entry* CacheBudgetCoordinator::find(const VornCache* cache) const {
  const auto found =
      std::find_if(m_registry.begin(), m_registry.end(), [cache](const Entry& e) { return e.cache.get() == cache; });
  return found == m_registry.end() ? nullptr : &*found;
}

bool CacheBudgetCoordinator::isRegistered(const VornCache* cache) const {
  assertMainThread();
  return find(cache) != nullptr;
}

void CacheBudgetCoordinator::queue(const Entry& entry, std::function<void(VornCache&)> request) {
  QPointer<CacheBudgetCoordinator> self(this);
  // Held weakly, so a waiting request does not keep its cache alive.
  const std::weak_ptr<VornCache> weak = entry.cache;
  const std::uint64_t serial = entry.serial;
  QMetaObject::invokeMethod(
      this,
      [self, weak, serial, request = std::move(request)] {
        const std::shared_ptr<VornCache> cache = weak.lock();
        if (!self || !cache) return;
        const Entry* current = self->find(cache.get());
        // A cache removed and registered again in the meantime is found but has a new serial, so a
        // request made for its earlier registration is dropped.
        if (!current || current->serial != serial) return;
        request(*cache);
      },
      Qt::QueuedConnection);
}

void CacheBudgetCoordinator::registerCache(const std::shared_ptr<VornCache>& cache) {
  assertMainThread();
  if (!cache || find(cache.get())) return;
  m_registry.push_back(Entry{cache, m_nextSerial++});
  const Entry& entry = m_registry.back();
  // Computed after the entry is added, so the total weight already includes this cache.
  const std::int64_t share = budgetShare(*cache);
  queue(entry, [share](VornCache& c) { c.applyBudget(share); });
}

void CacheBudgetCoordinator::unregisterCache(const VornCache* cache) {
  assertMainThread();
  std::erase_if(m_registry, [cache](const Entry& e) { return e.cache.get() == cache; });
}

double CacheBudgetCoordinator::totalWeight() const {
  assertMainThread();
  double total = 0;
  for (const Entry& entry : m_registry) total += entry.cache->budgetWeight();
  return total;
}

std::int64_t CacheBudgetCoordinator::budgetShare(const VornCache& cache) const {
  assertMainThread();
  const std::int64_t total = m_profile.totalCacheBudgetBytes();
  const double totalWeight = this->totalWeight();
  if (totalWeight <= 0) return total;
  const double weight = cache.budgetWeight();
  if (weight <= 0) return total;
  const double share = weight / totalWeight * static_cast<double>(total);
  // The literal is 2^63, the first double beyond the int64 range, where the cast below would be
  // undefined. The negated comparison also catches NaN.
  if (!(share < 9223372036854775808.0)) return total;
  // The floor applies to each cache alone, so the shares can add up to more than the total: four
  // equal caches under 16 MiB get 8 MiB each, not 4.
  return std::max(static_cast<std::int64_t>(share), kMinimumShareBytes);
}

void CacheBudgetCoordinator::rebalance() {
  assertMainThread();
  for (const Entry& entry : m_registry) {
    const std::int64_t share = budgetShare(*entry.cache);
    queue(entry, [share](VornCache& c) { c.applyBudget(share); });
    // Posted after the budget request and run in that order, so the trim works against the new
    // budget.
    queue(entry, [](VornCache& c) { c.trim(1.0); });
  }
}

}  // namespace vorn
