/*
 * Checks a transport bar that joins a seek bar, skip buttons, a play/pause button and two time
 * readouts, and then the play/pause button alone. The bar keeps no playback time of its own: the
 * caller passes time, duration and playing state in through the options, and gets gestures back
 * through callbacks. The fixture writes those callbacks into one shared log, so the tests can
 * compare their order across controls as well as their number. A change of state reaches the bar
 * through another setOptions call.
 */
#include "ShownWindowFixture.h"
#include "design/controls/GlyphButton.h"
#include "design/playback/PlayPauseButton.h"
#include "design/playback/SeekBar.h"
#include "design/playback/SeekTransportBar.h"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vorn::VornFoundation::Playback {
namespace {

TEST(TransportTime, Formats) {
  struct Case {
    double seconds;
    const char* expected;
  };
  // Unlike the seek bar's format, the hours have no leading zero here: 3600 gives 1:00:00, not
  // 01:00:00. Negative times count as zero, and times that are not finite show dashes.
  const Case cases[] = {
      {65.9, "01:05"},
      {3599.5, "59:59"},
      {3600, "1:00:00"},
      {3725, "1:02:05"},
      {7384, "2:03:04"},
      {0, "00:00"},
      {-4, "00:00"},
      {std::numeric_limits<double>::quiet_NaN(), "--:--"},
      {std::numeric_limits<double>::infinity(), "--:--"},
      {1e300, "2501999792983:36:32"},
  };
  for (const Case& c : cases) EXPECT_EQ(formattedTransportTime(c.seconds).toStdString(), c.expected) << c.seconds;
}

class SeekTransportBarTest : public ShownWindowFixture {
 protected:
  SeekTransportBarOptions options(double current, double duration, bool playing = false) {
    return {SeekTransportStyle::floatingPreview,
            current,
            duration,
            playing,
            QStringLiteral("preview.transport"),
            [this](double t) { m_calls.push_back("seek " + std::to_string(t)); },
            [this] { m_calls.push_back("began"); },
            [this] { m_calls.push_back("ended"); },
            [this] { m_calls.push_back("playPause"); },
            [this] { m_calls.push_back("back"); },
            [this] { m_calls.push_back("forward"); },
            {}};
  }
  SeekTransportBar* makeBar(double current, double duration, bool playing = false) {
    auto* bar = new SeekTransportBar(options(current, duration, playing));
    bar->setFixedWidth(400);
    return place(bar);
  }
  std::vector<std::string> m_calls;
};

TEST_F(SeekTransportBarTest, IdentifiersCarryThePrefix) {
  SeekTransportBar* bar = makeBar(0, 120);
  EXPECT_EQ(bar->objectName(), QStringLiteral("preview.transport.bar"));
  EXPECT_EQ(bar->seekBar()->objectName(), QStringLiteral("preview.transport.seekBar"));
  EXPECT_EQ(bar->skipBackButton()->objectName(), QStringLiteral("preview.transport.skipBack"));
  EXPECT_EQ(bar->playPauseButton()->objectName(), QStringLiteral("preview.transport.playPause"));
  EXPECT_EQ(bar->skipForwardButton()->objectName(), QStringLiteral("preview.transport.skipForward"));
}

TEST_F(SeekTransportBarTest, TheKnobFollowsTheCallersTime) {
  struct Case {
    double current, duration, fraction;
  };
  // The fraction is current / duration, clamped: 30 / 120 = 0.25 and 150 / 120 = 1.25 becomes 1. A
  // duration of zero or less, or a time that is not a number, puts the knob at the start.
  const Case cases[] = {{30, 120, 0.25},
                        {150, 120, 1.0},
                        {30, 0, 0.0},
                        {30, -5, 0.0},
                        {std::numeric_limits<double>::quiet_NaN(), 120, 0.0}};
  SeekTransportBar* bar = makeBar(0, 120);
  for (const Case& c : cases) {
    bar->setOptions(options(c.current, c.duration));
    EXPECT_DOUBLE_EQ(bar->seekBar()->shownProgress(), c.fraction) << c.current << " of " << c.duration;
  }
}

TEST_F(SeekTransportBarTest, EverySeekOfAScrubIsAnnouncedFirst) {
  SeekTransportBar* bar = makeBar(0, 120);
  SeekBar* seek = bar->seekBar();
  // The seek bar is 400 - 2 * 8 = 384 wide and its usable length 370, so this is 7 + 185 = 192,
  // the fraction 0.5 and a seek to 60 seconds.
  const int middleX = int(SeekBar::kKnobSize / 2 + seek->usableLength() / 2);
  press(seek, QPoint(middleX, 14));
  move(seek, QPoint(middleX, 20));
  release(seek, QPoint(middleX, 20));
  const std::string middle = "seek " + std::to_string(seek->fractionAt(middleX) * 120);
  // The move keeps the same x and still seeks again, with its own "began" before it. A caller
  // therefore has to accept several "began" calls for one "ended".
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", middle, "began", middle, "ended"}));
  // The binding ignores writes: the knob waits for the caller's time.
  EXPECT_EQ(seek->shownProgress(), 0.0);

  m_calls.clear();
  bar->setOptions(options(60, 120));
  seek->accessibilityIncrement();
  // One step is 0.02 of the duration: (60 / 120 + 0.02) * 120 = 62.4.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "seek " + std::to_string(62.4), "ended"}));

  m_calls.clear();
  bar->setOptions(options(60, 0));
  seek->accessibilityIncrement();
  // With no duration the step still runs through all three callbacks, but any fraction times zero
  // is a seek to 0.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "seek " + std::to_string(0.0), "ended"}));
}

TEST_F(SeekTransportBarTest, ButtonsReportAndPlayPauseShowsTheState) {
  SeekTransportBar* bar = makeBar(0, 120, true);
  // The button shows what a click will do, not the present state: while playing it offers the
  // pause.
  EXPECT_EQ(bar->playPauseButton()->options().systemImage, QStringLiteral("pause.fill"));
  EXPECT_EQ(bar->playPauseButton()->accessibleName(), QStringLiteral("Pause"));
  click(bar->skipBackButton(), QPoint(14, 14));
  click(bar->playPauseButton(), QPoint(17, 17));
  click(bar->skipForwardButton(), QPoint(14, 14));
  EXPECT_EQ(m_calls, (std::vector<std::string>{"back", "playPause", "forward"}));
  // The log is shared by all three buttons, yet the three clicks together give a single haptic.
  EXPECT_EQ(m_haptics, QList<HapticFeedback::Pattern>{HapticFeedback::Pattern::generic});
  bar->setOptions(options(0, 120, false));
  EXPECT_EQ(bar->playPauseButton()->options().systemImage, QStringLiteral("play.fill"));
  EXPECT_EQ(bar->playPauseButton()->accessibleName(), QStringLiteral("Play"));
}

TEST_F(SeekTransportBarTest, ReadoutsAndPadding) {
  struct Case {
    double current, duration;
    const char* currentText;
    const char* durationText;
  };
  // Each readout is formatted on its own, so 59:59 can stand beside 2:03:04. The current time is
  // not cut to the duration either: 3600 of 0 still reads 1:00:00.
  const Case cases[] = {{3599.5, 7384, "59:59", "2:03:04"}, {3600, 0, "1:00:00", "00:00"}};
  SeekTransportBar* bar = makeBar(0, 0);
  for (const Case& c : cases) {
    bar->setOptions(options(c.current, c.duration));
    EXPECT_EQ(bar->currentTimeText().toStdString(), c.currentText);
    EXPECT_EQ(bar->durationText().toStdString(), c.durationText);
  }
  EXPECT_EQ(bar->padding(), QSizeF(8, 5));
  EXPECT_EQ(bar->seekBar()->geometry(), QRect(8, 5, 384, 28));
  SeekTransportBarOptions dialog = options(0, 0);
  dialog.style = SeekTransportStyle::exportDialog;
  bar->setOptions(dialog);
  EXPECT_EQ(bar->padding(), QSizeF(12, 8));
  // The style decides the padding, and the seek bar takes the width that remains: 400 - 2 * 12 =
  // 376, against 384 for the preview style.
  EXPECT_EQ(bar->seekBar()->geometry(), QRect(12, 8, 376, 28));
}

TEST_F(SeekTransportBarTest, SecondaryControlsSitAtTheRowsRightEnd) {
  SeekTransportBarOptions withExtra = options(0, 120);
  // A factory rather than a widget: a call makes a fresh one without a parent, so two bars built
  // from the same options do not share it.
  withExtra.secondaryControls = [] {
    auto* extra = new QWidget;
    extra->setFixedSize(40, 20);
    return extra;
  };
  auto* bar = new SeekTransportBar(withExtra);
  bar->setFixedWidth(400);
  place(bar);
  ASSERT_NE(bar->secondaryControls(), nullptr);
  // QRect::right() is the last pixel inside the rectangle, hence the extra 1: the row ends at 392
  // and the widget's last pixel is 391.
  EXPECT_EQ(bar->secondaryControls()->geometry().right(), 400 - 8 - 1);
  EXPECT_NEAR(bar->secondaryControls()->geometry().center().y(), bar->playPauseButton()->geometry().center().y(), 1);
  // Small extras leave the cluster centred.
  EXPECT_NEAR(bar->playPauseButton()->geometry().center().x(), 200, 1);

  // Wide extras push the cluster left instead of lying over its duration readout.
  withExtra.secondaryControls = [] {
    auto* extra = new QWidget;
    extra->setFixedSize(226, 20);
    return extra;
  };
  auto* crowded = new SeekTransportBar(withExtra);
  crowded->setFixedWidth(560);
  place(crowded);
  // The extras start at 560 - 8 - 226 = 326, just 46 right of the bar's centre at 280, so a
  // centred cluster would have too little room. Moving left, it must still stop at the padding.
  EXPECT_LE(crowded->durationRect().right(), crowded->secondaryControls()->geometry().left());
  EXPECT_GE(crowded->currentTimeRect().left(), crowded->padding().width());
}

class PlayPauseButtonTest : public ShownWindowFixture {};

TEST_F(PlayPauseButtonTest, OnlyTheDiscTakesClicks) {
  int clicks = 0;
  auto* button = place(
      new PlayPauseButton({QStringLiteral("play.fill"), 34, 13, std::nullopt, std::nullopt, [&clicks] { ++clicks; }}));
  // With both optional values empty, the accessible name is the image name, and the object name
  // ends in it with the dot turned into a hyphen.
  EXPECT_EQ(button->accessibleName(), QStringLiteral("play.fill"));
  EXPECT_EQ(button->objectName(), QStringLiteral("vorn-foundation-playback-transport-play-fill"));
  // The corner lies inside the widget's square but about 22.6 from the centre at (17, 17), outside
  // a disc of radius 17.
  click(button, QPoint(1, 1));
  EXPECT_EQ(clicks, 0);
  click(button, QPoint(17, 17));
  EXPECT_EQ(clicks, 1);
  button->setEnabled(false);
  click(button, QPoint(17, 17));
  EXPECT_EQ(clicks, 1);
}

TEST(PlayPauseButtonLook, FollowsHoverAndEnabled) {
  const FaceLook hovered = PlayPauseButton::lookFor(true, true);
  const FaceLook resting = PlayPauseButton::lookFor(true, false);
  // The arguments are enabled, then hovered. Being disabled wins over the hover, so the shadow is
  // gone although the pointer is on the button.
  const FaceLook disabled = PlayPauseButton::lookFor(false, true);
  EXPECT_NEAR(hovered.fill.alphaF(), 1.0, 0.01);
  EXPECT_NEAR(resting.fill.alphaF(), 0.92, 0.01);
  EXPECT_EQ(hovered.shadowRadius, 5);
  EXPECT_EQ(resting.shadowRadius, 2.5);
  EXPECT_EQ(disabled.shadow.alpha(), 0);
  EXPECT_EQ(disabled.opacity, 0.48);
  EXPECT_EQ(resting.opacity, 1.0);
}

}  // namespace
}  // namespace vorn::VornFoundation::Playback
