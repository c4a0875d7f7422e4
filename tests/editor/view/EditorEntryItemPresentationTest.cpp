/*
 * Checks how the parts of the editor fade and scale in and out on entry. The first test asks the
 * pure look() function for opacity, scale, delay and duration; the others attach a presentation to
 * a bare widget and read what it did to that widget. Animations are pushed to their end with
 * setCurrentTime(), so no event loop or waiting is needed. The reduced motion setting is shared by
 * the whole process, so a test that replaces its provider has to put it back.
 */
#include "design/foundation/ReduceMotion.h"
#include "editor/view/EditorEntryItemPresentation.h"

#include <QSequentialAnimationGroup>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(EditorEntryItemLook, StagedElementsAreStaggeredAndReduceMotionMovesThemTogether) {
  using Look = EditorEntryItemPresentation::Look;
  // Without a transition there is no look at all, which is why the staged calls below can be
  // dereferenced but this one can't.
  EXPECT_FALSE(EditorEntryItemPresentation::look(EditorEntryTransition::none(), EditorEntryElement::header, false));
  struct Case {
    EditorEntryElement element;
    double showDelay;
    double hideDelay;
  };
  // Elements follow each other by 0.065 s, and hiding runs in the opposite order, so both delays
  // in a row add up to 0.26: the timeline has 0.065 and 0.195.
  const Case cases[] = {{EditorEntryElement::header, 0, 0.26},
                        {EditorEntryElement::timeline, 0.065, 0.195},
                        {EditorEntryElement::inspector, 0.13, 0.13},
                        {EditorEntryElement::toolbar, 0.195, 0.065},
                        {EditorEntryElement::canvas, 0.26, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.element));
    const Look shown = *EditorEntryItemPresentation::look(EditorEntryTransition::staged(true), c.element, false);
    const Look hidden = *EditorEntryItemPresentation::look(EditorEntryTransition::staged(false), c.element, false);
    EXPECT_EQ(shown.opacity, 1);
    EXPECT_EQ(shown.scale, 1);
    // The delays are compared with a tolerance because multiples of 0.065 aren't exact in binary
    // floating point.
    EXPECT_NEAR(shown.delaySeconds, c.showDelay, 1e-9);
    EXPECT_EQ(hidden.opacity, 0);
    EXPECT_EQ(hidden.scale, 0.96);
    EXPECT_NEAR(hidden.delaySeconds, c.hideDelay, 1e-9);
    EXPECT_EQ(shown.durationSeconds, 0.26);
    for (bool visible : {true, false}) {
      // Reduced motion drops the stagger in both directions and leaves a 0.01 s step, so the
      // elements change together.
      const Look reduced = *EditorEntryItemPresentation::look(EditorEntryTransition::staged(visible), c.element, true);
      EXPECT_EQ(reduced.delaySeconds, 0);
      EXPECT_EQ(reduced.durationSeconds, 0.01);
    }
  }
}

TEST(EditorEntryItemLook, NoneLeavesTheContentAloneAndStagedHiddenIsTransparent) {
  QWidget plain;
  auto* untouched =
      EditorEntryItemPresentation::attach(&plain, EditorEntryElement::header, EditorEntryTransition::none());
  EXPECT_EQ(plain.graphicsEffect(), nullptr);
  EXPECT_EQ(untouched->shownOpacity(), 1);

  QWidget hidden;
  auto* staged =
      EditorEntryItemPresentation::attach(&hidden, EditorEntryElement::canvas, EditorEntryTransition::staged(false));
  EXPECT_EQ(staged->shownOpacity(), 0);
  // The scale is published as a dynamic property on the widget, and is in place right after
  // attaching in the hidden state.
  EXPECT_EQ(hidden.property("vornEntryScale").toDouble(), 0.96);
  // Showing animates after the canvas's delay.
  staged->setTransition(EditorEntryTransition::staged(true));
  ASSERT_NE(staged->animation(), nullptr);
  // The total covers waiting and fading: the canvas shows last, after 260 ms, and then fades for
  // 260 ms.
  EXPECT_EQ(staged->animation()->totalDuration(), 260 + 260);
  staged->animation()->setCurrentTime(staged->animation()->totalDuration());
  EXPECT_EQ(staged->shownOpacity(), 1);

  // With the provider answering true, the same element loses its delay and takes 10 ms in total.
  // The empty provider below ends the override, so later tests in this process don't inherit it.
  VornFoundation::setReduceMotionProvider([] { return true; });
  staged->setTransition(EditorEntryTransition::staged(false));
  EXPECT_EQ(staged->animation()->totalDuration(), 10);
  VornFoundation::setReduceMotionProvider({});
}

// Qt cannot draw a widget's effect inside another effect's offscreen pixmap, so a shown element must not keep
// an effect of its own over its content (the lab rail's shadow, for one).
TEST(EditorEntryItemLook, AFullyShownElementCarriesNoEffectAndFadesOutFromFullyShown) {
  QWidget shown;
  auto* presentation =
      EditorEntryItemPresentation::attach(&shown, EditorEntryElement::toolbar, EditorEntryTransition::staged(true));
  EXPECT_EQ(shown.graphicsEffect(), nullptr);
  EXPECT_EQ(presentation->shownOpacity(), 1);

  // The effect was absent while shown, so it has to be created here with full opacity; starting
  // lower would make the element jump before it fades.
  presentation->setTransition(EditorEntryTransition::staged(false));
  ASSERT_NE(presentation->animation(), nullptr);
  ASSERT_NE(shown.graphicsEffect(), nullptr);
  EXPECT_EQ(presentation->shownOpacity(), 1) << "the fade starts from the shown element";
  presentation->animation()->setCurrentTime(presentation->animation()->totalDuration());
  EXPECT_EQ(presentation->shownOpacity(), 0);
  EXPECT_NE(shown.graphicsEffect(), nullptr) << "a hidden element keeps its transparency";

  // The way back runs the whole cycle: the effect stays through the animation and is removed at
  // its end.
  presentation->setTransition(EditorEntryTransition::staged(true));
  ASSERT_NE(presentation->animation(), nullptr);
  presentation->animation()->setCurrentTime(presentation->animation()->totalDuration());
  EXPECT_EQ(shown.graphicsEffect(), nullptr) << "the effect goes once the element is shown again";
  EXPECT_EQ(presentation->shownOpacity(), 1);
}

}  // namespace
}  // namespace vorn
