/*
 * Drives the right side panel through showing, hiding and switching on a hand-moved scheduler. A
 * request by show() may take several steps: a new panel is first laid out hidden and then made
 * visible, and a switch waits 220 ms before the target changes. The tests look at target,
 * visibility, reserved width and exit mode between those steps, and check that a later request or
 * cancelTransition() leaves no stale step behind.
 */
#include "editor/view/EditorRightSidePanelController.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Target = EditorRightSidePanelTarget;

class EditorRightSidePanelSteps : public ::testing::Test {
 protected:
  // Declared before the panel, which takes it in its constructor.
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  // Two distinct widths, 280 for the recorder and 360 for the rest, let a test tell whose width is
  // reserved.
  EditorRightSidePanelController panel{
      scheduler, [](const Target& target) { return target.kind == Target::Kind::recorder ? 280.0 : 360.0; }};
};

TEST_F(EditorRightSidePanelSteps, ShowingFromNothingLaysOutHiddenThenSlidesIn) {
  panel.show(Target::library());
  EXPECT_EQ(panel.currentTarget(), Target::library());
  // The target is set at once, but the panel stays hidden with no reserved width until the
  // scheduled step runs, so the slide has a hidden state to start from.
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 0);
  scheduler->settle();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 360);
  // The same target again leaves a visible panel alone.
  panel.show(Target::library());
  EXPECT_FALSE(panel.hasPendingStep());
}

TEST_F(EditorRightSidePanelSteps, HidingThenShowingTheSameTargetWithinTheStepKeepsIt) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(std::nullopt);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.exitMode(), EditorRightSidePanelExitMode::slide);
  scheduler->advance(100ms);
  panel.show(Target::library());
  // Running well past the pending exit shows that it was dropped; otherwise it would clear the
  // target that was just asked for again.
  scheduler->advance(500ms);
  EXPECT_EQ(panel.currentTarget(), Target::library());
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 360);
}

TEST_F(EditorRightSidePanelSteps, SwitchingShrinksInPlaceThenSlidesTheNewPanelIn) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(Target::recorder());
  EXPECT_EQ(panel.exitMode(), EditorRightSidePanelExitMode::replacement);
  EXPECT_FALSE(panel.isVisible());
  // The leaving panel keeps its 360 reserved while it shrinks, so the space doesn't collapse
  // before the new panel comes in.
  EXPECT_EQ(panel.reservedWidth(), 360);
  // The swap is due at exactly 220 ms: at 219 ms the old target is still current.
  scheduler->advance(219ms);
  EXPECT_EQ(panel.currentTarget(), Target::library());
  scheduler->advance(1ms);
  EXPECT_EQ(panel.currentTarget(), Target::recorder());
  EXPECT_EQ(panel.exitMode(), EditorRightSidePanelExitMode::slide);
  scheduler->settle();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 280);
}

TEST_F(EditorRightSidePanelSteps, GoingBackBeforeTheSwapCancelsIt) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(Target::recorder());
  // 100 ms is inside the 220 ms wait, so the target is still the library and the swap can be
  // called off.
  scheduler->advance(100ms);
  panel.show(Target::library());
  scheduler->advance(1s);
  EXPECT_EQ(panel.currentTarget(), Target::library());
  EXPECT_TRUE(panel.isVisible());
}

TEST_F(EditorRightSidePanelSteps, ClosingTheViewMidTransitionLeavesNoStep) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(Target::panel(EditorRightPanelCardID::inspector()));
  EXPECT_TRUE(panel.hasPendingStep());
  panel.cancelTransition();
  EXPECT_FALSE(panel.hasPendingStep());
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  // Time goes on after the cancel to prove that the switch doesn't happen late; the target stays
  // where it was.
  scheduler->advance(1s);
  EXPECT_EQ(panel.currentTarget(), Target::library());
}

TEST_F(EditorRightSidePanelSteps, ALeavingPanelSlidesOutOrShrinksInPlace) {
  using Look = EditorRightSidePanelController::Look;
  panel.show(Target::library());
  scheduler->settle();
  EXPECT_EQ(panel.look(), (Look{0, 1, 1}));
  panel.show(Target::recorder());
  // A switch leaves in place, scaled to 0.96 without any offset, whereas closing moves the panel
  // by 280 + 12 = 292 at full scale.
  EXPECT_EQ(panel.look(), (Look{0, 0.96, 0}));
  scheduler->advance(1s);
  panel.show(std::nullopt);
  // The recorder reserves 280; it slides that far plus its margin.
  EXPECT_EQ(panel.look(), (Look{292, 1, 0}));
}

}  // namespace
}  // namespace vorn
