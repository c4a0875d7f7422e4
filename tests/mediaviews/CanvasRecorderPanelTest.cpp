/*
 * Drives the recorder panel by mouse clicks against a real recording session whose sound, devices,
 * microphone permission and clock are fakes. A test shows the panel first, which also opens the
 * editor that owns the session, then opens a session and starts it; the panel is expected to
 * follow each change of phase by itself. Sound enters when a test pushes a tone, so a take has a
 * known length. The tests then read the panel's widgets, the session's phase and the stored
 * settings.
 */
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorStateFixture.h"
#include "media/FakeAudioDevices.h"
#include "media/ManualAudioSource.h"
#include "media/devices/AudioDeviceStore.h"
#include "media/recording/CanvasRecorderTakePlayer.h"
#include "media/recording/VoiceRecorderController.h"
#include "media/views/CanvasRecorderPanel.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PlayerClock.h"

#include "design/controls/NumberStepper.h"
#include "design/controls/Switch.h"
#include "design/overlay/PopupPicker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace vorn::test {
namespace {

using Phase = CanvasVoiceRecordingSession::Phase;
using Kind = CanvasRecorderHub::Kind;
using Status = MicrophoneAuthorization::Status;

// Time for the playback output, moved by setting the field. No test here moves it, so a take that
// plays is stopped by what the test does and not by reaching its end.
class PanelClock : public PlayerClock {
 public:
  double now() const override { return seconds; }
  double seconds = 0;
};

// The sample project open in an editor whose takes come from a source the test feeds, with the recorder panel
// shown in a bare window. Effects are off, so every change settles at once.
class CanvasRecorderPanelTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    // Critical memory pressure is what turns the effects off. The profile is one object for the
    // whole process, so TearDown has to put it back to nominal.
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    devicesList->inputs = {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
    // The default is the second device, so a picker that named the first in the list as the
    // default would be caught.
    devicesList->defaultInput = AudioDeviceInfo{QStringLiteral("b"), QStringLiteral("B")};
    devices = std::make_unique<AudioDeviceStore>(settings, devicesList);
  }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

  // Builds on the base fixture's environment and replaces the microphone parts. The status is read
  // through the fixture at the time of asking, so a test can withdraw permission with the editor
  // already open. A request for permission is always answered with no.
  EditorState::Environment environment() {
    EditorState::Environment env = EditorStateFixture::environment();
    // Makes the fake source count as a microphone, so that the permission status has a say in
    // starting a take.
    source->needsMicrophone = true;
    env.microphoneSource = [this] { return source; };
    env.microphoneAuthorization =
        MicrophoneAuthorization{[this] { return status; }, [](std::function<void(bool)> answer) { answer(false); }};
    return env;
  }
  // The project is written to disk before the load starts, and the load then runs on the test's
  // scheduler: advancing it by three seconds stands in for waiting.
  void openEditor() {
    const Project project = sampleProject();
    writeBundle(project);
    editor =
        std::make_unique<EditorState>(stubFor(project, true), EditorWorkspaceSectionStore{settings}, environment());
    editor->startInitialLoad();
    scheduler->advance(3000ms);
  }
  CanvasVoiceRecordingSession& session() { return editor->canvasRecordingSession(); }

  // Opens the editor first, since the panel takes a pointer to its session. The player shares the
  // fixture's scheduler and clock. Adding the panel to the layout makes it a child of the window,
  // which then owns it.
  CanvasRecorderPanel* showPanel(int height = 760) {
    openEditor();
    auto player = std::make_unique<CanvasRecorderTakePlayer>(
        CanvasRecorderTakePlayer::Environment{scheduler, [this] { return std::make_unique<NullAudioOutput>(clock); }});
    panel = new CanvasRecorderPanel(
        &session(), devices.get(), [this] { ++cancels; }, nullptr, std::move(player));
    window.resize(428, height);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    window.show();
    // Clicks go through the window system and need a window that is really on screen.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return panel;
  }
  // Sends the press to the window at the widget's position, so Qt picks the receiver as it does
  // for a real mouse. A disabled, hidden or covered widget thus does not get a click it could not
  // get in use.
  void click(QWidget* widget, QPoint at) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, at));
  }
  void clickCentre(QWidget* widget) { click(widget, widget->rect().center()); }

  // Records `seconds` of tone and stops: the take is then under review.
  void review(double seconds) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(session().open({10, 20}));
    // No count-in, so recording begins within this call and the tone pushed next belongs to the
    // take.
    session().start(0);
    ASSERT_EQ(session().phase(), Phase::recording);
    source->pushTone(PcmAudioFormat{48000, 1}, seconds);
    session().stop();
    ASSERT_EQ(session().phase(), Phase::reviewing);
  }

  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
  std::shared_ptr<FakeAudioDeviceList> devicesList = std::make_shared<FakeAudioDeviceList>();
  std::unique_ptr<AudioDeviceStore> devices;
  std::shared_ptr<PanelClock> clock = std::make_shared<PanelClock>();
  // What the next permission query answers; change it before the session starts.
  Status status = Status::authorized;
  // Declared after the devices and the clock, so it is destroyed before them and takes the panel
  // along while the objects the panel uses still live.
  QWidget window;
  CanvasRecorderPanel* panel = nullptr;
  // How often the panel asked its host to cancel.
  int cancels = 0;
};

