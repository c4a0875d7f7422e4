// Region boards of CanvasState: drawing, programmatic edits, moves, membership, selection and titles.
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {

namespace {

// Keeps the list of region boards in world coordinates, together with the transient state around
// it: a presentation preview and the ids of the board being drawn, selected, edited or hovered.
// Drawing runs as begin, update, then commit or cancel: begin appends a zero-sized board and marks
// it active, update touches just the preview, and commit writes the previewed rectangle into the
// list or drops the board. Edits such as createRegionBoard and renameRegionBoard ask willMutate
// before they write, while replaceRegionBoard and replacePlanningLayer write without asking.
// Member ids are derived from card positions by refreshRegionBoardMembership, which has to run
// after a board or a card has moved.
QRectF boardRect(const CanvasRegionBoard& board) {
  return canvasgeometry::standardized(
      QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height));
}

}  // namespace

// A linear search that gives -1 for an unknown id. The index holds only until the list is next
// changed, so callers look it up anew for each operation.
qsizetype CanvasState::regionBoardIndex(const QUuid& id) const {
  for (qsizetype i = 0; i < m_regionBoards.size(); ++i) {
    if (m_regionBoards.at(i).id == id) return i;
  }
  return -1;
}

// Swaps the whole list and takes the member ids as they come; replacePlanningLayer recomputes them
// afterwards.
void CanvasState::setRegionBoards(const QList<CanvasRegionBoard>& boards) {
  assertMainThread();
  if (boards == m_regionBoards) return;
  m_regionBoards = boards;
  Q_EMIT regionBoardsChanged();
}

// Like the setters below, it returns without a signal when the value is unchanged, so callers can
// clear state without first checking whether it is set.
void CanvasState::setRegionBoardPresentationPreview(const std::optional<CanvasRegionBoard>& preview) {
  if (preview == m_regionBoardPresentationPreview) return;
  m_regionBoardPresentationPreview = preview;
  Q_EMIT regionBoardPresentationPreviewChanged();
}

// The active board is the one being drawn. While the id is set, persistableRegionBoards leaves
// that board out and refreshRegionBoardMembership skips it, so it has to be cleared once drawing
// ends.
void CanvasState::setActiveRegionBoardID(const std::optional<QUuid>& id) {
  if (id == m_activeRegionBoardID) return;
  m_activeRegionBoardID = id;
  Q_EMIT activeRegionBoardIDChanged();
}

void CanvasState::setSelectedRegionBoardID(const std::optional<QUuid>& id) {
  if (id == m_selectedRegionBoardID) return;
  m_selectedRegionBoardID = id;
  Q_EMIT selectedRegionBoardIDChanged();
}

void CanvasState::setEditingRegionBoardID(const std::optional<QUuid>& id) {
  if (id == m_editingRegionBoardID) return;
  m_editingRegionBoardID = id;
  Q_EMIT editingRegionBoardIDChanged();
}

void CanvasState::setEditingRegionBoardTitleDraft(const QString& draft) {
  if (draft == m_editingRegionBoardTitleDraft) return;
  m_editingRegionBoardTitleDraft = draft;
  Q_EMIT editingRegionBoardTitleDraftChanged();
}

void CanvasState::setHoveredRegionBoardTitleID(const std::optional<QUuid>& id) {
  if (id == m_hoveredRegionBoardTitleID) return;
  m_hoveredRegionBoardTitleID = id;
  Q_EMIT hoveredRegionBoardTitleIDChanged();
}

// The preview wins over the stored board with the same id, so during a drag the caller gets the
// geometry on screen rather than the one in the list.
std::optional<CanvasRegionBoard> CanvasState::regionBoard(const QUuid& id) const {
  if (m_regionBoardPresentationPreview && m_regionBoardPresentationPreview->id == id) {
    return m_regionBoardPresentationPreview;
  }
  const qsizetype index = regionBoardIndex(id);
  if (index < 0) return std::nullopt;
  return m_regionBoards.at(index);
}

