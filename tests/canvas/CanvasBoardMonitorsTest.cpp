/*
 * Sends wheel and middle-button events to a board's native window and reads back the pan amounts
 * that the board queues in CanvasState. Since the events enter at the window, the board has to
 * decide for each one whether the canvas, a child widget or the chrome gets it. That decision
 * depends on earlier events: a scroll begun on the canvas stays captured, and so does a middle
 * drag, so the order of calls in a test is part of what it checks.
 */
#include "canvas/board/CanvasBoard.h"
#include "design/interaction/EventShield.h"
#include "editor/CanvasState.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// An 800 × 600 board on its own window with an inner scroller at the top right and a tool rail along
// its left edge; events are sent to the window, as the platform delivers them.
struct MonitorFixture {
  CanvasState state;
  CanvasBoard board{state, {}};
  QScrollArea* scroller = nullptr;

  MonitorFixture() {
    board.resize(800, 600);
    scroller = new QScrollArea(&board);
    scroller->setGeometry(600, 0, 200, 200);
    auto* rail = new QWidget(&board);
    rail->setGeometry(0, 0, 50, 600);
    // The rail is a plain widget; its frame in the state is what marks this strip as chrome for
    // the board.
    state.toolRailFrameInCanvas = QRectF(rail->geometry());
    board.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&board));
  }

  QWindow* window() const { return board.windowHandle(); }
  void scroll(const QPointF& at, const QPoint& pixels = QPoint(0, -20)) {
    // The angle delta is three times the pixel delta, so an expected pan of -20 and not -60 shows
    // that the pixels are counted.
    QWheelEvent event(at, board.mapToGlobal(at), pixels, pixels * 3, Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate,
                      false);
    QApplication::sendEvent(window(), &event);
  }
  void middle(QEvent::Type type, const QPointF& at) {
    // Qt separates the button that caused an event from those still held: a move has no cause but
    // holds the middle button, a release names it and holds none.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MiddleButton;
    QMouseEvent event(type, at, board.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(window(), &event);
  }
};

TEST(CanvasBoardMonitors, AnInnerScrollerScrollsItselfUnlessTheCanvasHoldsTheScroll) {
  MonitorFixture fx;
  fx.scroll(QPointF(700, 100));
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, 0)) << "the scroller takes it";
  EXPECT_FALSE(fx.board.isScrollCaptured());

  fx.scroll(QPointF(400, 300));
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, -20));
  EXPECT_TRUE(fx.board.isScrollCaptured());
  fx.scroll(QPointF(700, 100));
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, -40)) << "the captured scroll keeps panning over it";

  fx.scroll(QPointF(20, 300));
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, -40)) << "the tool rail is chrome";
}

TEST(CanvasBoardMonitors, AShieldedScrollReleasesTheCapture) {
  MonitorFixture fx;
  fx.scroll(QPointF(400, 300));
  ASSERT_TRUE(fx.board.isScrollCaptured());
  // The shield spans (300, 200) to (500, 400), so the same point that started the capture now lies
  // under it.
  auto* shield = new VornFoundation::EventShield({}, &fx.board);
  shield->setGeometry(300, 200, 200, 200);
  shield->show();
  fx.scroll(QPointF(400, 300));
  EXPECT_FALSE(fx.board.isScrollCaptured());
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, -20)) << "the shield's scroll is not the canvas's";
}

TEST(CanvasBoardMonitors, AMiddleDragPansOnlyWhenItStartsOnTheCanvas) {
  MonitorFixture fx;
  fx.middle(QEvent::MouseButtonPress, QPointF(20, 300));
  EXPECT_FALSE(fx.board.isMiddleMousePanning()) << "a press on the tool rail is not taken";
  fx.middle(QEvent::MouseButtonRelease, QPointF(20, 300));

  fx.middle(QEvent::MouseButtonPress, QPointF(300, 300));
  EXPECT_TRUE(fx.board.isMiddleMousePanning());
  fx.middle(QEvent::MouseMove, QPointF(330, 310));
  // The moves add up from the press at (300, 300): (30, 10) and then (-310, 10) make (-280, 20),
  // although the last point is on the rail.
  fx.middle(QEvent::MouseMove, QPointF(20, 320));
  EXPECT_EQ(fx.state.pendingPanDelta, QSizeF(-280, 20)) << "once panning it follows the pointer anywhere";
  fx.middle(QEvent::MouseButtonRelease, QPointF(20, 320));
  EXPECT_FALSE(fx.board.isMiddleMousePanning());
}

}  // namespace
}  // namespace vorn
