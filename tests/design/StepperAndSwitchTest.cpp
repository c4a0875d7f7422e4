/*
 * Drives a number stepper, a switch and a checkbox with simulated mouse, keyboard and
 * accessibility input, then checks what reached the value behind them. Small helpers build the
 * options, place() puts a control into the fixture's window, and the tests click, drag or key it.
 * Two tallies recur: the writes a CountingBinding has seen and the entries in m_haptics; a click
 * or drag that changes the value adds one to both, and one that changes nothing adds to neither.
 * Values changed from outside are followed by refresh() before the control is looked at again.
 */
#include "ShownWindowFixture.h"

#include "design/controls/Checkbox.h"
#include "design/controls/FoundationButton.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/Switch.h"
#include "design/tokens/Palette.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace vorn::VornFoundation {
namespace {

// Fills the options by position, so the order here must follow the fields of NumberStepperOptions.
// The formatter and the accessibility identifier stay empty, which leaves the stepper to make its
// own value text and object name; a test that wants others sets them on the returned struct.
NumberStepperOptions stepperOptions(const QString& label, Binding<double> value, double minimum, double maximum,
                                    double step, std::optional<QString> unit = std::nullopt) {
  return {label, std::move(value), minimum, maximum, step, std::move(unit), {}, std::nullopt};
}

class NumberStepperTest : public ShownWindowFixture {};

// Each row starts from a fresh value, plays its presses in order and compares the end state. In
// the row that starts at 100, plus has no effect because the value is already past 96, and minus
// gives 99, which is clamped to 96: one write for two presses. With step zero both buttons stay
// enabled, but the result equals the old value, so nothing is written.
TEST_F(NumberStepperTest, ClicksClampWriteOnlyRealChangesAndConfirmThem) {
  enum Press { minus, plus };
  const struct {
    const char* name;
    double value;
    double minimum;
    double maximum;
    double step;
    QList<Press> presses;
    // A negative number means the value is not compared. The NaN row needs this, since NaN is not
    // equal even to itself.
    double expected;
    // Also the number of haptics expected, as the two must match.
    int writes;
    bool minusEnabled;
    bool plusEnabled;
  } cases[] = {
      // Stepping up to the bound writes the bound; another click finds plus disabled.
      {"up to the bound", 95.5, 8, 96, 1, {plus, plus}, 96, 1, true, false},
      // A value outside the range stays until a click, which writes the clamped value.
      {"above the range", 100, 8, 96, 1, {plus, minus}, 96, 1, true, false},
      {"step zero", 50, 0, 100, 0, {plus, minus}, 50, 0, true, true},
      {"at the lower bound", 8, 8, 96, 1, {minus}, 8, 0, false, true},
      {"not rounded to the step", 12.4, 8, 96, 1, {plus, plus}, 14.4, 2, true, true},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, 10, 1, {plus, minus}, -1, 0, false, false},
  };
  for (const auto& c : cases) {
    // The list belongs to the fixture and lasts for the whole test, so without this a row would
    // count the haptics of the rows before it.
    m_haptics.clear();
    CountingBinding<double> value(c.value);
    auto* stepper =
        place(new NumberStepper(stepperOptions(QStringLiteral("Size"), value.binding(), c.minimum, c.maximum, c.step)));
    for (Press p : c.presses) {
      QAbstractButton* button = p == plus ? stepper->plusButton() : stepper->minusButton();
      // The stepper is 34 high, so 17 is half of that, well inside the button.
      click(button, QPoint(17, 17));
    }
    if (c.expected >= 0) {
      EXPECT_DOUBLE_EQ(*value.value, c.expected) << c.name;
    }
    EXPECT_EQ(*value.writes, c.writes) << c.name;
    EXPECT_EQ(m_haptics.size(), c.writes) << c.name << ": one haptic per write";
    EXPECT_EQ(stepper->minusButton()->isEnabled(), c.minusEnabled) << c.name;
    EXPECT_EQ(stepper->plusButton()->isEnabled(), c.plusEnabled) << c.name;
    // plusButton() is used as a QAbstractButton, which has no shownLook(). The cast is unchecked,
    // so it holds only as long as the stepper builds its buttons as FoundationButton.
    const auto* plusFace = static_cast<FoundationButton*>(stepper->plusButton());
    EXPECT_EQ(plusFace->shownLook().foreground, c.plusEnabled ? Palette::textSecondary() : Palette::textTertiary())
        << c.name;
    // Takes this row's stepper out of the window before the next row places its own.
    delete stepper;
  }
}

