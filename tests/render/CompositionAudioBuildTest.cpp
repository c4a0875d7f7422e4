/*
 * Checks how a timeline is turned into an audio composition by inspecting the result's tracks,
 * segments and volume parameters, without playing anything. Nearly every clip resolves to one
 * short tone file, so differences between results come from the timeline alone. Each input
 * parameter entry carries the id of the composition track it controls, and the tests follow that
 * id to reach the segments. The order of the entries matters, because the tests pick them by
 * index.
 */
#include "render/preview/PreviewEngine.h"

#include "TimelineFixtures.h"
#include "ToneFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cmath>
#include <numbers>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeModifier;
using test::makeTimeline;
using test::makeTrack;

// The second argument is a duration, not an end: range(1, 2) covers 1 s to 3 s.
MediaTimeRange range(double start, double duration) { return MediaTimeRange::fromSeconds(start, duration); }

// The build's rules on which clips get sound, on which composition tracks, with what ramps. The
// files are only probed here, never decoded.
class CompositionAudioBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = m_dir.path(QStringLiteral("tone.wav"));
    // The file is a 4 s tone, which bounds the source ranges that clips can use. The writer
    // returns an error text, so empty means success, and a failure here keeps the test body from
    // running.
    ASSERT_TRUE(test::writeToneFile(m_path, {440, 0.5, 4, 8000, 1}).isEmpty());
  }

  PreviewEngine::AssetURLResolver resolver() const {
    // The path is captured by value, so the resolver does not depend on the fixture once it has
    // been handed over.
    return [path = m_path](const QUuid& id) -> std::optional<QUrl> {
      if (id == fixedId(999)) return std::nullopt;  // an asset that went missing
      return QUrl::fromLocalFile(path);
    };
  }

  // If the build fails, the failure is recorded and a default result is returned, so the helper
  // can be used inside expressions.
  CompositionResult build(const Timeline& timeline) {
    auto result = PreviewEngine::buildAudioComposition(timeline, resolver());
    EXPECT_TRUE(std::holds_alternative<CompositionResult>(result));
    return std::holds_alternative<CompositionResult>(result) ? std::get<CompositionResult>(result)
                                                             : CompositionResult{};
  }

  static Modifier effect(int id, const QString& kind) { return makeModifier(id, kind); }
  // The value is in decibels: -6 becomes a factor of 10^(-6 / 20), about 0.501.
  static Modifier gain(int id, double decibels) {
    Modifier modifier = makeModifier(id, QStringLiteral("audio.gain"));
    modifier.parameters.setValue(QStringLiteral("gain"), ModifierValue::makeDouble(decibels));
    return modifier;
  }

  test::TempDir m_dir;
  QString m_path;
};

TEST_F(CompositionAudioBuildTest, ClipsWithoutEffectsShareATrackAndEffectClipsGetTheirOwn) {
  Clip first = makeClip(1, 0, 1);
  Clip withEq = makeClip(2, 1, 1);
  withEq.modifiers = {effect(3, QStringLiteral("audio.eq"))};
  withEq.modifiers[0].parameters.setValue(QStringLiteral("band_1000"), ModifierValue::makeDouble(6));
  Clip third = makeClip(4, 2, 1);
  const CompositionResult result =
      build(makeTimeline({makeTrack(1, Track::TrackType::video, {first, withEq, third}),
                          makeTrack(2, Track::TrackType::audio, {makeClip(5, 0, 1), makeClip(6, 1, 1)})}));
  // The entries are, in order, the plain video clips, the EQ clip on its own, and the plain clips
  // of the audio track.
  ASSERT_EQ(result.audioMix->inputParameters.size(), 3u);
  const auto& shared = result.audioMix->inputParameters[0];
  const auto& own = result.audioMix->inputParameters[1];
  EXPECT_FALSE(shared.audioTap());
  ASSERT_TRUE(own.audioTap());
  EXPECT_EQ(own.audioTap()->eqStages.size(), 1);
  // Two clips on the shared track (with an empty stretch where the EQ clip sits on its own track).
  const CompositionTrack* sharedTrack = result.composition->track(shared.trackID());
  ASSERT_NE(sharedTrack, nullptr);
  // The segments are the first clip at 0 to 1 s, an empty stretch at 1 to 2 s, and the third clip
  // at 2 to 3 s. The gap keeps the third clip at its place in time.
  EXPECT_EQ(sharedTrack->segments().size(), 3u);
  EXPECT_TRUE(sharedTrack->segments()[1].isEmpty());
  // The audio track's two plain clips share a third track of their own.
  EXPECT_EQ(result.composition->track(result.audioMix->inputParameters[2].trackID())->segments().size(), 2u);
  EXPECT_EQ(result.timelineDuration, MediaTime::fromSeconds(3));
}

