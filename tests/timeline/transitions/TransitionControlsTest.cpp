/*
 * Drives the duration row, the warning button, the type tile and the wipe preview with synthetic
 * input, and checks what they show and write back. RowFixture counts writes, so a test can tell a
 * draft held inside the row from a value committed to its owner. Press and move only change the
 * draft; a release or a key step commits. Buttons and tiles report through counting callbacks, and
 * the tests supply the tile's clock and the haptic performer.
 */
#include "TransitionTestSupport.h"
#include "design/foundation/ControlConventions.h"
#include "timeline/transitions/TransitionDurationRow.h"
#include "timeline/transitions/TransitionTypeTile.h"
#include "timeline/transitions/TransitionWarningActionButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::Binding;

// A duration row 300 wide over a binding that counts its writes.
struct RowFixture {
  double value;
  int writes = 0;
  // Declared last so that it is destroyed first, while the fields its binding refers to still
  // exist.
  std::unique_ptr<TransitionDurationRow> row;

  // Both lambdas capture the fixture's own address, so a fixture has to stay where it was built; a
  // moved one would leave the row bound to the old object.
  RowFixture(double initial, double lower, double upper, double step) : value(initial) {
    Binding<double> binding([this] { return value; },
                            [this](const double& next) {
                              value = next;
                              ++writes;
                            });
    row = std::make_unique<TransitionDurationRow>(
        TransitionDurationRowOptions{binding, lower, upper, step, QStringLiteral("max 2.0s")});
    row->resize(300, 40);
    row->show();
  }

  // Maps a fraction of the value range to a point. The range spans the track less 9 at each end,
  // so 0 lands on left + 9 and 1 on right - 9; a fraction outside 0 to 1 gives a point past the
  // end, which the clamping cases use.
  QPointF atTrack(double fraction) const {
    const QRectF track = row->trackRect();
    return {track.left() + 9 + fraction * (track.width() - 18), track.center().y()};
  }
};

