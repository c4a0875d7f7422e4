/*
 * Checks how a seek bar turns pointer positions and accessibility steps into a progress fraction
 * from 0 to 1, and how it words the matching time. The fixture gives the bar a counting binding
 * and two callbacks, so a gesture shows up as a write, an entry in the list of changes and an end
 * count. These records add up until a test clears them. The bar sits in a shown window, since
 * hover, presses and the label's place depend on real geometry.
 */
#include "ShownWindowFixture.h"
#include "design/playback/SeekBar.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vorn::VornFoundation::Playback {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SeekBarTime, Formats) {
  // Fractions of a second are cut off, so 3599.9 stays at 59:59. The last case stops at 2^53 =
  // 9007199254740992 seconds, which is 2501999792983 hours, 36 minutes and 32 seconds.
  struct Case {
    double seconds;
    bool forcesHours;
    const char* expected;
  };
  const Case cases[] = {
      {3725, false, "01:02:05"},
      {65, true, "00:01:05"},
      {65.9, false, "01:05"},
      {3599, true, "00:59:59"},
      {3599.9, false, "59:59"},
      {3600, false, "01:00:00"},
      {-5, false, "00:00"},
      {0, false, "00:00"},
      {kNaN, false, "--:--"},
      {kInfinity, true, "--:--"},
      {-kInfinity, false, "--:--"},
      // Huge times stay defined: they stop at the last whole second a double can hold.
      {1e300, false, "2501999792983:36:32"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formattedSeekTime(c.seconds, c.forcesHours).toStdString(), c.expected) << c.seconds;
}

class SeekBarTest : public ShownWindowFixture {
 protected:
  SeekBar* makeBar(double width, double progress = 0, double duration = 120) {
    // Replaced before its handle goes into the options, so the new bar writes to the binding the
    // test reads, with a write count of zero.
    m_progress = CountingBinding<double>(progress);
    SeekBarOptions options{m_progress.binding(),
                           0.5,
                           duration,
                           0.02,
                           QStringLiteral("Seek"),
                           std::nullopt,
                           [this](double f) { m_changes.push_back(f); },
                           [this] { ++m_ended; }};
    auto* bar = new SeekBar(std::move(options));
    bar->setFixedWidth(int(width));
    return place(bar);
  }

  CountingBinding<double> m_progress{0.0};
  std::vector<double> m_changes;
  int m_ended = 0;
};

TEST_F(SeekBarTest, APressScrubsToTheFractionUnderThePointerOnce) {
  struct Case {
    int x;
    double expected;
  };
  // The knob is 14 wide, so x maps to (x - 7) / 186: 100 gives 93 / 186 = 0.5, while 0 and 199 are
  // clamped. The 199 case repeats the 1.0 left by 193 and must still be reported.
  const Case cases[] = {{7, 0.0}, {100, 0.5}, {193, 1.0}, {199, 1.0}, {0, 0.0}};
  SeekBar* bar = makeBar(200);
  EXPECT_EQ(bar->usableLength(), 186);
  for (const Case& c : cases) {
    m_changes.clear();
    m_ended = 0;
    m_haptics.clear();
    click(bar, QPoint(c.x, 14));
    ASSERT_EQ(m_changes.size(), 1u) << c.x;
    EXPECT_DOUBLE_EQ(m_changes[0], c.expected) << c.x;
    EXPECT_DOUBLE_EQ(*m_progress.value, c.expected) << c.x;
    EXPECT_EQ(m_ended, 1) << c.x;
    EXPECT_EQ(m_haptics.size(), 1) << c.x;
    EXPECT_FALSE(bar->isDragging());
  }
  // The whole 28-point rectangle takes presses, not only the thin track.
  m_changes.clear();
  click(bar, QPoint(100, 1));
  ASSERT_EQ(m_changes.size(), 1u);
  EXPECT_EQ(bar->fractionAt(-5), 0.0);
}

TEST_F(SeekBarTest, ABarNarrowerThanTheKnobHasAUnitTrack) {
  SeekBar* bar = makeBar(10);
  // 10 - 14 would be negative, so the length stops at 1 and stays a usable divisor: 7.5 gives (7.5
  // - 7) / 1 = 0.5.
  EXPECT_EQ(bar->usableLength(), 1);
  EXPECT_EQ(bar->fractionAt(8), 1.0);
  EXPECT_EQ(bar->fractionAt(9.5), 1.0);
  EXPECT_DOUBLE_EQ(bar->fractionAt(7.5), 0.5);
}

