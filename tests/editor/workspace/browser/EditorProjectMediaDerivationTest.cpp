/*
 * Checks how the project browser turns canvas cards, assets, boards and library items into ordered
 * lists of ids and groups. Small fixed inputs go through the derivation cache or the free
 * functions, and the results are reduced to ids so that one comparison covers both which entries
 * are listed and in what order. The expected lists follow a shared rule: newest first, equal dates
 * by ascending id, undated entries last. The cache tests read the rebuild counters between calls,
 * so their steps depend on one another and must stay in sequence.
 */
#include "MediaBrowserTestData.h"

#include "editor/workspace/browser/EditorProjectMediaDerivation.h"
#include "support/TestUuid.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Keeps the order of the list, so comparing the result with browserIDs tests the sorting as well
// as the selection.
QList<QUuid> derivedIDs(const QList<CanvasCard>& cards) {
  QList<QUuid> browserIDs;
  for (const CanvasCard& card : cards) browserIDs.append(card.id);
  return browserIDs;
}

QList<QUuid> derivedIDs(const QList<LibraryItem>& items) {
  QList<QUuid> browserIDs;
  for (const LibraryItem& item : items) browserIDs.append(item.id);
  return browserIDs;
}

// The numbers are given in expected display order; {5, 2} means card 5 is listed above card 2.
QList<QUuid> browserIDs(std::initializer_list<int> numbers) {
  QList<QUuid> result;
  for (const int n : numbers) result.append(uuid(n));
  return result;
}

// A canvas of every kind, each card dated by its own asset one day apart (higher id: newer), plus generated
// cards and undated text cards.
struct DerivationCanvas {
  // The cache test edits these lists in place by index: cards[0] is card 1 and assets[1] is asset
  // 102, the one that dates card 2. Reordering the constructor calls would break those edits.
  QList<CanvasCard> cards;
  QList<Asset> assets;

  DerivationCanvas() {
    // Pairs a card with an asset through the shared number 100 + id: card 3 points at asset 103,
    // which is dated 3 March. The card itself carries no date, so its place in the list comes from
    // the asset.
    const auto media = [this](int id, CardKind kind, const QString& label) {
      cards.append(browserCard(id, kind, label, 100 + id));
      assets.append(browserAsset(100 + id, browserDay(id)));
    };
    media(1, CardKind::video, QStringLiteral("Beach"));
    media(2, CardKind::image, QStringLiteral("Café terrace"));
    media(3, CardKind::audio, QStringLiteral("Voice"));
    media(4, CardKind::music, QStringLiteral("Theme"));
    media(5, CardKind::image, QStringLiteral("imageboard scan"));
    // Without an asset number browserCard assigns 9006, which matches no asset here. The
    // generation date is therefore what puts this card on day 20, ahead of the five media cards.
    CanvasCard generated = browserCard(6, CardKind::video, QStringLiteral("Sunset"));
    generated.metadata.generationCreatedAt = browserDay(20);
    cards.append(generated);
    CanvasCard generatedText = browserCard(7, CardKind::text, QStringLiteral("Script"));
    // A submission date without a creation date is enough for a card to count as generated and to
    // be sorted by that day.
    generatedText.metadata.generationSubmittedAt = browserDay(21);
    cards.append(generatedText);
    // These two have neither a generation date nor a matching asset. They exercise the undated
    // tail of the list and the "canvas" origin.
    cards.append(browserCard(8, CardKind::text, QStringLiteral("Titles")));
    cards.append(browserCard(9, CardKind::stickyNote, QStringLiteral("Remember")));
  }
};

