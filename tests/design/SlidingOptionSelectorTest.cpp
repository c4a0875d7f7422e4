/*
 * Drives SlidingOptionSelector through a shown window and checks the bound value, the action
 * calls, the haptics, the cursor and the strip offset. A fixture test builds its selector with
 * makeSelector, sends pointer, key or wheel input through the helpers, then reads the shared
 * records. Delays and drag speeds run on SteppedSelectorTime, which the selector receives and
 * which moves only when a test calls advance, so pauses can be checked to the millisecond. For
 * wheel input to be taken, registerCoordinator and a hover have to come first. The two plain TESTs
 * check pure figures and need no window.
 */
#include "ShownWindowFixture.h"
#include "design/interaction/InteractionEnvironment.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/selection/SelectorScrollMonitor.h"
#include "design/selection/SlidingOptionSelector.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::VornFoundation {
namespace {

using Pattern = HapticFeedback::Pattern;
using std::chrono::milliseconds;

// A clock the test moves by hand; delayed calls run when their time has come.
class SteppedSelectorTime final : public SelectorTimeSource {
 public:
  milliseconds now() const override { return m_now; }
  // Stores the absolute due time, so a call made from inside another callback counts from the
  // moment that callback runs. The QPointer turns null when the context is destroyed, and advance
  // then drops the call.
  void runAfter(milliseconds delay, QObject* context, std::function<void()> callback) override {
    m_pending.push_back({m_now + delay, QPointer<QObject>(context), std::move(callback)});
  }
  // Runs the pending calls up to and including the new time, earliest first. With a call due at 40
  // ms, advancing 39 leaves it waiting and 1 more runs it. A call that a callback adds within the
  // same stretch also runs, because the list is searched again on each round.
  void advance(milliseconds step) {
    const milliseconds end = m_now + step;
    for (;;) {
      // min_element returns the first of equal elements, so calls due at the same time run in the
      // order they were added.
      auto due = std::min_element(m_pending.begin(), m_pending.end(),
                                  [](const Call& a, const Call& b) { return a.due < b.due; });
      if (due == m_pending.end() || due->due > end) break;
      // The call is taken out of the list before it runs: its callback may call runAfter, which
      // can reallocate the vector and invalidate the iterator.
      Call call = std::move(*due);
      m_pending.erase(due);
      // The clock stands at the due time during the callback, not at the end of the step, so now()
      // reads there as it would with a real timer.
      m_now = call.due;
      if (call.context) call.callback();
    }
    // Covers the rest of the step after the last due call, or the whole step when nothing was due.
    m_now = end;
  }

 private:
  struct Call {
    milliseconds due;
    QPointer<QObject> context;
    std::function<void()> callback;
  };
  milliseconds m_now{1000};
  std::vector<Call> m_pending;
};

// Counts the wheel events that reach a widget, i.e. that the selector let travel on.
class WheelCounter final : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Wheel) ++count;
    // Returning false lets the event go on to the window; the filter only watches.
    return false;
  }
};

// Adds to the shown window a selection binding, a list of action values, a hand-moved clock and a
// wheel counter. These records live as long as the test, so a test that loops over cases has to
// clear them itself between rounds.
class SlidingOptionSelectorTest : public ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    // The filter sits on the window, not on the selector, so it counts a wheel event only once
    // that event has travelled up from the selector.
    m_window.installEventFilter(&m_windowWheels);
  }
  void TearDown() override {
    // The coordinator belongs to this class and is destroyed before the window of the base class,
    // so the registration ends here while both still exist. This also runs after tests that
    // registered nothing.
    WindowInteractionRegistry::unregisterCoordinator(&m_coordinator, &m_window);
    ShownWindowFixture::TearDown();
  }

  // Option i carries the value 10 × i, which keeps index and value apart: index 3 is value 30. The
  // starting value goes straight into the shared storage, so it does not count as a write. Once
  // placed, the selector is a child of the window, and a test that needs several deletes one
  // before making the next.
  SlidingOptionSelector* makeSelector(int count, int selected, int width = 400) {
    QList<SlidingOption> options;
    for (int i = 0; i < count; ++i)
      options.append({QVariant(i * 10), QStringLiteral("Option %1").arg(i), std::nullopt, std::nullopt});
    *m_selection.value = QVariant(selected * 10);
    // Besides the binding, the selector gets an action that records the value it is called with,
    // so write count and action count can be checked separately.
    auto* selector = new SlidingOptionSelector(
        {options, m_selection.binding(), [this](const QVariant& v) { m_actions.append(v); }}, m_time);
    selector->setFixedWidth(width);
    return place(selector);
  }
  // Reads the bound value rather than the selector's own idea of it. The division is an integer
  // one: 30 gives 3, but a value that belongs to no option, such as 7, would read as 0.
  int selectedValueIndex() const { return m_selection.value->toInt() / 10; }

  // Moves the pointer off and back onto the track, so the track sees an entry even when the pointer was there.
  void hover(SlidingOptionSelector* selector) {
    // The track is 44 points high, so y 200 lies well below it and y 22 is its middle.
    move(selector, QPoint(selector->width() / 2, 200));
    move(selector, QPoint(selector->width() / 2, 22));
  }
  // Without a registered coordinator the selector leaves wheel events alone, so tests that expect
  // a scroll to be taken call this before they send one.
  void registerCoordinator() { WindowInteractionRegistry::registerCoordinator(&m_coordinator, &m_window); }

  // Sends a wheel event as the platform would: spontaneous, so an event the selector lets through travels on to
  // the parents.
  void wheel(SlidingOptionSelector* selector, QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
    const QPointF at(selector->width() / 2.0, 22);
    QWheelEvent event(at, selector->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
    // sendEvent() would clear the flag; QTest delivers its spontaneous key events the same way.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(selector, &event);
  }
  // Sends an angle without pixels, which is read as a coarse wheel. A negative angle moves towards
  // later options.
  void notch(SlidingOptionSelector* selector, int angle) { wheel(selector, {}, QPoint(0, angle), Qt::NoScrollPhase); }
  // Sends pixels along with an angle eight times as large. The pixels are the figure that counts:
  // -10 gives a delta of -10, not -80.
  void precise(SlidingOptionSelector* selector, int pixels, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    wheel(selector, QPoint(0, pixels), QPoint(0, pixels * 8), phase);
  }

  // Shared with each selector a test makes, and not reset between rounds, so case times have to be
  // counted from the press.
  std::shared_ptr<SteppedSelectorTime> m_time = std::make_shared<SteppedSelectorTime>();
  CountingBinding<QVariant> m_selection{QVariant(0)};
  QList<QVariant> m_actions;
  WheelCounter m_windowWheels;
  WindowInteractionCoordinator m_coordinator;
};

