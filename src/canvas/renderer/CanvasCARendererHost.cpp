/*
 * Draws the card canvas by running one synchronous pass that reads CanvasState and pushes the
 * result into layer reconcilers and a live-view overlay. The coordinator's observation drivers,
 * view callbacks and finished snapshots lead to applyCurrent, which applies the camera, culls the
 * cards, reconciles the layers and then positions the overlay. The pass splits the cards into
 * generating cards, overlay cards and snapshot layers, and excludes the first two groups from the
 * cull. The cull cache, the frozen overlay list and the camera of the last overlay layout carry
 * over between passes. The host widget owns the coordinator and must tear it down before its child
 * views go.
 */
#include "canvas/renderer/CanvasCARendererHost.h"

#include "canvas/layers/CanvasDoodleReconciler.h"
#include "canvas/layers/CanvasGenerationCardsReconciler.h"
#include "canvas/layers/CanvasRegionBoardBackdropReconciler.h"
#include "canvas/layers/CanvasSelectionChromeReconciler.h"
#include "canvas/layers/CanvasTextCardActionReconciler.h"

#include "canvas/layers/CanvasOverlayPositioner.h"
#include "canvas/layers/CanvasOverlayStacking.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCameraBinding.h"
#include "canvas/renderer/CanvasCardOverlayContainer.h"
#include "canvas/renderer/CanvasOverlayHitTestContainerView.h"
#include "editor/CanvasCardPresentationResolver.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "editor/WaveformCache.h"
#include "media/CacheBudgetCoordinator.h"
#include "media/CanvasPerfMonitor.h"
#include "media/HardwareProfile.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace vorn {

namespace {

const char* const kWarmLinenKey = "DebugCanvasAppearance.warmLinenCanvasEnabled";

bool isTextLike(CardKind kind) { return kind == CardKind::text || kind == CardKind::stickyNote; }
bool isSound(CardKind kind) { return kind == CardKind::audio || kind == CardKind::music; }

// A failed generation does not count here, so a failed card stays in the ordinary cards pass;
// cardFidelity is where it gets special treatment.
bool isGenerating(const CanvasCard& card) {
  return card.metadata.generationPhase &&
         card.metadata.generationPhase->kind == CanvasCardMetadata::GenerationPhase::Kind::generating;
}

// The coordinator's machine, or the process's once the coordinator is gone.
const HardwareProfile& rendererHardware(const QPointer<CanvasCARendererCoordinator>& coordinator) {
  return coordinator ? coordinator->hardwareProfile() : HardwareProfile::shared();
}

}  // namespace

// The order of the tests is the priority. Text-like cards are settled first, then interaction,
// then the generation phase, and only then hardware quality and zoom, so a generating card stays
// full even at quality level 0. For example, an idle image in the full bucket gets high at level 1
// or 2 but standard at level 0.
CanvasCardFidelity cardFidelity(const CanvasCard& card, ImageZoomBucket bucket, bool isEditing, bool isDragging,
                                bool isResizing, bool isPreviewing, int qualityLevel) {
  if (isTextLike(card.kind)) return isDragging ? CanvasCardFidelity::standard : CanvasCardFidelity::full;
  // A sound card is full as soon as it is dragged, but at rest only while it is being edited.
  // Resizing and previewing ask for full in both cases.
  const bool interactionWantsFull = isDragging ? (isResizing || isPreviewing || isSound(card.kind))
                                               : (isResizing || isPreviewing || (isSound(card.kind) && isEditing));
  if (interactionWantsFull) return CanvasCardFidelity::full;
  using Kind = CanvasCardMetadata::GenerationPhase::Kind;
  const auto& phase = card.metadata.generationPhase;
  if (phase && (phase->kind == Kind::generating || phase->kind == Kind::failed)) return CanvasCardFidelity::full;
  if (qualityLevel == 0) return CanvasCardFidelity::standard;
  return bucket == ImageZoomBucket::full ? CanvasCardFidelity::high : CanvasCardFidelity::standard;
}

// Returns 0, 1 or 2. A critical budget gives 0 on every tier, and a strained one lowers only the
// entry tier, so a pro machine under strain still gets 2 while an entry machine gets 0. The
// arguments are plain ints that must hold the values of the two HardwareProfile enums.
int snapshotQualityLevel(int hardwareTier, int performanceBudget) {
  using Tier = HardwareProfile::HardwareTier;
  using Budget = HardwareProfile::PerformanceBudget;
  if (performanceBudget == static_cast<int>(Budget::critical)) return 0;
  if (hardwareTier == static_cast<int>(Tier::entry) && performanceBudget == static_cast<int>(Budget::strained)) {
    return 0;
  }
  if (hardwareTier == static_cast<int>(Tier::pro) || hardwareTier == static_cast<int>(Tier::max)) return 2;
  return 1;
}

// Reads the tier and budget on each call, so a changed budget takes effect the next time a
// fidelity is worked out.
int currentSnapshotQualityLevel(const HardwareProfile& profile) {
  return snapshotQualityLevel(static_cast<int>(profile.tier()), static_cast<int>(profile.performanceBudget()));
}

