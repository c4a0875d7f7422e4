/*
 * Answers a probe from memory when the file's current identity matches the stored one, joins a
 * probe already running for the same asset and file, or runs one itself. One mutex guards the maps
 * and counters and is released while a caller waits or reads. The generation taken before a probe
 * is compared after it, so a result that clear() overtook is dropped.
 */
#include "render/frame/AssetProbeCache.h"

namespace vorn {

AssetProbeCache::AssetProbeCache(std::int64_t limit) : m_gate(limit) {}

std::optional<AssetProbe> AssetProbeCache::probe(const QUuid& assetID, const QUrl& url) {
  const std::optional<FileIdentity> file = FileIdentity::of(url.toLocalFile());
  if (!file) return std::nullopt;
  const Key key{assetID, *file};

  std::unique_lock lock(m_mutex);
  // A replaced file fails the identity check and falls through; its new probe then overwrites the
  // old one.
  if (auto known = m_probes.constFind(assetID); known != m_probes.cend() && known->file == *file) return known->probe;
  if (auto running = m_inFlight.constFind(key); running != m_inFlight.cend()) {
    // Copied because the map may change once the lock is released.
    const InFlight joined = *running;
    lock.unlock();
    std::optional<AssetProbe> result = joined.result.get();
    lock.lock();
    return joined.generation == m_clearGeneration ? result : std::nullopt;
  }

  // The first requester runs the probe itself; the others wait on its result. Its own caller
  // cannot cancel it, only clear() can (while it waits for the gate).
  const std::uint64_t generation = m_clearGeneration;
  std::promise<std::optional<AssetProbe>> promise;
  InFlight started{generation, promise.get_future().share(), std::make_shared<std::atomic<bool>>(false)};
  m_inFlight.insert(key, started);
  ++m_probesStarted;
  lock.unlock();

  std::optional<AssetProbe> result;
  if (m_gate.acquire(started.cancelled.get())) {
    result = AssetProbe::read(assetID, url);
    m_gate.release();
  }
  promise.set_value(result);

  lock.lock();
  // After clear() this key may belong to a newer probe: one started in generation 4 must leave an
  // entry of generation 5 alone.
  if (auto entry = m_inFlight.find(key); entry != m_inFlight.end() && entry->generation == generation) {
    m_inFlight.erase(entry);
  }
  if (generation != m_clearGeneration) return std::nullopt;
  if (result) m_probes.insert(assetID, Known{*file, *result});
  return result;
}

void AssetProbeCache::clear() {
  std::lock_guard lock(m_mutex);
  ++m_clearGeneration;
  m_probes.clear();
  for (const InFlight& running : std::as_const(m_inFlight)) running.cancelled->store(true);
  m_inFlight.clear();
}

std::int64_t AssetProbeCache::probesStarted() const {
  std::lock_guard lock(m_mutex);
  return m_probesStarted;
}

}  // namespace vorn
