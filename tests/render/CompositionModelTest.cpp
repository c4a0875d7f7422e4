/*
 * Checks how a timeline's clips, adjustment lanes and transitions turn into track segments, volume
 * ramps, transition handles and audio effect settings. The cases climb in layers: the track and
 * ramp containers come first, then the gain, lane and fade rules of the preview engine that fill
 * them, then transitions and the handles they borrow from neighbouring media, and last the
 * equaliser and reverb settings. Nearly all of it is arithmetic on hand-built values, with media
 * described by a path and a length, so the expected numbers can be worked out on paper. Each test
 * builds its own composition and parameters, so no state passes between them and their order does
 * not matter.
 */
#include "render/preview/AudioEnvironmentTap.h"
#include "render/preview/AudioMix.h"
#include "render/preview/Composition.h"
#include "render/preview/PreviewEngine.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeModifier;
using test::makeTrack;
using test::makeTransition;

// Takes a start and a length, not a start and an end: range(9.5, 1) covers 9.5 to 10.5. The lane
// intervals, restrictedTo and insertClipAudio below take two end points instead, so the same pair
// of numbers means something else there.
MediaTimeRange range(double start, double duration) { return MediaTimeRange::fromSeconds(start, duration); }

// The length given here decides which source ranges exist. The default of 100 s leaves room for
// the ranges most cases use, while a short one makes an insert fail: with 5 s, a clip reading from
// 10.5 s has nothing to read.
CompositionSourceTrack audioSource(double seconds = 100) {
  return CompositionSourceTrack{QStringLiteral("/media/a.wav"), 0, CompositionMediaType::audio,
                                MediaTime::fromSeconds(seconds)};
}

// Works on its own copy and returns it, so the caller's modifier stays as it was unless the result
// is assigned back, as the fade test does when it adds its second key.
Modifier withDouble(Modifier modifier, const QString& key, double value) {
  modifier.parameters.setValue(key, ModifierValue::makeDouble(value));
  return modifier;
}

Modifier withString(Modifier modifier, const QString& key, const QString& value) {
  modifier.parameters.setValue(key, ModifierValue::makeString(value));
  return modifier;
}

Modifier gainModifier(int id, double decibels) {
  return withDouble(makeModifier(id, QStringLiteral("audio.gain")), QStringLiteral("gain"), decibels);
}

TEST(CompositionTrackTest, InsertsFillGapsAndPushLaterMediaBack) {
  Composition composition;
  CompositionTrack* track = composition.addMutableTrack(CompositionMediaType::audio);
  ASSERT_NE(track, nullptr);
  // A track ID already used in the composition is refused with null rather than handed out twice.
  EXPECT_EQ(composition.addMutableTrack(CompositionMediaType::audio, track->trackID()), nullptr);

  // The result is an error, so false means the media went in. Inserting at 1 s into an empty track
  // first lays down an empty segment from 0 to 1.
  EXPECT_FALSE(track->insertTimeRange(range(10, 2), audioSource(), MediaTime::fromSeconds(1)));
  ASSERT_EQ(track->segments().size(), 2u);
  EXPECT_TRUE(track->segments()[0].isEmpty());
  EXPECT_EQ(track->segments()[0].targetRange, range(0, 1));
  EXPECT_EQ(track->segments()[1].targetRange, range(1, 2));

  // Inserting inside the first clip splits it and moves its tail after the new media.
  EXPECT_FALSE(track->insertTimeRange(range(50, 0.5), audioSource(), MediaTime::fromSeconds(2)));
  // The first clip played source 10 to 12 at 1 to 3. Cut at 2 s, its head keeps source 10 to 11,
  // the new half second takes 2 to 2.5, and the tail resumes at source 11 from 2.5, which ends the
  // track at 3.5.
  ASSERT_EQ(track->segments().size(), 4u);
  EXPECT_EQ(track->segments()[1].sourceRange, range(10, 1));
  EXPECT_EQ(track->segments()[2].targetRange, range(2, 0.5));
  EXPECT_EQ(track->segments()[3].targetRange, range(2.5, 1));
  EXPECT_DOUBLE_EQ(track->segments()[3].sourceRange.start.seconds(), 11);
  EXPECT_EQ(track->duration(), MediaTime::fromSeconds(3.5));

  // A source range that starts past the media's end is refused; an empty one inserts nothing.
  EXPECT_TRUE(track->insertTimeRange(range(101, 1), audioSource(), MediaTime::fromSeconds(4)));
  EXPECT_FALSE(track->insertTimeRange(range(1, 0), audioSource(), MediaTime::fromSeconds(4)));
  // Both inserts aimed at 4 s, past the end at 3.5, so a gap laid down before the range was
  // checked would show here as an extra segment.
  EXPECT_EQ(track->segments().size(), 4u);
}