// Collects what CanvasOverlayStacking needs to choose the cards drawn live: the edited card as
// pinned, the selected, picked and hovered cards as emphasized, and world rectangles for dragged
// cards and for selection rings. The host installs this function as the coordinator's overlay card
// selector.
QList<CanvasCard> standardOverlayCards(CanvasState& state) {
  const CanvasInteractionStore& store = state.interactionStore();
  QSet<QUuid> pinned;
  if (store.editingCardID()) pinned.insert(*store.editingCardID());
  QSet<QUuid> picked;
  if (state.inputSelection()) {
    for (const QUuid& id : state.inputSelection()->picked) picked.insert(id);
  }
  QSet<QUuid> emphasized = store.selection() + picked;
  if (state.hoveredHostObservation()) emphasized.insert(*state.hoveredHostObservation());
  const QSet<QUuid>& dragging = store.draggingCardIDs();
  const QSizeF delta = store.liveDragWorldDelta();
  // A card that is held but has not moved yet gets no drag rectangle.
  const bool moved = delta.width() != 0 || delta.height() != 0;
  QHash<QUuid, QRectF> dragRects;
  QHash<QUuid, QRectF> chromeRects;
  for (const CanvasCard& card : state.cards()) {
    const bool isDragged = dragging.contains(card.id);
    if (!isDragged && !emphasized.contains(card.id)) continue;
    // worldPosition is the centre of the card, so half the size is taken off to reach the top left
    // corner.
    QRectF rect(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                card.worldSize.width, card.worldSize.height);
    if (isDragged) rect.translate(delta.width(), delta.height());
    if (isDragged && moved) dragRects.insert(card.id, rect);
    if (emphasized.contains(card.id)) {
      // The rectangle grows by half the ring on each side. A selected card 100 wide becomes 103
      // wide, and one that is only hovered becomes 102.25 wide.
      const double ring = store.selection().contains(card.id) || picked.contains(card.id) ? 3 : 2.25;
      chromeRects.insert(card.id, rect.adjusted(-ring / 2, -ring / 2, ring / 2, ring / 2));
    }
  }
  return CanvasOverlayStacking::overlayCards(state.cards(), pinned, emphasized, dragRects, chromeRects);
}

// ---- Coordinator ----------------------------------------------------------------------------------------

CanvasCARendererCoordinator::CanvasCARendererCoordinator() : m_snapshotCache(std::make_shared<CardSnapshotCache>()) {
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this,
          &CanvasCARendererCoordinator::redrawCardsOfFile);
}

// The host tears down explicitly as well. A second run finds m_attached false and the drivers
// gone, so the cache purge is posted once per attach.
CanvasCARendererCoordinator::~CanvasCARendererCoordinator() { tearDown(); }

// Connects the state and view to this coordinator. The reconcilers are built on the view's layers
// first and the drivers come last, so a driver's callback finds the whole set in place. It must
// run on the main thread.
void CanvasCARendererCoordinator::attach(CanvasState& state, CanvasCARenderView& view) {
  assertMainThread();
  m_state = &state;
  m_view = &view;
  m_attached = true;
  view.setInteractionState(&state);
  CacheBudgetCoordinator::shared().registerCache(m_snapshotCache);

  // The callbacks are stored in the state, the view and the drivers, so they hold a QPointer that
  // turns null with the coordinator instead of a raw this.
  QPointer<CanvasCARendererCoordinator> self(this);
  const auto apply = [self] {
    if (self) self->applyCurrent();
  };
  state.onInlineEditingDidChange = apply;
  view.onFrameInWindowChange = [self](const QRect& frame) {
    if (self && self->m_state) self->m_state->canvasFrameInWindow = frame;
  };
  view.onLayout = apply;
  view.onInteractionVisualStateChange = apply;

  CanvasCardsReconciler::Policies policies;
  policies.fidelity = [self](const CanvasCard& card) {
    // Once the coordinator is gone there is no zoom bucket or interaction to ask about, so the
    // card is treated as idle in the standard bucket.
    return self ? self->resolveFidelity(card)
                : cardFidelity(card, ImageZoomBucket::standard, false, false, false, false,
                               currentSnapshotQualityLevel(rendererHardware(self)));
  };
  policies.entryAnimationIsEnabled = [self](CanvasCardEntryAnimation animation) {
    return CanvasCardsReconciler::isEntryAnimationEnabled(animation, rendererHardware(self));
  };
  policies.mediaQuality = [](const CanvasCard&) { return CardSnapshotMediaQuality::standard; };
  // Merges bursts of finished snapshots: the first one posts a zero-delay pass and the others see
  // the flag already set. Ten pictures that finish before the timer fires cost one pass, not ten.
  policies.snapshotReadyHandler = [self] {
    if (!self || std::exchange(self->m_snapshotPassPosted, true)) return;
    QTimer::singleShot(0, self, [self] {
      if (!self) return;
      // Cleared before the pass, so a snapshot that becomes ready during applyCurrent can post
      // another one. The m_attached test covers a tearDown between posting and firing.
      self->m_snapshotPassPosted = false;
      if (self->m_attached) self->applyCurrent();
    });
  };
  policies.isDimmed = [self](const CanvasCard& card) {
    return self && self->m_state && self->m_state->isDimmedForInputSelection(card);
  };
  m_reconciler = std::make_unique<CanvasCardsReconciler>(view.cardsLayer(), view.dragProxyLayer(), *m_snapshotCache,
                                                         m_layerPool, std::move(policies));
  m_regionBoardBackdropReconciler = std::make_unique<CanvasRegionBoardBackdropReconciler>(view.regionBoardsLayer());
  m_generationReconciler = std::make_unique<CanvasGenerationCardsReconciler>(view.generationLayer());
  m_doodleReconciler = std::make_unique<CanvasDoodleReconciler>(view.doodleLayer());
  m_chromeReconciler =
      std::make_unique<CanvasSelectionChromeReconciler>(view.marqueeLayer(), view.selectionChromeLayer());
  // Passed as functions rather than values, so the chrome reconciler can read the current hardware
  // budget whenever it needs it.
  m_chromeReconciler->setEffectsBudget({[self] { return rendererHardware(self).effectsIntensity(); },
                                        [self] { return rendererHardware(self).isUnconstrained(); }});
  m_textCardActionReconciler = std::make_unique<CanvasTextCardActionReconciler>(view.textCardActionLayer());
  // The turning generation cards (and every other canvas animation) need no more than 60 frames a second.
  view.setMaximumAnimationFrameRate(60);

  // These five drivers share the full pass. The region boards driver below refreshes just its own
  // layer, because a board change alone needs no cull or card reconcile.
  m_cameraDriver = std::make_unique<CanvasCameraBinding>(state, apply);
  m_dragDriver = CanvasDragStateBinding::makeDriver(state, apply);
  m_cardsDriver = CanvasCardsBinding::makeDriver(state, apply);
  m_strokesDriver = CanvasStrokesBinding::makeDriver(state, apply);
  m_selectionDriver = CanvasSelectionBinding::makeDriver(state, apply);
  m_regionBoardsDriver = CanvasRegionBoardsBinding::makeDriver(state, [self] {
    if (self) self->refreshRegionBoards();
  });
}