// Puts the preview in the slot of the board it stands for, which keeps the stacking order. A
// preview whose board is no longer in the list is ignored.
QList<CanvasRegionBoard> CanvasState::displayedRegionBoards() const {
  QList<CanvasRegionBoard> boards = m_regionBoards;
  if (m_regionBoardPresentationPreview) {
    const qsizetype index = regionBoardIndex(m_regionBoardPresentationPreview->id);
    if (index >= 0) boards[index] = *m_regionBoardPresentationPreview;
  }
  return boards;
}

// Leaves out the board being drawn: until commit its stored entry has zero size and may yet be
// dropped.
QList<CanvasRegionBoard> CanvasState::persistableRegionBoards() const {
  QList<CanvasRegionBoard> boards = m_regionBoards;
  if (m_activeRegionBoardID) {
    const QUuid active = *m_activeRegionBoardID;
    boards.removeIf([&active](const CanvasRegionBoard& board) { return board.id == active; });
  }
  return boards;
}

// The board enters the list at once with zero size, so its id can be found while the pointer
// moves. When willMutate refuses, no board is added and no selection or title edit is touched.
void CanvasState::beginRegionBoardCreation(const WorldPoint& at) {
  assertMainThread();
  if (!willMutate()) return;
  commitRegionBoardTitleEdit();
  beginDirectManipulation();
  setSelectedRegionBoardID(std::nullopt);
  setSelectedPlanningArrowID(std::nullopt);
  setSelectedCardIDs({});
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  // Counted before the append: with two boards in the list the new one is titled "Board 3".
  board.title = QStringLiteral("Board %1").arg(m_regionBoards.size() + 1);
  board.worldOrigin = at;
  board.worldSize = WorldSize{0, 0};
  m_regionBoards.append(board);
  Q_EMIT regionBoardsChanged();
  setActiveRegionBoardID(board.id);
}

void CanvasState::updateRegionBoardCreation(const WorldPoint& to) {
  assertMainThread();
  if (!m_activeRegionBoardID) return;
  const qsizetype index = regionBoardIndex(*m_activeRegionBoardID);
  if (index < 0) return;
  CanvasRegionBoard preview = m_regionBoards.at(index);
  // Measured from the stored origin, which stays at the starting point, so the size is negative
  // when the pointer goes left or up: from (100, 100) to (40, 60) it is -60 by -40.
  // commitRegionBoardCreation standardizes it.
  preview.worldSize = WorldSize{to.x - preview.worldOrigin.x, to.y - preview.worldOrigin.y};
  setRegionBoardPresentationPreview(preview);
}

// Returns true only when a board was kept. Each exit clears the preview and the active id and ends
// the direct manipulation that beginRegionBoardCreation started.
bool CanvasState::commitRegionBoardCreation() {
  assertMainThread();
  const qsizetype index = m_activeRegionBoardID ? regionBoardIndex(*m_activeRegionBoardID) : -1;
  if (index < 0) {
    setRegionBoardPresentationPreview(std::nullopt);
    setActiveRegionBoardID(std::nullopt);
    endDirectManipulation();
    return false;
  }
  // A copy, because the preview is cleared before its geometry is used. Without any pointer move
  // there is no preview, and the stored zero-sized board is measured instead.
  const CanvasRegionBoard drawn =
      (m_regionBoardPresentationPreview && m_regionBoardPresentationPreview->id == *m_activeRegionBoardID)
          ? *m_regionBoardPresentationPreview
          : m_regionBoards.at(index);
  setRegionBoardPresentationPreview(std::nullopt);
  const QRectF rect = boardRect(drawn);
  // A negated comparison also discards a board whose size is not a number.
  if (!(rect.width() >= kMinimumBoardSide) || !(rect.height() >= kMinimumBoardSide)) {
    m_regionBoards.removeAt(index);
    Q_EMIT regionBoardsChanged();
    setActiveRegionBoardID(std::nullopt);
    endDirectManipulation();
    return false;
  }
  // The standardized corner replaces the starting point: a board drawn from (100, 100) to (40, 60)
  // is stored at (40, 60) with size 60 by 40.
  m_regionBoards[index].worldOrigin = WorldPoint{rect.x(), rect.y()};
  Q_EMIT regionBoardsChanged();
  m_regionBoards[index].worldSize = WorldSize{rect.width(), rect.height()};
  Q_EMIT regionBoardsChanged();
  const QUuid id = m_regionBoards.at(index).id;
  // Must come before refreshRegionBoardMembership below, which skips the active board and would
  // leave the new one without members.
  setActiveRegionBoardID(std::nullopt);
  setSelectedRegionBoardID(id);
  setSelectedPlanningArrowID(std::nullopt);
  refreshRegionBoardMembership();
  endDirectManipulation();
  return true;
}

