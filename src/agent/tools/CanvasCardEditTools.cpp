/*
 * Builds the agent tools that add, move, resize, duplicate, restack and rename cards. Each handler
 * resolves the open editor, checks its arguments and cards, and then edits the canvas. Adding,
 * moving and resizing pass the requested place through CanvasPlacement or the board slots, so a
 * card may end up elsewhere than asked. Duplicating and restacking act on the canvas selection and
 * therefore replace it. The answers are read back from the canvas after the edit, because the
 * request alone does not tell the final positions.
 */
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/CanvasToolSupport.h"
#include "agent/tools/CanvasTools.h"
#include "editor/CanvasCommandDispatcher.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasPlacement.h"
#include "editor/EditorState.h"

#include <QJsonArray>

namespace vorn::canvas_tools {
namespace {

// Starts with a space so that it can follow the last sentence of a description directly.
const QString kReadOnlySentence = QStringLiteral(
    " Refused while the open project is read-only (another computer holds its edit lease); take back editing in Vorn "
    "Studio first.");

// Shared by the tools that work through the selection. An empty list is refused, because it would
// merely clear the selection and leave nothing to act on.
QList<QUuid> requiredNonEmptyIDs(const QJsonValue& arguments) {
  const QList<QUuid> ids = requiredUUIDArray(QStringLiteral("ids"), arguments);
  if (ids.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("ids must be a non-empty array"));
  return ids;
}

QJsonObject cardsResult(const QJsonArray& cards) { return {{QStringLiteral("cards"), cards}}; }

}  // namespace

AgentTool addTextCardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_add_text_card"), QStringLiteral("Add a text card"),
      QStringLiteral(
          "Add a new text card to the canvas with the given text content. Placement: give an explicit world position "
          "(x and y together), or a `boardID` to drop it into that board's next free slot (growing the board when "
          "full), or neither to auto-place in free space near existing content. Cards are never stacked: an x/y that "
          "is already occupied is resolved to the nearest free spot (or, inside a board, to that board's next slot), "
          "so read the returned position rather than assuming the one you asked for. Undoable.") +
          kReadOnlySentence,
      objectSchema(
          {{QStringLiteral("text"),
            plainProperty(QStringLiteral("string"), QStringLiteral("Text content for the card"))},
           {QStringLiteral("label"),
            plainProperty(QStringLiteral("string"), QStringLiteral("Card label (defaults to 'Text')"))},
           {QStringLiteral("x"),
            plainProperty(QStringLiteral("number"),
                          QStringLiteral("Requested world x of the card's CENTER (provide together with y; omit both "
                                         "for auto-placement; moved if occupied)"))},
           {QStringLiteral("y"),
            plainProperty(QStringLiteral("number"),
                          QStringLiteral("Requested world y of the card's CENTER (provide together with x; omit both "
                                         "for auto-placement; moved if occupied)"))},
           {QStringLiteral("boardID"),
            uuidProperty(QStringLiteral("Place the card into this board's next free slot"))}},
          {QStringLiteral("text")}));
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const QString text = requiredString(QStringLiteral("text"), arguments);
    const QString label = optionalString(QStringLiteral("label"), arguments).value_or(QStringLiteral("Text"));
    const std::optional<double> x = optionalNumber(QStringLiteral("x"), arguments);
    const std::optional<double> y = optionalNumber(QStringLiteral("y"), arguments);
    // Half a position is refused. From here on x alone stands for both coordinates, which is why
    // the later tests look only at x before reading *y.
    if (x.has_value() != y.has_value()) {
      throw AgentToolError::invalidParams(QStringLiteral("x and y must both be provided together"));
    }
    const std::optional<QUuid> boardID = optionalUUID(QStringLiteral("boardID"), arguments);
    if (boardID && x) throw AgentToolError::invalidParams(QStringLiteral("provide either x/y or boardID, not both"));

    CanvasCard card;
    // The id is chosen here, before the card is on the canvas, because it is the key for finding
    // the card's board slot and for reading the card back at the end.
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.kind = CardKind::text;
    card.label = label;
    card.metadata.scriptText = text;
    // Must be set before any placement, since the search for a free spot depends on the card's
    // size.
    card.worldSize = CanvasCard::defaultWorldSize(CardKind::text);

    if (!boardID) {
      // Stays empty when the place is chosen automatically. Only a requested point can resolve
      // into a board and so bring a board frame that has to be applied.
      std::optional<CanvasPlacement::Resolution> placement;
      if (x) {
        // The requested point is the card's center. The resolved center can differ from it, and
        // that is the one the card gets.
        placement = CanvasPlacement::resolve(card.worldSize, WorldPoint{*x, *y}, canvas);
        card.worldPosition = placement->center;
      } else {
        card.worldPosition = CanvasPlacement::freeCenterNearContent(card.worldSize, canvas);
      }
      // This branch edits the canvas directly instead of through oneStepCanvasEdit, so it asks the
      // hook itself. An unset hook allows the edit. Asking before the first change means a refusal
      // leaves neither a resized board nor a new card behind.
      if (const auto& willMutate = canvas.onWillMutate(); willMutate && !willMutate()) {
        throw AgentToolError::gated(readOnlyRefusalText(editor));
      }
      // The board takes its new frame before the card is added, and membership is refreshed last,
      // when both are in place.
      if (placement) canvas.applyPlacementBoardRect(*placement);
      canvas.appendCard(card);
      canvas.refreshRegionBoardMembership();
    } else {
      const CanvasRegionBoard board = requireBoard(*boardID, editor);
      // The card is not on the canvas yet; it is passed by itself only to get a slot and the frame
      // the board needs to hold it.
      const BoardSlots slots = placeInBoardSlots({card}, board, editor);
      card.worldPosition = slots.positions.value(card.id);
      // The card is appended already in its slot, so no move command is needed. Board growth and
      // the new card share one edit, and a false result means that the edit was refused.
      const bool applied = oneStepCanvasEdit(editor, [&] {
        if (slots.boardRect != boardRect(board)) canvas.updateRegionBoard(board.id, std::nullopt, slots.boardRect);
        canvas.appendCard(card);
        canvas.refreshRegionBoardMembership();
      });
      if (!applied) throw AgentToolError::gated(readOnlyRefusalText(editor));
    }
    // Prefers the card as the canvas stores it; the local copy is only a fallback.
    return AgentToolOutput{cardJSON(canvas.card(card.id).value_or(card)), {}};
  });
  return tool;
}