TEST(CompositionTrackTest, ScalingChangesTheSpeedOfTheRangeAndMovesWhatFollows) {
  Composition composition;
  CompositionTrack* track = composition.addMutableTrack(CompositionMediaType::audio);
  ASSERT_FALSE(track->insertTimeRange(range(0, 4), audioSource(), MediaTime::fromSeconds(0)));
  ASSERT_FALSE(track->insertTimeRange(range(20, 1), audioSource(), MediaTime::fromSeconds(4)));
  // Four seconds of source squeezed into two play at rate 4 / 2 = 2. The clip behind keeps its own
  // speed and slides from 4 s to 2 s, so the composition ends at 3 s.
  track->scaleTimeRange(range(0, 4), MediaTime::fromSeconds(2));
  ASSERT_EQ(track->segments().size(), 2u);
  EXPECT_EQ(track->segments()[0].targetRange, range(0, 2));
  EXPECT_DOUBLE_EQ(track->segments()[0].rate(), 2.0);
  EXPECT_EQ(track->segments()[1].targetRange, range(2, 1));
  EXPECT_EQ(composition.duration(), MediaTime::fromSeconds(3));
}

TEST(AudioMixInputParametersTest, ScopedRampsOnlyActOnTheirOwnClip) {
  // An outgoing clip [0, 10) fading out over [9.5, 10.5) and an incoming clip [10, 20) fading in over
  // the same window, on one shared track: each clip hears only its own ramps.
  AudioMixInputParameters parameters(1);
  // The arguments are start volume, end volume, the ramp's own time and the clip it is scoped to.
  // The constant level goes in before the fade, and where both apply the fade's value stands alone
  // instead of being multiplied: 0.375 at 10.25 s, not 0.5 × 0.375.
  parameters.setVolumeRamp(1, 1, range(0, 10), range(0, 10));
  parameters.setVolumeRamp(1, 0, range(9.5, 1), range(0, 10));
  parameters.setVolumeRamp(0.5, 0.5, range(10, 10), range(10, 10));
  parameters.setVolumeRamp(0, 0.5, range(9.5, 1), range(10, 10));
  EXPECT_NEAR(parameters.volumeAt(9.75), 0.75, 1e-9);    // outgoing, not the incoming 0.125
  EXPECT_NEAR(parameters.volumeAt(10.25), 0.375, 1e-9);  // incoming, not the outgoing 0.25
  EXPECT_NEAR(parameters.volumeAt(15), 0.5, 1e-9);
  EXPECT_NEAR(parameters.volumeAt(25), 1.0, 1e-9);  // beyond every scope: untouched
  // Restricting to a stretch keeps every ramp that decides a volume inside it.
  for (const auto& [from, to] : {std::pair{9.6, 9.9}, {10.1, 10.4}, {12.0, 13.0}}) {
    const AudioMixInputParameters restricted = parameters.restrictedTo(from, to);
    // Each stretch must drop at least one ramp, or a plain copy would pass. The volumes are then
    // compared exactly, so a ramp that is kept may not be recomputed in a way that rounds
    // differently.
    EXPECT_LT(restricted.volumeRamps().size(), parameters.volumeRamps().size());
    for (double t = from; t < to; t += 0.05) EXPECT_EQ(restricted.volumeAt(t), parameters.volumeAt(t)) << t;
  }

  AudioMixInputParameters unscoped(2);
  EXPECT_EQ(unscoped.volumeAt(3), 1.0);
  unscoped.setVolumeRamp(0, 1, range(1, 1));
  // Ahead of the first ramp the volume is the untouched 1.0, not the 0 the ramp starts from.
  EXPECT_EQ(unscoped.volumeAt(0.5), 1.0);
  EXPECT_NEAR(unscoped.volumeAt(1.5), 0.5, 1e-9);
  EXPECT_EQ(unscoped.volumeAt(5), 1.0);
}