// Called from the boards driver and from each active pass, since the zoom is one of its inputs. It
// does not test m_isActive, so a board change is reconciled on an inactive canvas too.
void CanvasCARendererCoordinator::refreshRegionBoards() {
  if (!m_state || !m_regionBoardBackdropReconciler) return;
  m_regionBoardBackdropReconciler->reconcile(m_state->displayedRegionBoards(), m_state->selectedRegionBoardID(),
                                             m_state->activeRegionBoardID(), m_state->viewportZoom());
}

// Takes apart what attach built, in an order that cuts off callers first: the drivers are stopped
// before any reconciler is destroyed, and the state and view pointers are cleared last because the
// steps above still use them. Each step tests for null, so it also works when attach was never
// called.
void CanvasCARendererCoordinator::tearDown() {
  if (m_state) m_state->onInlineEditingDidChange = nullptr;
  if (m_attached) {
    m_attached = false;
    // The cache may still be finishing a render; empty it after this turn.
    std::shared_ptr<CardSnapshotCache> cache = m_snapshotCache;
    // The lambda holds a shared_ptr, which keeps the cache alive until the timer fires even if the
    // coordinator has been destroyed by then.
    QTimer::singleShot(0, cache.get(), [cache] { cache->purge(); });
  }
  // The cast gives the braced list a single element type, which a range-based for over it
  // requires.
  for (CanvasObservationDriver* driver :
       {static_cast<CanvasObservationDriver*>(m_cameraDriver.get()), m_dragDriver.get(), m_cardsDriver.get(),
        m_strokesDriver.get(), m_selectionDriver.get(), m_regionBoardsDriver.get()}) {
    if (driver) driver->stop();
  }
  m_cameraDriver.reset();
  m_dragDriver.reset();
  m_cardsDriver.reset();
  m_strokesDriver.reset();
  m_selectionDriver.reset();
  m_regionBoardsDriver.reset();
  m_reconciler.reset();
  m_regionBoardBackdropReconciler.reset();
  m_generationReconciler.reset();
  m_doodleReconciler.reset();
  m_chromeReconciler.reset();
  m_textCardActionReconciler.reset();
  if (m_view) {
    m_view->onFrameInWindowChange = nullptr;
    m_view->onLayout = nullptr;
    m_view->onInteractionVisualStateChange = nullptr;
    m_view->tearDownInteraction();
  }
  m_view = nullptr;
  m_state = nullptr;
}

// Stores the new values and returns whether a pass is needed. The first call returns true; later
// ones do so when the entry animation or the waveform cache differs. New resolvers do not affect
// the result, which is why the host calls redrawSnapshots itself when one arrives.
bool CanvasCARendererCoordinator::storeEnvironment(AssetURLResolver urlResolver, AssetResolver assetResolver,
                                                   CanvasCardEntryAnimation entryAnimation,
                                                   const std::shared_ptr<WaveformCache>& waveformCache) {
  // The stored cache is a weak pointer. If it was never set, or its cache has died, it locks to
  // null and counts as the same as a null argument.
  const bool sameCache =
      waveformCache == m_waveformCache.lock() && (waveformCache != nullptr || m_waveformCache.expired());
  const bool needsApply = !(m_didSetEnvironment && entryAnimation == m_entryAnimation && sameCache);
  m_didSetEnvironment = true;
  m_assetURLResolver = std::move(urlResolver);
  m_assetResolver = std::move(assetResolver);
  m_entryAnimation = entryAnimation;
  m_waveformCache = waveformCache;
  return needsApply;
}

const HardwareProfile& CanvasCARendererCoordinator::hardwareProfile() const {
  return HardwareProfile::orShared(m_hardwareProfile);
}

// Drops the pictures from the cache and then from the reconciler, so that neither can hand back an
// old one, and runs a pass. On an inactive canvas that pass only prepares snapshots, or does
// nothing if preparing is off.
void CanvasCARendererCoordinator::redrawSnapshots() {
  m_snapshotCache->discardAll();
  if (m_reconciler) m_reconciler->forgetSnapshots();
  // Without this the pass would keep the cards of the last cull when the camera has not moved.
  m_cullCache.key.reset();
  applyCurrent();
}

// The narrow form of redrawSnapshots, run when a watched file changes. It resolves each card's
// asset to a path and compares, so several cards that show the same file are redrawn in one pass,
// and a file that no card uses costs no pass.
void CanvasCARendererCoordinator::redrawCardsOfFile(const QString& path) {
  if (!m_state || !m_reconciler || !m_assetURLResolver) return;
  QSet<QUuid> showing;
  for (const CanvasCard& card : m_state->cards()) {
    if (card.assetID.isNull()) continue;
    const std::optional<QUrl> url = m_assetURLResolver(card.assetID);
    if (url && MediaFileWatch::pathOf(*url) == path) showing.insert(card.id);
  }
  if (showing.isEmpty()) return;
  m_snapshotCache->discardCards(showing);
  m_reconciler->forgetSnapshots(showing);
  // The camera has not moved, so the old key could let canSkipCardsPass skip the very pass that
  // has to redraw these cards.
  m_cullCache.key.reset();
  applyCurrent();
}