TEST_F(SeekBarTest, ADragReportsEveryStepAndEndsOnce) {
  SeekBar* bar = makeBar(200);
  press(bar, QPoint(7, 14));
  move(bar, QPoint(100, 14));
  EXPECT_TRUE(bar->isDragging());
  move(bar, QPoint(193, 20));
  release(bar, QPoint(193, 20));
  // The press and both moves report a value; the release at the last position adds none and just
  // ends the drag.
  EXPECT_EQ(m_changes, (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_EQ(m_ended, 1);
  EXPECT_EQ(m_haptics.size(), 1);
  EXPECT_FALSE(bar->isDragging());
}

TEST_F(SeekBarTest, ADisabledBarIgnoresDragsButStillShowsTheTime) {
  SeekBar* bar = makeBar(200, 0.25, 120);
  bar->setEnabled(false);
  move(bar, QPoint(100, 14));
  press(bar, QPoint(100, 14));
  move(bar, QPoint(150, 14));
  release(bar, QPoint(150, 14));
  EXPECT_TRUE(m_changes.empty());
  EXPECT_EQ(m_ended, 0);
  EXPECT_EQ(*m_progress.writes, 0);
  EXPECT_TRUE(m_haptics.isEmpty());
  EXPECT_TRUE(bar->isHovered());
  ASSERT_TRUE(bar->showsHoverLabel());
  ASSERT_NE(bar->hoverLabelWidget(), nullptr);
  EXPECT_TRUE(bar->hoverLabelWidget()->isVisible());
  // The label lies above the bar, outside its rectangle, in a widget that is not the bar's child.
  EXPECT_NE(bar->hoverLabelWidget()->parentWidget(), bar);
  EXPECT_LT(bar->hoverLabelRect().bottom(), 14);
  bar->setEnabled(true);
  QTest::mouseMove(m_window.windowHandle(), QPoint(590, 390));
  EXPECT_FALSE(bar->isHovered());
  EXPECT_FALSE(bar->hoverLabelWidget()->isVisible());
}

TEST_F(SeekBarTest, TheHoverLabelShowsTheTimeUnderThePointerAndStaysNearTheBar) {
  struct Case {
    double duration;
    int x;
    bool shown;
    const char* text;
    double anchor;  // the point the label's leading edge sits 24 left of
  };
  // The text follows the pointer itself, the label a clamped position: at x = 2 the time is 00:00
  // but the anchor stops at 22, and at 199 it stops at 200 - 22 = 178. A zero duration has no time
  // to show, hence no label.
  const Case cases[] = {
      {120, 100, true, "01:00", 100}, {7200, 100, true, "01:00:00", 100},
      {120, 2, true, "00:00", 22},    {120, 199, true, "02:00", 178},
      {0, 100, false, "", 0},
  };
  for (const Case& c : cases) {
    SeekBar* bar = makeBar(200, 0, c.duration);
    move(bar, QPoint(c.x, 14));
    EXPECT_EQ(bar->showsHoverLabel(), c.shown) << c.x;
    if (c.shown) {
      EXPECT_EQ(bar->hoverLabelText().toStdString(), c.text) << c.x;
      EXPECT_DOUBLE_EQ(bar->hoverLabelRect().left(), c.anchor - 24) << c.x;
      EXPECT_DOUBLE_EQ(bar->hoverLabelRect().center().y(), 14 - 26) << c.x;
    }
    // Parks the pointer away from the bar, so the next case starts without a hover left over from
    // this one.
    QTest::mouseMove(m_window.windowHandle(), QPoint(590, 390));
    delete bar;
  }
}

TEST_F(SeekBarTest, TheAccessibilityValue) {
  struct Case {
    double duration;
    double progress;
    const char* expected;
  };
  // Without a finite positive duration the value is a rounded percentage, 12.5 becoming 13%. With
  // 7200 seconds the hours appear even for 3599. Infinite progress counts as 0 rather than being
  // clamped to 100%.
  const Case cases[] = {
      {0, 0.125, "13%"},   {0, -0.2, "0%"},      {0, 1.4, "100%"},    {0, 0.425, "43%"},
      {0, kNaN, "0%"},     {0, kInfinity, "0%"}, {-3, 0.5, "50%"},    {7200, 3599.0 / 7200, "00:59:59"},
      {120, 0.5, "01:00"}, {120, kNaN, "00:00"}, {120, 2.0, "02:00"}, {kNaN, 0.5, "50%"},
  };
  SeekBar* bar = makeBar(200);
  for (const Case& c : cases) {
    SeekBarOptions options = bar->options();
    options.duration = c.duration;
    options.progress = Binding<double>::constant(c.progress);
    bar->setOptions(options);
    EXPECT_EQ(bar->accessibilityValue().toStdString(), c.expected) << c.duration << " " << c.progress;
  }
  EXPECT_EQ(bar->objectName(), QStringLiteral("vorn-foundation-playback-seek-bar-seek"));
  for (double progress : {kNaN, kInfinity, -kInfinity}) {
    SeekBarOptions options = bar->options();
    options.progress = Binding<double>::constant(progress);
    bar->setOptions(options);
    EXPECT_EQ(bar->shownProgress(), 0.0) << progress;
  }
}

TEST_F(SeekBarTest, AccessibilityAdjustmentsClampAndEnd) {
  SeekBar* bar = makeBar(200, 0.99);
  bar->accessibilityIncrement();
  EXPECT_EQ(m_changes, std::vector<double>{1.0});
  EXPECT_EQ(*m_progress.value, 1.0);
  EXPECT_EQ(m_ended, 1);
  *m_progress.value = 0.01;
  // The value was changed without telling the bar, so the step must start from the binding's
  // current 0.01, not from the 1.0 last written.
  bar->accessibilityDecrement();
  EXPECT_EQ(m_changes, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(m_ended, 2);
  bar->setEnabled(false);
  bar->accessibilityIncrement();
  EXPECT_EQ(m_changes.size(), 2u);
  EXPECT_EQ(m_ended, 2);
}

}  // namespace
}  // namespace vorn::VornFoundation::Playback
