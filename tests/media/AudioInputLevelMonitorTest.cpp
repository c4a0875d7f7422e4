/*
 * Drives an input level monitor with hand-pushed buffers and a hand-moved clock, so metering, peak
 * hold, permission and failure cases run without a device or real waiting. Two plain tests pin the
 * meter's arithmetic first. The fixture then owns the source, scheduler, permission status and
 * stored permission callbacks that the monitor reaches, and tests change these between calls. To
 * see levels, a test starts the monitor, pushes a buffer and advances the scheduler by the 33 ms
 * interval.
 */
#include "media/ManualAudioSource.h"
#include "media/recording/AudioInputLevelMonitor.h"
#include "media/recording/AudioLevelMeterScale.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Availability = AudioInputLevelMonitor::Availability;
using Status = MicrophoneAuthorization::Status;

// A microphone-like source with a name that the test can change between starts.
class NamedManualSource : public test::ManualAudioSource {
 public:
  QString name = QStringLiteral("USB Mic");
  QString displayName() const override { return name; }
};

PcmAudioBuffer constantBuffer(float value) {
  PcmAudioBuffer buffer(PcmAudioFormat{48000, 1}, 256);
  for (int i = 0; i < 256; ++i) buffer.channel(0)[i] = value;
  return buffer;
}

class AudioInputLevelMonitorTest : public ::testing::Test {
 protected:
  AudioInputLevelMonitorTest() { source->needsMicrophone = true; }

  std::unique_ptr<AudioInputLevelMonitor> makeMonitor() {
    // Both lambdas read the fixture when called, so a test can change the status after the monitor
    // exists. A permission request is merely stored and stays unanswered until the test calls the
    // stored function.
    MicrophoneAuthorization authorization{[this] { return status; },
                                          [this](std::function<void(bool)> answer) { answers.push_back(answer); }};
    return std::make_unique<AudioInputLevelMonitor>([this] { return source; }, authorization, 33ms, scheduler);
  }

  Status status = Status::authorized;
  std::vector<std::function<void(bool)>> answers;
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  std::shared_ptr<NamedManualSource> source = std::make_shared<NamedManualSource>();
};

TEST(AudioLevelMeterScaleTest, NormalizedPlacesValuesBetweenFloorAndCeiling) {
  const float inf = std::numeric_limits<float>::infinity();
  // The scale is linear in decibels from -48 to 0: -24 gives (-24 + 48) / 48 = 0.5. Finite values
  // outside are clamped, while infinities and NaN land at 0, so +inf does not show as a full
  // meter.
  const std::pair<float, double> cases[] = {{-60, 0}, {-48, 0}, {-24, 0.5}, {-12, 0.75}, {-6, 0.875},
                                            {0, 1},   {3, 1},   {inf, 0},   {-inf, 0},   {std::nanf(""), 0}};
  for (const auto& [dbfs, position] : cases) EXPECT_DOUBLE_EQ(AudioLevelMeterScale::normalized(dbfs), position) << dbfs;
  EXPECT_DOUBLE_EQ(AudioLevelMeterScale::normalized(AudioLevelMeterScale::kWarningDBFS),
                   AudioLevelMeterScale::kWarningFraction);
  EXPECT_DOUBLE_EQ(AudioLevelMeterScale::normalized(AudioLevelMeterScale::kHotDBFS),
                   AudioLevelMeterScale::kHotFraction);
}