// Gathers the interaction flags for one card and leaves the choice to cardFidelity. The
// reconciler's policy and the inactive preparation both come through here, so they ask for the
// same fidelity in the same situation.
CanvasCardFidelity CanvasCARendererCoordinator::resolveFidelity(const CanvasCard& card) const {
  bool editing = false;
  bool dragging = false;
  bool resizing = false;
  if (m_state && m_state->hasInteractionStore()) {
    const CanvasInteractionStore& store = m_state->interactionStore();
    // Comparing an empty optional with an id gives false, so no separate test is needed when
    // nothing is being edited.
    editing = store.editingCardID() == card.id;
    dragging = store.draggingCardIDs().contains(card.id);
    resizing = store.resizingCardID() == card.id;
  }
  const bool previewing = m_state && m_state->previewingCardID() == card.id;
  return cardFidelity(card, m_zoomRenderState.currentImageZoomBucket, editing, dragging, resizing, previewing,
                      currentSnapshotQualityLevel(hardwareProfile()));
}

// Returns null both when there is no monitor and when it is switched off, so a single null test in
// the pass covers both.
CanvasPerfMonitor* CanvasCARendererCoordinator::enabledPerfMonitor() const {
  if (!m_view) return nullptr;
  CanvasPerfMonitor* monitor = CanvasEnvironment::of(m_view).canvasPerfMonitor;
  return monitor && monitor->isEnabled() ? monitor : nullptr;
}

// The view's own ratio counts only once its window has a native handle. Before that the value
// comes from the configured fallback, then the primary screen, then 2.0.
double CanvasCARendererCoordinator::backingScale() const {
  if (m_view && m_view->window() && m_view->window()->windowHandle()) return m_view->devicePixelRatioF();
  if (m_fallbackBackingScale) return *m_fallbackBackingScale;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
  return 2.0;
}

// Tells whether a zoom has exposed world area outside the rectangle of the last cull. If that cull
// covered x from 0 to 2000 and the view now shows -100 to 1900, the answer is true. Without a
// recorded cull rectangle or a visible one it answers false.
bool CanvasCARendererCoordinator::zoomNeedsRecull(CanvasState& state, const QSizeF& viewSize) const {
  if (m_cullCache.cullRect.isNull()) return false;
  const QRectF visible = cullVisibleWorldRect(state.viewportZoom(), state.viewportOffset(), viewSize);
  if (visible.isNull()) return false;
  return !m_cullCache.cullRect.contains(visible);
}

CardSnapshotRenderContext CanvasCARendererCoordinator::renderContext(CanvasState& state, double backingScale) const {
  CardSnapshotRenderContext context;
  context.canvasState = &state;
  context.lod = m_zoomRenderState.currentLOD;
  context.backingScale = backingScale;
  // An unset resolver is replaced by one that finds nothing, so code that uses the context can
  // call it without testing it first.
  context.assetURLResolver =
      m_assetURLResolver ? m_assetURLResolver : AssetURLResolver([](const QUuid&) { return std::optional<QUrl>(); });
  context.assetResolver =
      m_assetResolver ? m_assetResolver : AssetResolver([](const QUuid&) { return std::optional<Asset>(); });
  context.waveformCache = m_waveformCache;
  context.hardwareProfile = m_hardwareProfile;
  context.imageThumbnails = m_imageThumbnails;
  return context;
}

// Requests the pictures that the first active pass will want, without touching any layer. It
// dereferences m_state and m_view, so it relies on applyCurrent having checked them. An unsized
// view or an empty board leaves nothing to prepare.
void CanvasCARendererCoordinator::prepareSnapshotsWhileInactive() {
  CanvasState& state = *m_state;
  const QSizeF viewSize = QSizeF(m_view->size());
  if (viewSize.isEmpty() || state.cards().isEmpty()) return;
  // The zoom classes the first active pass steps to for this camera, so that its fidelities are the ones asked for
  // here and it finds each picture it wants.
  m_zoomRenderState.update(state.isZooming(), state.viewportZoom(), state.viewportOffset(),
                           state.zoomGestureStartAnchor.value_or(QPointF(0, 0)));
  // The cards it would draw as layers: generating cards and those drawn live above the layers have looks of their own.
  QSet<QUuid> excludedIDs;
  for (const CanvasCard& card : state.cards()) {
    if (isGenerating(card)) excludedIDs.insert(card.id);
  }
  if (m_overlayCardSelector) {
    for (const CanvasCard& card : m_overlayCardSelector(state)) excludedIDs.insert(card.id);
  }
  // No cull cache: the first active pass culls afresh, as it would have.
  const QList<CanvasCard> visible = cullVisibleCards(state, false, false, nullptr, excludedIDs, viewSize);
  const CardSnapshotRenderContext context = renderContext(state, backingScale());
  // A picture already made, or already on its way, is not asked for again.
  for (const CanvasCard& card : visible) {
    m_snapshotCache->requestRender(card, resolveFidelity(card), CardSnapshotMediaQuality::standard, context, {});
  }
}

