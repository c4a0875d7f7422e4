/*
 * Exercises the audio preferences pane and its input level meter. Two tests call the meter's
 * static mapping functions directly; the rest open the pane over fake services, where the test
 * supplies the device lists, the microphone status and the audio buffers. Choices made through a
 * picker or the switch are followed into the device store and its settings. Window events and
 * store changes are followed back into the monitor's availability, the meter and the notice.
 * Metering depends on the pane being shown and active, so each fixture test starts with open().
 */
#include "design/controls/ActionButton.h"
#include "design/controls/Switch.h"
#include "design/overlay/PopupPicker.h"
#include "media/devices/AudioDevicePreference.h"
#include "media/recording/AudioLevelMeterScale.h"
#include "preferences/AudioInputLevelMeter.h"
#include "preferences/AudioPreferencesView.h"
#include "preferences/PreferencesFakes.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Availability = AudioInputLevelMonitor::Availability;

TEST(AudioInputLevelMeterTest, MapsAmplitudesToDBFSAndReadsTheLevelAloud) {
  // Zero, negative and NaN amplitudes have no usable logarithm and share the floor of -120. An
  // amplitude of 1e-9 would come to -180 and is raised to the same floor.
  EXPECT_EQ(AudioInputLevelMeter::dbfs(0), -120.0f);
  EXPECT_EQ(AudioInputLevelMeter::dbfs(-1), -120.0f);
  EXPECT_EQ(AudioInputLevelMeter::dbfs(std::nanf("")), -120.0f);
  EXPECT_EQ(AudioInputLevelMeter::dbfs(1e-9f), -120.0f);
  // The mapping is 20 * log10(amplitude): full scale gives 0 and 0.001 gives 20 * -3 = -60,
  // checked with a tolerance because the float result need not be exact.
  EXPECT_FLOAT_EQ(AudioInputLevelMeter::dbfs(1), 0.0f);
  EXPECT_NEAR(AudioInputLevelMeter::dbfs(0.001f), -60.0f, 1e-4);

  struct Case {
    float rms;
    bool live;
    const char* reads;
  };
  // Not being live wins over the level, so -10 still reads "Not monitoring". Silence is decided
  // before rounding: -48 is silent, while -47.6 lies above the bottom of the scale and is spoken
  // as "-48 dBFS". Rounding goes to the nearest whole number, with -20.5 going to -21.
  const Case cases[] = {{-10, false, "Not monitoring"}, {-48, true, "Silent"},        {-120, true, "Silent"},
                        {-20.5f, true, "-21 dBFS"},     {-20.4f, true, "-20 dBFS"},   {0, true, "0 dBFS"},
                        {-47.6f, true, "-48 dBFS"},     {std::nanf(""), true, "Silent"}};
  for (const Case& c : cases) {
    // The level is streamed into the message so that a failure names its row.
    EXPECT_EQ(AudioInputLevelMeter::accessibilityValue(c.rms, c.live), QString::fromUtf8(c.reads)) << c.rms;
  }
}

TEST(AudioInputLevelMeterTest, PlacesThePeakMarkerAndTheScaleLabels) {
  const float inf = std::numeric_limits<float>::infinity();
  // There is no marker at the bottom of the scale, while not live, or for a peak that is not
  // finite.
  EXPECT_EQ(AudioInputLevelMeter::peakMarkerX(-48, true, 200), std::nullopt);
  EXPECT_EQ(AudioInputLevelMeter::peakMarkerX(-24, false, 200), std::nullopt);
  EXPECT_EQ(AudioInputLevelMeter::peakMarkerX(inf, true, 200), std::nullopt);
  // The scale runs from -48 to 0, so -24 is halfway: (48 - 24) / 48 * 200 = 100.
  EXPECT_EQ(AudioInputLevelMeter::peakMarkerX(-24, true, 200), std::optional<double>(100));
  // Both peaks end two points short of the right edge: 3 lies beyond the scale, and -0.1 would
  // otherwise land at about 199.6.
  EXPECT_EQ(AudioInputLevelMeter::peakMarkerX(3, true, 200), std::optional<double>(198));
  EXPECT_EQ(AudioInputLevelMeter::peakMarkerX(-0.1f, true, 200), std::optional<double>(198));

  // On a 200-point meter the -24 label is centred at 100 and "0 dBFS" starts at 166.
  EXPECT_DOUBLE_EQ(AudioInputLevelMeter::tickLabelX(-24, 200) + 14, 100);
  EXPECT_DOUBLE_EQ(AudioInputLevelMeter::tickLabelX(0, 200), 166);
  // Centring this label on its tick would start it left of the meter, so it is held at 0.
  EXPECT_DOUBLE_EQ(AudioInputLevelMeter::tickLabelX(-48, 200), 0);
  // On a meter narrower than the label the left edge wins; keeping the right edge inside would
  // give 20 - 34 = -14.
  EXPECT_DOUBLE_EQ(AudioInputLevelMeter::tickLabelX(0, 20), 0);
  // A NaN width counts as a width of 1: the middle is 0.5, less half the label's width of 14. The
  // result is negative, so this inner label is not held at the edge.
  EXPECT_DOUBLE_EQ(AudioInputLevelMeter::tickLabelX(-24, std::nan("")), 0.5 - 14);
  QStringList texts;
  for (const float tick : AudioLevelMeterScale::kTickDBFS) texts << AudioInputLevelMeter::tickText(tick);
  EXPECT_EQ(texts, (QStringList{"-48", "-36", "-24", "-12", "0 dBFS"}));
}

