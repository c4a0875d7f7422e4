/*
 * Drives a pane divider through drags, hovering, hiding and removal, and checks what reaches the
 * stored size. A movement leaves a pending size, the next display refresh writes it, and a release
 * writes the final one if it differs from what is stored. The harness records the writes so that
 * tests can count them, and refreshes are ticked by hand, so nothing waits for a real display.
 * Override cursors belong to the whole application, so a test that hovers must leave none behind
 * for the next.
 */
#include "editor/workspace/PaneDivider.h"

#include "platform/CanvasDisplayTick.h"
#include "platform/DisplayLink.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// A divider over a stored size that records every write.
struct DividerHarness {
  // The binding's lambdas capture this, so a harness has to stay where it was constructed: moved,
  // its divider would go on using the old object. The divider is declared last and so destroyed
  // first, while size and writes still exist.
  double size = 280;
  std::vector<double> writes;
  std::unique_ptr<PaneDivider> divider;

  explicit DividerHarness(PaneDivider::Axis axis = PaneDivider::Axis::horizontal, bool showsLine = true) {
    divider = std::make_unique<PaneDivider>(axis,
                                            VornFoundation::Binding<double>([this] { return size; },
                                                                            [this](const double& value) {
                                                                              size = value;
                                                                              writes.push_back(value);
                                                                            }),
                                            150, 400, showsLine);
  }

  // Stands for one display refresh. Without a link it does nothing, so a test that depends on the
  // write should know that the tick is running.
  void refresh() {
    if (DisplayLink* link = divider->resizeTick().link()) link->tickManually(0, 0);
  }
};

// Counts the override cursors by popping them, so the stack is empty afterwards. Check the cursor
// itself before calling this, not after.
int dividerTestCursorDepth() {
  int depth = 0;
  while (QGuiApplication::overrideCursor()) {
    QGuiApplication::restoreOverrideCursor();
    ++depth;
  }
  return depth;
}

// Hover is sent as a made-up event straight to the widget, so the result does not depend on where
// the real pointer is.
void dividerTestEnter(QWidget* widget) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(widget, &enter);
}

void dividerTestLeave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
}

TEST(PaneDividerTest, DragsAreClampedToTheBoundsAndGrowAgainstTheDragDirection) {
  struct Case {
    PaneDivider::Axis axis;
    QPointF translation;
    double expected;
  };
  // The size is the start minus the translation across the divider, then clamped to 150 and 400.
  // From 280, 300 up gives 580 and is cut to 400; 300 down gives -20 and is raised to 150; 60
  // right gives 220 on a vertical divider, with the 90 down ignored.
  const std::vector<Case> cases = {
      {PaneDivider::Axis::horizontal, {0, -300}, 400},  // up grows, limited by the maximum
      {PaneDivider::Axis::horizontal, {0, 300}, 150},   // down shrinks, limited by the minimum
      {PaneDivider::Axis::horizontal, {40, -20}, 300},  // only the vertical part counts
      {PaneDivider::Axis::vertical, {-50, 0}, 330},     // left grows a vertical divider
      {PaneDivider::Axis::vertical, {60, 90}, 220},
  };
  for (const Case& c : cases) {
    DividerHarness harness(c.axis);
    harness.divider->dragChanged(c.translation);
    harness.refresh();
    harness.divider->dragEnded(c.translation);
    EXPECT_DOUBLE_EQ(harness.size, c.expected) << c.translation.x() << "," << c.translation.y();
    EXPECT_FALSE(harness.divider->isDragging());
  }
}

TEST(PaneDividerTest, CrossedBoundsLetTheMinimumWin) {
  DividerHarness harness;
  // The minimum is now 300 and the maximum 200. The drag asks for 780; the maximum alone would
  // give 200, but the minimum has the last word. There is no dragChanged before it, so a release
  // by itself has to count as a whole drag.
  harness.divider->setBounds(300, 200);
  harness.divider->dragEnded({0, -500});
  EXPECT_DOUBLE_EQ(harness.size, 300);
}

TEST(PaneDividerTest, WritesAtMostOncePerRefreshAndOnceAtRelease) {
  DividerHarness harness;
  // Many movements before a refresh reach the size as one write of the latest.
  harness.divider->dragChanged({0, -10});
  harness.divider->dragChanged({0, -20});
  harness.divider->dragChanged({0, -30});
  EXPECT_TRUE(harness.writes.empty());
  ASSERT_TRUE(harness.divider->resizeTick().isRunning());
  harness.refresh();
  EXPECT_EQ(harness.writes, std::vector<double>({310}));
  // A refresh with nothing pending writes nothing.
  harness.refresh();
  EXPECT_EQ(harness.writes.size(), 1u);
  // The start of the drag stays the size at its beginning, not the flushed one.
  harness.divider->dragChanged({0, -40});
  // 280 + 45 is 325, where counting from the flushed 310 would give 355. The 320 left pending by
  // the movement before is replaced and never written.
  harness.divider->dragEnded({0, -45});
  EXPECT_EQ(harness.writes, std::vector<double>({310, 325}));
  EXPECT_FALSE(harness.divider->resizeTick().isRunning());
}

