#include "render/preview/AudioMixReader.h"
#include "render/preview/PreviewEngine.h"

#include "TimelineFixtures.h"
#include "ToneFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QUrl>

#include <cmath>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeModifier;
using test::makeTimeline;
using test::makeTrack;
using test::makeTransition;
using test::rms;
using test::toneAmplitude;
using test::zeroCrossingFrequency;

constexpr int kRate = 16000;
constexpr double kAmplitude = 0.5;

double decibels(double ratio) { return 20 * std::log10(ratio); }
long frameAt(double seconds) { return std::lround(seconds * kRate); }

// Tone files in a temporary folder, and the resolver that finds them by asset id.
class ToneLibrary {
 public:
  QUuid add(int id, double frequency, double seconds) {
    const QString path = m_dir.path(QStringLiteral("tone%1.wav").arg(id));
    const QString failure = test::writeToneFile(path, {frequency, kAmplitude, seconds, kRate, 2});
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    m_paths.insert(fixedId(1000 + id), path);
    return fixedId(1000 + id);
  }
  PreviewEngine::AssetURLResolver resolver() const {
    return [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    };
  }

 private:
  test::TempDir m_dir;
  QHash<QUuid, QString> m_paths;
};

std::vector<float> mix(const Timeline& timeline, const PreviewEngine::AssetURLResolver& resolver,
                       CompositionResult* built = nullptr) {
  auto result = PreviewEngine::buildAudioComposition(timeline, resolver);
  EXPECT_TRUE(std::holds_alternative<CompositionResult>(result));
  if (!std::holds_alternative<CompositionResult>(result)) return {};
  const CompositionResult& composition = std::get<CompositionResult>(result);
  if (built) *built = composition;
  AudioMixReader reader(composition.composition, composition.audioMix, kRate);
  return reader.readAll();
}

Modifier withDouble(Modifier modifier, const QString& key, double value) {
  modifier.parameters.setValue(key, ModifierValue::makeDouble(value));
  return modifier;
}

// Both clips sound through the window from their handles, on an audio track as on a video track's
// sound, so the sum of their powers stays level across the cut.
TEST(AudioMixReaderTest, CrossDissolveIsEqualPowerAcrossTheCut) {
  ToneLibrary tones;
  tones.add(1, 440, 3);
  tones.add(2, 1000, 3);
  Clip outgoing = makeClip(1, 0, 2);  // source 0-2 of a 3 s file: 1 s of handle after the cut
  Clip incoming = makeClip(2, 2, 1.5);
  incoming.sourceStartTime = 1;  // 1 s of handle before the cut
  for (const Track::TrackType type : {Track::TrackType::video, Track::TrackType::audio}) {
    SCOPED_TRACE(type == Track::TrackType::video ? "video track" : "audio track");
    const Timeline timeline = makeTimeline({makeTrack(1, type, {outgoing, incoming}, {makeTransition(9, 1, 2, 1)})});
    const std::vector<float> samples = mix(timeline, tones.resolver());
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(2 * frameAt(3.5)));

    const auto level = [&](double at, double frequency) {
      return toneAmplitude(samples, 0, frameAt(at - 0.025), frameAt(at + 0.025), frequency, kRate) / kAmplitude;
    };
    EXPECT_NEAR(decibels(level(2.0, 440)), -3.01, 0.3);
    EXPECT_NEAR(decibels(level(2.0, 1000)), -3.01, 0.3);
    EXPECT_NEAR(level(1.2, 440), 1.0, 0.02);
    EXPECT_LT(level(1.2, 1000), 0.03);
    EXPECT_NEAR(level(2.8, 1000), 1.0, 0.02);
    for (double at = 1.55; at <= 2.45; at += 0.1) {
      const double power = std::pow(level(at, 440), 2) + std::pow(level(at, 1000), 2);
      EXPECT_NEAR(decibels(std::sqrt(power)), 0, 0.3) << at;
    }
  }
}

