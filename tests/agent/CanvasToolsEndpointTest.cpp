/*
 * Drives the canvas tools through a running MCP endpoint and checks both the JSON answers and the
 * editor state behind them. Most tests lay out cards and boards with makeCard and makeBoard, pass
 * them to open, then send requests: call where success is expected, failure for an error's text,
 * rpc where the raw result with its image is needed. Undo labels are compared along the way,
 * because an edit should add one step and a refused or empty one none. A number n names the same
 * item in the layout, the request and the check, through uuid(n) and idText(n).
 */
#include "EditorEndpointFixture.h"
#include "agent/AgentHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/CanvasTools.h"
#include "canvas/text/TextCardSnapshotCache.h"
#include "editor/EditorState.h"
#include "mediasupport/TestClip.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;

using test::idText;
using test::uuid;

// The position is the card's centre, not its corner: a 200 x 100 card at (100, 50) covers (0, 0)
// to (200, 100). The asset id 1000 + n is only a reference; a test that needs a real file must
// also pass open an Asset with that id.
CanvasCard makeCard(int n, double x, double y, double width = 200, double height = 100,
                    CardKind kind = CardKind::image) {
  CanvasCard card;
  card.id = uuid(n);
  card.assetID = uuid(1000 + n);
  card.kind = kind;
  card.label = QStringLiteral("Card %1").arg(n);
  card.worldPosition = {x, y};
  card.worldSize = {width, height};
  return card;
}

// Unlike a card's position, a board's origin is its top-left corner. No members are listed here:
// the tests that expect some get them from where the cards lie.
CanvasRegionBoard makeBoard(int n, double x, double y, double width, double height) {
  CanvasRegionBoard board;
  board.id = uuid(n);
  board.title = QStringLiteral("Board %1").arg(n);
  board.worldOrigin = {x, y};
  board.worldSize = {width, height};
  return board;
}

// A project made by the test, opened in a real editor, with the canvas tools served by a real endpoint.
class CanvasToolsEndpoint : public test::EditorEndpointFixture {
 protected:
  void SetUp() override {
    // The answer is waited for as long as the agent's bridge waits for one: the endpoint answers on this thread, so
    // a call that runs long (ten thousand cards under the sanitizers on a busy machine) must not be cut short here.
    answerWaitMs = 60 * 1000;
    settleAfterEachCall = false;
    // Only the endpoint starts here and no project is opened, which the first test depends on. The
    // endpoint gets a pointer to the provider, so the provider is a fixture member and outlives
    // the test body.
    startEndpoint({&provider});
  }

