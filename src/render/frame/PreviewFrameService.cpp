#include "render/frame/PreviewFrameService.h"

#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "platform/FrameTime.h"
#include "platform/FreedMemory.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "platform/WorkPools.h"
#include "platform/image/ImageContext.h"
#include "platform/image/ImageRect.h"
#include "render/frame/AssetProbeCache.h"
#include "render/frame/FrameEngineAdapters.h"
#include "render/frame/SourceFrameDecoder.h"
#include "render/kernels/ChromaKeyRenderProcessor.h"
#include "render/plan/RenderPlanBuilder.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace vorn {

namespace {

// The preview frame cache's part in the application's cache budget: its slice of the machine's budget,
// and registration with the coordinator, which lives on the main thread while inserts come from workers.
PreviewFrameCache::BudgetHooks previewFrameBudgetHooks(const HardwareProfile& hardware,
                                                       CacheBudgetCoordinator& cacheBudget) {
  PreviewFrameCache::BudgetHooks hooks;
  hooks.sliceBudgetBytes = [&hardware] {
    return hardware.cacheBudgetBytes(HardwareProfile::CacheBudgetSlice::previewFrame);
  };
  CacheBudgetCoordinator* budget = &cacheBudget;
  hooks.registerCache = [budget](PreviewFrameCache& cache) {
    std::weak_ptr<PreviewFrameCache> weak = cache.weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [budget, weak] {
          // A cache torn down before this ran has already left, or is about to; it must not come back.
          const std::shared_ptr<PreviewFrameCache> strong = weak.lock();
          if (strong && !strong->isTornDown()) budget->registerCache(strong);
        },
        Qt::QueuedConnection);
  };
  hooks.unregisterCache = [budget](PreviewFrameCache& cache) {
    const VornCache* identity = &cache;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [budget, identity] { budget->unregisterCache(identity); }, Qt::QueuedConnection);
  };
  return hooks;
}

}  // namespace

// The parts the service made itself, kept alive for as long as any render uses them.
struct PreviewFrameService::Engine {
  std::shared_ptr<AssetProbeCache> probes;
  std::shared_ptr<SourceFrameDecoder> decoder;
  std::shared_ptr<FrameRenderer> renderer;
  std::shared_ptr<FrameServerRenderer> rendererPort;
};

PreviewFrameService::PreviewFrameService(std::shared_ptr<DiskFrameCache> diskCache, QSizeF baseRenderSize,
                                         HardwareProfile& hardware, CacheBudgetCoordinator& cacheBudget,
                                         QObject* parent)
    : PreviewQualityService(parent), m_baseRenderSize(baseRenderSize) {
  const HardwareProfile& profile = hardware;
  const int tier = profile.tierIndex();
  m_engine = std::make_shared<Engine>();
  m_engine->probes = std::make_shared<AssetProbeCache>(tier + 3);
  SourceFrameDecoder::Limits limits;
  limits.frameCountLimit = profile.scaledCount(48, 12);
  limits.generatorCountLimit = profile.scaledCount(12, 4);
  // Movie frames are decoded pictures as the still cache's are, and held to the same budget.
  limits.frameByteLimit = profile.cacheBudgetBytes(HardwareProfile::CacheBudgetSlice::videoFrame);
  m_engine->decoder = std::make_shared<SourceFrameDecoder>(*m_engine->probes, tier + 2, limits);
  m_engine->renderer = std::make_shared<FrameRenderer>(*m_engine->probes, *m_engine->decoder);
  // The port holds the renderer and the probes and decoder it works on: a frame still rendered or drawn on a worker
  // when the service goes (its editor closed) draws with them to its end. The renderer goes first.
  struct Held {
    std::shared_ptr<AssetProbeCache> probes;
    std::shared_ptr<SourceFrameDecoder> decoder;
    std::shared_ptr<FrameRenderer> renderer;
  };
  auto keepAlive = std::make_shared<Held>(Held{m_engine->probes, m_engine->decoder, m_engine->renderer});
  m_engine->rendererPort = std::make_shared<FrameRendererPort>(*m_engine->renderer, keepAlive);
  auto cache = std::make_shared<PreviewFrameCache>(baseRenderSize, previewFrameBudgetHooks(profile, cacheBudget));
  FrameServer::Parts parts;
  parts.renderer = m_engine->rendererPort;
  parts.cache = std::make_shared<PreviewFrameCachePort>(cache);
  if (diskCache) {
    parts.diskCache = std::make_shared<DiskFrameCachePort>(diskCache);
    parts.persistableKeys = persistableFrameKeys(m_engine->renderer);
  }
  build(std::move(parts), tier);
}

