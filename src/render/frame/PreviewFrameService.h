#pragma once

#include "model/Timeline.h"
#include "platform/WorkActivityRegistry.h"
#include "render/frame/FramePrefetchScheduler.h"
#include "render/frame/FrameServer.h"
#include "render/frame/FrameSourceIndex.h"
#include "render/frame/IdleSweepCoordinator.h"
#include "render/frame/PreviewQuality.h"
#include "render/frame/PreviewSurfaceID.h"
#include "render/plan/RenderPlanBuilder.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace vorn {

class CacheBudgetCoordinator;
class DiskFrameCache;
class HardwareProfile;

// The editor's single entry into the frame engine, one per open editor. Owns the engine's parts
// (probe cache, decoder, renderer, memory cache, frame server, prefetch scheduler) and hands it the
// process's disk cache. Main thread only: plan swaps and requests run in order on one background
// lane, so a request made after a swap sees the new plan, and results come back on the main thread.
class PreviewFrameService : public PreviewQualityService {
  Q_OBJECT

 public:
  static constexpr const char* kWorkLabel = "Rendering preview";

  // The engine for one editor, sized by `hardware`, its memory cache in `cacheBudget`; both outlive it.
  // `diskCache` absent keeps frames in memory only.
  PreviewFrameService(std::shared_ptr<DiskFrameCache> diskCache, QSizeF baseRenderSize, HardwareProfile& hardware,
                      CacheBudgetCoordinator& cacheBudget, QObject* parent = nullptr);
  // The frame server over the given parts (tests, or callers that build their own engine).
  PreviewFrameService(FrameServer::Parts parts, QSizeF baseRenderSize, int hardwareTierIndex,
                      QObject* parent = nullptr);
  ~PreviewFrameService() override;

  // PreviewQualityService
  void setQualitySetting(PreviewQualitySetting setting) override;
  void refreshResolvedTier() override;
  std::optional<PreviewQuality> resolvedTier() const override { return m_resolvedTier; }
  bool isTornDown() const override { return m_isTornDown; }

  PreviewQualitySetting qualitySetting() const { return m_qualitySetting; }
  PreviewQuality effectiveTier() const;
  // Adopts the automatic tier (the reference of its hysteresis) and returns it lowered by the steps.
  PreviewQuality tierForRequest(std::int64_t tierReduction);
  // A width that is absent or not positive removes the surface.
  void setSurfaceWidth(PreviewSurfaceID surface, std::optional<double> pixels);