// Takes the unfinished board out of the list again. It can also be called when nothing is being
// drawn: the list then stays as it is.
void CanvasState::cancelRegionBoardCreation() {
  assertMainThread();
  setRegionBoardPresentationPreview(std::nullopt);
  if (m_activeRegionBoardID) {
    const QUuid active = *m_activeRegionBoardID;
    if (m_regionBoards.removeIf([&active](const CanvasRegionBoard& board) { return board.id == active; }) > 0) {
      Q_EMIT regionBoardsChanged();
    }
    setActiveRegionBoardID(std::nullopt);
  }
  endDirectManipulation();
}

// Adds a finished board without the drawing steps. A side that is too short is raised to
// kMinimumBoardSide, whereas commitRegionBoardCreation discards such a board.
std::optional<CanvasRegionBoard> CanvasState::createRegionBoard(const QString& title, const QRectF& rect) {
  assertMainThread();
  if (!willMutate()) return std::nullopt;
  const QRectF r = canvasgeometry::standardized(rect);
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  board.title = title;
  board.worldOrigin = WorldPoint{r.x(), r.y()};
  board.worldSize = WorldSize{std::max(r.width(), kMinimumBoardSide), std::max(r.height(), kMinimumBoardSide)};
  m_regionBoards.append(board);
  Q_EMIT regionBoardsChanged();
  refreshRegionBoardMembership();
  // Read from the list after the refresh, so the returned copy carries the member ids just
  // computed.
  return m_regionBoards.last();
}

// Applies whichever of title and rectangle is given. The result is empty for an unknown id or when
// willMutate refuses; a request that changes nothing returns the board as it is.
std::optional<CanvasRegionBoard> CanvasState::updateRegionBoard(const QUuid& id, const std::optional<QString>& title,
                                                                const std::optional<QRectF>& rect) {
  assertMainThread();
  const qsizetype index = regionBoardIndex(id);
  if (index < 0) return std::nullopt;
  // The changes are collected in a copy, so the stored board stays intact until willMutate has
  // agreed.
  CanvasRegionBoard board = m_regionBoards.at(index);
  if (title) {
    const QString trimmed = title->trimmed();
    // A blank title is ignored rather than refused, so a rectangle passed along with it still
    // takes effect.
    if (!trimmed.isEmpty() && trimmed != board.title) board.title = trimmed;
  }
  if (rect) {
    const QRectF r = canvasgeometry::standardized(*rect);
    const WorldPoint origin{r.x(), r.y()};
    const WorldSize size{std::max(r.width(), kMinimumBoardSide), std::max(r.height(), kMinimumBoardSide)};
    if (!(origin == board.worldOrigin) || !(size == board.worldSize)) {
      board.worldOrigin = origin;
      board.worldSize = size;
    }
  }
  // Compared before willMutate is asked, so a request without effect does not count as a mutation.
  if (board == m_regionBoards.at(index)) return board;
  if (!willMutate()) return std::nullopt;
  m_regionBoards[index] = board;
  Q_EMIT regionBoardsChanged();
  refreshRegionBoardMembership();
  return m_regionBoards.at(regionBoardIndex(id));
}

