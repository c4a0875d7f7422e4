/*
 * Checks which cards the cull keeps for a camera, when its cached answer is reused, and when the
 * whole cards pass may be skipped. A cull turns the camera and the gesture flags into a bucketed
 * key. An equal key returns the cached cards, while a new one queries again and refills the cache.
 * The tests alter that cache by hand between two culls, so that the second result tells which path
 * ran. The gesture flags reach the cull as arguments, but the skip check reads them from the
 * canvas state, so a test of both has to set both.
 */
#include "canvas/renderer/CanvasCardsCull.h"

#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

// The position is the card's centre: x 1400 with width 100 covers 1350 to 1450.
CanvasCard cullCard(double x, double y, double width = 100, double height = 100) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = CardKind::image;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{width, height};
  return card;
}

QList<QUuid> idsOf(const QList<CanvasCard>& cards) {
  QList<QUuid> ids;
  for (const CanvasCard& card : cards) ids.append(card.id);
  return ids;
}

// A 1000 × 800 view at zoom 1 and offset 0 sees world (0, 0)–(1000, 800); the cull reaches 500 and 400
// beyond each edge at rest.
struct CullFixture {
  CanvasState state;
  CanvasCullCache cache;
  QSizeF view{1000, 800};
  CanvasCard onScreen = cullCard(500, 400);
  // Starts at x 1350, past the view's right edge at 1000 but inside the margin that ends at 1500.
  CanvasCard inMargin = cullCard(1400, 400);
  CanvasCard farAway = cullCard(9000, 9000);

  // The far card comes first in canvas order, so a result that appended it last would be noticed.
  CullFixture() { state.setCards({farAway, onScreen, inMargin}); }
  QList<CanvasCard> cull(const QSet<QUuid>& excluding = {}, bool panning = false, bool zooming = false) {
    return cullVisibleCards(state, panning, zooming, &cache, excluding, view);
  }
};

TEST(CanvasCardsCull, KeepsCanvasOrderAndTheMarginAndReusesTheCacheWithExclusionsAppliedOnTheWayOut) {
  CullFixture fx;
  EXPECT_EQ(idsOf(fx.cull()), (QList<QUuid>{fx.onScreen.id, fx.inMargin.id}));
  EXPECT_EQ(fx.cache.cullRect, QRectF(-500, -400, 2000, 1600));
  EXPECT_EQ(fx.cache.ids, (QSet<QUuid>{fx.onScreen.id, fx.inMargin.id}));

  // A planted cache entry shows whether the grid was asked again.
  fx.cache.cards.removeLast();
  EXPECT_EQ(idsOf(fx.cull()), QList<QUuid>{fx.onScreen.id}) << "an equal key reuses the last result";
  EXPECT_TRUE(fx.cull({fx.onScreen.id}).isEmpty()) << "the excluded set changes only the output";
  EXPECT_EQ(fx.cache.cards.size(), 1);
}

