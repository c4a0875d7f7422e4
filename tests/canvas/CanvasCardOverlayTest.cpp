/*
 * Follows the live card overlay from the choice of cards to pointer and keyboard input. Stacking
 * picks the cards, the coordinator turns them into entries and live regions in CanvasOverlayState,
 * and the container builds its views from that shared state. Entries are laid out for a base
 * camera; while the camera moves, a gesture transform carries them along until a rebuild lays them
 * out again. One fixture runs the whole host, where a pass has to follow a change of CanvasState
 * before the entries can be checked; the other fills the overlay state by hand and tests the
 * container alone.
 */
#include "canvas/cards/StickyNoteCardView.h"
#include "canvas/layers/CanvasOverlayPositioner.h"
#include "canvas/layers/CanvasOverlayStacking.h"
#include "canvas/layers/CanvasOverlayState.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "canvas/renderer/CanvasCardOverlayContainer.h"
#include "canvas/renderer/CanvasOverlayHitTestContainerView.h"
#include "design/foundation/FoundationAccessibility.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "platform/layers/Layer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Entry = CanvasOverlayState::Entry;
using Region = CanvasOverlayState::LiveRegion;

// The position is the card's centre: a card of the default width at x 0 spans -50 to 50. The
// overlap figures in the cases below rest on this.
CanvasCard overlayCard(CardKind kind, double x, double y, double w = 100, double h = 100) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{w, h};
  return card;
}

// Keeps the order of the list, because the cases compare stacking order and not just membership.
QList<QUuid> overlayIDsOf(const QList<CanvasCard>& cards) {
  QList<QUuid> ids;
  for (const CanvasCard& card : cards) ids.append(card.id);
  return ids;
}

// Applies screen = offset + zoom * world to the card's top-left corner. A card of 200 × 100
// centred at (200, 100) gets the rectangle (50, 25, 100, 50) at zoom 0.5 with no offset.
Entry entryFor(const CanvasCard& card, double zoom = 1, const QPointF& offset = QPointF(0, 0)) {
  Entry entry;
  entry.card = card;
  entry.viewportZoom = zoom;
  entry.screenRect = QRectF(offset.x() + zoom * (card.worldPosition.x - card.worldSize.width / 2),
                            offset.y() + zoom * (card.worldPosition.y - card.worldSize.height / 2),
                            zoom * card.worldSize.width, zoom * card.worldSize.height);
  return entry;
}

// ---- Stacking -----------------------------------------------------------------------------------