PreviewFrameService::PreviewFrameService(FrameServer::Parts parts, QSizeF baseRenderSize, int hardwareTierIndex,
                                         QObject* parent)
    : PreviewQualityService(parent), m_baseRenderSize(baseRenderSize) {
  build(std::move(parts), hardwareTierIndex);
}

void PreviewFrameService::build(FrameServer::Parts parts, int hardwareTierIndex) {
  m_renderer = parts.renderer;
  m_server = FrameServer::create(std::move(parts));
  // A neighbourhood of 0: every request only cancels the previous pass.
  m_scheduler = FramePrefetchScheduler::create(m_server, 0, hardwareTierIndex + 3);
  m_lane = std::make_unique<workpools::OwnPool>();
  m_lane->setMaxThreadCount(1);
}

PreviewFrameService::~PreviewFrameService() {
  // Lane jobs only queue work on the server; waiting for them is short.
  m_lane->waitForDone();
}

PreviewQuality PreviewFrameService::effectiveTier() const {
  double widest = 0;
  for (const double width : m_surfaceWidthsPixels) widest = std::max(widest, width);
  return m_qualitySetting.resolved(m_lastResolvedTier, widest, m_baseRenderSize.width());
}

void PreviewFrameService::setQualitySetting(PreviewQualitySetting setting) {
  assertMainThread();
  m_qualitySetting = setting;
}

void PreviewFrameService::refreshResolvedTier() {
  assertMainThread();
  if (effectiveTier() != m_lastResolvedTier && onResolvedTierChanged) onResolvedTierChanged();
}

PreviewQuality PreviewFrameService::tierForRequest(std::int64_t tierReduction) {
  assertMainThread();
  const PreviewQuality tier = effectiveTier();
  m_lastResolvedTier = tier;
  if (m_resolvedTier != tier) {
    m_resolvedTier = tier;
    Q_EMIT resolvedTierChanged();
  }
  return reduced(tier, tierReduction);
}

void PreviewFrameService::setSurfaceWidth(PreviewSurfaceID surface, std::optional<double> pixels) {
  assertMainThread();
  if (m_isTornDown) return;
  if (pixels && *pixels > 0) {
    m_surfaceWidthsPixels.insert(surface, *pixels);
  } else {
    m_surfaceWidthsPixels.remove(surface);
  }
  refreshResolvedTier();
}

struct PreviewFrameService::PreparedPlan {
  Timeline timeline;
  QSet<QUuid> transitionIDs;
  std::atomic<bool> dropped = false;
  // Written on the lane, read once `finished` is set.
  std::unique_ptr<RenderPlanTrackMemo> memo = std::make_unique<RenderPlanTrackMemo>();
  std::optional<RenderPlan> plan;
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
};

void PreviewFrameService::preparePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) {
  assertMainThread();
  if (m_isTornDown) return;
  if (m_preparedPlan) m_preparedPlan->dropped = true;
  auto prepared = std::make_shared<PreparedPlan>();
  prepared->timeline = timeline;
  prepared->transitionIDs = transitionIDs;
  m_preparedPlan = prepared;
  m_lane->start([prepared] {
    std::optional<RenderPlan> plan;
    if (!prepared->dropped) {
      plan = RenderPlanBuilder::build(prepared->timeline, prepared->transitionIDs, std::nullopt, prepared->memo.get());
    }
    std::lock_guard lock(prepared->mutex);
    prepared->plan = std::move(plan);
    prepared->finished = true;
    prepared->changed.notify_all();
  });
}

