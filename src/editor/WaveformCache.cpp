/*
 * Keeps one waveform envelope per URL in memory and shares a single extraction among the requests
 * that ask for it meanwhile. A request is answered from the held envelopes, joins the running
 * extraction of its URL, or is parked while the URL queues for a free slot. When an extraction
 * ends, its result is stored and the cache trimmed, the next queued URL starts, and only then do
 * the waiting replies run. A generation number, raised by each clear, separates current
 * extractions from abandoned ones. Replies and signals may call back into the cache, so state is
 * updated before they run.
 */
#include "editor/WaveformCache.h"

#include "media/AudioWaveformGenerator.h"
#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "media/WaveformStore.h"
#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QFuture>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// Holds its generators weakly, so the list can cancel a decode without keeping a finished
// generator alive.
class StoreWaveformEnvelopeSource final : public WaveformEnvelopeSource {
 public:
  // The decodes still running stop: their answers would go nowhere, and the application's quit waits for the
  // pool's threads.
  ~StoreWaveformEnvelopeSource() override {
    for (const std::weak_ptr<AudioWaveformGenerator>& running : m_generators) {
      if (const std::shared_ptr<AudioWaveformGenerator> generator = running.lock()) generator->cancel();
    }
  }

  void load(const QString& path, int targetCount, Done done) override {
    // One generator per extraction: generators decode in parallel, one file each.
    auto generator = std::make_shared<AudioWaveformGenerator>();
    // Drops the entries of finished generators, so the list does not grow with each load.
    std::erase_if(m_generators, [](const std::weak_ptr<AudioWaveformGenerator>& kept) { return kept.expired(); });
    m_generators.push_back(generator);
    thenOnMainThread(WaveformStore::load(path, generator, &m_context), &m_context,
                     [targetCount, done = std::move(done)](const std::optional<WaveformSummary>& summary) {
                       if (!summary) {
                         done(std::nullopt);
                         return;
                       }
                       done(WaveformStore::envelope(*summary, targetCount));
                     });
  }

 private:
  // Answers come back on the main thread and stop with the source.
  QObject m_context;
  std::vector<std::weak_ptr<AudioWaveformGenerator>> m_generators;
};

}  // namespace

std::shared_ptr<WaveformEnvelopeSource> WaveformEnvelopeSource::standard() {
  return std::make_shared<StoreWaveformEnvelopeSource>();
}

std::shared_ptr<WaveformCache> WaveformCache::create() { return create(Services()); }

std::shared_ptr<WaveformCache> WaveformCache::create(Services services) {
  CacheBudgetCoordinator* coordinator = services.coordinator;
  // The constructor is private, which rules out make_shared. Registration follows because it needs
  // the owning pointer.
  std::shared_ptr<WaveformCache> cache(new WaveformCache(std::move(services)));
  if (coordinator) coordinator->registerCache(cache);
  return cache;
}

WaveformCache::WaveformCache(Services services)
    : m_profile(HardwareProfile::orShared(services.profile)),
      m_source(services.source ? std::move(services.source) : WaveformEnvelopeSource::standard()),
      m_budgetBytes(std::move(services.budgetBytes)),
      m_coordinator(services.coordinator) {
  assertMainThread();
}

WaveformCache::~WaveformCache() { *m_alive = false; }

int WaveformCache::waiterCount() const {
  int count = 0;
  for (const QList<Waiter>& list : m_waiters) count += static_cast<int>(list.size());
  return count;
}

std::optional<WaveformEnvelope> WaveformCache::touch(const QUrl& url) {
  const auto held = m_envelopes.constFind(url);
  if (held == m_envelopes.constEnd()) return std::nullopt;
  ++m_accessClock;  // unsigned: wraps
  m_lastAccess[url] = m_accessClock;
  return *held;
}

