/*
 * Holds what the pointer is doing on a canvas and keeps cached card presentations in step with it.
 * Setters write their field first and then drop the cache entries of the cards concerned. Hover,
 * resize and edit changes, and a new set of dragged cards, then restart the two hover timers,
 * which read the fields just written and so must come last. A timer that fires checks the state
 * again before it latches a card. Selection changes instead raise the canvas state's selection
 * observation.
 */
#include "editor/CanvasInteractionStore.h"

#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <QTimer>

namespace vorn {

namespace {

bool liftsOnHover(CardKind kind) { return kind != CardKind::audio && kind != CardKind::music; }

}  // namespace

CanvasInteractionStore::CanvasInteractionStore(CanvasState* canvasState)
    : m_canvasState(canvasState), m_timerContext(std::make_unique<QObject>()) {}

// Members are destroyed in reverse order, so m_timerContext, declared last, goes first and its
// pending timers die before the fields they would touch.
CanvasInteractionStore::~CanvasInteractionStore() = default;

QSet<QUuid> CanvasInteractionStore::displayedSelection() const {
  // A preview that is present but empty still wins and shows nothing selected; only an absent one
  // falls through.
  if (m_selectionChromePreview) return *m_selectionChromePreview;
  if (m_marqueePreviewSelection) return *m_marqueePreviewSelection;
  return m_selection;
}

QSet<QUuid> CanvasInteractionStore::marqueeEffectiveSelection() const {
  return m_marqueePreviewSelection ? *m_marqueePreviewSelection : m_selection;
}

// Going from {A, B} to {B, C} drops A and C; B is in both sets and keeps its entry.
void CanvasInteractionStore::dropSymmetricDifference(const QSet<QUuid>& a, const QSet<QUuid>& b) {
  for (const QUuid& id : a) {
    if (!b.contains(id)) drop(id);
  }
  for (const QUuid& id : b) {
    if (!a.contains(id)) drop(id);
  }
}

void CanvasInteractionStore::raiseSelectionSeed() {
  if (m_canvasState) m_canvasState->raiseSelectionObservation();
}

void CanvasInteractionStore::latchedDidChange() {
  if (onLatchedDidChange) onLatchedDidChange();
}

void CanvasInteractionStore::setSelection(const QSet<QUuid>& selection) {
  assertMainThread();
  if (selection == m_selection) return;
  const QSet<QUuid> displayed = displayedSelection();
  const QSet<QUuid> old = m_selection;
  m_selection = selection;
  dropSymmetricDifference(old, m_selection);
  // Observers hear of a change once: refreshDisplayedSelection raises the counter itself when the
  // displayed set changed, and otherwise, as when a chrome preview hides the change, it is raised
  // here.
  if (!refreshDisplayedSelection(displayed)) raiseSelectionSeed();
}

void CanvasInteractionStore::setMarqueePreviewSelection(const std::optional<QSet<QUuid>>& preview) {
  assertMainThread();
  if (preview == m_marqueePreviewSelection) return;
  const QSet<QUuid> displayed = displayedSelection();
  const QSet<QUuid> effective = marqueeEffectiveSelection();
  m_marqueePreviewSelection = preview;
  dropSymmetricDifference(effective, marqueeEffectiveSelection());
  if (!refreshDisplayedSelection(displayed)) raiseSelectionSeed();
}

void CanvasInteractionStore::setSelectionChromePreview(const std::optional<QSet<QUuid>>& preview) {
  assertMainThread();
  if (preview == m_selectionChromePreview) return;
  const QSet<QUuid> displayed = displayedSelection();
  m_selectionChromePreview = preview;
  // The committed and marquee selections are untouched here, so if the displayed set stays the
  // same there is nothing to announce.
  refreshDisplayedSelection(displayed);
}

bool CanvasInteractionStore::refreshDisplayedSelection(const QSet<QUuid>& previouslyDisplayed) {
  const QSet<QUuid> current = displayedSelection();
  if (current == previouslyDisplayed) return false;
  dropSymmetricDifference(previouslyDisplayed, current);
  raiseSelectionSeed();
  return true;
}

void CanvasInteractionStore::setHoveredCardID(const std::optional<QUuid>& id) {
  assertMainThread();
  if (id == m_hoveredCardID) return;
  const std::optional<QUuid> previous = m_hoveredCardID;
  m_hoveredCardID = id;
  drop(previous);
  drop(id);
  restartHoverLift();
  restartHoverDwell();
}

void CanvasInteractionStore::restartHoverLift() {
  // The single-shot timer is not withdrawn; its shared handle is flagged instead, and the callback
  // returns at once when it sees the flag.
  if (m_hoverLiftCompletionTask) m_hoverLiftCompletionTask->cancelled = true;
  // A finished lift is undone first, even for the card still hovered, which then has to wait the
  // full time again.
  if (m_hoverLiftCompletedCardID) {
    const QUuid lifted = *m_hoverLiftCompletedCardID;
    m_hoverLiftCompletedCardID.reset();
    drop(lifted);
    latchedDidChange();
  }
  if (!m_canvasState || !m_hoveredCardID) return;
  const CanvasCard* card = m_canvasState->findCard(*m_hoveredCardID);
  if (!card || !liftsOnHover(card->kind)) return;
  auto handle = std::make_shared<TimerHandle>();
  m_hoverLiftCompletionTask = handle;
  const QUuid cardID = *m_hoveredCardID;
  QTimer::singleShot(hoverLiftCompletionDuration, Qt::PreciseTimer, m_timerContext.get(),
                     [this, handle, cardID] { completeHoverLift(handle, cardID); });
}

void CanvasInteractionStore::completeHoverLift(const std::shared_ptr<TimerHandle>& handle, const QUuid& cardID) {
  if (handle->cancelled) return;
  handle->cancelled = true;  // finished: no longer pending
  CanvasState* state = m_canvasState.data();
  if (!state || m_hoveredCardID != cardID) return;
  const CanvasCard* card = state->findCard(cardID);
  if (!card || !liftsOnHover(card->kind)) return;
  // Starting a pan or zoom does not cancel the timer here, so both are checked on firing. A
  // blocked lift is not retried until restartHoverLift runs again.
  if (state->isPanning() || state->isZooming() || !m_draggingCardIDs.isEmpty() || m_resizingCardID || m_editingCardID) {
    return;
  }
  m_hoverLiftCompletedCardID = cardID;
  drop(cardID);
  latchedDidChange();
}

void CanvasInteractionStore::restartHoverDwell() {
  if (m_hoverDwellTask) m_hoverDwellTask->cancelled = true;
  const CanvasCard* card = (m_canvasState && m_hoveredCardID) ? m_canvasState->findCard(*m_hoveredCardID) : nullptr;
  if (card && card->kind == CardKind::video) {
    if (!m_canvasState->isPanning() && !m_editingCardID && m_draggingCardIDs.isEmpty()) {
      // A preview already latched on this card goes on without a restart. When another video is
      // being previewed, it stays latched until the new dwell ends and completeHoverDwell replaces
      // it.
      if (m_hoverPreviewingCardID == m_hoveredCardID) return;
      auto handle = std::make_shared<TimerHandle>();
      m_hoverDwellTask = handle;
      const QUuid cardID = *m_hoveredCardID;
      QTimer::singleShot(hoverDwellDuration, Qt::PreciseTimer, m_timerContext.get(),
                         [this, handle, cardID] { completeHoverDwell(handle, cardID); });
      return;
    }
  }
  // Reached when no video card is hovered, or when panning, editing or dragging blocks previews,
  // so a running preview ends at once.
  if (m_hoverPreviewingCardID) {
    const QUuid previewing = *m_hoverPreviewingCardID;
    m_hoverPreviewingCardID.reset();
    drop(previewing);
    latchedDidChange();
  }
}

void CanvasInteractionStore::completeHoverDwell(const std::shared_ptr<TimerHandle>& handle, const QUuid& cardID) {
  if (handle->cancelled) return;
  handle->cancelled = true;
  CanvasState* state = m_canvasState.data();
  if (!state || m_hoveredCardID != cardID) return;
  if (state->isPanning() || m_editingCardID || !m_draggingCardIDs.isEmpty()) return;
  const std::optional<QUuid> replaced = m_hoverPreviewingCardID;
  m_hoverPreviewingCardID = cardID;
  if (replaced && *replaced != cardID) drop(*replaced);
  drop(cardID);
  latchedDidChange();
}

void CanvasInteractionStore::setDraggingCardIDs(const QSet<QUuid>& ids) {
  assertMainThread();
  const QSet<QUuid> old = m_draggingCardIDs;
  m_draggingCardIDs = ids;
  m_liveDragWorldDelta = QSizeF(0, 0);
  // Cards in both sets are dropped too, since resetting the live delta affects them as well.
  for (const QUuid& id : old) drop(id);
  for (const QUuid& id : ids) drop(id);
  restartHoverLift();
  restartHoverDwell();
}

void CanvasInteractionStore::setLiveDragWorldDelta(const QSizeF& delta) {
  m_liveDragWorldDelta = delta;
  for (const QUuid& id : m_draggingCardIDs) drop(id);
}

// Unlike setDraggingCardIDs with an empty set, this leaves the hover latches and timers alone.
void CanvasInteractionStore::clearDragging() {
  if (m_draggingCardIDs.isEmpty()) return;
  const QSet<QUuid> old = m_draggingCardIDs;
  m_draggingCardIDs.clear();
  m_liveDragWorldDelta = QSizeF(0, 0);
  for (const QUuid& id : old) drop(id);
}

void CanvasInteractionStore::beginResize(const QUuid& cardID, ResizeEdge edge, const WorldSize& startSize,
                                         const WorldPoint& startPosition, std::optional<double> startFontSize) {
  assertMainThread();
  const std::optional<QUuid> previous = m_resizingCardID;
  m_resizingCardID = cardID;
  m_resizingEdge = edge;
  m_resizeStartSize = startSize;
  m_resizeStartPosition = startPosition;
  m_resizeStartFontSize = startFontSize.value_or(18.0);
  m_liveResizeDelta = QSizeF(0, 0);
  drop(previous);
  drop(cardID);
  // Clears the lift at once; the timer it starts latches nothing if the resize is still running
  // when it fires.
  restartHoverLift();
  restartHoverDwell();
}

void CanvasInteractionStore::endResize() {
  assertMainThread();
  const std::optional<QUuid> previous = m_resizingCardID;
  m_resizingCardID.reset();
  m_resizingEdge.reset();
  m_resizeStartSize.reset();
  m_resizeStartPosition.reset();
  m_resizeStartFontSize.reset();
  m_liveResizeDelta = QSizeF(0, 0);
  drop(previous);
  restartHoverLift();
  restartHoverDwell();
}

void CanvasInteractionStore::beginEditing(const QUuid& cardID) {
  assertMainThread();
  const std::optional<QUuid> previous = m_editingCardID;
  m_editingCardID = cardID;
  drop(previous);
  drop(cardID);
  restartHoverLift();
  // With the editing card now set, this ends a running preview and starts no new dwell timer.
  restartHoverDwell();
}

void CanvasInteractionStore::endEditing() {
  assertMainThread();
  if (!m_editingCardID) return;
  const QUuid previous = *m_editingCardID;
  m_editingCardID.reset();
  drop(previous);
  restartHoverLift();
  restartHoverDwell();
}

}  // namespace vorn