// The single entry point for redrawing. It may be called at any time on the main thread: before
// attach and after tearDown it returns at once, and while inactive it at most prepares snapshots.
void CanvasCARendererCoordinator::applyCurrent() {
  assertMainThread();
  if (!m_view || !m_state || !m_reconciler) return;
  if (!m_isActive) {
    if (m_preparesWhileInactive) prepareSnapshotsWhileInactive();
    return;
  }
  QElapsedTimer passTimer;
  passTimer.start();
  CanvasState& state = *m_state;
  CanvasCARenderView& view = *m_view;
  ++m_passCount;
  // The performance read-out counts this pass, its grid, cull and layers while it is on.
  CanvasPerfMonitor* perf = enabledPerfMonitor();
  if (perf) ++perf->counters().hostBodies;

  // Drag sampling for the logs.
  CanvasInteractionStore& store = state.interactionStore();
  const QSet<QUuid> draggingIDs = store.draggingCardIDs();
  const QSizeF dragDelta = store.liveDragWorldDelta();
  // Either sign is enough: cards that are held, or a drag offset that is not zero.
  const bool isDragging = !draggingIDs.isEmpty() || dragDelta.width() != 0 || dragDelta.height() != 0;
  if (isDragging) {
    ++m_dragLogCounter;
    // Logs the first pass of a drag and then each fifteenth, so samples 1, 15, 30 and so on. The
    // counter returns to zero on the first pass without a drag.
    if (m_dragLogCounter == 1 || m_dragLogCounter % 15 == 0) {
      qCDebug(logCanvas, "CARenderer.applyCurrent drag begin sample=%lld dragged=%lld dx=%f dy=%f cards=%lld",
              static_cast<long long>(m_dragLogCounter), static_cast<long long>(draggingIDs.size()), dragDelta.width(),
              dragDelta.height(), static_cast<long long>(state.cards().size()));
    }
  } else if (m_dragLogCounter != 0) {
    qCDebug(logCanvas, "CARenderer.applyCurrent drag cleared samples=%lld", static_cast<long long>(m_dragLogCounter));
    m_dragLogCounter = 0;
  }

  // Camera, zoom classes, grid.
  const QSizeF viewSize = QSizeF(view.size());
  view.applyCamera(state.viewportZoom(), state.viewportOffset(), viewSize);
  const QPointF anchor = state.zoomGestureStartAnchor.value_or(QPointF(0, 0));
  // Must come before the grid, the cull and the overlay, because they read the gesture anchor, the
  // level of detail and the zoom bucket that this call updates.
  m_zoomRenderState.update(state.isZooming(), state.viewportZoom(), state.viewportOffset(), anchor);
  const double scale = backingScale();
  // Read on every active pass, so a changed setting shows with the next one. A missing key means
  // the studio palette.
  const bool warmLinen = QSettings().value(QString::fromLatin1(kWarmLinenKey), false).toBool();
  view.gridLayer()->update(state.viewportZoom(), state.viewportOffset(), viewSize, std::max(scale, 1.0),
                           warmLinen ? CanvasAppearancePalette::warmLinen : CanvasAppearancePalette::studio,
                           state.isZooming(), m_zoomRenderState.gestureStartAnchor);
  if (perf) ++perf->counters().backdropBodies;
  refreshRegionBoards();

  // The hover lift: every card drawn at a scale other than 1; the media regions that want live views.
  QHash<QUuid, double> visualScales;
  Presentations imagePresentations;
  Presentations videoPresentations;
  Presentations audioPresentations;
  for (const auto& presentation :
       CanvasCardPresentationResolver::resolveAll(CanvasCardPresentationResolver::input(state))) {
    // Recorded before the media test below, so a lifted card without a media region still gets its
    // scale in the layers and the chrome.
    if (presentation.visualScale != 1.0) visualScales.insert(presentation.card.id, presentation.visualScale);
    if (!presentation.shouldRenderMediaRegion) continue;
    switch (presentation.card.kind) {
      case CardKind::image:
        imagePresentations.append(presentation);
        break;
      case CardKind::video:
        videoPresentations.append(presentation);
        break;
      case CardKind::audio:
      case CardKind::music:
        audioPresentations.append(presentation);
        break;
      case CardKind::text:
      case CardKind::stickyNote:
        break;
    }
  }

  // Generating cards and the overlay.
  QList<CanvasCard> generatingCards;
  QSet<QUuid> generatingIDs;
  for (const CanvasCard& card : state.cards()) {
    if (!isGenerating(card)) continue;
    generatingCards.append(card);
    generatingIDs.insert(card.id);
  }
  // Compares the ids only. Progress within a running generation leaves this true, while a card
  // that starts or stops generating makes it false and unfreezes the overlay below.
  const bool generatingUnchanged = generatingIDs == m_previousGeneratingIDs;
  m_previousGeneratingIDs = generatingIDs;

  // During a drag, zoom, pan or resize the overlay keeps the cards from the last pass that chose
  // them afresh, so hovering or overlapping cards do not switch between live view and layer
  // halfway through the gesture.
  const bool gestureFreezesOverlay =
      !draggingIDs.isEmpty() || state.isZooming() || state.isPanning() || store.resizingCardID().has_value();
  QList<CanvasCard> overlayCards;
  if (generatingUnchanged && gestureFreezesOverlay) {
    overlayCards = m_frozenOverlayCards;
  } else {
    overlayCards = m_overlayCardSelector ? m_overlayCardSelector(state) : QList<CanvasCard>();
    m_frozenOverlayCards = overlayCards;
  }
  QSet<QUuid> overlayIDs;
  for (const CanvasCard& card : overlayCards) overlayIDs.insert(card.id);
  // Left out of the cull because the generation layer or the overlay draws them; otherwise they
  // would appear twice.
  const QSet<QUuid> excludedIDs = generatingIDs + overlayIDs;

  // The cards pass, unless the camera stays within what the last cull covered.
  const bool zoomJustStarted = state.isZooming() && !m_wasZooming;
  bool runCardsPass = true;
  // Three outcomes. An unchanged camera and board skip the pass. In a zoom already under way it is
  // skipped too, unless the view has left the culled area, the set of generating cards changed, or
  // cards are being dragged or resized. In other cases, including the first frame of a zoom, it
  // runs.
  if (canSkipCardsPass(state, m_cullCache.key, viewSize)) {
    runCardsPass = false;
  } else if (state.isZooming() && !zoomJustStarted) {
    if (zoomNeedsRecull(state, viewSize)) {
      // Clearing the key makes cullVisibleCards cull again instead of reusing the result that no
      // longer covers the view.
      m_cullCache.key.reset();
    } else {
      runCardsPass = !generatingUnchanged || !draggingIDs.isEmpty() || store.resizingCardID().has_value();
    }
  }
  if (runCardsPass) {
    ++m_cardsPassCount;
    QElapsedTimer reconcileTimer;
    reconcileTimer.start();
    const QList<CanvasCard> visible =
        cullVisibleCards(state, state.isPanning(), state.isZooming(), &m_cullCache, excludedIDs, viewSize);
    if (perf) {
      perf->recordCullQuery(reconcileTimer.nsecsElapsed() / 1.0e6);
      perf->setCardCounts(static_cast<int>(visible.size()), static_cast<int>(state.cards().size()));
      ++perf->counters().cullCacheMisses;
      perf->counters().cardBodies += static_cast<int>(visible.size());
    }
    const CardSnapshotRenderContext context = renderContext(state, scale);
    m_reconciler->reconcile(visible, draggingIDs, context, state.hoveredHostObservation(), visualScales,
                            m_entryAnimation, state.cardsVersion(), dragDelta);
    if (isDragging) {
      const double reconcileMs = reconcileTimer.nsecsElapsed() / 1.0e6;
      if (m_dragLogCounter == 1 || m_dragLogCounter % 15 == 0 || reconcileMs > 8.0) {
        qCDebug(logCanvas,
                "CARenderer.cardsReconcile drag visible=%lld excluded=%lld reconcileMs=%f skipSnapshot=false",
                static_cast<long long>(visible.size()), static_cast<long long>(excludedIDs.size()), reconcileMs);
      }
    }
    // Sticky notes drawn live still want their snapshot ready for when they return to the layers.
    for (const CanvasCard& card : overlayCards) {
      if (card.kind != CardKind::stickyNote) continue;
      // The same choice that cardFidelity makes for a text-like card, so the picture stored here
      // matches the one the cards pass will look for later.
      const CanvasCardFidelity fidelity =
          draggingIDs.contains(card.id) ? CanvasCardFidelity::standard : CanvasCardFidelity::full;
      m_snapshotCache->requestRender(card, fidelity, CardSnapshotMediaQuality::standard, context, {});
    }
  }

  if (perf && !runCardsPass) ++perf->counters().cullCacheHits;

  // Runs even when the cards pass was skipped, because the selection chrome, the generating cards
  // and the text card button still have to follow the camera and the drag.
  applyLayerReconcilers(state, generatingCards, overlayCards, visualScales, scale);
  if (perf) {
    ++perf->counters().layerBodies;
    if (!state.isZooming() && m_doodleReconciler) ++perf->counters().doodleBodies;
  }

  if (isDragging) {
    const double elapsedMs = passTimer.nsecsElapsed() / 1.0e6;
    if (m_dragLogCounter == 1 || m_dragLogCounter % 15 == 0 || elapsedMs > 12.0) {
      qCDebug(logCanvas,
              "CARenderer.applyCurrent drag afterChrome sample=%lld elapsedMs=%f overlayCards=%lld chromeCards=%lld",
              static_cast<long long>(m_dragLogCounter), elapsedMs, static_cast<long long>(overlayCards.size()),
              static_cast<long long>(state.displayedSelectionIDs().size()));
    }
  }
  updateOverlay(overlayCards, overlayIDs, imagePresentations, videoPresentations, audioPresentations,
                generatingUnchanged, m_zoomRenderState.currentImageZoomBucket);
  // Stored last, so that the next pass can recognise the first frame of a zoom by comparing with
  // this one.
  m_wasZooming = state.isZooming();
}

