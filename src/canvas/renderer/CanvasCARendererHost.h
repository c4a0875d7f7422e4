#pragma once

#include "canvas/layers/CanvasObservationDriver.h"
#include "canvas/layers/CanvasOverlayState.h"
#include "canvas/layers/CardLayerPool.h"
#include "canvas/layers/CardSnapshotCache.h"
#include "canvas/renderer/CanvasCAZoomRenderState.h"
#include "canvas/renderer/CanvasCardsCull.h"
#include "canvas/renderer/CanvasCardsReconciler.h"
#include "editor/CanvasCardFidelity.h"
#include "editor/CanvasCardPresentationResolver.h"
#include "editor/ImageZoomBucket.h"
#include "model/Asset.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CanvasCameraBinding;
class CanvasDoodleReconciler;
class CanvasGenerationCardsReconciler;
class CanvasRegionBoardBackdropReconciler;
class CanvasSelectionChromeReconciler;
class CanvasTextCardActionReconciler;
class CanvasCardOverlayContainer;
class CanvasCARenderView;
class CanvasOverlayHitTestContainerView;
class CanvasPerfMonitor;
class CanvasState;
class HardwareProfile;
class ImageThumbnailCache;
class WaveformCache;

// The fidelity a card's snapshot is wanted at: text and notes at full unless dragged; interaction and
// generation ask for full; otherwise the machine's snapshot quality level and the image zoom bucket.
CanvasCardFidelity cardFidelity(const CanvasCard& card, ImageZoomBucket bucket, bool isEditing, bool isDragging,
                                bool isResizing, bool isPreviewing, int snapshotQualityLevel);
// 0 when the live budget is critical, or strained on the entry tier; 2 on the pro and max tiers; else 1.
int snapshotQualityLevel(int hardwareTier, int performanceBudget);
int currentSnapshotQualityLevel(const HardwareProfile& hardware);

// The cards the live overlay shows, by the stacking rule: the card edited inline is pinned; the
// selection, the picked inputs and the hovered card are emphasized, each with its chrome ring (3 for
// selected or picked cards, else 2.25) and following a live drag.
QList<CanvasCard> standardOverlayCards(CanvasState& state);

// The renderer's owner of state for one render view: it follows the canvas state through the
// observation drivers, owns the cards reconciler, the cull and snapshot caches, the layer pool and the
// zoom classes, and runs the apply pass that pushes the current state into the layers. The view, the
// state and the overlay are held weakly. Main thread only.
class CanvasCARendererCoordinator : public QObject {
 public:
  using AssetURLResolver = std::function<std::optional<QUrl>(const QUuid&)>;
  using AssetResolver = std::function<std::optional<Asset>(const QUuid&)>;
  // Chooses the cards drawn live above the layers; the pass draws none while unset.
  using OverlayCardSelector = std::function<QList<CanvasCard>(CanvasState&)>;

  CanvasCARendererCoordinator();
  ~CanvasCARendererCoordinator() override;

  void attach(CanvasState& state, CanvasCARenderView& view);
  void applyCurrent();
  void refreshRegionBoards();
  void tearDown();

  CanvasCardFidelity resolveFidelity(const CanvasCard& card) const;