TEST(PaneDividerTest, ReleaseBeforeAnyRefreshWritesOnceAndAReturnToStartWritesNothing) {
  DividerHarness released;
  released.divider->dragChanged({0, -60});
  released.divider->dragEnded({0, -70});
  EXPECT_EQ(released.writes, std::vector<double>({350}));

  DividerHarness returned;
  returned.divider->dragChanged({0, -60});
  // The pending 340 is dropped, and the final size equals the stored 280, so there is nothing to
  // write.
  returned.divider->dragEnded({0, 0});
  EXPECT_TRUE(returned.writes.empty());
  EXPECT_DOUBLE_EQ(returned.size, 280);
}

TEST(PaneDividerTest, HoverPushesTheResizeCursorRaisesTheLineAndActivatesTheGrip) {
  ASSERT_EQ(dividerTestCursorDepth(), 0);
  DividerHarness harness;
  EXPECT_DOUBLE_EQ(harness.divider->hairlineOpacity(), 0.25);
  dividerTestEnter(harness.divider.get());
  // overrideCursor() is null on an empty stack, so it is checked before its shape is read. The
  // depth helper would not do here: it would pop the divider's own cursor while the pointer is
  // still over it.
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
  EXPECT_DOUBLE_EQ(harness.divider->hairlineOpacity(), 0.5);
  EXPECT_TRUE(harness.divider->grip()->isActive());
  dividerTestLeave(harness.divider.get());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(harness.divider->grip()->isActive());

  // Without a line there is no grip either and the opacity stays at 0, but the resize cursor still
  // has to appear, now the horizontal one.
  DividerHarness vertical(PaneDivider::Axis::vertical, false);
  EXPECT_DOUBLE_EQ(vertical.divider->hairlineOpacity(), 0.0);
  EXPECT_EQ(vertical.divider->grip(), nullptr);
  dividerTestEnter(vertical.divider.get());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
  dividerTestLeave(vertical.divider.get());
  EXPECT_EQ(dividerTestCursorDepth(), 0);
}

TEST(PaneDividerTest, RemovalMidDragStopsTheTickKeepsTheFlushedSizeAndLeavesNoCursor) {
  ASSERT_EQ(dividerTestCursorDepth(), 0);
  DividerHarness harness;
  dividerTestEnter(harness.divider.get());
  harness.divider->dragChanged({0, -50});
  harness.refresh();
  harness.divider->dragChanged({0, -80});
  ASSERT_TRUE(harness.divider->resizeTick().isRunning());
  // The refresh wrote 330 and the movement after it left 360 pending. Destruction drops the
  // pending size, and it has to take back the cursor too, since no leave event will come.
  harness.divider.reset();
  EXPECT_DOUBLE_EQ(harness.size, 330);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(dividerTestCursorDepth(), 0);
}

TEST(PaneDividerTest, HidingMidDragEndsTheDragAndALaterDragStartsFromTheStoredSize) {
  DividerHarness harness;
  // The divider has to be shown first, because Qt sends no hide event to a widget that is already
  // hidden.
  harness.divider->show();
  dividerTestEnter(harness.divider.get());
  harness.divider->dragChanged({0, -50});
  harness.refresh();
  harness.divider->dragChanged({0, -80});
  harness.divider->hide();
  EXPECT_FALSE(harness.divider->isDragging());
  EXPECT_FALSE(harness.divider->resizeTick().isRunning());
  EXPECT_FALSE(harness.divider->pendingSize().has_value());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // 330 was flushed before the hide, so a new drag of 10 up gives 340. A start kept from the old
  // drag would give 290.
  harness.divider->dragEnded({0, -10});
  EXPECT_DOUBLE_EQ(harness.size, 340);
}

TEST(PaneDividerTest, PointerDragThroughMouseEventsResizes) {
  DividerHarness harness;
  harness.divider->resize(400, PaneDivider::kHorizontalThickness);
  // The local position stays the same while the global one moves, so the drag has to be measured
  // in global coordinates. This matters for a divider, which moves under the pointer as the pane
  // resizes.
  const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(10, 7), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(harness.divider.get(), &event);
  };
  send(QEvent::MouseButtonPress, {100, 500}, Qt::LeftButton);
  send(QEvent::MouseMove, {100, 499.5}, Qt::LeftButton);  // under a point: no drag yet
  EXPECT_FALSE(harness.divider->isDragging());
  send(QEvent::MouseMove, {100, 460}, Qt::LeftButton);
  EXPECT_TRUE(harness.divider->isDragging());
  // The release is 60 above the press, so 280 becomes 340: the distance runs from the press and
  // not from where the drag was recognised. No refresh came between, so this is the one write.
  send(QEvent::MouseButtonRelease, {100, 440}, Qt::NoButton);
  EXPECT_EQ(harness.writes, std::vector<double>({340}));
}

TEST(HoverCursorResetTest, MovementPutsTheArrowBackOverALingeringResizeCursor) {
  ASSERT_EQ(dividerTestCursorDepth(), 0);
  QWidget widget;
  // A widget without mouse tracking gets no move events while no button is held, so the reset has
  // to switch it on to notice plain movement.
  HoverCursorReset::install(&widget);
  EXPECT_TRUE(widget.hasMouseTracking());
  QGuiApplication::setOverrideCursor(QCursor(Qt::SizeVerCursor));
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &move);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  // Only what was pushed is on the stack: one pop leaves none.
  EXPECT_EQ(dividerTestCursorDepth(), 1);
}

}  // namespace
}  // namespace vorn