TEST_F(CompositionAudioBuildTest, AnEffectLaneSplitsTheClipsBelowIt) {
  // The lane covers 1 s to 11 s, so it starts inside the 3 s clips and runs past their end.
  Clip lane = makeClip(1, 1, 10, ClipKind::adjustment);
  lane.modifiers = {effect(2, QStringLiteral("audio.environment")), gain(3, -6)};
  Clip below = makeClip(4, 0, 3);
  Clip above = makeClip(5, 0, 3);
  // Tracks are listed from top to bottom, and the lane affects only what is listed after it.
  const CompositionResult result =
      build(makeTimeline({makeTrack(1, Track::TrackType::audio, {above}), makeTrack(2, Track::TrackType::audio, {lane}),
                          makeTrack(3, Track::TrackType::audio, {below})}));
  // The clip above the lane plays on a shared track; the one below it in two pieces.
  ASSERT_EQ(result.audioMix->inputParameters.size(), 3u);
  const auto& before = result.audioMix->inputParameters[1];
  const auto& under = result.audioMix->inputParameters[2];
  EXPECT_FALSE(result.audioMix->inputParameters[0].audioTap());
  EXPECT_FALSE(before.audioTap());
  ASSERT_TRUE(under.audioTap());
  EXPECT_TRUE(under.audioTap()->reverb);
  // The lower clip is cut where the lane begins: 0 to 1 s plays without the effect, 1 to 3 s with
  // it. The last segment is read because a piece that starts later may follow an empty stretch.
  EXPECT_EQ(result.composition->track(before.trackID())->segments().back().targetRange, range(0, 1));
  EXPECT_EQ(result.composition->track(under.trackID())->segments().back().targetRange, range(1, 2));
  EXPECT_NEAR(before.volumeAt(0.5), 1.0, 1e-6);
  // The lane's gain arrives as track volume, while its environment arrives as the reverb in the
  // tap.
  EXPECT_NEAR(under.volumeAt(2), 0.501187, 1e-5);  // the lane's -6 dB
}

TEST_F(CompositionAudioBuildTest, MuteSoloAndClipMuteDecideWhatSounds) {
  const auto trackWith = [](int id, Track::TrackType type, Clip clip) { return makeTrack(id, type, {clip}); };
  Clip muted = makeClip(1, 0, 1);
  muted.audioMuted = true;
  // A muted clip is silent on any track.
  EXPECT_EQ(build(makeTimeline({trackWith(1, Track::TrackType::video, muted)})).audioMix->inputParameters.size(), 0u);
  EXPECT_EQ(build(makeTimeline({trackWith(1, Track::TrackType::audio, muted)})).audioMix->inputParameters.size(), 0u);

  Track mutedTrack = trackWith(1, Track::TrackType::audio, makeClip(2, 0, 1));
  mutedTrack.isMuted = true;
  Track solo = trackWith(2, Track::TrackType::audio, makeClip(3, 0, 1));
  solo.isSolo = true;
  Track other = trackWith(3, Track::TrackType::video, makeClip(4, 0, 1));
  Track missing = trackWith(4, Track::TrackType::audio, makeClip(5, 0, 1));
  missing.clips[0].assetID = fixedId(999);
  missing.isSolo = true;
  // One of the four tracks sounds. The first is muted, and the video track is silenced because
  // other tracks are soloed. The last is soloed, but its asset has no URL, so it is skipped
  // without failing the build.
  const CompositionResult result = build(makeTimeline({mutedTrack, solo, other, missing}));
  ASSERT_EQ(result.audioMix->inputParameters.size(), 1u);
  // Silent tracks leave no empty composition track behind.
  EXPECT_EQ(result.composition->tracks().size(), 1u);
}

