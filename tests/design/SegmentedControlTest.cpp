/*
 * Checks a segmented control that shows one choice out of a list and writes a new choice to a
 * binding. The binding holds the truth: the control finds the index of the segment whose value
 * matches it and places the indicator there, and a click on an enabled segment writes back if the
 * value differs. Widths come either from a fixed segment width or from sharing out the offered
 * width, with 3 points of inset at both ends. The tests read the result through the button list,
 * the indicator's rectangle and the counted writes, and call refresh() after changing the binding
 * from outside.
 */
#include "ShownWindowFixture.h"

#include "design/controls/FoundationButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/tokens/Palette.h"

#include <QAbstractButton>
#include <QAccessible>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

QList<Segment> segmentsNamed(const QStringList& labels) {
  QList<Segment> segments;
  // The label doubles as the segment's value, so a test selects a segment by storing its label in
  // the binding.
  for (const QString& label : labels) segments.append({label, label, std::nullopt, false, std::nullopt});
  return segments;
}

SegmentedControlOptions fixedOptions(QList<Segment> segments, Binding<QVariant> selection, double width = 76) {
  return {std::move(segments), std::move(selection), width, false, 34, 48, std::nullopt};
}

SegmentedControlOptions fillOptions(QList<Segment> segments, Binding<QVariant> selection) {
  // Here 76 has no effect on the layout: segments share the offered width, and 48 is the least
  // they can shrink to.
  return {std::move(segments), std::move(selection), 76, true, 34, 48, std::nullopt};
}

// Reads a dynamic property, and a button without that property also gives false, so a check for
// false means more beside one for true.
bool isSelected(QAbstractButton* button) { return button->property("accessibilitySelected").toBool(); }

class SegmentedControlTest : public ShownWindowFixture {};

TEST_F(SegmentedControlTest, FixedWidthIsSegmentWidthTimesCountPlusInsets) {
  // The width is count * segment width + 6, so 4 * 50.5 + 6 = 208. An empty list is laid out like
  // a list of one: 76 + 6 = 82.
  const struct {
    int count;
    double segmentWidth;
    int width;
  } cases[] = {{3, 76, 234}, {1, 60, 66}, {0, 76, 82}, {4, 50.5, 208}};
  for (const auto& c : cases) {
    QStringList labels;
    for (int i = 0; i < c.count; ++i) labels << QStringLiteral("S%1").arg(i);
    SegmentedControl control(
        fixedOptions(segmentsNamed(labels), Binding<QVariant>::stored(QStringLiteral("S0")), c.segmentWidth));
    EXPECT_EQ(control.width(), c.width) << c.count;
    EXPECT_EQ(control.height(), 34);
    EXPECT_EQ(control.segmentButtons().size(), c.count);
    EXPECT_EQ(control.indicatorRect(), QRectF(3, 3, c.segmentWidth, 28)) << c.count;
  }
}

TEST_F(SegmentedControlTest, FillModeSharesTheOfferedWidth) {
  auto selection = Binding<QVariant>::stored(QStringLiteral("A"));
  auto* control = place(new SegmentedControl(fillOptions(segmentsNamed({"A", "B", "C", "D"}), selection)));
  control->resize(400, 34);
  // (400 - 6) / 4 = 98.5.
  EXPECT_DOUBLE_EQ(control->segmentWidth(), 98.5);
  for (int index = 0; index < 4; ++index) {
    selection.set(QStringLiteral("ABCD").mid(index, 1));
    control->refresh();
    EXPECT_EQ(control->selectedIndex(), index);
    // The indicator keeps the fractional position, 98.5 * 3 + 3 = 298.5 for the last segment. The
    // buttons below have whole-pixel geometry, which is why their checks allow a tolerance.
    EXPECT_EQ(control->indicatorRect(), QRectF(98.5 * index + 3, 3, 98.5, 28)) << index;
    const QRect segment = control->segmentButtons()[index]->geometry();
    EXPECT_NEAR(segment.left(), 98.5 * index + 3, 0.5);
    EXPECT_NEAR(segment.width(), 98.5, 1);
    EXPECT_EQ(segment.height(), 34);
  }
}

TEST_F(SegmentedControlTest, FillModeNeverGoesBelowTheMinimumSegmentWidth) {
  auto* container = place(new QWidget);
  container->setFixedSize(120, 40);
  auto* control =
      new SegmentedControl(fillOptions(segmentsNamed({"A", "B", "C", "D"}), Binding<QVariant>::stored("A")), container);
  control->resize(container->width(), 34);
  // An equal share would be (120 - 6) / 4 = 28.5, below the minimum of 48, so the resize to 120
  // ends at 198.
  EXPECT_EQ(control->width(), 48 * 4 + 6) << "it overflows its container";
  EXPECT_DOUBLE_EQ(control->segmentWidth(), 48);
  EXPECT_EQ(control->minimumSizeHint().width(), 198);
}