AgentTool moveCardsTool() {
  // Schema of one entry in moves. All three members are required: unlike the resize tool, a move
  // does not fill in a missing coordinate from the current position.
  const QJsonObject moveItem =
      objectSchema({{QStringLiteral("id"), uuidProperty(QStringLiteral("Card id"))},
                    {QStringLiteral("x"),
                     plainProperty(QStringLiteral("number"),
                                   QStringLiteral("Requested world x of the card's CENTER (moved if occupied)"))},
                    {QStringLiteral("y"),
                     plainProperty(QStringLiteral("number"),
                                   QStringLiteral("Requested world y of the card's CENTER (moved if occupied)"))}},
                   {QStringLiteral("id"), QStringLiteral("x"), QStringLiteral("y")});
  AgentTool tool = makeTool(
      QStringLiteral("canvas_move_cards"), QStringLiteral("Move cards"),
      QStringLiteral(
          "Move one or more cards to absolute world positions. IMPORTANT: a card's position is its CENTER, not a "
          "corner — to place a card flush inside a region, offset by half the card's width/height. Positions are "
          "requests: a card sent somewhere occupied (including onto another card in the same call) is moved to the "
          "nearest free spot, or to the next free slot of whatever board the requested point falls inside, so read "
          "the positions in the result; cards that found no free spot are listed in overlappingCardIDs, and a "
          "`warning` says how many. For laying out cards inside a board, prefer canvas_move_cards_to_board or "
          "canvas_arrange, which handle card sizes, spacing, and the board's title strip for you. One undo entry.") +
          kReadOnlySentence,
      objectSchema({{QStringLiteral("moves"), arrayProperty(moveItem, QStringLiteral("Per-card absolute positions"))}},
                   {QStringLiteral("moves")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    // Arguments that are not an object give a null value here and so end in the same error as a
    // missing or empty moves list.
    const QJsonValue movesValue =
        arguments.isObject() ? arguments.toObject().value(QStringLiteral("moves")) : QJsonValue();
    if (!movesValue.isArray() || movesValue.toArray().isEmpty()) {
      throw AgentToolError::invalidParams(QStringLiteral("moves must be a non-empty array"));
    }
    const QJsonArray moves = movesValue.toArray();
    // Checked before any entry is parsed, so an oversized list is refused without a placement
    // search for each entry.
    if (moves.size() > kMaximumIDListLength) {
      throw AgentToolError::invalidParams(QStringLiteral("'moves' may list at most ") +
                                          QString::number(kMaximumIDListLength) + QStringLiteral(" moves"));
    }
    // Cards moving in this call never block each other's old places.
    QSet<QUuid> moving;
    // A full pass of its own, because the first placement must already know every card that will
    // leave its place. To swap two cards, the first is sent to where the second still stands, and
    // that spot must count as free.
    for (const QJsonValue& move : moves) moving.insert(requiredUUID(QStringLiteral("id"), move));

    QList<CanvasPlacement::Resolution> placements;
    // The spots handed out so far in this call. Unlike the old places of moving cards, these do
    // block the entries that follow.
    CanvasPlacement::Avoided taken;
    QList<QUuid> order;
    QList<QUuid> overlapping;
    MoveCardsCommand command;
    // Entries are placed in the order of the request, and earlier ones have first choice: of two
    // cards sent to the same free point, the first gets it and the second has to give way. Nothing
    // on the canvas changes in this loop, so an error in a late entry moves no card.
    for (const QJsonValue& move : moves) {
      const QUuid id = requiredUUID(QStringLiteral("id"), move);
      const CanvasCard card = requireCard(id, editor);
      const double x = requiredNumber(QStringLiteral("x"), move);
      const double y = requiredNumber(QStringLiteral("y"), move);
      const CanvasPlacement::Resolution placement =
          CanvasPlacement::resolve(card.worldSize, WorldPoint{x, y}, canvas, moving, taken);
      placements.append(placement);
      const QRectF spot = canvasgeometry::centeredRect(placement.center, card.worldSize);
      // Past the ring search's reach the card goes to the right of everything, which may be taken too.
      if (!placement.boardID && !CanvasPlacement::isAreaFree(spot, canvas, moving, taken)) overlapping.append(id);
      // Has to follow the overlap check above; added earlier, the spot would collide with itself
      // and each card placed outside a board would be reported as overlapping.
      taken.append(spot);
      // Keyed by card id, so if a card is named twice its last target counts.
      command.targets.insert(id, placement.center);
      // Still the position before the call, since the moves are dispatched only after the loop.
      command.priors.insert(id, card.worldPosition);
      order.append(id);
    }

    // One edit covers all boards and cards, to make a single undo entry. Boards get their frames
    // first, then the cards move, and membership is worked out last from the final state.
    oneStepCanvasEdit(editor, [&] {
      for (const CanvasPlacement::Resolution& placement : placements) canvas.applyPlacementBoardRect(placement);
      canvas.commandDispatcher().dispatch(command, std::nullopt, kCommandWindow);
      canvas.refreshRegionBoardMembership();
    });

    QJsonArray cards;
    for (const QUuid& id : order) {
      if (const std::optional<CanvasCard> card = canvas.card(id)) cards.append(cardJSON(*card));
    }
    QJsonObject result = cardsResult(cards);
    // Both extra members appear only when a card overlaps; otherwise the answer holds just cards.
    // With two such cards the warning begins "2 card(s)".
    if (!overlapping.isEmpty()) {
      QJsonArray ids;
      for (const QUuid& id : overlapping) ids.append(idText(id));
      result.insert(QStringLiteral("overlappingCardIDs"), ids);
      result.insert(QStringLiteral("warning"),
                    QString::number(overlapping.size()) +
                        QStringLiteral(" card(s) found no free spot near the requested point and overlap other "
                                       "cards; spread the requested points out or lay them out with canvas_arrange"));
    }
    return AgentToolOutput{result, {}};
  });
  return tool;
}

AgentTool resizeCardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_resize_card"), QStringLiteral("Resize a card"),
      QStringLiteral(
          "Resize a card to an absolute world size, keeping its current position unless x/y are given (position is "
          "the card's CENTER). A card grows around its center, so one that ends up covering a neighbour is moved "
          "clear — read the returned position. One undo entry.") +
          kReadOnlySentence,
      objectSchema(
          {{QStringLiteral("id"), uuidProperty(QStringLiteral("Card id"))},
           {QStringLiteral("width"), plainProperty(QStringLiteral("number"), QStringLiteral("New world width"))},
           {QStringLiteral("height"), plainProperty(QStringLiteral("number"), QStringLiteral("New world height"))},
           {QStringLiteral("x"),
            plainProperty(QStringLiteral("number"), QStringLiteral("New world x (defaults to current position)"))},
           {QStringLiteral("y"),
            plainProperty(QStringLiteral("number"), QStringLiteral("New world y (defaults to current position)"))}},
          {QStringLiteral("id"), QStringLiteral("width"), QStringLiteral("height")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const QUuid id = requiredUUID(QStringLiteral("id"), arguments);
    // This copy supplies the old size and position, both as defaults for the request and as the
    // prior state in the command.
    const CanvasCard card = requireCard(id, editor);
    const double width = requiredNumber(QStringLiteral("width"), arguments);
    const double height = requiredNumber(QStringLiteral("height"), arguments);
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(width > 0 && height > 0)) {
      throw AgentToolError::invalidParams(QStringLiteral("width and height must be positive"));
    }
    // Each coordinate has its own default, so giving only x shifts the card sideways and keeps its
    // y.
    const double x = optionalNumber(QStringLiteral("x"), arguments).value_or(card.worldPosition.x);
    const double y = optionalNumber(QStringLiteral("y"), arguments).value_or(card.worldPosition.y);
    // New size and position come first, then the old ones. The two pairs have the same types, so
    // exchanging them would compile and reverse the resize.
    const ResizeCardCommand command{id, WorldSize{width, height}, WorldPoint{x, y}, card.worldSize, card.worldPosition};
    // The resize goes first because the placement check looks the card up on the canvas by id and
    // must see its new size. A card 200 wide at x = 100 covers 0 to 200; at 400 wide it covers
    // -100 to 300, so neighbours on both sides can be hit. Any shift belongs to the same edit and
    // undo entry.
    oneStepCanvasEdit(editor, [&] {
      canvas.commandDispatcher().dispatch(command, std::nullopt, kCommandWindow);
      if (const auto placement = CanvasPlacement::resolution(id, canvas)) canvas.applyPlacement(*placement, id);
    });
    return AgentToolOutput{cardJSON(requireCard(id, editor)), {}};
  });
  return tool;
}

