#include "editor/CanvasState.h"

#include "CanvasTestCards.h"
#include "editor/CanvasInteractionStore.h"
#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace vorn {
namespace {

using canvastest::makeCard;

QList<QUuid> ids(const QList<CanvasCard>& cards) {
  QList<QUuid> result;
  for (const CanvasCard& card : cards) result.append(card.id);
  return result;
}

// A canvas with a counting will-mutate hook.
struct CanvasFixture : ::testing::Test {
  CanvasState state;
  int hookCalls = 0;
  bool allow = true;

  void SetUp() override {
    state.setOnWillMutate([this] {
      ++hookCalls;
      return allow;
    });
  }
};

TEST(CanvasStateDefaultsTest, NewStateStartsEmptyAndLazy) {
  CanvasState state;
  EXPECT_EQ(state.viewportZoom(), 1.0);
  EXPECT_EQ(state.viewportOffset(), QPointF(0, 0));
  EXPECT_EQ(state.activeTool(), CanvasState::CanvasTool::select);
  EXPECT_EQ(state.doodleColor(), DoodleColor::ink);
  EXPECT_EQ(state.doodleBaseThickness(), 3.0);
  EXPECT_TRUE(state.captionsLatch());
  EXPECT_TRUE(state.cards().isEmpty() && state.strokes().isEmpty() && state.regionBoards().isEmpty() &&
              state.planningArrows().isEmpty() && state.clipboard().isEmpty());
  EXPECT_TRUE(state.editingRegionBoardTitleDraft().isEmpty());
  EXPECT_FALSE(state.hasInteractionStore());
  EXPECT_FALSE(state.hasCommandDispatcher());
  EXPECT_EQ(&state.interactionStore(), &state.interactionStore());
}

TEST(CanvasStateDefaultsTest, EqualWritesAreSilentAndTheHookAlwaysAnnounces) {
  CanvasState state;
  QSignalSpy zoom(&state, &CanvasState::viewportZoomChanged);
  QSignalSpy hook(&state, &CanvasState::onWillMutateChanged);
  state.setViewportZoom(1.0);
  state.setViewportZoom(1.5);
  state.setOnWillMutate(nullptr);
  state.setOnWillMutate(nullptr);
  EXPECT_EQ(zoom.count(), 1);
  EXPECT_EQ(hook.count(), 2);
}

TEST_F(CanvasFixture, AppendAndSetCardsKeepIdsUnique) {
  const CanvasCard a = makeCard(0, 0);
  const CanvasCard b = makeCard(200, 0);
  state.appendCard(a);
  const qint64 version = state.cardsVersion();
  state.appendCard(a);
  EXPECT_EQ(state.cards().size(), 1);
  EXPECT_EQ(state.cardsVersion(), version);

  CanvasCard aPrime = a;
  aPrime.label = QStringLiteral("other");
  state.setCards({a, b, aPrime});
  EXPECT_EQ(ids(state.cards()), (QList<QUuid>{a.id, b.id}));
  EXPECT_EQ(state.cards().first().label, a.label);
  EXPECT_EQ(state.cardIndex().value(a.id), 0);
  EXPECT_EQ(state.cardIndex().value(b.id), 1);
  EXPECT_EQ(state.cardIndex().size(), 2);
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(CanvasFixture, SetCardsPrunesStaleSelection) {
  const CanvasCard a = makeCard(0, 0);
  const CanvasCard b = makeCard(200, 0);
  state.setCards({a, b});
  state.setSelectedCardIDs({a.id, b.id});
  QList<QSet<QUuid>> told;
  state.setOnSelectionChanged([&told](const QSet<QUuid>& s) { told.append(s); });
  state.setCards({a, b});
  EXPECT_TRUE(told.isEmpty());
  state.setCards({b});
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told.first(), QSet<QUuid>{b.id});
}

// Of cards that repeat an id, the first is kept, in the order given; a list without repeats is kept as it is.
TEST_F(CanvasFixture, SetCardsKeepsTheFirstCardOfEachId) {
  QList<CanvasCard> made;
  for (int i = 0; i < 5; ++i) made.append(makeCard(200 * i, 0));
  const struct {
    QList<int> given;
    QList<int> kept;
  } cases[] = {
      {{0, 1, 2, 3}, {0, 1, 2, 3}},
      {{0, 1, 0, 2, 1, 3}, {0, 1, 2, 3}},
      {{2, 2, 2}, {2}},
      {{3, 4, 1, 4}, {3, 4, 1}},
  };
  for (const auto& c : cases) {
    QList<CanvasCard> given;
    for (int i : c.given) {
      CanvasCard card = made[i];
      // A repeat differs in everything but its id.
      if (given.contains(made[i])) card.label = QStringLiteral("repeat");
      given.append(card);
    }
    state.setCards(given);
    QList<CanvasCard> expected;
    for (int i : c.kept) expected.append(made[i]);
    EXPECT_EQ(state.cards(), expected);
  }
}

TEST_F(CanvasFixture, StackingOrderFollowsTheWorkedExample) {
  const CanvasCard a = makeCard(0, 0), b = makeCard(10, 0), c = makeCard(20, 0), d = makeCard(30, 0);
  state.setCards({a, b, c, d});
  state.setSelectedCardIDs({a.id, c.id});
  state.bringSelectionToFront();
  EXPECT_EQ(ids(state.cards()), (QList<QUuid>{b.id, d.id, a.id, c.id}));
  EXPECT_EQ(hookCalls, 1);
  // Already on top (in any order among themselves): no undo step.
  state.setSelectedCardIDs({c.id, a.id});
  state.bringSelectionToFront();
  EXPECT_EQ(hookCalls, 1);
  state.setCards({a, b, c, d});
  state.sendSelectionToBack();
  EXPECT_EQ(ids(state.cards()), (QList<QUuid>{a.id, c.id, b.id, d.id}));
  // The index and the grid follow the new order: the hit test prefers the later card.
  state.setCards({a, b});
  state.setSelectedCardIDs({a.id});
  state.bringSelectionToFront();
  EXPECT_EQ(state.cardIndex().value(a.id), 1);
  EXPECT_EQ(state.cardID(QPointF(5, 0)), a.id);

  EXPECT_EQ(ids(state.cards()), (QList<QUuid>{b.id, a.id}));
}

// A listener of a change to the cards looks them up as it is told and finds what the list holds then, by id and by
// place; a move tells the new order once, never a canvas without the cards that move.
TEST_F(CanvasFixture, EveryChangeToTheCardsIsToldWithTheCardsFoundWhereTheListHoldsThem) {
  const CanvasCard a = makeCard(0, 0), b = makeCard(10, 0), c = makeCard(20, 0), d = makeCard(30, 0);
  const QList<CanvasCard> setAnew{d, b};
  const struct {
    const char* change;
    std::function<void()> make;
    QList<QUuid> after;
  } changes[] = {
      {"to the front", [&] { state.bringSelectionToFront(); }, {b.id, d.id, a.id, c.id}},
      {"to the back", [&] { state.sendSelectionToBack(); }, {a.id, c.id, b.id, d.id}},
      {"deleted", [&] { state.deleteSelectedCards(); }, {b.id, d.id}},
      {"set anew", [&] { state.setCards(setAnew); }, {d.id, b.id}},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    state.setCards({a, b, c, d});
    state.setSelectedCardIDs({a.id, c.id});
    QList<QList<QUuid>> told;
    int mismatches = 0;
    const QMetaObject::Connection looking = QObject::connect(&state, &CanvasState::cardsChanged, [&] {
      told.append(ids(state.cards()));
      for (const CanvasCard& each : {a, b, c, d}) {
        const bool listed = ids(state.cards()).contains(each.id);
        const CanvasCard* found = state.findCard(each.id);
        if (listed != (found != nullptr) || (found && found->id != each.id)) ++mismatches;
      }
    });
    change.make();
    QObject::disconnect(looking);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(told, QList<QList<QUuid>>{change.after});
  }
}

TEST_F(CanvasFixture, RefusedHookLeavesEverythingAsItWas) {
  const CanvasCard a = makeCard(0, 0);
  state.setCards({a});
  state.setSelectedCardIDs({a.id});
  const qint64 version = state.cardsVersion();
  const quint32 selection = state.selectionObservation();
  allow = false;
  state.deleteSelectedCards();
  state.duplicateSelectedCards(QSizeF(28, 28));
  state.renameCard(a.id, QStringLiteral("New"));
  state.pasteCards({a}, WorldPoint{});
  EXPECT_EQ(state.cards(), QList<CanvasCard>{a});
  EXPECT_EQ(state.cardsVersion(), version);
  EXPECT_EQ(state.selectionObservation(), selection);
  EXPECT_EQ(state.selectedCardIDs(), QSet<QUuid>{a.id});
  EXPECT_EQ(hookCalls, 4);
  // An unset hook counts as permission.
  state.setOnWillMutate(nullptr);
  state.deleteSelectedCards();
  EXPECT_TRUE(state.cards().isEmpty());
}

TEST_F(CanvasFixture, WritesThatChangeNothingNeverAskTheHook) {
  const CanvasCard a = makeCard(0, 0);
  state.setCards({a});
  state.renameCard(a.id, QStringLiteral("  \n"));
  state.renameCard(a.id, QStringLiteral(" Card "));
  state.setCardTags(a.id, {});
  state.updateCard(a.id, [](CanvasCard card) { return card; });
  state.renameCard(QUuid::createUuid(), QStringLiteral("x"));
  state.deleteSelectedCards();
  EXPECT_EQ(hookCalls, 0);
  state.renameCard(a.id, QStringLiteral("  Word \n"));
  EXPECT_EQ(state.cards().first().label, QStringLiteral("Word"));
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(CanvasFixture, DuplicateAndPastePlaceCopies) {
  CanvasCard generating = makeCard(100, 100);
  generating.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.4);
  state.setCards({generating});
  state.setSelectedCardIDs({generating.id});
  state.duplicateSelectedCards(QSizeF(28, 28));
  ASSERT_EQ(state.cards().size(), 2);
  const CanvasCard& copy = state.cards().last();
  EXPECT_NE(copy.id, generating.id);
  EXPECT_EQ(copy.worldPosition, (WorldPoint{128, 128}));
  EXPECT_FALSE(copy.metadata.generationPhase.has_value());
  EXPECT_EQ(state.selectedCardIDs(), QSet<QUuid>{copy.id});

  state.setCards({});
  const CanvasCard p = makeCard(0, 0), q = makeCard(100, 50);
  state.pasteCards({p, q}, WorldPoint{1000, 1000});
  ASSERT_EQ(state.cards().size(), 2);
  EXPECT_EQ(state.cards().at(0).worldPosition, (WorldPoint{950, 975}));
  EXPECT_EQ(state.cards().at(1).worldPosition, (WorldPoint{1050, 1025}));
  EXPECT_EQ(state.selectedCardIDs().size(), 2);
}

TEST_F(CanvasFixture, PasteboardPayloadIsPastedAtThePointer) {
  const CanvasCard card = makeCard(5, 5);
  QJsonArray cards;
  cards.append(encodeJson(card));
  QMimeData mime;
  EXPECT_FALSE(state.pasteFromPasteboard(&mime));
  mime.setData(QStringLiteral("studio.vorn.canvas-cards"), QByteArrayLiteral("{\"cards\": 3}"));
  EXPECT_FALSE(state.pasteFromPasteboard(&mime));
  mime.setData(QStringLiteral("studio.vorn.canvas-cards"),
               QJsonDocument(QJsonObject{{QStringLiteral("cards"), cards}}).toJson(QJsonDocument::Compact));
  state.setViewportOffset(QPointF(100, 100));
  state.setViewportZoom(2);
  state.cursorScreenPoint = QPointF(300, 300);
  EXPECT_TRUE(state.pasteFromPasteboard(&mime));
  ASSERT_EQ(state.cards().size(), 1);
  EXPECT_EQ(state.cards().first().worldPosition, (WorldPoint{100, 100}));
}

TEST_F(CanvasFixture, GenerationProgressNeverGoesBack) {
  CanvasCard card = makeCard(0, 0);
  card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.6);
  state.setCards({card});
  state.updateGenerationProgress(card.id, 0.3, std::nullopt);
  EXPECT_EQ(state.cards().first().metadata.generationPhase->progress, 0.6);
  state.markGenerationFailed(card.id, QStringLiteral("No"), QStringLiteral("E1"), QStringLiteral("No"));
  EXPECT_FALSE(state.cards().first().metadata.generationFailureDetail.has_value());
  state.updateGenerationProgress(card.id, 0.9, 12);
  EXPECT_EQ(state.cards().first().metadata.generationPhase->kind, CanvasCardMetadata::GenerationPhase::Kind::failed);
  EXPECT_EQ(state.cards().first().metadata.estimatedGenerationCredits, 12);
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(CanvasFixture, HitTestPicksTheTopmostCardWithHalfOpenEdges) {
  const CanvasCard bottom = makeCard(50, 50, 100, 100);  // 0..100
  const CanvasCard top = makeCard(100, 100, 100, 100);   // 50..150
  state.setCards({bottom, top});
  EXPECT_EQ(state.cardID(QPointF(75, 75)), top.id);
  EXPECT_EQ(state.cardID(QPointF(0, 0)), bottom.id);         // min edge inside
  EXPECT_EQ(state.cardID(QPointF(150, 120)), std::nullopt);  // max edge outside
  EXPECT_EQ(state.cardID(QPointF(20, 20)), bottom.id);
}

TEST_F(CanvasFixture, BoundingRectKeepsZeroSizedCards) {
  EXPECT_FALSE(state.cardsBoundingRect().has_value());
  // QRectF::united would drop the empty rectangle of the point-sized card.
  state.setCards({makeCard(-50, -50, 0, 0), makeCard(100, 100, 20, 20)});
  EXPECT_EQ(state.cardsBoundingRect(), QRectF(-50, -50, 160, 160));
}

TEST_F(CanvasFixture, HugeAndNonFiniteCardsDoNotBreakHitTests) {
  const CanvasCard huge = makeCard(3000, 3000, 9000, 9000);
  CanvasCard broken = makeCard(0, 0);
  broken.worldSize.width = std::numeric_limits<double>::infinity();
  broken.worldPosition.y = std::numeric_limits<double>::quiet_NaN();
  state.setCards({huge, broken});
  EXPECT_EQ(state.cardID(QPointF(3000, 3000)), huge.id);
  EXPECT_EQ(state.cardID(QPointF(-1400, 7400)), huge.id);
  EXPECT_EQ(state.cardID(QPointF(7600, 3000)), std::nullopt);
  // Moving it keeps it findable, through the re-index.
  state.applyAbsolutePositions({{huge.id, WorldPoint{0, 0}}});
  EXPECT_EQ(state.cardID(QPointF(0, 0)), huge.id);
  EXPECT_EQ(state.cardID(QPointF(3000, 3000)), huge.id);
  EXPECT_EQ(state.cardID(QPointF(4600, 0)), std::nullopt);
}

TEST_F(CanvasFixture, SelectionWritesRecomputeThePreviewedCard) {
  const CanvasCard video = makeCard(0, 0, 100, 80, CardKind::video);
  const CanvasCard text = makeCard(200, 0, 100, 80, CardKind::text);
  state.setCards({video, text});
  int told = 0;
  state.setOnSelectionChanged([&told](const QSet<QUuid>&) { ++told; });
  state.setSelectedCardIDs({video.id});
  EXPECT_EQ(state.previewingCardID(), video.id);
  const quint32 counter = state.selectionObservation();
  state.setSelectedCardIDs({video.id});
  EXPECT_EQ(state.selectionObservation(), counter + 1);
  EXPECT_EQ(told, 2);
  state.setSelectedCardIDs({text.id});
  EXPECT_EQ(state.previewingCardID(), std::nullopt);
  state.setSelectedCardIDs({video.id, text.id});
  EXPECT_EQ(state.previewingCardID(), std::nullopt);
  state.setSelectedCardIDs({QUuid::createUuid()});
  EXPECT_EQ(state.previewingCardID(), std::nullopt);
  EXPECT_EQ(ids(state.selectedCards()), QList<QUuid>{});
  state.setSelectedCardIDs({text.id, video.id});
  EXPECT_EQ(ids(state.selectedCards()), (QList<QUuid>{video.id, text.id}));
}

// Whoever is told of a selection write, or of the previewed card it changes, finds the two agreeing: a view told of
// the new selection while the old card was still previewed would show that card's preview for a moment.
TEST_F(CanvasFixture, WhoeverHearsOfASelectionFindsThePreviewedCardFollowingIt) {
  const CanvasCard video = makeCard(0, 0, 100, 80, CardKind::video);
  const CanvasCard image = makeCard(200, 0, 100, 80, CardKind::image);
  const CanvasCard text = makeCard(400, 0, 100, 80, CardKind::text);
  state.setCards({video, image, text});
  QStringList disagreements;
  const auto look = [&] {
    const QSet<QUuid> selected = state.selectedCardIDs();
    std::optional<QUuid> media;
    for (const CanvasCard& card : {video, image}) {
      if (selected == QSet<QUuid>{card.id}) media = card.id;
    }
    if (state.previewingCardID() != media) {
      disagreements << QStringLiteral("%1 selected, %2 previewed")
                           .arg(selected.size())
                           .arg(state.previewingCardID() ? state.previewingCardID()->toString()
                                                         : QStringLiteral("none"));
    }
  };
  QObject::connect(&state, &CanvasState::selectionObservationChanged, look);
  QObject::connect(&state, &CanvasState::previewingCardIDChanged, look);
  for (const QSet<QUuid>& selection :
       {QSet<QUuid>{video.id}, QSet<QUuid>{image.id}, QSet<QUuid>{text.id}, QSet<QUuid>{video.id},
        QSet<QUuid>{video.id, image.id}, QSet<QUuid>{image.id}, QSet<QUuid>{}}) {
    state.setSelectedCardIDs(selection);
  }
  EXPECT_EQ(disagreements.join(u"; ").toStdString(), "");
}

TEST_F(CanvasFixture, ClickSelectionRaisesAndExtends) {
  const CanvasCard a = makeCard(0, 0), b = makeCard(300, 0);
  state.setCards({a, b});
  state.selectCard(a.id, false);
  EXPECT_EQ(ids(state.cards()), (QList<QUuid>{b.id, a.id}));
  EXPECT_EQ(hookCalls, 1);
  state.selectCard(a.id, false);  // on top already: no new undo step
  EXPECT_EQ(hookCalls, 1);
  state.selectCard(b.id, true);
  EXPECT_EQ(state.selectedCardIDs(), (QSet<QUuid>{a.id, b.id}));
  state.selectCard(a.id, true);
  EXPECT_EQ(state.selectedCardIDs(), QSet<QUuid>{b.id});
  EXPECT_EQ(state.cards().last().id, b.id);
  state.selectCard(QUuid::createUuid(), false);
  EXPECT_EQ(state.selectedCardIDs(), QSet<QUuid>{b.id});
}

TEST_F(CanvasFixture, MarqueePreviewsThenCommits) {
  const CanvasCard a = makeCard(0, 0), b = makeCard(500, 0), c = makeCard(1000, 0);
  state.setCards({a, b, c});
  state.updateMarqueeSelection(std::nullopt, QSet<QUuid>{c.id}, QRectF(600, 100, -700, -200));
  EXPECT_EQ(state.displayedSelectionIDs(), (QSet<QUuid>{a.id, b.id, c.id}));
  EXPECT_TRUE(state.selectedCardIDs().isEmpty());
  state.updateMarqueeSelection(std::nullopt, QSet<QUuid>{c.id}, QRectF(-100, -100, 150, 200));
  EXPECT_EQ(state.displayedSelectionIDs(), (QSet<QUuid>{a.id, c.id}));
  state.commitMarqueeSelection();
  EXPECT_EQ(state.selectedCardIDs(), (QSet<QUuid>{a.id, c.id}));
  EXPECT_FALSE(state.interactionStore().marqueePreviewSelection().has_value());

  // An empty marquee started without extending leaves nothing selected.
  state.clearSelection();
  state.updateMarqueeSelection(std::nullopt, std::nullopt, QRectF(2000, 2000, 10, 10));
  state.commitMarqueeSelection();
  EXPECT_TRUE(state.selectedCardIDs().isEmpty());
}

TEST_F(CanvasFixture, MarqueeDuringInputPickingRespectsImageCapacity) {
  const CanvasCard i1 = makeCard(0, 0), i2 = makeCard(200, 0), v = makeCard(400, 0, 100, 80, CardKind::video);
  state.setCards({i1, i2, v});
  state.setSelectedCardIDs({v.id});
  InputSelectionMode mode;
  mode.acceptedInputKinds = {CardKind::image, CardKind::video};
  mode.imageCapacity = 1;
  state.setInputSelection(mode);
  state.updateMarqueeSelection(QList<QUuid>{}, std::nullopt, QRectF(-100, -100, 700, 200));
  EXPECT_EQ(state.inputSelection()->picked, (QList<QUuid>{i1.id, v.id}));
  state.commitMarqueeSelection();
  EXPECT_EQ(state.selectedCardIDs(), QSet<QUuid>{v.id});
}

TEST_F(CanvasFixture, InlineEditingNotifiesOnlyOnChange) {
  const CanvasCard a = makeCard(0, 0);
  state.setCards({a});
  int told = 0;
  state.onInlineEditingDidChange = [&told] { ++told; };
  state.setEditingCardID(std::nullopt);
  state.setEditingCardID(a.id);
  state.setEditingCardID(a.id);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(state.editingCardID(), a.id);
  state.clearSelection();
  EXPECT_EQ(told, 2);
  EXPECT_EQ(state.editingCardID(), std::nullopt);
}

}  // namespace
}  // namespace vorn
