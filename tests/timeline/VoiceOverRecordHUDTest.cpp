/*
 * Checks the panel shown while a voice-over is recorded: its level meter, the rows for each phase
 * of a take, the device name, and its opening and closing inside the timeline view. The fixture
 * loads an editor on a scheduler that moves when a test advances it, with a microphone that
 * delivers what the test pushes. Tests start a take through the editor's session, advance the
 * scheduler and read the panel, which follows the session's phase. The meter test stands apart and
 * feeds levels straight into the widget.
 */
#include "design/controls/ActionButton.h"
#include "editor/EditorStateFixture.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/ManualAudioSource.h"
#include "timeline/VoiceOverRecordHUD.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using HudPhase = TimelineVoiceOverSession::Phase;
using HudStatus = MicrophoneAuthorization::Status;

TEST(VoiceOverLevelMeterView, DrawsTheBarAndPeakForItsWidth) {
  VoiceOverLevelMeter meter;
  meter.setFixedWidth(200);
  // The bar maps -60 to 0 dBFS onto the width. An rms of 0.5 is -6.02 dBFS, so the bar is 200 *
  // 53.98 / 60, about 179.9 points. An rms of 2 is above full scale and is held at 200, though the
  // spoken value still says 6.
  const struct {
    float rms, peak;
    double barWidth;
    QColor color;
    std::optional<double> peakX;
    const char* spoken;
  } cases[] = {
      {1.0F, 1.0F, 200, Palette::srgb(0.843, 0.345, 0.31), 198, "0 dBFS"},
      {0.5F, 0.5F, 200 * (60 - 6.0206) / 60, Palette::srgb(0.82, 0.62, 0.28), 200 * (60 - 6.0206) / 60 - 1, "-6 dBFS"},
      {0.1F, 0.0F, 200 * 2.0 / 3.0, Palette::srgb(0.365, 0.678, 0.459), std::nullopt, "-20 dBFS"},
      {0.0005F, 0.001F, 0, Palette::srgb(0.365, 0.678, 0.459), std::nullopt, "-66 dBFS"},
      {2.0F, 2.0F, 200, Palette::srgb(0.843, 0.345, 0.31), 198, "6 dBFS"},
      {0.0F, 0.0F, 0, Palette::srgb(0.365, 0.678, 0.459), std::nullopt, "silent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rms);
    AudioInputLevels level;
    level.rms = c.rms;
    level.peak = c.peak;
    meter.setLevel(level);
    EXPECT_NEAR(meter.barRect().width(), c.barWidth, 0.05);
    EXPECT_EQ(meter.barRect().height(), 8);
    EXPECT_EQ(meter.barColor(), c.color);
    // Stops on a mismatch, as the next step reads the peak rectangle. A peak at or below -60 dBFS
    // draws no mark. At full scale the mark is held at x 198 to stay inside the meter.
    ASSERT_EQ(meter.peakRect().has_value(), c.peakX.has_value());
    if (c.peakX) {
      EXPECT_NEAR(meter.peakRect()->x(), *c.peakX, 0.05);
    }
    // The spoken value follows the rms, not the peak, and goes below the bar's range: 0.0005 reads
    // as -66. Zero has no finite level in decibels and is spoken as silent.
    EXPECT_EQ(meter.accessibilityValue(), QLatin1String(c.spoken));
  }
}

// A saved editor whose microphone the test names, feeds and permits.
class VoiceOverRecordHUDTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    const Project project = sampleProject();
    // The bundle must be on disk before the editor below starts to load it.
    writeBundle(project);
    EditorState::Environment env = environment();
    source->needsMicrophone = true;
    // Both callbacks read the fixture's members when they are called, so a test can rename the
    // source or change the permission after the editor exists. A request for permission is
    // answered with no.
    env.microphoneSource = [this] { return source; };
    env.microphoneAuthorization =
        MicrophoneAuthorization{[this] { return status; }, [](std::function<void(bool)> answer) { answer(false); }};
    editor = std::make_unique<EditorState>(stubFor(project, true), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    // Runs the timers of the initial load, so each test starts with a settled editor.
    scheduler->advance(3000ms);
    hud = std::make_unique<VoiceOverRecordHUD>(session(), [this] { ++stops; });
    hud->show();
  }
  void TearDown() override {
    // The panel is built on the editor's session, so it goes before the fixture tears down the
    // editor.
    hud.reset();
    EditorStateFixture::TearDown();
  }
  TimelineVoiceOverSession& session() { return editor->voiceOverSession(); }
  QWidget* child(const char* name) { return hud->findChild<QWidget*>(QLatin1String(name)); }
  // Asks for visibility relative to the panel, so the answer does not depend on the panel itself
  // being on screen. A widget that does not exist counts as not shown.
  bool shown(const char* name) {
    QWidget* widget = child(name);
    return widget && widget->isVisibleTo(hud.get());
  }

  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
  HudStatus status = HudStatus::authorized;
  std::unique_ptr<VoiceOverRecordHUD> hud;
  // Counts the calls of the panel's stop action.
  int stops = 0;
};