  // Writes the project to a bundle, opens it and then puts the given cards back at their own
  // sizes. Call it after creating any media files, and before touching canvasState, since the
  // editor used by the helpers below is set up by it. The returned reference is to the fixture's
  // own editor.
  EditorState& open(const QList<CanvasCard>& cards, const QList<CanvasRegionBoard>& boards = {},
                    const QList<Asset>& assets = {}) {
    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Canvas");
    project.shortID = QStringLiteral("C-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.assets = assets;
    project.canvas.cards = cards;
    project.canvas.regionBoards = boards;
    const QString bundle = dir.path(QStringLiteral("Canvas.vorn"));
    openServedEditor(project, bundle, editorEnvironment());
    // Loading has to be over before setCards below, or the loaded cards would replace the test's
    // layout. The time is advanced by hand, and the check after it catches a load that takes
    // longer than these 400 ms.
    scheduler->advance(400ms);
    EXPECT_FALSE(editor->isLoadingProject());
    // Reading a bundle gives every card its kind's default size; the tests lay out cards of their own sizes.
    editor->canvasState().setCards(cards);
    return *editor;
  }

  // A card that is gone gives NaN coordinates, which compare unequal to any point, so a position
  // check on a missing card fails instead of crashing or matching (0, 0) by accident.
  QPointF positionOf(int n) const {
    const CanvasCard* card = editor->canvasState().findCard(uuid(n));
    return card ? QPointF(card->worldPosition.x, card->worldPosition.y) : QPointF(qQNaN(), qQNaN());
  }
  // A missing board gives an empty rect at the origin, which differs from the rect of any board
  // laid out in these tests.
  QRectF boardRectOf(int n) const {
    const auto board = editor->canvasState().regionBoard(uuid(n));
    return board ? QRectF(board->worldOrigin.x, board->worldOrigin.y, board->worldSize.width, board->worldSize.height)
                 : QRectF();
  }

  // This reader and the two below take the JSON of an answer, not the editor's state. An absent or
  // non-numeric key reads as 0, so a check against a non-zero number also proves that the key was
  // sent.
  static QSizeF sizeOf(const QJsonValue& card) {
    const QJsonObject size = card.toObject().value("size").toObject();
    return QSizeF(size.value("width").toDouble(), size.value("height").toDouble());
  }
  static QRectF rectOf(const QJsonValue& board) {
    const QJsonObject rect = board.toObject().value("rect").toObject();
    return QRectF(rect.value("x").toDouble(), rect.value("y").toDouble(), rect.value("width").toDouble(),
                  rect.value("height").toDouble());
  }

  // Reads the card's centre, so the result can be compared directly with positionOf and with the x
  // and y sent in a request.
  static QPointF pointOf(const QJsonValue& card) {
    const QJsonObject position = card.toObject().value("position").toObject();
    return QPointF(position.value("x").toDouble(), position.value("y").toDouble());
  }

  CanvasTools provider;
};

// Checks the advertised list first and then calls each listed tool with no project open. The
// arguments are built from the tool's own schema, so a newly added tool is covered as soon as its
// name joins the expected list.
TEST_F(CanvasToolsEndpoint, ListsTheEighteenToolsInOrderWithClosedSchemas) {
  const QJsonArray tools = rpc("tools/list").value("tools").toArray();
  QStringList names;
  // Per tool, arguments of the right shape whose values no tool would accept ("x" is no UUID).
  QList<QJsonObject> shapedArguments;
  for (const QJsonValue& tool : tools) {
    names.append(tool.toObject().value("name").toString());
    const QJsonObject schema = tool.toObject().value("inputSchema").toObject();
    EXPECT_EQ(schema.value("additionalProperties"), QJsonValue(false));
    QJsonObject arguments;
    // Only the required keys are filled, each with a value of its declared type. A missing key or
    // a wrong type therefore can't be the cause of the refusal checked below, while the values
    // themselves are still unusable.
    for (const QJsonValue& key : schema.value("required").toArray()) {
      const QString type =
          schema.value("properties").toObject().value(key.toString()).toObject().value("type").toString();
      arguments.insert(key.toString(), type == "array"    ? QJsonValue(QJsonArray{"x"})
                                       : type == "number" ? QJsonValue(-1)
                                       : type == "object" ? QJsonValue(QJsonObject())
                                                          : QJsonValue("x"));
    }
    shapedArguments.append(arguments);
  }
  EXPECT_EQ(names,
            (QStringList{"canvas_list_cards", "canvas_get_card", "canvas_render_card", "canvas_add_text_card",
                         "canvas_extract_frame", "canvas_move_cards", "canvas_resize_card", "canvas_delete_cards",
                         "canvas_duplicate_cards", "canvas_set_selection", "canvas_reorder_z", "canvas_rename_card",
                         "canvas_list_boards", "canvas_create_board", "canvas_update_board", "canvas_delete_board",
                         "canvas_move_cards_to_board", "canvas_arrange"}));
  // Index 7 is canvas_delete_cards in the order checked just above, so a change to that order has
  // to update this index too.
  const QJsonObject annotations = tools.at(7).toObject().value("annotations").toObject();
  EXPECT_EQ(annotations.value("destructiveHint"), QJsonValue(true));
  EXPECT_EQ(annotations.value("readOnlyHint"), QJsonValue(false));

  // Without an open project every tool says so before its own argument checks.
  for (int i = 0; i < names.size(); ++i) {
    EXPECT_EQ(failure(names[i], shapedArguments[i]), "No project is open in the editor.") << qPrintable(names[i]);
  }
}

// A text of exactly 160 characters is listed whole and one of 161 is cut, with a character being
// what a reader sees as one: each emoji here is two code points and four UTF-16 units, so the
// preview kept for card 11 is 640 units long. canvas_get_card returns the text uncut.
TEST_F(CanvasToolsEndpoint, ListAndGetCardsWithTextPreviewsAndBoardMembership) {
  CanvasCard shortText = makeCard(10, 100, 150, 100, 100, CardKind::text);
  shortText.metadata.scriptText = QString(160, QLatin1Char('a'));
  CanvasCard longText = makeCard(11, 2000, 2000, 100, 100, CardKind::text);
  // 160 emoji made of several code points each, then one more character.
  longText.metadata.scriptText = QString(QStringLiteral("👍🏽")).repeated(160) + QStringLiteral("b");
  open({shortText, longText, makeCard(12, 5000, 5000)},
       {makeBoard(50, 0, 0, 1000, 1000), makeBoard(51, 50, 50, 400, 400)});

  const QJsonArray cards = call("canvas_list_cards").value("cards").toArray();
  ASSERT_EQ(cards.size(), 3);
  // Card 10 has its centre at (100, 150), inside both the 1000-wide board and the smaller one on
  // top of it, so it belongs to both. A card on no board leaves the key out rather than sending an
  // empty list, as the check on card 11 shows.
  EXPECT_EQ(cards[0].toObject().value("boardIDs").toArray(), (QJsonArray{idText(50), idText(51)}));
  EXPECT_EQ(cards[0].toObject().value("textTruncated"), QJsonValue(false));
  EXPECT_EQ(cards[0].toObject().value("text").toString().size(), 160);
  EXPECT_EQ(cards[1].toObject().value("textTruncated"), QJsonValue(true));
  EXPECT_EQ(cards[1].toObject().value("text").toString(), QString(QStringLiteral("👍🏽")).repeated(160));
  EXPECT_FALSE(cards[1].toObject().contains("boardIDs"));
  // An image card has no text, so both text keys are left out. A client can't take a missing
  // textTruncated to mean that an empty text was sent in full.
  EXPECT_FALSE(cards[2].toObject().contains("text"));
  EXPECT_FALSE(cards[2].toObject().contains("textTruncated"));
  EXPECT_EQ(cards[2].toObject().value("assetID").toString(), idText(1012));
  EXPECT_EQ(cards[2].toObject().value("kind").toString(), "image");

  // Ids are matched whatever their letter case: the lower-cased id finds the card, and the answer
  // carries the id in its usual form.
  const QJsonObject full = call("canvas_get_card", {{"id", idText(11).toLower()}});
  EXPECT_EQ(full.value("id").toString(), idText(11));
  EXPECT_EQ(full.value("text").toString(), *longText.metadata.scriptText);
  EXPECT_EQ(full.value("textTruncated"), QJsonValue(false));
  EXPECT_FALSE(full.contains("boardIDs"));
  EXPECT_EQ(sizeOf(full), QSizeF(100, 100));
}

// With no position given, the first card on an empty canvas lands at the origin with the size of
// 440 x 450. A requested point is used as it is when free, and otherwise serves as the start of a
// search for a free spot.
TEST_F(CanvasToolsEndpoint, AddTextCardsPlacesThemOnFreeSpotsAndBoardSlots) {
  open({});
  QJsonObject first = call("canvas_add_text_card", {{"text", "Hello"}});
  EXPECT_EQ(pointOf(first), QPointF(0, 0));
  EXPECT_EQ(first.value("label").toString(), "Text");
  EXPECT_EQ(first.value("kind").toString(), "text");
  EXPECT_EQ(first.value("text").toString(), "Hello");
  EXPECT_EQ(sizeOf(first), QSizeF(440, 450));

  const QJsonObject free = call("canvas_add_text_card", {{"text", "B"}, {"label", "Far"}, {"x", 5000}, {"y", -300}});
  EXPECT_EQ(pointOf(free), QPointF(5000, -300));
  // On top of the first card: the nearest free spot of the ring search (ring 1 tries the row above first).
  const QJsonObject moved = call("canvas_add_text_card", {{"text", "C"}, {"x", 10}, {"y", 10}});
  // The search steps by the card's size plus a gap of 48: 440 + 48 = 488 across and 450 + 48 = 498
  // down. The first spot tried in ring 1 is up and to the left, which is clear of the card at the
  // origin.
  EXPECT_EQ(pointOf(moved), QPointF(10 - 488, 10 - 498));
  EXPECT_EQ(editor->canvasState().cards().size(), 3);
  EXPECT_EQ(undoLabels(),
            QStringList({"Agent: canvas_add_text_card", "Agent: canvas_add_text_card", "Agent: canvas_add_text_card"}));
  // Adding a card leaves the selection alone, unlike canvas_duplicate_cards, which selects its
  // copies.
  EXPECT_TRUE(editor->canvasState().selectedCardIDs().isEmpty());
}

TEST_F(CanvasToolsEndpoint, AddTextCardToAFullBoardGrowsItInTheSameUndoStep) {
  open({}, {makeBoard(50, 0, 0, 100, 100)});
  const QJsonObject card = call("canvas_add_text_card", {{"text", "Slot"}, {"boardID", idText(50)}});
  // The first slot of a board starts 32 from its left edge and 72 from its top, the extra height
  // leaving room for the title. Half the card's size, 220 and 225, is added because the position
  // is a centre.
  EXPECT_EQ(pointOf(card), QPointF(32 + 220, 72 + 225));
  // The width becomes the card plus both side margins, 440 + 2 x 32 = 504. The height grows by a
  // whole row step, 450 + 48 = 498, from 100 to 598, so the board ends up a little taller than the
  // 554 that the card strictly needs.
  EXPECT_EQ(boardRectOf(50), QRectF(0, 0, 504, 598));
  EXPECT_EQ(editor->canvasState().regionBoards().at(0).memberCardIDs.size(), 1);
  ASSERT_EQ(undoLabels(), QStringList{"Agent: canvas_add_text_card"});
  // A single undo has to take back both the card and the growth. If they were separate steps, the
  // board would still be enlarged, or the card still there, after it.
  editor->undo();
  EXPECT_TRUE(editor->canvasState().cards().isEmpty());
  EXPECT_EQ(boardRectOf(50), QRectF(0, 0, 100, 100));
}

// Cards named in one call are lifted off the canvas together and then placed in the order listed.
// Each one avoids the cards that stay put and those already placed by the call, but not the old
// places of the others.
TEST_F(CanvasToolsEndpoint, MoveCardsResolvesCollisionsWithinTheCallAsOneUndoStep) {
  open({makeCard(10, 0, 0), makeCard(11, 1000, 0), makeCard(12, 3000, 3000)});
  // 10 goes where 11 was and 11 goes where 10 was: neither blocks the other.
  QJsonArray cards =
      call("canvas_move_cards", {{"moves", QJsonArray{QJsonObject{{"id", idText(10)}, {"x", 1000}, {"y", 0}},
                                                      QJsonObject{{"id", idText(11)}, {"x", 0}, {"y", 0}}}}})
          .value("cards")
          .toArray();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(pointOf(cards[0]), QPointF(1000, 0));
  EXPECT_EQ(pointOf(cards[1]), QPointF(0, 0));

  // Two cards sent to the same point: the second avoids the first's new place.
  cards = call("canvas_move_cards", {{"moves", QJsonArray{QJsonObject{{"id", idText(10)}, {"x", 500}, {"y", 500}},
                                                          QJsonObject{{"id", idText(11)}, {"x", 500}, {"y", 500}}}}})
              .value("cards")
              .toArray();
  EXPECT_EQ(pointOf(cards[0]), QPointF(500, 500));
  // Card 10 keeps the point because it is listed first. Card 11 takes the first spot of ring 1,
  // one step up and to the left: 200 + 48 = 248 and 100 + 48 = 148.
  EXPECT_EQ(pointOf(cards[1]), QPointF(500 - 248, 500 - 148));
  EXPECT_EQ(undoLabels(), QStringList({"Agent: canvas_move_cards", "Agent: canvas_move_cards"}));
  // One undo takes back the second call only, for both cards at once, and so returns them to the
  // swapped places of the first call rather than to the opening layout.
  editor->undo();
  EXPECT_EQ(positionOf(10), QPointF(1000, 0));
  EXPECT_EQ(positionOf(11), QPointF(0, 0));
}

// Ten thousand cards sent to one point in one call each take the next free spot of the search around it,
// without the call testing again every spot the cards before them took: it answers in well under the
// time an agent waits.
TEST_F(CanvasToolsEndpoint, MoveCardsPlacesTenThousandCardsSentToOnePoint) {
  constexpr int kCount = 10000;
  QList<CanvasCard> cards;
  QJsonArray moves;
  for (int i = 0; i < kCount; ++i) {
    // The starting layout is a grid of 100 columns with steps of 300 x 200, wide enough for cards
    // of 200 x 100 not to touch. It begins at the origin, far from the target point, so it blocks
    // no spot near the target.
    cards.append(makeCard(100000 + i, (i % 100) * 300.0, (i / 100) * 200.0));
    moves.append(QJsonObject{{"id", idText(100000 + i)}, {"x", -100000}, {"y", -100000}});
  }
  open(cards);
  const QJsonObject result = call("canvas_move_cards", {{"moves", moves}});
  const QJsonArray moved = result.value("cards").toArray();
  ASSERT_EQ(moved.size(), kCount);
  EXPECT_EQ(pointOf(moved[0]), QPointF(-100000, -100000));
  EXPECT_EQ(pointOf(moved[1]), QPointF(-100000 - 248, -100000 - 148));
  // Every spot of the 49 rings around the point is taken once, in ring order.
  QSet<std::pair<double, double>> spots;
  for (const QJsonValue& card : moved) spots.insert({pointOf(card).x(), pointOf(card).y()});
  // Ring k adds 8k spots, so the point itself and 48 full rings hold 1 + 4 x 48 x 49 = 9409 cards.
  // That is fewer than the 10000 sent, so some cards must run past the rings.
  EXPECT_GE(spots.size(), 1 + 4 * 48 * 49);
  // Past the rings the cards share one spot beside everything: the answer says which ones overlap.
  const QJsonArray overlapping = result.value("overlappingCardIDs").toArray();
  // The first card on a spot overlaps nothing placed before it and isn't reported; the others on
  // the same spot are. That makes the count the number of cards minus the number of distinct
  // spots.
  EXPECT_EQ(overlapping.size(), kCount - spots.size());
  EXPECT_GT(overlapping.size(), 0);
  EXPECT_TRUE(result.value("warning").toString().startsWith(QString::number(overlapping.size()) + " card(s) found no "))
      << qPrintable(result.value("warning").toString());
  // The description agents read says where to find all of it.
  EXPECT_EQ(keysNotNamedByDescription("canvas_move_cards", result), QStringList{});
  EXPECT_EQ(undoLabels(), QStringList({"Agent: canvas_move_cards"}));

  // One move more than a canvas holds cards is refused before anything is read.
  moves.append(QJsonObject{{"id", idText(100000)}, {"x", 0}, {"y", 0}});
  EXPECT_EQ(failure("canvas_move_cards", {{"moves", moves}}),
            "Invalid parameters: 'moves' may list at most 10000 moves");
  EXPECT_EQ(undoLabels(), QStringList({"Agent: canvas_move_cards"}));
}

// A card that shrinks in place keeps its position. One that grows into a neighbour is itself moved
// to a free spot, and the neighbour stays where it was.
TEST_F(CanvasToolsEndpoint, ResizeMovesAGrownCardClearOfItsNeighbourInOneStep) {
  open({makeCard(10, 0, 0), makeCard(11, 300, 0)});
  const QJsonObject same = call("canvas_resize_card", {{"id", idText(10)}, {"width", 100}, {"height", 50}});
  EXPECT_EQ(pointOf(same), QPointF(0, 0));
  EXPECT_EQ(sizeOf(same), QSizeF(100, 50));

  // Around x = 0, a width of 600 reaches from -300 to 300, while card 11 begins at 200. The two
  // would overlap by 100, so card 10 has to move.
  const QJsonObject grown = call("canvas_resize_card", {{"id", idText(10)}, {"width", 600}, {"height", 100}});
  EXPECT_EQ(sizeOf(grown), QSizeF(600, 100));
  EXPECT_NE(pointOf(grown), QPointF(0, 0));
  EXPECT_EQ(positionOf(11), QPointF(300, 0));
  EXPECT_EQ(undoLabels().size(), 2);
  // Undo takes back the size and the move together and stops at the result of the first resize,
  // 100 x 50, not at the opening 200 x 100.
  editor->undo();
  EXPECT_EQ(positionOf(10), QPointF(0, 0));
  EXPECT_EQ(editor->canvasState().findCard(uuid(10))->worldSize, (WorldSize{100, 50}));
}

TEST_F(CanvasToolsEndpoint, DuplicateReorderRenameDeleteAndSelection) {
  open({makeCard(10, 0, 0), makeCard(11, 1000, 0), makeCard(12, 2000, 0)}, {makeBoard(50, -500, -500, 1000, 1000)});
  CanvasState& canvas = editor->canvasState();

  const QJsonArray copies =
      call("canvas_duplicate_cards", {{"ids", QJsonArray{idText(11), idText(11)}}}).value("cards").toArray();
  ASSERT_EQ(copies.size(), 1);
  // A copy is shifted by 28 in both directions and is not sent to a free spot, so it overlaps its
  // source. The id is given twice, yet only one copy is made.
  EXPECT_EQ(pointOf(copies[0]), QPointF(1028, 28));
  const QUuid copy = QUuid::fromString(copies[0].toObject().value("id").toString());
  EXPECT_EQ(canvas.selectedCardIDs(), QSet<QUuid>{copy});
  EXPECT_EQ(canvas.cards().size(), 4);

  // Already at the back: no step; the answer still lists every card, back to front.
  QJsonArray order =
      call("canvas_reorder_z", {{"ids", QJsonArray{idText(10)}}, {"direction", "back"}}).value("cards").toArray();
  // The answer holds all four cards, the three laid out and the copy, not just the one named in
  // the request.
  EXPECT_EQ(order.size(), 4);
  EXPECT_EQ(undoLabels().size(), 1);
  order = call("canvas_reorder_z", {{"ids", QJsonArray{idText(10)}}, {"direction", "front"}}).value("cards").toArray();
  EXPECT_EQ(order.last().toObject().value("id").toString(), idText(10));
  EXPECT_EQ(canvas.cards().last().id, uuid(10));
  EXPECT_EQ(undoLabels().size(), 2);

  // The label is trimmed at both ends before it is stored. The second call sends the trimmed form,
  // which equals the stored label, so it adds no undo step and the count stays at 3.
  EXPECT_EQ(call("canvas_rename_card", {{"id", idText(12)}, {"label", "  Hero shot \n"}}).value("label").toString(),
            "Hero shot");
  call("canvas_rename_card", {{"id", idText(12)}, {"label", "Hero shot"}});
  EXPECT_EQ(undoLabels().size(), 3);

  // Selection is not an undo step and clears the board selection too.
  canvas.setSelectedRegionBoardID(uuid(50));
  EXPECT_EQ(call("canvas_set_selection", {{"ids", QJsonArray{idText(12)}}}).value("selectedIDs"),
            (QJsonArray{idText(12)}));
  // An empty list is valid here and clears the selection, whereas delete and duplicate refuse one.
  EXPECT_EQ(call("canvas_set_selection", {{"ids", QJsonArray{}}}).value("selectedIDs"), QJsonArray{});
  EXPECT_EQ(canvas.selectedRegionBoardID(), std::nullopt);
  EXPECT_EQ(undoLabels().size(), 3);

  const QJsonObject deleted = call("canvas_delete_cards", {{"ids", QJsonArray{idText(10), idText(12), idText(10)}}});
  // A card named twice is deleted once and listed once, where it was first named.
  EXPECT_EQ(deleted.value("deletedIDs"), (QJsonArray{idText(10), idText(12)}));
  // Card 11 and its copy remain.
  EXPECT_EQ(deleted.value("remainingCount"), 2);
  ASSERT_EQ(canvas.regionBoards().size(), 1);
  // Card 10 was the only card on the board. Deleting a card must also drop it from the member
  // list, or the board would keep an id that no card has.
  EXPECT_TRUE(canvas.regionBoards().at(0).memberCardIDs.isEmpty());
  EXPECT_EQ(undoLabels(), QStringList({"Agent: canvas_duplicate_cards", "Agent: canvas_reorder_z",
                                       "Agent: canvas_rename_card", "Agent: canvas_delete_cards"}));
  editor->undo();
  EXPECT_EQ(canvas.cards().size(), 4);
}

TEST_F(CanvasToolsEndpoint, CreateUpdateListAndDeleteBoards) {
  open({makeCard(10, 1000, 1000, 440, 450), makeCard(11, 5000, 5000)});
  EXPECT_EQ(call("canvas_list_boards").value("boards"), QJsonArray{});

  const QJsonObject around =
      call("canvas_create_board", {{"title", "  Act one\n"}, {"aroundCardIDs", QJsonArray{idText(10)}}});
  EXPECT_EQ(around.value("title").toString(), "Act one");
  // The board is drawn around the card with the same margins that board slots use. The card covers
  // (780, 775) to (1220, 1225); 32 is added at the left, right and bottom and 72 at the top, which
  // gives (748, 703) and a size of 504 x 554.
  EXPECT_EQ(rectOf(around), QRectF(748, 703, 504, 554));
  EXPECT_EQ(around.value("memberCardIDs"), QJsonArray{idText(10)});
  const QString boardID = around.value("id").toString();

  const QJsonObject tiny =
      call("canvas_create_board",
           {{"title", "Tiny"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}, {"aroundCardIDs", QJsonArray{}}});
  // A positive size below the minimum is raised to 40 x 40 instead of being refused. The empty
  // aroundCardIDs counts as not given, so it doesn't clash with the rect.
  EXPECT_EQ(rectOf(tiny), QRectF(0, 0, 40, 40));
  EXPECT_EQ(call("canvas_list_boards").value("boards").toArray().size(), 2);
  EXPECT_EQ(undoLabels().size(), 2);

  // A blank title and an unchanged rect change nothing and record nothing.
  const QJsonObject unchanged =
      call("canvas_update_board",
           {{"id", boardID}, {"title", "  "}, {"x", 748}, {"y", 703}, {"width", 504}, {"height", 554}});
  EXPECT_EQ(unchanged.value("title"), around.value("title"));
  EXPECT_EQ(rectOf(unchanged), rectOf(around));
  EXPECT_EQ(undoLabels().size(), 2);
  // Moving the board leaves the card where it is; the card under the new rect joins.
  const QJsonObject moved =
      call("canvas_update_board", {{"id", boardID}, {"x", 4800}, {"y", 4800}, {"width", 400}, {"height", 400}});
  // Membership follows the rect: after the move the board covers 4800 to 5200 on both axes, which
  // takes in card 11 at (5000, 5000) and leaves out card 10 at (1000, 1000).
  EXPECT_EQ(moved.value("memberCardIDs"), QJsonArray{idText(11)});
  EXPECT_EQ(positionOf(10), QPointF(1000, 1000));
  EXPECT_EQ(undoLabels().size(), 3);

  // Deleting a board leaves its member cards on the canvas and in place.
  EXPECT_EQ(call("canvas_delete_board", {{"id", boardID}}), (QJsonObject{{"deleted", true}, {"id", boardID}}));
  EXPECT_EQ(positionOf(11), QPointF(5000, 5000));
  EXPECT_EQ(editor->canvasState().regionBoards().size(), 1);
  EXPECT_EQ(undoLabels().last(), "Agent: canvas_delete_board");
}

TEST_F(CanvasToolsEndpoint, MoveCardsToBoardSlotsAndGrowTheBoard) {
  open({makeCard(10, 3000, 0), makeCard(11, 3300, 0), makeCard(12, 3600, 0), makeCard(13, 3900, 0),
        makeCard(14, 6000, 0)},
       {makeBoard(50, 0, 0, 1000, 600), makeBoard(51, 5000, 5000, 100, 100)});
  QJsonObject result =
      call("canvas_move_cards_to_board",
           {{"boardID", idText(50)}, {"ids", QJsonArray{idText(10), idText(11), idText(12), idText(13)}}});
  QList<QPointF> points;
  for (const QJsonValue& card : result.value("cards").toArray()) points.append(pointOf(card));
  // Slots start at (32 + 100, 72 + 50) = (132, 122) and step by 248 across and 148 down. Three
  // columns need 32 + 3 x 200 + 2 x 48 + 32 = 760 of the 1000; a fourth would need 1008, so card
  // 13 begins the second row.
  EXPECT_EQ(points, (QList<QPointF>{{132, 122}, {380, 122}, {628, 122}, {132, 270}}));
  EXPECT_EQ(rectOf(result.value("board")), QRectF(0, 0, 1000, 600));
  EXPECT_EQ(result.value("board").toObject().value("memberCardIDs").toArray().size(), 4);

  result = call("canvas_move_cards_to_board", {{"boardID", idText(51)}, {"ids", QJsonArray{idText(14)}}});
  // The board widens to 200 + 2 x 32 = 264 and gains one row step of 148 in height, from 100 to
  // 248. Its origin doesn't move, so the slot inside is again 132 and 122 from the corner.
  EXPECT_EQ(rectOf(result.value("board")), QRectF(5000, 5000, 264, 248));
  EXPECT_EQ(positionOf(14), QPointF(5132, 5122));
  EXPECT_EQ(undoLabels().size(), 2);
  editor->undo();
  EXPECT_EQ(positionOf(14), QPointF(6000, 0));
  EXPECT_EQ(boardRectOf(51), QRectF(5000, 5000, 100, 100));
}

TEST_F(CanvasToolsEndpoint, ArrangeCardsInAGridAndABoardsMembersInsideIt) {
  // Five 200 × 100 cards whose rects' union starts at (0, 0), given out of position order.
  open({makeCard(10, 100, 50), makeCard(11, 900, 50), makeCard(12, 500, 50), makeCard(13, 100, 900),
        makeCard(14, 500, 400), makeCard(20, 3100, 3100), makeCard(21, 3500, 3100), makeCard(22, 3900, 3100),
        makeCard(23, 3300, 3170)},
       {makeBoard(50, 3000, 3000, 1000, 200), makeBoard(51, -3000, -3000, 400, 400)});
  QJsonObject result =
      call("canvas_arrange", {{"ids", QJsonArray{idText(13), idText(11), idText(10), idText(12), idText(14)}}});
  // With no columns given, five cards make a grid of three columns and two rows, the nearest to a
  // square that holds them all.
  EXPECT_EQ(result.value("columns"), 3);
  EXPECT_EQ(result.value("rows"), 2);
  QList<QPointF> points;
  for (const QJsonValue& card : result.value("cards").toArray()) points.append(pointOf(card));
  // The answer lists cards in grid order, not in the order of the request. Sorted by y and then x,
  // the cards are 10, 12, 11, 14, 13, so card 11 gets the third place and card 14 opens the second
  // row.
  EXPECT_EQ(points, (QList<QPointF>{{100, 50}, {348, 50}, {596, 50}, {100, 198}, {348, 198}}));
  EXPECT_EQ(positionOf(11), QPointF(596, 50));
  EXPECT_EQ(positionOf(14), QPointF(100, 198));
  EXPECT_FALSE(result.contains("board"));

  // Members of a 1000-wide board: 3 columns, anchored under the title strip, the board grows to fit 2 rows.
  ASSERT_EQ(editor->canvasState().regionBoard(uuid(50))->memberCardIDs.size(), 4);
  const qsizetype stepsBefore = undoLabels().size();
  result = call("canvas_arrange", {{"boardID", idText(50)}});
  EXPECT_EQ(result.value("columns"), 3);
  EXPECT_EQ(result.value("rows"), 2);
  EXPECT_EQ(positionOf(20), QPointF(3132, 3122));
  EXPECT_EQ(positionOf(22), QPointF(3628, 3122));
  EXPECT_EQ(positionOf(23), QPointF(3132, 3270));
  // Arranging fits the height to the rows: 72 + 100 + 48 + 100 + 32 = 352. The width is kept,
  // because three columns already fit into 1000.
  EXPECT_EQ(rectOf(result.value("board")), QRectF(3000, 3000, 1000, 352));
  EXPECT_EQ(undoLabels().size(), stepsBefore + 1);
  editor->undo();
  EXPECT_EQ(boardRectOf(50), QRectF(3000, 3000, 1000, 200));

  // A fractional column count is cut down to a whole number, not rounded. A value such as 0.5
  // would become 0 and is refused, as the table of argument errors shows.
  EXPECT_EQ(call("canvas_arrange", {{"ids", QJsonArray{idText(10), idText(11)}}, {"columns", 2.9}}).value("columns"),
            2);
  EXPECT_EQ(failure("canvas_arrange", {{"boardID", idText(51)}}),
            "Invalid parameters: board " + idText(51) + " has no member cards");
}

TEST_F(CanvasToolsEndpoint, BoardSlotsIgnoreTheMovingCardsAndGiveUpAfterSixtyFourGrowths) {
  // Card 10 already sits in the board's second slot; card 11 stays put in the first; card 12 is unlisted.
  open({makeCard(10, 380, 122), makeCard(11, 132, 270), makeCard(12, 132, 122), makeCard(13, 3000, 0),
        makeCard(20, 5150, 49750, 200, 100000)},
       {makeBoard(50, 0, 0, 1000, 600), makeBoard(51, 5000, -300, 300, 200)});
  const QJsonObject result = call("canvas_move_cards_to_board",
                                  {{"boardID", idText(50)}, {"ids", QJsonArray{idText(13), idText(10), idText(13)}}});
  // 13 takes the first free slot, 10 is not blocked by its own place, and 13's second slot wins.
  EXPECT_EQ(positionOf(10), QPointF(628, 122));
  EXPECT_EQ(positionOf(13), QPointF(380, 270));
  EXPECT_EQ(positionOf(12), QPointF(132, 122));
  EXPECT_EQ(positionOf(11), QPointF(132, 270));
  // Unlike delete and duplicate, this tool answers once per listed id, so card 13 appears twice.
  EXPECT_EQ(result.value("cards").toArray().size(), 3);

  // A tall card under the narrow board's only column blocks every slot, however far the board grows.
  const QList<CanvasCard> before = editor->canvasState().cards();
  EXPECT_EQ(
      failure("canvas_move_cards_to_board", {{"boardID", idText(51)}, {"ids", QJsonArray{idText(11)}}}),
      "Internal error: could not fit card " + idText(11) + " into board " + idText(51) + " after growing 64 rows");
  EXPECT_EQ(editor->canvasState().cards(), before);
  EXPECT_EQ(boardRectOf(51), QRectF(5000, -300, 300, 200));
  EXPECT_EQ(undoLabels().size(), 1);
}

TEST_F(CanvasToolsEndpoint, SelectionKeepsATypedBoardTitleAndArrangeKeepsTheOrderOfEqualCentres) {
  open({makeCard(10, 0, 0), makeCard(11, 0, 0), makeCard(12, 500, 0)}, {makeBoard(50, 2000, 2000, 400, 400)});
  CanvasState& canvas = editor->canvasState();
  // A title edit is left open on purpose. The selection call has to end it by storing the draft,
  // since dropping it would lose what the user had typed.
  ASSERT_TRUE(canvas.beginRegionBoardTitleEdit(uuid(50)));
  canvas.updateRegionBoardTitleDraft(QStringLiteral("Typed title"));
  call("canvas_set_selection", {{"ids", QJsonArray{idText(10)}}});
  EXPECT_EQ(canvas.regionBoard(uuid(50))->title, "Typed title");
  EXPECT_EQ(canvas.editingRegionBoardID(), std::nullopt);
  EXPECT_EQ(canvas.selectedCardIDs(), QSet<QUuid>{uuid(10)});

  // Two cards with the same centre keep the order they were given in; same y orders left to right.
  const QJsonArray cards =
      call("canvas_arrange", {{"ids", QJsonArray{idText(12), idText(11), idText(10)}}}).value("cards").toArray();
  QStringList order;
  for (const QJsonValue& card : cards) order.append(card.toObject().value("id").toString());
  // Cards 11 and 10 share a centre, so the request's order decides between them, and 12 comes last
  // although it was named first. Three cards make two columns, which puts 12 at the start of the
  // second row.
  EXPECT_EQ(order, (QStringList{idText(11), idText(10), idText(12)}));
  EXPECT_EQ(positionOf(11), QPointF(0, 0));
  EXPECT_EQ(positionOf(10), QPointF(248, 0));
  EXPECT_EQ(positionOf(12), QPointF(0, 148));
}

// Runs the refusals one after another on the same canvas. Nothing is reset in between, so a tool
// that changed something before failing would show up in the comparison at the end.
TEST_F(CanvasToolsEndpoint, ArgumentErrorsChangeNothing) {
  // The audio card has no asset in the project. Its render is still refused for being audio, which
  // shows that the kind is checked before the file is looked up.
  CanvasCard audio = makeCard(12, 8000, 0, 200, 100, CardKind::audio);
  CanvasCard video = makeCard(13, 9000, 0, 200, 100, CardKind::video);
  CanvasCard text = makeCard(14, 10000, 0, 200, 70, CardKind::text);
  // The clip has a duration of 4 but no url. That lets the checks on atSeconds run against a real
  // length while rendering and extraction stop at the absent file.
  Asset clip;
  clip.id = video.assetID;
  clip.type = Asset::AssetType::video;
  clip.name = QStringLiteral("clip");
  clip.duration = 4;
  clip.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  open({makeCard(10, 0, 0), makeCard(11, 1000, 0), audio, video, text}, {makeBoard(50, 0, 0, 100, 100)}, {clip});
  // A well-formed id that belongs to no card or board, so a call gets past the UUID check and
  // fails at the lookup.
  const QString missing = uuid(99).toString(QUuid::WithoutBraces).toUpper();
  // A move that would succeed by itself. It stands before a bad entry in several cases, so a tool
  // that applied moves while still reading the list would be caught.
  const QJsonArray validMove{QJsonObject{{"id", idText(10)}, {"x", 1}, {"y", 2}}};
  struct Case {
    QString tool;
    QJsonObject arguments;
    QString message;
  };
  // Each entry holds a tool, its arguments and the exact text expected. Some entries also fix the
  // order of checks: a wrong type for max_dimension is reported before the card turns out to be
  // audio. Others sit at a limit: with a duration of 4, atSeconds 4.5 is past the end, while 4 is
  // accepted and fails later for want of a file.
  const QList<Case> cases{
      {"canvas_get_card", {}, "Invalid parameters: missing string 'id'"},
      {"canvas_get_card", {{"id", "nope"}}, "Invalid parameters: 'id' is not a UUID"},
      {"canvas_get_card", {{"id", missing}}, "Not found: canvas card " + missing},
      {"canvas_render_card",
       {{"id", idText(12)}},
       "Invalid parameters: card " + idText(12) + " is audio — audio cards have no visual representation"},
      {"canvas_render_card",
       {{"id", idText(12)}, {"max_dimension", "big"}},
       "Invalid parameters: 'max_dimension' must be a number"},
      {"canvas_render_card", {{"id", idText(13)}}, "Not found: asset file for card " + idText(13)},
      // One rule for the time of every card, whether or not its kind samples one.
      {"canvas_render_card", {{"id", idText(10)}, {"time", "NaN"}}, "Invalid parameters: 'time' must be a number"},
      {"canvas_render_card", {{"id", idText(13)}, {"time", "NaN"}}, "Invalid parameters: 'time' must be a number"},
      {"canvas_render_card",
       {{"id", idText(10)}, {"time", -1}},
       "Invalid parameters: time must be a finite non-negative number of seconds"},
      {"canvas_render_card",
       {{"id", idText(14)}, {"time", -1}},
       "Invalid parameters: time must be a finite non-negative number of seconds"},
      {"canvas_extract_frame",
       {{"cardID", idText(10)}},
       "Invalid parameters: card " + idText(10) + " is image — canvas_extract_frame needs a video card"},
      {"canvas_extract_frame",
       {{"cardID", idText(13)}, {"atSeconds", -1}},
       "Invalid parameters: atSeconds must be a finite, non-negative number of seconds"},
      {"canvas_extract_frame",
       {{"cardID", idText(13)}, {"atSeconds", 4.5}},
       "Invalid parameters: atSeconds 4.5 is past the end of card " + idText(13) + " (4.0s)"},
      // A time equal to the duration passes the tool's own checks; the editor then finds no file.
      {"canvas_extract_frame",
       {{"cardID", idText(13)}, {"atSeconds", 4}},
       "Internal error: This shot's video file is missing, so its last frame can't be used."},

      {"canvas_add_text_card", {{"text", "a"}, {"x", 1}}, "Invalid parameters: x and y must both be provided together"},
      {"canvas_add_text_card",
       {{"text", "a"}, {"x", 1}, {"y", 1}, {"boardID", idText(50)}},
       "Invalid parameters: provide either x/y or boardID, not both"},
      {"canvas_add_text_card", {{"text", "a"}, {"boardID", missing}}, "Not found: canvas board " + missing},
      {"canvas_move_cards", {{"moves", QJsonArray{}}}, "Invalid parameters: moves must be a non-empty array"},
      {"canvas_move_cards", {{"moves", QJsonArray{validMove[0], 5}}}, "Invalid parameters: missing string 'id'"},
      {"canvas_move_cards",
       {{"moves", QJsonArray{validMove[0], QJsonObject{{"id", 7}}}}},
       "Invalid parameters: 'id' must be a string"},
      {"canvas_move_cards",
       {{"moves", QJsonArray{validMove[0], QJsonObject{{"id", idText(11)}, {"y", 1}}}}},
       "Invalid parameters: missing number 'x'"},
      {"canvas_move_cards",
       {{"moves", QJsonArray{validMove[0], QJsonObject{{"id", idText(11)}, {"x", 1}, {"y", "2"}}}}},
       "Invalid parameters: 'y' must be a number"},
      {"canvas_move_cards",
       {{"moves", QJsonArray{validMove[0], QJsonObject{{"id", missing}, {"x", 1}, {"y", 1}}}}},
       "Not found: canvas card " + missing},
      {"canvas_resize_card",
       {{"id", idText(10)}, {"width", 0}, {"height", 10}},
       "Invalid parameters: width and height must be positive"},
      {"canvas_duplicate_cards", {{"ids", QJsonArray{}}}, "Invalid parameters: ids must be a non-empty array"},
      {"canvas_duplicate_cards", {{"ids", QJsonArray{idText(10), missing}}}, "Not found: canvas card " + missing},
      {"canvas_reorder_z",
       {{"ids", QJsonArray{idText(10)}}, {"direction", "Front"}},
       "Invalid parameters: direction must be 'front' or 'back'"},
      {"canvas_rename_card", {{"id", idText(10)}, {"label", " \n "}}, "Invalid parameters: label must not be empty"},
      {"canvas_delete_cards", {{"ids", QJsonArray{}}}, "Invalid parameters: ids must be a non-empty array"},
      {"canvas_delete_cards",
       {{"ids", QJsonArray{idText(10), missing, idText(11)}}},
       "Not found: canvas card " + missing},
      {"canvas_set_selection", {{"ids", QJsonArray{missing}}}, "Not found: canvas card " + missing},
      {"canvas_create_board",
       {{"title", "  "}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}},
       "Invalid parameters: title must not be empty"},
      {"canvas_create_board",
       {{"title", "B"}, {"x", 0}, {"y", 0}, {"width", 1}},
       "Invalid parameters: x, y, width, and height must all be provided together"},
      {"canvas_create_board",
       {{"title", "B"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", -1}},
       "Invalid parameters: width and height must be positive"},
      {"canvas_create_board",
       {{"title", "B"}, {"aroundCardIDs", QJsonArray{}}},
       "Invalid parameters: provide either x/y/width/height or a non-empty aroundCardIDs, not both or neither"},
      {"canvas_create_board",
       {{"title", "B"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"aroundCardIDs", QJsonArray{idText(10)}}},
       "Invalid parameters: provide either x/y/width/height or a non-empty aroundCardIDs, not both or neither"},
      {"canvas_create_board",
       {{"title", "B"}, {"aroundCardIDs", QJsonArray{missing}}},
       "Not found: canvas card " + missing},
      {"canvas_update_board", {{"id", idText(50)}}, "Invalid parameters: provide a title and/or x/y/width/height"},
      {"canvas_update_board", {{"id", missing}, {"title", "T"}}, "Not found: canvas board " + missing},
      {"canvas_delete_board", {{"id", missing}}, "Not found: canvas board " + missing},
      {"canvas_move_cards_to_board",
       {{"boardID", idText(50)}, {"ids", QJsonArray{}}},
       "Invalid parameters: ids must be a non-empty array"},
      {"canvas_arrange", {}, "Invalid parameters: provide either ids or boardID, not both or neither"},
      {"canvas_arrange",
       {{"ids", QJsonArray{}}},
       "Invalid parameters: provide either ids or boardID, not both or neither"},
      {"canvas_arrange",
       {{"ids", QJsonArray{idText(10)}}, {"boardID", idText(50)}},
       "Invalid parameters: provide either ids or boardID, not both or neither"},
      {"canvas_arrange",
       {{"ids", QJsonArray{idText(10)}}, {"columns", 0.5}},
       "Invalid parameters: columns must be at least 1"},
      {"canvas_arrange",
       {{"ids", QJsonArray{idText(10)}}, {"columns", -3}},
       "Invalid parameters: columns must be at least 1"},
      {"canvas_arrange",
       {{"ids", QJsonArray{idText(10)}}, {"columns", 1e30}},
       "Invalid parameters: columns must be a finite number within the 64-bit integer range"},
  };
  const QList<CanvasCard> cardsBefore = editor->canvasState().cards();
  const QList<CanvasRegionBoard> boardsBefore = editor->canvasState().regionBoards();
  // The tool name and the arguments are printed on a mismatch, because the failing line is the
  // same for the whole table.
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.tool, c.arguments), c.message)
        << qPrintable(c.tool) << " " << QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).constData();
  }
  EXPECT_EQ(editor->canvasState().cards(), cardsBefore);
  EXPECT_EQ(editor->canvasState().regionBoards(), boardsBefore);
  EXPECT_TRUE(undoLabels().isEmpty());
}