  // ---- What the host hands down ----
  bool isActive() const { return m_isActive; }
  void setActiveFlag(bool active) { m_isActive = active; }
  // Whether an inactive pass has the pictures of the cards it would show made ahead (on the snapshot cache's turns
  // and the application's pools), changing no layer: the board that becomes active then shows them all at once.
  bool preparesWhileInactive() const { return m_preparesWhileInactive; }
  void setPreparesWhileInactiveFlag(bool prepares) { m_preparesWhileInactive = prepares; }
  CanvasCardEntryAnimation entryAnimation() const { return m_entryAnimation; }
  bool didSetEnvironment() const { return m_didSetEnvironment; }
  // Stores the environment; true when it changed what the pass draws (the resolvers alone do not).
  bool storeEnvironment(AssetURLResolver urlResolver, AssetResolver assetResolver,
                        CanvasCardEntryAnimation entryAnimation, const std::shared_ptr<WaveformCache>& waveformCache);
  // Drops every card raster, drawn or rendering, and runs a pass that asks for them all again.
  void redrawSnapshots();
  // The same for the cards that show the file at `path`, which changed on disk (MediaFileWatch): their layers show
  // the earlier picture until the new one is drawn.
  void redrawCardsOfFile(const QString& path);
  // The machine the snapshot quality, the cards' entry motion and the chrome's lifts scale by, and the cache image
  // snapshots decode through; none: the process's.
  void setMachineServices(HardwareProfile* hardwareProfile, ImageThumbnailCache* imageThumbnails) {
    m_hardwareProfile = hardwareProfile;
    m_imageThumbnails = imageThumbnails;
  }
  const HardwareProfile& hardwareProfile() const;
  void setOverlayCardSelector(OverlayCardSelector selector) { m_overlayCardSelector = std::move(selector); }
  // The live overlay's model; without one the pass keeps no overlay.
  void setOverlayState(CanvasOverlayState* overlayState) { m_overlayState = overlayState; }
  CanvasOverlayState* overlayState() const { return m_overlayState.data(); }
  // The camera the overlay entries were laid out for.
  QPointF overlayEntriesViewportOffset() const { return m_overlayEntriesViewportOffset; }
  double overlayEntriesViewportZoom() const { return m_overlayEntriesViewportZoom; }
  using Presentations = QList<CanvasCardPresentationResolver::Presentation>;
  // The pass's last step: keeps the overlay's entries and live regions in step with the canvas (or,
  // while the camera moves, only scales or translates them) and places the overlay host.
  void updateOverlay(const QList<CanvasCard>& overlayCards, const QSet<QUuid>& overlayIDs,
                     const Presentations& imagePresentations, const Presentations& videoPresentations,
                     const Presentations& audioPresentations, bool generatingUnchanged, ImageZoomBucket bucket);
  // The backing scale used without a window; the main screen's by default.
  void setFallbackBackingScale(std::optional<double> scale) { m_fallbackBackingScale = scale; }

  // ---- Inspection ----
  CanvasCardsReconciler* reconciler() const { return m_reconciler.get(); }
  CanvasRegionBoardBackdropReconciler* regionBoardBackdropReconciler() const {
    return m_regionBoardBackdropReconciler.get();
  }
  CanvasGenerationCardsReconciler* generationReconciler() const { return m_generationReconciler.get(); }
  CanvasDoodleReconciler* doodleReconciler() const { return m_doodleReconciler.get(); }
  CanvasSelectionChromeReconciler* chromeReconciler() const { return m_chromeReconciler.get(); }
  CanvasTextCardActionReconciler* textCardActionReconciler() const { return m_textCardActionReconciler.get(); }
  CardSnapshotCache& snapshotCache() { return *m_snapshotCache; }
  const std::shared_ptr<CardSnapshotCache>& sharedSnapshotCache() const { return m_snapshotCache; }
  CanvasCullCache& cullCache() { return m_cullCache; }
  CardLayerPool& layerPool() { return m_layerPool; }
  const CanvasCAZoomRenderState& zoomRenderState() const { return m_zoomRenderState; }
  // Passes that got past the first checks, and those of them that culled and reconciled the cards.
  int passCount() const { return m_passCount; }
  int cardsPassCount() const { return m_cardsPassCount; }
  bool hasDrivers() const { return m_cameraDriver != nullptr; }

 private:
  double backingScale() const;
  // The monitor the board hands down, while it is on.
  CanvasPerfMonitor* enabledPerfMonitor() const;
  bool zoomNeedsRecull(CanvasState& state, const QSizeF& viewSize) const;
  // What a card's picture is rendered with in this pass.
  CardSnapshotRenderContext renderContext(CanvasState& state, double backingScale) const;
  // The inactive pass: asks for the pictures the first active pass would mount, at the fidelity it will want.
  void prepareSnapshotsWhileInactive();
  // Generation cards, doodles, selection chrome and the text-card button, after the cards pass.
  void applyLayerReconcilers(CanvasState& state, const QList<CanvasCard>& generatingCards,
                             const QList<CanvasCard>& overlayCards, const QHash<QUuid, double>& visualScales,
                             double backingScale);

