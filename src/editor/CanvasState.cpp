/*
 * Implements the part of the canvas model that handles camera values, card selection, marquee,
 * inline editing, hover and visual drags. Selection, editing, resize and drag ids are kept in the
 * interaction store; setters here raise a counter and its signal on this object, then change the
 * store, so views bound to the canvas state hear of it. Const readers answer with an empty value
 * while no store exists, and setters create it. A visual drag keeps only start positions and one
 * shared offset until its commit sends a single move command through the command dispatcher. The
 * call order is begin, any number of updates, then commit or cancel.
 */
#include "editor/CanvasState.h"

#include "editor/CanvasCommandDispatcher.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>

namespace vorn {

namespace {

double defaultTitleTextWidth(const QString& text) {
  // Font metrics need a QGuiApplication. Without one the width is estimated at 7 units per UTF-16
  // unit, so a title of 5 units gives 35.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 7.0 * static_cast<double>(text.size());
  QFont font = QGuiApplication::font();
  font.setPointSizeF(11);
  font.setWeight(QFont::DemiBold);
  return QFontMetricsF(font).horizontalAdvance(text);
}

}  // namespace

CanvasState::CanvasState(QObject* parent)
    : QObject(parent), regionBoardTitleTextWidth(&defaultTitleTextWidth), m_motionClock(CanvasMotionClock::system()) {
  // The deadline starts at the current time, so a new canvas has no settle delay ahead of it.
  m_panSettleDeadline = m_motionClock.monotonicSeconds();
}

// Defined here because the unique_ptr members need the complete store and dispatcher types to
// delete them, and the header only declares those types.
CanvasState::~CanvasState() { assertMainThread(); }

// ---- Hooks ----------------------------------------------------------------------------------------

void CanvasState::setOnWillMutate(std::function<bool()> hook) {
  assertMainThread();
  m_onWillMutate = std::move(hook);
  Q_EMIT onWillMutateChanged();
}

void CanvasState::setOnSelectionChanged(std::function<void(const QSet<QUuid>&)> callback) {
  assertMainThread();
  m_onSelectionChanged = std::move(callback);
  Q_EMIT onSelectionChangedChanged();
}

bool CanvasState::willMutate() const {
  assertMainThread();
  return !m_onWillMutate || m_onWillMutate();
}

// ---- Collaborators --------------------------------------------------------------------------------

CanvasInteractionStore& CanvasState::interactionStore() {
  // Const readers test the pointer themselves instead of coming here, so that a mere read does not
  // create the store.
  if (!m_interactionStore) {
    m_interactionStore = std::make_unique<CanvasInteractionStore>(this);
    QPointer<CanvasState> weak(this);
    m_interactionStore->onLatchedDidChange = [weak] {
      if (weak) weak->raiseHoverLatchObservation();
    };
  }
  return *m_interactionStore;
}

CanvasCommandDispatcher& CanvasState::commandDispatcher() {
  if (!m_commandDispatcher) {
    m_commandDispatcher = std::make_unique<CanvasCommandDispatcher>(this);
    QPointer<CanvasState> weak(this);
    // The hook is looked up at each call, not captured, so one installed after the dispatcher was
    // made still decides. With no hook, or once this object is gone, the answer is yes.
    m_commandDispatcher->onWillRegisterUndo = [weak] {
      if (!weak || !weak->m_onWillMutate) return true;
      return weak->m_onWillMutate();
    };
  }
  return *m_commandDispatcher;
}

// ---- Observation counters -------------------------------------------------------------------------

void CanvasState::raiseSelectionObservation() {
  // Raised before the signal, so a slot reading the counter sees the new value.
  ++m_selectionObservation;
  Q_EMIT selectionObservationChanged();
}

void CanvasState::raiseHoverLatchObservation() {
  ++m_hoverLatchObservation;
  Q_EMIT hoverLatchObservationChanged();
}

// ---- Camera values --------------------------------------------------------------------------------

void CanvasState::setViewportZoom(double zoom) {
  assertMainThread();
  if (zoom == m_viewportZoom) return;
  m_viewportZoom = zoom;
  // Uses the pointer and not interactionStore(): without a store there are no presentations to
  // drop, and a camera change need not create one.
  if (m_interactionStore) m_interactionStore->dropAllPresentations();
  Q_EMIT viewportZoomChanged();
}

void CanvasState::setViewportOffset(const QPointF& offset) {
  assertMainThread();
  // Compared coordinate by coordinate because QPointF's own == is approximate and could swallow a
  // very small pan.
  if (offset.x() == m_viewportOffset.x() && offset.y() == m_viewportOffset.y()) return;
  m_viewportOffset = offset;
  if (m_interactionStore) m_interactionStore->dropAllPresentations();
  Q_EMIT viewportOffsetChanged();
}

// The stored zoom may lie outside the usable range. Conversions multiply or divide by this value,
// so take it instead of viewportZoom().
double CanvasState::effectiveZoom() const { return canvasgeometry::clampedZoom(m_viewportZoom); }

QPointF CanvasState::screenToWorld(const QPointF& screen) const {
  return canvasgeometry::screenToWorld(screen, m_viewportOffset, effectiveZoom());
}

QPointF CanvasState::worldToScreen(const QPointF& world) const {
  return canvasgeometry::worldToScreen(world, m_viewportOffset, effectiveZoom());
}

void CanvasState::setPanning(bool value) {
  if (value == m_isPanning) return;
  m_isPanning = value;
  Q_EMIT isPanningChanged();
}

void CanvasState::setHoldsCardRenders(bool value) {
  if (value == m_holdsCardRenders) return;
  m_holdsCardRenders = value;
  Q_EMIT holdsCardRendersChanged();
}

void CanvasState::setZooming(bool value) {
  if (value == m_isZooming) return;
  m_isZooming = value;
  Q_EMIT isZoomingChanged();
}

// ---- Selection ------------------------------------------------------------------------------------

QSet<QUuid> CanvasState::selectedCardIDs() const {
  return m_interactionStore ? m_interactionStore->selection() : QSet<QUuid>{};
}

// Runs in full even when the ids equal the current selection: the counter rises and the callback
// is called each time. The ids are not checked against the card list.
void CanvasState::setSelectedCardIDs(const QSet<QUuid>& ids) {
  assertMainThread();
  raiseSelectionObservation();
  CanvasInteractionStore& store = interactionStore();
  std::optional<QUuid> previewing;
  // Just a single selected media card is previewed. Two selected cards, a card of another kind or
  // an unknown id leave no preview.
  if (ids.size() == 1) {
    const CanvasCard* card = findCard(*ids.cbegin());
    if (card && isMediaKind(card->kind)) previewing = card->id;
  }
  // The previewed card follows the selection before anyone hears of either: a view told of the new selection while
  // the card previewed was still the old one would show that card's floating preview for a moment, made and let go
  // of within the change.
  const bool previewingChanges = previewing != m_previewingCardID;
  m_previewingCardID = previewing;
  store.setSelection(ids);
  if (previewingChanges) Q_EMIT previewingCardIDChanged();
  // Called last, when both the store and the previewed card hold their new values.
  if (m_onSelectionChanged) m_onSelectionChanged(store.selection());
}

QList<CanvasCard> CanvasState::selectedCards() const {
  QList<CanvasCard> result;
  const QSet<QUuid> selection = selectedCardIDs();
  if (selection.isEmpty()) return result;
  // Walks the card list, not the set, so the result has the order of the cards, and ids without a
  // card drop out.
  for (const CanvasCard& card : m_cards) {
    if (selection.contains(card.id)) result.append(card);
  }
  return result;
}

QSet<QUuid> CanvasState::displayedSelectionIDs() const {
  return m_interactionStore ? m_interactionStore->displayedSelection() : QSet<QUuid>{};
}

// Replaces the selection with the card or, when extending, toggles it: with A and B selected,
// extending by B leaves A, and extending by C gives A, B and C.
void CanvasState::selectCard(const QUuid& id, bool extending) {
  assertMainThread();
  if (!m_cardIndex.contains(id)) {
    qCInfo(logCanvas, "Canvas card selection ignored because card was missing");
    return;
  }
  // An open board title is committed first, then the board and arrow selections are let go, so
  // that the click leaves only cards selected.
  commitRegionBoardTitleEdit();
  setSelectedRegionBoardID(std::nullopt);
  setSelectedPlanningArrowID(std::nullopt);
  QSet<QUuid> selection;
  if (extending) {
    selection = selectedCardIDs();
    if (selection.contains(id)) {
      selection.remove(id);
    } else {
      selection.insert(id);
    }
  } else {
    selection = {id};
  }
  setSelectedCardIDs(selection);
  // Takes no ids, so the new selection has to be stored before this call.
  bringSelectionToFront();
}

// Unlike selectCard, this leaves the stacking order of the cards alone.
void CanvasState::selectAllCards() {
  assertMainThread();
  commitRegionBoardTitleEdit();
  setSelectedRegionBoardID(std::nullopt);
  setSelectedPlanningArrowID(std::nullopt);
  QSet<QUuid> all;
  all.reserve(m_cards.size());
  for (const CanvasCard& card : m_cards) all.insert(card.id);
  setSelectedCardIDs(all);
}

void CanvasState::clearSelection() {
  assertMainThread();
  setEditingCardID(std::nullopt);
  setSelectedCardIDs({});
  commitRegionBoardTitleEdit();
  setSelectedRegionBoardID(std::nullopt);
  setSelectedPlanningArrowID(std::nullopt);
  // Raised a second time because the marquee preview, which changes next, is not covered by the
  // notice from setSelectedCardIDs.
  raiseSelectionObservation();
  interactionStore().setMarqueePreviewSelection(std::nullopt);
}

// Called for each change of the marquee. The result is rebuilt from the base passed in, not from
// the previous call, so cards the rectangle no longer touches drop out again. While inputs are
// being picked it changes the picks, otherwise only the preview; the committed selection stays as
// it is.
void CanvasState::updateMarqueeSelection(const std::optional<QList<QUuid>>& basePicks,
                                         const std::optional<QSet<QUuid>>& baseSelection, const QRectF& screenRect) {
  assertMainThread();
  const QRectF screen = canvasgeometry::standardized(screenRect);
  const double z = effectiveZoom();
  // With offset x 100 and zoom 2, a screen rectangle at x 300 and 200 wide becomes world x 100 and
  // 100 wide.
  const QRectF world = canvasgeometry::standardized(QRectF((screen.x() - m_viewportOffset.x()) / z,
                                                           (screen.y() - m_viewportOffset.y()) / z, screen.width() / z,
                                                           screen.height() / z));
  // The grid works by whole cells and so returns cards merely near the rectangle. Both branches
  // below test the real card rectangle before taking one.
  const QList<QUuid> candidates = m_spatialGrid.cardIDs(world);
  CanvasInteractionStore& store = interactionStore();

  if (basePicks && m_inputSelection) {
    // Done on the first update of a marquee only; later ones find the empty preview already set
    // and skip the notice.
    if (!store.marqueePreviewSelection()) {
      raiseSelectionObservation();
      store.setMarqueePreviewSelection(QSet<QUuid>{});
    }
    QList<QUuid> picks = *basePicks;
    for (const QUuid& id : candidates) {
      const CanvasCard* card = findCard(id);
      if (!card || !m_inputSelection) continue;
      if (!m_inputSelection->isEligible(*card) || picks.contains(id)) continue;
      if (!canvasgeometry::intersects(canvasgeometry::centeredRect(card->worldPosition, card->worldSize), world)) {
        continue;
      }
      // Asked with the picks gathered so far, so when room runs out the cards that come earlier in
      // grid order win.
      if (!m_inputSelection->hasRoom(*card, picks, m_cards)) continue;
      picks.append(id);
    }
    // Picks are written on every update, which is why the commit has nothing left to store in this
    // mode.
    mutateInputSelection([&picks](InputSelectionMode& mode) { mode.picked = picks; });
    return;
  }

  // With base A, a rectangle over B previews A and B; moving it off B brings the preview back to A
  // alone.
  QSet<QUuid> preview = baseSelection.value_or(QSet<QUuid>{});
  for (const QUuid& id : candidates) {
    const CanvasCard* card = findCard(id);
    if (card && canvasgeometry::intersects(canvasgeometry::centeredRect(card->worldPosition, card->worldSize), world)) {
      preview.insert(id);
    }
  }
  raiseSelectionObservation();
  store.setMarqueePreviewSelection(preview);
}

void CanvasState::commitMarqueeSelection() {
  assertMainThread();
  CanvasInteractionStore& store = interactionStore();
  if (!m_inputSelection) {
    // The preview is committed before it is dropped, as it is the only record of the marquee's
    // result. Without a preview the selection becomes empty.
    setSelectedCardIDs(store.marqueePreviewSelection().value_or(QSet<QUuid>{}));
    raiseSelectionObservation();
    store.setMarqueePreviewSelection(std::nullopt);
    bringSelectionToFront();
    return;
  }
  // The picks were already written during the updates, so just the preview ends here.
  raiseSelectionObservation();
  store.setMarqueePreviewSelection(std::nullopt);
}

// While inputs are picked, a card that is the one and only pick counts as well, even if it is not
// in the selection.
bool CanvasState::isSoleSelection(const QUuid& cardID) const {
  const QSet<QUuid> selection = selectedCardIDs();
  if (selection.size() == 1 && *selection.cbegin() == cardID) return true;
  return m_inputSelection && m_inputSelection->picked.size() == 1 && m_inputSelection->picked.first() == cardID;
}

std::optional<QUuid> CanvasState::editingCardID() const {
  return m_interactionStore ? m_interactionStore->editingCardID() : std::nullopt;
}

void CanvasState::setEditingCardID(const std::optional<QUuid>& id) {
  assertMainThread();
  if (id == editingCardID()) return;
  ++m_editingObservation;
  Q_EMIT editingObservationChanged();
  if (id) {
    interactionStore().beginEditing(*id);
  } else {
    interactionStore().endEditing();
  }
  // Runs after the store has changed, so the hook can read the new editingCardID().
  if (onInlineEditingDidChange) onInlineEditingDidChange();
}

std::optional<QUuid> CanvasState::resizingCardID() const {
  return m_interactionStore ? m_interactionStore->resizingCardID() : std::nullopt;
}

// Only none changes the store, by ending the resize. An id just raises the counter and is not
// recorded here.
void CanvasState::setResizingCardID(const std::optional<QUuid>& id) {
  assertMainThread();
  ++m_resizingObservation;
  Q_EMIT resizingObservationChanged();
  if (!id) interactionStore().endResize();
}

void CanvasState::setPreviewingCardID(const std::optional<QUuid>& id) {
  if (id == m_previewingCardID) return;
  m_previewingCardID = id;
  Q_EMIT previewingCardIDChanged();
}

void CanvasState::setInputSelection(const std::optional<InputSelectionMode>& mode) {
  if (mode == m_inputSelection) return;
  m_inputSelection = mode;
  Q_EMIT inputSelectionChanged();
}

void CanvasState::mutateInputSelection(const std::function<void(InputSelectionMode&)>& mutate) {
  if (!m_inputSelection) return;
  mutate(*m_inputSelection);
  Q_EMIT inputSelectionChanged();
}

void CanvasState::setMarqueeRect(const std::optional<QRectF>& rect) {
  // QRectF compares approximately, so a change of rounding size counts as none and sends no
  // signal.
  if (rect == m_marqueeRect) return;
  m_marqueeRect = rect;
  Q_EMIT marqueeRectChanged();
}

void CanvasState::setExtendSelectionHeld(bool held) {
  if (held == m_isExtendSelectionHeld) return;
  m_isExtendSelectionHeld = held;
  Q_EMIT isExtendSelectionHeldChanged();
}

void CanvasState::setHoveredCardID(const std::optional<QUuid>& hovered) {
  assertMainThread();
  // A dimmed card ignores the pointer, so it never shows as hovered.
  const CanvasCard* card = hovered ? findCard(*hovered) : nullptr;
  // Filtering comes before the comparison below, so moving between two dimmed cards announces
  // nothing. An id without a card passes through, since only a card that was found can be dimmed.
  const std::optional<QUuid> id = card && isDimmedForInputSelection(*card) ? std::nullopt : hovered;
  if (id == m_hoveredHostObservation) return;
  m_hoveredHostObservation = id;
  Q_EMIT hoveredHostObservationChanged();
  interactionStore().setHoveredCardID(id);
}

// ---- Visual card drag -----------------------------------------------------------------------------

QSet<QUuid> CanvasState::draggingCardIDs() const {
  return m_interactionStore ? m_interactionStore->draggingCardIDs() : QSet<QUuid>{};
}

// Announced on every call, even with the same ids; an empty set ends the dragging state.
void CanvasState::setDraggingCardIDs(const QSet<QUuid>& ids) {
  assertMainThread();
  ++m_draggingObservation;
  Q_EMIT draggingObservationChanged();
  if (ids.isEmpty()) {
    interactionStore().clearDragging();
  } else {
    interactionStore().setDraggingCardIDs(ids);
  }
}

namespace {

// Shortens the ids for the log: the first eight characters of up to six ids, in hash order, with a
// plus sign once six are listed.
QString shortIDList(const QHash<QUuid, WorldPoint>& positions) {
  QStringList parts;
  for (auto it = positions.constBegin(); it != positions.constEnd() && parts.size() < 6; ++it) {
    parts.append(it.key().toString(QUuid::WithoutBraces).toUpper().left(8));
  }
  QString text = parts.join(QLatin1Char(','));
  if (parts.size() == 6) text += QLatin1Char('+');
  return text;
}

}  // namespace

// Records where the dragged cards started and zeroes the offset. It does not set which cards are
// dragged; setDraggingCardIDs does that.
void CanvasState::beginVisualCardDrag(const QHash<QUuid, WorldPoint>& startPositions) {
  assertMainThread();
  m_visualCardDragUpdateLogCounter = 0;
  m_visualDragStartPositions = startPositions;
  ++m_liveDragDeltaObservation;
  Q_EMIT liveDragDeltaObservationChanged();
  interactionStore().setLiveDragWorldDelta(QSizeF(0, 0));
  qCDebug(logCanvas, "CanvasState.beginVisualCardDrag count=%lld ids=%s selection=%lld cards=%lld",
          static_cast<long long>(startPositions.size()), qUtf8Printable(shortIDList(startPositions)),
          static_cast<long long>(selectedCardIDs().size()), static_cast<long long>(m_cards.size()));
}

// dx and dy are the whole distance from the start, in world units, not the step since the last
// call, because they replace the stored offset. The card list is not touched.
void CanvasState::updateVisualCardDrag(double dx, double dy) {
  assertMainThread();
  ++m_visualCardDragUpdateLogCounter;
  ++m_liveDragDeltaObservation;
  Q_EMIT liveDragDeltaObservationChanged();
  CanvasInteractionStore& store = interactionStore();
  store.setLiveDragWorldDelta(QSizeF(dx, dy));
  // Logs updates 1, 15, 30 and so on, to keep a long drag from flooding the log.
  if (m_visualCardDragUpdateLogCounter == 1 || m_visualCardDragUpdateLogCounter % 15 == 0) {
    qCDebug(logCanvas, "CanvasState.updateVisualCardDrag sample=%lld dragged=%lld dx=%f dy=%f",
            static_cast<long long>(m_visualCardDragUpdateLogCounter),
            static_cast<long long>(store.draggingCardIDs().size()), dx, dy);
  }
}

// Turns the offset into final positions and sends them as one command. Without start positions
// nothing is sent, but the drag state is still cleared.
void CanvasState::commitVisualCardDrag() {
  assertMainThread();
  if (!m_visualDragStartPositions.isEmpty()) {
    CanvasInteractionStore& store = interactionStore();
    const QSizeF delta = store.liveDragWorldDelta();
    qCDebug(logCanvas, "CanvasState.commitVisualCardDrag begin starts=%lld dragged=%lld dx=%f dy=%f",
            static_cast<long long>(m_visualDragStartPositions.size()),
            static_cast<long long>(store.draggingCardIDs().size()), delta.width(), delta.height());
    QElapsedTimer timer;
    timer.start();
    QHash<QUuid, WorldPoint> targets;
    targets.reserve(m_visualDragStartPositions.size());
    for (auto it = m_visualDragStartPositions.constBegin(); it != m_visualDragStartPositions.constEnd(); ++it) {
      // A card removed during the drag is left out. If none remain, no command is sent.
      if (!m_cardIndex.contains(it.key())) continue;
      // A card that started at (100, 50) with an offset of (30, -10) ends at (130, 40).
      targets.insert(it.key(), WorldPoint{it->x + delta.width(), it->y + delta.height()});
    }
    qCDebug(logCanvas, "CanvasState.commitVisualCardDrag targetsBuilt count=%lld elapsedMs=%f",
            static_cast<long long>(targets.size()), static_cast<double>(timer.nsecsElapsed()) / 1.0e6);
    if (targets.isEmpty()) {
      qCDebug(logCanvas, "CanvasState.commitVisualCardDrag no live targets");
    } else {
      qCDebug(logCanvas, "CanvasState.commitVisualCardDrag dispatch begin targets=%lld",
              static_cast<long long>(targets.size()));
      QElapsedTimer dispatchTimer;
      dispatchTimer.start();
      CanvasCommandDispatcher& dispatcher = commandDispatcher();
      dispatcher.dispatch(MoveCardsCommand{targets, m_visualDragStartPositions}, CanvasCoalesceKey::moveCards(),
                          CanvasCommandDispatcher::kDefaultCoalesceWindow);
      qCDebug(logCanvas, "CanvasState.commitVisualCardDrag dispatched targets=%lld dispatchMs=%f",
              static_cast<long long>(targets.size()), static_cast<double>(dispatchTimer.nsecsElapsed()) / 1.0e6);
      // Closes the coalescing window, so that another drag soon after this one is not merged into
      // the same move.
      dispatcher.resetCoalescing();
    }
  }
  // Comes after the dispatch, which needs the start positions. Clearing first would also take the
  // offset away before the cards had their new positions.
  clearVisualCardDrag();
}

// Updates changed only the offset, so dropping it is enough to show the cards where they started.
void CanvasState::cancelVisualCardDrag() {
  assertMainThread();
  qCDebug(logCanvas, "CanvasState.cancelVisualCardDrag starts=%lld dragged=%lld",
          static_cast<long long>(m_visualDragStartPositions.size()), static_cast<long long>(draggingCardIDs().size()));
  clearVisualCardDrag();
}

// Shared end of commit and cancel. The dragged ids stay set, but liveDragOffset gives zero for
// them from here on.
void CanvasState::clearVisualCardDrag() {
  assertMainThread();
  CanvasInteractionStore& store = interactionStore();
  if (!m_visualDragStartPositions.isEmpty() || !store.liveDragWorldDelta().isNull()) {
    qCDebug(logCanvas, "CanvasState.clearVisualCardDrag starts=%lld updates=%lld",
            static_cast<long long>(m_visualDragStartPositions.size()),
            static_cast<long long>(m_visualCardDragUpdateLogCounter));
  }
  m_visualDragStartPositions.clear();
  ++m_liveDragDeltaObservation;
  Q_EMIT liveDragDeltaObservationChanged();
  store.setLiveDragWorldDelta(QSizeF(0, 0));
  m_visualCardDragUpdateLogCounter = 0;
}

// The offset to add when drawing a card: the shared one for a dragged card, zero for the others.
QSizeF CanvasState::liveDragOffset(const QUuid& cardID) const {
  if (!m_interactionStore || !m_interactionStore->draggingCardIDs().contains(cardID)) return QSizeF(0, 0);
  return m_interactionStore->liveDragWorldDelta();
}

// Ends a marquee in progress without committing it, so that its rectangle and preview do not stay
// up during the manipulation. Repeated calls while active do nothing.
void CanvasState::beginDirectManipulation() {
  assertMainThread();
  if (m_isDirectManipulationActive) return;
  setDirectManipulationActive(true);
  setMarqueeRect(std::nullopt);
  raiseSelectionObservation();
  interactionStore().setMarqueePreviewSelection(std::nullopt);
}

void CanvasState::setDirectManipulationActive(bool active) {
  if (active == m_isDirectManipulationActive) return;
  m_isDirectManipulationActive = active;
  Q_EMIT isDirectManipulationActiveChanged();
}

void CanvasState::setAlignmentGuides(const QList<CanvasAlignmentGuide>& guides) {
  // A drag step that yields the same guides sends no signal, which spares views a needless redraw.
  if (guides == m_alignmentGuides) return;
  m_alignmentGuides = guides;
  Q_EMIT alignmentGuidesChanged();
}

}  // namespace vorn