// `targetCount` matters only to the request that first schedules the URL. If one asks for 200
// buckets and another for 800 before the cache is cleared or the envelope evicted, both get the
// envelope made with 200.
void WaveformCache::envelope(const QUrl& url, int targetCount, QObject* context, Reply reply) {
  assertMainThread();
  if (m_envelopes.contains(url)) {
    const std::optional<WaveformEnvelope> held = touch(url);
    if (reply) reply(held);
    return;
  }
  scheduleExtraction(url, targetCount);
  if (const auto load = m_loadingTasks.constFind(url); load != m_loadingTasks.constEnd()) {
    (*load)->awaiting.append(Waiter{context, context != nullptr, std::move(reply)});
    return;
  }
  // Matters only to a source that answers before its load call returns.
  if (m_envelopes.contains(url)) {
    const std::optional<WaveformEnvelope> held = touch(url);
    if (reply) reply(held);
    return;
  }
  m_waiters[url].append(Waiter{context, context != nullptr, std::move(reply)});
}

void WaveformCache::scheduleExtraction(const QUrl& url, int targetCount) {
  if (m_loadingTasks.contains(url) || m_envelopes.contains(url)) return;
  // With tier index 2, counts 0, 1 and 2 start at once and a fourth extraction is queued.
  if (m_activeExtractionCount <= m_profile.tierIndex()) {
    startExtraction(url, targetCount);
    return;
  }
  // A URL already queued keeps its place and its first bucket count.
  if (m_deferredURLs.contains(url)) return;
  m_deferredURLs.append(url);
  m_deferredTargetCounts.insert(url, targetCount);
}

void WaveformCache::startExtraction(const QUrl& url, int targetCount) {
  ++m_activeExtractionCount;
  auto load = std::make_shared<Load>();
  load->generation = m_clearGeneration;
  load->targetCount = targetCount;
  // Entered before the source is called, so that the answer finds its own entry to remove.
  m_loadingTasks.insert(url, load);
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  // The callback shares ownership of the load, so its waiting requests outlive a clear of
  // m_loadingTasks and are still answered.
  m_source->load(path, targetCount,
                 [this, alive = std::weak_ptr<bool>(m_alive), url, load](std::optional<WaveformEnvelope> envelope) {
                   const std::shared_ptr<bool> living = alive.lock();
                   if (!living || !*living) return;
                   finishExtraction(url, load, std::move(envelope));
                 });
}

void WaveformCache::finishExtraction(const QUrl& url, const std::shared_ptr<Load>& load,
                                     std::optional<WaveformEnvelope> envelope) {
  assertMainThread();
  // After a clear, the same URL may have a newer extraction under this key; comparing the pointers
  // keeps an old answer from removing it.
  if (const auto entry = m_loadingTasks.constFind(url); entry != m_loadingTasks.constEnd() && *entry == load) {
    m_loadingTasks.erase(entry);
  }
  const QList<Waiter> awaiting = std::move(load->awaiting);
  load->awaiting.clear();
  QList<Waiter> parked;

  // An extraction of an older generation changes nothing: the clear already reset the counters and the queue.
  if (load->generation == m_clearGeneration) {
    m_activeExtractionCount = std::max(m_activeExtractionCount - 1, 0);
    // An envelope without peaks counts as a failure. m_failedURLs only limits the log to one line
    // per URL until a store or a clear; a later request tries again.
    if (envelope && envelope->hasPeaks()) {
      store(std::move(*envelope), url);
    } else if (!m_failedURLs.contains(url)) {
      m_failedURLs.insert(url);
      qCCritical(logMedia).noquote()
          << QStringLiteral("WaveformCache extraction unavailable url=%1").arg(QFileInfo(url.path()).fileName());
    }
    // Taken after the store, because the trim inside it passes over URLs that still have parked
    // requests.
    parked = m_waiters.take(url);
    if (!m_deferredURLs.isEmpty()) {
      const QUrl next = m_deferredURLs.takeFirst();
      const int count = m_deferredTargetCounts.contains(next) ? m_deferredTargetCounts.take(next) : load->targetCount;
      // The queue gets the freed slot before the replies below can ask for more. Requests parked
      // for this URL stay in m_waiters until its extraction ends.
      startExtraction(next, count);
    }
  }

  for (const Waiter& waiter : parked) {
    if (waiter.isGone()) continue;
    const std::optional<WaveformEnvelope> held = touch(url);
    if (waiter.reply) waiter.reply(held);
  }
  for (const Waiter& waiter : awaiting) {
    if (waiter.isGone()) continue;
    // Compared anew for each request, since an earlier reply may have cleared the cache.
    const std::optional<WaveformEnvelope> held =
        load->generation == m_clearGeneration ? touch(url) : std::optional<WaveformEnvelope>();
    if (waiter.reply) waiter.reply(held);
  }
}