// Feeds the layers that do not depend on the cull. Cards in the overlay are left out of the
// selected, picked and hovered chrome and of the text card button.
void CanvasCARendererCoordinator::applyLayerReconcilers(CanvasState& state, const QList<CanvasCard>& generatingCards,
                                                        const QList<CanvasCard>& overlayCards,
                                                        const QHash<QUuid, double>& visualScales, double backingScale) {
  CanvasInteractionStore& store = state.interactionStore();
  const QSet<QUuid>& draggingIDs = store.draggingCardIDs();
  QSet<QUuid> overlayIDs;
  for (const CanvasCard& card : overlayCards) overlayIDs.insert(card.id);

  if (m_generationReconciler) {
    QSet<QUuid> dimmed;
    for (const CanvasCard& card : generatingCards) {
      if (state.isDimmedForInputSelection(card)) dimmed.insert(card.id);
    }
    m_generationReconciler->reconcile(generatingCards, draggingIDs, store.liveDragWorldDelta(), backingScale, dimmed);
  }
  // The board draws the strokes itself, so the pass hands over none and the doodle layer stays empty.
  if (!state.isZooming() && m_doodleReconciler) m_doodleReconciler->reconcile({}, state.activeStrokeID());

  const QList<QUuid> picked = state.inputSelection() ? state.inputSelection()->picked : QList<QUuid>();
  const std::optional<QUuid>& hoveredID = state.hoveredHostObservation();
  if (m_chromeReconciler) {
    CanvasSelectionChromeReconciler::Input input;
    input.marqueeRect = state.marqueeRect();
    input.isPickingInputs = state.inputSelection().has_value();
    const QSet<QUuid> selection = state.displayedSelectionIDs();
    for (const CanvasCard& card : state.cards()) {
      if (selection.contains(card.id) && !overlayIDs.contains(card.id)) input.selectedCards.append(card);
    }
    // Keeps the order in which the inputs were picked, unlike the selected cards above, which
    // follow the board's order. An id whose card no longer exists is skipped.
    for (const QUuid& id : picked) {
      if (overlayIDs.contains(id)) continue;
      const auto index = state.cardIndex().constFind(id);
      if (index != state.cardIndex().cend()) input.inputCards.append(state.cards().at(*index));
    }
    input.draggingCardIDs = draggingIDs;
    // The hover outline is for a card with no stronger mark: not in the overlay, not picked, not
    // dragged and not selected. While a marquee is being drawn, its preview selection takes the
    // place of the stored one in this test.
    if (hoveredID && !overlayIDs.contains(*hoveredID) && !picked.contains(*hoveredID) &&
        !draggingIDs.contains(*hoveredID) &&
        !store.marqueePreviewSelection().value_or(store.selection()).contains(*hoveredID)) {
      input.hoveredCard = state.card(*hoveredID);
    }
    input.hoveredCardID = hoveredID;
    input.viewportOffset = state.viewportOffset();
    input.zoom = state.effectiveZoom();
    input.liveDragDelta = store.liveDragWorldDelta();
    input.visualScales = visualScales;
    input.isCameraMoving = state.isZooming() || state.isPanning();
    m_chromeReconciler->apply(input);
  }

  if (m_textCardActionReconciler) {
    CanvasTextCardActionReconciler::Input input;
    // The button is offered only on a still canvas with the select tool. The input is applied even
    // when no card qualifies, with its card left empty, so that a button shown earlier does not
    // linger.
    const bool still = !state.isPanning() && !state.isZooming() && draggingIDs.isEmpty() &&
                       state.activeTool() == CanvasState::CanvasTool::select;
    if (still && hoveredID && !overlayIDs.contains(*hoveredID)) {
      const std::optional<CanvasCard> card = state.card(*hoveredID);
      if (card && card->kind == CardKind::text && !isGenerating(*card)) input.card = card;
    }
    input.isHovered = state.hoveredTextStudioButtonCardID().has_value();
    input.isPressed = state.isTextStudioButtonPressed();
    input.viewportOffset = state.viewportOffset();
    input.zoom = state.effectiveZoom();
    input.contentsScale =
        m_view && m_view->window() && m_view->window()->windowHandle() ? m_view->devicePixelRatioF() : 2.0;
    m_textCardActionReconciler->apply(input);
  }
}