TEST(AudioLevelMeterScaleTest, PeakHoldJumpsUpAndFallsAtTheRate) {
  struct Case {
    float current;
    float peak;
    double elapsed;
    float expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // At the 20 dB/s passed below, 0.033 s takes off 20 × 0.033 = 0.66 dB. In the last row one
  // second takes -100 down to exactly the peak of -120.
  const Case cases[] = {
      {-10, -3, 0.033, -3},          // a higher peak is taken at once
      {-10, -10, 0.033, -10},        // so is an equal one
      {0, -6, 0.033, -0.66f},        // falls 20 dB/s
      {-5.9f, -6, 0.033, -6},        // but never below the peak
      {0, -6, -1, 0},                // a negative time counts as none
      {-10, std::nanf(""), 1, -10},  // no peak keeps the hold
      {-inf, -20, 1, -20},           // no hold takes the peak
      {-100, -120, 1, -120},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(AudioLevelMeterScale::decayedPeakHold(c.current, c.peak, c.elapsed, 20), c.expected, 1e-5)
        << c.current << " " << c.peak << " " << c.elapsed;
  }
}

TEST_F(AudioInputLevelMonitorTest, MetersAndHoldsThePeakWhileItFalls) {
  auto monitor = makeMonitor();
  monitor->start();
  EXPECT_EQ(monitor->availability(), Availability::monitoring);
  EXPECT_EQ(monitor->inputDisplayName(), QStringLiteral("USB Mic"));
  EXPECT_EQ(monitor->peakHoldDBFS(), -120.0f);

  source->push(constantBuffer(1.0f));
  scheduler->advance(33ms);
  EXPECT_EQ(monitor->level(), (AudioInputLevels{1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(monitor->peakHoldDBFS(), 0.0f);

  source->push(constantBuffer(0.5011872f));  // -6 dBFS
  int passes = 0;
  // Falling 0.66 dB per pass from 0, the hold is at -5.94 after nine passes; the tenth would give
  // -6.6 but stops at the peak of -6. The tolerance absorbs float rounding, and the limit of 100
  // ends the loop if the hold gets stuck.
  while (monitor->peakHoldDBFS() > -6.0f + 1e-4f && passes < 100) {
    scheduler->advance(33ms);
    ++passes;
  }
  EXPECT_EQ(passes, 10);  // 0.66 dB a pass
  scheduler->advance(330ms);
  EXPECT_NEAR(monitor->peakHoldDBFS(), -6.0f, 1e-3);

  // Silence: the hold falls at 20 dB a second down to the floor.
  source->push(PcmAudioBuffer(PcmAudioFormat{48000, 1}, 16));
  scheduler->advance(33ms);
  EXPECT_NEAR(monitor->peakHoldDBFS(), -6.66f, 1e-3);
  // From -6.66 there are 113.34 dB to go, about 5.7 s at 20 dB/s, so 6 s reaches the floor and
  // shows that the hold stops there.
  scheduler->advance(6000ms);
  EXPECT_EQ(monitor->peakHoldDBFS(), -120.0f);
}

TEST_F(AudioInputLevelMonitorTest, StartWhileMeteringChangesNothingAndStopResets) {
  auto monitor = makeMonitor();
  monitor->start();
  source->push(constantBuffer(0.25f));
  scheduler->advance(33ms);
  // The new name makes a second start visible: had it read the name again, the display name
  // checked below would differ.
  source->name = QStringLiteral("Another");
  const int starts = source->starts;
  monitor->start();
  EXPECT_EQ(source->starts, starts);
  EXPECT_EQ(monitor->inputDisplayName(), QStringLiteral("USB Mic"));

  monitor->stop();
  EXPECT_EQ(monitor->level(), AudioInputLevels::zero());
  EXPECT_EQ(monitor->peakHoldDBFS(), -120.0f);
  EXPECT_EQ(monitor->availability(), Availability::idle);
  EXPECT_EQ(monitor->inputDisplayName(), QStringLiteral("USB Mic"));
  EXPECT_FALSE(source->running());
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

TEST_F(AudioInputLevelMonitorTest, PermissionIsNeverAskedByStart) {
  status = Status::notDetermined;
  auto monitor = makeMonitor();
  monitor->start();
  EXPECT_EQ(monitor->availability(), Availability::needsPermission);
  EXPECT_EQ(source->starts, 0);
  EXPECT_TRUE(answers.empty());

  monitor->requestPermission();
  ASSERT_EQ(answers.size(), 1u);
  status = Status::authorized;
  // A granted answer begins metering by itself; no second start call is made.
  answers.front()(true);
  EXPECT_EQ(monitor->availability(), Availability::monitoring);

  monitor->stop();
  status = Status::denied;
  monitor->refresh();
  EXPECT_EQ(monitor->availability(), Availability::permissionDenied);
  monitor->requestPermission();
  answers.back()(false);
  EXPECT_EQ(monitor->availability(), Availability::permissionDenied);
}

TEST_F(AudioInputLevelMonitorTest, AFailingSourceIsUnavailableUntilRefreshed) {
  source->startFailure = RecordingError{RecordingError::Kind::engineStartFailed,
                                        AudioError{QStringLiteral("QAudio"), 1, QStringLiteral("no device")}};
  auto monitor = makeMonitor();
  monitor->start();
  EXPECT_EQ(monitor->availability(), Availability::unavailable);
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  // refresh clears the failure to idle without trying the source, which would still fail here. The
  // next start makes the new attempt.
  monitor->refresh();
  EXPECT_EQ(monitor->availability(), Availability::idle);
  source->startFailure.reset();
  monitor->start();
  EXPECT_EQ(monitor->availability(), Availability::monitoring);
}

TEST_F(AudioInputLevelMonitorTest, ReleasingTheMonitorStopsItsSource) {
  auto monitor = makeMonitor();
  monitor->start();
  ASSERT_TRUE(source->running());
  // No stop call comes first. Destruction has to stop the source and cancel the timer, since the
  // fixture keeps source and scheduler alive afterwards.
  monitor.reset();
  EXPECT_FALSE(source->running());
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

}  // namespace
}  // namespace vorn
