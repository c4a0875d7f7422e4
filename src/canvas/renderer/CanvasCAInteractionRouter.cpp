/*
 * Turns presses, moves, releases and double clicks on the canvas into changes of the canvas state.
 * A press hit-tests the point and yields a card or planning session holding what was pressed; the
 * caller passes that session to the matching update method and finally to the matching end or
 * cancel method. During a drag only previews change, and the release commits them. Every session
 * that is begun turns direct manipulation on, so it must be ended or cancelled to turn it off
 * again. Apart from the sessions and the state passed in, the methods share just the drag update
 * counter used by the logs.
 */
#include "canvas/renderer/CanvasCAInteractionRouter.h"

#include "canvas/board/CanvasAlignmentEngine.h"

#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cmath>

namespace vorn {

namespace {

using Router = CanvasCAInteractionRouter;

// One counter for every card drag of the process: the logs number updates across sessions.
qint64 routerCardDragUpdates = 0;

// Returned by value: the temporary lives until the end of the logging statement, so calling data()
// on it there is valid.
QByteArray routerShortID(const QUuid& id) { return Router::shortID(id).toUtf8(); }

QByteArray routerKindText(CardKind kind) { return toStoredText(kind).toUtf8(); }

// Asks the project whether it may change now (the editor records its undo step there); an unset hook
// allows it.
bool routerMayMutate(const CanvasState& state) {
  const std::function<bool()>& hook = state.onWillMutate();
  return !hook || hook();
}

// Asks the alignment engine where the dragged card would snap among its neighbours (not among the cards
// moving with it) and publishes the guides; returns the extra world offset for the drag.
QSizeF routerAlignmentSnap(const QUuid& cardID, const QSizeF& worldTranslation, double zoom, CanvasState& state) {
  const std::optional<CanvasCard> card = state.card(cardID);
  // Points at the empty result unless a snap is computed, so while panning, for an unknown card or
  // without neighbours the drag gets no offset.
  const CanvasAlignmentEngine::Result* result = &CanvasAlignmentEngine::emptyResult();
  CanvasAlignmentEngine::Result computed;
  if (!state.isPanning() && card) {
    // Built from the stored frame and the pointer's unsnapped translation, so one move's snap does
    // not feed into the next.
    const QRectF draggingRect = cardFrameInWorld(*card).translated(worldTranslation.width(), worldTranslation.height());
    const QSet<QUuid> dragged = state.interactionStore().draggingCardIDs();
    QList<QRectF> candidates;
    // Only cards the grid finds within 1600 world units around the dragged card are compared,
    // which bounds the work on large boards. An id the index no longer knows is skipped.
    for (const QUuid& id : state.spatialGrid().cardIDs(draggingRect.adjusted(-1600, -1600, 1600, 1600))) {
      if (dragged.contains(id)) continue;
      const auto index = state.cardIndex().constFind(id);
      if (index == state.cardIndex().constEnd()) continue;
      candidates.append(cardFrameInWorld(state.cards().at(*index)));
    }
    if (!candidates.isEmpty()) {
      computed = CanvasAlignmentEngine::snap(draggingRect, candidates, state.isExtendSelectionHeld(), zoom);
      result = &computed;
    }
  }
  // Published even when empty, which removes the guides of the previous move.
  state.setAlignmentGuides(result->guides);
  return result->snapOffset;
}

void routerClearChromePreview(CanvasState& state) {
  CanvasInteractionStore& store = state.interactionStore();
  // With no preview set, the store is left untouched.
  if (!store.selectionChromePreview()) return;
  store.setSelectionChromePreview(std::nullopt);
}

void routerSetEditingUnlessAlready(CanvasState& state, const std::optional<QUuid>& id) {
  if (state.editingCardID() != id) state.setEditingCardID(id);
}

// Takes any range of ids, so a set and a list of hash keys share it. Both come in hash order, so
// the ids listed are not sorted.
template <typename Keys>
QString routerSummary(const Keys& keys, qsizetype limit) {
  QStringList parts;
  for (const QUuid& id : keys) {
    if (parts.size() >= limit) break;
    parts.append(Router::shortID(id));
  }
  QString text = parts.join(QLatin1Char(','));
  if (limit > 0 && parts.size() == limit) text += QLatin1Char('+');
  return text;
}

}  // namespace

// ---- Sessions -------------------------------------------------------------------------------------

std::optional<Router::InteractionSession> Router::beginInteraction(const QPointF& p, CanvasState& state) {
  assertMainThread();
  CanvasInteractionStore& store = state.interactionStore();
  qCDebug(logCanvas, "CAInteraction.beginInteraction screen=(%f,%f) selection=%lld dragging=%lld", p.x(), p.y(),
          static_cast<long long>(store.selection().size()), static_cast<long long>(store.draggingCardIDs().size()));
  // Board resize handles and arrow handles are tried before cards, so they can be grabbed where
  // they lie over one. Arrow and board bodies get their turn only after the cards.
  const std::optional<CanvasPlanningHitTarget> target = state.planningHitTarget(p);
  if (target && (target->kind == CanvasPlanningHitTarget::Kind::regionBoardResizeHandle ||
                 target->kind == CanvasPlanningHitTarget::Kind::arrowHandle)) {
    // If the handle's object cannot be found, the press goes on to the card test.
    if (auto session = beginPlanningInteraction(p, state)) return InteractionSession(*session);
  }
  if (auto session = beginCardInteraction(p, state)) return InteractionSession(*session);
  // Also reached when a card was hit but declined the press, as a note being edited or a card not
  // eligible as input does.
  if (auto session = beginPlanningInteraction(p, state)) return InteractionSession(*session);
  qCDebug(logCanvas, "CAInteraction.beginInteraction no card hit");
  return std::nullopt;
}

std::optional<Router::CardInteractionSession> Router::beginCardInteraction(const QPointF& p, CanvasState& state) {
  const std::optional<QUuid> id = state.cardID(p);
  // The id and the card are looked up separately, and a hit whose card is not found counts as a
  // miss.
  const std::optional<CanvasCard> card = id ? state.card(*id) : std::nullopt;
  if (!card) {
    qCDebug(logCanvas, "CAInteraction.beginCardInteraction miss screen=(%f,%f)", p.x(), p.y());
    return std::nullopt;
  }
  return beginCardInteraction(*id, *card, state, p);
}

std::optional<Router::CardInteractionSession> Router::beginCardInteraction(const QUuid& id, const CanvasCard& card,
                                                                           CanvasState& state, const QPointF& p) {
  // Records in the session what a plain click would do, and leaves the actual card selection alone
  // until the release. An empty return means no session: direct manipulation was not begun and no
  // end call is due.
  assertMainThread();
  CanvasInteractionStore& store = state.interactionStore();
  // The press belongs to the note's own text editor.
  if (store.editingCardID() == id && card.kind == CardKind::stickyNote) {
    qCDebug(logCanvas, "CAInteraction.beginCardInteraction ignored editing card=%s kind=%s", routerShortID(id).data(),
            routerKindText(card.kind).data());
    return std::nullopt;
  }
  const bool isSelected = store.selection().contains(id);
  const bool inputMode = state.inputSelection().has_value();
  CardInteractionSession session;
  session.cardID = id;
  session.startScreenPoint = p;
  session.selectsCardOnClick = !inputMode && !isSelected;
  qCDebug(logCanvas, "CAInteraction.beginCardInteraction hit card=%s kind=%s selected=%d selection=%lld inputMode=%d",
          routerShortID(id).data(), routerKindText(card.kind).data(), isSelected,
          static_cast<long long>(store.selection().size()), inputMode);

  // The title edit is committed before its board can lose the selection. Board and arrow
  // selections go at the press, unlike the card selection, which waits for the release.
  if (!inputMode && !isSelected) {
    state.commitRegionBoardTitleEdit();
    state.setSelectedRegionBoardID(std::nullopt);
    state.setSelectedPlanningArrowID(std::nullopt);
    if (state.editingCardID() && state.editingCardID() != id) state.setEditingCardID(std::nullopt);
    // Only the chrome shows the card selected while the button is down; the release commits.
    QSet<QUuid> preview = state.isExtendSelectionHeld() ? store.selection() : QSet<QUuid>{};
    preview.insert(id);
    store.setSelectionChromePreview(preview);
  }
  // While inputs are being picked, the press itself toggles the card. Both click flags stay false
  // in this mode, so the release changes no selection.
  if (inputMode) {
    if (!state.inputSelection()->isEligible(card)) return std::nullopt;
    const QList<CanvasCard> cards = state.cards();
    state.mutateInputSelection([&](InputSelectionMode& picking) { picking.togglePick(id, card, cards); });
  }
  // A press on one of several selected cards may be the start of dragging them all, so reducing
  // the selection to this card waits until the release shows it was a click.
  session.collapsesSelectionOnClick =
      isSelected && store.selection().size() > 1 && !state.isExtendSelectionHeld() && !inputMode;
  // Comes last, so a press declined above does not leave direct manipulation switched on.
  state.beginDirectManipulation();
  return session;
}

void Router::beginDrag(const QUuid& cardID, CanvasState& state) {
  CanvasInteractionStore& store = state.interactionStore();
  // A drag never changes the selection: an unselected card moves alone.
  const QSet<QUuid> dragged = store.selection().contains(cardID) ? store.selection() : QSet<QUuid>{cardID};
  qCDebug(logCanvas, "CAInteraction.beginDrag card=%s draggedCount=%lld ids=%s", routerShortID(cardID).data(),
          static_cast<long long>(dragged.size()), qUtf8Printable(logIDSummary(dragged, 6)));
  // The press may have previewed the card as selected; since a drag selects nothing, that look
  // must go.
  routerClearChromePreview(state);
  state.setDraggingCardIDs(dragged);
  QHash<QUuid, WorldPoint> startPositions;
  startPositions.reserve(dragged.size());
  // Positions are taken from the cards that exist, so a selected id without a card gets no start
  // position.
  for (const CanvasCard& card : state.cards()) {
    if (dragged.contains(card.id)) startPositions.insert(card.id, card.worldPosition);
  }
  state.beginVisualCardDrag(startPositions);
}

void Router::updateCardDrag(CardInteractionSession& session, const QPointF& p, CanvasState& state) {
  assertMainThread();
  // Cards stay put while a generation draft picks its inputs.
  if (state.inputSelection()) return;
  // Measured from the press point and not from the last event, so skipped events lose no distance
  // and rounding does not add up.
  const double dx = p.x() - session.startScreenPoint.x();
  const double dy = p.y() - session.startScreenPoint.y();
  // The threshold counts once: after it is crossed, moving back near the press point still drags.
  // It is not subtracted, so the first update covers the full distance from the press.
  if (!session.didBeginDrag) {
    const double distance = std::hypot(dx, dy);
    if (distance < kDragThreshold) return;
    qCDebug(logCanvas, "CAInteraction.cardDrag threshold card=%s screenDx=%f screenDy=%f distance=%f",
            routerShortID(session.cardID).data(), dx, dy, distance);
    beginDrag(session.cardID, state);
    session.didBeginDrag = true;
  }
  // Screen distances become world distances by dividing by the zoom: 30 pixels at zoom 2 are 15
  // world units.
  const double z = canvasgeometry::clampedZoom(state.viewportZoom());
  QElapsedTimer timer;
  timer.start();
  const QSizeF snap = routerAlignmentSnap(session.cardID, QSizeF(dx / z, dy / z), z, state);
  state.updateVisualCardDrag(dx / z + snap.width(), dy / z + snap.height());
  const double updateMs = static_cast<double>(timer.nsecsElapsed()) / 1.0e6;
  // Logs the first update of a drag, every fifteenth and any slow one, which keeps the log
  // readable while the pointer moves.
  const qint64 previous = routerCardDragUpdates++;
  if (previous == 0 || routerCardDragUpdates % 15 == 0 || updateMs > kSlowUpdateMilliseconds) {
    qCDebug(logCanvas, "CAInteraction.cardDrag update sample=%lld card=%s screenDx=%f screenDy=%f zoom=%f updateMs=%f",
            static_cast<long long>(routerCardDragUpdates), routerShortID(session.cardID).data(), dx, dy, z, updateMs);
  }
}

void Router::endCardInteraction(const CardInteractionSession& session, CanvasState& state) {
  assertMainThread();
  CanvasInteractionStore& store = state.interactionStore();
  // The flag set in updateCardDrag separates a drag, which commits positions and leaves the
  // selection alone, from a click, which may change the selection and moves nothing.
  if (session.didBeginDrag) {
    qCDebug(logCanvas, "CAInteraction.endCardInteraction drag card=%s dragged=%lld updates=%lld",
            routerShortID(session.cardID).data(), static_cast<long long>(store.draggingCardIDs().size()),
            static_cast<long long>(routerCardDragUpdates));
    QElapsedTimer endTimer;
    endTimer.start();
    qCDebug(logCanvas, "CAInteraction.endCardInteraction visualCommit begin dragged=%lld",
            static_cast<long long>(store.draggingCardIDs().size()));
    QElapsedTimer commitTimer;
    commitTimer.start();
    // The one write of positions; the dispatcher asks the will-mutate hook, so a read-only project
    // leaves every card where it was.
    state.commitVisualCardDrag();
    qCDebug(logCanvas, "CAInteraction.endCardInteraction visualCommit end elapsedMs=%f",
            static_cast<double>(commitTimer.nsecsElapsed()) / 1.0e6);
    QElapsedTimer cleanupTimer;
    cleanupTimer.start();
    // Cleanup follows the commit, so the dragged ids and the guides are still in place while the
    // positions are written.
    routerClearChromePreview(state);
    state.setAlignmentGuides({});
    state.setDraggingCardIDs({});
    // Starts the next drag's count at 1, so its first update is logged again.
    routerCardDragUpdates = 0;
    qCDebug(logCanvas, "CAInteraction.endCardInteraction complete elapsedMs=%f cleanupMs=%f",
            static_cast<double>(endTimer.nsecsElapsed()) / 1.0e6,
            static_cast<double>(cleanupTimer.nsecsElapsed()) / 1.0e6);
    state.setDirectManipulationActive(false);
    return;
  }
  qCDebug(logCanvas, "CAInteraction.endCardInteraction click card=%s selects=%d collapses=%d",
          routerShortID(session.cardID).data(), session.selectsCardOnClick, session.collapsesSelectionOnClick);
  // At most one of the two flags is set, since one needs an unselected card and the other a
  // selected one. Extend-selection is read again here, so its state at the release decides whether
  // the card is added.
  if (session.selectsCardOnClick) {
    state.selectCard(session.cardID, state.isExtendSelectionHeld());
  } else if (session.collapsesSelectionOnClick) {
    state.selectCard(session.cardID, false);
  }
  // The real selection is in place before the preview goes, so the chrome does not fall back to
  // the old selection in between.
  routerClearChromePreview(state);
  state.setDirectManipulationActive(false);
}

void Router::cancelCardInteraction(CanvasState& state) {
  // Needs no session and also serves a press that never became a drag. Stored positions were not
  // written during the drag, so dropping the visual drag is enough. An input toggled at the press,
  // or a board or arrow deselected then, is not restored.
  assertMainThread();
  qCDebug(logCanvas, "CAInteraction.cancelCardInteraction dragged=%lld updates=%lld",
          static_cast<long long>(state.draggingCardIDs().size()), static_cast<long long>(routerCardDragUpdates));
  routerClearChromePreview(state);
  state.setAlignmentGuides({});
  state.cancelVisualCardDrag();
  state.setDraggingCardIDs({});
  routerCardDragUpdates = 0;
  state.setDirectManipulationActive(false);
}

void Router::cancelInteraction(const std::optional<InteractionSession>& session, CanvasState& state) {
  // Without a session there is nothing to switch off, so callers may pass an empty one.
  if (!session) return;
  if (std::holds_alternative<PlanningInteractionSession>(*session)) {
    cancelPlanningInteraction(state);
  } else {
    cancelCardInteraction(state);
  }
}

// ---- Planning sessions ------------------------------------------------------------------------------

std::optional<Router::PlanningInteractionSession> Router::beginPlanningInteraction(const QPointF& p,
                                                                                   CanvasState& state) {
  // Selects the object at the press, unlike cards, and keeps a copy of it in the session as the
  // base for the whole drag.
  assertMainThread();
  const std::optional<CanvasPlanningHitTarget> target = state.planningHitTarget(p);
  if (!target) return std::nullopt;
  // Any planning press ends a title edit, also when the object is gone.
  state.commitRegionBoardTitleEdit();
  PlanningInteractionSession session;
  session.target = *target;
  session.startScreenPoint = p;
  switch (target->kind) {
    case CanvasPlanningHitTarget::Kind::arrow:
    case CanvasPlanningHitTarget::Kind::arrowHandle: {
      // The hit target carries only an id, so the object itself is looked up; if it is gone, the
      // return comes before direct manipulation begins.
      const std::optional<CanvasPlanningArrow> arrow = state.planningArrow(target->id);
      if (!arrow) return std::nullopt;
      state.beginDirectManipulation();
      state.selectPlanningArrow(target->id);
      session.original.kind = PlanningInteractionSession::Original::Kind::arrow;
      // Updates are computed from this copy, and the release compares against it to see whether
      // anything changed.
      session.original.arrow = *arrow;
      return session;
    }
    case CanvasPlanningHitTarget::Kind::regionBoard:
    case CanvasPlanningHitTarget::Kind::regionBoardResizeHandle: {
      const std::optional<CanvasRegionBoard> board = state.regionBoard(target->id);
      if (!board) return std::nullopt;
      state.beginDirectManipulation();
      state.selectRegionBoard(target->id);
      session.original.kind = PlanningInteractionSession::Original::Kind::regionBoard;
      session.original.board = *board;
      // A move of the board carries its members along, so their positions at the press are needed
      // too.
      session.original.memberStartPositions = state.memberStartPositions(*board);
      return session;
    }
  }
  return std::nullopt;
}

void Router::updatePlanningDrag(PlanningInteractionSession& session, const QPointF& p, CanvasState& state) {
  assertMainThread();
  // Below the threshold nothing is previewed, and the unset flag tells endPlanningInteraction that
  // there is nothing to commit.
  if (!session.didBeginDrag) {
    if (std::hypot(p.x() - session.startScreenPoint.x(), p.y() - session.startScreenPoint.y()) < kDragThreshold) {
      return;
    }
    session.didBeginDrag = true;
  }
  const double z = canvasgeometry::clampedZoom(state.viewportZoom());
  // Two measures are needed: the distance since the press for moves, and the world point under the
  // pointer for handles. With offset (100, 50) and zoom 2, a pointer at (300, 250) is at world
  // (100, 100).
  const QSizeF worldDelta((p.x() - session.startScreenPoint.x()) / z, (p.y() - session.startScreenPoint.y()) / z);
  const QPointF world = (p - state.viewportOffset()) / z;
  const WorldPoint worldPoint{world.x(), world.y()};
  const CanvasPlanningHitTarget& target = session.target;
  // Only arrow handles other than the control handle set the probe, and it takes the screen point,
  // not the world point.
  if (target.kind == CanvasPlanningHitTarget::Kind::arrowHandle &&
      target.arrowHandle != CanvasPlanningArrowHandle::control) {
    state.setPlanningHaloProbe(p);
  }
  const PlanningInteractionSession::Original& original = session.original;
  // Bodies and handles of arrows both end here; the target passed along tells them apart.
  if (original.kind == PlanningInteractionSession::Original::Kind::arrow) {
    state.updatePlanningArrowInteraction(original.arrow.id, original.arrow, target, worldPoint, worldDelta);
    return;
  }
  switch (target.kind) {
    case CanvasPlanningHitTarget::Kind::regionBoard:
      state.previewRegionBoardMove(original.board.id, original.board, original.memberStartPositions, worldDelta);
      break;
    case CanvasPlanningHitTarget::Kind::regionBoardResizeHandle: {
      // A board removed during the drag gets no preview.
      if (target.id != original.board.id) break;
      const QList<CanvasRegionBoard>& boards = state.regionBoards();
      const bool stillThere = std::any_of(boards.begin(), boards.end(),
                                          [&](const CanvasRegionBoard& board) { return board.id == target.id; });
      // Always from the board as pressed, so the edges follow the pointer without drifting.
      if (stillThere) state.setRegionBoardPresentationPreview(original.board.resized(target.boardHandle, worldPoint));
      break;
    }
    // Arrow targets have returned above; the cases are listed so that the switch covers every
    // kind.
    case CanvasPlanningHitTarget::Kind::arrow:
    case CanvasPlanningHitTarget::Kind::arrowHandle:
      break;
  }
}

void Router::endPlanningInteraction(const PlanningInteractionSession& session, CanvasState& state) {
  assertMainThread();
  // Cleared first and on every path, whether or not a drag took place.
  state.setPlanningHaloProbe(std::nullopt);
  if (session.didBeginDrag) {
    const PlanningInteractionSession::Original& original = session.original;
    if (original.kind == PlanningInteractionSession::Original::Kind::arrow) {
      const std::optional<CanvasPlanningArrow> current = state.planningArrow(original.arrow.id);
      // The hook is asked last because calling it may record an undo step, and an arrow that ended
      // where it began should leave none.
      if (current && *current != original.arrow && routerMayMutate(state)) state.replacePlanningArrow(*current);
    } else if (const std::optional<CanvasRegionBoard> current = state.regionBoard(original.board.id)) {
      const bool isBodyMove = session.target.kind == CanvasPlanningHitTarget::Kind::regionBoard;
      QHash<QUuid, WorldPoint> positions = original.memberStartPositions;
      // Only a move of the body shifts the members; resizing leaves them where they are.
      if (isBodyMove) {
        // Uses the live delta from the store, not the pointer's distance, and must read it before
        // the previews are cleared. A member at (10, 20) with delta (5, -3) lands at (15, 17).
        const QSizeF delta = state.interactionStore().liveDragWorldDelta();
        for (auto it = positions.begin(); it != positions.end(); ++it) {
          *it = WorldPoint{it->x + delta.width(), it->y + delta.height()};
        }
      }
      // In a resize the positions are still the original ones, so the board alone decides.
      const bool unchanged = *current == original.board && positions == original.memberStartPositions;
      // One hook call: the board, its members and the membership refresh form one undo step.
      if (!unchanged && routerMayMutate(state)) {
        // A resize passes no positions. Membership is refreshed after the replacement, so it works
        // from the board's new frame.
        state.replaceRegionBoard(*current, isBodyMove ? positions : QHash<QUuid, WorldPoint>{});
        state.refreshRegionBoardMembership();
      }
    }
  }
  // Comes after the current object was read and committed, and also runs after a plain click or a
  // refused change, so no preview outlives the session.
  state.clearPlanningPreviews();
  state.setDirectManipulationActive(false);
}

void Router::cancelPlanningInteraction(CanvasState& state) {
  assertMainThread();
  // Drops the previews without committing; the selection made at the press stays.
  state.clearPlanningPreviews();
  state.setDirectManipulationActive(false);
  state.setPlanningHaloProbe(std::nullopt);
}

// ---- Clicks ---------------------------------------------------------------------------------------

bool Router::clearSelectionOnEmptyClick(const QPointF& p, CanvasState& state) {
  assertMainThread();
  // Only cards are tested here, so the caller must deal with a press on a board or arrow itself.
  if (state.cardID(p)) return false;
  // False also means there was nothing to clear, and in that case the state is not written at all.
  if (!state.editingCardID() && state.interactionStore().selection().isEmpty() && !state.selectedRegionBoardID() &&
      !state.selectedPlanningArrowID()) {
    return false;
  }
  state.setEditingCardID(std::nullopt);
  state.setSelectedCardIDs({});
  state.commitRegionBoardTitleEdit();
  state.setSelectedRegionBoardID(std::nullopt);
  state.setSelectedPlanningArrowID(std::nullopt);
  return true;
}

bool Router::handleDoubleClick(const QPointF& p, CanvasState& state, const CardHandler& onOpenMediaInPlayback,
                               const CardHandler& onOpenTextStudio) {
  assertMainThread();
  const std::optional<QUuid> id = state.cardID(p);
  // A point without a card gives false, and openCard is then not called.
  return id && openCard(*id, state, onOpenMediaInPlayback, onOpenTextStudio);
}

bool Router::openCard(const QUuid& cardID, CanvasState& state, const CardHandler& onOpenMediaInPlayback,
                      const CardHandler& onOpenTextStudio) {
  assertMainThread();
  // Held as an optional so that it compares directly with the editing id, where no card being
  // edited counts as different.
  const std::optional<QUuid> id = cardID;
  const std::optional<CanvasCard> card = state.card(cardID);
  if (!card) return false;
  // The note's editor takes the double click.
  if (state.editingCardID() == id && card->kind == CardKind::stickyNote) return false;
  switch (card->kind) {
    case CardKind::video:
    case CardKind::image:
    case CardKind::audio:
    case CardKind::music:
      // Ends the editing of another card but leaves this card's own editing running.
      if (state.editingCardID() != id) state.setEditingCardID(std::nullopt);
      state.selectCard(*id, false);
      // With a handler, the card opens there and the preview is cleared afterwards; without one,
      // the card becomes the previewed card.
      if (onOpenMediaInPlayback) {
        onOpenMediaInPlayback(*id);
        state.setPreviewingCardID(std::nullopt);
      } else {
        state.setPreviewingCardID(*id);
      }
      return true;
    case CardKind::text: {
      if (state.editingCardID() != id) state.setEditingCardID(std::nullopt);
      // Read once, so selecting and opening agree: a double click that extends the selection does
      // not open the text studio.
      const bool extending = state.isExtendSelectionHeld();
      state.selectCard(*id, extending);
      if (onOpenTextStudio && !extending) onOpenTextStudio(*id);
      return true;
    }
    case CardKind::stickyNote:
      // A project that refuses edits keeps the note closed.
      if (!routerMayMutate(state)) return false;
      state.selectCard(*id, state.isExtendSelectionHeld());
      routerSetEditingUnlessAlready(state, *id);
      return true;
  }
  return false;
}

// ---- Logs -----------------------------------------------------------------------------------------

QString Router::shortID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().left(8); }

QString Router::logIDSummary(const QSet<QUuid>& ids, qsizetype limit) { return routerSummary(ids, limit); }

QString Router::logIDSummary(const QHash<QUuid, WorldPoint>& ids, qsizetype limit) {
  // Only the keys are listed; the positions do not appear in the log.
  return routerSummary(ids.keys(), limit);
}

// Counts the updates since the last card drag ended or was cancelled, as both set it back to 0.
qint64 Router::cardDragUpdateCount() { return routerCardDragUpdates; }

}  // namespace vorn
