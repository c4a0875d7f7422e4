#include "render/frame/FrameServer.h"
#include "platform/WorkPools.h"
#include "platform/WorkStop.h"

#include <QThreadPool>

#include <utility>
#include <vector>

namespace vorn {

// Everything a request derives its segment, keys and render from, fixed at one plan swap.
struct FrameServer::Snapshot {
  RenderPlan plan;
  FrameSourceIndex sources;
  std::uint64_t version = 0;
  std::uint64_t cacheGeneration = 0;
  PersistableFrameKeys persistableKeys;

  std::optional<PersistableRenderFrameKey> persistableKey(qsizetype segment, std::int64_t frameIndex,
                                                          PreviewQuality quality) const {
    if (!persistableKeys) return std::nullopt;
    return persistableKeys(segment, frameIndex, quality);
  }
};

struct FrameServer::Outcome {
  enum class Kind { rasterized, recipe };
  Kind kind = Kind::rasterized;
  // The bitmap wrapped as a picture, or the renderer's recipe.
  Image image;
  QImage bitmap;
  // Rasterised by this render (not read back from disk) with a persistable key: goes to the disk cache.
  bool storeOnDisk = false;
  // Made from earlier movie frames than the asked one (the render was hurried): kept in no cache.
  bool beforeAskedTime = false;
};

struct FrameServer::InFlight {
  std::uint64_t generation = 0;
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::atomic<bool> hurried{false};
  // Hurried, and dropped should its first decode not have begun (see hurryInFlight).
  std::atomic<bool> left{false};
  // Told by the render's own task: it was left before its first decode and made nothing.
  bool dropped = false;
  // The render may make a nearby frame instead of the exact one.
  bool nearby = false;
  // Requests merged into this render, answered when it ends. Guarded by the server's mutex.
  std::vector<FrameAnswer> waiters;
};

namespace {

RenderFrameKey frameKey(const RenderPlan& plan, qsizetype segment, std::int64_t frameIndex, PreviewQuality quality) {
  return RenderFrameKey{static_cast<std::int64_t>(qHash(plan.segments.at(segment))), frameIndex, quality};
}

}  // namespace

std::shared_ptr<FrameServer> FrameServer::create(Parts parts) {
  return std::shared_ptr<FrameServer>(new FrameServer(std::move(parts)));
}

FrameServer::FrameServer(Parts parts) : m_parts(std::move(parts)) {
  auto empty = std::make_shared<Snapshot>();
  empty->plan = RenderPlan::empty();
  m_snapshot = std::move(empty);
  // The end of work runs the last made first: the pool is made before this registers, so the renders are stopped
  // before the pool is joined.
  if (!m_parts.pool) workpools::quickJobs();
  m_workEnd = std::make_unique<processkeeps::WorkEndRegistration>([this](processkeeps::Deadline) {
    std::lock_guard lock(m_mutex);
    endRendersLocked();
    return true;
  });
}

FrameServer::~FrameServer() {
  // Waits for a run of the end of work that has begun, which looks at this server.
  m_workEnd.reset();
  std::lock_guard lock(m_mutex);
  cancelInFlightLocked();
}

std::optional<qsizetype> FrameServer::segmentIndex(const RenderPlan& plan, std::int64_t frameIndex) {
  qsizetype low = 0;
  qsizetype high = plan.segments.size() - 1;
  while (low <= high) {
    const qsizetype middle = low + (high - low) / 2;
    const RenderSegment::FrameRange& range = plan.segments.at(middle).frameRange;
    if (frameIndex < range.lowerBound) {
      high = middle - 1;
    } else if (frameIndex < range.upperBound) {
      return middle;
    } else {
      low = middle + 1;
    }
  }
  return std::nullopt;
}

std::shared_ptr<const FrameServer::Snapshot> FrameServer::snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_snapshot;
}

void FrameServer::cancelInFlightLocked() {
  for (const std::shared_ptr<InFlight>& entry : std::as_const(m_inFlight)) entry->cancelled->store(true);
  m_inFlight.clear();
  for (const std::shared_ptr<InFlight>& entry : m_hurried) entry->cancelled->store(true);
  m_hurried.clear();
  for (const std::shared_ptr<std::atomic<bool>>& sweep : m_sweeps) sweep->store(true);
  m_sweeps.clear();
}

void FrameServer::endRendersLocked() {
  // A snapshot taken before this is of an older version: what a render of it makes is dropped, and no request or
  // sweep starts from it.
  ++m_planVersion;
  cancelInFlightLocked();
}