// Removes the board alone; the cards inside it stay. An open title edit on it is dropped without
// being committed, since there is nothing left to rename.
bool CanvasState::deleteRegionBoard(const QUuid& id) {
  assertMainThread();
  const qsizetype index = regionBoardIndex(id);
  if (index < 0) return false;
  if (!willMutate()) return false;
  if (m_editingRegionBoardID == id) {
    setEditingRegionBoardID(std::nullopt);
    setEditingRegionBoardTitleDraft(QString());
  }
  if (m_hoveredRegionBoardTitleID == id) setHoveredRegionBoardTitleID(std::nullopt);
  m_regionBoards.removeAt(index);
  Q_EMIT regionBoardsChanged();
  if (m_selectedRegionBoardID == id) setSelectedRegionBoardID(std::nullopt);
  return true;
}

// Writes the board rectangle that a placement came with, and does nothing if the placement has no
// board. It does not recompute members: applyPlacement calls it before moving the card and
// refreshes membership after that.
void CanvasState::applyPlacementBoardRect(const CanvasPlacement::Resolution& resolution) {
  assertMainThread();
  if (!resolution.boardID || !resolution.boardRect) return;
  const qsizetype index = regionBoardIndex(*resolution.boardID);
  if (index < 0) return;
  const QRectF& rect = *resolution.boardRect;
  m_regionBoards[index].worldOrigin = WorldPoint{rect.x(), rect.y()};
  Q_EMIT regionBoardsChanged();
  m_regionBoards[index].worldSize = WorldSize{rect.width(), rect.height()};
  Q_EMIT regionBoardsChanged();
}

// Records where the members stand when a board move starts, for previewRegionBoardMove to offset
// from. Member ids without a card are left out.
QHash<QUuid, WorldPoint> CanvasState::memberStartPositions(const CanvasRegionBoard& board) const {
  QHash<QUuid, WorldPoint> positions;
  for (const QUuid& id : board.memberCardIDs) {
    if (const CanvasCard* card = findCard(id)) positions.insert(id, card->worldPosition);
  }
  return positions;
}

// Shows a board move without writing to the stored board. The delta is the total since the start
// of the drag, not since the last call: a start origin of (100, 50) with delta (30, -10) gives
// (130, 40) however often it is repeated.
void CanvasState::previewRegionBoardMove(const QUuid& id, const CanvasRegionBoard& startBoard,
                                         const QHash<QUuid, WorldPoint>& memberStartPositions, const QSizeF& delta) {
  assertMainThread();
  if (regionBoardIndex(id) < 0) return;
  CanvasRegionBoard preview = startBoard;
  preview.worldOrigin = WorldPoint{startBoard.worldOrigin.x + delta.width(), startBoard.worldOrigin.y + delta.height()};
  setRegionBoardPresentationPreview(preview);
  if (memberStartPositions.isEmpty()) return;
  QSet<QUuid> members;
  members.reserve(memberStartPositions.size());
  for (auto it = memberStartPositions.constBegin(); it != memberStartPositions.constEnd(); ++it)
    members.insert(it.key());
  // The card drag is set up once, when the dragged set differs from the members; later calls only
  // pass on the new delta.
  if (draggingCardIDs() != members) {
    setDraggingCardIDs(members);
    beginVisualCardDrag(memberStartPositions);
  }
  updateVisualCardDrag(delta.width(), delta.height());
}

// Puts a complete board in place, for example at the end of a move. The board goes in before the
// cards because writeCardPositions recomputes membership and must see the new rectangle. With no
// positions given, the member ids in the passed board stay as they are.
void CanvasState::replaceRegionBoard(const CanvasRegionBoard& board, const QHash<QUuid, WorldPoint>& memberPositions) {
  assertMainThread();
  const qsizetype index = regionBoardIndex(board.id);
  if (index < 0) return;
  m_regionBoards[index] = board;
  Q_EMIT regionBoardsChanged();
  if (!memberPositions.isEmpty()) writeCardPositions(memberPositions);
}