// Travel between the end options passes unchanged; the excess e beyond an end becomes 134.4 ×
// tanh(e / 134.4), where 134.4 is 1.4 × 96. From option 2 there are 2 × 96 = 192 free points on
// either side, so -292 has an excess of 100 and comes out near -277.
TEST(SlidingOptionSelectorGeometry, RubberBandResistsOnlyPastTheEnds) {
  struct Case {
    int selected;
    double translation;
    double expected;
  };
  // Five options at span 96: the strip follows exactly between the end options.
  const Case cases[] = {
      {0, 250, 134.4 * std::tanh(250 / 134.4)},  // ≈ 128
      {0, -100, -100},
      {2, 192, 192},
      {2, -192, -192},
      {2, -292, -192 - 134.4 * std::tanh(100 / 134.4)},
      {4, -1e6, -134.4},  // never more than 1.4 spans past an end
  };
  for (const Case& c : cases) {
    QList<SlidingOption> options;
    for (int i = 0; i < 5; ++i) options.append({QVariant(i), QString::number(i), std::nullopt, std::nullopt});
    // The span is passed to the method, so the selector needs no window or layout here.
    SlidingOptionSelector selector({options, Binding<QVariant>::stored(QVariant(c.selected)), {}});
    EXPECT_NEAR(selector.rubberBandedTranslation(c.translation, 96), c.expected, 1e-6)
        << c.selected << " " << c.translation;
  }
  // With no options there is no end to resist at, so the translation comes back unchanged. The
  // index methods still answer 0, although no option stands behind it.
  SlidingOptionSelector empty({{}, Binding<QVariant>::stored(QVariant(0)), {}});
  EXPECT_EQ(empty.rubberBandedTranslation(500, 96), 500);
  EXPECT_EQ(empty.targetIndex(-500, 96), 0);
  EXPECT_EQ(empty.selectedIndex(), 0);
  EXPECT_EQ(empty.accessibilityValue(), QString());
}

TEST_F(SlidingOptionSelectorTest, TheSelectedOptionSitsInTheMiddleAndOthersFade) {
  SlidingOptionSelector* selector = makeSelector(5, 2, 400);
  // The pointer may rest where an earlier test left it; the fades are those of an unhovered strip.
  move(selector, QPoint(200, 200));
  EXPECT_EQ(selector->itemSpan(), 96);
  // The resting offset puts the middle of the selected option on the middle of the track: 400 / 2
  // - 96 / 2 - 2 × 96 = -40.
  EXPECT_EQ(selector->restingOffset(), -40);
  EXPECT_EQ(selector->currentOffset(), -40);
  EXPECT_EQ(selector->centredIndex(), 2);
  const double opacities[] = {0.32, 0.58, 1, 0.58, 0.32};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(selector->itemOpacity(i), opacities[i], 1e-9) << i;
  // A hovered option is raised by 0.18.
  move(selector, QPoint(20, 22));
  // The strip starts at -40, so option 0 covers x from -40 to 56 and x 20 lies on it. Its opacity
  // rises from 0.32 to 0.5.
  EXPECT_EQ(selector->hoveredIndex(), 0);
  EXPECT_NEAR(selector->itemOpacity(0), 0.5, 1e-9);
  EXPECT_EQ(selector->accessibilityValue(), QStringLiteral("Option 2"));
  EXPECT_EQ(selector->objectName(), QStringLiteral("vorn-foundation-sliding-option-selector"));
  EXPECT_EQ(selector->accessibleName(), QStringLiteral("Selection"));
  EXPECT_EQ(selector->height(), 44);

  selector->setFixedWidth(50);
  // Applies the new width at once instead of waiting for the queued layout request.
  m_layout->activate();
  // A track narrower than 96 points limits the span to its own width.
  EXPECT_EQ(selector->itemSpan(), 50);
}

