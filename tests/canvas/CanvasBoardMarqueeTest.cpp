#include "canvas/board/CanvasBoard.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

CanvasCard marqueeCard(double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = CardKind::image;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{100, 100};
  return card;
}

// Three cards on an 800 × 600 board at zoom 1 and offset (0, 0), so screen points are world points:
// a spans x 50…150, b 250…350 (both y 50…150), c sits at (600, 400). A region board lies at 400…700 × 0…200.
struct MarqueeFixture {
  CanvasState state;
  CanvasCard a = marqueeCard(100, 100);
  CanvasCard b = marqueeCard(300, 100);
  CanvasCard c = marqueeCard(600, 400);
  std::unique_ptr<CanvasBoard> board;

  MarqueeFixture() {
    state.setCards({a, b, c});
    CanvasRegionBoard region;
    region.id = QUuid::createUuid();
    region.worldOrigin = WorldPoint{400, 0};
    region.worldSize = WorldSize{300, 200};
    state.setRegionBoards({region});
    board = std::make_unique<CanvasBoard>(state, CanvasBoard::Options{});
    board->resize(800, 600);
    board->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(board.get()));
  }

  // Where the pointer events go: by default the render view on top, which passes presses on the empty
  // canvas to the board. A press on empty canvas while something is selected is the render view's own
  // (it clears the selection there), so the cases that need a selection talk to the board directly.
  QWidget* receiver = nullptr;
  QWidget* target() const { return receiver ? receiver : board->rendererHost()->renderView(); }
  void press(const QPointF& at) { QTest::mousePress(target(), Qt::LeftButton, {}, at.toPoint()); }
  void move(const QPointF& to) {
    QMouseEvent event(QEvent::MouseMove, to, target()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(target(), &event);
  }
  void release(const QPointF& at) {
    QMouseEvent event(QEvent::MouseButtonRelease, at, target()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target(), &event);
  }
  void drag(const QPointF& from, const QPointF& to) {
    press(from);
    move(to);
  }
};

TEST(CanvasBoardMarquee, AShortPressIsAClickThatClearsTheSelection) {
  MarqueeFixture fx;
  fx.receiver = fx.board.get();
  fx.state.setSelectedCardIDs({fx.a.id});
  fx.drag(QPointF(200, 300), QPointF(203.9, 300));
  EXPECT_FALSE(fx.state.marqueeRect()) << "under four points nothing starts";
  EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{fx.a.id});
  fx.release(QPointF(203.9, 300));
  EXPECT_TRUE(fx.state.selectedCardIDs().isEmpty());
}

TEST(CanvasBoardMarquee, ADragPreviewsTouchedCardsAndSelectsThemToTheFront) {
  MarqueeFixture fx;
  fx.drag(QPointF(20, 300), QPointF(20, 304));
  ASSERT_TRUE(fx.state.marqueeRect());
  fx.move(QPointF(320, 120));
  EXPECT_EQ(*fx.state.marqueeRect(), QRectF(20, 120, 300, 180));
  EXPECT_EQ(fx.state.interactionStore().marqueePreviewSelection(), (QSet<QUuid>{fx.a.id, fx.b.id}));
  EXPECT_TRUE(fx.state.selectedCardIDs().isEmpty()) << "only a preview until release";
  fx.release(QPointF(320, 120));
  EXPECT_EQ(fx.state.selectedCardIDs(), (QSet<QUuid>{fx.a.id, fx.b.id}));
  EXPECT_FALSE(fx.state.marqueeRect());
  EXPECT_FALSE(fx.state.interactionStore().marqueePreviewSelection());
  ASSERT_EQ(fx.state.cards().size(), 3);
  EXPECT_EQ(fx.state.cards().front().id, fx.c.id) << "the selection moved to the front";
}

TEST(CanvasBoardMarquee, TheBaselinesKeepWhatWasThere) {
  {
    SCOPED_TRACE("extending keeps the selection");
    MarqueeFixture fx;
    fx.receiver = fx.board.get();
    fx.state.setSelectedCardIDs({fx.c.id});
    fx.state.setExtendSelectionHeld(true);
    fx.drag(QPointF(20, 20), QPointF(160, 160));
    fx.release(QPointF(160, 160));
    EXPECT_EQ(fx.state.selectedCardIDs(), (QSet<QUuid>{fx.a.id, fx.c.id}));
  }
  {
    SCOPED_TRACE("input picking only adds");
    MarqueeFixture fx;
    fx.receiver = fx.board.get();
    fx.state.setSelectedCardIDs({fx.b.id});
    InputSelectionMode mode;
    mode.acceptedInputKinds = {CardKind::image};
    mode.picked = {fx.c.id};
    fx.state.setInputSelection(mode);
    fx.drag(QPointF(20, 20), QPointF(160, 160));
    fx.release(QPointF(160, 160));
    EXPECT_EQ(fx.state.inputSelection()->picked, (QList<QUuid>{fx.c.id, fx.a.id}));
    EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{fx.b.id}) << "picking leaves the selection alone";
  }
}

TEST(CanvasBoardMarquee, APressThatBelongsToSomethingElseStartsNone) {
  struct Case {
    const char* name;
    QPointF start;
  };
  const Case cases[] = {
      {"a card", QPointF(100, 100)}, {"a region board", QPointF(550, 100)}, {"the tool rail", QPointF(10, 500)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarqueeFixture fx;
    fx.state.toolRailFrameInCanvas = QRectF(0, 400, 40, 200);
    fx.state.setSelectedCardIDs({fx.c.id});
    // Sent to the board itself: the render view would take a press on a card or board as its own.
    QTest::mousePress(fx.board.get(), Qt::LeftButton, {}, c.start.toPoint());
    QMouseEvent move(QEvent::MouseMove, c.start + QPointF(60, 60), fx.board->mapToGlobal(c.start + QPointF(60, 60)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(fx.board.get(), &move);
    EXPECT_FALSE(fx.state.marqueeRect());
    QTest::mouseRelease(fx.board.get(), Qt::LeftButton, {}, (c.start + QPointF(60, 60)).toPoint());
    EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{fx.c.id}) << "nothing selected or cleared";
  }
}

}  // namespace
}  // namespace vorn