TEST(CanvasOverlayStacking, TakesTheCardsAboveALiveCardThatOverlapItUpward) {
  // A at the bottom; B overlaps A; C overlaps B but not A; D below A overlaps it; E lies apart.
  const CanvasCard d = overlayCard(CardKind::image, -40, 0);
  const CanvasCard a = overlayCard(CardKind::image, 0, 0);
  const CanvasCard b = overlayCard(CardKind::image, 80, 0);
  const CanvasCard c = overlayCard(CardKind::image, 160, 0);
  const CanvasCard e = overlayCard(CardKind::image, 1000, 0);
  // The list runs from bottom to top. In x, d spans -90 to 10, a -50 to 50, b 30 to 130 and c 110
  // to 210, so a reaches c only through b.
  const QList<CanvasCard> cards = {d, a, b, c, e};
  struct Case {
    const char* name;
    QSet<QUuid> pinned;
    QSet<QUuid> emphasized;
    QHash<QUuid, QRectF> dragRects;
    QHash<QUuid, QRectF> chromeRects;
    QList<QUuid> expected;
  };
  // A pinned card is taken whether or not something covers it; an emphasized one only when a card
  // above overlaps it, which is why e alone gives nothing. In the drag case c is drawn at x 2000
  // and drops out, while e is drawn from 100 to 200, meets b and joins.
  const Case cases[] = {
      {"nothing pinned or covered", {}, {e.id}, {}, {}, {}},
      {"a pinned card pulls in the stack above it, not below", {a.id}, {}, {}, {}, {a.id, b.id, c.id}},
      {"a pinned card nothing overlaps stands alone", {e.id}, {}, {}, {}, {e.id}},
      {"a covered selected card is a seed", {}, {b.id}, {}, {}, {b.id, c.id}},
      {"a pinned id without a card adds nothing", {QUuid::createUuid()}, {}, {}, {}, {}},
      {"a dragged card is tested where it is drawn",
       {a.id},
       {},
       {{c.id, QRectF(2000, -50, 100, 100)}, {e.id, QRectF(100, -50, 100, 100)}},
       {},
       {a.id, b.id, e.id}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(
        overlayIDsOf(CanvasOverlayStacking::overlayCards(cards, k.pinned, k.emphasized, k.dragRects, k.chromeRects)),
        k.expected)
        << k.name;
  }
}

TEST(CanvasOverlayStacking, AnEmphasizedCardClaimsItsChromeRing) {
  const CanvasCard below = overlayCard(CardKind::image, 0, 0);
  // Its left edge lies 0.5 right of below's right edge: only a ring reaches it.
  const CanvasCard above = overlayCard(CardKind::image, 100.5, 0);
  // The lower card ends at x 50 and the upper one starts at 50.5. The default ring reaches 50.75
  // and so meets it; a chrome rectangle equal to the card ends at 50 and does not.
  const QList<CanvasCard> cards = {below, above};
  EXPECT_TRUE(CanvasOverlayStacking::coveredEmphasizedIDs(cards, {}, {}, {}).isEmpty());
  EXPECT_EQ(CanvasOverlayStacking::coveredEmphasizedIDs(cards, {below.id}, {}, {}), QSet<QUuid>{below.id})
      << "grown by 0.75 without a chrome rect";
  EXPECT_TRUE(
      CanvasOverlayStacking::coveredEmphasizedIDs(cards, {below.id}, {}, {{below.id, QRectF(-50, -50, 100, 100)}})
          .isEmpty())
      << "the chrome rect replaces the default ring";
  // This chrome rectangle ends at -51.5 + 103 = 51.5, past 50.5. The lower card thus counts as
  // covered, becomes a seed and pulls in the card above it.
  EXPECT_EQ(overlayIDsOf(CanvasOverlayStacking::overlayCards(cards, {}, {below.id}, {},
                                                             {{below.id, QRectF(-51.5, -51.5, 103, 103)}})),
            (QList<QUuid>{below.id, above.id}));
}

// ---- Overlay state ------------------------------------------------------------------------------

TEST(CanvasOverlayState, NotifiesOnlyRealChanges) {
  CanvasOverlayState state;
  QSignalSpy entries(&state, &CanvasOverlayState::entriesChanged);
  QSignalSpy scale(&state, &CanvasOverlayState::gestureScaleChanged);
  QSignalSpy anchor(&state, &CanvasOverlayState::gestureAnchorChanged);
  QSignalSpy translation(&state, &CanvasOverlayState::gestureTranslationChanged);
  // These are the values a new state already has, so neither the call nor the reset may send a
  // signal.
  state.setGesture(1, QPointF(0, 0));
  state.resetGesture();
  EXPECT_EQ(scale.count() + anchor.count() + translation.count(), 0);

  const Entry entry = entryFor(overlayCard(CardKind::image, 0, 0));
  state.setEntries({entry});
  state.setEntries({entry});
  EXPECT_EQ(entries.count(), 1);
  Entry withMedia = entry;
  // Media is left out of the comparison that decides on a signal, but the new entry still replaces
  // the stored one.
  withMedia.snapshotMedia = CardSnapshotMedia{};
  state.setEntries({withMedia});
  EXPECT_EQ(entries.count(), 1) << "loaded media alone redraws nothing";
  EXPECT_TRUE(state.entries().first().snapshotMedia) << "but is stored";
  Entry nudged = entry;
  // A shift far below one pixel still counts as a change, as no tolerance is applied.
  nudged.screenRect.translate(1e-9, 0);
  state.setEntries({nudged});
  EXPECT_EQ(entries.count(), 2) << "rectangles compare exactly";
  Entry broken = entry;
  broken.viewportZoom = std::numeric_limits<double>::quiet_NaN();
  state.setEntries({broken});
  // NaN compares unequal even to itself, so setting the same entry twice sends two signals and
  // takes the count from 2 to 4.
  state.setEntries({broken});
  EXPECT_EQ(entries.count(), 4) << "a NaN zoom is never equal";

  state.setGesture(1.2, QPointF(5, 5));
  EXPECT_EQ(scale.count(), 1);
  EXPECT_EQ(anchor.count(), 1);
  // Only the anchor differs from the last call, so its signal comes alone; scale and anchor are
  // compared separately.
  state.setGesture(1.2, QPointF(6, 5));
  EXPECT_EQ(scale.count(), 1);
  EXPECT_EQ(anchor.count(), 2);
}

TEST(CanvasOverlayState, HitTestFramesFollowTheTranslationOnly) {
  CanvasOverlayState state;
  EXPECT_TRUE(state.hitTestFrames().isEmpty());
  const CanvasCard card = overlayCard(CardKind::image, 50, 50);
  Region region;
  region.card = card;
  region.screenRect = QRectF(10, 10, 30, 20);
  state.setEntries({entryFor(card)});
  state.setLiveRegions({region});
  // The translation moves the entry from (0, 0) to (10, -5) and the region from (10, 10) to (20,
  // 5). The scale of 3 set next leaves both sizes and positions alone. Entries come before regions
  // in the result.
  state.setGestureTranslation(QSizeF(10, -5));
  state.setGesture(3, QPointF(100, 100));
  EXPECT_EQ(state.hitTestFrames(), (QList<QRectF>{QRectF(10, -5, 100, 100), QRectF(20, 5, 30, 20)}));
  // The id is built from the card's id and the region's kind, so a moved or resized region keeps
  // its identity.
  Region second = region;
  second.screenRect = QRectF(0, 0, 1, 1);
  EXPECT_EQ(region.id(), second.id()) << "regions of one card and kind share their id";
  EXPECT_EQ(region.id(), card.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-imageMedia"));
}

// ---- Positioner ---------------------------------------------------------------------------------

TEST(CanvasOverlayPositioner, APointLaidOutForTheBaseCameraLandsWhereTheCurrentCameraDrawsIt) {
  struct Camera {
    double zoom;
    QPointF offset;
  };
  struct Case {
    Camera base;
    Camera current;
  };
  const Case cases[] = {
      {{1, {0, 0}}, {1, {0, 0}}},
      {{1, {0, 0}}, {2, {0, 0}}},
      {{1, {10, 20}}, {1, {40, -30}}},
      {{0.5, {100, 50}}, {1.25, {-30, 80}}},
  };
  const QPointF worldPoints[] = {{0, 0}, {100, 40}, {-250, 600}};
  // The transform has to undo the base camera and apply the current one. In the last case the
  // world point (100, 40) is laid out at (150, 70); less the base offset that is (50, 20), times
  // 1.25 / 0.5 = 2.5 it is (125, 50), and with the current offset it lands on (95, 130).
  for (const Case& c : cases) {
    const QTransform t = CanvasOverlayPositioner::transform(c.current.zoom, c.current.offset, c.base.zoom,
                                                            c.base.offset, QSizeF(800, 600));
    for (const QPointF& w : worldPoints) {
      const QPointF laidOut = c.base.offset + c.base.zoom * w;
      const QPointF expected = c.current.offset + c.current.zoom * w;
      EXPECT_NEAR(t.map(laidOut).x(), expected.x(), 1e-9);
      EXPECT_NEAR(t.map(laidOut).y(), expected.y(), 1e-9);
    }
  }
  EXPECT_TRUE(CanvasOverlayPositioner::transform(1, {3, 4}, 1, {3, 4}, {800, 600}).isIdentity());
  // A base zoom of zero would mean a division by zero and a current zoom of zero would shrink
  // everything to a point. Those, and a host without width, give the identity instead.
  EXPECT_TRUE(CanvasOverlayPositioner::transform(2, {3, 4}, 0, {}, {800, 600}).isIdentity());
  EXPECT_TRUE(CanvasOverlayPositioner::transform(0, {3, 4}, 1, {}, {800, 600}).isIdentity());
  EXPECT_TRUE(CanvasOverlayPositioner::transform(2, {3, 4}, 1, {}, {0, 600}).isIdentity());
}

// The return value tells whether the layer's transform changed, so repeating a call with the same
// cameras must give false.
TEST(CanvasOverlayPositioner, TwoEqualCallsChangeTheLayerOnce) {
  Layer layer;
  EXPECT_FALSE(CanvasOverlayPositioner::apply(layer, 1, {0, 0}, 1, {0, 0}, {800, 600})) << "already the identity";
  EXPECT_TRUE(CanvasOverlayPositioner::apply(layer, 2, {0, 0}, 1, {0, 0}, {800, 600}));
  EXPECT_FALSE(CanvasOverlayPositioner::apply(layer, 2, {0, 0}, 1, {0, 0}, {800, 600}));
  EXPECT_EQ(layer.transform().m11(), 2);
  EXPECT_EQ(layer.transform().dy(), 0) << "the top-left corner stays put in a y-down view";
  // The base zoom of zero falls back to the identity. That counts as a change here, since the
  // layer still held the scale of 2.
  EXPECT_TRUE(CanvasOverlayPositioner::apply(layer, 2, {0, 0}, 0, {0, 0}, {800, 600}));
  EXPECT_TRUE(layer.transform().isIdentity());
}

// ---- Entries step of the pass -------------------------------------------------------------------

// A host of 800 × 600 at zoom 1 over three cards; the middle one is edited, so the pass shows it live.
struct OverlayHostFixture {
  // Members are destroyed in reverse order, so the host goes before the state it was built on.
  CanvasState state;
  CanvasCard a = overlayCard(CardKind::text, 100, 100);
  CanvasCard b = overlayCard(CardKind::image, 400, 300);
  CanvasCard c = overlayCard(CardKind::image, 700, 300);
  std::unique_ptr<CanvasCARendererHost> host;

  OverlayHostFixture() {
    state.setCards({a, b, c});
    host = std::make_unique<CanvasCARendererHost>(state, true, CanvasCardEntryAnimation::none);
    host->resize(800, 600);
    // Every request for a card's face gets a 4 × 4 image whose pixels are not set. Cases may rely
    // on a face being there, not on how it looks.
    host->coordinator().snapshotCache().setFaceRenderer(
        [](const CanvasCard&, CanvasCardFidelity, const CardSnapshotRenderContext&,
           const std::optional<CardSnapshotMedia>&) { return QImage(4, 4, QImage::Format_ARGB32_Premultiplied); });
  }
  CanvasCARendererCoordinator& coordinator() { return host->coordinator(); }
  CanvasOverlayState& overlay() { return host->overlayState(); }
  void settle() {
    // Handling one event can queue another, so a single round may leave work undone.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Applies the present state within the call, so a case can check the overlay right after it.
  void pass() { coordinator().applyCurrent(); }
  QList<QUuid> entryIDs() {
    QList<QUuid> ids;
    for (const Entry& entry : overlay().entries()) ids.append(entry.card.id);
    return ids;
  }
};

TEST(CanvasOverlayEntries, APinchKeepsTheEntriesWithinFifteenPercentThenRebuilds) {
  OverlayHostFixture fx;
  fx.state.setEditingCardID(fx.b.id);
  fx.pass();
  ASSERT_EQ(fx.entryIDs(), QList<QUuid>{fx.b.id});
  EXPECT_EQ(fx.overlay().entries().first().screenRect, QRectF(350, 250, 100, 100));
  QSignalSpy rebuilt(&fx.overlay(), &CanvasOverlayState::entriesChanged);
  // The anchor is set before zooming starts, and the pass hands it on as the gesture's anchor.
  fx.state.zoomGestureStartAnchor = QPointF(400, 300);
  fx.state.setZooming(true);
  fx.pass();
  // 1.14 is within 15 percent of the base zoom of 1, so the entries keep their layout and only the
  // gesture scale grows.
  fx.state.setViewportZoom(1.14);
  fx.pass();
  EXPECT_EQ(rebuilt.count(), 0);
  EXPECT_NEAR(fx.overlay().gestureScale(), 1.14, 1e-12);
  EXPECT_EQ(fx.overlay().gestureAnchor(), QPointF(400, 300));
  EXPECT_EQ(fx.overlay().entries().first().viewportZoom, 1);
  // 1.16 is past the limit. The entries are laid out at the new zoom and the gesture scale returns
  // to 1 in the same pass; if only one of the two changed, the cards would be drawn at the wrong
  // size.
  fx.state.setViewportZoom(1.16);
  fx.pass();
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(fx.overlay().entries().first().viewportZoom, 1.16);
  EXPECT_EQ(fx.overlay().gestureScale(), 1);
  EXPECT_EQ(fx.coordinator().overlayEntriesViewportZoom(), 1.16);
}

TEST(CanvasOverlayEntries, APanTranslatesTheSameEntriesAndRebuildsWhenTheyChange) {
  OverlayHostFixture fx;
  fx.state.setEditingCardID(fx.b.id);
  fx.pass();
  QSignalSpy rebuilt(&fx.overlay(), &CanvasOverlayState::entriesChanged);
  fx.state.setPanning(true);
  // The entry stays laid out at (350, 250). The offset of (30, -20) is carried as a translation,
  // which puts its hit frame and its drawing at (380, 230).
  fx.state.setViewportOffset(QPointF(30, -20));
  fx.pass();
  EXPECT_EQ(rebuilt.count(), 0);
  EXPECT_EQ(fx.overlay().gestureTranslation(), QSizeF(30, -20));
  EXPECT_EQ(fx.overlay().hitTestFrames().first(), QRectF(380, 230, 100, 100));
  // The host layer moves the laid-out entries by the same amount.
  auto* hostView = fx.host->overlayHitTestContainer();
  EXPECT_EQ(hostView->overlayHostLayer().transform().map(QPointF(350, 250)), QPointF(380, 230));

  // While the list of overlay cards stays the same the pan only translates; a new or reordered list
  // is laid out afresh.
  const CanvasCard over = overlayCard(CardKind::image, 420, 300);
  fx.state.setCards({fx.a, fx.b, fx.c, over});
  CanvasCARendererCoordinator& coordinator = fx.coordinator();
  // Calls the overlay step directly to choose the list and its order. The added card makes the
  // list differ from the entries, which forces the first rebuild although the canvas is still
  // panning.
  coordinator.updateOverlay({fx.b, over}, {fx.b.id, over.id}, {}, {}, {}, true, ImageZoomBucket::standard);
  ASSERT_EQ(fx.entryIDs(), (QList<QUuid>{fx.b.id, over.id}));
  EXPECT_EQ(rebuilt.count(), 1);
  fx.state.setViewportOffset(QPointF(60, -20));
  // The set of ids is the same as before and only the order differs, so comparing ids as a set
  // would miss this change.
  coordinator.updateOverlay({over, fx.b}, {fx.b.id, over.id}, {}, {}, {}, true, ImageZoomBucket::standard);
  EXPECT_EQ(rebuilt.count(), 2) << "a pan that reorders the overlay cards rebuilds";
  EXPECT_EQ(fx.entryIDs(), (QList<QUuid>{over.id, fx.b.id}));
  // After the rebuild the offset of (60, -20) is part of the layout. Leaving the translation or
  // the layer's transform in place would move the cards twice.
  EXPECT_EQ(fx.overlay().gestureTranslation(), QSizeF(0, 0));
  EXPECT_EQ(coordinator.overlayEntriesViewportOffset(), QPointF(60, -20));
  EXPECT_TRUE(hostView->overlayHostLayer().transform().isIdentity());
}

TEST(CanvasOverlayEntries, LiveRegionsSkipOverlayCardsAndVanishWhileTheCameraMoves) {
  OverlayHostFixture fx;
  CanvasCARendererCoordinator& coordinator = fx.coordinator();
  CanvasCardPresentationResolver::Presentation shown;
  shown.card = fx.b;
  shown.cardScreenRect = QRectF(350, 250, 100, 100);
  shown.mediaScreenRect = QRectF(355, 255, 90, 60);
  shown.mediaViewportZoom = 1;
  // This presentation belongs to a card that is itself in the overlay, so it must not yield a
  // region.
  CanvasCardPresentationResolver::Presentation covered = shown;
  covered.card = fx.c;
  const QList<CanvasCard> overlayCards = {fx.c};
  const QSet<QUuid> overlayIDs = {fx.c.id};
  // The first list of presentations gives image regions and the last one audio regions. The card
  // shown in both gets one of each, while the overlay card is skipped, which leaves two.
  coordinator.updateOverlay(overlayCards, overlayIDs, {shown, covered}, {}, {shown}, true, ImageZoomBucket::standard);
  ASSERT_EQ(fx.overlay().liveRegions().size(), 2) << "the overlay card gets no region of its own";
  EXPECT_EQ(fx.overlay().liveRegions().at(0).kind, Region::Kind::imageMedia);
  EXPECT_EQ(fx.overlay().liveRegions().at(1).kind, Region::Kind::audioMedia);
  // The region covers the card's media, not the whole card rectangle.
  EXPECT_EQ(fx.overlay().liveRegions().at(0).screenRect, QRectF(355, 255, 90, 60));

  fx.state.setPanning(true);
  coordinator.updateOverlay(overlayCards, overlayIDs, {shown}, {}, {}, true, ImageZoomBucket::standard);
  EXPECT_TRUE(fx.overlay().liveRegions().isEmpty()) << "dropped while the camera moves";
  fx.state.setPanning(false);
  coordinator.updateOverlay(overlayCards, overlayIDs, {shown}, {}, {}, true, ImageZoomBucket::standard);
  EXPECT_EQ(fx.overlay().liveRegions().size(), 1) << "back at the first rebuild";
  fx.state.setPanning(true);
  // The overlay cards are unchanged, so the false flag is what brings the rebuild. Regions are
  // kept in a rebuild even though the canvas is panning.
  coordinator.updateOverlay(overlayCards, overlayIDs, {shown}, {}, {}, false, ImageZoomBucket::standard);
  EXPECT_EQ(fx.overlay().liveRegions().size(), 1) << "a change of the generating cards forces a rebuild";
}

// ---- Container ----------------------------------------------------------------------------------

// A container over its own overlay state, shown alone at 800 × 600 over a canvas at zoom 1.
struct ContainerFixture {
  CanvasState state;
  CanvasOverlayState overlay;
  QWidget window;
  // Owned by the window as its parent. The window is declared after both states, so the container
  // is destroyed while they still exist.
  CanvasCardOverlayContainer* container = nullptr;

  ContainerFixture() {
    window.resize(800, 600);
    container = new CanvasCardOverlayContainer(state, overlay, &window);
    container->setGeometry(0, 0, 800, 600);
    window.show();
    // An EXPECT is used because the ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Runs pending events, deferred deletions included, while the window and both states are still
  // alive.
  ~ContainerFixture() { QTest::qWait(0); }
  QWindow* handle() { return window.windowHandle(); }
};

TEST(CanvasCardOverlayContainer, StacksLiveViewsInCardOrderWithRegionsAboveTheirCard) {
  ContainerFixture fx;
  QList<CanvasCard> cards;
  for (int i = 0; i < 6; ++i) cards.append(overlayCard(CardKind::image, 100.0 * i, 100));
  fx.state.setCards(cards);
  Region region;
  region.card = cards.at(3);
  region.screenRect = QRectF(260, 60, 40, 40);
  // The entries are set with the upper card first, so the right stacking can only come from the
  // order of the canvas's cards.
  fx.overlay.setEntries({entryFor(cards.at(5)), entryFor(cards.at(3))});
  fx.overlay.setLiveRegions({region});
  auto* entry3 = fx.container->entryView(cards.at(3).id);
  auto* entry5 = fx.container->entryView(cards.at(5).id);
  auto* region3 = fx.container->liveRegionView(region.id());
  ASSERT_TRUE(entry3 && entry5 && region3);
  // The stacking value is a hundred times the card's index, and a region adds 70. Card 3's region
  // at 370 lies above its card at 300 and below whatever a card 4 would show at 400.
  EXPECT_EQ(fx.container->zIndex(entry3), 300);
  EXPECT_EQ(fx.container->zIndex(entry5), 500);
  EXPECT_EQ(fx.container->zIndex(region3), 370);
  // Qt paints sibling widgets in the order of the child list, the last on top, so this order is
  // what is seen on screen.
  const QObjectList order = fx.container->children();
  EXPECT_LT(order.indexOf(entry3), order.indexOf(region3));
  EXPECT_LT(order.indexOf(region3), order.indexOf(entry5));
  EXPECT_EQ(region3->objectName(), QStringLiteral("canvas.liveRegion.") +
                                       cards.at(3).id.toString(QUuid::WithoutBraces).toUpper() +
                                       QStringLiteral(".imageMedia"));
  ASSERT_TRUE(region3->imageSurface());

  // The entry for the last card is still in the overlay state; its view has to go because the
  // canvas no longer holds the card.
  fx.state.setCards(cards.mid(0, 5));
  QCoreApplication::processEvents();
  EXPECT_FALSE(fx.container->entryView(cards.at(5).id)) << "a card gone from the canvas is not drawn";
}

TEST(CanvasCardOverlayContainer, LaysCardsOutAtRenderSizeAndScalesTheirDrawing) {
  ContainerFixture fx;
  const CanvasCard card = overlayCard(CardKind::image, 200, 100, 200, 100);
  fx.state.setCards({card});
  // At zoom 0.5 the 200 × 100 card takes 100 × 50 on screen. Its face is laid out at 1.5 times the
  // world size, 300 × 150, and drawn at 100 / 300, a third.
  fx.overlay.setEntries({entryFor(card, 0.5)});
  auto* view = fx.container->entryView(card.id);
  ASSERT_TRUE(view && view->face());
  EXPECT_EQ(view->face()->size(), QSize(300, 150));
  EXPECT_DOUBLE_EQ(view->drawScale(), 1.0 / 3.0);
  EXPECT_EQ(view->geometry(), QRect(50, 25, 100, 50));
  // A pinch between rebuilds scales the drawing and moves the frame with the host.
  fx.container->setHostTransform(QTransform(2, 0, 0, 2, -10, 0));
  EXPECT_DOUBLE_EQ(view->drawScale(), 2.0 / 3.0);
  EXPECT_EQ(view->geometry(), QRect(90, 50, 200, 100));
}

TEST(CanvasCardOverlayContainer, DragsStartOutsideTextBodiesAndGoThroughTheRouter) {
  struct Case {
    const char* name;
    CardKind kind;
    QPoint pressInCard;  // from the card's top-left corner, at zoom 1
    bool starts;
  };
  const Case cases[] = {
      {"text body", CardKind::text, {100, 50}, false},      {"text header", CardKind::text, {100, 20}, true},
      {"note edge", CardKind::stickyNote, {10, 100}, true}, {"note text", CardKind::stickyNote, {20, 100}, false},
      {"image", CardKind::image, {100, 100}, true},
  };
  for (const Case& c : cases) {
    ContainerFixture fx;
    const CanvasCard card = overlayCard(c.kind, 300, 300, 200, 200);
    fx.state.setCards({card});
    fx.overlay.setEntries({entryFor(card)});
    // The card is 200 × 200 around (300, 300), so its top-left corner is at (200, 200).
    const QPoint press = QPoint(200, 200) + c.pressInCard;
    QTest::mousePress(fx.handle(), Qt::LeftButton, {}, press);
    // A press is either taken as a session or remembered as blocked. The blocked flag keeps later
    // moves of the same press from starting a drag once the pointer has left the text.
    EXPECT_EQ(fx.container->overlayInteractionSession().has_value(), c.starts) << c.name;
    EXPECT_EQ(fx.container->overlayInteractionStartIsBlocked(), !c.starts) << c.name;
    QTest::mouseMove(fx.handle(), press + QPoint(20, 0));
    QTest::mouseMove(fx.handle(), press + QPoint(40, 0));
    QTest::mouseRelease(fx.handle(), Qt::LeftButton, {}, press + QPoint(40, 0));
    // At zoom 1 a pointer move of 40 shifts the card from 300 to 340; a refused drag leaves it at
    // 300. The release clears both the session and the block, so the next press is judged afresh.
    EXPECT_EQ(fx.state.card(card.id)->worldPosition.x, c.starts ? 340 : 300) << c.name;
    EXPECT_FALSE(fx.container->overlayInteractionSession()) << c.name;
    EXPECT_FALSE(fx.container->overlayInteractionStartIsBlocked()) << c.name;
  }
}

TEST(CanvasCardOverlayContainer, EditedPreviewedAndDeletedCardsStartNoDrag) {
  ContainerFixture fx;
  const CanvasCard edited = overlayCard(CardKind::text, 100, 100);
  const CanvasCard previewed = overlayCard(CardKind::video, 300, 100);
  const CanvasCard other = overlayCard(CardKind::image, 500, 100);
  fx.state.setCards({edited, previewed, other});
  fx.state.setEditingCardID(edited.id);
  fx.state.setPreviewingCardID(previewed.id);
  fx.overlay.setEntries({entryFor(edited), entryFor(previewed), entryFor(other)});
  EXPECT_FALSE(fx.container->entryView(edited.id)->allowsOverlayGesture());
  EXPECT_FALSE(fx.container->entryView(previewed.id)->allowsOverlayGesture());
  EXPECT_TRUE(fx.container->entryView(other.id)->allowsOverlayGesture());

  const QUuid gone = QUuid::createUuid();
  // The handlers are called directly here, as a view would call them. An id without a card starts
  // nothing and blocks the drag, and even a valid card is then refused until the interaction is
  // finished.
  fx.container->handleOverlayDragChanged(gone, {}, QPointF(500, 100), QPointF(500, 100));
  EXPECT_TRUE(fx.container->overlayInteractionStartIsBlocked());
  fx.container->handleOverlayDragChanged(other.id, {}, QPointF(500, 100), QPointF(520, 100));
  EXPECT_FALSE(fx.container->overlayInteractionSession()) << "blocked for the rest of that drag";
  fx.container->finishOverlayInteraction();
  // The first call starts the session even though the pointer has not moved.
  fx.container->handleOverlayDragChanged(other.id, {}, QPointF(500, 100), QPointF(500, 100));
  EXPECT_TRUE(fx.container->overlayInteractionSession()) << "the next drag starts normally";
  fx.container->handleOverlayDragChanged(other.id, {}, QPointF(500, 100), QPointF(530, 100));
  EXPECT_FALSE(fx.state.draggingCardIDs().isEmpty());
  // Hiding during the drag has to cancel it, not complete it: the card stays at 500 although the
  // pointer had moved by 30.
  fx.window.hide();
  EXPECT_FALSE(fx.container->overlayInteractionSession()) << "disappearing cancels the session";
  EXPECT_TRUE(fx.state.draggingCardIDs().isEmpty());
  EXPECT_EQ(fx.state.card(other.id)->worldPosition.x, 500);
}

TEST(CanvasCardOverlayContainer, AFailedCardIgnoresTheMovingCamera) {
  ContainerFixture fx;
  CanvasCard failed = overlayCard(CardKind::image, 100, 100);
  failed.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("No credits"));
  const CanvasCard plain = overlayCard(CardKind::image, 300, 100);
  fx.state.setCards({failed, plain});
  fx.state.setZooming(true);
  fx.state.setPanning(true);
  // Both cards get their environment from the same canvas state, with zooming and panning on. For
  // the failed card the two flags are reported as off, while the plain card sees the camera as it
  // is.
  const CanvasEnvironment failedEnvironment = fx.container->entryEnvironment(entryFor(failed));
  const CanvasEnvironment plainEnvironment = fx.container->entryEnvironment(entryFor(plain));
  EXPECT_FALSE(failedEnvironment.canvasIsZooming || failedEnvironment.canvasIsPanning);
  EXPECT_TRUE(plainEnvironment.canvasIsZooming && plainEnvironment.canvasIsPanning);
  EXPECT_EQ(plainEnvironment.canvasLOD, CanvasLOD::detail);
  EXPECT_FALSE(plainEnvironment.canvasShowCaptions);
  EXPECT_EQ(plainEnvironment.canvasCardRenderScale, 1.5);
}

// ---- Hit testing over the render view -----------------------------------------------------------

TEST(CanvasOverlayHitTest, TheOverlayTakesThePointerOnlyInsideItsFrames) {
  CanvasOverlayState overlay;
  CanvasOverlayHitTestContainerView view(overlay, new QWidget);
  // The view registers itself as the overlay's host when it is built.
  EXPECT_EQ(overlay.overlayHostView(), &view);
  EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents)) << "no frames: everything falls through";
  // The frames span 10 to 30 and 20 to 40 on both axes and overlap in part.
  view.setHitTestFrames({QRectF(10, 10, 20, 20), QRectF(20, 20, 20, 20)});
  EXPECT_FALSE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
  struct Case {
    QPointF point;
    bool inside;
  };
  // The left and top edges belong to a frame, the right and bottom edges do not. The point (30,
  // 15) is on the first frame's right edge and above the second, so it is outside.
  // QRectF::contains would count it as inside.
  const Case cases[] = {{{10, 10}, true}, {{30, 15}, false}, {{35, 35}, true}, {{40, 40}, false}, {{5, 5}, false}};
  for (const Case& c : cases) EXPECT_EQ(view.hitTest(c.point), c.inside) << c.point.x() << "," << c.point.y();
  // A pinch between rebuilds draws cards larger than their frames; the mask lets them show whole while
  // the hit test stays with the frames.
  view.resize(300, 200);
  CanvasOverlayPositioner::apply(view.overlayHostLayer(), 2, QPointF(0, 0), 1, QPointF(0, 0), view.overlayHostSize());
  // The layer was changed directly, so the view has to be told before its mask follows. At scale 2
  // the second frame is drawn from 40 to 80, which covers (70, 70); the hit test still ends at 40.
  view.overlayHostLayerDidChange();
  EXPECT_TRUE(view.mask().contains(QPoint(70, 70)));
  EXPECT_FALSE(view.hitTest(QPointF(70, 70)));
  view.show();
  view.resize(300, 200);
  EXPECT_EQ(view.content()->size(), QSize(300, 200)) << "the content follows the container's size";
}

TEST(CanvasOverlayHitTest, PressesOnALiveCardGoToTheOverlayAndElsewhereToTheRenderView) {
  OverlayHostFixture fx;
  fx.host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fx.host.get()));
  fx.state.setSelectedCardIDs({fx.b.id});
  // A card over the selected one makes both live.
  CanvasCard over = overlayCard(CardKind::image, 440, 300);
  // The selected card spans 350 to 450 in x and the new one 390 to 490. The selected card is
  // covered and becomes a seed, and the card above it comes along.
  fx.state.setCards({fx.a, fx.b, fx.c, over});
  fx.pass();
  ASSERT_EQ(fx.entryIDs(), (QList<QUuid>{fx.b.id, over.id}));
  QWindow* window = fx.host->windowHandle();
  // x 480 lies only in the upper card. A press and release without a move is a click, so it
  // selects that card.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(480, 300));
  EXPECT_TRUE(fx.host->overlayContainer()->overlayInteractionSession());
  EXPECT_FALSE(fx.host->renderView()->interactionSession());
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(480, 300));
  EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{over.id});
  QTest::qWait(0);

  // This card spans 650 to 750 and is not in the overlay, so the press falls through to the render
  // view, which starts its own session.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(700, 300));
  EXPECT_TRUE(fx.host->renderView()->interactionSession());
  EXPECT_FALSE(fx.host->overlayContainer()->overlayInteractionSession());
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(700, 300));
  EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{fx.c.id});
  QTest::qWait(0);
}

