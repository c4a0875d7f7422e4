#include "editor/FrameEnginePreviewService.h"

#include "platform/FutureHandOff.h"
#include "render/frame/DiskFrameCache.h"

namespace vorn {

FrameEnginePreviewService::FrameEnginePreviewService(std::shared_ptr<DiskFrameCache> diskCache,
                                                     HardwareProfile& hardware, CacheBudgetCoordinator& cacheBudget,
                                                     QSizeF baseRenderSize)
    : FrameEnginePreviewService(
          std::make_unique<PreviewFrameService>(std::move(diskCache), baseRenderSize, hardware, cacheBudget)) {}

FrameEnginePreviewService::FrameEnginePreviewService(std::unique_ptr<PreviewFrameService> engine)
    : m_engine(std::move(engine)) {
  connectTierCallback();
}

void FrameEnginePreviewService::connectTierCallback() {
  // The editor installs its handler on this object after creation; the engine asks for it late.
  m_engine->onResolvedTierChanged = [this] {
    if (onResolvedTierChanged) onResolvedTierChanged();
  };
}

void FrameEnginePreviewService::updatePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) {
  const AssetURLResolver resolver = m_assetURL ? m_assetURL : AssetURLResolver([](const QUuid&) {
    return std::optional<QUrl>();
  });
  m_engine->swapPlan(timeline, transitionIDs, resolver);
}

void FrameEnginePreviewService::preparePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) {
  m_engine->preparePlan(timeline, transitionIDs);
}

bool FrameEnginePreviewService::swapPlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs,
                                         AssetURLResolver assetURL) {
  // Until the first lookup arrives the plan's sources name no files and every frame renders black; the lookup
  // reaches the frame server then even when the plan itself is unchanged.
  const bool firstLookup = !m_assetURL && assetURL;
  m_assetURL = assetURL;
  if (firstLookup) {
    m_engine->swapPlan(timeline, transitionIDs, assetURL);
    return true;
  }
  return m_engine->swapPlanIfChanged(timeline, transitionIDs, assetURL);
}

void FrameEnginePreviewService::pausedFrame(int tierReduction, double seconds,
                                            std::function<void(std::optional<QImage>)> done) {
  still(tierReduction, seconds, FrameServer::Nearness::exact, std::move(done));
}

void FrameEnginePreviewService::nearbyPausedFrame(int tierReduction, double seconds,
                                                  std::function<void(std::optional<QImage>)> done) {
  still(tierReduction, seconds, FrameServer::Nearness::nearby, std::move(done));
}

void FrameEnginePreviewService::still(int tierReduction, double seconds, FrameServer::Nearness nearness,
                                      std::function<void(std::optional<QImage>)> done) {
  // Before the first lookup the plan's sources name no files: its frame is black where the timeline has a picture,
  // and shown as the paused still it would cover the picture the player already has (an opened project's first
  // picture, drawn while the rest of the document is read and its whole timeline built). No still until then.
  if (!m_assetURL) {
    if (done) done(std::nullopt);
    return;
  }
  thenOnMainThread(m_engine->bitmap(seconds, tierReduction, nearness), m_engine.get(),
                   [done = std::move(done)](const std::optional<QImage>& image) {
                     if (done) done(image);
                   });
}

void FrameEnginePreviewService::setChromaKeyBypassModifierID(const std::optional<QUuid>& id) {
  m_engine->setChromaKeyBypassModifierID(id);
}

void FrameEnginePreviewService::setChromaKeyMatteModifierID(const std::optional<QUuid>& id) {
  m_engine->setChromaKeyMatteModifierID(id);
}

void FrameEnginePreviewService::tearDown() {
  m_engine->onResolvedTierChanged = nullptr;
  m_engine->tearDown();
}

}  // namespace vorn
