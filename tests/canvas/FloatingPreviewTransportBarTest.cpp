/*
 * Checks the transport bar of a floating preview against a real card session and a second player
 * that stands for the timeline. Both players read one manual clock, which no test here advances,
 * so playing does not move a position by itself and times can be compared exactly. Each test
 * builds its own bar on the fixture's session and timeline, drives it through its buttons or
 * callbacks, and reads the outcome from the players.
 */
#include "canvas/preview/FloatingPreviewTransportBar.h"

#include "FloatingPreviewTestSupport.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/controls/GlyphButton.h"
#include "design/playback/SeekTransportBar.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::GlyphButton;

class FloatingPreviewTransportBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card.id = QUuid::createUuid();
    card.kind = CardKind::video;
    session = std::make_unique<FloatingPreviewCardSession>(fixedItemSessionOptions(clock, gate));
    // The item loader takes the length from the base name, so "10.mov" becomes a 10 s item and the
    // loader opens no file.
    session->configure(card, QUrl::fromLocalFile(QStringLiteral("/media/10.mov")));
    // waitFor processes events while it polls, for up to 5 s. The tests start only once the
    // session's first seek has landed, so no late seek can disturb the positions they read.
    ASSERT_TRUE(waitFor([&] { return session->player()->isReady() && !session->player()->isSeekInFlight(); }));

    PlayerController::Options options;
    options.clock = clock;
    options.audioOutput = [this](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
    timeline = std::make_unique<PlayerController>(options);
    timeline->setItem(std::make_shared<FixedItem>(20, gate));
    ASSERT_TRUE(waitFor([&] { return !timeline->isSeekInFlight(); }));
  }

  // Members are destroyed from the last to the first, so the timeline, whose audio factory reads
  // the clock through the fixture, goes before the clock.
  std::shared_ptr<SessionClock> clock = std::make_shared<SessionClock>();
  std::shared_ptr<StillGate> gate = std::make_shared<StillGate>();
  CanvasCard card;
  std::unique_ptr<FloatingPreviewCardSession> session;
  std::unique_ptr<PlayerController> timeline;
};

TEST_F(FloatingPreviewTransportBarTest, ExtraControlsFollowThePaneWidth) {
  // Each limit is tried at its exact value and 0.5 below it, so both are inclusive: 500 keeps the
  // buttons and 499.5 drops them, 360 keeps the picker and 359.5 drops it.
  const struct {
    double width;
    bool buttons;
    bool picker;
  } cases[] = {{500, true, true}, {499.5, false, true}, {360, false, true}, {359.5, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    FloatingPreviewTransportBar bar(card, session.get(), timeline.get(), c.width);
    EXPECT_EQ(bar.loopButton() != nullptr, c.buttons);
    EXPECT_EQ(bar.previousFrameButton() != nullptr, c.buttons);
    EXPECT_EQ(bar.speedPicker() != nullptr, c.picker);
    ASSERT_TRUE(bar.bar());
    EXPECT_TRUE(bar.bar()->playPauseButton());
    EXPECT_TRUE(bar.bar()->skipBackButton());
    EXPECT_EQ(bar.bar()->options().accessibilityPrefix, QStringLiteral("floatingPreview.transport"));
  }
  // Growing the pane brings the buttons in.
  FloatingPreviewTransportBar bar(card, session.get(), timeline.get(), 300);
  bar.setPaneWidth(640);
  ASSERT_TRUE(bar.volumeButton());
  EXPECT_EQ(bar.volumeButton()->objectName(), QStringLiteral("vorn-foundation-glyph-volume"));
}

TEST_F(FloatingPreviewTransportBarTest, ChoosingASpeedNeverStartsAPausedTimeline) {
  FloatingPreviewTransportBar bar(card, session.get(), timeline.get(), 600);
  // Paused card: the speed is only stored.
  bar.chooseSpeed(2.0f);
  EXPECT_EQ(session->playbackSpeed(), 2.0f);
  EXPECT_EQ(timeline->playbackRate(), 1.0f);

  session->play(card);
  // With the card playing, the choice goes on to both players, yet setting the timeline's rate to
  // 1.5 must leave it paused.
  bar.chooseSpeed(1.5f);
  EXPECT_EQ(session->player()->playbackRate(), 1.5f);
  EXPECT_EQ(timeline->playbackRate(), 1.5f);
  EXPECT_FALSE(timeline->isPlaying());
  // Runs whatever the choice may have queued, so a start delivered later through the event loop is
  // caught too.
  QCoreApplication::processEvents();
  EXPECT_FALSE(timeline->isPlaying());
}

TEST_F(FloatingPreviewTransportBarTest, VolumeMutesCardAndTimelineTogetherAndLoopFlips) {
  FloatingPreviewTransportBar bar(card, session.get(), timeline.get(), 600);
  // The new state is the negation of the card's flag, whatever the timeline's was.
  timeline->setMuted(true);
  // The two flags differ here. Negating the card's gives true for both, while toggling each by
  // itself would unmute the timeline.
  bar.volumeButton()->click();
  EXPECT_TRUE(session->isMuted());
  EXPECT_TRUE(session->player()->isMuted());
  EXPECT_TRUE(timeline->isMuted());
  EXPECT_EQ(bar.volumeButton()->options().systemImage, QStringLiteral("speaker.slash"));
  EXPECT_TRUE(bar.volumeButton()->options().isActive);
  bar.volumeButton()->click();
  EXPECT_FALSE(session->isMuted());
  EXPECT_FALSE(timeline->isMuted());

  ASSERT_TRUE(session->isLooping());
  EXPECT_EQ(bar.loopButton()->options().systemImage, QStringLiteral("repeat"));
  bar.loopButton()->click();
  EXPECT_FALSE(session->isLooping());
  EXPECT_EQ(bar.loopButton()->options().systemImage, QStringLiteral("repeat.circle"));
  EXPECT_FALSE(bar.loopButton()->options().isActive);
}

TEST_F(FloatingPreviewTransportBarTest, SeeksSkipsAndStepsDriveTheSession) {
  FloatingPreviewTransportBar bar(card, session.get(), timeline.get(), 600);
  // A copy, so its callbacks stay callable after the bar has replaced its own options.
  const auto options = bar.bar()->options();
  options.onSeek(6);
  EXPECT_EQ(session->currentTime(), 6);
  EXPECT_FALSE(session->isSeeking());
  // The bar's own buttons: the session's change replaces the bar's callbacks while one runs.
  bar.bar()->skipForwardButton()->click();
  // Forward from 6 stops at the item's end of 10 instead of passing it; the skip back then takes a
  // full 5 s.
  EXPECT_EQ(session->currentTime(), 10);
  bar.bar()->skipBackButton()->click();
  EXPECT_EQ(session->currentTime(), 5);
  session->play(card);
  bar.previousFrameButton()->click();
  EXPECT_FALSE(session->isPlaying());
  // A frame step pauses first. At the item's 30 frames per second it takes 1/30 s off, so 5
  // becomes about 4.9667.
  EXPECT_NEAR(session->currentTime(), 5 - 1.0 / 30, 1e-9);
  options.onPlayPause();
  EXPECT_TRUE(session->isPlaying());
  EXPECT_TRUE(bar.bar()->options().isPlaying);
}

}  // namespace
}  // namespace vorn
