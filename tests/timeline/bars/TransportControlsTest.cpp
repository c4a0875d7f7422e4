/*
 * Checks the timeline's transport bar, its timecode readout and its playback speed picker by
 * driving the widgets and reading back their labels, icons and accessibility values. The bar tests
 * share a fixture that puts a view over a TimelineState and a fake services object: a click
 * changes the state or reaches the services, and the test then reads the view and whichever of the
 * two was meant to change. The readout needs only a state, while the speed picker needs a
 * PlayerController whose media must be built before a rate can be chosen.
 */
#include "TimelineBarsTestSupport.h"
#include "design/controls/GlyphButton.h"
#include "design/overlay/PopupPicker.h"
#include "design/surfaces/PopupRow.h"
#include "platform/audio/NullAudioOutput.h"
#include "timeline/bars/PlaybackSpeedPicker.h"
#include "timeline/bars/TimecodeReadout.h"
#include "timeline/bars/TransportControlsView.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// A transport bar alone over a timeline of one 20-second clip.
struct TransportBarFixture {
  explicit TransportBarFixture(TransportControlsPresentation presentation = TransportControlsPresentation::regular,
                               QList<Clip> clips = {clipAt(0, 20)}) {
    state = makeState({barTrack(Track::TrackType::video, QStringLiteral("V1"), std::move(clips))});
    state->onWillMutate = [] { return true; };
    TransportControlsView::Options options;
    options.presentation = presentation;
    view = std::make_unique<TransportControlsView>(*state, &services, options);
    view->show();
  }
  // A missing button fails the test here, but ASSERT_TRUE leaves only this helper: the calling
  // test runs on with nothing clicked.
  void click(const char* labelPrefix) const {
    VornFoundation::GlyphButton* button = view->button(QString::fromUtf8(labelPrefix));
    ASSERT_TRUE(button) << labelPrefix;
    BarsFixture::click(button);
  }

  // Members are destroyed in reverse order, so the view goes first, while the state and the
  // services it was given still exist.
  FakeBarServices services;
  std::unique_ptr<TimelineState> state;
  std::unique_ptr<TransportControlsView> view;
};