AgentTool duplicateCardsTool() {
  AgentTool tool =
      makeTool(QStringLiteral("canvas_duplicate_cards"), QStringLiteral("Duplicate cards"),
               QStringLiteral("Duplicate cards by id, offsetting the copies. Undoable. Selects the new copies.") +
                   kReadOnlySentence,
               objectSchema({{QStringLiteral("ids"), cardIDArrayProperty(QStringLiteral("Cards to duplicate"))}},
                            {QStringLiteral("ids")}));
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const QList<QUuid> ids = requiredNonEmptyIDs(arguments);
    // Checks all ids before the selection is replaced, so a wrong id leaves the user's selection
    // alone.
    for (const QUuid& id : ids) requireCard(id, editor);
    // An id given twice counts once. The size of this set is also the number of copies expected
    // below.
    const QSet<QUuid> unique(ids.cbegin(), ids.cend());
    // Taken before the duplication, as an unchanged count is the only sign of a refusal that this
    // handler looks at.
    const qsizetype before = canvas.cards().size();
    canvas.setSelectedCardIDs(unique);
    canvas.duplicateSelectedCards(QSizeF(CanvasState::kDuplicateOffset, CanvasState::kDuplicateOffset));
    // A refused duplication adds nothing; the last cards would then be originals, not copies.
    if (canvas.cards().size() == before) throw AgentToolError::gated(readOnlyRefusalText(editor));
    QJsonArray cards;
    const QList<CanvasCard>& all = canvas.cards();
    // Relies on the copies standing at the end of the card list. With 10 cards and 3 distinct ids
    // the list grows to 13, and indexes 10 to 12 are returned.
    for (qsizetype i = std::max<qsizetype>(0, all.size() - unique.size()); i < all.size(); ++i) {
      cards.append(cardJSON(all.at(i)));
    }
    return AgentToolOutput{cardsResult(cards), {}};
  });
  return tool;
}