void FrameServer::setPlan(const RenderPlan& plan, const FrameSourceIndex& sources) {
  std::optional<QString> token;
  {
    std::lock_guard lock(m_mutex);
    token = m_colorSpaceToken;
  }
  // The token is read once for the life of the server; asking the renderer outside the lock keeps
  // its own locking out of ours.
  if (!token && m_parts.renderer) token = m_parts.renderer->colorSpaceToken();
  auto next = std::make_shared<Snapshot>();
  next->plan = plan;
  next->sources = sources;
  if (m_parts.persistableKeys && token) next->persistableKeys = m_parts.persistableKeys(plan, sources, *token);

  std::lock_guard lock(m_mutex);
  if (!m_colorSpaceToken) m_colorSpaceToken = token;
  ++m_planVersion;
  cancelInFlightLocked();
  next->version = m_planVersion;
  // The cache is reset under our lock so no request can pair the new version with the old generation.
  if (m_parts.cache) {
    m_parts.cache->setBaseRenderSize(plan.renderSize);
    next->cacheGeneration = m_parts.cache->removeAll();
  }
  m_snapshot = std::move(next);
}

QFuture<std::optional<Image>> FrameServer::frame(std::int64_t frameIndex, PreviewQuality quality) {
  auto promise = std::make_shared<QPromise<std::optional<Image>>>();
  promise->start();
  QFuture<std::optional<Image>> answered = promise->future();
  frame(frameIndex, quality, [promise](std::optional<Image> image) {
    promise->addResult(std::move(image));
    promise->finish();
  });
  return answered;
}

void FrameServer::frame(std::int64_t frameIndex, PreviewQuality quality, FrameAnswer answer) {
  frame(frameIndex, quality, Nearness::exact, std::move(answer));
}

void FrameServer::frame(std::int64_t frameIndex, PreviewQuality quality, Nearness nearness, FrameAnswer answer) {
  const bool nearby = nearness == Nearness::nearby;
  const std::shared_ptr<const Snapshot> snap = snapshot();
  const std::optional<qsizetype> segment = segmentIndex(snap->plan, frameIndex);
  if (!segment) return answer(std::nullopt);
  const RenderFrameKey key = frameKey(snap->plan, *segment, frameIndex, quality);

  if (m_parts.cache) {
    if (std::optional<Image> cached = m_parts.cache->image(key)) {
      {
        std::lock_guard lock(m_mutex);
        ++m_hits;
      }
      return answer(std::move(cached));
    }
  }
  const std::optional<PersistableRenderFrameKey> persistable = snap->persistableKey(*segment, frameIndex, quality);

  std::unique_lock lock(m_mutex);
  // A swap since the snapshot was taken: the key belongs to a plan that is gone, so this request must
  // neither render the new plan under it nor wait on the new plan's renders.
  if (snap->version != m_planVersion) {
    lock.unlock();
    return answer(std::nullopt);
  }

  if (const std::shared_ptr<InFlight> entry = m_inFlight.value(key)) {
    if (nearby || !entry->nearby) {
      ++m_deduped;
      entry->waiters.push_back(std::move(answer));
      return;
    }
    // The exact frame is not what a nearby render makes: that render goes on for its own requests, as a hurried
    // one does, and this one renders afresh.
    m_inFlight.remove(key);
    m_hurried.push_back(entry);
  }

  ++m_misses;
  auto entry = std::make_shared<InFlight>();
  entry->generation = snap->version;
  entry->cancelled = std::make_shared<std::atomic<bool>>(false);
  entry->nearby = nearby;
  m_inFlight.insert(key, entry);
  std::function<void()> barrier = m_renderBarrierForTesting;
  lock.unlock();

  // The render and its answer are one task: nothing attaches to work another thread may be finishing.
  QThreadPool* pool = m_parts.pool ? m_parts.pool : &workpools::quickJobs();
  pool->start([self = shared_from_this(), key, snap, persistable, entry, barrier = std::move(barrier), frameIndex,
               quality, answer = std::move(answer)] {
    std::optional<Outcome> outcome;
    try {
      outcome = renderTask(snap, self->m_parts.renderer, self->m_parts.diskCache, barrier, frameIndex, quality,
                           persistable, entry);
    } catch (...) {
      // A render that throws has failed like one that answers nothing; the requests merged into it still hear.
    }
    answer(self->finishRequest(key, snap, persistable, entry, outcome));
  });
}