// Five-second jumps stop at the ends of the timeline: back from 2 gives 0, not -3, and forward
// from 17 gives 20, not 22. The frame buttons step by 1/24 s and pause, as the clip buttons do.
TEST(TransportControls, ClipButtonsPauseAndGoToTheEndsWhileFiveSecondJumpsKeepPlaying) {
  const struct {
    const char* button;
    double from;
    double to;
    bool staysPlaying;
  } cases[] = {
      {"Previous clip", 8, 0, false},
      {"Next clip", 8, 20, false},
      {"Back 5 seconds", 2, 0, true},
      {"Forward 5 seconds", 17, 20, true},
      {"Previous frame", 8, 8 - 1.0 / 24, false},
      {"Next frame", 8, 8 + 1.0 / 24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TransportBarFixture fixture;
    fixture.state->setPlayheadTime(c.from);
    // Playback is on before the click, so a button that pauses can be told from one that leaves
    // playback alone.
    fixture.state->setPlaying(true);
    fixture.click(c.button);
    // The frame steps need a tolerance because 1/24 has no exact binary value.
    EXPECT_NEAR(fixture.state->playheadTime(), c.to, 1e-9);
    EXPECT_EQ(fixture.state->isPlaying(), c.staysPlaying);
  }
}

// One click must clear both the shuttle speed and the playing flag. The badge is not hidden by it;
// its text changes from the rate to the pause bars.
TEST(TransportControls, PlayPauseWhileShuttlingStopsTheShuttleAndPauses) {
  TransportBarFixture fixture;
  fixture.state->setShuttleSpeed(2);
  fixture.state->setPlaying(true);
  fixture.state->setShuttleBadgeVisible(true);
  EXPECT_EQ(fixture.view->shuttleBadge()->text(), QStringLiteral("\u25B6 2\u00D7"));
  EXPECT_EQ(fixture.view->playPauseButton()->options().accessibilityLabel, QStringLiteral("Pause"));
  EXPECT_EQ(fixture.view->playPauseButton()->accessibilityValue(), QStringLiteral("Playing"));
  BarsFixture::click(fixture.view->playPauseButton());
  EXPECT_EQ(fixture.state->shuttleSpeed(), 0);
  EXPECT_FALSE(fixture.state->isPlaying());
  EXPECT_TRUE(fixture.view->shuttleBadge()->isVisible());
  EXPECT_EQ(fixture.view->shuttleBadge()->text(), QStringLiteral("\u2590\u2590"));
  EXPECT_EQ(fixture.view->playPauseButton()->options().systemImage, QStringLiteral("play.fill"));
  EXPECT_EQ(fixture.view->playPauseButton()->accessibilityValue(), QStringLiteral("Paused"));
}

// The sign picks the arrow and the fraction is cut off, not rounded: -8 gives the left arrow with
// 8, and 2.7 gives 2. Zero gives the pause bars in place of a rate.
TEST(TransportControls, TheShuttleBadgeNamesDirectionAndWholeRate) {
  const std::pair<double, const char*> cases[] = {
      {0, "\u2590\u2590"},   {1, "\u25B6 1\u00D7"},  {-1, "\u25C0 1\u00D7"},
      {2, "\u25B6 2\u00D7"}, {-8, "\u25C0 8\u00D7"}, {2.7, "\u25B6 2\u00D7"},
  };
  for (const auto& [speed, label] : cases)
    EXPECT_EQ(TransportControlsView::shuttleBadgeLabel(speed), QString::fromUtf8(label)) << speed;
}

TEST(TransportControls, PlayPauseGoesThroughTheEditorAndShowsItsPlayingState) {
  TransportBarFixture fixture;
  fixture.services.editorTransport = true;
  fixture.services.transportPlaying = true;
  // The flag is set before the signal goes out, so a button that refreshes on the signal reads the
  // new value.
  Q_EMIT fixture.services.transportPlayingChanged();
  EXPECT_TRUE(fixture.view->playPauseButton()->options().isActive) << "a soloed card plays, the timeline does not";
  EXPECT_EQ(fixture.view->playPauseButton()->options().systemImage, QStringLiteral("pause.fill"));
  BarsFixture::click(fixture.view->playPauseButton());
  // The click is counted by the services, and the timeline's own playing flag stays false.
  EXPECT_EQ(fixture.services.transportToggles, 1);
  EXPECT_FALSE(fixture.state->isPlaying());
}

// The fixture hands the view no player. Both controls stay in the bar, disabled, and report the
// defaults of audible sound and 1x.
TEST(TransportControls, WithoutAPlayerMuteAndSpeedAreDisabled) {
  TransportBarFixture fixture;
  VornFoundation::GlyphButton* mute = fixture.view->muteButton();
  EXPECT_FALSE(mute->options().isEnabled);
  EXPECT_EQ(mute->options().systemImage, QStringLiteral("speaker.wave.2"));
  EXPECT_EQ(mute->accessibilityValue(), QStringLiteral("Audible"));
  EXPECT_EQ(mute->objectName(), QStringLiteral("timeline-transport-mute-preview"));
  EXPECT_FALSE(fixture.view->speedPicker()->isEnabled());
  EXPECT_EQ(fixture.view->speedPicker()->displayText(), QStringLiteral("1x"));
  EXPECT_EQ(fixture.view->speedPicker()->accessibilityValue(), QStringLiteral("1x playback"));
}

TEST(TransportControls, TheCompactBarMovesClipJumpsAndLoopIntoTheOverflowMenu) {
  TransportBarFixture fixture(TransportControlsPresentation::compact);
  // Looking up a label that the bar does not hold gives null. The clip and five-second buttons are
  // found by the same lookup in the regular bar.
  for (const char* absent : {"Previous clip", "Back 5 seconds", "Forward 5 seconds", "Next clip", "Loop"})
    EXPECT_FALSE(fixture.view->button(QString::fromUtf8(absent))) << absent;
  VornFoundation::GlyphButton* overflow = fixture.view->overflowButton();
  ASSERT_TRUE(overflow);
  EXPECT_EQ(overflow->toolTip(), QStringLiteral("More transport controls"));
  EXPECT_EQ(overflow->options().accessibilityLabel, QStringLiteral("Show transport options"));
  EXPECT_EQ(overflow->accessibilityValue(), QStringLiteral("Closed"));
  BarsFixture::click(overflow);
  EXPECT_TRUE(fixture.view->isOverflowPresented());
  EXPECT_EQ(overflow->options().accessibilityLabel, QStringLiteral("Hide transport options"));
  EXPECT_EQ(overflow->accessibilityValue(), QStringLiteral("Open"));
  EXPECT_EQ(overflow->toolTip(), QStringLiteral("More transport controls"));

  fixture.state->setLooping(true);
  // The caller owns the returned menu. Looping is switched on before the menu is built, and the
  // last row must show it as selected.
  std::unique_ptr<QWidget> menu(fixture.view->makeOverflowMenu());
  EXPECT_EQ(menu->objectName(), QStringLiteral("timeline-transport-overflow-menu"));
  const auto rows = menu->findChildren<VornFoundation::Surface::PopupRow*>();
  QStringList titles;
  for (auto* row : rows) titles << row->accessibleName();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Go to Beginning"), QStringLiteral("Back 5 Seconds"),
                                 QStringLiteral("Forward 5 Seconds"), QStringLiteral("Go to End"),
                                 QStringLiteral("Loop Playback")}));
  EXPECT_TRUE(rows.back()->property("accessibilitySelected").toBool());
  fixture.state->setPlayheadTime(8);
  // Row 3 is Go to End, so the playhead moves from 8 to the clip's end at 20. The overflow was
  // still open from the click above, so this row's click is what closes it.
  rows[3]->click();
  EXPECT_EQ(fixture.state->playheadTime(), 20);
  EXPECT_FALSE(fixture.view->isOverflowPresented());
}