TEST(TransitionDurationRow, AClickWithoutMovementCommitsOnceAtTheSnappedPoint) {
  RowFixture fixture(0.5, 0.1, 2.0, 0.1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.row.get()));
  test::sendMouse(*fixture.row, QEvent::MouseButtonPress, fixture.atTrack(0.52), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(fixture.writes, 0);
  EXPECT_TRUE(fixture.row->isDragging());
  test::sendMouse(*fixture.row, QEvent::MouseButtonRelease, fixture.atTrack(0.52), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(fixture.writes, 1);
  EXPECT_NEAR(fixture.value, 1.1, 1e-9);  // 0.1 + 1.9 × 0.52 = 1.088, snapped
  EXPECT_FALSE(fixture.row->hasDraft());
  EXPECT_FALSE(fixture.row->isDragging());
}

TEST(TransitionDurationRow, ADragShowsItsDraftAndWritesOnlyAtTheEnd) {
  struct Case {
    const char* name;
    double lower, upper, step;
    double toFraction;
    double expected;
    const char* shown;
  };
  // At the off-grid bound, snapping 1.26 to tenths would give 1.3, so the upper limit has the last
  // word and 1.26 is stored; the text reads 1.3s because it has one decimal. A step of 0 switches
  // snapping off, so 0.333 comes through whole.
  const Case cases[] = {
      {"to the far end", 0.1, 2.0, 0.1, 1.0, 2.0, "2.0s"},
      {"beyond the end clamps", 0.1, 2.0, 0.1, 1.8, 2.0, "2.0s"},
      {"beyond the start clamps", 0.1, 2.0, 0.1, -0.5, 0.1, "0.1s"},
      {"an upper bound off the grid", 0.1, 1.26, 0.1, 1.0, 1.26, "1.3s"},
      {"no step leaves values unsnapped", 0.0, 1.0, 0.0, 0.333, 0.333, "0.3s"},
  };
  for (const Case& test : cases) {
    RowFixture fixture(0.5, test.lower, test.upper, test.step);
    test::sendMouse(*fixture.row, QEvent::MouseButtonPress, fixture.atTrack(0.2), Qt::LeftButton, Qt::LeftButton);
    // Stages on the way show that no intermediate point is written: a target of 1.0 is approached
    // over 0.3, 0.5, 0.7 and 0.9, while -0.5 is reached in one jump.
    for (double f = 0.3; f < test.toFraction; f += 0.2) {
      test::sendMouse(*fixture.row, QEvent::MouseMove, fixture.atTrack(f), Qt::NoButton, Qt::LeftButton);
    }
    test::sendMouse(*fixture.row, QEvent::MouseMove, fixture.atTrack(test.toFraction), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(fixture.writes, 0) << test.name;
    EXPECT_NEAR(fixture.row->shownValue(), test.expected, 1e-9) << test.name;
    EXPECT_EQ(fixture.row->valueText(), QString::fromUtf8(test.shown)) << test.name;
    EXPECT_DOUBLE_EQ(fixture.value, 0.5) << test.name;
    test::sendMouse(*fixture.row, QEvent::MouseButtonRelease, fixture.atTrack(test.toFraction), Qt::LeftButton,
                    Qt::NoButton);
    EXPECT_EQ(fixture.writes, 1) << test.name;
    EXPECT_NEAR(fixture.value, test.expected, 1e-9) << test.name;
  }
}

TEST(TransitionDurationRow, OutsideChangesClearADraftOnlyWhenIdle) {
  RowFixture fixture(0.5, 0.1, 2.0, 0.1);
  test::sendMouse(*fixture.row, QEvent::MouseButtonPress, fixture.atTrack(1.0), Qt::LeftButton, Qt::LeftButton);
  // Assigning the field bypasses the setter, which plays a change made elsewhere and leaves the
  // count of writes alone.
  fixture.value = 0.8;
  fixture.row->refresh();
  EXPECT_TRUE(fixture.row->hasDraft()) << "a running drag keeps its draft";
  EXPECT_NEAR(fixture.row->shownValue(), 2.0, 1e-9);
  test::sendMouse(*fixture.row, QEvent::MouseButtonRelease, fixture.atTrack(1.0), Qt::LeftButton, Qt::NoButton);
  fixture.value = 0.3;
  fixture.row->refresh();
  EXPECT_FALSE(fixture.row->hasDraft());
  EXPECT_EQ(fixture.row->accessibilityValue(), QStringLiteral("0.3 seconds"));
}

// Right takes 0.5 to 0.6 and Left takes it to 0.4, one step each. At a bound the step is absorbed:
// Up at 2.0 and Down at 0.1 change nothing.
TEST(TransitionDurationRow, KeyboardStepsStartFromTheCommittedValueAndStayInRange) {
  struct Case {
    double start;
    int key;
    double expected;
  };
  for (const Case& test : {Case{0.5, Qt::Key_Right, 0.6}, Case{0.5, Qt::Key_Left, 0.4}, Case{2.0, Qt::Key_Up, 2.0},
                           Case{0.1, Qt::Key_Down, 0.1}}) {
    RowFixture fixture(test.start, 0.1, 2.0, 0.1);
    QTest::keyClick(fixture.row.get(), static_cast<Qt::Key>(test.key));
    EXPECT_NEAR(fixture.value, test.expected, 1e-9) << test.start << " key " << test.key;
  }
  RowFixture adjusted(0.5, 0.1, 2.0, 0.1);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(adjusted.row.get());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Duration"));
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("0.5 seconds"));
  element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_NEAR(adjusted.value, 0.6, 1e-9);
  EXPECT_EQ(adjusted.writes, 1);
  // With 9 taken off each end, a width of 10 leaves -8 to divide by, so the result has to fall
  // back to the lower bound.
  EXPECT_DOUBLE_EQ(TransitionDurationRow::valueAt(0, 10, 0.1, 2.0, 0.1), 0.1) << "a track narrower than its insets";
  // NaN compares false with both limits and would pass through std::clamp unchanged, so it needs
  // its own route to the lower bound.
  EXPECT_DOUBLE_EQ(TransitionDurationRow::valueAt(std::nan(""), 100, 0.1, 2.0, 0.1), 0.1);
}

// The name, tooltip and focus policy must be the same in both states; only the opacity and the
// effect of a click differ.
TEST(TransitionWarningActionButton, ADisabledButtonIsFadedAndDoesNotAct) {
  for (const bool disabled : {false, true}) {
    int calls = 0;
    TransitionWarningActionButton button(
        {QStringLiteral("Make overlap"), std::nullopt, TransitionWarningActionButton::Role::secondary, false, disabled,
         QStringLiteral("transition-editor-make-overlap"), QStringLiteral("Trims"), [&calls] { ++calls; }});
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(calls, disabled ? 0 : 1);
    EXPECT_DOUBLE_EQ(button.drawnOpacity(), disabled ? 0.46 : 1.0);
    EXPECT_EQ(button.objectName(), QStringLiteral("transition-editor-make-overlap"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Trims"));
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
  }
}

TEST(TransitionTypeTile, TextsPerKindAndAClickOnTheChosenTileDoesNothing) {
  struct Case {
    TimelineTransitionKind kind;
    const char* identifier;
    const char* name;
    const char* tooltip;
  };
  const Case cases[] = {
      {TimelineTransitionKind::crossDissolve, "transition-editor-type-crossDissolve", "Cross Dissolve",
       "Neutral blend"},
      {TimelineTransitionKind::filmDissolve, "transition-editor-type-filmDissolve", "Film Dissolve", "Softer exposure"},
      {TimelineTransitionKind::additiveDissolve, "transition-editor-type-additiveDissolve", "Additive Dissolve",
       "Brighter mix"},
      {TimelineTransitionKind::dipToBlack, "transition-editor-type-dipToBlack", "Dip to Black", "Fade through black"},
      {TimelineTransitionKind::dipToWhite, "transition-editor-type-dipToWhite", "Dip to White", "Fade through white"},
      {TimelineTransitionKind::wipe, "transition-editor-type-wipe", "Wipe", "Directional reveal"},
  };
  int haptics = 0;
  // The call returns the performer it displaces, which the end of the test puts back; the counting
  // one refers to the local counter.
  const auto previous = VornFoundation::HapticFeedback::replacePerformer(
      [&haptics](VornFoundation::HapticFeedback::Pattern) { ++haptics; });
  for (const Case& test : cases) {
    for (const bool selected : {false, true}) {
      int calls = 0;
      TransitionTypeTile tile({test.kind, selected, [&calls] { ++calls; }});
      EXPECT_EQ(tile.objectName(), QString::fromUtf8(test.identifier));
      EXPECT_EQ(tile.accessibleName(), QString::fromUtf8(test.name));
      EXPECT_EQ(tile.toolTip(), QString::fromUtf8(test.tooltip));
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&tile);
      ASSERT_NE(element, nullptr);
      EXPECT_EQ(element->role(), QAccessible::Button);
      EXPECT_EQ(element->state().selected, selected) << test.name;
      tile.resize(140, tile.sizeHint().height());
      tile.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
      // Cleared just before the click, so the count covers this click alone.
      haptics = 0;
      QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
      EXPECT_EQ(calls, selected ? 0 : 1) << test.name;
      EXPECT_EQ(haptics, selected ? 0 : 1) << test.name;
    }
  }
  VornFoundation::HapticFeedback::replacePerformer(previous);
}

// Enter and leave events go straight to the tile, so no window is shown and no time has to pass.
// Without hover, progress is 0.5 whatever the clock says.
TEST(TransitionTypeTile, ThePreviewRestsHalfwayAndPlaysOnlyWhileHovered) {
  TransitionTypeTile tile({TimelineTransitionKind::wipe, false, {}});
  tile.setClock([] { return 0.6; });
  EXPECT_DOUBLE_EQ(tile.progress(), 0.5);
  EXPECT_FALSE(tile.isAnimating());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&tile, &enter);
  EXPECT_TRUE(tile.isAnimating());
  EXPECT_DOUBLE_EQ(tile.progress(), 0.5);  // 0.6 s into the 2.4 s wave
  // 1.8 lies as far behind the peak at 1.2 as 0.6 lies before it, so the falling half gives 0.5
  // again.
  tile.setClock([] { return 1.8; });
  EXPECT_DOUBLE_EQ(tile.progress(), 0.5);
  // A hundred whole waves plus 1.2 s: only the remainder counts, and 1.2 is the middle of the
  // wave, where progress is 1.
  tile.setClock([] { return 2.4 * 100 + 1.2; });
  EXPECT_NEAR(tile.progress(), 1.0, 1e-9);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&tile, &leave);
  EXPECT_FALSE(tile.isAnimating());
  EXPECT_DOUBLE_EQ(tile.progress(), 0.5);
}