TEST(CanvasRecorderPanelHub, SizeFollowsTheOfferedHeight) {
  struct Case {
    double height;
    double size;
  };
  // The hub takes 26% of the height, 600 * 0.26 = 156, held between 124 and 208: 300 would give 78
  // and 900 would give 234. A height that is zero, negative, infinite or NaN gives the largest
  // size.
  const Case cases[] = {{300, 124},         {600, 156}, {900, 208},
                        {0, 208},           {-5, 208},  {std::numeric_limits<double>::infinity(), 208},
                        {std::nan(""), 208}};
  for (const Case& c : cases) EXPECT_EQ(CanvasRecorderPanel::hubSize(c.height), c.size) << c.height;
}

TEST_F(CanvasRecorderPanelTest, EachPhaseShowsItsPillHubCaptionMiddleAndFooter) {
  // What the panel must show in one phase. An empty text means the widget is hidden, so its text
  // is not compared.
  struct Expected {
    Phase phase;
    QString pill;  // empty: hidden
    Kind kind;
    bool enabled;
    QString label;
    QString identifier;
    QString caption;  // empty: hidden
    bool settings;
    bool notice;
    double rowsOpacity;
    QString footer;  // empty: Re-take and Done
  };
  const QString idleFooter = QStringLiteral("Captured at 48 kHz \u00B7 lands as an audio card on the canvas");
  const QString busyFooter = QStringLiteral("Settings lock while a take is running");
  // The order matters: every row starts from the state the row before it left behind, and the
  // switch below holds just the steps in between.
  const Expected table[] = {
      {Phase::armed,
       {},
       Kind::record,
       true,
       "Record",
       "canvas-recorder-record-button",
       {},
       true,
       false,
       1.0,
       idleFooter},
      {Phase::countingIn, "Counting in", Kind::stop, false, "Stop", "canvas-recorder-stop-button",
       QStringLiteral("Counting in \u00B7 Esc cancels"), true, false, 0.45, busyFooter},
      {Phase::recording, "Recording", Kind::stop, true, "Stop", "canvas-recorder-stop-button",
       QStringLiteral("Recording \u00B7 Esc cancels"), true, false, 0.45, busyFooter},
      {Phase::reviewing, {}, Kind::play, true, "Play", "canvas-recorder-play-button", {}, false, false, 1.0, {}},
      {Phase::permissionDenied,
       {},
       Kind::record,
       true,
       "Record",
       "canvas-recorder-record-button",
       {},
       true,
       true,
       1.0,
       idleFooter},
  };
  showPanel();
  for (const Expected& e : table) {
    SCOPED_TRACE(static_cast<int>(e.phase));
    switch (e.phase) {
      case Phase::armed:
        ASSERT_TRUE(session().open({10, 20}));
        break;
      case Phase::countingIn:
        // The scheduler is not advanced after this, so the count stays at three and the phase
        // holds while the row is checked.
        session().start(3);
        break;
      case Phase::recording:
        // Drops the running count-in; a session has to be opened again before it can start anew.
        session().cancel();
        ASSERT_TRUE(session().open({10, 20}));
        session().start(0);
        break;
      case Phase::reviewing:
        // Gives the take half a second of sound, so that stopping has something to put under
        // review.
        source->pushTone(PcmAudioFormat{48000, 1}, 0.5);
        session().stop();
        break;
      case Phase::permissionDenied:
        // The take under review goes first, then the permission. Opening still succeeds, and the
        // refusal shows when the session starts.
        session().cancel();
        status = Status::denied;
        ASSERT_TRUE(session().open({10, 20}));
        session().start(0);
        break;
      default:
        break;
    }
    // Stops here if the steps did not reach the phase, as the checks below would then compare
    // against the wrong row.
    ASSERT_EQ(session().phase(), e.phase);
    EXPECT_EQ(panel->statusPill()->isVisible(), !e.pill.isEmpty());
    if (!e.pill.isEmpty()) {
      EXPECT_EQ(panel->statusPill()->findChild<QLabel*>()->text(), e.pill);
    }
    EXPECT_EQ(panel->hub()->kind(), e.kind);
    EXPECT_EQ(panel->hub()->isEnabled(), e.enabled);
    EXPECT_EQ(panel->hub()->accessibleName(), e.label);
    EXPECT_EQ(panel->hub()->objectName(), e.identifier);
    EXPECT_EQ(panel->statusCaption()->isVisible(), !e.caption.isEmpty());
    if (!e.caption.isEmpty()) {
      EXPECT_EQ(panel->statusCaption()->text(), e.caption);
    }
    EXPECT_EQ(panel->settingsBlock()->isVisible(), e.settings);
    EXPECT_EQ(panel->microphoneNotice()->isVisible(), e.notice);
    // Settings and take details share the middle of the panel, so exactly one of them is visible.
    EXPECT_EQ(panel->takeDetails()->isVisible(), !e.settings);
    EXPECT_EQ(panel->takeWaveform()->isVisible(), e.phase == Phase::reviewing);
    EXPECT_EQ(panel->meterBlock()->isVisible(), e.phase != Phase::reviewing);
    EXPECT_EQ(panel->countInDigit()->isVisible(), e.phase == Phase::countingIn);
    // The rows' opacity means something only while the settings are shown. Dimmed rows must be
    // disabled too: 0.45 goes with locked, 1.0 with usable.
    if (e.settings) {
      EXPECT_DOUBLE_EQ(panel->rowsOpacity(), e.rowsOpacity);
      EXPECT_EQ(panel->settingsRows()->isEnabled(), e.rowsOpacity == 1.0);
    }
    EXPECT_EQ(panel->footerText()->isVisible(), !e.footer.isEmpty());
    if (!e.footer.isEmpty()) {
      EXPECT_EQ(panel->footerText()->text(), e.footer);
    }
  }
  // The cancel button runs the host's action only; the panel leaves the session alone.
  auto* cancel = panel->findChild<QAbstractButton*>(QStringLiteral("canvas-recorder-cancel-button"));
  ASSERT_NE(cancel, nullptr);
  clickCentre(cancel);
  EXPECT_EQ(cancels, 1);
  // The session is still in the last row's phase, so the click reached the host's callback and
  // nothing else.
  EXPECT_EQ(session().phase(), Phase::permissionDenied);
}