// Timecodes count hours, minutes, seconds and frames at 24 frames per second: 12.25 s is 12 s and
// 0.25 x 24 = 6 frames, and 65.5 s is 1 min 5 s and 12 frames. An empty timeline reads zero for
// both position and length.
TEST(TimecodeReadoutView, ShowsPlayheadAndLengthAndTurnsGreenWhilePlaying) {
  auto state = makeState({});
  TimecodeReadout readout(*state);
  EXPECT_EQ(readout.currentText(), QStringLiteral("00:00:00:00"));
  EXPECT_EQ(readout.accessibilityValue(), QStringLiteral("00:00:00:00 of 00:00:00:00"));
  EXPECT_EQ(readout.objectName(), QStringLiteral("timeline-timecode-readout"));
  EXPECT_EQ(readout.accessibleName(), QStringLiteral("Timeline timecode"));

  auto clipState = makeState({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 65.5)})});
  TimecodeReadout timed(*clipState);
  clipState->setPlayheadTime(12.25);
  EXPECT_EQ(timed.accessibilityValue(), QStringLiteral("00:00:12:06 of 00:01:05:12"));
  EXPECT_EQ(timed.currentColour(), Palette::srgb(0.929, 0.910, 0.878));
  clipState->setPlaying(true);
  // Nothing is called on the readout between the state change and this check, so the colour has to
  // follow the state by itself, and back again after the pause.
  EXPECT_EQ(timed.currentColour(), Palette::srgb(0.365, 0.678, 0.459));
  clipState->setPlaying(false);
  EXPECT_EQ(timed.currentColour(), Palette::srgb(0.929, 0.910, 0.878));
}

// A player item that plays anything at any rate.
class SpeedPickerItem final : public PlayerItem {
 public:
  double duration() const override { return 2; }
  double frameRate() const override { return 24; }
  std::unique_ptr<PlayerFrameSource> makeFrameSource() const override { return nullptr; }
};

TEST(PlaybackSpeedPickerView, ShowsThePlayersRateAndKeepsItWhenTheChoiceIsRefused) {
  PlayerController::Options options;
  // The builder may return an item or a string. Handing back an item at once lets the rebuild
  // succeed without a media file.
  options.itemBuilder = [](const Timeline&, const AssetURLResolver&, const std::atomic<bool>&) {
    return std::variant<std::shared_ptr<const PlayerItem>, QString>(std::make_shared<SpeedPickerItem>());
  };
  PlayerController player(options);
  PlaybackSpeedPicker picker(&player, 72, 36, 96);
  EXPECT_TRUE(picker.isEnabled());
  EXPECT_EQ(picker.objectName(), QStringLiteral("timeline-playback-speed-picker"));

  // No media loaded yet: refused, the label stays.
  picker.choose(2);
  EXPECT_EQ(picker.displayText(), QStringLiteral("1x"));

  // The completion callback sets this by reference. The loop below processes events until then,
  // for about 3 seconds at most, so a build that never finishes fails the test instead of hanging
  // it.
  bool built = false;
  player.rebuild(Timeline{}, nullptr, [&] { built = true; });
  QElapsedTimer waited;
  waited.start();
  while (!built && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(built);

  // The choices run in turn on one picker, so each label must replace the one before. At 4 the
  // picker shows the word Speed, while its accessibility value still gives the rate.
  const struct {
    float rate;
    const char* label;
    const char* value;
  } cases[] = {{2, "2x", "2x playback"}, {0.5F, "0.5x", "0.5x playback"}, {4, "Speed", "4x playback"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    picker.choose(c.rate);
    EXPECT_EQ(picker.displayText(), QString::fromUtf8(c.label));
    EXPECT_EQ(picker.accessibilityValue(), QString::fromUtf8(c.value));
  }
  // Whole rates carry no decimals. Pair deduction turns the literals into const char*, so the
  // three pairs have one type and fit in one braced list.
  for (const auto& [rate, label] : {std::pair{0.5, "0.5x"}, std::pair{1.0, "1x"}, std::pair{2.0, "2x"}})
    EXPECT_EQ(PlaybackSpeedPicker::rateLabel(rate), QLatin1String(label));
}

}  // namespace
}  // namespace vorn::test
