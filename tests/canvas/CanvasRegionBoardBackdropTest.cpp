/*
 * Hands lists of boards to a backdrop reconciler and reads back the layers it mounted, looked up
 * by board id. A pass takes the boards, the selected id, the active id and the zoom, and the tests
 * check the styling, geometry, visibility and order that result. The reconciler keeps its layers
 * between passes, so tests about change run two or more passes on one fixture. The recording host
 * counts layer changes, which lets a test tell a pass that did nothing from one that rewrote the
 * same values.
 */
#include "canvas/layers/CanvasRegionBoardBackdropReconciler.h"

#include "RecordingLayerHost.h"
#include "model/JsonCoding.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Each call makes a new id, so two boards with equal geometry still count as different ones. To
// test a changed board, copy an existing one so that its id stays the same. Sizes pass through
// unchecked, negative ones included.
CanvasRegionBoard backdropBoard(double x, double y, double width, double height) {
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  board.title = QStringLiteral("Board");
  board.worldOrigin = WorldPoint{x, y};
  board.worldSize = WorldSize{width, height};
  return board;
}

QColor backdropAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Member order matters: the host and the reconciler are initialised from boardsLayer, so it has to
// be declared before them.
struct BackdropFixture {
  std::shared_ptr<Layer> boardsLayer = std::make_shared<Layer>();
  RecordingLayerHost host{boardsLayer};
  CanvasRegionBoardBackdropReconciler reconciler{boardsLayer};
};

TEST(CanvasRegionBoardBackdrop, StylesBoardsBySelectionAndActivity) {
  struct Case {
    const char* name;
    bool selected;
    bool active;
    QColor color;
    double fillAlpha;
    double strokeAlpha;
    double width;
  };
  const QColor selectedColor = CanvasRegionBoardBackdropReconciler::selectedBoardColor();
  const QColor plainColor = CanvasRegionBoardBackdropReconciler::boardColor();
  // Selection decides the colour and the fill, while either flag is enough for the strong stroke
  // and the wider line.
  const Case cases[] = {
      {"selected", true, false, selectedColor, 0.07, 0.92, 1.5},
      {"selected and active", true, true, selectedColor, 0.07, 0.92, 1.5},
      {"active", false, true, plainColor, 0.045, 0.92, 1.5},
      {"neither", false, false, plainColor, 0.045, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackdropFixture fixture;
    const CanvasRegionBoard board = backdropBoard(10, 20, 400, 300);
    // At zoom 2 every on-screen size is halved in world units.
    fixture.reconciler.reconcile({board}, c.selected ? std::optional(board.id) : std::nullopt,
                                 c.active ? std::optional(board.id) : std::nullopt, 2);
    const auto layer = fixture.reconciler.mountedLayer(board.id);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->fillColor(), backdropAlpha(c.color, c.fillAlpha));
    EXPECT_EQ(layer->strokeColor(), backdropAlpha(c.color, c.strokeAlpha));
    // Widths in the table are on-screen sizes: 1.5 becomes 0.75 at zoom 2, and 1.0 becomes 0.5.
    EXPECT_DOUBLE_EQ(layer->lineWidth(), c.width / 2);
    EXPECT_EQ(layer->lineDashPattern(), (QList<double>{3.5, 2.5}));
    EXPECT_EQ(layer->name(), QStringLiteral("canvas-region-board-") + uuidText(board.id));
    // The frame stays in world units, so zoom 2 leaves it at the board's own origin and size.
    EXPECT_EQ(layer->frame(), QRectF(10, 20, 400, 300));
    EXPECT_FALSE(layer->isHidden());
  }
}

TEST(CanvasRegionBoardBackdrop, HidesBoardsAtOnePointOnScreenAndClampsTheZoom) {
  struct Case {
    const char* name;
    double width;
    double zoom;
    bool hidden;
  };
  // Width times zoom decides: 4 * 0.25 is exactly 1 and hides, 4.01 * 0.25 is 1.0025 and shows.
  // The last two rows bracket the smallest zoom: 5000 must come to at most one point and 20000 to
  // more, so it lies above 0.00005 and no higher than 0.0002.
  const Case cases[] = {
      {"exactly one point wide", 4, 0.25, true},
      {"slightly wider", 4.01, 0.25, false},
      {"zero zoom counts as the smallest zoom", 5000, 0, true},
      {"negative zoom counts as the smallest zoom", 20000, -3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackdropFixture fixture;
    // The height is large enough to stay above one point at any of these zooms, which leaves the
    // width to decide.
    const CanvasRegionBoard board = backdropBoard(0, 0, c.width, 40000);
    fixture.reconciler.reconcile({board}, std::nullopt, std::nullopt, c.zoom);
    const auto layer = fixture.reconciler.mountedLayer(board.id);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->isHidden(), c.hidden);
    // Dividing by an unclamped zoom of 0 would give an infinite line width.
    EXPECT_TRUE(std::isfinite(layer->lineWidth()));
  }
}