  std::unique_ptr<CanvasCameraBinding> m_cameraDriver;
  std::unique_ptr<CanvasObservationDriver> m_dragDriver;
  std::unique_ptr<CanvasObservationDriver> m_cardsDriver;
  std::unique_ptr<CanvasObservationDriver> m_strokesDriver;
  std::unique_ptr<CanvasObservationDriver> m_selectionDriver;
  std::unique_ptr<CanvasObservationDriver> m_regionBoardsDriver;
  QPointer<CanvasCARenderView> m_view;
  QPointer<CanvasState> m_state;
  QPointer<CanvasOverlayState> m_overlayState;
  QPointF m_overlayEntriesViewportOffset{0, 0};
  double m_overlayEntriesViewportZoom = 1;
  std::unique_ptr<CanvasCardsReconciler> m_reconciler;
  // The layer reconcilers above and beside the cards; the pass skips any that is missing.
  std::unique_ptr<CanvasRegionBoardBackdropReconciler> m_regionBoardBackdropReconciler;
  std::unique_ptr<CanvasGenerationCardsReconciler> m_generationReconciler;
  std::unique_ptr<CanvasDoodleReconciler> m_doodleReconciler;
  std::unique_ptr<CanvasSelectionChromeReconciler> m_chromeReconciler;
  std::unique_ptr<CanvasTextCardActionReconciler> m_textCardActionReconciler;
  CanvasCullCache m_cullCache;
  std::shared_ptr<CardSnapshotCache> m_snapshotCache;
  CardLayerPool m_layerPool;
  CanvasCAZoomRenderState m_zoomRenderState;
  AssetURLResolver m_assetURLResolver;
  AssetResolver m_assetResolver;
  CanvasCardEntryAnimation m_entryAnimation = CanvasCardEntryAnimation::none;
  std::weak_ptr<WaveformCache> m_waveformCache;
  HardwareProfile* m_hardwareProfile = nullptr;
  ImageThumbnailCache* m_imageThumbnails = nullptr;
  bool m_didSetEnvironment = false;
  bool m_attached = false;
  // A pass asked for by finished snapshots and not yet run: a turn that finishes many snapshots makes one pass.
  bool m_snapshotPassPosted = false;
  bool m_isActive = true;
  bool m_preparesWhileInactive = false;
  qint64 m_dragLogCounter = 0;
  bool m_wasZooming = false;
  QSet<QUuid> m_previousGeneratingIDs;
  QList<CanvasCard> m_frozenOverlayCards;
  OverlayCardSelector m_overlayCardSelector;
  std::optional<double> m_fallbackBackingScale;
  int m_passCount = 0;
  int m_cardsPassCount = 0;
};

// The canvas surface of an open project: the render view with the live overlay slot above it. Its
// setters stand for the surface's inputs; each follows the rules of when a pass runs. The coordinator
// tears down with the host.
class CanvasCARendererHost : public QWidget {
 public:
  CanvasCARendererHost(CanvasState& state, bool isActive, CanvasCardEntryAnimation entryAnimation,
                       QWidget* parent = nullptr);
  ~CanvasCARendererHost() override;

  CanvasCARenderView* renderView() const { return m_view; }
  // The live overlay above the render view: it takes the pointer only inside the overlay's hit-test
  // frames, so presses elsewhere reach the render view.
  CanvasOverlayHitTestContainerView* overlayHitTestContainer() const { return m_overlayHost; }
  CanvasCardOverlayContainer* overlayContainer() const { return m_overlayContainer; }
  CanvasOverlayState& overlayState() { return *m_overlayState; }
  CanvasCARendererCoordinator& coordinator() { return *m_coordinator; }

  // Becoming active runs a pass at once; while inactive the pass changes nothing on screen.
  void setActive(bool active);
  // While inactive, the cards' pictures are made ahead (off by default): the owner turns it on once what the canvas
  // holds has settled (its project loaded), so that a later activation finds them all drawn.
  void setPreparesWhileInactive(bool prepares);
  // The entry animation and the waveform cache run a pass when they change. A change of the resolvers alone runs
  // none, but their arrival redraws the cards drawn before it, which have no media.
  void setEntryAnimation(CanvasCardEntryAnimation animation);
  void setWaveformCache(const std::shared_ptr<WaveformCache>& cache);
  void setAssetResolvers(CanvasCARendererCoordinator::AssetURLResolver urlResolver,
                         CanvasCARendererCoordinator::AssetResolver assetResolver);
  // The machine and the image cache the surface draws by; none: the process's.
  void setMachineServices(HardwareProfile* hardwareProfile, ImageThumbnailCache* imageThumbnails) {
    m_coordinator->setMachineServices(hardwareProfile, imageThumbnails);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void update();

  QPointer<CanvasState> m_state;
  std::unique_ptr<CanvasCARendererCoordinator> m_coordinator;
  CanvasCARenderView* m_view = nullptr;
  CanvasOverlayState* m_overlayState = nullptr;
  CanvasOverlayHitTestContainerView* m_overlayHost = nullptr;
  CanvasCardOverlayContainer* m_overlayContainer = nullptr;
  bool m_isActive = true;
  bool m_preparesWhileInactive = false;
  CanvasCardEntryAnimation m_entryAnimation = CanvasCardEntryAnimation::none;
  std::shared_ptr<WaveformCache> m_waveformCache;
  CanvasCARendererCoordinator::AssetURLResolver m_assetURLResolver;
  CanvasCARendererCoordinator::AssetResolver m_assetResolver;
};

}  // namespace vorn