// A stored 7 equals no option value, so index 0 is only what is shown. Left cannot lower the
// index, yet it commits, because the stored value differs from that of option 0. When the stored
// value does match, Left on the first option changes nothing, as the key cases below check.
TEST_F(SlidingOptionSelectorTest, ASelectionThatMatchesNoOptionShowsTheFirstAndLeftWritesIt) {
  SlidingOptionSelector* selector = makeSelector(3, 0);
  *m_selection.value = QVariant(7);
  // The test changed the storage behind the binding, which sends no notice, so the selector has to
  // be told to read it again.
  selector->refresh();
  EXPECT_EQ(selector->selectedIndex(), 0);
  EXPECT_EQ(selector->accessibilityValue(), QStringLiteral("Option 0"));
  selector->setFocus();
  QTest::keyClick(selector, Qt::Key_Left);
  EXPECT_EQ(*m_selection.value, QVariant(0));
  EXPECT_EQ(m_actions, QList<QVariant>{QVariant(0)});
}

TEST_F(SlidingOptionSelectorTest, ClickingAnOptionSelectsItWithTheLevelChangeHaptic) {
  SlidingOptionSelector* selector = makeSelector(5, 2);
  // Option 3 lies one span right of the middle.
  click(selector, QPoint(200 + 96, 22));
  EXPECT_EQ(selectedValueIndex(), 3);
  EXPECT_EQ(*m_selection.writes, 1);
  EXPECT_EQ(m_actions, QList<QVariant>{QVariant(30)});
  EXPECT_EQ(m_haptics, QList<Pattern>{Pattern::levelChange});
  // With effects off the strip has already arrived, so the two offsets agree without any waiting.
  EXPECT_EQ(selector->currentOffset(), selector->restingOffset());
}

TEST_F(SlidingOptionSelectorTest, AScreenReaderHearsEveryOptionWhereItIsDrawnAndChoosesOneWithAPress) {
  SlidingOptionSelector* selector = makeSelector(5, 0);
  // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(selector);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Selection"));
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Option 0"));
  ASSERT_EQ(element->childCount(), 5);
  QStringList names;
  for (int i = 0; i < 5; ++i) {
    QAccessibleInterface* item = element->child(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::RadioButton);
    EXPECT_EQ(item->parent(), element);
    EXPECT_EQ(element->indexOfChild(item), i);
    EXPECT_EQ(item->state().checked, i == 0);
    names.append(item->text(QAccessible::Name));
  }
  EXPECT_EQ(names.last(), QStringLiteral("Option 4"));
  // The first option sits in the middle of the 400-point track; the fifth lies outside it.
  const QPoint origin = selector->mapToGlobal(QPoint(0, 0));
  // The left edge is 400 / 2 - 96 / 2 = 152.
  EXPECT_EQ(element->child(0)->rect(), QRect(origin + QPoint(152, 0), QSize(96, 44)));
  // Option 4 starts at 152 + 4 × 96 = 536, beyond the track's right edge at 400.
  EXPECT_TRUE(element->child(4)->state().offscreen);

  // A press from a screen reader has the same effects as a click: one action call and one
  // levelChange haptic.
  element->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(selectedValueIndex(), 3);
  EXPECT_EQ(m_actions, QList<QVariant>{QVariant(30)});
  EXPECT_EQ(m_haptics, QList<Pattern>{Pattern::levelChange});
  EXPECT_TRUE(element->child(3)->state().checked);
  EXPECT_FALSE(element->child(0)->state().checked);
}