std::optional<RenderPlan> PreviewFrameService::takePreparedPlan(const Timeline& timeline,
                                                                const QSet<QUuid>& transitionIDs) const {
  std::shared_ptr<PreparedPlan> prepared = std::exchange(m_preparedPlan, nullptr);
  if (!prepared) return std::nullopt;
  if (prepared->transitionIDs != transitionIDs || !(prepared->timeline == timeline)) {
    prepared->dropped = true;
    return std::nullopt;
  }
  // Made on the lane ahead of anything asked of it since: waiting for it is never longer than making it here.
  std::unique_lock lock(prepared->mutex);
  prepared->changed.wait(lock, [&] { return prepared->finished; });
  if (!prepared->plan) return std::nullopt;
  m_planMemo = std::move(prepared->memo);
  return std::move(prepared->plan);
}

RenderPlan PreviewFrameService::makePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) const {
  std::optional<RenderPlan> prepared = takePreparedPlan(timeline, transitionIDs);
  RenderPlan built =
      prepared ? std::move(*prepared) : RenderPlanBuilder::build(timeline, transitionIDs, std::nullopt, m_planMemo.get());
  return ChromaKeyRenderProcessor::withChromaKeyPreview(std::move(built), m_chromaKeyMatteModifierID,
                                                        m_chromaKeyBypassModifierID);
}

void PreviewFrameService::setChromaKeyMatteModifierID(const std::optional<QUuid>& id) {
  assertMainThread();
  if (id == m_chromaKeyMatteModifierID) return;
  m_chromaKeyMatteModifierID = id;
  Q_EMIT chromaKeyPreviewChanged();
}

void PreviewFrameService::setChromaKeyBypassModifierID(const std::optional<QUuid>& id) {
  assertMainThread();
  if (id == m_chromaKeyBypassModifierID) return;
  m_chromaKeyBypassModifierID = id;
  Q_EMIT chromaKeyPreviewChanged();
}

void PreviewFrameService::swapPlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs,
                                   const FrameSourceIndex::AssetURLResolver& assetURL) {
  assertMainThread();
  if (m_isTornDown) return;
  QHash<QUuid, QUrl> urls = FrameSourceIndex::assetURLsOf(timeline, assetURL);
  // Timelines that share their tracks compare at once: asking again for the one in place costs little, and the plan
  // it was made into is not made again.
  const bool sameSources =
      !m_sourceFilesChanged && m_sourcesTimeline && urls == m_sourceAssetURLs && *m_sourcesTimeline == timeline;
  if (sameSources && m_planInputs == planInputs(transitionIDs)) return;
  RenderPlan plan = makePlan(timeline, transitionIDs);
  if (sameSources && plan == m_plan) {
    m_planInputs = planInputs(transitionIDs);
    return;
  }
  handOver(std::move(plan), timeline, transitionIDs, std::move(urls));
}

bool PreviewFrameService::swapPlanIfChanged(const Timeline& timeline, const QSet<QUuid>& transitionIDs,
                                            const FrameSourceIndex::AssetURLResolver& assetURL) {
  assertMainThread();
  if (m_isTornDown) return false;
  RenderPlan plan = makePlan(timeline, transitionIDs);
  if (plan == m_plan && !m_sourceFilesChanged) return false;
  handOver(std::move(plan), timeline, transitionIDs, FrameSourceIndex::assetURLsOf(timeline, assetURL));
  return true;
}

PreviewFrameService::PlanInputs PreviewFrameService::planInputs(const QSet<QUuid>& transitionIDs) const {
  return {transitionIDs, m_chromaKeyMatteModifierID, m_chromaKeyBypassModifierID};
}

void PreviewFrameService::handOver(RenderPlan plan, const Timeline& timeline, const QSet<QUuid>& transitionIDs,
                                   QHash<QUuid, QUrl> assetURLs) {
  m_baseRenderSize = QSizeF(timeline.settings.resolution.width, timeline.settings.resolution.height);
  m_sourceFilesChanged = false;
  m_plan = plan;
  m_sourcesTimeline = timeline;
  m_sourceAssetURLs = assetURLs;
  m_planInputs = planInputs(transitionIDs);
  std::shared_ptr<FrameServer> server = m_server;
  m_lane->start([server, plan = std::move(plan), timeline, urls = std::move(assetURLs)]() mutable {
    server->setPlan(plan, FrameSourceIndex(timeline, std::move(urls)));
  });
}