TEST(CanvasOverlayHitTest, ADoubleClickedStickyNoteIsEditedLiveUntilAClickOnEmptyCanvas) {
  // At zoom 1 and zoomed out; the note's centre is at view (400, 300) either way.
  for (const double zoom : {1.0, 0.75}) {
    OverlayHostFixture fx;
    CanvasCard note = overlayCard(CardKind::stickyNote, 400, 300, 200, 200);
    note.metadata.scriptText = QStringLiteral("Cut to the boat");
    fx.state.setCards({fx.a, note});
    fx.state.setViewportZoom(zoom);
    // The offset keeps the note's centre in place. At zoom 0.75 it is (100, 75), and 100 + 0.75 *
    // 400 = 400, 75 + 0.75 * 300 = 300.
    fx.state.setViewportOffset(QPointF(400 - 400 * zoom, 300 - 300 * zoom));
    fx.host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fx.host.get()));
    // A widget has keyboard focus only in the active window, and the editor's focus is checked
    // below.
    fx.host->activateWindow();
    QWindow* window = fx.host->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(400, 300));
    fx.settle();
    ASSERT_EQ(fx.state.editingCardID(), note.id) << zoom;
    auto* view = fx.host->overlayContainer()->entryView(note.id);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry().size(), QSize(200 * zoom, 200 * zoom));
    auto* face = dynamic_cast<StickyNoteCardView*>(view->face());
    ASSERT_TRUE(face && face->editor());
    EXPECT_TRUE(face->isVisible()) << "the edited note is a live view, not a drawing";
    // A card that is not edited is laid out at render size and drawn scaled; the edited note has a
    // real editor in it, so its layout has to match the screen, 150 × 150 at zoom 0.75.
    EXPECT_EQ(face->size(), view->size()) << "laid out at its screen size";
    EXPECT_TRUE(face->editor()->hasFocus());
    EXPECT_EQ(face->editor()->horizontalScrollBar()->value(), 0) << zoom << ": the text starts in view";
    // Ctrl+End puts the cursor after the last character, so the typed mark is added at the end.
    QTest::keyClick(face->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(face->editor(), QStringLiteral("!"));
    fx.settle();
    EXPECT_EQ(fx.state.card(note.id)->metadata.scriptText, QStringLiteral("Cut to the boat!"));
    // Typing changes the card, and the entry with it. The same face has to stay, since a new one
    // would bring a new editor without the cursor.
    EXPECT_EQ(fx.host->overlayContainer()->entryView(note.id)->face(), face) << "typing keeps the editor";

    // Neither card reaches this point at either zoom, so the click lands on empty canvas. It ends
    // the editing, and the note loses its live view.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(750, 50));
    fx.settle();
    EXPECT_FALSE(fx.state.editingCardID());
    EXPECT_FALSE(fx.host->overlayContainer()->entryView(note.id));
    QTest::qWait(0);
  }
}

