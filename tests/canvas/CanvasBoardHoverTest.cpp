/*
 * Checks which cursor the board shows and which card or title it marks as hovered as the pointer
 * moves, and how the tool cursors are made. The board tests send pointer moves through
 * HoverFixture to the native window, then read the board's cursor and the hover held by the canvas
 * state. A counter installed as an event filter tells one cursor change from repeated ones. The
 * last tests need no board and call the cursor factories directly.
 */
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasToolCursors.h"
#include "design/interaction/EventShield.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Tool = CanvasState::CanvasTool;

// Counts the cursor changes of the board, so a test can tell a cursor set once from one set on every move.
class HoverCursorChangeCounter : public QObject {
 public:
  int changes = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only counts: the base class returns false, so the event still reaches the board.
    if (event->type() == QEvent::CursorChange) ++changes;
    return QObject::eventFilter(watched, event);
  }
};

// An 800 × 600 board at zoom 1 and offset (0, 0), so screen points are world points: a card spans
// 50…150 × 50…150, a titled region board 400…700 × 100…300, and a tool rail covers x 0…30.
struct HoverFixture {
  CanvasState state;
  CanvasCard card;
  CanvasRegionBoard region;
  std::unique_ptr<CanvasBoard> board;
  HoverCursorChangeCounter counter;

  HoverFixture() {
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.kind = CardKind::image;
    card.worldPosition = WorldPoint{100, 100};
    card.worldSize = WorldSize{100, 100};
    state.setCards({card});
    region.id = QUuid::createUuid();
    region.title = QStringLiteral("Opening");
    region.worldOrigin = WorldPoint{400, 100};
    region.worldSize = WorldSize{300, 200};
    state.setRegionBoards({region});
    // Set by hand, as no real rail exists here; the board takes this rectangle as chrome.
    state.toolRailFrameInCanvas = QRectF(0, 0, 30, 600);
    board = std::make_unique<CanvasBoard>(state, CanvasBoard::Options{});
    board->resize(800, 600);
    board->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    // Installed last, so cursor changes made while the board was built and shown are not counted.
    board->installEventFilter(&counter);
  }