// Brings the live overlay to the current camera in one of three ways: scale it during a zoom,
// shift it during a pan, or lay it out anew. The first two reuse the existing entries, so they
// depend on the offset and zoom that the last layout stored.
void CanvasCARendererCoordinator::updateOverlay(const QList<CanvasCard>& overlayCards, const QSet<QUuid>& overlayIDs,
                                                const Presentations& imagePresentations,
                                                const Presentations& videoPresentations,
                                                const Presentations& audioPresentations, bool generatingUnchanged,
                                                ImageZoomBucket bucket) {
  CanvasOverlayState* overlay = m_overlayState.data();
  if (!overlay || !m_state) return;
  CanvasState& state = *m_state;
  const CanvasInteractionStore& store = state.interactionStore();
  const double zoom = state.viewportZoom();
  const QPointF offset = state.viewportOffset();
  const QList<CanvasOverlayState::Entry>& entries = overlay->entries();
  // Rebuilding live views is costly: while the camera moves the overlay is scaled or translated instead,
  // unless a pinch has gone 15% past the zoom the entries were laid out for.
  const bool zoomedPastLimit =
      !entries.isEmpty() && m_overlayEntriesViewportZoom > 0 && m_overlayEntriesViewportZoom * 1.15 < zoom;
  // Compares ids position by position, so a changed stacking order also counts as different and
  // forces a new layout.
  const auto sameCards = [&] {
    if (entries.size() != overlayCards.size()) return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
      if (entries.at(i).card.id != overlayCards.at(i).id) return false;
    }
    return true;
  };
  if (state.isZooming() && generatingUnchanged && !zoomedPastLimit && m_zoomRenderState.gestureStartZoom) {
    overlay->setGestureTranslation(QSizeF(0, 0));
    // The scale is relative to the zoom the entries were laid out for, not to the start of the
    // pinch. After a new layout at 1.2, a zoom of 1.32 gives a scale of 1.1.
    const double base = entries.isEmpty() ? *m_zoomRenderState.gestureStartZoom : entries.first().viewportZoom;
    overlay->setGesture(base > 0 ? zoom / base : 1, m_zoomRenderState.gestureStartAnchor.value_or(QPointF(0, 0)));
    // Live regions have screen rectangles computed for a still camera, so they are removed while
    // it moves and come back with the next full layout.
    if (!overlay->liveRegions().isEmpty()) overlay->setLiveRegions({});
  } else if (state.isPanning() && generatingUnchanged && sameCards()) {
    overlay->setGesture(1, QPointF(0, 0));
    // The distance panned since the last layout. Entries laid out at offset (100, 50) and now seen
    // at (130, 40) are shifted by (30, -10).
    overlay->setGestureTranslation(
        QSizeF(offset.x() - m_overlayEntriesViewportOffset.x(), offset.y() - m_overlayEntriesViewportOffset.y()));
    if (!overlay->liveRegions().isEmpty()) overlay->setLiveRegions({});
  } else {
    // The gesture transform must go before the entries get their true screen positions; otherwise
    // the movement would be applied twice.
    overlay->resetGesture();
    const double clamped = canvasgeometry::clampedZoom(zoom);
    const int quality = currentSnapshotQualityLevel(hardwareProfile());
    const QSet<QUuid>& dragging = store.draggingCardIDs();
    const QSizeF dragDelta = store.liveDragWorldDelta();
    QList<CanvasOverlayState::Entry> newEntries;
    newEntries.reserve(overlayCards.size());
    for (const CanvasCard& card : overlayCards) {
      const bool edited = store.editingCardID() == card.id;
      const bool dragged = dragging.contains(card.id);
      const bool resized = store.resizingCardID() == card.id;
      const bool previewed = state.previewingCardID() == card.id;
      CanvasOverlayState::Entry entry;
      entry.card = card;
      entry.fidelity = cardFidelity(card, bucket, edited, dragged, resized, previewed, quality);
      QRectF world(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                   card.worldSize.width, card.worldSize.height);
      if (dragged) world.translate(dragDelta.width(), dragDelta.height());
      // World to screen is offset plus zoom times position. A card of 100 by 60 centred at (200,
      // 100) has its corner at (150, 70); with offset (10, 20) and zoom 2 it lands at (310, 160)
      // and measures 200 by 120.
      entry.screenRect = QRectF(offset.x() + clamped * world.x(), offset.y() + clamped * world.y(),
                                clamped * world.width(), clamped * world.height());
      entry.viewportZoom = clamped;
      entry.snapshotMedia = m_snapshotCache->cachedMedia(card, entry.fidelity, CardSnapshotMediaQuality::standard);
      newEntries.append(std::move(entry));
    }
    overlay->setEntries(newEntries);
    // These two must change together with the entries, since the scale, the shift, the 15% limit
    // and the positioner below are all measured from them.
    m_overlayEntriesViewportOffset = offset;
    m_overlayEntriesViewportZoom = clamped;

    QList<CanvasOverlayState::LiveRegion> regions;
    regions.reserve(imagePresentations.size() + videoPresentations.size() + audioPresentations.size());
    const auto addRegions = [&](const Presentations& presentations, CanvasOverlayState::LiveRegion::Kind kind) {
      for (const auto& presentation : presentations) {
        // A card shown whole as a live view needs no live region of its own.
        if (overlayIDs.contains(presentation.card.id)) continue;
        CanvasOverlayState::LiveRegion region;
        region.kind = kind;
        region.card = presentation.card;
        region.screenRect = presentation.mediaScreenRect.value_or(QRectF());
        region.cardScreenRect = presentation.cardScreenRect;
        region.viewportZoom = presentation.mediaViewportZoom;
        // All interaction flags are false, so an idle region gets the fidelity of a resting card,
        // which depends only on its generation phase, the quality level and the zoom bucket.
        region.fidelity = cardFidelity(presentation.card, bucket, false, false, false, false, quality);
        region.snapshotMedia =
            m_snapshotCache->cachedMedia(presentation.card, region.fidelity, CardSnapshotMediaQuality::standard);
        regions.append(std::move(region));
      }
    };
    addRegions(imagePresentations, CanvasOverlayState::LiveRegion::Kind::imageMedia);
    addRegions(videoPresentations, CanvasOverlayState::LiveRegion::Kind::videoMedia);
    addRegions(audioPresentations, CanvasOverlayState::LiveRegion::Kind::audioMedia);
    overlay->setLiveRegions(regions);
  }
  // Done after all three branches, because a scaled or shifted overlay has to be placed as well.
  // The positioner receives both the current camera and the one the entries were laid out for, and
  // the host is notified only when it returns true.
  if (CanvasOverlayHost* host = overlay->overlayHost()) {
    if (CanvasOverlayPositioner::apply(host->overlayHostLayer(), zoom, offset, m_overlayEntriesViewportZoom,
                                       m_overlayEntriesViewportOffset, host->overlayHostSize())) {
      host->overlayHostLayerDidChange();
    }
  }
}