TEST(PreviewEngineAudioTest, ClipGainReadsVolumeMuteAndGain) {
  Clip clip = makeClip(1, 0, 4);
  EXPECT_EQ(PreviewEngine::clipAudioGain(clip), 1.0);
  clip.modifiers = {gainModifier(2, 40)};
  // 40 dB would be a factor of 100, so the cap is what comes back.
  EXPECT_DOUBLE_EQ(PreviewEngine::clipAudioGain(clip), PreviewEngine::kMaximumGain);
  Modifier volume = withDouble(makeModifier(3, Clip::kVolumeKindID), QStringLiteral("volume"), 0.5);
  clip.modifiers = {volume, gainModifier(2, 6)};
  EXPECT_NEAR(PreviewEngine::clipAudioGain(clip), 0.5 * std::pow(10, 6.0 / 20), 1e-12);
  // The clip's list holds a copy of the modifier, so muting this one changes nothing until the
  // list is built again. Muting gives exactly 0 whatever gain stands beside it.
  volume.parameters.setValue(QStringLiteral("muted"), ModifierValue::makeBool(true));
  clip.modifiers = {volume, gainModifier(2, 30)};
  EXPECT_EQ(PreviewEngine::clipAudioGain(clip), 0.0);
}

// A gain counts only once it is large enough to matter: 0.0005 dB is ignored and 0.01 dB is not.
// An equaliser counts by its kind, though no band is set here.
TEST(PreviewEngineAudioTest, AdjustmentLanesYieldIntervalsOnlyWhenTheyChangeTheSound) {
  const struct {
    QList<Modifier> modifiers;
    bool yields;
  } cases[] = {
      {{gainModifier(1, 0)}, false},
      {{gainModifier(1, 0.0005)}, false},
      {{gainModifier(1, 0.01)}, true},
      {{makeModifier(1, QStringLiteral("audio.eq"))}, true},
      {{makeModifier(1, QStringLiteral("audio.environment"), false)}, false},
      {{makeModifier(1, QStringLiteral("video.opacity"))}, false},
  };
  for (const auto& testCase : cases) {
    Clip adjustment = makeClip(1, 2, 3, ClipKind::adjustment);
    adjustment.modifiers = testCase.modifiers;
    const auto intervals =
        PreviewEngine::collectAudioAdjustmentIntervals(makeTrack(1, Track::TrackType::audio, {adjustment}), 4);
    ASSERT_EQ(intervals.size(), testCase.yields ? 1 : 0);
    if (testCase.yields) {
      // A clip starting at 2 and lasting 3 becomes the interval 2 to 5. The 4 is the track index
      // passed in, kept so that lanes can later be ordered against clips.
      EXPECT_EQ(intervals.first(), (AudioAdjustmentInterval{2, 5, 4, testCase.modifiers}));
    }
  }
  // Effects on a media clip belong to that clip alone and make no lane, and a disabled adjustment
  // clip makes none either.
  Clip media = makeClip(2, 0, 1);
  media.modifiers = {makeModifier(1, QStringLiteral("audio.eq"))};
  Clip disabled = makeClip(3, 0, 1, ClipKind::adjustment);
  disabled.modifiers = media.modifiers;
  disabled.isEnabled = false;
  EXPECT_TRUE(
      PreviewEngine::collectAudioAdjustmentIntervals(makeTrack(1, Track::TrackType::audio, {media, disabled}), 0)
          .isEmpty());
}

