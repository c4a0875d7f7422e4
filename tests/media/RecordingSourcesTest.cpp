/*
 * Checks the audio sources and the level measurement without sound hardware. SyntheticAudioSource
 * makes its own tone, and MicrophoneAudioSource works on a FakeAudioDeviceList whose inputs,
 * format and failure each test sets as it needs. The list is shared by test and source, so the
 * test can count opened devices and live streams from outside. Samples travel from a source to the
 * handler given to start, here one made by capture(), and are read back right after emitTone or
 * deliver, so delivery has to happen within those calls.
 */
#include "media/FakeAudioDevices.h"
#include "media/recording/AudioInputLevels.h"
#include "media/recording/MicrophoneAudioSource.h"
#include "media/recording/SyntheticAudioSource.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vorn {
namespace {

using test::FakeAudioDeviceList;

// `lengths` has one entry per buffer and `samples` joins them all, so a test can check how the
// signal was cut up apart from the signal itself.
struct Captured {
  std::vector<std::int64_t> lengths;
  std::vector<float> samples;  // channel 0, in order
  int channels = 0;
};

// The handler keeps a reference to `into`, which must live for as long as the source may still
// deliver. Samples are copied out because the buffer is only lent for the call.
RecordingAudioSource::Handler capture(Captured& into) {
  return [&into](const PcmAudioBuffer& buffer) {
    into.lengths.push_back(buffer.frameLength());
    into.channels = buffer.channelCount();
    for (std::int64_t i = 0; i < buffer.frameLength(); ++i) into.samples.push_back(buffer.channel(0)[i]);
  };
}

TEST(SyntheticAudioSourceTest, OneSecondToneComesInFullBuffersWithContinuousPhase) {
  SyntheticAudioSource source(48000, 2);
  EXPECT_EQ(source.format(), (PcmAudioFormat{48000, 2}));
  EXPECT_EQ(source.displayName(), QStringLiteral("Synthetic"));
  EXPECT_FALSE(source.requiresMicrophoneAccess());
  Captured got;
  // start returns its error, so an empty optional, false here, means that it started.
  ASSERT_FALSE(source.start(capture(got)));
  source.emitTone(440, 0.5f, 1.0);

  // 48000 frames are 11 * 4096 = 45056 and a last short buffer of 2944.
  std::vector<std::int64_t> expected(11, 4096);
  expected.push_back(2944);
  EXPECT_EQ(got.lengths, expected);
  EXPECT_EQ(got.channels, 2);
  ASSERT_EQ(got.samples.size(), 48000u);
  // The frames lie on both sides of buffer edges: 4096 opens the second buffer and 45056 the last.
  // A phase that began anew with each buffer would show there.
  for (const std::size_t n : {0u, 1u, 4095u, 4096u, 4097u, 45055u, 45056u, 47999u}) {
    const float want = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * n / 48000.0)) * 0.5f;
    EXPECT_FLOAT_EQ(got.samples[n], want) << "frame " << n;
  }
}

TEST(SyntheticAudioSourceTest, NothingIsDeliveredBeforeStartOrAfterStop) {
  SyntheticAudioSource source(48000, 1);
  Captured got;
  source.emitTone(440, 1, 0.5);
  source.stop();  // never started: nothing happens
  ASSERT_FALSE(source.start(capture(got)));
  // While running, a tone of no length must deliver no buffer at all, not an empty one.
  source.emitTone(440, 1, 0);
  source.stop();
  source.emitTone(440, 1, 0.5);
  EXPECT_TRUE(got.lengths.empty());
}