TEST(CanvasCardsCull, BucketsAreCoarserWhilePanningAndZooming) {
  // Each case culls once at offset 0 and zoom 1, moves the camera, then culls again with the same
  // flags. The panning pair lies on either side of 128, half of a 256-point bucket: 120 still
  // rounds to bucket 0, 140 rounds to bucket 1.
  struct Case {
    const char* name;
    bool panning;
    bool zooming;
    QPointF offset;
    double zoom;
    bool reused;
  };
  const Case cases[] = {
      {"20 px at rest", false, false, {20, 0}, 1, true},
      {"40 px at rest", false, false, {40, 0}, 1, false},
      {"120 px panning", true, false, {120, 0}, 1, true},
      {"140 px panning", true, false, {140, 0}, 1, false},
      {"zoom +0.009 at rest", false, false, {0, 0}, 1.009, true},
      {"zoom +0.011 at rest", false, false, {0, 0}, 1.011, false},
      {"zoom +0.04 zooming", false, true, {0, 0}, 1.04, true},
      {"zoom +0.06 zooming", false, true, {0, 0}, 1.06, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CullFixture fx;
    fx.cull({}, c.panning, c.zooming);
    fx.cache.cards.clear();  // planted: a reuse returns nothing
    // Even the largest move here leaves the card at (500, 400) in view, so an empty result can
    // come from the emptied cache alone.
    fx.state.setViewportOffset(c.offset);
    fx.state.setViewportZoom(c.zoom);
    EXPECT_EQ(fx.cull({}, c.panning, c.zooming).isEmpty(), c.reused);
  }
  CullFixture fx;
  fx.cull();
  fx.cache.cards.clear();
  EXPECT_FALSE(fx.cull({}, true, false).isEmpty()) << "starting a pan changes the key by itself";
}

TEST(CanvasCardsCull, MoreThan80CardsInViewShrinkTheMargin) {
  // Crossing from 80 to 81 cards lowers the margin, given as a fraction of the view on each side.
  // At rest the left edge goes from -500 to -250; while zooming it goes from -1250 to -600.
  for (const auto& [count, zooming, margin] : {std::tuple{80, false, 0.5}, std::tuple{81, false, 0.25},
                                               std::tuple{80, true, 1.25}, std::tuple{81, true, 0.6}}) {
    SCOPED_TRACE(testing::Message() << count << (zooming ? " zooming" : " at rest"));
    CanvasState state;
    QList<CanvasCard> cards;
    // Nine columns 100 apart and rows 80 apart: card 80 sits at (850, 690), so all 81 are inside
    // the 1000 × 800 view and count towards the limit.
    for (int i = 0; i < count; ++i) cards.append(cullCard(50 + (i % 9) * 100, 50 + (i / 9) * 80, 10, 10));
    state.setCards(cards);
    CanvasCullCache cache;
    cullVisibleCards(state, false, zooming, &cache, {}, QSizeF(1000, 800));
    EXPECT_DOUBLE_EQ(cache.cullRect.left(), -margin * 1000);
    EXPECT_DOUBLE_EQ(cache.cullRect.height(), 800 * (1 + 2 * margin));
  }
}

TEST(CanvasCardsCull, CardsUnderInteractionLiveOffScreenInCanvasOrder) {
  // Each entry puts the far card under one kind of interaction. The resize entry begins the resize
  // in the interaction store before it names the card as resizing.
  const std::function<void(CanvasState&, const QUuid&)> interactions[] = {
      [](CanvasState& s, const QUuid& id) { s.setDraggingCardIDs({id}); },
      [](CanvasState& s, const QUuid& id) {
        s.interactionStore().beginResize(id, ResizeEdge::right, WorldSize{100, 100}, WorldPoint{9000, 9000}, {});
        s.setResizingCardID(id);
      },
      [](CanvasState& s, const QUuid& id) { s.setEditingCardID(id); },
      [](CanvasState& s, const QUuid& id) { s.setPreviewingCardID(id); },
  };
  for (const auto& interact : interactions) {
    CullFixture fx;
    interact(fx.state, fx.farAway.id);
    // The far card is listed first, at its place in canvas order, and is not added after the
    // visible ones.
    EXPECT_EQ(idsOf(fx.cull()), (QList<QUuid>{fx.farAway.id, fx.onScreen.id, fx.inMargin.id}));
  }
}

TEST(CanvasCardsCull, CardsSharingOnlyAGridCellAreNotLiveAndHugeCardsStayCullable) {
  CullFixture fx;
  // The cull rectangle ends at x = 1500, inside the grid cell 1024…1536.
  const CanvasCard sameCell = cullCard(1530, 400, 20, 20);
  // Covers 0 to 9000 on both axes and so overlaps the view, although its centre is far outside.
  const CanvasCard huge = cullCard(4500, 4500, 9000, 9000);  // too large for the cells, kept aside
  fx.state.setCards({fx.onScreen, sameCell, huge});
  EXPECT_EQ(idsOf(fx.cull()), (QList<QUuid>{fx.onScreen.id, huge.id}));
}

TEST(CanvasCardsCull, UnusableCamerasBuildNoKeyAndKeepOnlyInteractionCards) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double zoom;
    QPointF offset;
    QSizeF view;
    bool keyed;  // a zoom of zero or less still buckets; it only sees nothing
  };
  const Case cases[] = {
      {"zero zoom", 0, {0, 0}, {1000, 800}, true},        {"negative zoom", -1, {0, 0}, {1000, 800}, true},
      {"nan zoom", nan, {0, 0}, {1000, 800}, false},      {"infinite offset", 1, {inf, 0}, {1000, 800}, false},
      {"huge offset", 1, {1e300, 0}, {1000, 800}, false}, {"huge zoom", 1e300, {0, 0}, {1000, 800}, false},
      {"nan view", 1, {0, 0}, {nan, 800}, false},         {"huge view", 1, {0, 0}, {1e300, 800}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CullFixture fx;
    // Fills the cache from a good camera first, so the checks below show that a stale key,
    // rectangle or card list does not survive the bad one.
    fx.cull();
    fx.state.setViewportZoom(c.zoom);
    fx.state.setViewportOffset(c.offset);
    fx.view = c.view;
    // The dragged card needs no camera to be kept, which makes it the whole result.
    fx.state.setDraggingCardIDs({fx.farAway.id});
    EXPECT_EQ(idsOf(fx.cull()), QList<QUuid>{fx.farAway.id});
    EXPECT_EQ(fx.cache.key.has_value(), c.keyed);
    EXPECT_EQ(cullCacheKey(fx.state, fx.view).has_value(), c.keyed);
    EXPECT_TRUE(fx.cache.cullRect.isNull());
    EXPECT_FALSE(canSkipCardsPass(fx.state, fx.cache.key, fx.view));
  }
}

TEST(CanvasCardsCull, CardsPassIsSkippedOnlyWhilePanningZoomedOutWithinTheBucket) {
  struct Case {
    const char* name;
    double zoom;
    bool zooming;
    bool selected;
    bool hasKey;
    bool skipped;
  };
  // Zoom 0.5 is the last value that allows a skip. The other rows each change one condition of the
  // first row, and that alone forces the pass.
  const Case cases[] = {
      {"panning at 0.5", 0.5, false, false, true, true},    {"panning at 0.51", 0.51, false, false, true, false},
      {"zooming", 0.5, true, false, true, false},           {"a selection", 0.5, false, true, true, false},
      {"no previous key", 0.5, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CullFixture fx;
    fx.state.setViewportZoom(c.zoom);
    fx.state.setPanning(true);
    fx.state.setZooming(c.zooming);
    if (c.selected) fx.state.setSelectedCardIDs({fx.onScreen.id});
    // Without this cull the cache has no key to compare with, which is the last case.
    if (c.hasKey) fx.cull({}, true, c.zooming);
    EXPECT_EQ(canSkipCardsPass(fx.state, fx.cache.key, fx.view), c.skipped);
  }
  CullFixture fx;
  fx.state.setViewportZoom(0.5);
  fx.state.setPanning(true);
  fx.cull({}, true, false);
  // 200 is more than half of 256, so the offset rounds to the next bucket and the key differs.
  fx.state.setViewportOffset(QPointF(200, 0));
  EXPECT_FALSE(canSkipCardsPass(fx.state, fx.cache.key, fx.view)) << "a 256-point bucket crossed";
}

}  // namespace
}  // namespace vorn
