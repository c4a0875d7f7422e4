/*
 * Drives the real preview pane widget in a host of fixed size and checks what it shows and what it
 * reports. Options go in through the constructor and setOptions; chosen presets and frame changes
 * come back through callbacks that the fixture records, and the frame is also written to the
 * canvas state. Each test plays the owner, handing changed options back itself, so it can tell a
 * change made by the user from one made by the owner. Moves and resizes are called directly
 * instead of being simulated with the mouse.
 */
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "canvas/preview/FloatingPreviewIconButton.h"
#include "canvas/preview/FloatingPreviewPane.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/view/canvas/MovablePreviewPane.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn::test {
namespace {

using Size = EditorInterfaceFlags::CanvasPreviewSize;

// A composition pane of a 16:9 project in a 1000 × 700 host without insets.
class MovablePreviewPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(1000, 700);
    // Owned by the host as its child, so the fixture never deletes it; the member is a plain
    // pointer to it.
    pane = new MovablePreviewPane(options(Size::large), &host);
    pane->setGeometry(host.rect());
    host.show();
  }

  // Builds a complete set each time, so a test changes one field and leaves the others equal to
  // what the pane already has.
  MovablePreviewPaneOptions options(Size size) {
    MovablePreviewPaneOptions made;
    made.canvasState = &canvas;
    made.cardSession = &session;
    made.projectResolution = {1920, 1080};
    made.previewSize = size;
    made.overlaySpace = &host;
    made.onPreviewSizeChange = [this](Size chosen) { sizeChanges.push_back(chosen); };
    made.onFrameChange = [this](const QRectF& frame) { frames.push_back(frame); };
    return made;
  }

  // The pane reports its removal when the host takes it down: what it reports into outlives the host.
  CanvasState canvas;
  FloatingPreviewCardSession session;
  std::vector<Size> sizeChanges;
  std::vector<QRectF> frames;
  QWidget host;
  MovablePreviewPane* pane = nullptr;
};

TEST_F(MovablePreviewPaneTest, TheLargePresetFillsTheHostAndIsPublished) {
  EXPECT_DOUBLE_EQ(pane->paneWidth(), 976);
  EXPECT_DOUBLE_EQ(*pane->paneHeight(), 585);
  EXPECT_EQ(pane->position(), QSizeF(0, 0));
  EXPECT_EQ(canvas.floatingPreviewFrameInCanvas, QRectF(12, 12, 976, 585));
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), QRectF(12, 12, 976, 585));
}

TEST_F(MovablePreviewPaneTest, TheSizeToggleAppliesSmallAndCallsBackOnce) {
  pane->innerPane()->sizeToggle()->click();
  ASSERT_EQ(sizeChanges.size(), 1u);
  EXPECT_EQ(sizeChanges.front(), Size::small);
  EXPECT_DOUBLE_EQ(pane->paneWidth(), 320);
  EXPECT_FALSE(pane->paneHeight().has_value()) << "the inner pane picks its own height";

  // The owner stores the preset and hands it back: nothing more is reported.
  pane->setOptions(options(Size::small));
  // Reporting the preset again here would make the owner and the pane answer each other without
  // end.
  EXPECT_EQ(sizeChanges.size(), 1u);
}

TEST_F(MovablePreviewPaneTest, APresetFromTheOwnerAppliesWithoutCallingBack) {
  pane->setOptions(options(Size::small));
  EXPECT_DOUBLE_EQ(pane->paneWidth(), 320);
  pane->setOptions(options(Size::large));
  EXPECT_DOUBLE_EQ(pane->paneWidth(), 976);
  EXPECT_TRUE(sizeChanges.empty());
}