// A 400 x 200 picture under a cap of 100.9 comes out at 100 x 50: the cap is cut to a whole number
// and applied to the longer side, and the proportions are kept. The size is checked both as
// reported and in the decoded JPEG.
TEST_F(CanvasToolsEndpoint, RenderAnImageCardAsAnInlineJPEG) {
  const QString path = dir.path(QStringLiteral("media/still.png"));
  QDir().mkpath(QFileInfo(path).path());
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(path));
  CanvasCard card = makeCard(10, 0, 0);
  Asset still;
  // The asset takes the id the card already refers to; that match is how the render finds the
  // file.
  still.id = card.assetID;
  still.type = Asset::AssetType::image;
  still.name = QStringLiteral("still");
  still.url = QUrl::fromLocalFile(path);
  still.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  open({card}, {}, {still});
  const QJsonObject result =
      rpc("tools/call",
          {{"name", "canvas_render_card"}, {"arguments", QJsonObject{{"id", idText(10)}, {"max_dimension", 100.9}}}});
  ASSERT_FALSE(result.value("isError").toBool()) << qPrintable(test::toolErrorOf(result));
  const QJsonObject inlineImage = result.value("structuredContent").toObject().value("inlineImage").toObject();
  EXPECT_EQ(inlineImage.value("mimeType").toString(), "image/jpeg");
  EXPECT_EQ(inlineImage.value("width").toDouble(), 100);
  EXPECT_EQ(inlineImage.value("height").toDouble(), 50);
  // The image is the second block of the content array. The structured content describes it but
  // isn't where the bytes are read from.
  const QJsonObject content = result.value("content").toArray().at(1).toObject();
  EXPECT_EQ(content.value("mimeType").toString(), "image/jpeg");
  const QImage decoded = QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "JPEG");
  EXPECT_EQ(decoded.size(), QSize(100, 50));
}