void PreviewFrameService::swapPlan(const RenderPlan& plan, const FrameSourceIndex& sources) {
  assertMainThread();
  if (m_isTornDown) return;
  m_plan = plan;
  m_sourcesTimeline.reset();
  m_sourceAssetURLs.clear();
  std::shared_ptr<FrameServer> server = m_server;
  m_lane->start([server, plan, sources] { server->setPlan(plan, sources); });
}

void PreviewFrameService::requestFrame(double seconds, std::int64_t tierReduction, FrameServer::Nearness nearness,
                                       RequestAnswer answer) {
  ++m_playheadRequestsInFlight;
  setHasWorkInFlight(true);
  if (!(m_plan.fps > 0)) return answer(std::nullopt, std::nullopt);
  std::int64_t frameIndex = frameIndexAt(seconds, m_plan.fps);
  // The playhead at the timeline's end stands on its last frame: no frame starts there, and the monitor
  // would keep whatever it showed before.
  if (m_plan.frameCount > 0 && frameIndex == m_plan.frameCount) frameIndex = m_plan.frameCount - 1;
  const PreviewQuality tier = tierForRequest(tierReduction);
  // Queued behind every swap made before this request.
  m_lane->start([server = m_server, scheduler = m_scheduler, frameIndex, tier, nearness, answer = std::move(answer)] {
    scheduler->cancel();
    server->setPlayheadFrame(frameIndex);
    server->frame(frameIndex, tier, nearness,
                  [scheduler, frameIndex, tier, nearness, answer](std::optional<Image> image) {
                    // A dragged playhead is elsewhere by the next step: the frames around this one would be decoded for
                    // nothing, beside the step that is wanted.
                    if (nearness == FrameServer::Nearness::exact) scheduler->schedule(frameIndex, tier);
                    answer(std::move(image), tier);
                  });
  });
}

QFuture<std::optional<Image>> PreviewFrameService::frame(double seconds, std::int64_t tierReduction) {
  assertMainThread();
  if (m_isTornDown) return QtFuture::makeReadyFuture(std::optional<Image>());
  auto promise = std::make_shared<QPromise<std::optional<Image>>>();
  promise->start();
  requestFrame(seconds, tierReduction, FrameServer::Nearness::exact,
               [promise](std::optional<Image> image, std::optional<PreviewQuality>) {
                 promise->addResult(std::move(image));
                 promise->finish();
               });
  QPointer<PreviewFrameService> self(this);
  return thenOnMainThread(promise->future(), this, [self](const std::optional<Image>& image) {
    if (self) self->requestEnded();
    return image;
  });
}

QFuture<std::optional<QImage>> PreviewFrameService::bitmap(double seconds, std::int64_t tierReduction,
                                                           FrameServer::Nearness nearness) {
  assertMainThread();
  if (m_isTornDown) return QtFuture::makeReadyFuture(std::optional<QImage>());
  auto drawn = std::make_shared<QPromise<std::optional<QImage>>>();
  drawn->start();
  // The frame is drawn off the main thread as soon as the server has it, on the pool of quick jobs rather than the lane
  // or the render thread that answers: only the picture comes back here, so a main thread busy with other work is
  // waited on once.
  requestFrame(seconds, tierReduction, nearness,
               [renderer = m_renderer, base = m_baseRenderSize, drawn](std::optional<Image> image,
                                                                       std::optional<PreviewQuality> tier) {
                 workpools::quickJobs().start([renderer, base, drawn, image = std::move(image), tier] {
                   try {
                     drawn->addResult([&]() -> std::optional<QImage> {
                       if (!image || !renderer) return std::nullopt;
                       QSizeF drawnSize = tier ? renderSizeAt(base, *tier) : QSizeF();
                       const ImageRect extent = image->extent();
                       if (std::isfinite(extent.width) && std::isfinite(extent.height))
                         drawnSize = QSizeF(extent.width, extent.height);
                       return renderer->rasterize(*image, drawnSize);
                     }());
                   } catch (...) {
                     drawn->setException(std::current_exception());
                   }
                   drawn->finish();
                 });
               });
  QPointer<PreviewFrameService> self(this);
  return thenOnMainThread(drawn->future(), this, [self](const std::optional<QImage>& picture) {
    if (self) self->requestEnded();
    return picture;
  });
}