TEST(AudioInputLevelsTest, MeasureTakesTheLoudestChannel) {
  PcmAudioBuffer stereo(PcmAudioFormat{48000, 2}, 8);
  // Samples of alternating sign at full scale give a peak and an RMS of 1. Only channel 1 is
  // filled, so the result has to come from it and not from the first channel.
  for (int i = 0; i < 8; ++i) stereo.channel(1)[i] = i % 2 ? 1.0f : -1.0f;
  EXPECT_EQ(AudioInputLevels::measure(stereo), (AudioInputLevels{1.0f, 1.0f}));

  PcmAudioBuffer mono(PcmAudioFormat{48000, 1}, 4);
  const float values[] = {0.5f, -0.5f, 0.5f, -0.25f};
  std::copy(std::begin(values), std::end(values), mono.channel(0));
  const AudioInputLevels levels = AudioInputLevels::measure(mono);
  EXPECT_FLOAT_EQ(levels.peak, 0.5f);
  // Three squares of 0.25 and one of 0.0625 have a mean of 0.203125, whose root is about 0.4507.
  EXPECT_NEAR(levels.rms, std::sqrt((0.25 * 3 + 0.0625) / 4), 1e-6);

  // Only the frame length counts.
  mono.setFrameLength(0);
  EXPECT_EQ(AudioInputLevels::measure(mono), AudioInputLevels::zero());
  EXPECT_EQ(AudioInputLevels::measure(PcmAudioBuffer()), AudioInputLevels::zero());
}

TEST(AudioInputLevelsTest, DecibelsHaveAFloor) {
  struct Case {
    float linear;
    float dbfs;
  };
  // Half scale is 20 * log10(0.5) = -6.02 dB, and 1e-6 lies exactly on the floor of -120. Zero,
  // negative values and NaN, which have no usable logarithm, get the floor as well. There is no
  // ceiling: 2.0 gives +6.02.
  const Case cases[] = {{0.0f, -120.0f},  {1.0f, 0.0f},    {0.5f, -6.0206f},         {1e-7f, -120.0f},
                        {-0.5f, -120.0f}, {2.0f, 6.0206f}, {std::nanf(""), -120.0f}, {1e-6f, -120.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(AudioInputLevels::decibels(c.linear), c.dbfs, 1e-3) << c.linear;
  }
  // The RMS is the first of the two values; taking the peak by mistake would give 0 dB.
  EXPECT_NEAR((AudioInputLevels{0.5f, 1.0f}.rmsDBFS()), -6.0206f, 1e-3);
}

TEST(MicrophoneAudioSourceTest, WithoutADeviceItFailsCleanlyAndStaysIdle) {
  auto devices = std::make_shared<FakeAudioDeviceList>();
  devices->startFailure = AudioError{QStringLiteral("QAudio"), 1, QStringLiteral("there is no audio input device")};
  MicrophoneAudioSource source(std::nullopt, devices);
  EXPECT_TRUE(source.requiresMicrophoneAccess());
  EXPECT_EQ(source.format(), (PcmAudioFormat{48000, 1}));
  EXPECT_EQ(source.displayName(), QStringLiteral("Microphone"));

  Captured got;
  const auto failure = source.start(capture(got));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, RecordingError::Kind::engineStartFailed);
  // The device's own error is passed on whole inside the recording error, so its domain, code and
  // text are not lost.
  EXPECT_EQ(failure->underlying, devices->startFailure);
  EXPECT_EQ(source.format(), (PcmAudioFormat{48000, 1}));
  EXPECT_EQ(devices->liveStreams, 0);
  // Still idle: a second start tries again rather than counting as running.
  EXPECT_TRUE(source.start(capture(got)));
  // The fake also counts attempts that fail, so two entries mean that the second start really went
  // to the device again.
  EXPECT_EQ(devices->openedDevices.size(), 2u);
  source.stop();
}