// A movie of distinct frames (12 per second, 2 s) and the video asset of card n showing it.
struct Movie {
  QString path;
  Asset asset;
};
// The file always holds 24 frames at 12 per second, so the frame shown at t seconds is 12t, up to
// 23. The duration argument only sets what the asset records; passing nullopt gives a normal movie
// whose length the project doesn't know. The asset id fits the card that makeCard builds for the
// same n.
Movie writeMovie(test::TempDir& dir, int n, const QString& name, QSize size = QSize(128, 96), int rotation = 0,
                 std::optional<double> duration = 2.0) {
  Movie movie;
  movie.path = dir.path(QStringLiteral("media/") + name);
  QDir().mkpath(QFileInfo(movie.path).path());
  test::TestClipRecipe desc;
  desc.size = size;
  desc.frameCount = 24;
  desc.framesPerSecond = 12;
  desc.rotation = rotation;
  // writeTestClip returns an error text, which is empty on success, so a failed write prints its
  // cause here.
  EXPECT_EQ(test::writeTestClip(movie.path, desc), QString());
  movie.asset.id = uuid(1000 + n);
  movie.asset.type = Asset::AssetType::video;
  movie.asset.name = name;
  movie.asset.url = QUrl::fromLocalFile(movie.path);
  movie.asset.duration = duration;
  movie.asset.metadata.insert(QStringLiteral("fps"), QStringLiteral("12"));
  movie.asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  return movie;
}