TEST_F(MovablePreviewPaneTest, AnInsetChangeReappliesTheLargePresetAfterAResize) {
  // Dragging right narrows the pane, as its handle is on the leading side.
  pane->resizeBy({100, 0});
  pane->endResize();
  EXPECT_LT(pane->paneWidth(), 976);
  auto narrower = options(Size::large);
  narrower.trailingInset = 300;
  pane->setOptions(narrower);
  // The new inset discards the manual size and fits the preset again: 1000 - 300 - 24 = 676 wide
  // and 676 × 9/16 + 36 = 416.25 high.
  EXPECT_DOUBLE_EQ(pane->paneWidth(), 676);
  EXPECT_DOUBLE_EQ(*pane->paneHeight(), 416.25);
  EXPECT_TRUE(sizeChanges.empty()) << "a resize or a refit never changes the preset";
}

TEST_F(MovablePreviewPaneTest, AMoveStopsAtTheMarginsAndAtTheAnchor) {
  pane->setOptions(options(Size::small));
  // Read from the pane because the small preset fixes only the width; the inner pane determines
  // the height.
  const double height = pane->paneRect().height();
  pane->moveBy({-5000, 5000});
  // The limit must hold during the drag too, not just once endMove stores the position.
  EXPECT_EQ(pane->paneRect().topLeft(), QPointF(12, 700 - 12 - height)) << "while dragging";
  pane->endMove({-5000, 5000});
  EXPECT_EQ(pane->paneRect().topLeft(), QPointF(12, 700 - 12 - height)) << "after the drag";
  pane->moveBy({9000, -9000});
  pane->endMove({9000, -9000});
  EXPECT_EQ(pane->position(), QSizeF(0, 0));
}

TEST_F(MovablePreviewPaneTest, AnotherCardGetsAFreshInnerPaneAndKeepsThePlace) {
  pane->setOptions(options(Size::small));
  pane->endMove({-100, 40});
  // Kept only to compare addresses. It must not be dereferenced after the options change below,
  // which replaces the inner pane.
  FloatingPreviewPane* composition = pane->innerPane();
  auto withCard = options(Size::small);
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::image;
  withCard.card = card;
  pane->setOptions(withCard);
  EXPECT_NE(pane->innerPane(), composition);
  EXPECT_EQ(pane->position(), QSizeF(-100, 40));
  EXPECT_DOUBLE_EQ(pane->paneWidth(), 320);
}

TEST_F(MovablePreviewPaneTest, RemovalPublishesTheZeroRectangle) {
  // Makes sure a real frame was published first; otherwise the zero rectangle below would prove
  // nothing.
  ASSERT_FALSE(canvas.floatingPreviewFrameInCanvas.isNull());
  // Deleting a child also removes it from its parent, so the host does not delete it a second time
  // at teardown.
  delete pane;
  EXPECT_EQ(canvas.floatingPreviewFrameInCanvas, QRectF());
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), QRectF());
}

TEST_F(MovablePreviewPaneTest, TheResizeHandleSitsOnTheBottomLeadingCornerWithItsCursor) {
  const QRect box = pane->paneRect().toAlignedRect();
  // QRect::bottom() is top + height - 1, hence the + 1. For the pane at 12 with height 585,
  // bottom() is 596 and the handle starts at 569, so both end on the same row.
  EXPECT_EQ(pane->resizeHandle()->geometry(), QRect(box.left(), box.bottom() + 1 - 28, 28, 28));
  // The strip leaves the last 100 of the pane's width free and is as high as the composition's
  // chrome, 36.
  EXPECT_EQ(pane->moveStrip()->geometry(), QRect(box.left(), box.top(), box.width() - 100, 36));
  EXPECT_EQ(pane->resizeHandle()->cursor().hotSpot(), QPoint(5, 19));
  EXPECT_EQ(pane->resizeHandle()->accessibleName(), QStringLiteral("Resize preview"));
}

TEST_F(MovablePreviewPaneTest, TheEmptyHostLeavesThePointerToTheCanvas) {
  const QRect paneBox = pane->paneRect().toAlignedRect();
  EXPECT_TRUE(pane->mask().contains(paneBox.center()));
  // The widget covers the whole host, so without a mask it would take clicks meant for the canvas.
  // This point lies left of the 12 margin and below the pane.
  EXPECT_FALSE(pane->mask().contains(QPoint(4, 690)));
}

}  // namespace
}  // namespace vorn::test