std::optional<FrameServer::Outcome> FrameServer::renderTask(
    const std::shared_ptr<const Snapshot>& snapshot, const std::shared_ptr<FrameServerRenderer>& renderer,
    const std::shared_ptr<FrameServerDiskCache>& diskCache, const std::function<void()>& barrier,
    std::int64_t frameIndex, PreviewQuality quality, const std::optional<PersistableRenderFrameKey>& persistableKey,
    const std::shared_ptr<InFlight>& entry) {
  if (barrier) barrier();
  if (persistableKey && diskCache) {
    if (std::optional<QImage> stored = diskCache->image(*persistableKey)) {
      return Outcome{Outcome::Kind::rasterized, Image::fromQImage(*stored), *stored, false};
    }
  }
  if (!renderer) return std::nullopt;
  FrameRenderWork work;
  work.cancelled = entry->cancelled.get();
  work.hurried = &entry->hurried;
  work.left = &entry->left;
  work.nearby = entry->nearby;
  std::optional<Image> image = renderer->renderFrame(snapshot->plan, frameIndex, quality, snapshot->sources, work);
  entry->dropped = work.dropped;
  if (!image || work.dropped) return std::nullopt;
  std::optional<QImage> bitmap = renderer->rasterize(*image, renderSizeAt(snapshot->plan.renderSize, quality));
  if (!bitmap || bitmap->isNull()) {
    return Outcome{Outcome::Kind::recipe, std::move(*image), {}, false, work.beforeAskedTime};
  }
  return Outcome{Outcome::Kind::rasterized, Image::fromQImage(*bitmap), *bitmap,
                 persistableKey.has_value() && !work.beforeAskedTime, work.beforeAskedTime};
}

std::optional<Image> FrameServer::finishRequest(const RenderFrameKey& key,
                                                 const std::shared_ptr<const Snapshot>& snapshot,
                                                const std::optional<PersistableRenderFrameKey>& persistableKey,
                                                const std::shared_ptr<InFlight>& entry,
                                                const std::optional<Outcome>& outcome) {
  std::vector<FrameAnswer> waiters;
  bool current = false;
  {
    std::lock_guard lock(m_mutex);
    // A hurried render has left the map already, and a newer render of the key may be there.
    const auto found = m_inFlight.constFind(key);
    if (found != m_inFlight.constEnd() && *found == entry) m_inFlight.erase(found);
    std::erase(m_hurried, entry);
    if (outcome && outcome->kind == Outcome::Kind::recipe) ++m_rasterizeFailures;
    m_lastRenderDropped = entry->dropped;
    waiters = std::move(entry->waiters);
    entry->waiters.clear();
    current = m_planVersion == snapshot->version;
  }
  const std::optional<Image> answer = current && outcome ? std::optional<Image>(outcome->image) : std::nullopt;
  for (const FrameAnswer& waiter : waiters) waiter(answer);
  if (!current || !outcome) return std::nullopt;
  if (outcome->kind == Outcome::Kind::recipe || outcome->beforeAskedTime) return outcome->image;
  // A swap from here on is caught by the cache, which drops an insert of an older generation.
  if (m_parts.cache) m_parts.cache->insert(key, outcome->image, snapshot->cacheGeneration);
  if (outcome->storeOnDisk && persistableKey && m_parts.diskCache) {
    m_parts.diskCache->store(outcome->bitmap, *persistableKey);
  }
  return outcome->image;
}

bool FrameServer::isFrameCached(std::int64_t frameIndex, PreviewQuality quality) {
  const std::shared_ptr<const Snapshot> snap = snapshot();
  const std::optional<qsizetype> segment = segmentIndex(snap->plan, frameIndex);
  if (!segment) return false;
  if (m_parts.cache && m_parts.cache->contains(frameKey(snap->plan, *segment, frameIndex, quality))) return true;
  const std::optional<PersistableRenderFrameKey> persistable = snap->persistableKey(*segment, frameIndex, quality);
  if (!persistable || !m_parts.diskCache) return false;
  if (!m_parts.diskCache->budget().enabled) return false;
  return m_parts.diskCache->contains(*persistable);
}

std::optional<FrameServerDiskCache::Budget> FrameServer::diskBudget() {
  if (!m_parts.diskCache) return std::nullopt;
  return m_parts.diskCache->budget();
}