// On release the strip goes to the option nearest to the drag translation plus the travel the
// fling adds. The moderate fling reaches -30 - 75 = -105, and 105 / 96 rounds to option 1. The
// capped one reaches -318, and 318 / 96 rounds to option 3.
TEST_F(SlidingOptionSelectorTest, DragsFollowThePointerAndSettleOnTheNearestOption) {
  struct Case {
    const char* name;
    int selected;
    std::vector<std::pair<int, int>> moves;  // (ms since press, x translation)
    int releaseAfter;                        // ms after the last move
    int expectedIndex;
    // Counts only the ticks given while dragging; the haptic of the commit is added below.
    int expectedTicks;
  };
  const Case cases[] = {
      // 100 points left from the first option: a tick when the middle passes option 1, which is committed.
      {"slow 100 left", 0, {{0, -10}, {20, -60}, {40, -100}}, 200, 1, 1},
      // 250 points right from the first option: the rubber band holds it, nothing changes.
      {"past the start", 0, {{0, 10}, {20, 150}, {40, 250}}, 200, 0, 0},
      // A moderate fling: 300 points a second over the last 100 ms adds half of 0.5 s of travel, 75 points.
      {"moderate fling", 0, {{0, -10}, {100, -30}}, 0, 1, 0},
      // A violent fling is held to three spans: -30 - 288 points reach option 3 of 8, not the end.
      {"capped fling", 0, {{0, -10}, {1, -30}}, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SlidingOptionSelector* selector = makeSelector(8, c.selected);
    // Earlier rounds have left their haptics, actions and write count in the shared records.
    m_haptics.clear();
    m_actions.clear();
    *m_selection.writes = 0;
    const QPoint start(200, 22);
    press(selector, start);
    milliseconds elapsed{0};
    int lastX = 0;
    for (const auto& [at, x] : c.moves) {
      // The cases give times since the press while advance takes a step, so 0, 20, 40 becomes
      // steps of 0, 20, 20. The clock moves before the pointer, because the selector derives the
      // fling speed from the time of each move.
      m_time->advance(milliseconds(at) - elapsed);
      elapsed = milliseconds(at);
      move(selector, start + QPoint(x, 0));
      lastX = x;
    }
    EXPECT_TRUE(selector->isDragging()) << c.name;
    EXPECT_TRUE(selector->isCursorClosedHand()) << c.name;
    if (std::string(c.name) == "past the start") {
      EXPECT_NEAR(selector->currentOffset() - selector->restingOffset(), 134.4 * std::tanh(250 / 134.4), 1e-9);
    }
    // A pause of 200 ms outlasts the 100 ms over which speed is measured, so no fling is added; a
    // pause of 0 keeps it.
    m_time->advance(milliseconds(c.releaseAfter));
    release(selector, start + QPoint(lastX, 0));

    EXPECT_FALSE(selector->isDragging()) << c.name;
    EXPECT_EQ(selectedValueIndex(), c.expectedIndex) << c.name;
    const bool changed = c.expectedIndex != c.selected;
    EXPECT_EQ(*m_selection.writes, changed ? 1 : 0) << c.name;
    EXPECT_EQ(m_actions.size(), changed ? 1 : 0) << c.name;
    QList<Pattern> expected(c.expectedTicks, Pattern::alignment);
    // A drag commits with the alignment pattern, while clicks and keys commit with levelChange.
    if (changed) expected.append(Pattern::alignment);
    EXPECT_EQ(m_haptics, expected) << c.name;
    EXPECT_EQ(selector->dragTranslation(), 0) << c.name;
    // The next round places its selector in the same layout, so this one has to leave it first.
    delete selector;
  }
}

// Left and Up step back, Right and Down step forward, Home and End jump to the ends. A key that
// cannot move further is still accepted, so it does not reach the window, but it causes no haptic
// and no action.
TEST_F(SlidingOptionSelectorTest, KeysStepThroughTheOptionsAndAreHandledAtTheEnds) {
  struct Case {
    int selected;
    Qt::Key key;
    bool autoRepeat;
    int expectedIndex;
  };
  const Case cases[] = {
      {2, Qt::Key_Left, false, 1}, {2, Qt::Key_Right, false, 3}, {2, Qt::Key_Right, true, 3},
      {2, Qt::Key_Home, false, 0}, {2, Qt::Key_End, false, 4},   {4, Qt::Key_Right, false, 4},
      {0, Qt::Key_Left, true, 0},  {0, Qt::Key_Home, false, 0},  {2, Qt::Key_Up, false, 1},
      {2, Qt::Key_Down, false, 3}, {4, Qt::Key_Down, false, 4},
  };
  for (const Case& c : cases) {
    SlidingOptionSelector* selector = makeSelector(5, c.selected);
    m_haptics.clear();
    m_actions.clear();
    QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), c.autoRepeat);
    // The flag starts cleared, so finding it set afterwards proves that the selector accepted the
    // key.
    key.setAccepted(false);
    QApplication::sendEvent(selector, &key);
    const bool changed = c.expectedIndex != c.selected;
    EXPECT_TRUE(key.isAccepted()) << c.key;
    EXPECT_EQ(selectedValueIndex(), c.expectedIndex) << c.selected << " " << c.key;
    EXPECT_EQ(m_haptics, changed ? QList<Pattern>{Pattern::levelChange} : QList<Pattern>{}) << c.key;
    EXPECT_EQ(m_actions.size(), changed ? 1 : 0) << c.key;
    // The key is the selector's before it is any shortcut of the window's (the arrows step the playhead there).
    QKeyEvent override(QEvent::ShortcutOverride, c.key, Qt::NoModifier);
    // Qt creates ShortcutOverride events unaccepted, so here too the acceptance has to come from
    // the selector.
    QApplication::sendEvent(selector, &override);
    EXPECT_TRUE(override.isAccepted()) << c.key;
    delete selector;
  }

  SlidingOptionSelector* selector = makeSelector(5, 2);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // The reverse of the cases above: the flag starts set, and the selector has to clear it for a
  // key it does not use.
  other.setAccepted(true);
  QApplication::sendEvent(selector, &other);
  EXPECT_FALSE(other.isAccepted());
  EXPECT_EQ(selector->focusPolicy(), Qt::StrongFocus);
  QKeyEvent shifted(QEvent::ShortcutOverride, Qt::Key_Left, Qt::ShiftModifier);
  QApplication::sendEvent(selector, &shifted);
  EXPECT_FALSE(shifted.isAccepted()) << "Shift+Left is not the selector's";
  // A screen reader hears a combo box whose value is the chosen option.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(selector);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->role(), QAccessible::ComboBox);
  EXPECT_EQ(element->text(QAccessible::Value), selector->accessibilityValue());
  EXPECT_FALSE(selector->accessibilityValue().isEmpty());
}