TEST(TransitionEffectPreview, AWipeSplitsThePicturesAtItsEdge) {
  // At p = 0 only the outgoing picture shows, at p = 1 only the incoming one; in between the incoming
  // picture is revealed on the trailing side of the edge.
  QImage outgoing(160, 40, QImage::Format_ARGB32_Premultiplied);
  QImage incoming(160, 40, QImage::Format_ARGB32_Premultiplied);
  QImage half(160, 40, QImage::Format_ARGB32_Premultiplied);
  // The painter lives for one pass, so it has finished with its image before a pixel is read
  // below.
  for (auto [image, progress] : {std::pair{&outgoing, 0.0}, std::pair{&incoming, 1.0}, std::pair{&half, 0.5}}) {
    QPainter painter(image);
    TransitionEffectPreview::paint(painter, QRectF(0, 0, 160, 40), TimelineTransitionKind::wipe, progress);
  }
  // Columns 20 and 140 sit 60 pixels either side of the middle at 80, well away from the edge.
  EXPECT_EQ(half.pixel(20, 20), outgoing.pixel(20, 20));
  EXPECT_EQ(half.pixel(140, 20), incoming.pixel(140, 20));
  // Had both pictures the same colour at column 140, the check above would hold even with no wipe
  // drawn.
  EXPECT_NE(outgoing.pixel(140, 20), incoming.pixel(140, 20)) << "the two sample pictures differ";
}

}  // namespace
}  // namespace vorn