// Drops the previews of boards and arrows and any card drag in progress. The interaction store may
// be absent, hence the check before each use.
void CanvasState::clearPlanningPreviews() {
  assertMainThread();
  setRegionBoardPresentationPreview(std::nullopt);
  setPlanningArrowPresentationPreview(std::nullopt);
  if (!m_visualDragStartPositions.isEmpty() ||
      (m_interactionStore && !m_interactionStore->liveDragWorldDelta().isNull())) {
    clearVisualCardDrag();
  }
  if (m_interactionStore && !m_interactionStore->draggingCardIDs().isEmpty()) setDraggingCardIDs({});
}

// Makes the board the sole selection by clearing selected cards and the selected arrow. A title
// edit on another board is committed first, while one on this board stays open.
void CanvasState::selectRegionBoard(const QUuid& id) {
  assertMainThread();
  if (regionBoardIndex(id) < 0) return;
  if (m_editingRegionBoardID != id) commitRegionBoardTitleEdit();
  setEditingCardID(std::nullopt);
  if (!selectedCardIDs().isEmpty()) setSelectedCardIDs({});
  setSelectedRegionBoardID(id);
  setSelectedPlanningArrowID(std::nullopt);
}

void CanvasState::deleteSelectedRegionBoard() {
  assertMainThread();
  if (!m_selectedRegionBoardID) return;
  const QUuid id = *m_selectedRegionBoardID;
  const qsizetype index = regionBoardIndex(id);
  // The selected id can outlive its board; the stale selection is then just cleared.
  if (index < 0) {
    setSelectedRegionBoardID(std::nullopt);
    return;
  }
  if (m_editingRegionBoardID == id) {
    setEditingRegionBoardID(std::nullopt);
    setEditingRegionBoardTitleDraft(QString());
  }
  if (m_hoveredRegionBoardTitleID == id) setHoveredRegionBoardTitleID(std::nullopt);
  if (!willMutate()) return;
  m_regionBoards.removeAt(index);
  Q_EMIT regionBoardsChanged();
  setSelectedRegionBoardID(std::nullopt);
}

// Gives the title alone for an empty board, otherwise title and count, as in "Intro  ·  1 item" or
// "Intro  ·  3 items". regionBoardTitleRect measures this same text.
QString CanvasState::regionBoardTitleText(const CanvasRegionBoard& board) {
  const qsizetype count = board.memberCardIDs.size();
  if (count == 0) return board.title;
  return QStringLiteral("%1  \u00B7  %2 item%3").arg(board.title).arg(count).arg(count == 1 ? "" : "s");
}

// The title area in screen coordinates, anchored to the top left corner of the board, so its size
// does not follow the zoom.
QRectF CanvasState::regionBoardTitleRect(const CanvasRegionBoard& board) const {
  const QRectF rect = boardRect(board);
  const QPointF corner = worldToScreen(rect.topLeft());
  const double measured = regionBoardTitleTextWidth ? regionBoardTitleTextWidth(regionBoardTitleText(board)) : 0;
  // Measured text plus 12, held between 72 and 280: a text of 100 gives 112, one of 40 gives 72
  // and one of 300 gives 280. Without a measuring callback the width is 72.
  const double width = std::clamp(measured + 12, 72.0, 280.0);
  return QRectF(corner.x() + 6, corner.y() + 4, width, 24);
}

std::optional<QUuid> CanvasState::regionBoardTitleID(const QPointF& at) const {
  const QList<CanvasRegionBoard> boards = displayedRegionBoards();
  // Walks from the end of the list, so where titles overlap the later board wins. Using the
  // displayed boards lets a board be hit where its preview shows it.
  for (qsizetype i = boards.size() - 1; i >= 0; --i) {
    if (canvasgeometry::containsHalfOpen(regionBoardTitleRect(boards.at(i)), at)) return boards.at(i).id;
  }
  return std::nullopt;
}