std::int64_t WaveformCache::chargedBytes(const WaveformEnvelope& envelope) {
  return 4 * static_cast<std::int64_t>(envelope.maxPeaks.size() + envelope.minPeaks.size());
}

void WaveformCache::store(WaveformEnvelope envelope, const QUrl& url) {
  // A replaced envelope gives back its charge first: with 10000 bytes held, swapping one of 4000
  // for one of 6000 goes through 6000 to 12000.
  if (const auto previous = m_entryBytes.constFind(url); previous != m_entryBytes.constEnd()) {
    m_totalBytes -= *previous;
    m_entryBytes.erase(previous);
  }
  const std::int64_t bytes = chargedBytes(envelope);
  m_envelopes.insert(url, std::move(envelope));
  m_failedURLs.remove(url);
  m_entryBytes.insert(url, bytes);
  // The newest age puts this envelope last in line for the trim below, though it can still go if
  // it exceeds the budget alone.
  ++m_accessClock;  // unsigned: wraps
  m_lastAccess.insert(url, m_accessClock);
  m_totalBytes += bytes;
  Q_EMIT envelopesChanged();
  trimToBudget();
}

std::int64_t WaveformCache::budgetBytes() const {
  if (m_budgetBytes) return m_budgetBytes();
  return m_profile.cacheBudgetBytes(HardwareProfile::CacheBudgetSlice::waveform);
}

void WaveformCache::trimToBudget() {
  assertMainThread();
  const std::int64_t budget = budgetBytes();
  if (m_totalBytes <= budget) return;
  QList<QUrl> urls = m_lastAccess.keys();
  std::sort(urls.begin(), urls.end(),
            [this](const QUrl& a, const QUrl& b) { return m_lastAccess.value(a) < m_lastAccess.value(b); });
  bool removed = false;
  for (const QUrl& url : urls) {
    // Skipped envelopes can leave the total above the budget.
    if (m_loadingTasks.contains(url) || m_waiters.contains(url)) continue;
    m_totalBytes -= m_entryBytes.take(url);
    m_envelopes.remove(url);
    m_lastAccess.remove(url);
    removed = true;
    // With 10000 bytes held, a budget of 6000 and entries of 3000, 2500 and 4500 from oldest to
    // newest, the first two go and 4500 remain.
    if (m_totalBytes <= budget) break;
  }
  if (removed) Q_EMIT envelopesChanged();
}

void WaveformCache::removeAll() {
  assertMainThread();
  ++m_clearGeneration;  // unsigned: wraps
  // The extractions' answers find an older generation and change nothing; requests awaiting them get nothing then.
  m_loadingTasks.clear();
  const bool hadEnvelopes = !m_envelopes.isEmpty();
  m_envelopes.clear();
  m_entryBytes.clear();
  m_lastAccess.clear();
  m_failedURLs.clear();
  m_totalBytes = 0;
  // Abandoned extractions no longer count; their generation keeps them from lowering the new count
  // when they end.
  m_activeExtractionCount = 0;
  m_deferredURLs.clear();
  m_deferredTargetCounts.clear();
  // Moved out first, so a reply that makes a new request does not alter the list being walked.
  const QHash<QUrl, QList<Waiter>> parked = std::exchange(m_waiters, {});
  if (hadEnvelopes) Q_EMIT envelopesChanged();
  for (const QList<Waiter>& list : parked) {
    for (const Waiter& waiter : list) {
      if (!waiter.isGone() && waiter.reply) waiter.reply(std::nullopt);
    }
  }
}

// The trim reads its limit through budgetBytes(), not from the argument.
void WaveformCache::applyBudget(std::int64_t) { trimToBudget(); }

// Zero or less empties the cache; a larger fraction only enforces the current budget.
void WaveformCache::trim(double toFraction) {
  if (toFraction <= 0) {
    removeAll();
  } else {
    trimToBudget();
  }
}

void WaveformCache::tearDown() {
  removeAll();
  if (m_coordinator) m_coordinator->unregisterCache(this);
}

}  // namespace vorn