TEST(PreviewEngineAudioTest, EffectLanesCutAClipAndCoveringLanesSetEachPiece) {
  const QList<Modifier> eq = {makeModifier(1, QStringLiteral("audio.eq"))};
  const QList<AudioAdjustmentInterval> all = {
      {2, 6, 0, eq}, {0, 3, 1, {gainModifier(2, 6)}}, {1, 9, 5, eq}, {5, 5.0000000005, 0, eq}};
  // Only lanes above the clip's (index 3) that overlap it by more than 1e-9 s act on it.
  const auto overlapping = PreviewEngine::overlappingAdjustments(all, 3, 4, 8);
  // Of the four lanes, the second ends at 3, before the clip's stretch starts at 4; the third has
  // index 5, which is below the clip's 3; the last overlaps by only 5e-10 s. The one left is
  // trimmed from 2 to 6 down to 4 to 6.
  ASSERT_EQ(overlapping.size(), 1);
  EXPECT_EQ(overlapping.first(), (AudioAdjustmentInterval{4, 6, 0, eq}));

  const Clip clip = makeClip(1, 4, 4);
  const auto boundaries = PreviewEngine::audioEffectBoundaries(clip, overlapping);
  // The boundaries hold only the lane's edges. The clip's end at 8 is added when the segments are
  // formed, giving 4 to 6 with the lane and 6 to 8 without it.
  EXPECT_EQ(boundaries, (std::set<double>{4, 6}));
  EXPECT_EQ(PreviewEngine::audioSegments(boundaries, 4, 8), (QList<PreviewEngine::AudioSegment>{{4, 6}, {6, 8}}));
  // A lane that ends exactly where a piece begins does not cover it.
  EXPECT_EQ(PreviewEngine::coveringAdjustmentIntervals(overlapping, 6, 8).size(), 0);

  // +6 dB and -6 dB lanes cancel whichever order they come in.
  const QList<AudioAdjustmentInterval> gains = {{0, 10, 0, {gainModifier(1, 6)}}, {0, 10, 2, {gainModifier(2, -6)}}};
  const auto covering = PreviewEngine::coveringAdjustmentIntervals(gains, 1, 2);
  ASSERT_EQ(covering.size(), 2);
  EXPECT_EQ(covering.first().trackIndex, 2);  // the lowest lane first
  EXPECT_NEAR(PreviewEngine::segmentAudioGain(clip, covering), 1.0, 1e-12);
}

TEST(PreviewEngineAudioTest, HalfSpeedAudioIsInsertedFromItsSourceAndStretched) {
  Clip clip = makeClip(1, 0, 4);
  clip.sourceStartTime = 10;
  clip.sourceDuration = 2;
  Composition composition;
  CompositionTrack* track = composition.addMutableTrack(CompositionMediaType::audio);
  ASSERT_FALSE(PreviewEngine::insertClipAudio(audioSource(), clip, *track, 1, 3));
  // The clip plays 2 s of source over 4 s, so timeline 1 to 3 maps to source 10 + 1 × 0.5 = 10.5,
  // lasting 1 s, stretched to 2 s. Segment 0 is the gap before it.
  ASSERT_EQ(track->segments().size(), 2u);
  EXPECT_EQ(track->segments()[1].sourceRange, range(10.5, 1));
  EXPECT_EQ(track->segments()[1].targetRange, range(1, 2));
  // The insert error reaches the caller unchanged.
  EXPECT_TRUE(PreviewEngine::insertClipAudio(audioSource(5), clip, *track, 1, 3));
}