TEST_F(SegmentedControlTest, EmptyArrayDrawsTheTrackOneSegmentWide) {
  auto* control = place(new SegmentedControl(fixedOptions({}, Binding<QVariant>::stored(7))));
  EXPECT_EQ(control->width(), 82);
  EXPECT_TRUE(control->segmentButtons().isEmpty());
  // The index is 0 although the button list is empty, so code that looks up the selected button
  // has to check the list first.
  EXPECT_EQ(control->selectedIndex(), 0);
  EXPECT_EQ(control->indicatorRect(), QRectF(3, 3, 76, 28));
}

TEST_F(SegmentedControlTest, SelectionMatchingNothingShowsTheFirstSegmentAndWritesNothing) {
  CountingBinding<QVariant> selection(QStringLiteral("Missing"));
  auto* control = place(new SegmentedControl(fixedOptions(segmentsNamed({"A", "B", "C"}), selection.binding())));
  EXPECT_EQ(control->selectedIndex(), 0);
  EXPECT_EQ(control->indicatorRect().left(), 3);
  EXPECT_TRUE(isSelected(control->segmentButtons()[0]));
  EXPECT_FALSE(isSelected(control->segmentButtons()[1]));
  control->refresh();
  // Falling back to the first segment is a matter of display: neither building nor refreshing the
  // control may replace the caller's unmatched value.
  EXPECT_EQ(*selection.writes, 0);
  EXPECT_EQ(*selection.value, QVariant(QStringLiteral("Missing")));

  // Clicking the first segment, shown as selected, does choose it: the binding holds something else.
  click(control->segmentButtons()[0], QPoint(10, 10));
  EXPECT_EQ(*selection.writes, 1);
  EXPECT_EQ(*selection.value, QVariant(QStringLiteral("A")));
}

TEST_F(SegmentedControlTest, ClicksWriteOnlyANewEnabledChoice) {
  CountingBinding<QVariant> selection(QStringLiteral("A"));
  auto segments = segmentsNamed({"A", "B", "C"});
  segments[2].isDisabled = true;
  auto* control = place(new SegmentedControl(fixedOptions(segments, selection.binding())));
  // The steps run in order on one control, so a row depends on those before it, and the writes and
  // haptics are running totals. A click that writes nothing gives no haptic either.
  const struct {
    int clicked;
    int writes;
    QString value;
    int haptics;
  } steps[] = {
      {0, 0, "A", 0},                  // already selected
      {1, 1, "B", 1}, {1, 1, "B", 1},  // again: already selected
      {2, 1, "B", 1},                  // disabled
      {0, 2, "A", 2},
  };
  for (const auto& step : steps) {
    click(control->segmentButtons()[step.clicked], QPoint(20, 17));
    EXPECT_EQ(*selection.writes, step.writes) << step.clicked;
    EXPECT_EQ(selection.value->toString(), step.value);
    EXPECT_EQ(m_haptics.size(), step.haptics);
    // The indicator has to follow the click at once, without a refresh() from the test: after
    // choosing B its left edge is 76 * 1 + 3 = 79.
    EXPECT_EQ(control->indicatorRect().left(), 76 * control->selectedIndex() + 3);
  }
  for (HapticFeedback::Pattern pattern : m_haptics) EXPECT_EQ(pattern, HapticFeedback::Pattern::alignment);
}