// The stepper lives on the stack and is never placed in the window, so its size, names and
// accessibility actions must work without a layout or a click.
TEST_F(NumberStepperTest, TextUnitIdentifierAndAccessibility) {
  auto value = Binding<double>::stored(12);
  NumberStepper stepper(stepperOptions(QStringLiteral("Size"), value, 8, 96, 1, QStringLiteral("pt")));
  EXPECT_EQ(stepper.objectName(), QStringLiteral("vorn-foundation-number-stepper-size"));
  EXPECT_EQ(stepper.valueText(), QStringLiteral("12"));
  EXPECT_EQ(stepper.height(), 34);
  EXPECT_GE(stepper.width(), 34 * 2 + 60);
  EXPECT_EQ(stepper.minusButton()->accessibleName(), QStringLiteral("Decrease Size"));
  EXPECT_EQ(stepper.plusButton()->accessibleName(), QStringLiteral("Increase Size"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&stepper);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Size"));
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("12 pt"));

  // The shown text is rounded but the stored value is not: 12.4 reads as "12", one increase gives
  // 13.4, and two decreases give 11.4, which is spoken as "11 pt". Stepping from the rounded text
  // would give 13 instead.
  value.set(12.4);
  stepper.refresh();
  EXPECT_EQ(stepper.valueText(), QStringLiteral("12"));
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  actions->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_DOUBLE_EQ(value.get(), 13.4);
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_DOUBLE_EQ(value.get(), 11.4);
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("11 pt"));

  auto custom = stepperOptions(QStringLiteral("Count-in"), value, 0, 8, 1);
  custom.formatter = [](double v) { return QStringLiteral("%1 s").arg(v); };
  custom.accessibilityIdentifier = QStringLiteral("canvas-recorder-countin-stepper");
  // The options hold a copy of the binding made before this call. Reading "3 s" below shows that
  // the copy reaches the same stored number, and that the suffix comes from the formatter, as no
  // unit was given.
  value.set(3);
  stepper.setOptions(custom);
  EXPECT_EQ(stepper.objectName(), QStringLiteral("canvas-recorder-countin-stepper"));
  EXPECT_EQ(stepper.accessibilityValue(), QStringLiteral("3 s"));
}