TEST_F(CanvasRecorderPanelTest, TheCountInDigitSitsAQuarterOfTheHubBelowCentre) {
  showPanel(600);
  ASSERT_TRUE(session().open({0, 0}));
  session().start(3);
  ASSERT_EQ(session().phase(), Phase::countingIn);
  // The panel has the window's full 600 px, and 26% of that is 156.
  EXPECT_EQ(panel->currentHubSize(), 156);
  const QRect digit = panel->countInDigit()->geometry();
  // Half the hub is 78 and a quarter is 39, so the digit's centre belongs at 117. QRect::center()
  // works in whole pixels, hence the half added and the tolerance of one.
  EXPECT_NEAR(digit.center().y() + 0.5, 156 / 2.0 + 39, 1.0);
  EXPECT_EQ(panel->countInDigit()->countdown(), std::optional<int>(3));
}

TEST_F(CanvasRecorderPanelTest, RecordStartsWithTheSteppedCountInClampedToEight) {
  showPanel();
  ASSERT_TRUE(session().open({0, 0}));
  auto* stepper = panel->countInStepper();
  // The count-in starts at zero, so this press must not take it below.
  clickCentre(stepper->minusButton());
  EXPECT_EQ(panel->countInSeconds(), 0.0);
  // Ten presses, two more than the limit, so the last ones must change nothing.
  for (int i = 0; i < 10; ++i) clickCentre(stepper->plusButton());
  EXPECT_EQ(panel->countInSeconds(), 8.0);
  EXPECT_EQ(stepper->valueText(), QStringLiteral("8"));
  // Rounding to even would give 2 here; the count must start at 3.
  panel->setCountInSeconds(2.5);  // a stray half second rounds away from zero
  clickCentre(panel->hub());
  ASSERT_EQ(session().phase(), Phase::countingIn);
  EXPECT_EQ(session().recorder().countdown(), std::optional<int>(3));
}

TEST_F(CanvasRecorderPanelTest, ZeroCountInRecordsAtOnceAndTheStopHubStops) {
  showPanel();
  ASSERT_TRUE(session().open({0, 0}));
  // A fresh panel has a count-in of zero, so the same click that arms other tests' count-in goes
  // straight to recording.
  clickCentre(panel->hub());
  ASSERT_EQ(session().phase(), Phase::recording);
  source->pushTone(PcmAudioFormat{48000, 1}, 0.5);
  clickCentre(panel->hub());
  EXPECT_EQ(session().phase(), Phase::reviewing);
}