// The query is matched against the label, the kind word and the origin word, ignoring case and
// accents. "IMAGE" finds card 2 by its kind although its label is "Café terrace", and "note" finds
// card 9, labelled "Remember". Query and filter must both accept a card, so "video" under the
// image filter gives nothing. The audio filter takes in music, and the other filter takes text and
// notes.
TEST(EditorProjectMediaDerivation, SearchAndFilterPickTheListedCardsNewestFirst) {
  const DerivationCanvas canvas;
  struct Case {
    QString query;
    EditorMediaKindFilter filter;
    QList<QUuid> expected;
  };
  const Case cases[] = {
      // Blank queries filter nothing; undated text and note cards come last, in id order.
      {QStringLiteral(" \n\t "), EditorMediaKindFilter::all, browserIDs({7, 6, 5, 4, 3, 2, 1, 8, 9})},
      {QStringLiteral("IMAGE"), EditorMediaKindFilter::all, browserIDs({5, 2})},
      {QStringLiteral("note"), EditorMediaKindFilter::all, browserIDs({9})},
      {QStringLiteral("music"), EditorMediaKindFilter::all, browserIDs({4})},
      {QStringLiteral("cafe"), EditorMediaKindFilter::all, browserIDs({2})},
      {QStringLiteral("CAFÉ"), EditorMediaKindFilter::all, browserIDs({2})},
      {QStringLiteral("generated"), EditorMediaKindFilter::all, browserIDs({7, 6})},
      {QStringLiteral("canvas"), EditorMediaKindFilter::all, browserIDs({8, 9})},
      {QStringLiteral("imported"), EditorMediaKindFilter::all, browserIDs({5, 4, 3, 2, 1})},
      // A query may span the space between the kind and origin words.
      {QStringLiteral("video imp"), EditorMediaKindFilter::all, browserIDs({1})},
      {QString(), EditorMediaKindFilter::audio, browserIDs({4, 3})},
      {QString(), EditorMediaKindFilter::other, browserIDs({7, 8, 9})},
      {QStringLiteral("video"), EditorMediaKindFilter::image, {}},
  };
  for (const Case& c : cases) {
    // A fresh cache for each case forces a real derivation, so no case can be answered from the
    // list stored by the one before.
    EditorProjectMediaDerivationCache cache;
    EXPECT_EQ(derivedIDs(cache.orderedCards(canvas.cards, canvas.assets, c.query, c.filter)), c.expected)
        << c.query.toStdString() << " / " << browserRawValue(c.filter).toStdString();
  }
}

TEST(EditorProjectMediaDerivation, OrderBreaksDateTiesByIdAndPrefersGenerationDates) {
  // Cards 3 and 1 share asset 50 and so have the same date. They are passed in as 3, 1 and
  // expected as 1, 3, which shows that the id breaks the tie and not the input order.
  QList<CanvasCard> cards = {browserCard(3, CardKind::image, QStringLiteral("c"), 50),
                             browserCard(1, CardKind::image, QStringLiteral("a"), 50),
                             browserCard(2, CardKind::image, QStringLiteral("b"), 51)};
  // The submission date wins over the card's older asset date.
  cards[2].metadata.generationSubmittedAt = browserDay(2);
  const QList<Asset> assets = {browserAsset(50, browserDay(5)), browserAsset(51, browserDay(1))};
  EditorProjectMediaDerivationCache cache;
  EXPECT_EQ(derivedIDs(cache.orderedCards(cards, assets, QString(), EditorMediaKindFilter::all)),
            browserIDs({1, 3, 2}));
}

TEST(EditorProjectMediaDerivation, CacheRebuildsOnlyWhenWhatDecidesTheListChanges) {
  DerivationCanvas canvas;
  EditorProjectMediaDerivationCache cache;
  // Even an empty result has to be derived once. A new cache must not mistake empty inputs for a
  // match with its own initial state, hence the count of 1.
  EXPECT_TRUE(cache.orderedCards({}, {}, QString(), EditorMediaKindFilter::all).isEmpty());
  EXPECT_EQ(cache.rebuildCount(), 1);

  const QString query = QStringLiteral("imported");
  const QList<CanvasCard> first = cache.orderedCards(canvas.cards, canvas.assets, query, EditorMediaKindFilter::all);
  EXPECT_EQ(cache.rebuildCount(), 2);
  cache.orderedCards(canvas.cards, canvas.assets, query, EditorMediaKindFilter::all);
  EXPECT_EQ(cache.rebuildCount(), 2) << "identical call";

  canvas.cards[0].worldPosition = {900, 700};
  // The count stays at 2 while the returned card has the new position. A cache hit must therefore
  // hand back the cards as they are in this call, not copies kept from the last rebuild.
  const QList<CanvasCard> moved = cache.orderedCards(canvas.cards, canvas.assets, query, EditorMediaKindFilter::all);
  EXPECT_EQ(cache.rebuildCount(), 2) << "a move changes no key";
  ASSERT_EQ(moved.size(), first.size());
  // The "imported" list is 5, 4, 3, 2, 1, so the moved card 1 is at the back.
  EXPECT_EQ(moved.back().id, uuid(1));
  EXPECT_EQ(moved.back().worldPosition, (WorldPoint{900, 700}));

  // The trailing space changes the key but not the matches: one more rebuild, the same ids.
  const QList<CanvasCard> blank =
      cache.orderedCards(canvas.cards, canvas.assets, query + QLatin1Char(' '), EditorMediaKindFilter::all);
  EXPECT_EQ(cache.rebuildCount(), 3) << "the raw text is the key";
  EXPECT_EQ(derivedIDs(blank), derivedIDs(moved));

  // The label is set to the value it already has, so the pending request is the change that
  // matters. It makes card 1 count as generated, which takes it out of the "imported" list and
  // must invalidate the cache.
  canvas.cards[0].label = QStringLiteral("Beach");
  canvas.cards[0].metadata.pendingRequest = GenerationRequest{};
  const QList<CanvasCard> generated =
      cache.orderedCards(canvas.cards, canvas.assets, query + QLatin1Char(' '), EditorMediaKindFilter::all);
  EXPECT_EQ(cache.rebuildCount(), 4);
  EXPECT_FALSE(derivedIDs(generated).contains(uuid(1)));

  // An asset date change re-sorts on the very call.
  canvas.assets[1].createdAt = browserDay(28);
  const QList<CanvasCard> redated =
      cache.orderedCards(canvas.cards, canvas.assets, query + QLatin1Char(' '), EditorMediaKindFilter::all);
  EXPECT_EQ(cache.rebuildCount(), 5);
  // Asset 102 moves from day 2 to day 28, later than the other imported cards, so card 2 goes to
  // the front.
  EXPECT_EQ(redated.front().id, uuid(2));
}

