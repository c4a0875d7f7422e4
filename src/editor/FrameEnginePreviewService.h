#pragma once

#include "editor/EditorPreviewFrameService.h"
#include "render/frame/PreviewFrameService.h"

#include <memory>

namespace vorn {

class DiskFrameCache;

// The editor's preview frame service backed by the frame engine: the paused picture comes from the
// engine's frame server. The app shell makes one per opened project (with the process's disk frame
// cache and a 1920 × 1080 base) and hands it to EditorState through its Environment; the quality
// picker reaches the same engine through engine().
class FrameEnginePreviewService : public EditorPreviewFrameService {
 public:
  FrameEnginePreviewService(std::shared_ptr<DiskFrameCache> diskCache, HardwareProfile& hardware,
                            CacheBudgetCoordinator& cacheBudget, QSizeF baseRenderSize = QSizeF(1920, 1080));
  // Over an engine made elsewhere (tests).
  explicit FrameEnginePreviewService(std::unique_ptr<PreviewFrameService> engine);

  void updatePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) override;
  void preparePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) override;
  bool swapPlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs, AssetURLResolver assetURL) override;
  void pausedFrame(int tierReduction, double seconds, std::function<void(std::optional<QImage>)> done) override;
  void nearbyPausedFrame(int tierReduction, double seconds, std::function<void(std::optional<QImage>)> done) override;
  void hurryPausedFrames() override { m_engine->hurryFrames(); }
  void releaseDecodedPictures() override { m_engine->releaseDecodedPictures(); }
  void sourceFilesChanged() override { m_engine->sourceFilesChanged(); }
  bool hasWorkInFlight() const override { return m_engine->hasWorkInFlight(); }
  void setChromaKeyBypassModifierID(const std::optional<QUuid>& id) override;
  void setChromaKeyMatteModifierID(const std::optional<QUuid>& id) override;
  std::optional<QUuid> chromaKeyBypassModifierID() const override { return m_engine->chromaKeyBypassModifierID(); }
  std::optional<QUuid> chromaKeyMatteModifierID() const override { return m_engine->chromaKeyMatteModifierID(); }
  void tearDown() override;
  PreviewFrameService* frameEngine() override { return m_engine.get(); }

  PreviewFrameService& engine() { return *m_engine; }

 private:
  void connectTierCallback();
  void still(int tierReduction, double seconds, FrameServer::Nearness nearness,
             std::function<void(std::optional<QImage>)> done);

  std::unique_ptr<PreviewFrameService> m_engine;
  // The asset lookup of the last swap; plan updates without one reuse it.
  AssetURLResolver m_assetURL;
};

}  // namespace vorn
