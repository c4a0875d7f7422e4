/*
 * Drives the zoom bar of a real, shown board by mouse and reads the outcome from the canvas state
 * that the board was built on. Button clicks change the zoom and offset there, and the percentage
 * label follows. The fixture fixes the board at 800 by 600, which the expected centre (400, 300)
 * and the corner positions rest on.
 */
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasZoomControls.h"
#include "editor/CanvasState.h"
#include "media/HardwareProfile.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Instant camera changes: at critical pressure the effects budget is zero.
struct InstantEffects {
  InstantEffects() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  ~InstantEffects() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
};

struct ZoomBarFixture {
  // Declared first, so the pressure is critical before the board exists and returns to nominal
  // after the board is gone.
  InstantEffects effects;
  CanvasState state;
  CanvasBoard board{state, [] {
                      CanvasBoard::Options options;
                      options.showsZoomControls = true;
                      options.trailingChromeInset = 40;
                      return options;
                    }()};

  ZoomBarFixture() {
    board.resize(800, 600);
    board.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&board));
  }
  QAbstractButton* button(const char* name) const {
    return board.findChild<QAbstractButton*>(QString::fromLatin1(name));
  }
};

TEST(CanvasZoomControls, StepsAboutTheCentreAndShowTheTruncatedPercentage) {
  ZoomBarFixture fx;
  CanvasZoomControlsBar* bar = fx.board.zoomControls();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->objectName(), QStringLiteral("canvas.zoom.controls"));
  QAbstractButton* actual = fx.button("canvas.zoom.actualSize");
  ASSERT_TRUE(actual);
  EXPECT_EQ(actual->text(), QStringLiteral("100%"));
  // Screen to world is (point - offset) / zoom; the same world point must still be under the
  // centre after both steps.
  const QPointF centreWorld = (QPointF(400, 300) - fx.state.viewportOffset()) / fx.state.viewportZoom();

  QTest::mouseClick(fx.button("canvas.zoom.in"), Qt::LeftButton);
  EXPECT_EQ(actual->text(), QStringLiteral("110%"));
  QTest::mouseClick(fx.button("canvas.zoom.out"), Qt::LeftButton);
  EXPECT_EQ(actual->text(), QStringLiteral("99%")) << "0.99 truncates, the steps are not reciprocal";
  const QPointF centreAfter = (QPointF(400, 300) - fx.state.viewportOffset()) / fx.state.viewportZoom();
  EXPECT_NEAR(centreAfter.x(), centreWorld.x(), 1e-9);
  EXPECT_NEAR(centreAfter.y(), centreWorld.y(), 1e-9);

  QTest::mouseClick(actual, Qt::LeftButton);
  EXPECT_EQ(fx.state.viewportZoom(), 1);
  EXPECT_EQ(actual->text(), QStringLiteral("100%"));
}

TEST(CanvasZoomControls, FitWithoutCardsChangesNothing) {
  ZoomBarFixture fx;
  fx.state.setViewport(QPointF(12, 34), 0.5);
  QTest::mouseClick(fx.button("canvas.zoom.fit"), Qt::LeftButton);
  EXPECT_EQ(fx.state.viewportOffset(), QPointF(12, 34));
  EXPECT_EQ(fx.state.viewportZoom(), 0.5);

  CanvasCard card;
  card.id = QUuid::createUuid();
  card.worldPosition = WorldPoint{1000, 1000};
  card.worldSize = WorldSize{200, 100};
  fx.state.setCards({card});
  QTest::mouseClick(fx.button("canvas.zoom.fit"), Qt::LeftButton);
  // World to screen is offset + point * zoom. The card's position is its centre, so it must land
  // at (400, 300) whatever zoom the fit chose.
  const QPointF cardOnScreen = fx.state.viewportOffset() + QPointF(1000, 1000) * fx.state.viewportZoom();
  EXPECT_NEAR(cardOnScreen.x(), 400, 1e-6) << "the card is centred";
  EXPECT_NEAR(cardOnScreen.y(), 300, 1e-6);
}

TEST(CanvasZoomControls, SitsInTheCornerReportsItsFrameAndKeepsDragsToItself) {
  ZoomBarFixture fx;
  CanvasZoomControlsBar* bar = fx.board.zoomControls();
  const QRect geometry = bar->geometry();
  // QRect::right() is left + width - 1, so adding 1 gives the real edge: 800 - 40 of trailing
  // inset - 12 of margin = 748, and 588 at the bottom.
  EXPECT_EQ(geometry.right() + 1, 800 - 40 - 12);
  EXPECT_EQ(geometry.bottom() + 1, 600 - 12);
  EXPECT_EQ(fx.state.zoomControlsFrameInCanvas, QRectF(geometry));
  EXPECT_TRUE(fx.board.chromeExclusionRects().contains(QRectF(geometry)));

  const QPointF offset = fx.state.viewportOffset();
  // A drag along the bar, starting in its corner, must reach neither the board's panning nor its
  // marquee selection.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseMove(bar, QPoint(bar->width() - 2, 2));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 2, 2));
  EXPECT_EQ(fx.state.viewportOffset(), offset);
  EXPECT_FALSE(fx.state.marqueeRect());
}

}  // namespace
}  // namespace vorn