AgentTool reorderZTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_reorder_z"), QStringLiteral("Change card stacking order"),
      QStringLiteral(
          "Bring cards to the front or send them to the back of z-order. Selects the given cards. Returns the full "
          "canvas in resulting z-order (back to front). Undoable (no-op, and no undo entry, if stacking is already at "
          "the requested end).") +
          kReadOnlySentence,
      objectSchema({{QStringLiteral("ids"), cardIDArrayProperty(QStringLiteral("Cards to reorder"))},
                    {QStringLiteral("direction"), enumProperty({QStringLiteral("front"), QStringLiteral("back")},
                                                               QStringLiteral("Reorder direction"))}},
                   {QStringLiteral("ids"), QStringLiteral("direction")}));
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    const QList<QUuid> ids = requiredNonEmptyIDs(arguments);
    for (const QUuid& id : ids) requireCard(id, editor);
    const QString direction = requiredString(QStringLiteral("direction"), arguments);
    // The match is exact, so "Front" is refused. It is checked before the selection changes, and
    // the branch below can then treat whatever is not front as back.
    if (direction != QLatin1String("front") && direction != QLatin1String("back")) {
      throw AgentToolError::invalidParams(QStringLiteral("direction must be 'front' or 'back'"));
    }
    // The two reorder calls take no ids and act on the selection, so the given cards must be
    // selected first.
    canvas.setSelectedCardIDs(QSet<QUuid>(ids.cbegin(), ids.cend()));
    if (direction == QLatin1String("front")) {
      canvas.bringSelectionToFront();
    } else {
      canvas.sendSelectionToBack();
    }
    QJsonArray cards;
    // Returns all cards, not just those named, because their sequence in this list is what tells
    // the agent the new stacking order.
    for (const CanvasCard& card : canvas.cards()) cards.append(cardJSON(card));
    return AgentToolOutput{cardsResult(cards), {}};
  });
  return tool;
}

AgentTool renameCardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_rename_card"), QStringLiteral("Rename a card"),
      QStringLiteral("Rename a card's label. Undoable.") + kReadOnlySentence,
      objectSchema({{QStringLiteral("id"), uuidProperty(QStringLiteral("Card id"))},
                    {QStringLiteral("label"), plainProperty(QStringLiteral("string"), QStringLiteral("New label"))}},
                   {QStringLiteral("id"), QStringLiteral("label")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("id"), arguments);
    // Looked up for its failure only, so that an unknown card is reported before a missing or
    // empty label.
    requireCard(id, editor);
    // Surrounding spaces are removed before the check, so a label of blanks counts as empty and is
    // refused.
    const QString label = requiredString(QStringLiteral("label"), arguments).trimmed();
    if (label.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("label must not be empty"));
    editor.canvasState().renameCard(id, label);
    return AgentToolOutput{cardJSON(requireCard(id, editor)), {}};
  });
  return tool;
}

}  // namespace vorn::canvas_tools