// Covers three ways to end playback: pressing the hub, losing the take and hiding the window. The
// hub must change its kind and name along with the player, since it shows pause while a take
// plays.
TEST_F(CanvasRecorderPanelTest, ThePlayerStopsWhenTheTakeChangesAndWhenThePanelHides) {
  showPanel();
  review(0.5);
  clickCentre(panel->hub());
  ASSERT_TRUE(panel->player().isPlaying());
  EXPECT_EQ(panel->hub()->kind(), Kind::pause);
  EXPECT_EQ(panel->hub()->accessibleName(), QStringLiteral("Pause"));
  clickCentre(panel->hub());  // a press while playing stops
  EXPECT_FALSE(panel->player().isPlaying());
  EXPECT_EQ(panel->hub()->accessibleName(), QStringLiteral("Play"));

  clickCentre(panel->hub());
  ASSERT_TRUE(panel->player().isPlaying());
  session().cancel();  // the take goes away under the panel
  EXPECT_FALSE(panel->player().isPlaying());

  // The take was cancelled, so a new one is recorded before the next way is tried.
  review(0.5);
  clickCentre(panel->hub());
  ASSERT_TRUE(panel->player().isPlaying());
  // The panel is not hidden itself; it has to notice that its window went away.
  window.hide();
  EXPECT_FALSE(panel->player().isPlaying());
}

TEST_F(CanvasRecorderPanelTest, DeviceOptionsAndBindingsWriteTheStore) {
  showPanel();
  ASSERT_TRUE(session().open({0, 0}));
  const auto& options = panel->devicePicker()->options().options;
  // The system default comes first, followed by the two devices in list order. Its detail names
  // the device it stands for at the moment.
  ASSERT_EQ(options.size(), 3);
  EXPECT_EQ(options[0].label, QStringLiteral("System Default"));
  EXPECT_EQ(options[0].detail, std::optional<QString>(QStringLiteral("B")));
  EXPECT_EQ(options[0].value.toString(), QString());
  EXPECT_EQ(options[1].label, QStringLiteral("A"));
  EXPECT_EQ(options[2].value.toString(), QStringLiteral("b"));
  EXPECT_EQ(panel->devicePicker()->options().selection.get().toString(), QString());
  EXPECT_EQ(panel->devicePicker()->trigger()->objectName(), QStringLiteral("canvas-recorder-input-device"));

  // Writing through the picker's binding does what choosing a row does, without opening the popup.
  // The store and the saved setting must both change.
  panel->devicePicker()->options().selection.set(QStringLiteral("b"));
  EXPECT_EQ(devices->selectedInputUID(), std::optional<QString>(QStringLiteral("b")));
  EXPECT_EQ(settings->value(QStringLiteral("AudioDevices.selectedInputUID.v1")).toString(), QStringLiteral("b"));
  // Going back to the system default removes the key instead of saving a blank choice.
  panel->devicePicker()->options().selection.set(QString());
  EXPECT_EQ(devices->selectedInputUID(), std::nullopt);
  EXPECT_FALSE(settings->contains(QStringLiteral("AudioDevices.selectedInputUID.v1")));

  // The monitor switch writes its key, and a new panel starts with it on.
  EXPECT_EQ(panel->monitorSwitch()->objectName(), QStringLiteral("canvas-recorder-monitor-toggle"));
  clickCentre(panel->monitorSwitch());
  EXPECT_TRUE(settings->value(CanvasRecorderPanel::kMonitorKey).toBool());
  // Made on the same session and store but with no window: its switch can be on only because the
  // setting was read while it was built.
  CanvasRecorderPanel another(&session(), devices.get(), [] {});
  EXPECT_TRUE(another.monitorSwitch()->isOn());

  // While busy the rows ignore clicks.
  session().start(0);
  ASSERT_EQ(session().phase(), Phase::recording);
  clickCentre(panel->monitorSwitch());
  // The key was on before the click, so one that got through would have switched it off.
  EXPECT_TRUE(settings->value(CanvasRecorderPanel::kMonitorKey).toBool());
  const double before = panel->countInSeconds();
  clickCentre(panel->countInStepper()->plusButton());
  EXPECT_EQ(panel->countInSeconds(), before);
}

TEST_F(CanvasRecorderPanelTest, TakeDetailsNameLengthAndFormat) {
  showPanel();
  review(0.5);
  const QStringList texts = panel->takeDetailTexts();
  ASSERT_EQ(texts.size(), 3);
  // Just the start of the name is fixed; what follows it is left open here.
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Voice Recording "))) << texts[0].toStdString();
  // The length rounds to whole seconds, so half a second reads as one.
  EXPECT_EQ(texts[1], QStringLiteral("00:01"));
  EXPECT_EQ(texts[2], QStringLiteral("48 kHz \u00B7 m4a"));
  EXPECT_EQ(panel->takeDetails()->objectName(), QStringLiteral("canvas-recorder-take"));
}

}  // namespace
}  // namespace vorn::test