TEST(EditorProjectMediaDerivation, GroupsFollowBoardsSortModeAndFiltering) {
  const QList<CanvasCard> cards = {
      browserCard(1, CardKind::image, QStringLiteral("a")), browserCard(2, CardKind::image, QStringLiteral("b")),
      browserCard(3, CardKind::image, QStringLiteral("c")), browserCard(4, CardKind::image, QStringLiteral("d"))};
  // The members are stored as 3, 1 but the group is expected as 1, 3: a group follows the order of
  // the card list, not of the board.
  const CanvasRegionBoard banana = browserBoard(50, QStringLiteral("Banana"), browserIDs({3, 1}));
  // Member 99 has no card and must be left out of the group. The negative size describes the
  // rectangle from its far corner, which the worldRect check below relies on.
  const CanvasRegionBoard apple =
      browserBoard(60, QStringLiteral("apple"), browserIDs({1, 99}), QRectF(100, 80, -40, -30));
  const CanvasRegionBoard introB = browserBoard(71, QStringLiteral("Intro"), {});
  const CanvasRegionBoard introA = browserBoard(70, QStringLiteral("Intro"), {});

  // titles and members are parallel lists: entry i of both describes group i.
  struct Case {
    const char* name;
    QList<CanvasRegionBoard> boards;
    bool isFiltering;
    EditorRegionSortMode sort;
    QStringList titles;
    QList<QList<QUuid>> members;
  };
  // An empty board keeps its group while nothing is filtered, as both "Intro" boards do, and loses
  // it once isFiltering is set. Ungrouped cards form the last group, which is left out when it
  // would be empty beside other groups.
  const Case cases[] = {
      {"alphabetical ignores case; a card on two boards is in both",
       {banana, apple},
       false,
       EditorRegionSortMode::alphabetical,
       {"apple", "Banana", "Ungrouped"},
       {browserIDs({1}), browserIDs({1, 3}), browserIDs({2, 4})}},
      {"creation order keeps the stored order",
       {banana, apple},
       false,
       EditorRegionSortMode::creationOrder,
       {"Banana", "apple", "Ungrouped"},
       {browserIDs({1, 3}), browserIDs({1}), browserIDs({2, 4})}},
      {"equal titles fall to the id",
       {introB, introA},
       false,
       EditorRegionSortMode::alphabetical,
       {"Intro", "Intro", "Ungrouped"},
       {{}, {}, browserIDs({1, 2, 3, 4})}},
      {"filtering drops boards without listed cards",
       {introB, banana},
       true,
       EditorRegionSortMode::alphabetical,
       {"Banana", "Ungrouped"},
       {browserIDs({1, 3}), browserIDs({2, 4})}},
      {"no boards: one ungrouped group",
       {},
       false,
       EditorRegionSortMode::alphabetical,
       {"Ungrouped"},
       {browserIDs({1, 2, 3, 4})}},
      {"every card on a board: no ungrouped group",
       {browserBoard(80, QStringLiteral("All"), browserIDs({4, 3, 2, 1}))},
       false,
       EditorRegionSortMode::alphabetical,
       {"All"},
       {browserIDs({1, 2, 3, 4})}},
  };
  for (const Case& c : cases) {
    const QList<EditorCanvasMediaGroup> groups = buildGroups(cards, c.boards, c.isFiltering, c.sort);
    QStringList titles;
    QList<QList<QUuid>> members;
    for (const EditorCanvasMediaGroup& group : groups) {
      titles.append(group.title);
      members.append(group.cardIDs);
    }
    EXPECT_EQ(titles, c.titles) << c.name;
    EXPECT_EQ(members, c.members) << c.name;
  }

  // Sorted, the boards are 60, 70, 71, followed by the ungrouped group, which belongs to no board
  // and so has no region id or rectangle. The rectangle (100, 80, -40, -30) becomes x = 100 - 40 =
  // 60 and y = 80 - 30 = 50 with a size of 40 by 30.
  const QList<EditorCanvasMediaGroup> groups =
      buildGroups(cards, {introB, introA, apple}, false, EditorRegionSortMode::alphabetical);
  EXPECT_EQ(groups[0].id, QStringLiteral("00000000-0000-4000-8000-000000000060"));
  EXPECT_EQ(groups[0].worldRect, QRectF(60, 50, 40, 30)) << "standardised";
  EXPECT_EQ(groups[1].regionID, uuid(70));
  EXPECT_EQ(groups[2].regionID, uuid(71));
  EXPECT_EQ(groups.back().id, QStringLiteral("ungrouped"));
  EXPECT_FALSE(groups.back().regionID.has_value());
  EXPECT_FALSE(groups.back().worldRect.has_value());
}