TEST(PreviewEngineAudioTest, ClipFadesAreShapedAndScaledToTheClip) {
  Clip clip = makeClip(1, 10, 4);
  Modifier fade = withDouble(makeModifier(2, QStringLiteral("transition.fade")), QStringLiteral("fadeIn"), 3);
  fade = withDouble(fade, QStringLiteral("fadeOut"), 3);
  clip.modifiers = {fade};
  AudioMixInputParameters linear(1);
  PreviewEngine::applyClipVolume(clip, {}, linear);
  // The two fades ask for 6 s of a 4 s clip, so both shrink by 4 / 6 and meet in the middle
  // instead of overlapping.
  ASSERT_EQ(linear.volumeRamps().size(), 3);  // constant, fade in, fade out: 3 + 3 s become 2 + 2 s
  EXPECT_EQ(linear.volumeRamps()[1].timeRange, range(10, 2));
  EXPECT_EQ(linear.volumeRamps()[2].timeRange, range(12, 2));
  EXPECT_NEAR(linear.volumeAt(11), 0.5, 1e-6);
  EXPECT_NEAR(linear.volumeAt(13.5), 0.25, 1e-6);

  clip.modifiers = {withString(fade, QStringLiteral("fadeCurve"), QStringLiteral("easeIn"))};
  AudioMixInputParameters eased(1);
  PreviewEngine::applyClipVolume(clip, {}, eased);
  // A curved fade is built from 24 straight ramps, after the one constant ramp. Index 1 is the
  // first step of the fade in and ends at (1/24)²; index 25 is the first step of the fade out,
  // which squares what is left, (23/24)².
  ASSERT_EQ(eased.volumeRamps().size(), 1 + 24 + 24);
  EXPECT_FLOAT_EQ(eased.volumeRamps()[1].endVolume, static_cast<float>(std::pow(1.0 / 24, 2)));
  EXPECT_FLOAT_EQ(eased.volumeRamps()[25].endVolume, static_cast<float>(std::pow(23.0 / 24, 2)));

  // Under a gain lane the volume is piecewise constant and the fades do not apply.
  AudioMixInputParameters laned(1);
  PreviewEngine::applyClipVolume(clip, {{12, 14, 0, {gainModifier(3, -6)}}}, laned);
  // With the fades still applied, these points would read about 0.1 and 0.05 of the level.
  EXPECT_NEAR(laned.volumeAt(10.2), 1.0, 1e-6);
  EXPECT_NEAR(laned.volumeAt(13.9), std::pow(10, -6.0 / 20), 1e-6);
}

TEST(PreviewEngineTransitionTest, RampRangesCutTheWindowIntoWholeTicks) {
  const TimelineTransition second = makeTransition(1, 1, 2, 1);
  const auto ranges = PreviewEngine::transitionRampRanges(second, 8, 600, 10);
  ASSERT_EQ(ranges.size(), 8);
  // The 1 s window is centred on the cut at 10 s, so it runs from tick 5700 to 6300 at 600 per
  // second: eight ramps of 75 ticks, the last starting at 5700 + 7 × 75 = 6225.
  EXPECT_EQ(ranges.first(), (MediaTimeRange{MediaTime(5700, 600), MediaTime(75, 600)}));
  EXPECT_EQ(ranges.last().start, MediaTime(6225, 600));
  EXPECT_TRUE(PreviewEngine::transitionRampRanges(makeTransition(1, 1, 2, 0), 8, 600, 10).isEmpty());
  // 0.005 s is only 3 ticks. A ramp needs at least one whole tick, so the count drops from 8 to 3.
  EXPECT_EQ(PreviewEngine::transitionRampRanges(makeTransition(1, 1, 2, 0.005), 8, 600, 10).size(), 3);

  // The outgoing clip's first ramp goes from its gain to gain × cos(π/16).
  Clip outgoing = makeClip(1, 0, 10);
  Clip incoming = makeClip(2, 10, 5);
  const Track track = makeTrack(1, Track::TrackType::audio, {outgoing, incoming}, {second});
  AudioMixInputParameters parameters(1);
  PreviewEngine::applyTransitionVolumeRamps(outgoing, track, parameters, 0.5, range(0, 10));
  ASSERT_EQ(parameters.volumeRamps().size(), 8);
  EXPECT_FLOAT_EQ(parameters.volumeRamps()[0].startVolume, 0.5f);
  EXPECT_FLOAT_EQ(parameters.volumeRamps()[0].endVolume, static_cast<float>(0.5 * std::cos(std::numbers::pi / 16)));

  // A transition whose clips no longer meet adds nothing.
  Track apart = track;
  // The outgoing clip ends at 10, so moving the incoming one to 11 leaves a gap of a second
  // between them.
  apart.clips[1].startTime = 11;
  AudioMixInputParameters none(1);
  PreviewEngine::applyTransitionVolumeRamps(outgoing, apart, none, 1, range(0, 10));
  EXPECT_TRUE(none.volumeRamps().isEmpty());
}