TEST(AudioMixReaderTest, VolumeFadeAndDipShapeTheLevel) {
  ToneLibrary tones;
  const QUuid tone = tones.add(1, 440, 4);
  Clip half = makeClip(1, 0, 1);
  half.assetID = tone;
  half.modifiers = {withDouble(makeModifier(2, Clip::kVolumeKindID), QStringLiteral("volume"), 0.5)};
  Clip faded = makeClip(3, 1, 2);
  faded.assetID = tone;
  faded.modifiers = {withDouble(makeModifier(4, QStringLiteral("transition.fade")), QStringLiteral("fadeIn"), 1)};
  const std::vector<float> samples =
      mix(makeTimeline({makeTrack(1, Track::TrackType::audio, {half, faded})}), tones.resolver());

  EXPECT_NEAR(decibels(rms(samples, 0, frameAt(0.2), frameAt(0.8)) / (kAmplitude / std::sqrt(2))), -6.02, 0.1);
  // Halfway through a linear one-second fade-in the level is half: -6 dB.
  EXPECT_NEAR(toneAmplitude(samples, 1, frameAt(1.45), frameAt(1.55), 440, kRate) / kAmplitude, 0.5, 0.03);
  EXPECT_NEAR(toneAmplitude(samples, 1, frameAt(2.2), frameAt(2.8), 440, kRate) / kAmplitude, 1.0, 0.02);

  // A dip goes through silence on either kind of track: it has no handles to play.
  TimelineTransition dip =
      makeTransition(9, 5, 6, 2, TimelineTransitionAlignment::centered, TimelineTransitionKind::dipToBlack);
  dip.hold = 1;  // silent from a quarter of the window to three quarters: 1.5 s to 2.5 s
  Clip before = makeClip(5, 0, 2);
  before.assetID = tone;
  Clip after = makeClip(6, 2, 2);
  after.assetID = tone;
  after.sourceStartTime = 1;  // media before the cut that a dissolve would play
  for (const Track::TrackType type : {Track::TrackType::video, Track::TrackType::audio}) {
    SCOPED_TRACE(type == Track::TrackType::video ? "video track" : "audio track");
    const std::vector<float> dipped = mix(makeTimeline({makeTrack(1, type, {before, after}, {dip})}), tones.resolver());
    EXPECT_LT(rms(dipped, 0, frameAt(1.52), frameAt(2.48)), 1e-4);
    EXPECT_GT(rms(dipped, 0, frameAt(1.0), frameAt(1.2)), 0.2);
    EXPECT_GT(rms(dipped, 0, frameAt(2.8), frameAt(3.0)), 0.2);
  }
}

// A fade modifier fades a clip's sound wherever the clip lies, half-way through a linear one-second
// fade at half the level (-6 dB); also when an effect puts the clip on a composition track of its own.
TEST(AudioMixReaderTest, FadeModifierFadesTheSoundOnEveryTrackType) {
  ToneLibrary tones;
  tones.add(1, 440, 3);
  struct Case {
    const char* name;
    Track::TrackType type;
    const char* key;
    double middle;  // of the fade, in seconds
    double full;    // a time at full level
    bool equalised;
  };
  const Case cases[] = {
      {"fade-in on a video track", Track::TrackType::video, "fadeIn", 0.5, 2.0, false},
      {"fade-out on a video track", Track::TrackType::video, "fadeOut", 2.5, 1.0, false},
      {"fade-in on an audio track", Track::TrackType::audio, "fadeIn", 0.5, 2.0, false},
      {"fade-out on an audio track", Track::TrackType::audio, "fadeOut", 2.5, 1.0, false},
      {"fade-out on an equalised video clip", Track::TrackType::video, "fadeOut", 2.5, 1.0, true},
      {"fade-in on an equalised audio clip", Track::TrackType::audio, "fadeIn", 0.5, 2.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip = makeClip(1, 0, 3);
    clip.modifiers = {withDouble(makeModifier(2, QStringLiteral("transition.fade")), QString::fromUtf8(c.key), 1)};
    // A cut far above the tone: the clip gets an effect track without its tone changing.
    if (c.equalised)
      clip.modifiers.append(withDouble(makeModifier(3, QStringLiteral("audio.eq")), QStringLiteral("band_4000"), -3));
    const std::vector<float> samples = mix(makeTimeline({makeTrack(1, c.type, {clip})}), tones.resolver());
    const auto level = [&](double at) {
      return toneAmplitude(samples, 0, frameAt(at - 0.05), frameAt(at + 0.05), 440, kRate) / kAmplitude;
    };
    EXPECT_NEAR(decibels(level(c.middle)), -6.02, 0.3);
    EXPECT_NEAR(level(c.full), 1.0, 0.02);
  }
}

// A clip's own mute silences it on any track, and only it: its neighbour on the track plays on.
TEST(AudioMixReaderTest, ClipMuteSilencesTheClipOnEveryTrackType) {
  ToneLibrary tones;
  const QUuid tone = tones.add(1, 440, 2);
  Clip muted = makeClip(1, 0, 1);
  muted.audioMuted = true;
  Clip playing = makeClip(2, 1, 1);
  playing.assetID = tone;
  for (const Track::TrackType type : {Track::TrackType::video, Track::TrackType::audio}) {
    SCOPED_TRACE(type == Track::TrackType::video ? "video track" : "audio track");
    const std::vector<float> samples = mix(makeTimeline({makeTrack(1, type, {muted, playing})}), tones.resolver());
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(2 * frameAt(2)));
    EXPECT_LT(rms(samples, 0, 0, frameAt(1)), 1e-6);
    EXPECT_NEAR(rms(samples, 0, frameAt(1.1), frameAt(1.9)), kAmplitude / std::sqrt(2), 0.01);
  }
}