TEST(MicrophoneAudioSourceTest, CapturesFromTheChosenDeviceAndKeepsTheFirstHandler) {
  auto devices = std::make_shared<FakeAudioDeviceList>();
  devices->inputs = {{QStringLiteral("usb"), QStringLiteral("USB Mic")}};
  devices->captureFormat = PcmAudioFormat{44100, 2};
  MicrophoneAudioSource source(QStringLiteral("usb"), devices);
  Captured first;
  Captured second;
  ASSERT_FALSE(source.start(capture(first)));
  EXPECT_EQ(source.format(), (PcmAudioFormat{44100, 2}));
  // Starting a running source is no error, but the new handler is dropped and the device isn't
  // opened a second time.
  EXPECT_FALSE(source.start(capture(second)));
  EXPECT_EQ(devices->openedDevices, (std::vector<std::optional<QString>>{QStringLiteral("usb")}));

  devices->deliver(PcmAudioBuffer(PcmAudioFormat{44100, 2}, 4096));
  EXPECT_EQ(first.lengths, (std::vector<std::int64_t>{4096}));
  EXPECT_TRUE(second.lengths.empty());

  source.stop();
  EXPECT_EQ(devices->liveStreams, 0);
  // The device's format holds only while capturing; once stopped, the source reports the 48 kHz
  // mono default again.
  EXPECT_EQ(source.format(), (PcmAudioFormat{48000, 1}));
  // A buffer that arrives after stop must not reach the old handler, so the count stays at 1.
  devices->deliver(PcmAudioBuffer(PcmAudioFormat{44100, 2}, 16));
  EXPECT_EQ(first.lengths.size(), 1u);
}

TEST(MicrophoneAudioSourceTest, DisplayNameFallsBackFromTheChosenDeviceToTheDefault) {
  struct Case {
    const char* name;
    std::optional<QString> preferred;
    std::optional<AudioDeviceInfo> systemDefault;
    QString expected;
  };
  // The name is looked for in three steps: the chosen device if it is present, then the system
  // default, then the plain word. A default with an empty name counts as having none.
  const std::vector<Case> cases = {
      {"chosen and present", QStringLiteral("usb"), AudioDeviceInfo{QStringLiteral("b"), QStringLiteral("Built-in")},
       QStringLiteral("USB Mic")},
      {"chosen but unplugged", QStringLiteral("gone"), AudioDeviceInfo{QStringLiteral("b"), QStringLiteral("Built-in")},
       QStringLiteral("Built-in")},
      {"unplugged without a default", QStringLiteral("gone"), std::nullopt, QStringLiteral("Microphone")},
      {"default without a name", std::nullopt, AudioDeviceInfo{QStringLiteral("b"), QString()},
       QStringLiteral("Microphone")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto devices = std::make_shared<FakeAudioDeviceList>();
    devices->inputs = {{QStringLiteral("usb"), QStringLiteral("USB Mic")}};
    devices->defaultInput = c.systemDefault;
    EXPECT_EQ(MicrophoneAudioSource(c.preferred, devices).displayName(), c.expected);
  }
}

TEST(MicrophoneAudioSourceTest, TheDefaultFactoryReadsTheSavedInputEachTime) {
  test::TempDir dir;
  // An ini file in the temporary folder keeps the test away from the user's real settings.
  QSettings defaults(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  auto devices = std::make_shared<FakeAudioDeviceList>();
  const auto preferredOf = [&] {
    const auto source = makeDefaultMicrophoneSource(defaults, devices);
    // The factory returns the general source type. Casting to a reference throws if it ever makes
    // another kind, so the test fails instead of reading a null pointer.
    return dynamic_cast<MicrophoneAudioSource&>(*source).preferredDeviceUID();
  };
  EXPECT_EQ(preferredOf(), std::nullopt);
  defaults.setValue(QStringLiteral("AudioDevices.selectedInputUID.v1"), QStringLiteral("usb"));
  EXPECT_EQ(preferredOf(), QStringLiteral("usb"));
  // A stored but empty identifier counts as no choice, the same as a missing key.
  defaults.setValue(QStringLiteral("AudioDevices.selectedInputUID.v1"), QString());
  EXPECT_EQ(preferredOf(), std::nullopt);
}

}  // namespace
}  // namespace vorn