TEST_F(SegmentedControlTest, DisabledSegmentIsDimmedExplainedAndInert) {
  CountingBinding<QVariant> selection(QStringLiteral("Pro"));
  QList<Segment> segments = {
      {QStringLiteral("Basic"), QStringLiteral("Basic"), std::nullopt, false, QStringLiteral("The basic plan")},
      {QStringLiteral("Pro"), QStringLiteral("Pro"), std::nullopt, true, QStringLiteral("The pro plan")},
      {QStringLiteral("Other"), QStringLiteral("Other"), QStringLiteral("ellipsis"), false, std::nullopt},
  };
  auto options = fixedOptions(segments, selection.binding());
  options.accessibilityIdentifier = QStringLiteral("plan-picker");
  auto* control = place(new SegmentedControl(options));
  EXPECT_EQ(control->objectName(), QStringLiteral("plan-picker"));
  auto* basic = control->segmentButtons()[0];
  auto* pro = control->segmentButtons()[1];
  auto* other = control->segmentButtons()[2];
  EXPECT_EQ(other->objectName(), QStringLiteral("vorn-foundation-segment-other"));

  // An enabled segment shows its own help text as the tooltip, or its label if it has none. A
  // disabled one replaces the help text with a fixed explanation, and its colour stays the
  // disabled one even though its value is selected.
  const struct {
    QAbstractButton* button;
    bool enabled;
    double opacity;
    QColor foreground;
    QString tooltip;
    QString hint;
  } cases[] = {
      {basic, true, 1.0, Palette::textSecondary(), QStringLiteral("The basic plan"), QString()},
      // The disabled segment holds the selected value and still stays inert.
      {pro, false, 0.5, Palette::textTertiary(), QStringLiteral("Not available"), QStringLiteral("Disabled")},
      {other, true, 1.0, Palette::textSecondary(), QStringLiteral("Other"), QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.button->isEnabled(), c.enabled) << c.button->objectName().toStdString();
    // The cast is unchecked: it relies on the control building its segments as FoundationButton,
    // though the list hands them out as QAbstractButton.
    const auto* face = static_cast<FoundationButton*>(c.button);
    EXPECT_DOUBLE_EQ(face->shownLook().opacity, c.opacity);
    EXPECT_EQ(face->shownLook().foreground, c.foreground);
    EXPECT_EQ(c.button->toolTip(), c.tooltip);
    EXPECT_EQ(c.button->accessibleDescription(), c.hint);
    // Tab focus alone means that a click does not move the keyboard focus to the segment.
    EXPECT_EQ(c.button->focusPolicy(), Qt::TabFocus);
  }
  click(pro, QPoint(20, 17));
  EXPECT_EQ(*selection.writes, 0);
  EXPECT_TRUE(m_haptics.isEmpty());
}

TEST_F(SegmentedControlTest, DisablingTheControlDisablesEverySegment) {
  CountingBinding<QVariant> selection(QStringLiteral("A"));
  auto* control = place(new SegmentedControl(fixedOptions(segmentsNamed({"A", "B"}), selection.binding())));
  control->setEnabled(false);
  for (QAbstractButton* button : control->segmentButtons()) {
    EXPECT_FALSE(button->isEnabled());
    const auto* face = static_cast<FoundationButton*>(button);
    EXPECT_EQ(face->shownLook().foreground, Palette::textTertiary());
    // Disabling the whole control dims its segments to 0.56, a different look from the 0.5 of a
    // single disabled segment.
    EXPECT_DOUBLE_EQ(face->shownLook().opacity, 0.56);
  }
  // B is not the selected value, so this click would write if the control were enabled.
  click(control->segmentButtons()[1], QPoint(20, 17));
  EXPECT_EQ(*selection.writes, 0);
  control->setEnabled(true);
  EXPECT_TRUE(control->segmentButtons()[1]->isEnabled());
  // A is still the selected value, so enabling the control must bring back the selected colour,
  // not just the enabled state.
  EXPECT_EQ(static_cast<FoundationButton*>(control->segmentButtons()[0])->shownLook().foreground,
            Palette::textPrimary());
}

TEST_F(SegmentedControlTest, TypedFrontWritesTheTypedBinding) {
  enum class Mode { grid, list, board };
  auto mode = Binding<int>::stored(int(Mode::list));
  const QList<SegmentOf<int>> segments = {
      {int(Mode::grid), QStringLiteral("Grid"), std::nullopt, false, std::nullopt},
      {int(Mode::list), QStringLiteral("List"), std::nullopt, false, std::nullopt},
      {int(Mode::board), QStringLiteral("Board"), std::nullopt, false, std::nullopt},
  };
  // The typed front takes values and a binding of int but returns a plain SegmentedControl, so the
  // click below has to travel back through the untyped selection into the int binding.
  auto* control = place(SegmentedControlOf<int>::make(segments, mode, 70, false, 30, 40, std::nullopt));
  EXPECT_EQ(control->objectName(), QStringLiteral("vorn-foundation-segmented-control"));
  EXPECT_EQ(control->selectedIndex(), 1);
  click(control->segmentButtons()[2], QPoint(10, 10));
  EXPECT_EQ(mode.get(), int(Mode::board));
  // The height of 30 less the inset of 3 above and below leaves 24, and the third segment starts
  // at 2 * 70 + 3 = 143.
  EXPECT_EQ(control->indicatorRect(), QRectF(2 * 70 + 3, 3, 70, 24));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control->segmentButtons()[2]);
  ASSERT_NE(accessible, nullptr);
  // Assistive technology has to see the selection made by the click, not the one the control was
  // built with.
  EXPECT_TRUE(accessible->state().selected);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Board"));
}

}  // namespace
}  // namespace vorn::VornFoundation
