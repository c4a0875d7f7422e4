/*
 * Builds the agent tools that delete cards, change the card selection and lay cards out in a grid.
 * Each factory returns an AgentTool whose synchronous handler first resolves the open editor, then
 * reads and checks its arguments, and only then changes the canvas, so a bad id or argument leaves
 * the canvas as it was. Deleting and selecting both work by replacing the canvas selection.
 * Arranging works on copies of the cards, computes the whole grid from them, and applies board
 * growth, moves and membership in a single oneStepCanvasEdit call.
 */
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/CanvasToolSupport.h"
#include "agent/tools/CanvasTools.h"
#include "editor/CanvasCommandDispatcher.h"
#include "editor/CanvasGeometry.h"
#include "editor/EditorState.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::canvas_tools {
namespace {

// Begins with a space because it is appended straight after the closing full stop of a tool
// description.
const QString kReadOnlySentence = QStringLiteral(
    " Refused while the open project is read-only (another computer holds its edit lease); take back editing in Vorn "
    "Studio first.");

// 2^63, exact as a double: the first value past the 64-bit integer range.
constexpr double kInt64Limit = 9223372036854775808.0;

// Calls requireCard only for its failure on an unknown id and drops the card it returns. An empty
// list passes, which the selection tool relies on to clear the selection.
void checkCards(const QList<QUuid>& ids, EditorState& editor) {
  for (const QUuid& id : ids) requireCard(id, editor);
}

QJsonArray idArray(const QList<QUuid>& ids) {
  QJsonArray array;
  for (const QUuid& id : ids) array.append(idText(id));
  return array;
}

// Reads the optional column count and drops its fraction: 3.9 gives 3, while 0.5 becomes 0 and is
// refused. An absent argument gives nullopt, which leaves the choice of a default to the caller.
std::optional<std::int64_t> requestedColumns(const QJsonValue& arguments) {
  const std::optional<double> value = optionalNumber(QStringLiteral("columns"), arguments);
  if (!value) return std::nullopt;
  const double whole = std::trunc(*value);
  // NaN is let through here on purpose of the message: it fails the next check instead, since NaN
  // < kInt64Limit is false, and is reported as not finite rather than as too small.
  if (!(whole >= 1) && !std::isnan(whole))
    throw AgentToolError::invalidParams(QStringLiteral("columns must be at least 1"));
  if (!(whole < kInt64Limit)) {
    throw AgentToolError::invalidParams(
        QStringLiteral("columns must be a finite number within the 64-bit integer range"));
  }
  // The cast is defined only because the checks above leave a value from 1 up to, but not
  // including, 2^63.
  return static_cast<std::int64_t>(whole);
}

// A count computed in doubles, truncated and kept within what the grid arithmetic can hold.
std::int64_t atLeastOneColumn(double count) {
  // The negated comparison also catches NaN, so anything that is not at least 2 becomes one column
  // and the later division by the column count cannot divide by zero.
  if (!(count >= 2)) return 1;
  return count >= kInt64Limit / 2 ? static_cast<std::int64_t>(kInt64Limit / 2) : static_cast<std::int64_t>(count);
}

}  // namespace

AgentTool deleteCardsTool() {
  AgentTool tool =
      makeTool(QStringLiteral("canvas_delete_cards"), QStringLiteral("Delete cards"),
               QStringLiteral("Delete cards by id. Undoable.") + kReadOnlySentence,
               objectSchema({{QStringLiteral("ids"), cardIDArrayProperty(QStringLiteral("Cards to delete"))}},
                            {QStringLiteral("ids")}));
  tool.destructive = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const QList<QUuid> ids = requiredUUIDArray(QStringLiteral("ids"), arguments);
    if (ids.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("ids must be a non-empty array"));
    // All ids are checked before the selection changes, so one unknown id deletes nothing and
    // keeps the user's selection.
    checkCards(ids, editor);
    // deleteSelectedCards takes no ids and acts on the selection, so the cards to delete have to
    // be selected first.
    canvas.setSelectedCardIDs(QSet<QUuid>(ids.cbegin(), ids.cend()));
    canvas.deleteSelectedCards();
    // Each card is deleted once however often it was named, and listed once, where it was first named.
    QList<QUuid> deleted;
    QSet<QUuid> listed;
    for (const QUuid& id : ids) {
      if (listed.contains(id)) continue;
      listed.insert(id);
      deleted.append(id);
    }
    return AgentToolOutput{QJsonObject{{QStringLiteral("deletedIDs"), idArray(deleted)},
                                       {QStringLiteral("remainingCount"), static_cast<double>(canvas.cards().size())}},
                           {}};
  });
  return tool;
}

