#pragma once

#include "render/frame/AssetFingerprint.h"
#include "render/frame/AssetProbe.h"
#include "render/frame/BoundedConcurrencyGate.h"

#include <QHash>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// The probes of one editor's assets, made once per asset and file: requests for a probe already
// running wait for it instead of starting another, and at most `limit` probes read files at once.
// A probe is kept under its asset and the identity of the file it read, so a file replaced under
// the same path is probed again. Safe to call from any thread; calls block while they probe.
class AssetProbeCache {
 public:
  explicit AssetProbeCache(std::int64_t limit);

  AssetProbeCache(const AssetProbeCache&) = delete;
  AssetProbeCache& operator=(const AssetProbeCache&) = delete;

  // The probe of the file at `url` for `assetID`; nothing when it cannot be probed, or when a
  // clear() came while it ran. Failures are not kept: the next request tries again.
  std::optional<AssetProbe> probe(const QUuid& assetID, const QUrl& url);

  // Forgets every probe; probes still waiting for the gate give up, those reading files finish
  // but their results are dropped.
  void clear();

  // How many probes were started (not joined or answered from the cache); for diagnostics.
  std::int64_t probesStarted() const;

 private:
  struct Key {
    QUuid assetID;
    FileIdentity file;
    friend bool operator==(const Key&, const Key&) = default;
  };
  friend std::size_t qHash(const Key& key, std::size_t seed) { return qHashMulti(seed, key.assetID, key.file); }

  struct Known {
    FileIdentity file;
    AssetProbe probe;
  };
  struct InFlight {
    std::uint64_t generation = 0;
    std::shared_future<std::optional<AssetProbe>> result;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };

  mutable std::mutex m_mutex;
  QHash<QUuid, Known> m_probes;
  QHash<Key, InFlight> m_inFlight;
  std::uint64_t m_clearGeneration = 0;
  std::int64_t m_probesStarted = 0;
  BoundedConcurrencyGate m_gate;
};

}  // namespace vorn