// The edited note's editor takes the keyboard as the editing begins where the note is in sight, and keeps it while
// its face is built anew. Out of sight (its canvas on screen but hidden from assistive technology, as the editor's
// section out of sight is), a note whose editing begins or whose face is built anew leaves the keyboard where it is,
// also once it is in sight again. Tab out of the editor ends the editing.
TEST(CanvasCardOverlayContainer, AnEditedNoteTakesTheKeyboardOnlyWhereItIsInSight) {
  OverlayHostFixture fx;
  CanvasCard note = overlayCard(CardKind::stickyNote, 400, 300, 200, 200);
  fx.state.setCards({fx.a, note});
  // Holds the keyboard at the start, so a note that wrongly takes it is seen by the change of
  // focus.
  auto* elsewhere = new QLineEdit(fx.host.get());
  elsewhere->setGeometry(0, 0, 60, 20);
  fx.host->show();
  fx.host->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fx.host.get()));
  elsewhere->setFocus(Qt::OtherFocusReason);
  CanvasCardOverlayContainer* container = fx.host->overlayContainer();
  // Looks the face up on each call, because a pass may replace it and a kept pointer would dangle.
  // Gives null when the note has no live view.
  const auto face = [&]() -> StickyNoteCardView* {
    CanvasOverlayEntryView* view = container->entryView(note.id);
    return view ? dynamic_cast<StickyNoteCardView*>(view->face()) : nullptr;
  };
  const auto settle = [&] {
    fx.pass();
    fx.settle();
  };

  // Hidden before the editing begins, because the moment at which editing starts is when the note
  // would take the keyboard.
  VornFoundation::setAccessibilityHidden(container, true);
  fx.state.setEditingCardID(note.id);
  settle();
  ASSERT_TRUE(face() && face()->editor());
  EXPECT_EQ(QApplication::focusWidget(), elsewhere) << "a note out of sight took the keyboard as its editing began";
  // A QPointer turns null when its widget is destroyed, which proves that selecting the note
  // replaced the face instead of changing it.
  const QPointer<StickyNoteCardView> built = face();
  fx.state.setSelectedCardIDs({note.id});
  settle();
  ASSERT_TRUE(built.isNull() && face()) << "the face was not built anew";
  EXPECT_EQ(QApplication::focusWidget(), elsewhere) << "a note out of sight took the keyboard as it was built anew";
  VornFoundation::setAccessibilityHidden(container, false);
  fx.state.setSelectedCardIDs({});
  settle();
  EXPECT_EQ(QApplication::focusWidget(), elsewhere) << "the note took the keyboard as it came in sight";

  // In sight: the editing begins with the keyboard, which stays through a new face.
  fx.state.setEditingCardID(std::nullopt);
  settle();
  fx.state.setEditingCardID(note.id);
  settle();
  ASSERT_TRUE(face() && face()->editor());
  EXPECT_TRUE(face()->editor()->hasFocus());
  // The selection makes the pass build a new face with a new editor, so the focus has to be handed
  // on from the old editor to the new one.
  fx.state.setSelectedCardIDs({note.id});
  settle();
  ASSERT_TRUE(face() && face()->editor());
  EXPECT_TRUE(face()->editor()->hasFocus()) << "the keyboard left the note as its face was built anew";

  // Tab has to move the focus out of the whole container, not just to another widget of the note,
  // and end the editing with it.
  QTest::keyClick(face()->editor(), Qt::Key_Tab);
  settle();
  EXPECT_FALSE(container->isAncestorOf(QApplication::focusWidget()));
  EXPECT_FALSE(fx.state.editingCardID()) << "Tab left the note still edited";
}

}  // namespace
}  // namespace vorn