// An exit clears the hover only when it names the option that is hovered at that moment. Exit 2
// arriving after enter 3 therefore changes nothing, while exit 3 clears it.
TEST_F(SlidingOptionSelectorTest, ALateExitOfThePreviousOptionKeepsTheNewHover) {
  SlidingOptionSelector* selector = makeSelector(5, 2);
  move(selector, QPoint(200, 22));
  EXPECT_EQ(selector->hoveredIndex(), 2);
  move(selector, QPoint(200 + 96, 22));
  EXPECT_EQ(selector->hoveredIndex(), 3);
  // The reports of the items themselves may come out of order.
  selector->handleItemHover(2, true);
  selector->handleItemHover(3, true);
  selector->handleItemHover(2, false);
  EXPECT_EQ(selector->hoveredIndex(), 3);
  selector->handleItemHover(3, false);
  EXPECT_EQ(selector->hoveredIndex(), std::nullopt);
}

// Override cursors form a stack for the whole application, so one that is pushed and not popped
// would outlive the selector. The test follows the depth through hover, drag, a release outside
// the track, and hiding.
TEST_F(SlidingOptionSelectorTest, TheHandCursorOpensClosesAndIsPoppedOnLeavingAndRemoval) {
  SlidingOptionSelector* selector = makeSelector(5, 2);
  hover(selector);
  EXPECT_EQ(selector->cursorDepth(), 1);
  EXPECT_FALSE(selector->isCursorClosedHand());
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);

  press(selector, QPoint(200, 22));
  move(selector, QPoint(150, 22));
  EXPECT_TRUE(selector->isCursorClosedHand());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
  // The pointer leaves the track during the drag.
  move(selector, QPoint(150, 120));
  // The release happens off the track, so no hover remains to hold a cursor and the depth returns
  // to 0.
  release(selector, QPoint(150, 120));
  EXPECT_EQ(selector->cursorDepth(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  hover(selector);
  EXPECT_EQ(selector->cursorDepth(), 1);
  EXPECT_TRUE(selector->isScrollMonitorActive());
  // The pointer has not moved off the track, so hiding itself has to pop the cursor and stop the
  // scroll monitor.
  selector->hide();
  EXPECT_EQ(selector->cursorDepth(), 0);
  EXPECT_FALSE(selector->isScrollMonitorActive());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SlidingOptionSelectorTest, ADisabledSelectorIgnoresInputAndADisabledDragEndsInAReset) {
  SlidingOptionSelector* selector = makeSelector(5, 2);
  press(selector, QPoint(200, 22));
  move(selector, QPoint(100, 22));
  ASSERT_TRUE(selector->isDragging());
  // The drag of 100 points has already brought another option to the middle and may have ticked;
  // only haptics caused by disabling count from here.
  m_haptics.clear();
  // Disabling drops the drag instead of committing it: the translation returns to 0 and option 2
  // stays selected, although option 3 was nearer.
  selector->setEnabled(false);
  EXPECT_FALSE(selector->isDragging());
  EXPECT_EQ(selector->dragTranslation(), 0);
  EXPECT_EQ(selectedValueIndex(), 2);
  EXPECT_TRUE(m_actions.isEmpty());
  EXPECT_TRUE(m_haptics.isEmpty());
  EXPECT_EQ(selector->focusPolicy(), Qt::NoFocus);
  release(selector, QPoint(100, 22));

  // The hover began while enabled; a new one installs nothing.
  hover(selector);
  EXPECT_EQ(selector->cursorDepth(), 0);
  EXPECT_FALSE(selector->isScrollMonitorActive());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(selector, &key);
  // Also covers the release above, which arrived after the reset and must not commit the abandoned
  // drag.
  EXPECT_EQ(selectedValueIndex(), 2);
}

TEST_F(SlidingOptionSelectorTest, ACommitSlidesTheStripWhenEffectsAreOn) {
  // Undoes the critical pressure that SetUp reports to turn effects off, so this test sees the
  // animation.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  SlidingOptionSelector* selector = makeSelector(5, 2);
  selector->select(3, Pattern::levelChange);
  EXPECT_TRUE(selector->isOffsetAnimating());
  // The slide has only begun, so the strip still stands where option 2 rested, while its goal is
  // -40 - 96 = -136.
  EXPECT_EQ(selector->currentOffset(), -40);
  // An outside change is not animated.
  *m_selection.value = QVariant(0);
  selector->refresh();
  EXPECT_FALSE(selector->isOffsetAnimating());
  // The refresh stops the running slide and jumps to the resting place of option 0, 200 - 48 =
  // 152.
  EXPECT_EQ(selector->currentOffset(), 152);
}

// The delta comes from the pixels when there are any and otherwise from the angle, taking the axis
// with the larger magnitude and keeping its sign: pixels (3, -10) give -10 and (-12, 5) give -12.
// Momentum is reported in its own field, leaving the gesture phase at 0.
TEST(SelectorScrollFigures, ReadsDevicePhasesAndTheLargerAxis) {
  struct Case {
    QPoint pixels;
    QPoint angle;
    Qt::ScrollPhase phase;
    double delta;
    bool zero;
    bool precise;
    int phaseBits;
    int momentumBits;
  };
  const Case cases[] = {
      {{}, {0, 120}, Qt::NoScrollPhase, 120, false, false, 0, 0},
      {{}, {-120, 0}, Qt::NoScrollPhase, -120, false, false, 0, 0},
      {{3, -10}, {24, -80}, Qt::NoScrollPhase, -10, false, true, 0, 0},
      {{-12, 5}, {-96, 40}, Qt::ScrollUpdate, -12, false, true, SlidingOptionSelector::phaseChanged, 0},
      // Only precise devices report phases, and a gesture's first and last events carry no travel.
      {{}, {}, Qt::ScrollBegin, 0, true, true, SlidingOptionSelector::phaseBegan, 0},
      {{}, {}, Qt::ScrollEnd, 0, true, true, SlidingOptionSelector::phaseEnded, 0},
      {{0, 4}, {0, 32}, Qt::ScrollMomentum, 4, false, true, 0, SlidingOptionSelector::phaseChanged},
  };
  for (const Case& c : cases) {
    const QWheelEvent event(QPointF(1, 1), QPointF(1, 1), c.pixels, c.angle, Qt::NoButton, Qt::NoModifier, c.phase,
                            false);
    const SelectorScrollFigures figures = selectorScrollFigures(event);
    EXPECT_EQ(figures.delta, c.delta) << c.phase;
    EXPECT_EQ(figures.isZeroDelta, c.zero) << c.phase;
    EXPECT_EQ(figures.isPrecise, c.precise) << c.phase;
    EXPECT_EQ(figures.phase, c.phaseBits) << c.phase;
    EXPECT_EQ(figures.momentumPhase, c.momentumBits) << c.phase;
  }
}

// One notch is one step whatever its size. At the first option a backward notch changes nothing,
// but it is consumed all the same, so the content around the selector does not scroll.
TEST_F(SlidingOptionSelectorTest, AWheelNotchMovesOneOptionAndIsConsumedEvenAtTheEnd) {
  registerCoordinator();
  SlidingOptionSelector* selector = makeSelector(5, 0);
  hover(selector);
  ASSERT_TRUE(selector->isScrollMonitorActive());
  notch(selector, 120);
  EXPECT_EQ(selectedValueIndex(), 0);
  EXPECT_TRUE(m_haptics.isEmpty());
  EXPECT_EQ(m_windowWheels.count, 0);

  notch(selector, -120);
  notch(selector, -360);  // a big notch still moves one option
  EXPECT_EQ(selectedValueIndex(), 2);
  notch(selector, 120);
  EXPECT_EQ(selectedValueIndex(), 1);
  // Three changes, 0 to 1 to 2 to 1, each with one haptic; the notch at the start gave none.
  EXPECT_EQ(m_haptics, QList<Pattern>(3, Pattern::alignment));
  EXPECT_EQ(m_actions.size(), 3);
  EXPECT_EQ(m_windowWheels.count, 0);

  // Without a hover there is no filter, and the wheel travels on.
  move(selector, QPoint(200, 200));
  EXPECT_FALSE(selector->isScrollMonitorActive());
  notch(selector, -120);
  EXPECT_EQ(selectedValueIndex(), 1);
  EXPECT_EQ(m_windowWheels.count, 1);
}

// The accumulator has the opposite sign to the scroll delta, gives one step per 18 points and
// keeps the remainder. 10 + 10 = 20 steps once and leaves 2; 2 + 20 = 22 steps once and leaves 4;
// 4 - 40 = -36 steps back twice and leaves 0.
TEST_F(SlidingOptionSelectorTest, PreciseTravelWithoutPhasesStepsEveryEighteenPoints) {
  registerCoordinator();
  SlidingOptionSelector* selector = makeSelector(5, 0);
  hover(selector);
  precise(selector, -10);
  EXPECT_EQ(selectedValueIndex(), 0);
  EXPECT_EQ(selector->scrollAccumulator(), 10);
  precise(selector, -10);
  EXPECT_EQ(selectedValueIndex(), 1);
  EXPECT_EQ(selector->scrollAccumulator(), 2);
  precise(selector, -20);
  EXPECT_EQ(selectedValueIndex(), 2);
  EXPECT_EQ(selector->scrollAccumulator(), 4);
  precise(selector, 40);
  EXPECT_EQ(selectedValueIndex(), 0);
  EXPECT_EQ(selector->scrollAccumulator(), 0);
  EXPECT_EQ(m_haptics, QList<Pattern>(4, Pattern::alignment));
}

// With phases the strip follows the fingers at 0.55 of their travel, here 6 × 50 × 0.55 = 165
// points. 165 / 96 rounds to option 2. The snap waits 40 ms after the end of the gesture, which
// leaves room for momentum to follow.
TEST_F(SlidingOptionSelectorTest, ATrackpadSwipeSnapsFortyMillisecondsAfterItsEnd) {
  registerCoordinator();
  SlidingOptionSelector* selector = makeSelector(8, 0);
  hover(selector);
  precise(selector, 0, Qt::ScrollBegin);
  EXPECT_TRUE(selector->isPanning());
  EXPECT_TRUE(selector->isCursorClosedHand());
  for (int i = 0; i < 6; ++i) precise(selector, -50, Qt::ScrollUpdate);
  EXPECT_NEAR(selector->dragTranslation(), -165, 1e-9);
  // One tick as option 1 passes the middle, one as option 2 does.
  EXPECT_EQ(m_haptics, QList<Pattern>(2, Pattern::alignment));
  precise(selector, 0, Qt::ScrollEnd);
  EXPECT_EQ(selectedValueIndex(), 0);
  m_time->advance(milliseconds(39));
  EXPECT_TRUE(selector->isPanning());
  m_time->advance(milliseconds(1));
  EXPECT_FALSE(selector->isPanning());
  EXPECT_EQ(selectedValueIndex(), 2);
  EXPECT_EQ(m_actions, QList<QVariant>{QVariant(20)});
  // The third haptic is that of the commit.
  EXPECT_EQ(m_haptics, QList<Pattern>(3, Pattern::alignment));
  // The idle snap of the last change was cancelled by the end: nothing more happens.
  m_time->advance(milliseconds(500));
  EXPECT_EQ(m_actions.size(), 1);
  EXPECT_EQ(m_windowWheels.count, 0);
}

TEST_F(SlidingOptionSelectorTest, MomentumCarriesTheStripUntilItEnds) {
  registerCoordinator();
  SlidingOptionSelector* selector = makeSelector(8, 0);
  hover(selector);
  // Qt's order: the gesture, its momentum, then one end.
  precise(selector, 0, Qt::ScrollBegin);
  precise(selector, -100, Qt::ScrollUpdate);
  precise(selector, -100, Qt::ScrollMomentum);
  precise(selector, -100, Qt::ScrollMomentum);
  EXPECT_NEAR(selector->dragTranslation(), -165, 1e-9);
  // Gesture and momentum add up to one travel of 300 × 0.55 = 165 points, so this settles on
  // option 2 like a plain swipe.
  precise(selector, 0, Qt::ScrollEnd);
  m_time->advance(milliseconds(40));
  EXPECT_EQ(selectedValueIndex(), 2);

  // The order where momentum follows the end: momentum within the wait keeps the pan going; its end settles.
  precise(selector, 0, Qt::ScrollBegin);
  precise(selector, 100, Qt::ScrollUpdate);
  precise(selector, 0, Qt::ScrollEnd);
  m_time->advance(milliseconds(20));
  // Called directly because the figures read from a wheel event report ScrollEnd as the end of the
  // gesture; an end of momentum cannot be sent through precise.
  selector->handleScroll(60, false, true, 0, SlidingOptionSelector::phaseChanged);
  // This is 60 ms after the gesture ended, past the 40 ms wait, so the pan survives only because
  // the momentum called off the snap.
  m_time->advance(milliseconds(40));
  EXPECT_TRUE(selector->isPanning());
  selector->handleScroll(0, true, true, 0, SlidingOptionSelector::phaseEnded);
  // The end of momentum settles at once, without another wait.
  EXPECT_FALSE(selector->isPanning());
  // 0.55 × 160 = 88 points right of option 2: option 1.
  EXPECT_EQ(selectedValueIndex(), 1);
}

// After 180 ms without a scroll event the pan commits even though no end has come. 200 × 0.55 =
// 110 points lie nearest to option 1.
TEST_F(SlidingOptionSelectorTest, RestingFingersSnapAfterTheIdlePause) {
  registerCoordinator();
  SlidingOptionSelector* selector = makeSelector(8, 0);
  hover(selector);
  precise(selector, 0, Qt::ScrollBegin);
  precise(selector, -200, Qt::ScrollUpdate);
  m_time->advance(milliseconds(179));
  EXPECT_TRUE(selector->isPanning());
  m_time->advance(milliseconds(1));
  EXPECT_FALSE(selector->isPanning());
  EXPECT_EQ(selectedValueIndex(), 1);
  // The gesture goes on: a new pan from the snapped option.
  precise(selector, -50, Qt::ScrollUpdate);
  EXPECT_TRUE(selector->isPanning());
  // The translation counts from the snapped option again, 50 × 0.55 = 27.5, and no new ScrollBegin
  // was needed.
  EXPECT_NEAR(selector->dragTranslation(), -27.5, 1e-9);
}

// Leaving the track ends the pan and commits 110 points as option 1 without the idle pause. With
// the scroll monitor gone, the next wheel event starts no new pan.
TEST_F(SlidingOptionSelectorTest, LeavingMidSwipeSnapsAtOnceAndLaterEventsTravelOn) {
  registerCoordinator();
  SlidingOptionSelector* selector = makeSelector(8, 0);
  hover(selector);
  precise(selector, 0, Qt::ScrollBegin);
  precise(selector, -200, Qt::ScrollUpdate);
  move(selector, QPoint(200, 200));
  EXPECT_FALSE(selector->isPanning());
  EXPECT_EQ(selectedValueIndex(), 1);
  precise(selector, -50, Qt::ScrollUpdate);
  EXPECT_FALSE(selector->isPanning());
  m_time->advance(milliseconds(500));
  // The idle snap still pending from the swipe must not commit a second time.
  EXPECT_EQ(m_actions.size(), 1);
}

// A scroll is taken only when a coordinator is registered and the topmost surface under the
// pointer, if there is one, belongs to the owner named in the selector's interaction context.
TEST_F(SlidingOptionSelectorTest, ScrollsOverAnotherOwnersLayerTravelOn) {
  struct Case {
    const char* name;
    bool coordinator;
    bool popupOver;
    std::optional<bool> ownContext;  // absent: no context; false: another owner's; true: the popup's
    bool taken;
  };
  const Case cases[] = {
      {"no coordinator", false, false, std::nullopt, false},
      {"base content", true, false, std::nullopt, true},
      {"under a popup, no context", true, true, std::nullopt, false},
      {"under a popup, another owner", true, true, false, false},
      {"inside its own popup", true, true, true, true},
  };
  const QUuid popupOwner = QUuid::createUuid();
  for (const Case& c : cases) {
    if (c.coordinator) {
      registerCoordinator();
    } else {
      WindowInteractionRegistry::unregisterCoordinator(&m_coordinator, &m_window);
    }
    SlidingOptionSelector* selector = makeSelector(5, 2);
    // The context is set on the window and reaches the selector as its child.
    if (c.ownContext)
      ViewEnvironment::set(&m_window, Environment::interactionContext,
                           std::optional<InteractionContext>(InteractionContext{
                               *c.ownContext ? popupOwner : QUuid::createUuid(), InteractionLevel::popup}));
    const QUuid surface = QUuid::createUuid();
    if (c.popupOver)
      m_coordinator.setSurface(QRectF(selector->mapTo(&m_window, QPoint(0, 0)), QSizeF(selector->size())), surface,
                               popupOwner, InteractionLevel::popup, &m_window);
    hover(selector);
    // The counter is shared by the rounds, so it starts from 0 before the one notch that is
    // judged.
    m_windowWheels.count = 0;
    notch(selector, -120);
    EXPECT_EQ(selectedValueIndex(), c.taken ? 3 : 2) << c.name;
    EXPECT_EQ(m_windowWheels.count, c.taken ? 0 : 1) << c.name;
    // Surface and context are taken away again, so the next round starts with neither.
    if (c.popupOver) m_coordinator.removeSurface(surface, popupOwner);
    ViewEnvironment::remove(&m_window, Environment::interactionContext);
    delete selector;
  }
}

// The monitor installed by the hover stays when the selector is disabled: it still consumes the
// notch but selects nothing. A hover that starts after disabling installs no monitor.
TEST_F(SlidingOptionSelectorTest, ADisabledSelectorStillTakesScrollsItHoveredButIgnoresThem) {
  registerCoordinator();
  SlidingOptionSelector* selector = makeSelector(5, 2);
  hover(selector);
  selector->setEnabled(false);
  notch(selector, -120);
  EXPECT_EQ(selectedValueIndex(), 2);
  EXPECT_EQ(m_windowWheels.count, 0);
}

}  // namespace
}  // namespace vorn::VornFoundation