void PreviewFrameService::hurryFrames() {
  assertMainThread();
  if (m_isTornDown) return;
  m_server->hurryInFlight();
  // A request made before the hurry may still wait on the lane, not yet known to the server (the lane's thread was not
  // given a core in time on a busy machine): hurried once it is there, it does not decode to its frame unhurried while
  // the newer one waits behind it.
  m_lane->start([server = m_server] { server->hurryInFlight(); });
}

void PreviewFrameService::releaseDecodedPictures() {
  assertMainThread();
  if (m_isTornDown || !m_renderer) return;
  // The memory goes back on a thread of its own at background priority: the walk through the allocator's arenas
  // would hold the lane, and the still of where the scrub ended, asked for right after this, waits on the lane.
  m_lane->start([renderer = m_renderer] {
    renderer->releaseDecodedPictures();
    releaseFreedMemoryAside();
  });
}

void PreviewFrameService::requestEnded() {
  --m_playheadRequestsInFlight;
  setHasWorkInFlight(m_playheadRequestsInFlight > 0);
}

void PreviewFrameService::setHasWorkInFlight(bool value) {
  if (m_hasWorkInFlight != value) {
    m_hasWorkInFlight = value;
    Q_EMIT hasWorkInFlightChanged();
  }
  updateWorkTicket();
}

void PreviewFrameService::updateWorkTicket() {
  if (!m_workActivity) return;
  if (m_hasWorkInFlight && !m_previewWorkTicket) {
    m_previewWorkTicket = m_workActivity->begin(QString::fromUtf8(kWorkLabel));
  } else if (!m_hasWorkInFlight) {
    m_previewWorkTicket.reset();
  }
}

QFuture<void> PreviewFrameService::tearDown() {
  assertMainThread();
  if (m_isTornDown) return QtFuture::makeReadyFuture();
  m_isTornDown = true;
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  m_lane->start([server = m_server, scheduler = m_scheduler, engine = m_engine, promise] {
    scheduler->cancel();
    server->tearDown();
    if (engine) {
      engine->decoder->removeAll();
      engine->probes->clear();
    }
    promise->finish();
  });
  QPointer<PreviewFrameService> self(this);
  return thenOnMainThread(done, this, [self] {
    if (!self) return;
    self->m_plan = RenderPlan::empty();
    self->m_sourcesTimeline.reset();
    self->m_surfaceWidthsPixels.clear();
    if (self->m_hasWorkInFlight) {
      self->m_hasWorkInFlight = false;
      Q_EMIT self->hasWorkInFlightChanged();
    }
    self->m_previewWorkTicket.reset();
  });
}

FrameServerStats PreviewFrameService::stats() const { return m_isTornDown ? FrameServerStats{} : m_server->stats(); }

FramePrefetchStats PreviewFrameService::prefetchStats() const {
  return m_isTornDown ? FramePrefetchStats{} : m_scheduler->stats();
}

IdleSweepCoordinator::Closures PreviewFrameService::sweepClosures(std::function<std::int64_t()> playheadFrame) {
  IdleSweepCoordinator::Closures closures;
  std::shared_ptr<FrameServer> server = m_server;
  QPointer<PreviewFrameService> self(this);
  closures.planProvider = [server] {
    return QtConcurrent::run(&workpools::quickJobs(), [server] { return server->plan(); });
  };
  closures.planGeneration = [self] {
    return self ? static_cast<std::uint64_t>(qHash(self->m_plan)) : std::uint64_t{0};
  };
  closures.playheadFrame = std::move(playheadFrame);
  closures.quality = [self] { return self ? self->effectiveTier() : PreviewQuality::half; };
  closures.budget = [server] {
    return QtConcurrent::run(&workpools::quickJobs(), [server] { return server->diskBudget(); });
  };
  closures.isFrameCached = [server](std::int64_t frame, PreviewQuality quality) {
    return QtConcurrent::run(&workpools::quickJobs(),
                             [server, frame, quality] { return server->isFrameCached(frame, quality); });
  };
  closures.renderSweepFrame = [server](std::int64_t frame, PreviewQuality quality) {
    return QtConcurrent::run(&workpools::quickJobs(),
                             [server, frame, quality] { return server->renderSweepFrame(frame, quality); });
  };
  return closures;
}

}  // namespace vorn