// Starts at 40, far from both bounds, so the dimmed buttons and the missing writes can come only
// from the disabled state and not from a limit.
TEST_F(NumberStepperTest, DisabledStepperIsDimmedAndIgnoresClicks) {
  CountingBinding<double> value(40);
  auto* stepper = place(new NumberStepper(stepperOptions(QStringLiteral("Size"), value.binding(), 8, 96, 1)));
  stepper->setEnabled(false);
  click(stepper->plusButton(), QPoint(17, 17));
  click(stepper->minusButton(), QPoint(17, 17));
  EXPECT_EQ(*value.writes, 0);
  EXPECT_TRUE(m_haptics.isEmpty());
  for (QAbstractButton* button : {stepper->minusButton(), stepper->plusButton()}) {
    const auto* face = static_cast<FoundationButton*>(button);
    EXPECT_EQ(face->shownLook().foreground, Palette::textTertiary());
    EXPECT_DOUBLE_EQ(face->shownLook().opacity, 0.56);
  }
  // The box: the panel at 0.48, the whole stepper at 0.56.
  QImage image(stepper->size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels. Clearing it makes the alpha read below come from the
  // stepper's painting alone.
  image.fill(Qt::transparent);
  // Empty render flags leave out the window background and the child widgets, both of which the
  // default flags would draw. What remains is the box the stepper paints itself.
  stepper->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  // The two opacities multiply: 0.48 * 0.56 is about 0.269. The tolerance absorbs rounding to
  // 8-bit alpha.
  EXPECT_NEAR(image.pixelColor(stepper->width() / 2, 3).alphaF(), 0.48 * 0.56, 0.02);
}

// Without a label the switch falls back to the name "Toggle", which the accessibility test relies
// on. No identifier is given, so the object name is derived from the label.
Input::SwitchOptions switchOptions(Binding<bool> isOn, std::optional<QString> label = std::nullopt) {
  return {std::move(label), std::move(isOn), std::nullopt, Palette::accent()};
}

class SwitchTest : public ShownWindowFixture {};

// The knob travels 16 points, and on release the switch is on when the knob is more than 8 points
// from the off end. From off, a drag of 8 stays off and 9 turns on. From on, a drag of -7 leaves
// the knob at 9 and stays on, while -8 leaves it at 8 and turns off.
TEST_F(SwitchTest, DragsFlipOnlyPastTheMiddleOfTheTravel) {
  const struct {
    bool startsOn;
    int dx;
    // Measured from the end where the knob rests, so it is limited to 0..16 when starting off and
    // to -16..0 when starting on. A pull of 20 from off therefore reads 16, and one of -10 reads
    // 0.
    double offsetWhileDragging;
    bool endsOn;
  } cases[] = {
      {false, 20, 16, true}, {false, 8, 8, false}, {false, 9, 9, true}, {false, -10, 0, false},
      {true, -8, -8, false}, {true, -7, -7, true}, {true, 10, 0, true}, {true, -30, -16, false},
  };
  for (const auto& c : cases) {
    m_haptics.clear();
    CountingBinding<bool> isOn(c.startsOn);
    auto* toggle = place(new Input::Switch(switchOptions(isOn.binding())));
    const QPoint start = toggle->trackRect().center().toPoint();
    press(toggle, start);
    move(toggle, start + QPoint(c.dx, 0));
    EXPECT_DOUBLE_EQ(toggle->dragOffset(), c.offsetWhileDragging) << c.startsOn << " " << c.dx;
    EXPECT_EQ(*isOn.writes, 0) << "the binding waits for the release";
    release(toggle, start + QPoint(c.dx, 0));
    EXPECT_EQ(*isOn.value, c.endsOn) << c.startsOn << " " << c.dx;
    EXPECT_EQ(toggle->isOn(), c.endsOn);
    EXPECT_EQ(toggle->dragOffset(), 0.0);
    // The row that drags 8 from off is the telling one: press and release both land on the switch,
    // which an ordinary button would take as a click and flip. Here the count must stay at zero.
    const int flips = c.endsOn != c.startsOn ? 1 : 0;
    EXPECT_EQ(*isOn.writes, flips) << c.startsOn << " " << c.dx << ": a drag never also counts as a click";
    EXPECT_EQ(m_haptics.size(), flips);
    delete toggle;
  }
}

TEST_F(SwitchTest, ClicksFlipOnTheTrackOnly) {
  CountingBinding<bool> isOn(false);
  auto* toggle = place(new Input::Switch(switchOptions(isOn.binding(), QStringLiteral("Monitor input"))));
  EXPECT_EQ(toggle->objectName(), QStringLiteral("vorn-foundation-switch-monitor-input"));
  // Near the left edge, where the label is; the track lies elsewhere in the row.
  click(toggle, QPoint(5, toggle->height() / 2));
  EXPECT_EQ(*isOn.writes, 0) << "the label does not flip the switch";
  click(toggle, toggle->trackRect().center().toPoint());
  EXPECT_TRUE(*isOn.value);
  EXPECT_EQ(m_haptics.size(), 1);
  click(toggle, toggle->trackRect().center().toPoint());
  EXPECT_FALSE(*isOn.value);
  EXPECT_EQ(*isOn.writes, 2);
}

TEST_F(SwitchTest, DisabledSwitchIgnoresClicksAndDrags) {
  CountingBinding<bool> isOn(false);
  auto* toggle = place(new Input::Switch(switchOptions(isOn.binding())));
  toggle->setEnabled(false);
  const QPoint start = toggle->trackRect().center().toPoint();
  click(toggle, start);
  // Repeats the press, move and release that would turn an enabled switch on, and looks at the
  // offset in the middle, so a knob that moves without writing is noticed too.
  press(toggle, start);
  move(toggle, start + QPoint(20, 0));
  EXPECT_EQ(toggle->dragOffset(), 0.0);
  release(toggle, start + QPoint(20, 0));
  EXPECT_EQ(*isOn.writes, 0);
  EXPECT_TRUE(m_haptics.isEmpty());
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
  ASSERT_NE(accessible, nullptr);
  // The action is called directly on the interface and bypasses the mouse handling tested above,
  // so the disabled state has to stop this path as well.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(*isOn.writes, 0);
}

TEST_F(SwitchTest, AccessibilityWithoutLabel) {
  auto isOn = Binding<bool>::stored(true);
  Input::Switch toggle(switchOptions(isOn));
  EXPECT_EQ(toggle.size(), QSize(40, 24));
  EXPECT_EQ(toggle.objectName(), QStringLiteral("vorn-foundation-switch-toggle"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Toggle"));
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
  // The same binding is read back directly and through the accessible value, so the press must
  // both write it and update the text that is spoken.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(isOn.get());
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));
  auto options = switchOptions(isOn);
  // An identifier given by the caller replaces the name derived from the label.
  options.accessibilityIdentifier = QStringLiteral("export-hdr-switch");
  toggle.setOptions(options);
  EXPECT_EQ(toggle.objectName(), QStringLiteral("export-hdr-switch"));
}

// A screen-reader or keyboard user meets a checkable control with its state, reaches it with Tab and flips it
// with Space.
TEST_F(SwitchTest, TheKeyboardReachesAndFlipsItAndItsCheckedStateIsExposed) {
  CountingBinding<bool> isOn(false);
  // Placed before the switch so that Tab from here moves on to it.
  auto* before = place(new QLineEdit);
  auto* toggle = place(new Input::Switch(switchOptions(isOn.binding(), QStringLiteral("Monitor input"))));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
  ASSERT_NE(accessible, nullptr);
  EXPECT_TRUE(accessible->state().checkable);
  EXPECT_FALSE(accessible->state().checked);
  EXPECT_TRUE(accessible->state().focusable);

  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(toggle->hasFocus());
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_TRUE(*isOn.value);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(accessible->state().checked);
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_FALSE(*isOn.value);
  EXPECT_FALSE(accessible->state().checked);
  EXPECT_EQ(*isOn.writes, 2);

  // An outside change is the checked state too; the toggle action flips it back.
  *isOn.value = true;
  // Storing through the pointer does not notify the switch, so it has to be told to read the
  // binding again before its checked state is compared.
  toggle->refresh();
  EXPECT_TRUE(accessible->state().checked);
  ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(*isOn.value);
  EXPECT_FALSE(toggle->isChecked());
}

class CheckboxTest : public ShownWindowFixture {};

TEST_F(CheckboxTest, TheWholeRowToggles) {
  CountingBinding<bool> isOn(false);
  // The empty alignment lets the layout stretch the row, which a set alignment would keep at its
  // size hint. The click in the spare space to the right of the label needs that extra width.
  auto* box =
      place(new Input::Checkbox({QStringLiteral("Save project"), isOn.binding(), std::nullopt}), Qt::Alignment());
  EXPECT_EQ(box->objectName(), QStringLiteral("vorn-foundation-checkbox-save-project"));
  ASSERT_GT(box->width(), box->sizeHint().width() + 100) << "the row takes the width it is offered";
  // Far right of the label, in the flexible space.
  click(box, QPoint(box->width() - 4, box->height() / 2));
  EXPECT_TRUE(*isOn.value);
  EXPECT_EQ(*isOn.writes, 1);
  EXPECT_EQ(m_haptics.size(), 1);
  EXPECT_EQ(box->accessibilityValue(), QStringLiteral("Checked"));
  EXPECT_EQ(box->shownLook().fill, Palette::withOpacity(Palette::accent(), 0.9));

  // An outside change shows without a haptic.
  *isOn.value = false;
  // The direct store above is not counted as a write either: the total is still 1 in the checks
  // that follow.
  box->refresh();
  EXPECT_EQ(box->accessibilityValue(), QStringLiteral("Unchecked"));
  EXPECT_EQ(m_haptics.size(), 1);

  box->setEnabled(false);
  click(box, QPoint(4, box->height() / 2));
  EXPECT_EQ(*isOn.writes, 1);
  EXPECT_DOUBLE_EQ(box->shownLook().opacity, 0.56);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(*isOn.writes, 1);
  EXPECT_EQ(m_haptics.size(), 1);
  // Tab can reach the box, but a mouse click does not move the focus to it.
  EXPECT_EQ(box->focusPolicy(), Qt::TabFocus);
}

// An unchecked box is filled at 0.85 under the pointer and 0.7 otherwise, so the fill shows
// whether the hover was accepted.
TEST_F(CheckboxTest, HoverCountsOnlyWhileEnabled) {
  auto isOn = Binding<bool>::stored(false);
  auto* box = place(new Input::Checkbox({QString(), isOn, std::nullopt}));
  EXPECT_EQ(box->objectName(), QStringLiteral("vorn-foundation-checkbox-control"));
  move(box, QPoint(5, box->height() / 2));
  EXPECT_TRUE(box->isHovered());
  EXPECT_EQ(box->shownLook().fill, Palette::withOpacity(Palette::controlFill(), 0.85));
  // Moves the pointer away before disabling, so that the next move enters the box afresh instead
  // of keeping a hover from when it was enabled.
  move(box, QPoint(box->width() + 40, 200));
  box->setEnabled(false);
  move(box, QPoint(5, box->height() / 2));
  EXPECT_FALSE(box->isHovered());
  EXPECT_EQ(box->shownLook().fill, Palette::withOpacity(Palette::controlFill(), 0.7));
}

}  // namespace
}  // namespace vorn::VornFoundation