  // A pointer move with no button, sent to the window as the platform delivers it.
  void hover(const QPointF& at) {
    QMouseEvent event(QEvent::MouseMove, at, board->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    // Going through the window lets Qt pick the widget under the pointer, so a child lying over
    // the board can take the move. The window handle exists only once the board has been shown.
    QApplication::sendEvent(board->windowHandle(), &event);
  }
  // Asks the state for the rectangle, so the tests do not depend on where or how large a title is
  // laid out.
  QPointF titlePoint() const { return state.regionBoardTitleRect(region).center(); }
  Qt::CursorShape shape() const { return board->cursor().shape(); }
};

TEST(CanvasBoardHover, ARegionBoardTitleShowsTheIBeamAndLeavingItTheArrowOnce) {
  HoverFixture fx;
  fx.hover(fx.titlePoint());
  EXPECT_EQ(fx.shape(), Qt::IBeamCursor);
  EXPECT_EQ(fx.state.hoveredRegionBoardTitleID(), fx.region.id);
  EXPECT_FALSE(fx.state.interactionStore().hoveredCardID()) << "a title hides the card under it";

  fx.counter.changes = 0;
  // (300, 500) lies clear of the card, the region board and the rail.
  fx.hover(QPointF(300, 500));
  EXPECT_EQ(fx.shape(), Qt::ArrowCursor);
  EXPECT_FALSE(fx.state.hoveredRegionBoardTitleID());
  const int onLeaving = fx.counter.changes;
  // More than one change event is accepted for leaving; what counts is that the next move adds
  // none.
  EXPECT_GT(onLeaving, 0);
  fx.hover(QPointF(310, 500));
  EXPECT_EQ(fx.counter.changes, onLeaving) << "the arrow is set when the pointer leaves, not on every later move";
}

TEST(CanvasBoardHover, OnlyTheSelectedBoardsHandlesShowTheResizeCursorAndLeavingThemTheArrowOnce) {
  HoverFixture fx;
  // The region board's corner: 400 + 300 across and 100 + 200 down.
  const QPointF bottomRight(700, 300);
  fx.hover(bottomRight);
  EXPECT_EQ(fx.shape(), Qt::ArrowCursor) << "an unselected board has no handles";

  fx.state.setSelectedRegionBoardID(fx.region.id);
  // The same point again: the selection changed without a pointer move, and the cursor is checked
  // after the next one.
  fx.hover(bottomRight);
  EXPECT_EQ(fx.shape(), Qt::SizeFDiagCursor);

  fx.counter.changes = 0;
  fx.hover(QPointF(300, 500));
  EXPECT_EQ(fx.shape(), Qt::ArrowCursor);
  const int onLeaving = fx.counter.changes;
  EXPECT_GT(onLeaving, 0);
  fx.hover(QPointF(310, 500));
  EXPECT_EQ(fx.counter.changes, onLeaving);
}

TEST(CanvasBoardHover, TracksTheCursorPointAndTheHoveredCardUntilAShieldCoversThePointer) {
  HoverFixture fx;
  fx.hover(QPointF(120, 80));
  EXPECT_EQ(fx.state.cursorScreenPoint, QPointF(120, 80));
  EXPECT_EQ(fx.state.interactionStore().hoveredCardID(), fx.card.id);

  // x 15 is on the rail and outside the card, which starts at 50, yet the card stays hovered.
  fx.hover(QPointF(15, 80));
  EXPECT_EQ(fx.state.interactionStore().hoveredCardID(), fx.card.id) << "the chrome keeps the hover";

  // The board owns the shield as its parent. It covers 100…200 × 60…160, which includes the
  // pointer at (120, 80), and needs its own show() because its parent is already visible.
  auto* shield = new VornFoundation::EventShield({}, fx.board.get());
  shield->setGeometry(100, 60, 100, 100);
  shield->show();
  fx.hover(QPointF(120, 80));
  EXPECT_FALSE(fx.state.interactionStore().hoveredCardID());
}

// The canvas state keeps the freehand tools switched off, so only the planning tools reach the board here;
// the marker and eraser cursors are checked at their factory.
TEST(CanvasBoardHover, APlanningToolShowsTheCrosshairOnTheCanvasAndTheArrowOverTheChrome) {
  // A new fixture for each tool, so no cursor or hover is carried over from the one before.
  for (const Tool tool : {Tool::regionBoard, Tool::arrow}) {
    HoverFixture fx;
    fx.state.setActiveTool(tool);
    fx.hover(QPointF(120, 80));
    EXPECT_EQ(fx.shape(), Qt::CrossCursor) << static_cast<int>(tool);
    EXPECT_FALSE(fx.state.interactionStore().hoveredCardID()) << "only the select tool hovers cards";
    fx.hover(QPointF(15, 500));
    EXPECT_EQ(fx.shape(), Qt::ArrowCursor) << static_cast<int>(tool);
  }
}

TEST(CanvasToolCursors, DrawsTheKnownSymbolsOnAThirtyPointImageWithTheirHotSpots) {
  // The glyph box of a 22-point symbol is 26.4 points, centred: its corner lies at 1.8, the tip 2 inside.
  EXPECT_EQ(eraserCursor().hotSpot(), QPoint(15, 15));
  // 1.8 + 2 gives 3.8, which as a whole point is 4.
  EXPECT_EQ(doodleIdleCursor().hotSpot(), QPoint(4, 4));
  EXPECT_EQ(doodleDrawingCursor().hotSpot(), QPoint(4, 4));
  // Taking these addresses relies on the factories returning references to cursors that outlive
  // the call.
  for (const QCursor* cursor : {&eraserCursor(), &doodleIdleCursor(), &doodleDrawingCursor()}) {
    ASSERT_EQ(cursor->shape(), Qt::BitmapCursor);
    // Measured in points, so a pixmap drawn at a higher pixel ratio passes as well.
    EXPECT_EQ(cursor->pixmap().deviceIndependentSize(), QSizeF(kToolCursorSide, kToolCursorSide));
  }
  // White glyph over a dark shadow: the image holds both.
  const QImage image = eraserCursor().pixmap().toImage();
  bool hasWhite = false;
  bool hasShadow = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      hasWhite |= c.alpha() == 255 && c.lightness() == 255;
      // The alpha test matters: a fully transparent pixel can read as black and would otherwise
      // pass for shadow.
      hasShadow |= c.alpha() > 0 && c.lightness() < 40;
    }
  }
  EXPECT_TRUE(hasWhite);
  EXPECT_TRUE(hasShadow);
}

TEST(CanvasToolCursors, AnUnknownSymbolGivesTheArrow) {
  // The arrow is the fallback, so a missing symbol still leaves a usable pointer instead of an
  // empty image.
  EXPECT_EQ(makeToolCursor(QStringLiteral("no.such.symbol"), true).shape(), Qt::ArrowCursor);
}

TEST(CanvasToolCursors, OppositeResizeHandlesShareOneFrameResizeCursor) {
  using H = CanvasRegionBoardResizeHandle;
  // Handles pair up across the centre, as both ends of a diagonal or an axis resize along the same
  // line: top left and bottom right share one shape, top right and bottom left the other diagonal.
  const std::pair<H, Qt::CursorShape> cases[] = {
      {H::topLeft, Qt::SizeFDiagCursor}, {H::bottomRight, Qt::SizeFDiagCursor}, {H::top, Qt::SizeVerCursor},
      {H::bottom, Qt::SizeVerCursor},    {H::topRight, Qt::SizeBDiagCursor},    {H::bottomLeft, Qt::SizeBDiagCursor},
      {H::left, Qt::SizeHorCursor},      {H::right, Qt::SizeHorCursor},
  };
  for (const auto& [handle, shape] : cases)
    EXPECT_EQ(regionBoardResizeCursor(handle), shape) << static_cast<int>(handle);
}

}  // namespace
}  // namespace vorn