TEST_F(CompositionAudioBuildTest, FastVisualClipIsRescaledAndItsRampStaysOnTheClip) {
  Clip fast = makeClip(1, 1, 1);
  // Two seconds of source in a one-second clip means double speed.
  fast.sourceDuration = 2;
  Clip empty = makeClip(2, 3, 0);
  const CompositionResult result = build(makeTimeline({makeTrack(1, Track::TrackType::video, {fast, empty})}));
  ASSERT_EQ(result.audioMix->inputParameters.size(), 1u);
  const auto& parameters = result.audioMix->inputParameters[0];
  ASSERT_EQ(parameters.volumeRamps().size(), 1);  // none for the zero-length clip
  // The ramp spans the 2 s of source from the clip's start, so it reaches 3 s. The scope confines
  // it to the clip's own 1 to 2 s, which keeps it off whatever follows on the shared track.
  EXPECT_EQ(parameters.volumeRamps()[0].timeRange, range(1, 2));
  EXPECT_EQ(parameters.volumeRamps()[0].scope, range(1, 1));
  const CompositionTrack* track = result.composition->track(parameters.trackID());
  EXPECT_EQ(track->segments().back().targetRange, range(1, 1));
  // The segment holds the speed change: 2 s of source is mapped onto 1 s of timeline.
  EXPECT_EQ(track->segments().back().sourceRange, range(0, 2));
}

TEST_F(CompositionAudioBuildTest, AFailedInsertOnAnAudioTrackEndsTheBuild) {
  Clip late = makeClip(1, 0, 1);
  late.sourceStartTime = 60;  // past the end of the 4 s file
  auto failed =
      PreviewEngine::buildAudioComposition(makeTimeline({makeTrack(1, Track::TrackType::audio, {late})}), resolver());
  // On an audio track the failed insert is returned as an error, and no partial result comes with
  // it.
  EXPECT_TRUE(std::holds_alternative<CompositionError>(failed));
  // On a video track the same clip is merely silent.
  auto silent =
      PreviewEngine::buildAudioComposition(makeTimeline({makeTrack(1, Track::TrackType::video, {late})}), resolver());
  EXPECT_TRUE(std::holds_alternative<CompositionResult>(silent));
}

TEST_F(CompositionAudioBuildTest, DissolveHandlesSoundOnlyWhereTheTrackAndClipsDo) {
  Clip outgoing = makeClip(1, 0, 2);
  Clip incoming = makeClip(2, 2, 1);
  incoming.sourceStartTime = 1;
  // The one-second transition is centred on the cut at 2 s, so its window is 1.5 to 2.5 s. The
  // incoming clip has 1 s of source before its start, and the outgoing clip has 2 s left in the 4
  // s file, so both can fill their half.
  const Track track = makeTrack(1, Track::TrackType::video, {outgoing, incoming}, {test::makeTransition(9, 1, 2, 1)});
  // One shared track for the two clips, one track per handle side.
  CompositionResult result = build(makeTimeline({track}));
  ASSERT_EQ(result.audioMix->inputParameters.size(), 3u);
  const auto& incomingHandle = result.audioMix->inputParameters[1];
  EXPECT_EQ(result.composition->track(incomingHandle.trackID())->segments().back().targetRange, range(1.5, 0.5));
  // The gain follows a sine over the window: 0 at 1.5 s and sin(pi / 4), about 0.707, at the cut
  // halfway through.
  EXPECT_NEAR(incomingHandle.volumeAt(1.5), 0.0, 1e-6);
  EXPECT_NEAR(incomingHandle.volumeAt(2.0), std::sin(std::numbers::pi / 4), 1e-3);

  // A muted but visible track, or a muted clip, must not come back through the handles.
  Track muted = track;
  muted.isMuted = true;
  EXPECT_EQ(build(makeTimeline({muted})).audioMix->inputParameters.size(), 0u);
  Track clipMuted = track;
  // Muting the incoming clip removes its handle as well. The outgoing clip keeps its own, from the
  // cut to 2.5 s.
  clipMuted.clips[1].audioMuted = true;
  result = build(makeTimeline({clipMuted}));
  ASSERT_EQ(result.audioMix->inputParameters.size(), 2u);  // the shared track and the outgoing handle
  EXPECT_EQ(result.composition->track(result.audioMix->inputParameters[1].trackID())->segments().back().targetRange,
            range(2, 0.5));
}

}  // namespace
}  // namespace vorn
