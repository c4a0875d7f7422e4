#pragma once

#include "media/WaveformEnvelope.h"
#include "platform/VornCache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CacheBudgetCoordinator;
class HardwareProfile;

// Where the waveform cache gets an envelope of a file with a given number of buckets: the waveform store's sidecar,
// or a fresh decode that the store keeps as one. `done` runs once on the main thread, never inside the call.
class WaveformEnvelopeSource {
 public:
  using Done = std::function<void(std::optional<WaveformEnvelope>)>;
  virtual ~WaveformEnvelopeSource() = default;
  virtual void load(const QString& path, int targetCount, Done done) = 0;

  // The waveform store with a new waveform generator per load.
  static std::shared_ptr<WaveformEnvelopeSource> standard();
};

// The display envelopes of the files whose sound the editor draws (timeline clips, audio cards, the recorder deck,
// the gain and volume editors), one cache per open project. A file has one envelope, made with the bucket count
// of the request that extracted it. At most tier index + 1 extractions run at once (1 on an entry machine, 4 on a
// max one); further files queue first in, first out and start one per finished extraction. Memory is held to the
// hardware profile's waveform slice with least-recently-used eviction that never drops an envelope being
// extracted or waited for, and the cache takes part in the application's cache budget. The editor state owns it.
// Main thread.
class WaveformCache final : public QObject, public VornCache {
  Q_OBJECT

 public:
  struct Services {
    // The machine's profile; the shared one when none.
    HardwareProfile* profile = nullptr;
    // The waveform store when none.
    std::shared_ptr<WaveformEnvelopeSource> source;
    // The byte budget, read at every trim; the profile's waveform slice when empty.
    std::function<std::int64_t()> budgetBytes;
    // The budget registry to join at creation; none joins nothing.
    CacheBudgetCoordinator* coordinator = nullptr;
  };

  using Reply = std::function<void(std::optional<WaveformEnvelope>)>;

  static constexpr double kBudgetWeight = 1.0;

  static std::shared_ptr<WaveformCache> create(Services services);
  static std::shared_ptr<WaveformCache> create();
  ~WaveformCache() override;

  // The file's envelope: at once when held, else when an extraction of the file ends. `reply` runs on the main
  // thread exactly once unless `context` is destroyed first; it gets nothing when the file gives no envelope or
  // the cache is cleared meanwhile.
  void envelope(const QUrl& url, int targetCount, QObject* context, Reply reply);

  // The held envelopes, for views that draw whatever is there and redraw on envelopesChanged().
  const QHash<QUrl, WaveformEnvelope>& envelopes() const { return m_envelopes; }

  int activeExtractionCount() const { return m_activeExtractionCount; }
  const QList<QUrl>& deferredURLs() const { return m_deferredURLs; }
  int deferredTargetCount(const QUrl& url) const { return m_deferredTargetCounts.value(url, 0); }
  int waiterCount() const;
  bool isExtracting(const QUrl& url) const { return m_loadingTasks.contains(url); }
  std::int64_t totalBytes() const { return m_totalBytes; }

  // Drops everything, cancels every extraction and answers every waiting request with nothing.
  void removeAll();
  // Evicts least-recently-used envelopes, passing over those in flight or waited for, until the bytes fit.
  void trimToBudget();
  std::int64_t budgetBytes() const;

  // VornCache
  QString cacheName() const override { return QStringLiteral("WaveformCache"); }
  double budgetWeight() const override { return kBudgetWeight; }
  std::int64_t currentBytes() const override { return m_totalBytes; }
  void applyBudget(std::int64_t bytes) override;
  void trim(double toFraction) override;
  void tearDown() override;

  // 4 bytes per peak value.
  static std::int64_t chargedBytes(const WaveformEnvelope& envelope);

 Q_SIGNALS:
  // An envelope was stored or removed.
  void envelopesChanged();

 private:
  struct Waiter {
    QPointer<QObject> context;
    bool hasContext = false;
    Reply reply;

    bool isGone() const { return hasContext && !context; }
  };
  struct Load {
    std::uint64_t generation = 0;
    int targetCount = 0;
    // Requests that found this extraction running and wait for its end.
    QList<Waiter> awaiting;
  };

  explicit WaveformCache(Services services);

  void scheduleExtraction(const QUrl& url, int targetCount);
  void startExtraction(const QUrl& url, int targetCount);
  void finishExtraction(const QUrl& url, const std::shared_ptr<Load>& load, std::optional<WaveformEnvelope> envelope);
  void store(WaveformEnvelope envelope, const QUrl& url);
  // The held envelope, its age renewed; nothing when none is held.
  std::optional<WaveformEnvelope> touch(const QUrl& url);

  HardwareProfile& m_profile;
  std::shared_ptr<WaveformEnvelopeSource> m_source;
  std::function<std::int64_t()> m_budgetBytes;
  QPointer<CacheBudgetCoordinator> m_coordinator;

  QHash<QUrl, WaveformEnvelope> m_envelopes;
  QHash<QUrl, std::shared_ptr<Load>> m_loadingTasks;
  std::uint64_t m_clearGeneration = 0;
  QHash<QUrl, std::int64_t> m_entryBytes;
  QHash<QUrl, std::uint64_t> m_lastAccess;
  QSet<QUrl> m_failedURLs;
  std::int64_t m_totalBytes = 0;
  std::uint64_t m_accessClock = 0;
  int m_activeExtractionCount = 0;
  QList<QUrl> m_deferredURLs;
  QHash<QUrl, int> m_deferredTargetCounts;
  QHash<QUrl, QList<Waiter>> m_waiters;
  // Lets a source's late answer find out that the cache has gone.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vorn