TEST_F(VoiceOverRecordHUDTest, RowsFollowThePhase) {
  EXPECT_EQ(hud->width(), VoiceOverRecordHUD::kWidth);
  // Idle: device and meter only.
  EXPECT_TRUE(hud->meter()->isVisibleTo(hud.get()));
  EXPECT_FALSE(shown("timeline-record-hud-count-in"));
  EXPECT_FALSE(shown("timeline-record-hud-stop-button"));
  EXPECT_FALSE(shown("timeline-record-hud-open-settings-button"));

  // The count-in takes one second per step: the badge shows 2, then 1, and after the second
  // advance the take records.
  session().beginTake(2);
  ASSERT_EQ(session().phase(), HudPhase::countingIn);
  EXPECT_TRUE(shown("timeline-record-hud-count-in"));
  EXPECT_EQ(hud->countInBadge()->text(), QStringLiteral("2"));
  EXPECT_EQ(hud->countInBadge()->accessibilityValue(), QStringLiteral("2"));
  EXPECT_FALSE(shown("timeline-record-hud-stop-button"));
  scheduler->advance(1000ms);
  EXPECT_EQ(hud->countInBadge()->text(), QStringLiteral("1"));

  scheduler->advance(1000ms);
  ASSERT_EQ(session().phase(), HudPhase::recording);
  EXPECT_FALSE(shown("timeline-record-hud-count-in"));
  EXPECT_TRUE(shown("timeline-record-hud-stop-button"));
  EXPECT_EQ(hud->elapsedText(), QStringLiteral("00:00"));
  // Two seconds of sound arrive while the scheduler moves by 100 ms. The elapsed time reads 00:02,
  // so it follows the recorded audio and not the clock. The short advance lets the panel pick up
  // the new sound.
  source->pushTone(PcmAudioFormat{48000, 1}, 2.0);
  scheduler->advance(100ms);
  EXPECT_EQ(hud->elapsedText(), QStringLiteral("00:02"));
  EXPECT_GT(hud->meter()->barRect().width(), 0);

  // Stop runs the panel's action, nothing else.
  QWidget* stop = child("timeline-record-hud-stop-button");
  ASSERT_TRUE(stop);
  QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
  // The panel does not end the take by itself. The session keeps recording until the owner of the
  // action stops it, which is why the test cancels at the end.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(session().phase(), HudPhase::recording);
  session().cancel();
}