// The inline JPEG of a successful render.
QImage inlineImage(const QJsonObject& result) {
  const QJsonObject content = result.value("content").toArray().at(1).toObject();
  return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "JPEG");
}

// Text cards of any size render, also those too small for the header and insets of their face.
TEST_F(CanvasToolsEndpoint, RenderTextCardsOfEverySize) {
  // The sizes fall on both sides of the limits used below. 200 x 70 sits exactly on one: its
  // height isn't greater than 70, so the whole card is drawn, at 500 x 175.
  const struct { double width, height; } sizes[] = {{1, 1}, {10, 10}, {60, 60}, {440, 40}, {200, 70}, {300, 200}};
  QList<CanvasCard> cards;
  for (int i = 0; i < int(std::size(sizes)); ++i) {
    CanvasCard card = makeCard(21 + i, i * 1000.0, 0, sizes[i].width, sizes[i].height, CardKind::text);
    card.metadata.scriptText = QStringLiteral("Scene one");
    cards.append(card);
  }
  open(cards);
  for (int i = 0; i < cards.size(); ++i) {
    const double width = sizes[i].width, height = sizes[i].height;
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(width).arg(height).toStdString());
    // The cap of 2048 is above the largest expected side, 2.5 x 440 = 1100. The default of 1024
    // would shrink that image and hide the factor being tested.
    const QJsonObject result = rpc(
        "tools/call",
        {{"name", "canvas_render_card"}, {"arguments", QJsonObject{{"id", idText(21 + i)}, {"max_dimension", 2048}}}});
    ASSERT_FALSE(result.value("isError").toBool()) << qPrintable(test::toolErrorOf(result));
    const QImage shown = inlineImage(result);
    ASSERT_FALSE(shown.isNull());
    // The text box at two and a half times its size: inside the header and insets, or the whole card when
    // they leave no room.
    const bool roomy = width > 30 && height > 70;
    EXPECT_NEAR(shown.width(), 2.5 * (roomy ? width - 30 : width), 1);
    EXPECT_NEAR(shown.height(), 2.5 * (roomy ? height - 70 : height), 1);
  }
}