TEST(PreviewEngineTransitionTest, DipsFadeOutHoldSilenceAndFadeIn) {
  TimelineTransition dip =
      makeTransition(1, 1, 2, 2, TimelineTransitionAlignment::centered, TimelineTransitionKind::dipToBlack);
  // The hold is a share of the duration, h = 1 / 2, and each fade gets q = (1 - h) / 2. The
  // outgoing gain reaches 0 at q, and the incoming one leaves 0 at 1 - q.
  dip.hold = 1;  // h = 0.5, q = 0.25
  EXPECT_NEAR(PreviewEngine::outgoingTransitionGain(dip, 0.125), std::cos(std::numbers::pi / 4), 1e-12);
  EXPECT_EQ(PreviewEngine::outgoingTransitionGain(dip, 0.25), 0.0);
  EXPECT_EQ(PreviewEngine::incomingTransitionGain(dip, 0.75), 0.0);
  EXPECT_NEAR(PreviewEngine::incomingTransitionGain(dip, 1.0), 1.0, 1e-12);
  // Capping the hold at 0.8 leaves each fade 0.1 of the duration, so 0.09 is still audible and
  // 0.11 is silent.
  dip.hold = 5;  // held to 0.8 of the duration
  EXPECT_EQ(PreviewEngine::outgoingTransitionGain(dip, 0.11), 0.0);
  EXPECT_GT(PreviewEngine::outgoingTransitionGain(dip, 0.09), 0.0);

  TimelineTransition eased = makeTransition(1, 1, 2, 1);
  eased.curve = TimelineTransitionCurve::easeInOut;
  // At 9.75 a quarter of the window has passed, and the curve gives 3 × 0.25² - 2 × 0.25³ =
  // 0.15625. A transition of no length counts as complete at any time, even well before the cut.
  EXPECT_NEAR(PreviewEngine::transitionProgress(eased, MediaTime::fromSeconds(9.75), 10), 0.15625, 1e-12);
  EXPECT_EQ(PreviewEngine::transitionProgress(makeTransition(1, 1, 2, 0), MediaTime::fromSeconds(3), 10), 1.0);
}

TEST(TransitionHandlePlanTest, HandlesComeFromMediaBeyondEachClipsEdge) {
  Clip outgoing = makeClip(1, 0, 2);
  outgoing.sourceStartTime = 0;
  outgoing.sourceDuration = 4;  // double speed, source ends 1 s before the end of a 5 s file
  Clip incoming = makeClip(2, 2, 3);
  incoming.sourceStartTime = 0.25;
  incoming.sourceDuration = 3;
  const TransitionHandlePlan plan =
      TransitionHandlePlan::make(makeTransition(1, 1, 2, 1), outgoing, incoming, /*outgoingMediaEnd=*/5);
  // Each clip must reach half a second past the cut at 2. The incoming clip has only 0.25 s of
  // source before its start, so it covers 1.75 to 2 and is starved before that. The outgoing clip
  // has 1 s of source left, which at double speed is exactly the 0.5 s it needs.
  EXPECT_EQ(plan.window, range(1.5, 1));
  ASSERT_TRUE(plan.incoming && plan.outgoing);
  EXPECT_EQ(plan.incoming->compositionRange, range(1.75, 0.25));
  EXPECT_EQ(plan.incoming->sourceRange, range(0, 0.25));
  EXPECT_EQ(plan.incoming->starvedCompositionRange, range(1.5, 0.25));
  EXPECT_EQ(plan.outgoing->compositionRange, range(2, 0.5));
  EXPECT_EQ(plan.outgoing->sourceRange, range(4, 1));
  EXPECT_FALSE(plan.outgoing->starvedCompositionRange);
  // Availability is in timeline seconds, outgoing first, so the outgoing clip's 1 s of spare
  // source counts as 0.5.
  EXPECT_EQ(PreviewEngine::handleAvailability(outgoing, incoming, 5), (TransitionHandleAvailability{0.5, 0.25}));

  incoming.sourceStartTime = 0;
  const TransitionHandlePlan starved = TransitionHandlePlan::make(makeTransition(1, 1, 2, 1), outgoing, incoming, 5);
  // With no source before its start, the handle is still present but has zero length, and the
  // whole half window is starved. Code using a plan must check the length, not just whether the
  // handle exists.
  ASSERT_TRUE(starved.incoming);
  EXPECT_EQ(starved.incoming->compositionRange.duration.seconds(), 0);
  EXPECT_EQ(starved.incoming->starvedCompositionRange, range(1.5, 0.5));

  const TransitionHandlePlan dip = TransitionHandlePlan::make(
      makeTransition(1, 1, 2, 1, TimelineTransitionAlignment::centered, TimelineTransitionKind::dipToWhite), outgoing,
      incoming, 5);
  // A dip asks for no handles, even though the outgoing clip has media to spare.
  EXPECT_FALSE(dip.incoming || dip.outgoing);
}