// The pane in its own active window over the fake device store and a meter the test feeds.
class AudioPaneFixture : public ::testing::Test {
 protected:
  // The default input is deliberately not the first in the list, so a mix-up of the two shows. The
  // lists are filled before refresh() so that the store has them when the pane is built.
  AudioPaneFixture() {
    services.deviceList->inputs = {{"usb", "USB Mic"}, {"built-in", "Built-in Microphone"}};
    services.deviceList->outputs = {{"speakers", "Speakers"}};
    services.deviceList->defaultInput = AudioDeviceInfo{"built-in", "Built-in Microphone"};
    services.deviceList->defaultOutput = AudioDeviceInfo{"speakers", "Speakers"};
    services.devices.refresh();
  }
  // A failed ASSERT here leaves only this helper; the test body carries on after the call.
  void open() {
    pane = std::make_unique<AudioPreferencesView>(services);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    QApplication::setActiveWindow(pane.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
  }
  // sendEvent delivers before it returns, so a test can check the effect on its next line. Only
  // the event is simulated; the real window stays as it is.
  void sendToWindow(QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(pane.get(), &event);
  }

  // Declared before the pane, so that the pane, which is built on these services, is destroyed
  // first.
  test::FakePreferencesServices services;
  std::unique_ptr<AudioPreferencesView> pane;
};

TEST_F(AudioPaneFixture, PickersOfferSystemDefaultFirstAndSystemDefaultClearsTheStoredChoice) {
  open();
  const QList<VornFoundation::PopupOption> inputs = pane->inputPicker()->options().options;
  // Two devices plus the System Default entry, whose detail names the device it currently stands
  // for.
  ASSERT_EQ(inputs.size(), 3);
  EXPECT_EQ(inputs[0].label, QStringLiteral("System Default"));
  EXPECT_EQ(inputs[0].detail, std::optional<QString>(QStringLiteral("Built-in Microphone")));
  EXPECT_EQ(inputs[2].value.toString(), QStringLiteral("built-in"));
  EXPECT_EQ(pane->inputPicker()->displayText(), QStringLiteral("System Default"));
  EXPECT_EQ(pane->outputPicker()->options().options.size(), 2);

  pane->inputPicker()->options().selection.set(QStringLiteral("usb"));
  EXPECT_EQ(services.devices.selectedInputUID(), std::optional<QString>(QStringLiteral("usb")));
  EXPECT_EQ(AudioDevicePreference::storedInputUID(*services.audioSettings), services.devices.selectedInputUID());
  // The empty value is the one behind System Default. It must remove the key from the settings,
  // not store an empty identifier.
  pane->inputPicker()->options().selection.set(QString());
  EXPECT_EQ(services.devices.selectedInputUID(), std::nullopt);
  EXPECT_FALSE(services.audioSettings->contains(QString::fromLatin1(AudioDevicePreference::kSelectedInputUIDKey)));

  pane->outputPicker()->options().selection.set(QStringLiteral("speakers"));
  EXPECT_EQ(services.devices.selectedOutputUID(), std::optional<QString>(QStringLiteral("speakers")));
}

TEST_F(AudioPaneFixture, MetersOnlyWhileShownAndActiveAndRestartsOnANewInput) {
  open();
  AudioInputLevelMonitor& monitor = pane->monitor();
  EXPECT_EQ(monitor.availability(), Availability::monitoring);
  EXPECT_TRUE(services.source->running());
  // One buffer is enough to make the meter live. The test puts no sound into it, so the reading is
  // "Silent", which is distinct from "Not monitoring".
  services.source->push(PcmAudioBuffer(PcmAudioFormat{48000, 1}, 16));
  EXPECT_TRUE(pane->meter()->isLive());
  EXPECT_EQ(pane->meter()->accessibilityValue(), QStringLiteral("Silent"));

  sendToWindow(QEvent::WindowDeactivate);
  EXPECT_EQ(monitor.availability(), Availability::idle);
  EXPECT_FALSE(services.source->running());
  EXPECT_EQ(pane->meter()->accessibilityValue(), QStringLiteral("Not monitoring"));
  sendToWindow(QEvent::WindowActivate);
  EXPECT_EQ(monitor.availability(), Availability::monitoring);

  // Counted from here because opening and reactivating the pane have already started the source.
  const int starts = services.source->starts;
  services.devices.setSelectedInputUID(QStringLiteral("usb"));
  EXPECT_EQ(services.source->starts, starts + 1);
  EXPECT_EQ(monitor.availability(), Availability::monitoring);

  pane->hide();
  EXPECT_FALSE(services.source->running());
  EXPECT_EQ(monitor.availability(), Availability::idle);
}

TEST_F(AudioPaneFixture, AnInputThatCannotOpenShowsTheNoticeAndTryAgainRetries) {
  // Set before open(), since showing the pane already tries to start the source.
  services.source->startFailure = RecordingError{RecordingError::Kind::engineStartFailed,
                                                 AudioError{QStringLiteral("QAudio"), 1, QStringLiteral("busy")}};
  open();
  EXPECT_EQ(pane->monitor().availability(), Availability::unavailable);
  EXPECT_FALSE(pane->notice()->isHidden());
  EXPECT_EQ(pane->noticeMessage()->text(),
            QStringLiteral("The selected input could not be opened. Choose a different device, or reconnect it."));
  EXPECT_EQ(pane->noticeButton()->objectName(), QStringLiteral("audio-prefs-retry-input"));
  EXPECT_FALSE(pane->meter()->isLive());
  EXPECT_EQ(pane->meter()->accessibilityValue(), QStringLiteral("Not monitoring"));

  // The failure is still in place, so the retry is seen as one more start that ends in the same
  // state.
  int starts = services.source->starts;
  QTest::mouseClick(pane->noticeButton(), Qt::LeftButton);
  EXPECT_EQ(services.source->starts, starts + 1);
  EXPECT_EQ(pane->monitor().availability(), Availability::unavailable);

  // A new device while it cannot meter only looks again, without opening anything.
  starts = services.source->starts;
  services.devices.setSelectedInputUID(QStringLiteral("usb"));
  EXPECT_EQ(services.source->starts, starts);
  EXPECT_EQ(pane->monitor().availability(), Availability::idle);
  EXPECT_TRUE(pane->notice()->isHidden());

  // Removing the failure starts nothing by itself; the activation that follows makes the new
  // attempt.
  services.source->startFailure.reset();
  sendToWindow(QEvent::WindowActivate);
  EXPECT_EQ(pane->monitor().availability(), Availability::monitoring);
}

TEST_F(AudioPaneFixture, MissingAccessAsksForItFromTheNotice) {
  services.source->needsMicrophone = true;
  services.microphoneStatus = MicrophoneAuthorization::Status::notDetermined;
  open();
  EXPECT_EQ(pane->monitor().availability(), Availability::needsPermission);
  EXPECT_EQ(pane->noticeButton()->objectName(), QStringLiteral("audio-prefs-request-microphone"));
  // The fake grants the request, but the status is read from this field, so it has to change
  // before the click.
  services.microphoneStatus = MicrophoneAuthorization::Status::authorized;
  QTest::mouseClick(pane->noticeButton(), Qt::LeftButton);
  EXPECT_EQ(pane->monitor().availability(), Availability::monitoring);
}

// The switch stores the key the device store (and so the recorder panel's switch) reads, and shows a change made
// there when the pane comes back.
TEST_F(AudioPaneFixture, TheMonitoringSwitchSharesTheDeviceStoresSetting) {
  open();
  auto* toggle = pane->monitorSwitch();
  EXPECT_EQ(toggle->objectName(), QStringLiteral("audio-prefs-monitor-toggle"));
  EXPECT_FALSE(toggle->isOn());
  // Aimed at the middle of the track, which need not be the middle of the widget.
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->trackRect().center().toPoint());
  EXPECT_TRUE(services.devices.monitorInputWhileRecording());
  EXPECT_TRUE(AudioDevicePreference::monitorInputWhileRecording(*services.audioSettings));
  pane->hide();
  // Changed while the pane is hidden, so the switch can only be right if showing the pane reads
  // the store again.
  services.devices.setMonitorInputWhileRecording(false);
  pane->show();
  EXPECT_FALSE(toggle->isOn());
}

}  // namespace
}  // namespace vorn