AgentTool setSelectionTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_set_selection"), QStringLiteral("Change the canvas selection"),
      QStringLiteral("Set the canvas card selection. Empty ids clears the selection. Not undoable (matches UI "
                     "selection behavior).") +
          kReadOnlySentence,
      objectSchema(
          {{QStringLiteral("ids"), cardIDArrayProperty(QStringLiteral("Cards to select; empty clears selection"))}},
          {QStringLiteral("ids")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const QList<QUuid> ids = requiredUUIDArray(QStringLiteral("ids"), arguments);
    checkCards(ids, editor);
    // A board title being typed keeps what was typed, as when the user clicks elsewhere.
    canvas.commitRegionBoardTitleEdit();
    // The board and arrow selections are cleared as well, so that the cards set below are what
    // remains selected.
    canvas.setSelectedRegionBoardID(std::nullopt);
    canvas.setSelectedPlanningArrowID(std::nullopt);
    canvas.setSelectedCardIDs(QSet<QUuid>(ids.cbegin(), ids.cend()));
    // Read back from the canvas as a set: an id given twice is reported once, and the order of the
    // answer need not follow the request.
    const QSet<QUuid> selected = canvas.selectedCardIDs();
    return AgentToolOutput{
        QJsonObject{{QStringLiteral("selectedIDs"), idArray(QList<QUuid>(selected.cbegin(), selected.cend()))}}, {}};
  });
  return tool;
}