TEST(TransitionHandlePlanTest, HandlesThatDoNotOverlapShareATrack) {
  Composition composition;
  PreviewEngine::HandleTrackPool pool;
  const CompositionSourceTrack video{QStringLiteral("/media/v.mov"), 0, CompositionMediaType::video,
                                     MediaTime::fromSeconds(60)};
  // The pool is captured by reference because it remembers between calls which tracks are taken.
  // An insert error would be the variant's other alternative, and std::get then throws, which
  // fails the test.
  const auto insert = [&](double at, double length) {
    const auto result = PreviewEngine::insertHandleSegment({range(at, length), range(5, length), std::nullopt}, video,
                                                           composition, pool);
    return std::get<std::optional<std::int32_t>>(result);
  };
  const auto first = insert(1, 1);
  const auto apart = insert(4, 1);
  const auto overlapping = insert(4.5, 1);
  ASSERT_TRUE(first && apart && overlapping);
  // The handle at 4 to 5 fits behind the one at 1 to 2 on the same track. The one at 4.5 to 5.5
  // collides with it and needs a second track.
  EXPECT_EQ(*first, *apart);
  EXPECT_NE(*first, *overlapping);
  EXPECT_EQ(pool.size(), 2);
}

TEST(AudioEnvironmentTapTest, ConfigurationFromEnvironmentAndEqualisers) {
  // An equaliser with no band set gives no configuration at all, so the caller gets an empty
  // optional rather than one with nothing in it.
  EXPECT_FALSE(AudioEnvironmentTap::tapConfiguration({makeModifier(1, QStringLiteral("audio.eq"))}, {}));
  EXPECT_FALSE(
      AudioEnvironmentTap::tapConfiguration({makeModifier(1, QStringLiteral("audio.environment"), false)}, {}));

  const Modifier phone =
      withString(makeModifier(1, QStringLiteral("audio.environment")), QStringLiteral("preset"), "phone_call");
  const auto phoneCall = AudioEnvironmentTap::tapConfiguration({phone}, {});
  ASSERT_TRUE(phoneCall && phoneCall->reverb);
  EXPECT_EQ(phoneCall->reverb->wetDry, 100);
  EXPECT_EQ(phoneCall->stereoWidth, 0);
  using Kind = AudioEffectTapConfiguration::EQStage::Kind;
  EXPECT_EQ(phoneCall->eqStages,
            (QList<AudioEffectTapConfiguration::EQStage>{
                {Kind::lowShelf, 120, -12, 0.707}, {Kind::peak, 1000, 4.5, 1.0}, {Kind::highShelf, 6500, -12, 0.707}}));

  // An adjustment lane's environment wins; equalisers of clip and lanes all add peaks.
  const Modifier eq = withDouble(makeModifier(2, QStringLiteral("audio.eq")), QStringLiteral("band_250"), 3);
  const Modifier room =
      withString(makeModifier(3, QStringLiteral("audio.environment")), QStringLiteral("preset"), "medium_room");
  // The first argument is the clip's own modifiers, the second one list for each lane. The stage
  // count shows which environment was used: the phone preset's three stages plus the peak would
  // make 4, and both presets together 6. The environment's stages come before the equaliser's.
  const auto combined = AudioEnvironmentTap::tapConfiguration({phone, eq}, {{room}});
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->eqStages.size(), 3);  // medium room's two shelves, then the 250 Hz peak
  EXPECT_EQ(combined->eqStages.last(), (AudioEffectTapConfiguration::EQStage{Kind::peak, 250, 3, 1.0}));
}

}  // namespace
}  // namespace vorn