SweepFrameOutcome FrameServer::renderSweepFrame(std::int64_t frameIndex, PreviewQuality quality) {
  using Kind = SweepFrameOutcome::Kind;
  const std::shared_ptr<const Snapshot> snap = snapshot();
  const std::optional<qsizetype> segment = segmentIndex(snap->plan, frameIndex);
  if (!segment) return SweepFrameOutcome::of(Kind::skippedIneligible);
  if (!m_parts.diskCache || !m_parts.diskCache->budget().enabled) return SweepFrameOutcome::of(Kind::disabled);
  const std::optional<PersistableRenderFrameKey> persistable = snap->persistableKey(*segment, frameIndex, quality);
  if (!persistable) return SweepFrameOutcome::of(Kind::skippedIneligible);
  if (m_parts.cache && m_parts.cache->contains(frameKey(snap->plan, *segment, frameIndex, quality))) {
    return SweepFrameOutcome::of(Kind::skippedCached);
  }
  if (m_parts.diskCache->contains(*persistable)) return SweepFrameOutcome::of(Kind::skippedCached);

  auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> barrier;
  {
    std::lock_guard lock(m_mutex);
    if (m_planVersion != snap->version) return SweepFrameOutcome::of(Kind::cancelled);
    m_sweeps.push_back(cancel);
    barrier = m_renderBarrierForTesting;
  }
  // However the render ends, its cancel leaves with it.
  struct Leave {
    FrameServer& server;
    const std::shared_ptr<std::atomic<bool>>& cancel;
    ~Leave() {
      std::lock_guard lock(server.m_mutex);
      std::erase(server.m_sweeps, cancel);
    }
  } leave{*this, cancel};
  // The sweep's cancel, or the end of the process's work: the idle sweep is background work the end cancels.
  const auto isCancelled = [&cancel] { return WorkStop::joining(cancel.get()).stopRequested(); };
  if (barrier) barrier();
  if (!m_parts.renderer || isCancelled()) return SweepFrameOutcome::of(Kind::cancelled);
  FrameRenderWork work;
  work.cancelled = cancel.get();
  const std::optional<Image> image =
      m_parts.renderer->renderFrame(snap->plan, frameIndex, quality, snap->sources, work);
  if (!image) return SweepFrameOutcome::of(Kind::cancelled);
  const std::optional<QImage> bitmap = m_parts.renderer->rasterize(*image, renderSizeAt(snap->plan.renderSize, quality));
  if (!bitmap || bitmap->isNull()) return SweepFrameOutcome::of(Kind::cancelled);
  {
    std::lock_guard lock(m_mutex);
    if (m_planVersion != snap->version) return SweepFrameOutcome::of(Kind::cancelled);
  }
  if (isCancelled()) return SweepFrameOutcome::of(Kind::cancelled);
  const std::optional<std::int64_t> bytes = m_parts.diskCache->store(*bitmap, *persistable);
  if (!bytes) return SweepFrameOutcome::of(Kind::cancelled);
  return SweepFrameOutcome::rendered(*bytes);
}

void FrameServer::setPlayheadFrame(std::int64_t frameIndex) {
  if (m_parts.cache) m_parts.cache->setPlayheadFrame(frameIndex);
}

void FrameServer::hurryInFlight() {
  std::lock_guard lock(m_mutex);
  // Never two drops in a row: on a machine so loaded that every render waits longer than the pointer takes to move
  // on, each would be left before it began and nothing would ever be shown; the render after a drop is hurried
  // instead, and shows the frame it reaches first.
  const bool mayDrop = !m_lastRenderDropped;
  for (const std::shared_ptr<InFlight>& entry : std::as_const(m_inFlight)) {
    entry->hurried.store(true);
    if (mayDrop) entry->left.store(true);
    m_hurried.push_back(entry);
  }
  m_inFlight.clear();
}

void FrameServer::tearDown() {
  {
    std::lock_guard lock(m_mutex);
    endRendersLocked();
  }
  if (m_parts.cache) m_parts.cache->tearDown();
}

RenderPlan FrameServer::plan() const { return snapshot()->plan; }

FrameServerStats FrameServer::stats() const {
  const std::int64_t cached = m_parts.cache ? m_parts.cache->count() : 0;
  std::lock_guard lock(m_mutex);
  return FrameServerStats{m_planVersion, cached,    m_inFlight.size(), m_hits, m_misses,
                          m_deduped,     m_rasterizeFailures};
}

void FrameServer::setRenderBarrierForTesting(std::function<void()> barrier) {
  std::lock_guard lock(m_mutex);
  m_renderBarrierForTesting = std::move(barrier);
}

}  // namespace vorn