bool CanvasState::beginRegionBoardTitleEdit(const QUuid& id) {
  assertMainThread();
  const std::optional<CanvasRegionBoard> board = regionBoard(id);
  if (!board) return false;
  // The edit of another board is committed before the id and draft are overwritten, otherwise its
  // text would be lost.
  if (m_editingRegionBoardID && *m_editingRegionBoardID != id) commitRegionBoardTitleEdit();
  setHoveredRegionBoardTitleID(std::nullopt);
  setEditingRegionBoardID(id);
  setEditingRegionBoardTitleDraft(board->title);
  return true;
}

void CanvasState::updateRegionBoardTitleDraft(const QString& draft) {
  if (!m_editingRegionBoardID) return;
  setEditingRegionBoardTitleDraft(draft);
}

// Ends the edit and hands the draft to renameRegionBoard. Without an open edit it does nothing, so
// other methods call it freely.
void CanvasState::commitRegionBoardTitleEdit() {
  assertMainThread();
  if (!m_editingRegionBoardID) return;
  const QUuid id = *m_editingRegionBoardID;
  const QString draft = m_editingRegionBoardTitleDraft;
  // The edit state is cleared before the rename, from copies of id and draft, so editing ends even
  // when the rename is turned down for a blank or unchanged title.
  setEditingRegionBoardID(std::nullopt);
  setEditingRegionBoardTitleDraft(QString());
  renameRegionBoard(id, draft);
}

// Surrounding spaces are cut, so "  Intro " becomes "Intro". A blank title keeps the old one, and
// neither that nor an equal title reaches willMutate.
void CanvasState::renameRegionBoard(const QUuid& id, const QString& title) {
  assertMainThread();
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty()) return;
  const qsizetype index = regionBoardIndex(id);
  if (index < 0 || m_regionBoards.at(index).title == trimmed) return;
  if (!willMutate()) return;
  m_regionBoards[index].title = trimmed;
  Q_EMIT regionBoardsChanged();
}

// Recomputes the members of each board except the one being drawn, from the cards' centers and not
// their outlines. A card may belong to several overlapping boards, and the ids follow the order of
// the cards. This is derived data, so willMutate is not asked.
void CanvasState::refreshRegionBoardMembership() {
  if (m_regionBoards.isEmpty()) return;
  for (qsizetype i = 0; i < m_regionBoards.size(); ++i) {
    CanvasRegionBoard& board = m_regionBoards[i];
    if (m_activeRegionBoardID && board.id == *m_activeRegionBoardID) continue;
    const QRectF rect = boardRect(board);
    QList<QUuid> members;
    for (const CanvasCard& card : m_cards) {
      // Half-open: on a board spanning x from 0 to 200, a center at 0 is inside and one at 200 is
      // outside, so boards that share an edge do not both claim a card on it.
      if (canvasgeometry::containsHalfOpen(rect, card.worldPosition.x, card.worldPosition.y)) members.append(card.id);
    }
    board.memberCardIDs = members;
    Q_EMIT regionBoardsChanged();
  }
}

// Replaces boards and arrows together and resets whatever referred to the old ones: previews,
// active, selected, edited and hovered ids. A title draft is discarded, not committed.
void CanvasState::replacePlanningLayer(const QList<CanvasRegionBoard>& boards,
                                       const QList<CanvasPlanningArrow>& arrows) {
  assertMainThread();
  setRegionBoards(boards);
  setPlanningArrows(arrows);
  setRegionBoardPresentationPreview(std::nullopt);
  setPlanningArrowPresentationPreview(std::nullopt);
  setActiveRegionBoardID(std::nullopt);
  setActivePlanningArrowID(std::nullopt);
  setSelectedRegionBoardID(std::nullopt);
  setSelectedPlanningArrowID(std::nullopt);
  setEditingRegionBoardID(std::nullopt);
  setEditingRegionBoardTitleDraft(QString());
  setHoveredRegionBoardTitleID(std::nullopt);
  setDirectManipulationActive(false);
  // Runs last: the active id is cleared by now, so no board is skipped.
  refreshRegionBoardMembership();
}

}  // namespace vorn