// ---- Host ---------------------------------------------------------------------------------------------------

CanvasCARendererHost::CanvasCARendererHost(CanvasState& state, bool isActive, CanvasCardEntryAnimation entryAnimation,
                                           QWidget* parent)
    : QWidget(parent),
      m_state(&state),
      m_coordinator(std::make_unique<CanvasCARendererCoordinator>()),
      m_isActive(isActive),
      m_entryAnimation(entryAnimation) {
  setObjectName(QStringLiteral("canvas.renderer.host"));
  m_view = new CanvasCARenderView(this);
  m_overlayState = new CanvasOverlayState(this);
  m_overlayContainer = new CanvasCardOverlayContainer(state, *m_overlayState);
  m_overlayHost = new CanvasOverlayHitTestContainerView(*m_overlayState, m_overlayContainer, this);
  m_overlayHost->onHostTransformChange = [this] {
    m_overlayContainer->setHostTransform(m_overlayHost->overlayHostLayer().transform());
  };
  // The overlay state and selector are set before update, which may run the first pass; without
  // them that pass would draw no live cards.
  m_coordinator->setOverlayState(m_overlayState);
  m_coordinator->setOverlayCardSelector(&standardOverlayCards);
  m_coordinator->attach(state, *m_view);
  update();
}

// Tearing down here, before the QWidget base deletes the children, means the view still exists
// while its callbacks are cleared.
CanvasCARendererHost::~CanvasCARendererHost() { m_coordinator->tearDown(); }

// Hands this widget's settings to the coordinator and runs a pass for each change that needs one,
// so activating and changing the environment together costs two. It hides QWidget::update, so
// calling it on a host does not schedule a repaint.
void CanvasCARendererHost::update() {
  if (m_coordinator->isActive() != m_isActive) {
    m_coordinator->setActiveFlag(m_isActive);
    if (m_isActive) m_coordinator->applyCurrent();
  }
  if (m_coordinator->preparesWhileInactive() != m_preparesWhileInactive) {
    m_coordinator->setPreparesWhileInactiveFlag(m_preparesWhileInactive);
    // Turning preparation on matters only to an inactive canvas; an active one already requests
    // its pictures in the cards pass.
    if (!m_isActive && m_preparesWhileInactive) m_coordinator->applyCurrent();
  }
  if (m_coordinator->storeEnvironment(m_assetURLResolver, m_assetResolver, m_entryAnimation, m_waveformCache)) {
    m_coordinator->applyCurrent();
  }
}

void CanvasCARendererHost::setActive(bool active) {
  m_isActive = active;
  update();
}

void CanvasCARendererHost::setPreparesWhileInactive(bool prepares) {
  m_preparesWhileInactive = prepares;
  update();
}

void CanvasCARendererHost::setEntryAnimation(CanvasCardEntryAnimation animation) {
  m_entryAnimation = animation;
  update();
}

void CanvasCARendererHost::setWaveformCache(const std::shared_ptr<WaveformCache>& cache) {
  m_waveformCache = cache;
  update();
}

void CanvasCARendererHost::setAssetResolvers(CanvasCARendererCoordinator::AssetURLResolver urlResolver,
                                             CanvasCARendererCoordinator::AssetResolver assetResolver) {
  // Worked out before the moves below, which would overwrite the members and empty the arguments.
  // It is true only when a resolver goes from unset to set; replacing one that was already set
  // stores it without redrawing the snapshots.
  const bool arrived = (!m_assetURLResolver && urlResolver) || (!m_assetResolver && assetResolver);
  m_assetURLResolver = std::move(urlResolver);
  m_assetResolver = std::move(assetResolver);
  update();
  // Cards drawn (or being drawn) before then found no file for their asset and would keep a face without media.
  if (arrived) m_coordinator->redrawSnapshots();
}

void CanvasCARendererHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The view and the overlay host get the same rectangle, so the screen positions worked out from
  // the view's camera also hold in the overlay.
  m_view->setGeometry(rect());
  m_overlayHost->setGeometry(rect());
}

}  // namespace vorn