AgentTool arrangeTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_arrange"), QStringLiteral("Arrange cards in a grid"),
      QStringLiteral("Tidy cards into a grid: give explicit card `ids` (anchored at their current bounding box's "
                     "top-left) or a `boardID` to arrange that board's members inside it, growing the board downward "
                     "if needed. `columns` defaults to a near-square grid (or to what fits the board's width). Cards "
                     "order by their current position, top-to-bottom then left-to-right. One undo entry.") +
          kReadOnlySentence,
      objectSchema(
          {{QStringLiteral("ids"),
            cardIDArrayProperty(QStringLiteral("Cards to arrange (omit when boardID is given)"))},
           {QStringLiteral("boardID"), uuidProperty(QStringLiteral("Arrange this board's member cards inside it"))},
           {QStringLiteral("columns"),
            plainProperty(
                QStringLiteral("number"),
                QStringLiteral("Grid column count (defaults to a near-square layout, or the board's width)"))}},
          {}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const std::optional<QUuid> boardID = optionalUUID(QStringLiteral("boardID"), arguments);
    QList<QUuid> ids;
    if (arguments.toObject().contains(QStringLiteral("ids"))) ids = requiredUUIDArray(QStringLiteral("ids"), arguments);
    // The two sides are equal when both or neither were given. An empty ids list counts as not
    // given, so a boardID together with an empty list is accepted.
    if (boardID.has_value() == !ids.isEmpty()) {
      throw AgentToolError::invalidParams(QStringLiteral("provide either ids or boardID, not both or neither"));
    }

    QList<CanvasCard> cards;
    std::optional<CanvasRegionBoard> board;
    if (boardID) {
      board = requireBoard(*boardID, editor);
      for (const QUuid& id : board->memberCardIDs) {
        // A member id without a card on the canvas is skipped here, whereas an unknown id in an
        // explicit list makes the call fail.
        if (const std::optional<CanvasCard> card = canvas.card(id)) cards.append(*card);
      }
      if (cards.isEmpty()) {
        throw AgentToolError::invalidParams(QStringLiteral("board %1 has no member cards").arg(idText(*boardID)));
      }
    } else {
      for (const QUuid& id : ids) cards.append(requireCard(id, editor));
    }
    // Compares y exactly, so a card at (500, 10) comes before one at (0, 11). The stable sort
    // keeps cards at the same point in the order of the list they came from.
    std::stable_sort(cards.begin(), cards.end(), [](const CanvasCard& a, const CanvasCard& b) {
      if (a.worldPosition.y != b.worldPosition.y) return a.worldPosition.y < b.worldPosition.y;
      return a.worldPosition.x < b.worldPosition.x;
    });

    // One cell size serves the whole grid, and its width and height may come from different cards:
    // 200x100 and 150x300 give cells of 200x300, in which each card fits.
    double cellWidth = 0;
    double cellHeight = 0;
    for (const CanvasCard& card : cards) {
      cellWidth = std::max(cellWidth, card.worldSize.width);
      cellHeight = std::max(cellHeight, card.worldSize.height);
    }
    if (!(cellWidth > 0 && cellHeight > 0)) {
      throw AgentToolError::internalError(QStringLiteral("cards have no size to arrange"));
    }

    const auto n = static_cast<std::int64_t>(cards.size());
    std::int64_t columns = 0;
    // An explicit count wins over the board's width, which in turn wins over the near-square
    // default.
    if (const std::optional<std::int64_t> requested = requestedColumns(arguments)) {
      columns = *requested;
    } else if (board) {
      const double contentWidth = boardRect(*board).width() - 2 * kBoardSideInset;
      // A row of c cells has only c - 1 gaps, so one gap is added to the width before dividing.
      // Were the gap 20, cells 200 wide in a content width of 640 would give 660 / 220 = 3
      // columns.
      columns = atLeastOneColumn(std::trunc((contentWidth + kSlotGap) / (cellWidth + kSlotGap)));
    } else {
      // Rounding up favours width over height: 5 cards give ceil(2.24) = 3 columns and so 2 rows.
      columns = atLeastOneColumn(std::ceil(std::sqrt(static_cast<double>(n))));
    }
    // Rounds up by testing the remainder, since adding columns - 1 to n first could overflow for a
    // huge requested count. 7 cards in 3 columns give 2 + 1 = 3 rows.
    const std::int64_t rows = std::max<std::int64_t>(1, n / columns + (n % columns != 0 ? 1 : 0));

    QPointF anchor;
    if (board) {
      const QRectF rect = boardRect(*board);
      anchor = QPointF(rect.x() + kBoardSideInset, rect.y() + kBoardTitleStrip);
    } else {
      // Starts empty and is set by the first card. Reading it after the loop relies on the list
      // being non-empty, which the argument checks above ensure.
      std::optional<QRectF> bounds;
      for (const CanvasCard& card : cards) {
        bounds = canvasgeometry::unite(bounds, canvasgeometry::centeredRect(card.worldPosition, card.worldSize));
      }
      anchor = bounds->topLeft();
    }

    MoveCardsCommand command;
    // Index i fills the grid row by row: with 3 columns, i = 4 lands in column 1, row 1. Targets
    // are card centers, hence the added half cell, and a card smaller than the cell sits in its
    // middle.
    for (std::int64_t i = 0; i < n; ++i) {
      const CanvasCard& card = cards.at(i);
      const double x = anchor.x() + (cellWidth + kSlotGap) * static_cast<double>(i % columns) + cellWidth / 2;
      const double y = anchor.y() + (cellHeight + kSlotGap) * static_cast<double>(i / columns) + cellHeight / 2;
      command.targets.insert(card.id, WorldPoint{x, y});
      command.priors.insert(card.id, card.worldPosition);
    }

    std::optional<QRectF> grownBoard;
    if (board) {
      const QRectF rect = boardRect(*board);
      // Counts all columns, filled or not, so asking for 10 columns with 4 cards widens the board
      // for 10. A column count derived from the board's width needs more width only when a single
      // cell is already too wide.
      const double neededWidth = (cellWidth + kSlotGap) * static_cast<double>(columns) - kSlotGap + 2 * kBoardSideInset;
      const double neededHeight =
          (cellHeight + kSlotGap) * static_cast<double>(rows) - kSlotGap + kBoardTitleStrip + kBoardBottomInset;
      // The board can only grow: its top-left corner stays and each side keeps the larger of the
      // old and the needed length.
      if (rect.width() < neededWidth || rect.height() < neededHeight) {
        grownBoard =
            QRectF(rect.x(), rect.y(), std::max(neededWidth, rect.width()), std::max(neededHeight, rect.height()));
      }
    }

    // The membership refresh comes last because it depends on both the new board frame and the new
    // card positions.
    oneStepCanvasEdit(editor, [&] {
      if (grownBoard) canvas.updateRegionBoard(board->id, std::nullopt, *grownBoard);
      canvas.commandDispatcher().dispatch(command, std::nullopt, kCommandWindow);
      canvas.refreshRegionBoardMembership();
    });

    QJsonArray arranged;
    // Cards are read again by id, because the list still holds the copies with their old
    // positions.
    for (const CanvasCard& card : cards) {
      if (const std::optional<CanvasCard> now = canvas.card(card.id)) arranged.append(cardJSON(*now));
    }
    QJsonObject result{{QStringLiteral("columns"), static_cast<double>(columns)},
                       {QStringLiteral("rows"), static_cast<double>(rows)},
                       {QStringLiteral("cards"), arranged}};
    if (board) {
      if (const std::optional<CanvasRegionBoard> now = canvas.regionBoard(board->id)) {
        result.insert(QStringLiteral("board"), boardJSON(*now));
      }
    }
    return AgentToolOutput{result, {}};
  });
  return tool;
}

}  // namespace vorn::canvas_tools