TEST(CanvasRegionBoardBackdrop, DrawsANegativeSizeOverItsNormalisedRectangle) {
  BackdropFixture fixture;
  const CanvasRegionBoard board = backdropBoard(100, 100, -40, -60);
  fixture.reconciler.reconcile({board}, std::nullopt, std::nullopt, 1);
  const auto layer = fixture.reconciler.mountedLayer(board.id);
  // The origin moves to the smaller corner, 100 - 40 = 60 and 100 - 60 = 40, and the size turns
  // positive. The path starts at 0, 0 because it is relative to the frame.
  EXPECT_EQ(layer->frame(), QRectF(60, 40, 40, 60));
  EXPECT_EQ(layer->path().boundingRect(), QRectF(0, 0, 40, 60));
  // A raw width of -40 would fall under the one-point limit, so visibility has to be judged on the
  // normalised size.
  EXPECT_FALSE(layer->isHidden());
}

TEST(CanvasRegionBoardBackdrop, LeavesLayersAloneWhenNothingDrawnChanged) {
  BackdropFixture fixture;
  const CanvasRegionBoard a = backdropBoard(0, 0, 200, 100);
  const CanvasRegionBoard b = backdropBoard(300, 0, 200, 100);
  fixture.reconciler.reconcile({a, b}, a.id, std::nullopt, 1);
  // Shows that the counter does record mounting; without this the zero counts below would prove
  // nothing.
  ASSERT_GT(fixture.host.changes, 0);

  // The copy keeps the id and the geometry, so it maps to the layer already mounted for a.
  CanvasRegionBoard renamed = a;
  renamed.title = QStringLiteral("Renamed");
  renamed.memberCardIDs = {QUuid::createUuid()};
  struct Case {
    const char* name;
    QList<CanvasRegionBoard> boards;
  };
  const Case cases[] = {{"the same boards again", {a, b}}, {"a renamed board with new members", {renamed, b}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.host.changes = 0;
    fixture.reconciler.reconcile(c.boards, a.id, std::nullopt, 1);
    EXPECT_EQ(fixture.host.changes, 0);
  }
}

TEST(CanvasRegionBoardBackdrop, ReordersTheSameLayersForANewOrder) {
  BackdropFixture fixture;
  const CanvasRegionBoard a = backdropBoard(0, 0, 200, 100);
  const CanvasRegionBoard b = backdropBoard(300, 0, 200, 100);
  fixture.reconciler.reconcile({a, b}, std::nullopt, std::nullopt, 1);
  // Kept from before the reorder, so the comparisons below show that the layers were moved and not
  // rebuilt.
  const auto layerA = fixture.reconciler.mountedLayer(a.id);
  const auto layerB = fixture.reconciler.mountedLayer(b.id);

  fixture.reconciler.reconcile({b, a}, std::nullopt, std::nullopt, 1);
  ASSERT_EQ(fixture.boardsLayer->sublayers().size(), 2u);
  EXPECT_EQ(fixture.boardsLayer->sublayers()[0], layerB);
  EXPECT_EQ(fixture.boardsLayer->sublayers()[1], layerA);
  EXPECT_EQ(fixture.reconciler.mountedOrder(), (QList<QUuid>{b.id, a.id}));

  // An empty list unmounts everything, and looking up a board that is gone gives null.
  fixture.reconciler.reconcile({}, std::nullopt, std::nullopt, 1);
  EXPECT_TRUE(fixture.boardsLayer->sublayers().empty());
  EXPECT_TRUE(fixture.reconciler.mountedOrder().isEmpty());
  EXPECT_FALSE(fixture.reconciler.mountedLayer(a.id));
}

}  // namespace
}  // namespace vorn