TEST(AudioMixReaderTest, DoubleSpeedHalvesTheLengthAndKeepsThePitch) {
  ToneLibrary tones;
  Clip fast = makeClip(1, 0, 1);
  tones.add(1, 440, 2);
  fast.sourceDuration = 2;
  CompositionResult built;
  const std::vector<float> samples =
      mix(makeTimeline({makeTrack(1, Track::TrackType::audio, {fast})}), tones.resolver(), &built);
  EXPECT_EQ(built.timelineDuration, MediaTime::fromSeconds(1));
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(2 * kRate));
  EXPECT_NEAR(zeroCrossingFrequency(samples, 0, frameAt(0.1), frameAt(0.9), kRate), 440, 440 * 0.03);
  EXPECT_NEAR(toneAmplitude(samples, 0, frameAt(0.1), frameAt(0.9), 440, kRate) / kAmplitude, 1.0, 0.1);
}

TEST(AudioMixReaderTest, SeekingMidwayGivesTheSameSoundAsPlayingThrough) {
  ToneLibrary tones;
  tones.add(1, 440, 2);
  Clip clip = makeClip(1, 0.5, 1.5);
  clip.sourceStartTime = 0.25;
  auto built = std::get<CompositionResult>(PreviewEngine::buildAudioComposition(
      makeTimeline({makeTrack(1, Track::TrackType::audio, {clip})}), tones.resolver()));
  AudioMixReader reader(built.composition, built.audioMix, kRate);
  const std::vector<float> whole = reader.readAll();
  reader.seek(frameAt(1.2));
  std::vector<float> part(2 * 1600);
  reader.read(part.data(), 1600);
  for (int i = 0; i < 3200; i += 97) EXPECT_NEAR(part[i], whole[2 * frameAt(1.2) + i], 1e-4) << i;
  EXPECT_LT(rms(whole, 0, 0, frameAt(0.49)), 1e-6);  // nothing before the clip
}

TEST(AudioMixReaderTest, EnvironmentRunsOnItsOwnTrackAndRingsOn) {
  ToneLibrary tones;
  tones.add(1, 440, 1);
  Clip wet = makeClip(1, 0, 0.5);
  Modifier hall = makeModifier(2, QStringLiteral("audio.environment"));
  hall.parameters.setValue(QStringLiteral("preset"), ModifierValue::makeString(QStringLiteral("concert_hall")));
  wet.modifiers = {hall};
  Clip silence = makeClip(3, 0.9, 0.1);  // keeps the composition running after the tone
  silence.assetID = fixedId(1001);
  silence.modifiers = {withDouble(makeModifier(4, Clip::kVolumeKindID), QStringLiteral("volume"), 0)};
  CompositionResult built;
  const std::vector<float> samples = mix(
      makeTimeline({makeTrack(1, Track::TrackType::video, {wet}), makeTrack(2, Track::TrackType::audio, {silence})}),
      tones.resolver(), &built);
  ASSERT_EQ(built.audioMix->inputParameters.size(), 2u);
  EXPECT_TRUE(built.audioMix->inputParameters[0].audioTap());
  EXPECT_GT(rms(samples, 0, frameAt(0.1), frameAt(0.4)), 0.05);
  EXPECT_GT(rms(samples, 0, frameAt(0.6), frameAt(0.8)), 0.005);  // the tail after the tone ends
}

}  // namespace
}  // namespace vorn