// Unlike a card move in the ordered list, a board move has to rebuild, because a group carries its
// board's rectangle. Stale geometry would otherwise be returned with an unchanged set of members.
TEST(EditorProjectMediaDerivation, GroupCacheFollowsBoardGeometry) {
  const QList<CanvasCard> cards = {browserCard(1, CardKind::image, QStringLiteral("a"))};
  QList<CanvasRegionBoard> boards = {browserBoard(50, QStringLiteral("Board"), browserIDs({1}))};
  EditorProjectMediaDerivationCache cache;
  cache.groups(cards, boards, false, EditorRegionSortMode::alphabetical);
  cache.groups(cards, boards, false, EditorRegionSortMode::alphabetical);
  EXPECT_EQ(cache.groupRebuildCount(), 1);
  boards[0].worldOrigin = {500, 500};
  const QList<EditorCanvasMediaGroup> moved = cache.groups(cards, boards, false, EditorRegionSortMode::alphabetical);
  EXPECT_EQ(cache.groupRebuildCount(), 2);
  EXPECT_EQ(moved[0].worldRect, QRectF(500, 500, 400, 300));
}

TEST(EditorProjectMediaDerivation, LibraryListFiltersOrdersAndSearches) {
  using Kind = LibraryItem::Kind;
  using Origin = LibraryItem::Origin;
  // Items 4 and 2 share day 3 and are stored in descending id order, so the expected 3, 2, 4, 1
  // needs both the date order and the id tie-break.
  const QList<LibraryItem> items = {
      browserLibraryItem(4, Kind::music, QStringLiteral("Theme"), Origin::vornPreset, browserDay(3)),
      browserLibraryItem(2, Kind::text, QStringLiteral("Intro script"), Origin::savedFromCanvas, browserDay(3)),
      browserLibraryItem(3, Kind::audio, QStringLiteral("Voice"), Origin::userImport, browserDay(5)),
      browserLibraryItem(1, Kind::video, QStringLiteral("Clip"), Origin::vornPreset, browserDay(1)),
  };
  struct Case {
    QString query;
    EditorMediaKindFilter filter;
    QList<QUuid> expected;
  };
  const Case cases[] = {
      {QString(), EditorMediaKindFilter::all, browserIDs({3, 2, 4, 1})},
      {QStringLiteral("vorn"), EditorMediaKindFilter::all, browserIDs({4, 1})},
      {QStringLiteral("canvas"), EditorMediaKindFilter::all, browserIDs({2})},
      {QString(), EditorMediaKindFilter::audio, browserIDs({3, 4})},
      {QString(), EditorMediaKindFilter::other, browserIDs({2})},
  };
  for (const Case& c : cases) {
    // Library items are searched by origin words too: "canvas" finds item 2 through its
    // saved-from-canvas origin, not through its name.
    EXPECT_EQ(derivedIDs(filterLibraryItems(items, c.query, c.filter)), c.expected) << c.query.toStdString();
  }
}

}  // namespace
}  // namespace vorn::test
