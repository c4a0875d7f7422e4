/*
 * Builds the agent tools that list, create, reframe and delete region boards and that move cards
 * into a board's free slots. Each handler resolves the open editor first and reads its arguments
 * before it touches the canvas. Creating, updating and deleting each make one CanvasState call and
 * turn an empty or false result into an error. Moving cards takes a plan of positions and board
 * frame from placeInBoardSlots and applies it in one oneStepCanvasEdit call. Answers describe the
 * boards and cards after the change.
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

namespace vorn::canvas_tools {
namespace {

// The leading space separates it from the description it is appended to. The listing tool goes
// without it, since it changes nothing.
const QString kReadOnlySentence = QStringLiteral(
    " Refused while the open project is read-only (another computer holds its edit lease); take back editing in Vorn "
    "Studio first.");

QJsonObject numberProperty(const QString& description) { return plainProperty(QStringLiteral("number"), description); }

}  // namespace

AgentTool listBoardsTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_list_boards"), QStringLiteral("List canvas boards"),
      QStringLiteral("List all region boards (named storyboard rectangles on the canvas) with id, title, world rect, "
                     "and member card ids. Membership is spatial: a card belongs to every board whose rect contains "
                     "the card's center."),
      objectSchema({}, {}));
  tool.readOnly = true;
  // Takes no arguments and ignores those that are sent. A canvas without boards gives an empty
  // array, not an error.
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) {
    EditorState& editor = requireEditorState(context);
    QJsonArray boards;
    for (const CanvasRegionBoard& board : editor.canvasState().regionBoards()) boards.append(boardJSON(board));
    return AgentToolOutput{QJsonObject{{QStringLiteral("boards"), boards}}, {}};
  });
  return tool;
}

AgentTool createBoardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_create_board"), QStringLiteral("Create a board"),
      QStringLiteral("Create a named region board (storyboard rectangle) on the canvas. Provide either an explicit "
                     "rect (x/y/width/height, world units, x/y is the top-left corner) or `aroundCardIDs` to fit the "
                     "board around existing cards with comfortable padding. Cards whose centers fall inside become "
                     "members. Undoable.") +
          kReadOnlySentence,
      objectSchema(
          {{QStringLiteral("title"), plainProperty(QStringLiteral("string"), QStringLiteral("Board title"))},
           {QStringLiteral("x"), numberProperty(QStringLiteral(
                                     "World x of the board's top-left corner (provide x/y/width/height together)"))},
           {QStringLiteral("y"), numberProperty(QStringLiteral("World y of the board's top-left corner"))},
           {QStringLiteral("width"), numberProperty(QStringLiteral("World width"))},
           {QStringLiteral("height"), numberProperty(QStringLiteral("World height"))},
           {QStringLiteral("aroundCardIDs"),
            cardIDArrayProperty(QStringLiteral("Fit the board around these cards instead of giving a rect"))}},
          {QStringLiteral("title")}));
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    // Trimmed before the check, so a title of spaces alone is refused and "  Act 1 " is stored as
    // "Act 1".
    const QString title = requiredString(QStringLiteral("title"), arguments).trimmed();
    if (title.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("title must not be empty"));
    std::optional<QRectF> rect = optionalRect(arguments);
    QList<QUuid> around;
    // Asks for the list only when the key is present, because requiredUUIDArray is meant for an
    // argument that must be there. Without the key the list stays empty and means not given.
    if (arguments.toObject().contains(QStringLiteral("aroundCardIDs"))) {
      around = requiredUUIDArray(QStringLiteral("aroundCardIDs"), arguments);
    }
    // Equal sides mean that both or neither were given. A rect together with an empty
    // aroundCardIDs passes, because the empty list counts as absent.
    if (rect.has_value() == !around.isEmpty()) {
      throw AgentToolError::invalidParams(
          QStringLiteral("provide either x/y/width/height or a non-empty aroundCardIDs, not both or neither"));
    }
    // Without a rect the check above guarantees at least one card id, so bounds is set by the time
    // it is dereferenced. An unknown card id throws before any board is created.
    if (!rect) {
      std::optional<QRectF> bounds;
      for (const QUuid& id : around) {
        const CanvasCard card = requireCard(id, editor);
        // A card's position is its center, so it is turned into a rectangle before being united: a
        // card of 200x100 at (100, 100) covers x from 0 to 200 and y from 50 to 150.
        bounds = canvasgeometry::unite(bounds, canvasgeometry::centeredRect(card.worldPosition, card.worldSize));
      }
      // Room for the title strip above, the usual margin on the other sides.
      rect = QRectF(bounds->x() - kBoardSideInset, bounds->y() - kBoardTitleStrip,
                    bounds->width() + 2 * kBoardSideInset, bounds->height() + kBoardTitleStrip + kBoardBottomInset);
    }
    const std::optional<CanvasRegionBoard> board = editor.canvasState().createRegionBoard(title, *rect);
    // An empty result is reported as a read-only refusal, with the text taken from the editor.
    if (!board) throw AgentToolError::gated(readOnlyRefusalText(editor));
    // Looks the new board up again so that the answer shows it as the canvas now holds it, and
    // falls back to the returned copy if the lookup finds nothing.
    return AgentToolOutput{boardJSON(editor.canvasState().regionBoard(board->id).value_or(*board)), {}};
  });
  return tool;
}

AgentTool updateBoardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_update_board"), QStringLiteral("Rename or reframe a board"),
      QStringLiteral("Rename and/or move/resize a region board (x/y is the top-left corner; provide x/y/width/height "
                     "together). Member cards are not moved; membership re-derives from the new rect. One undo "
                     "entry.") +
          kReadOnlySentence,
      objectSchema({{QStringLiteral("id"), uuidProperty(QStringLiteral("Board id"))},
                    {QStringLiteral("title"), plainProperty(QStringLiteral("string"), QStringLiteral("New title"))},
                    {QStringLiteral("x"), numberProperty(QStringLiteral("New world x of the top-left corner"))},
                    {QStringLiteral("y"), numberProperty(QStringLiteral("New world y of the top-left corner"))},
                    {QStringLiteral("width"), numberProperty(QStringLiteral("New world width"))},
                    {QStringLiteral("height"), numberProperty(QStringLiteral("New world height"))}},
                   {QStringLiteral("id")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("id"), arguments);
    // Called only for its failure on an unknown board. Because it runs first, a wrong id is
    // reported before a missing title or rect.
    requireBoard(id, editor);
    const std::optional<QString> title = optionalString(QStringLiteral("title"), arguments);
    const std::optional<QRectF> rect = optionalRect(arguments);
    // A call that names nothing to change is refused instead of passing as a successful update.
    if (!title && !rect) {
      throw AgentToolError::invalidParams(QStringLiteral("provide a title and/or x/y/width/height"));
    }
    // Title and frame go through one call, with the half that was not given passed on as an empty
    // optional. Splitting it into two calls would put the promised single undo entry at risk.
    const std::optional<CanvasRegionBoard> board = editor.canvasState().updateRegionBoard(id, title, rect);
    if (!board) throw AgentToolError::notFound(QStringLiteral("canvas board ") + idText(id));
    return AgentToolOutput{boardJSON(*board), {}};
  });
  return tool;
}

AgentTool deleteBoardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_delete_board"), QStringLiteral("Delete a board"),
      QStringLiteral("Delete a region board. Its member cards stay on the canvas exactly where they are — only the "
                     "board's rectangle and title go away. Undoable.") +
          kReadOnlySentence,
      objectSchema({{QStringLiteral("id"), uuidProperty(QStringLiteral("Board id"))}}, {QStringLiteral("id")}));
  tool.destructive = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("id"), arguments);
    // There is no separate lookup beforehand: a false result of the delete call itself becomes the
    // not-found error.
    if (!editor.canvasState().deleteRegionBoard(id)) {
      throw AgentToolError::notFound(QStringLiteral("canvas board ") + idText(id));
    }
    return AgentToolOutput{QJsonObject{{QStringLiteral("deleted"), true}, {QStringLiteral("id"), idText(id)}}, {}};
  });
  return tool;
}

AgentTool moveCardsToBoardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_move_cards_to_board"), QStringLiteral("Move cards into a board"),
      QStringLiteral("Move cards into a region board's next free grid slots (left-to-right, top-to-bottom), growing "
                     "the board downward when it is full. Cards already inside keep their spots. One undo entry.") +
          kReadOnlySentence,
      objectSchema({{QStringLiteral("boardID"), uuidProperty(QStringLiteral("Board id"))},
                    {QStringLiteral("ids"), cardIDArrayProperty(QStringLiteral("Cards to move, in placement order"))}},
                   {QStringLiteral("boardID"), QStringLiteral("ids")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const QUuid boardID = requiredUUID(QStringLiteral("boardID"), arguments);
    // A copy from before the edit. It is compared with the planned frame below and does not follow
    // later changes to the canvas.
    const CanvasRegionBoard board = requireBoard(boardID, editor);
    const QList<QUuid> ids = requiredUUIDArray(QStringLiteral("ids"), arguments);
    if (ids.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("ids must be a non-empty array"));
    QList<CanvasCard> cards;
    // Keeps the order of the request, which is the order in which slots are handed out. All cards
    // are looked up before any is moved, so one unknown id moves nothing.
    for (const QUuid& id : ids) cards.append(requireCard(id, editor));
    // The result holds a position for each card id and the frame the board needs to contain them.
    // Both are only a plan until the edit below applies them.
    const BoardSlots slots = placeInBoardSlots(cards, board, editor);
    MoveCardsCommand command;
    command.targets = slots.positions;
    // The positions before the move are recorded next to the targets, from the copies taken above,
    // so the command carries both ends of the move.
    for (const CanvasCard& card : cards) command.priors.insert(card.id, card.worldPosition);
    // The frame changes first, and only if the plan differs from the present one. Membership is
    // refreshed last, as it follows from where the board and the card centers end up.
    oneStepCanvasEdit(editor, [&] {
      if (slots.boardRect != boardRect(board)) canvas.updateRegionBoard(board.id, std::nullopt, slots.boardRect);
      canvas.commandDispatcher().dispatch(command, std::nullopt, kCommandWindow);
      canvas.refreshRegionBoardMembership();
    });
    QJsonArray moved;
    // Reads each card again by id, since the copies in cards still have the old positions. The
    // answer follows the order of the request.
    for (const QUuid& id : ids) {
      if (const std::optional<CanvasCard> card = canvas.card(id)) moved.append(cardJSON(*card));
    }
    // The board is fetched anew for its grown frame and updated members; the earlier copy shows
    // neither.
    return AgentToolOutput{QJsonObject{{QStringLiteral("board"), boardJSON(requireBoard(boardID, editor))},
                                       {QStringLiteral("cards"), moved}},
                           {}};
  });
  return tool;
}

}  // namespace vorn::canvas_tools