// Reads a frame's number back from the pixel at the centre, which stays at the centre when the
// image is scaled or turned. The same check therefore works for small, upright and rotated output.
int shownIndex(const QImage& image) {
  return test::testClipIndexOf(image.pixelColor(image.width() / 2, image.height() / 2));
}

// The time maps to a frame by the 12 per second of the clip: 1.0 s must show frame 12 and 0.5 s
// frame 6. Leaving the time out means 0.
TEST_F(CanvasToolsEndpoint, RenderAVideoCardSamplesTheExactFrameOfItsSource) {
  const Movie movie = writeMovie(dir, 10, QStringLiteral("shot.mp4"));
  const Movie portrait = writeMovie(dir, 11, QStringLiteral("portrait.mp4"), QSize(64, 48), 90);
  const QString junk = dir.write(QStringLiteral("media/junk.mp4"), "not a movie");
  Asset broken = movie.asset;
  broken.id = uuid(1012);
  broken.url = QUrl::fromLocalFile(junk);
  open({makeCard(10, 0, 0, 400, 300, CardKind::video), makeCard(11, 1000, 0, 300, 400, CardKind::video),
        makeCard(12, 2000, 0, 400, 300, CardKind::video)},
       {}, {movie.asset, portrait.asset, broken});

  // Adds the extra arguments to the id and returns the raw result, because callers need both the
  // structured content and the image. It uses EXPECT since a fatal gtest assertion isn't allowed
  // in a function that returns a value.
  const auto render = [&](int n, const QJsonObject& extra) {
    QJsonObject arguments{{"id", idText(n)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) arguments.insert(it.key(), it.value());
    const QJsonObject result = rpc("tools/call", {{"name", "canvas_render_card"}, {"arguments", arguments}});
    EXPECT_FALSE(result.value("isError").toBool()) << qPrintable(test::toolErrorOf(result));
    return result;
  };

  QJsonObject result = render(10, {{"time", 1.0}});
  QJsonObject structured = result.value("structuredContent").toObject();
  EXPECT_EQ(structured.value("time").toDouble(), 1.0);
  EXPECT_EQ(structured.value("kind").toString(), "video");
  EXPECT_EQ(structured.value("inlineImage").toObject().value("width").toDouble(), 128);
  EXPECT_EQ(shownIndex(inlineImage(result)), 12);

  result = render(10, {});
  EXPECT_EQ(result.value("structuredContent").toObject().value("time").toDouble(), 0.0);
  EXPECT_EQ(shownIndex(inlineImage(result)), 0);

  // Past the end: a thirtieth of a second before it.
  result = render(10, {{"time", 100}});
  // The time reported is the one sampled, not the 100 asked for: 2 - 1/30 is about 1.967. Frame 23
  // is shown from 1.917 to 2.0, so this still lands on the last frame.
  EXPECT_NEAR(result.value("structuredContent").toObject().value("time").toDouble(), 2.0 - 1.0 / 30, 1e-3);
  EXPECT_EQ(shownIndex(inlineImage(result)), 23);

  result = render(10, {{"time", 0.5}, {"max_dimension", 64}});
  structured = result.value("structuredContent").toObject();
  EXPECT_EQ(structured.value("inlineImage").toObject().value("width").toDouble(), 64);
  EXPECT_EQ(structured.value("inlineImage").toObject().value("height").toDouble(), 48);
  EXPECT_EQ(inlineImage(result).size(), QSize(64, 48));
  EXPECT_EQ(shownIndex(inlineImage(result)), 6);

  // A movie turned a quarter by its display matrix comes out upright.
  result = render(11, {{"time", 1.0}});
  // The stored frames are 64 x 48, so the upright picture has the sides swapped.
  EXPECT_EQ(inlineImage(result).size(), QSize(48, 64));
  EXPECT_EQ(shownIndex(inlineImage(result)), 12);

  EXPECT_EQ(failure("canvas_render_card", {{"id", idText(10)}, {"time", -1}}),
            "Invalid parameters: time must be a finite non-negative number of seconds");
  // A file that is no movie cannot be opened: nothing was sampled, and the answer names the time asked for.
  const QString unreadable = failure("canvas_render_card", {{"id", idText(12)}, {"time", 1.0}});
  EXPECT_TRUE(unreadable.startsWith("Internal error: could not sample video frame at 1.0s: ")) << unreadable.toStdString();
  EXPECT_TRUE(undoLabels().isEmpty());
}

TEST_F(CanvasToolsEndpoint, RenderATextCardFromTheSharedSnapshotCache) {
  CanvasCard text = makeCard(10, 0, 0, 300, 200, CardKind::text);
  text.metadata.scriptText = QStringLiteral("# Plan\nShoot the **opening** at dawn.");
  CanvasCard note = makeCard(11, 1000, 0, 306, 268, CardKind::stickyNote);
  note.metadata.scriptText = QStringLiteral("Remember the tripod");
  open({text, note});

  const QJsonObject first =
      rpc("tools/call", {{"name", "canvas_render_card"}, {"arguments", QJsonObject{{"id", idText(10)}}}});
  ASSERT_FALSE(first.value("isError").toBool()) << qPrintable(test::toolErrorOf(first));
  // 2.5 times the text box of 270 x 130.
  EXPECT_EQ(inlineImage(first).size(), QSize(675, 325));
  EXPECT_FALSE(first.value("structuredContent").toObject().contains("time"));
  // The cache is shared by the process, so its clock may already have moved through other renders.
  // Only the difference from this reading is meaningful.
  const std::uint64_t clock = TextCardSnapshotCache::shared().accessClock();
  const QJsonObject again = rpc("tools/call", {{"name", "canvas_render_card"},
                                               {"arguments", QJsonObject{{"id", idText(10)}, {"max_dimension", 100}}}});
  EXPECT_EQ(TextCardSnapshotCache::shared().accessClock(), clock + 1);  // a hit, not a second render
  // The smaller picture is scaled from 675 x 325: the width becomes 100 and the height 325 x 100 /
  // 675, about 48.
  EXPECT_EQ(inlineImage(again).size(), QSize(100, 48));
  const QJsonObject third =
      rpc("tools/call", {{"name", "canvas_render_card"}, {"arguments", QJsonObject{{"id", idText(10)}}}});
  // The full-size answer is the same as the first one. The small render in between must not have
  // replaced the cached picture with its reduced copy.
  EXPECT_EQ(third.value("content").toArray().at(1), first.value("content").toArray().at(1));

  const QJsonObject sticky =
      rpc("tools/call", {{"name", "canvas_render_card"}, {"arguments", QJsonObject{{"id", idText(11)}}}});
  ASSERT_FALSE(sticky.value("isError").toBool()) << qPrintable(test::toolErrorOf(sticky));
  EXPECT_EQ(sticky.value("structuredContent").toObject().value("kind").toString(), "stickyNote");
  EXPECT_FALSE(inlineImage(sticky).isNull());
}

// However large a card is made, its face is drawn into a bounded raster and fitted to the cap.
TEST_F(CanvasToolsEndpoint, RenderATextCardOfAnySize) {
  CanvasCard text = makeCard(10, 0, 0, 300, 200, CardKind::text);
  text.metadata.scriptText = QStringLiteral("Wide open spaces");
  open({text});
  // The last value is near the top of the double range, so multiplying it by the usual 2.5 would
  // overflow to infinity. The scale has to be limited before a pixel size is worked out from it.
  for (const double side : {100000.0, 1e9, 1e308}) {
    SCOPED_TRACE(side);
    call("canvas_resize_card", {{"id", idText(10)}, {"width", side}, {"height", side}});
    const QJsonObject result =
        rpc("tools/call", {{"name", "canvas_render_card"}, {"arguments", QJsonObject{{"id", idText(10)}}}});
    ASSERT_FALSE(result.value("isError").toBool()) << qPrintable(test::toolErrorOf(result));
    const QSize shown = inlineImage(result).size();
    // No max_dimension is sent, so the longer side comes out at the default cap of 1024.
    EXPECT_EQ(std::max(shown.width(), shown.height()), 1024);
    EXPECT_GE(std::min(shown.width(), shown.height()), 1000) << "a square card stays about square";
    const TextCardSnapshotCache::Entry* entry = TextCardSnapshotCache::shared().entry(text.id);
    ASSERT_TRUE(entry);
    // The cached raster may be larger than the answer, but stays within 4096 a side, however big
    // the card is.
    EXPECT_LE(std::max(entry->image.width(), entry->image.height()), 4096);
  }
}

TEST_F(CanvasToolsEndpoint, ExtractFrameAddsAnImageCardOfTheLastFrameAsOneUndoStep) {
  const Movie movie = writeMovie(dir, 10, QStringLiteral("shot.mp4"));
  Movie timeless = writeMovie(dir, 11, QStringLiteral("timeless.mp4"), QSize(128, 96), 0, std::nullopt);
  open({makeCard(10, 0, 0, 400, 300, CardKind::video), makeCard(11, 0, 2000, 400, 300, CardKind::video)}, {},
       {movie.asset, timeless.asset});

  QJsonObject card = call("canvas_extract_frame", {{"cardID", idText(10)}});
  // With no time given, the frame is taken one frame length before the end, 2 - 1/12, and not at
  // the end itself, where no frame begins.
  EXPECT_NEAR(card.value("atSeconds").toDouble(), 2.0 - 1.0 / 12, 1e-12);
  EXPECT_EQ(card.value("kind").toString(), "image");
  EXPECT_EQ(card.value("label").toString(), "Card 10 · LAST FRAME");
  // The new card stands to the right of its source: half the source's width of 400, a gap of 48,
  // then half its own width to reach its centre.
  EXPECT_EQ(pointOf(card), QPointF(200 + 48 + sizeOf(card).width() / 2, 0));
  const QUuid assetID = QUuid::fromString(card.value("assetID").toString());
  const QString file = dir.path(QStringLiteral("Canvas.vorn/assets/")) + card.value("assetID").toString() + ".png";
  // The frame is written into the bundle as a PNG named after the new asset's id, so the card
  // depends on the project's own copy and not on the movie.
  EXPECT_EQ(editor->assetURL(assetID), QUrl::fromLocalFile(file));
  EXPECT_EQ(QImage(file).size(), QSize(128, 96));
  EXPECT_EQ(shownIndex(QImage(file)), 23);
  EXPECT_EQ(editor->canvasState().planningArrows().size(), 1);
  ASSERT_EQ(undoLabels(), QStringList{"Agent: canvas_extract_frame"});
  // The card, its asset and the arrow were added as one step, so a single undo must remove all
  // three.
  editor->undo();
  EXPECT_EQ(editor->canvasState().cards().size(), 2);
  EXPECT_FALSE(editor->fullProject().asset(assetID));
  EXPECT_TRUE(editor->canvasState().planningArrows().isEmpty());

  // A time equal to the duration is allowed and lands on the last real frame.
  card = call("canvas_extract_frame", {{"cardID", idText(10)}, {"atSeconds", 2}});
  EXPECT_NEAR(card.value("atSeconds").toDouble(), 2.0 - 1.0 / 12, 1e-12);
  // The label shows the time really used, 1.9167 rounded to 1.92, and not the 2 that was
  // requested. Only a call without atSeconds is labelled as the last frame.
  EXPECT_EQ(card.value("label").toString(), "Card 10 · FRAME @ 1.92S");
  card = call("canvas_extract_frame", {{"cardID", idText(10)}, {"atSeconds", 0.5}});
  EXPECT_EQ(card.value("atSeconds").toDouble(), 0.5);
  EXPECT_EQ(shownIndex(QImage(editor->assetURL(QUuid::fromString(card.value("assetID").toString()))->toLocalFile())),
            6);

  // Without a recorded duration an explicit time cannot be checked; the last frame then is the first.
  EXPECT_EQ(failure("canvas_extract_frame", {{"cardID", idText(11)}, {"atSeconds", 1}}),
            "Invalid parameters: card " + idText(11) +
                "'s asset has no recorded duration, so atSeconds cannot be validated against it — omit atSeconds "
                "to take the last frame");
  card = call("canvas_extract_frame", {{"cardID", idText(11)}});
  EXPECT_EQ(card.value("atSeconds").toDouble(), 0.0);
}

// Builds the editor by hand from a bare stub, as open would save the project into a bundle first
// and so remove the condition being tested.
TEST_F(CanvasToolsEndpoint, ExtractFrameNeedsASavedProject) {
  EditorState::Environment env;
  env.scheduler = scheduler;
  env.wallClock = [] { return 1000.0; };
  settings = std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  ProjectStub stub;
  stub.id = uuid(1);
  stub.name = QStringLiteral("Untitled");
  editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, env);
  scheduler->settle();
  // The card's asset isn't in the project either, yet the answer is about saving, so that check
  // comes before the asset is looked up.
  editor->canvasState().setCards({makeCard(10, 0, 0, 400, 300, CardKind::video)});
  // The host has to be pointed at this editor by hand; until then the tools answer that no project
  // is open.
  host.editor = editor.get();
  EXPECT_EQ(failure("canvas_extract_frame", {{"cardID", idText(10)}}),
            "Invalid parameters: save the project first — an extracted frame is written into the project bundle as "
            "a real asset");
}

}  // namespace
}  // namespace vorn