  // A plan and sources equal to those the server has already (the same timeline, its assets in the same
  // files) are not handed to it again: it keeps its cached frames and the renders it has under way.
  void swapPlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs,
                const FrameSourceIndex::AssetURLResolver& assetURL);
  // True when the plan changed and a swap started.
  bool swapPlanIfChanged(const Timeline& timeline, const QSet<QUuid>& transitionIDs,
                         const FrameSourceIndex::AssetURLResolver& assetURL);
  // A plan made elsewhere, swapped in as above.
  void swapPlan(const RenderPlan& plan, const FrameSourceIndex& sources);
  // Files the sources name changed on disk: the next swap hands its plan to the server though it be the same, so that
  // the frames drawn from the files as they were (in memory, and on disk under their files' earlier fingerprints)
  // are not shown again.
  void sourceFilesChanged() { m_sourceFilesChanged = true; }
  // Starts making, on the service's lane, the plan of a timeline a swap is expected to ask for soon (an opened
  // project's, read while the editor waits to load it). The next plan made takes it when it is of this very timeline
  // and these transitions, waiting for it if it is still being made; anything else drops it.
  void preparePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs);

  // The picture at floor(fps × seconds); nothing once torn down, for a plan without frame rate, or
  // when the frame cannot be made. Finishes on the main thread.
  QFuture<std::optional<Image>> frame(double seconds, std::int64_t tierReduction);
  // The same drawn into a bitmap (at its extent, or the render size at the tier when infinite). A nearby frame
  // (FrameServer::Nearness) is for a playhead being dragged: no frames around it are rendered ahead.
  QFuture<std::optional<QImage>> bitmap(double seconds, std::int64_t tierReduction,
                                        FrameServer::Nearness nearness = FrameServer::Nearness::exact);
  // A newer picture is wanted than the ones being drawn (the playhead moved on): the renders under way, and those
  // asked for before this still on their way to the server, finish from the movie frames their decodes have reached,
  // earlier than asked, and keep nothing (FrameServer::hurryInFlight).
  void hurryFrames();
  // The pictures decoded for frames asked so far are not asked for again (a scrub has ended): the renderer lets them
  // go, and the memory they held goes back to the system (releaseFreedMemoryAside, not on the lane, so that a frame
  // asked for after it does not wait for that). On the lane, after every request made before it; the frames asked
  // after it are decoded and kept as before.
  void releaseDecodedPictures();
  // Stops the engine's work; the first call only. Finishes on the main thread.
  QFuture<void> tearDown();

  const RenderPlan& plan() const { return m_plan; }
  QSizeF baseRenderSize() const { return m_baseRenderSize; }
  bool hasWorkInFlight() const { return m_hasWorkInFlight; }
  void setWorkActivity(WorkActivityRegistry* registry) { m_workActivity = registry; }
  // The chroma-key modifier whose matte the preview shows, and the one it leaves unkeyed (while the
  // user picks a key colour). Both take effect with the next plan.
  void setChromaKeyMatteModifierID(const std::optional<QUuid>& id);
  void setChromaKeyBypassModifierID(const std::optional<QUuid>& id);
  std::optional<QUuid> chromaKeyMatteModifierID() const { return m_chromaKeyMatteModifierID; }
  std::optional<QUuid> chromaKeyBypassModifierID() const { return m_chromaKeyBypassModifierID; }
  // Live counters of the server and the scheduler (zero once torn down).
  FrameServerStats stats() const;
  FramePrefetchStats prefetchStats() const;
  const std::shared_ptr<FrameServer>& server() const { return m_server; }

  // The idle sweep's closures over this service and its frame server; the playhead frame comes from
  // the editor. Disk work runs off the main thread.
  IdleSweepCoordinator::Closures sweepClosures(std::function<std::int64_t()> playheadFrame);

  // Called when the automatic tier would change.
  std::function<void()> onResolvedTierChanged;

 Q_SIGNALS:
  void hasWorkInFlightChanged();
  void chromaKeyPreviewChanged();

 private:
  struct Engine;
  void build(FrameServer::Parts parts, int hardwareTierIndex);
  RenderPlan makePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) const;
  // Asks the server for the frame at `seconds`, counted in flight until the caller ends it. The answer comes on the
  // server's lane or a render thread (at once when the plan has no frames) with the tier asked for, none when no
  // frame was asked for.
  using RequestAnswer = std::function<void(std::optional<Image>, std::optional<PreviewQuality> tier)>;
  void requestFrame(double seconds, std::int64_t tierReduction, FrameServer::Nearness nearness, RequestAnswer answer);
  void requestEnded();
  void setHasWorkInFlight(bool value);
  void updateWorkTicket();
  // Hands the plan to the server with the sources of the timeline, the clips indexed on the server's lane.
  void handOver(RenderPlan plan, const Timeline& timeline, const QSet<QUuid>& transitionIDs,
                QHash<QUuid, QUrl> assetURLs);

  std::shared_ptr<Engine> m_engine;
  std::shared_ptr<FrameServerRenderer> m_renderer;
  std::shared_ptr<FrameServer> m_server;
  std::shared_ptr<FramePrefetchScheduler> m_scheduler;
  // One thread: plan swaps, requests and teardown reach the server in the order they were made.
  std::unique_ptr<QThreadPool> m_lane;

  PreviewQualitySetting m_qualitySetting = PreviewQualitySetting::fixed(PreviewQuality::half);
  RenderPlan m_plan = RenderPlan::empty();
  // The timeline and the asset files of the sources the server has, when they came from a timeline.
  std::optional<Timeline> m_sourcesTimeline;
  QHash<QUuid, QUrl> m_sourceAssetURLs;
  bool m_sourceFilesChanged = false;
  // What else the plan in place was made from, with that timeline.
  struct PlanInputs {
    QSet<QUuid> transitionIDs;
    std::optional<QUuid> chromaKeyMatteModifierID;
    std::optional<QUuid> chromaKeyBypassModifierID;
    friend bool operator==(const PlanInputs&, const PlanInputs&) = default;
  };
  PlanInputs m_planInputs;
  // The inputs a plan made now from a timeline with these transitions ready would have.
  PlanInputs planInputs(const QSet<QUuid>& transitionIDs) const;
  // The tracks of the last plan made, for the next: an edit builds again only the tracks it changed.
  mutable std::unique_ptr<RenderPlanTrackMemo> m_planMemo = std::make_unique<RenderPlanTrackMemo>();
  // A plan being made ahead by preparePlan, until the next plan made takes or drops it.
  struct PreparedPlan;
  mutable std::shared_ptr<PreparedPlan> m_preparedPlan;
  // The prepared plan when it is of this timeline and these transitions, with its memo taken over; none else.
  std::optional<RenderPlan> takePreparedPlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) const;
  QSizeF m_baseRenderSize;
  bool m_isTornDown = false;
  std::int64_t m_playheadRequestsInFlight = 0;
  QPointer<WorkActivityRegistry> m_workActivity;
  std::shared_ptr<WorkTicket> m_previewWorkTicket;
  bool m_hasWorkInFlight = false;
  std::optional<QUuid> m_chromaKeyMatteModifierID;
  std::optional<QUuid> m_chromaKeyBypassModifierID;
  QHash<PreviewSurfaceID, double> m_surfaceWidthsPixels;
  PreviewQuality m_lastResolvedTier = PreviewQuality::half;
  std::optional<PreviewQuality> m_resolvedTier;
};

}  // namespace vorn