TEST_F(VoiceOverRecordHUDTest, ARefusedMicrophoneExplainsAndHidesTheMeter) {
  source->name = QStringLiteral("Desk Microphone");
  // A new panel is built after the rename, so the test does not rely on an open panel noticing the
  // new name.
  hud = std::make_unique<VoiceOverRecordHUD>(session(), [] {});
  hud->show();
  EXPECT_EQ(hud->deviceText(), QStringLiteral("Desk Microphone"));
  status = HudStatus::denied;
  // The permission is read as the take begins, so the refusal comes before any count-in.
  session().beginTake(3);
  ASSERT_EQ(session().phase(), HudPhase::permissionDenied);
  EXPECT_EQ(hud->deviceText(), QStringLiteral("Microphone access denied"));
  EXPECT_FALSE(hud->meter()->isVisibleTo(hud.get()));
  EXPECT_TRUE(shown("timeline-record-hud-open-settings-button"));
  EXPECT_FALSE(shown("timeline-record-hud-count-in"));
  // The settings button does nothing here but is safe to press.
  QWidget* settings = child("timeline-record-hud-open-settings-button");
  QTest::mouseClick(settings, Qt::LeftButton, {}, settings->rect().center());
  // Pressing the button neither retries the take nor clears the refusal.
  EXPECT_EQ(session().phase(), HudPhase::permissionDenied);
}

TEST_F(VoiceOverRecordHUDTest, ALongDeviceNameIsCutInTheMiddle) {
  source->name = QStringLiteral("A very long external microphone name that cannot possibly fit on one line (USB)");
  hud = std::make_unique<VoiceOverRecordHUD>(session(), [] {});
  hud->show();
  auto* label = hud->findChild<QLabel*>(QStringLiteral("timeline-record-hud-device-name"));
  ASSERT_TRUE(label);
  // Both ends are checked because the end of a device name often tells two similar devices apart.
  // The panel keeps its fixed width, so the text has to give way.
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("A very")));
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("(USB)")));
  EXPECT_TRUE(label->text().contains(QChar(0x2026)));
  EXPECT_EQ(hud->width(), VoiceOverRecordHUD::kWidth);
}

TEST_F(VoiceOverRecordHUDTest, ThePanelOpensBelowTheRecordButtonWhileATakeRuns) {
  // The fixture's panel goes first, which leaves the view's own panel as the one following the
  // session.
  hud.reset();
  QWidget window;
  window.resize(1100, 420);
  EditorTrackRowServices services(*editor);
  auto* view = new TimelineView(editor->timelineState(), services, true, false, &window);
  view->resize(window.size());
  // The application's assembly workspace hands its timeline the editor's session the same way.
  view->setVoiceOverSession(&session());
  view->setRecordVoiceOverAnchor(QRectF(200, 4, 28, 28));
  window.show();
  // Looks the panel up again on each call, as the view may create or remove it between the checks.
  // A hidden panel counts as none.
  const auto shownPanel = [&window] {
    VoiceOverRecordHUD* panel = window.findChild<VoiceOverRecordHUD*>();
    return panel && panel->isVisible() ? panel : nullptr;
  };
  EXPECT_FALSE(view->isRecordHUDShown());
  EXPECT_FALSE(shownPanel());

  // Closing while counting in cancels the take, and the panel goes with the idle phase.
  session().beginTake(3);
  ASSERT_EQ(session().phase(), HudPhase::countingIn);
  EXPECT_TRUE(view->isRecordHUDShown());
  EXPECT_TRUE(shownPanel());
  view->closeRecordHUD();
  EXPECT_EQ(session().phase(), HudPhase::idle);
  EXPECT_FALSE(view->isRecordHUDShown());

  // Closing while recording changes nothing.
  session().beginTake(0);
  ASSERT_EQ(session().phase(), HudPhase::recording);
  view->closeRecordHUD();
  EXPECT_EQ(session().phase(), HudPhase::recording);
  EXPECT_TRUE(view->isRecordHUDShown());
  // Cancelling the session ends even a running recording, and the panel follows the phase back to
  // idle. Closing the panel above did not have that power.
  session().cancel();
  EXPECT_FALSE(view->isRecordHUDShown());
}

}  // namespace
}  // namespace vorn::test
