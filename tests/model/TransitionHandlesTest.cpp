/*
 * Checks how far a cut between two touching clips can be rolled, and how much media each side of a
 * transition finds beyond that cut. Small builders supply the track, the transition and a lookup
 * of asset lengths by ID. The transition tests mostly run handleSegments on a clip pair, then put
 * the same clips into a track and ask starvedTransitionIDs and transitionHandleAdjustment about
 * it. The outgoing side draws on media after its source end, so the asset length matters; the
 * incoming side draws on media before its source start, which the clip itself tells.
 */
#include "model/Project.h"
#include "model/TransitionHandles.h"
#include "support/ModelBuilders.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace EditOperations;

// The lookups tell the outgoing asset from the incoming one by these IDs alone, so a clip built
// with the wrong one would be measured against the other side's length.
const QUuid kAssetF = QUuid("A0000000-0000-4000-8000-00000000000F");
const QUuid kAssetT = QUuid("A0000000-0000-4000-8000-00000000000A");

using test::mediaClip;

// Ties the transition to its clips by ID, so the clips passed here must be the ones (or copies
// with the same IDs) that go into the track. With the default duration of 1 s, a centered
// transition covers 0.5 s on each side of the cut.
TimelineTransition transition(const Clip& from, const Clip& to, TimelineTransitionAlignment alignment,
                              TimelineTransitionKind kind = TimelineTransitionKind::crossDissolve,
                              double duration = 1) {
  TimelineTransition t;
  t.id = QUuid::createUuid();
  t.fromClipID = from.id;
  t.toClipID = to.id;
  t.kind = kind;
  t.duration = duration;
  t.alignment = alignment;
  return t;
}

// Keeps the clips in the order given; the tests list the outgoing clip first.
Track track(QList<Clip> clips, QList<TimelineTransition> transitions = {},
            Track::TrackType type = Track::TrackType::video) {
  Track t;
  t.id = QUuid::createUuid();
  t.name = "V1";
  t.type = type;
  t.clips = std::move(clips);
  t.transitions = std::move(transitions);
  return t;
}

// The lambda captures both lengths by value, so the lookup stays valid after this call returns. An
// empty optional stands for an unknown length, which is also the answer for an ID other than the
// two above.
AssetDurationLookup lengths(std::optional<double> outgoing, std::optional<double> incoming) {
  return [=](const QUuid& id) -> std::optional<double> {
    if (id == kAssetF) return outgoing;
    if (id == kAssetT) return incoming;
    return std::nullopt;
  };
}

// With no lengths known, the limits have to come from the clips' own durations and source starts.
const AssetDurationLookup kUnknown = lengths(std::nullopt, std::nullopt);

// Also requires the start to be on the 600 timescale. The times used here fall on whole ticks,
// such as 9.6 s = 5760 / 600, so the tolerance only has to absorb double arithmetic.
void expectRange(const MediaTimeRange& range, double start, double duration) {
  EXPECT_EQ(range.start.timescale(), 600);
  EXPECT_NEAR(range.start.seconds(), start, 1e-9);
  EXPECT_NEAR(range.duration.seconds(), duration, 1e-9);
}

TEST(RollRangeTest, LimitsFromClipLengthsAndSourceMedia) {
  // F's source runs from 15 to 19 s and T's from 2 to 8 s. With no lengths known, a later cut is
  // limited by T's own 6 s less the 0.1 s it must keep, hence 5.9. An earlier cut is limited by
  // T's 2 s of spare media, which is less than the 3.9 s that F could give up.
  const Clip f = mediaClip(0, 4).withAsset(kAssetF).withSource(15, 4);
  const Clip t = mediaClip(4, 6).withAsset(kAssetT).withSource(2, 6);
  const Track lane = track({f, t});

  // T has 2 s of media before its source start, known length or not.
  EXPECT_EQ(rollRange(f.id, t.id, lane, kUnknown), (RollRange{-2, 5.9}));
  // F's source ends at 19 s of a 20 s asset: one second more to grow.
  EXPECT_EQ(rollRange(f.id, t.id, lane, lengths(20, std::nullopt))->maxOffset, 1);
  // The incoming asset's length leaves the lower limit alone, because rolling earlier uses media
  // before T's source start and none after its end.
  EXPECT_EQ(rollRange(f.id, t.id, lane, lengths(std::nullopt, 100))->minOffset, -2);

  // The editor's form reads asset lengths from the whole project.
  Project project;
  // Only F's asset is in the project, so T's length stays unknown and the result has to match
  // lengths(20, std::nullopt) above.
  Asset outgoingAsset;
  outgoingAsset.id = kAssetF;
  outgoingAsset.duration = 20;
  project.assets = {outgoingAsset};
  EXPECT_EQ(rollRange(f.id, t.id, lane, project)->maxOffset, 1);
  EXPECT_EQ(rollRange(f.id, t.id, lane, assetDurationLookup(project))->maxOffset, 1);
}

// Rolling the cut earlier grows the incoming clip at its head, which takes its source start back; the
// range stops where that start would pass 0, whether or not the asset's length is known.
TEST(RollRangeTest, IncomingSourceStartNeverGoesBelowZero) {
  const struct {
    const char* name;
    double sourceStart;
    double rate;
    std::optional<double> incomingLength;
    // The expected limit is the spare source divided by the rate, because offsets are timeline
    // seconds: 1 s of source at rate 2 gives 0.5 s. It is capped at 3.9 s, the outgoing clip's 4 s
    // less 0.1 s, which is why 10 s of spare media still gives -3.9. A negative stored start
    // counts as no spare media.
    double minOffset;
  } cases[] = {
      {"no media before, length unknown", 0, 1, std::nullopt, 0},
      {"no media before, length known", 0, 1, 100, 0},
      {"2 s before, length unknown", 2, 1, std::nullopt, -2},
      {"2 s before, length known", 2, 1, 100, -2},
      {"retimed at twice the rate", 1, 2, std::nullopt, -0.5},
      {"more media than the outgoing clip can give", 10, 1, std::nullopt, -3.9},
      {"a stored negative start", -1, 1, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const Clip f = mediaClip(0, 4).withAsset(kAssetF).withSource(0, 4);
    // The timeline length stays 6 s, so taking 6 * rate seconds of source is what sets the clip's
    // rate: 12 s of source at rate 2.
    const Clip t = mediaClip(4, 6).withAsset(kAssetT).withSource(c.sourceStart, 6 * c.rate);
    const std::optional<RollRange> range =
        rollRange(f.id, t.id, track({f, t}), lengths(std::nullopt, c.incomingLength));
    // A failed ASSERT leaves the whole test, not just this round of the loop, so the later cases
    // would not run.
    ASSERT_TRUE(range) << c.name;
    EXPECT_NEAR(range->minOffset, c.minOffset, 1e-12) << c.name;
    // Offset 0 is where the cut already is, so the lower limit must not be above it, not even for
    // the negative stored start.
    EXPECT_LE(range->minOffset, 0) << c.name;
    // The whole range can be rolled without the incoming source start passing 0.
    EXPECT_GE(std::max(c.sourceStart, 0.0) + range->minOffset * c.rate, -1e-12) << c.name;
  }
}

TEST(RollRangeTest, ShortOutgoingClipGivesNegativeZero) {
  // At 0.05 s the clip is already shorter than the 0.1 s that a roll leaves, so it has nothing to
  // give and the limit is held at zero instead of turning positive.
  const Clip f = mediaClip(0, 0.05).withAsset(kAssetF).withSource(0, 0.05);
  const Clip t = mediaClip(0.05, 6).withAsset(kAssetT).withSource(0, 6);
  const std::optional<RollRange> range = rollRange(f.id, t.id, track({f, t}), kUnknown);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->minOffset, 0.0);
  // -0.0 == 0.0 is true, so the comparison above passes for either sign; only signbit pins down
  // the negative zero.
  EXPECT_TRUE(std::signbit(range->minOffset));
}

TEST(RollRangeTest, NoRangeWithoutAJunction) {
  const Clip f = mediaClip(0, 4).withAsset(kAssetF).withSource(0, 4);
  // F ends at 4 s and this clip starts at 4.5 s, so the two share no cut.
  const Clip gapped = mediaClip(4.5, 6).withAsset(kAssetT).withSource(0, 6);
  EXPECT_FALSE(rollRange(f.id, gapped.id, track({f, gapped}), kUnknown));
  // This clip does touch F at 4 s, so being disabled is the only thing that denies it a range.
  Clip disabled = mediaClip(4, 6).withAsset(kAssetT).withSource(0, 6);
  disabled.isEnabled = false;
  EXPECT_FALSE(rollRange(f.id, disabled.id, track({f, disabled}), kUnknown));
  // These two clips meet and are enabled. What rules out a range is first the text track, then the
  // IDs given in reverse: the outgoing clip has to come first.
  const Clip t = mediaClip(4, 6).withAsset(kAssetT).withSource(0, 6);
  EXPECT_FALSE(rollRange(f.id, t.id, track({f, t}, {}, Track::TrackType::text), kUnknown));
  EXPECT_FALSE(rollRange(t.id, f.id, track({f, t}), kUnknown));
}

// Cut at 10 s; F uses its asset up to its end, T starts at source time 0.
struct StarvedCut {
  Clip f = mediaClip(8, 2).withAsset(kAssetF).withSource(5, 2);
  Clip t = mediaClip(10, 3).withAsset(kAssetT).withSource(0, 3);
  // 7 s is exactly F's source end (5 + 2), so nothing is left after it. T's 30 s leave 27 s after
  // its source end, but those are no help to a blend that needs media before its start.
  AssetDurationLookup lookup = lengths(7, 30);
};

TEST(TransitionHandlesTest, CenteredTransitionStarvedOnBothSides) {
  StarvedCut cut;
  // The 1 s window runs from 9.5 to 10.5 s: T is needed before the cut, F after it.
  const TimelineTransition x = transition(cut.f, cut.t, TimelineTransitionAlignment::centered);
  const TransitionHandleSegments segments = handleSegments(x, cut.f, cut.t, cut.lookup);
  ASSERT_TRUE(segments.incoming && segments.outgoing);
  // A side that is needed but has no media still yields a segment, with an empty covered range at
  // the cut and the whole half window as its starved range.
  expectRange(segments.incoming->compositionRange, 10, 0);
  expectRange(*segments.incoming->starvedCompositionRange, 9.5, 0.5);
  expectRange(segments.outgoing->compositionRange, 10, 0);
  // The empty source range sits at 7 s, where F's source ends.
  expectRange(segments.outgoing->sourceRange, 7, 0);
  expectRange(*segments.outgoing->starvedCompositionRange, 10, 0.5);
  EXPECT_TRUE(segments.isStarved());

  const Track lane = track({cut.f, cut.t}, {x});
  EXPECT_EQ(starvedTransitionIDs(lane, cut.lookup), QSet<QUuid>{x.id});
  EXPECT_EQ(transitionHandleAdjustment(cut.f.id, cut.t.id, lane, cut.lookup),
            (TransitionHandleAdjustment{0, 1, 0.5, 0.5}));
}

// A still picture holds its one frame for as long as it is asked: its side of a blend never runs short, so a
// transition between two pictures is no starved one and needs no overlap made; a picture beside a video leaves
// only the video's side starved.
TEST(TransitionHandlesTest, AStillPicturesSideNeverRunsShort) {
  const struct {
    CardKind outgoing, incoming;
    bool outgoingStarved, incomingStarved;
  } cases[] = {{CardKind::image, CardKind::image, false, false},
               {CardKind::image, CardKind::video, false, true},
               {CardKind::video, CardKind::image, true, false},
               {CardKind::video, CardKind::video, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE((toStoredText(c.outgoing) + QStringLiteral(" to ") + toStoredText(c.incoming)).toStdString());
    StarvedCut cut;
    // Only the media kind changes between cases. The lookup still gives F's asset 7 s when it is a
    // picture, so the test also shows that this length does not limit a picture.
    cut.f.mediaKind = c.outgoing;
    cut.t.mediaKind = c.incoming;
    const TimelineTransition x = transition(cut.f, cut.t, TimelineTransitionAlignment::centered);
    const TransitionHandleSegments segments = handleSegments(x, cut.f, cut.t, cut.lookup);
    ASSERT_TRUE(segments.incoming && segments.outgoing);
    EXPECT_EQ(segments.outgoing->starvedCompositionRange.has_value(), c.outgoingStarved);
    EXPECT_EQ(segments.incoming->starvedCompositionRange.has_value(), c.incomingStarved);
    // One starved side is enough for the track to report the transition and offer an adjustment.
    const bool starved = c.outgoingStarved || c.incomingStarved;
    const Track lane = track({cut.f, cut.t}, {x});
    EXPECT_EQ(starvedTransitionIDs(lane, cut.lookup).contains(x.id), starved);
    EXPECT_EQ(transitionHandleAdjustment(cut.f.id, cut.t.id, lane, cut.lookup).has_value(), starved);
  }
}

TEST(TransitionHandlesTest, AlignmentDecidesWhichSideStarves) {
  StarvedCut cut;
  // The window is 9 to 10 s, wholly before the cut, so F is not extended and has no segment at
  // all, unlike the empty one in the centered case. The adjustment's last two values are seconds
  // for the outgoing and the incoming side, here 0 and 1.
  const TimelineTransition ends = transition(cut.f, cut.t, TimelineTransitionAlignment::endsOnCut);
  TransitionHandleSegments segments = handleSegments(ends, cut.f, cut.t, cut.lookup);
  EXPECT_FALSE(segments.outgoing);
  ASSERT_TRUE(segments.incoming);
  expectRange(*segments.incoming->starvedCompositionRange, 9, 1);
  EXPECT_EQ(transitionHandleAdjustment(cut.f.id, cut.t.id, track({cut.f, cut.t}, {ends}), cut.lookup),
            (TransitionHandleAdjustment{0, 1, 0, 1}));

  // The mirror case: the window is 10 to 11 s, so only F has to reach past the cut and the two
  // amounts swap.
  const TimelineTransition starts = transition(cut.f, cut.t, TimelineTransitionAlignment::startsOnCut);
  segments = handleSegments(starts, cut.f, cut.t, cut.lookup);
  EXPECT_FALSE(segments.incoming);
  ASSERT_TRUE(segments.outgoing);
  expectRange(*segments.outgoing->starvedCompositionRange, 10, 1);
  EXPECT_EQ(transitionHandleAdjustment(cut.f.id, cut.t.id, track({cut.f, cut.t}, {starts}), cut.lookup),
            (TransitionHandleAdjustment{0, 1, 1, 0}));
}

TEST(TransitionHandlesTest, IncomingMediaBeforeTheStartFillsTheWindow) {
  const Clip f = mediaClip(8, 2).withAsset(kAssetF).withSource(0, 2);
  const Clip t = mediaClip(10, 3).withAsset(kAssetT).withSource(2, 3);
  // The window from 9 to 10 s takes T's source from 1 to 2 s, which lies inside the 2 s before its
  // start. No asset length is needed to know that, so kUnknown will do.
  const TimelineTransition x = transition(f, t, TimelineTransitionAlignment::endsOnCut);
  const TransitionHandleSegments segments = handleSegments(x, f, t, kUnknown);
  ASSERT_TRUE(segments.incoming);
  expectRange(segments.incoming->compositionRange, 9, 1);
  expectRange(segments.incoming->sourceRange, 1, 1);
  EXPECT_FALSE(segments.incoming->starvedCompositionRange);
  EXPECT_FALSE(segments.isStarved());
  const Track lane = track({f, t}, {x});
  EXPECT_TRUE(starvedTransitionIDs(lane, kUnknown).isEmpty());
  EXPECT_FALSE(transitionHandleAdjustment(f.id, t.id, lane, kUnknown));
}

TEST(TransitionHandlesTest, HalfSpeedClipDrawsHalfAsMuchSource) {
  // T plays 1 s of source over 2 s of timeline (rate 0.5) and has 0.2 s of source before its start.
  const Clip f = mediaClip(8, 2).withAsset(kAssetF).withSource(0, 2);
  const Clip t = mediaClip(10, 2).withAsset(kAssetT).withSource(0.2, 1);
  // The 0.2 s of source last 0.2 / 0.5 = 0.4 s on the timeline. They cover the part next to the
  // cut, 9.6 to 10 s, and leave 9 to 9.6 s starved.
  const TimelineTransition x = transition(f, t, TimelineTransitionAlignment::endsOnCut);
  const TransitionHandleSegments segments = handleSegments(x, f, t, kUnknown);
  ASSERT_TRUE(segments.incoming);
  expectRange(segments.incoming->compositionRange, 9.6, 0.4);
  expectRange(segments.incoming->sourceRange, 0, 0.2);
  expectRange(*segments.incoming->starvedCompositionRange, 9, 0.6);
}

TEST(TransitionHandlesTest, DipsAudioLanesAndTooShortClipsGiveNothing) {
  // The same cut is starved on both sides under a cross dissolve, so the empty results come from
  // the dip kinds and, further down, from the audio track.
  StarvedCut cut;
  for (TimelineTransitionKind dip : {TimelineTransitionKind::dipToBlack, TimelineTransitionKind::dipToWhite}) {
    const TimelineTransition x = transition(cut.f, cut.t, TimelineTransitionAlignment::centered, dip);
    const Track lane = track({cut.f, cut.t}, {x});
    EXPECT_TRUE(starvedTransitionIDs(lane, cut.lookup).isEmpty());
    EXPECT_FALSE(transitionHandleAdjustment(cut.f.id, cut.t.id, lane, cut.lookup));
  }

  const TimelineTransition x = transition(cut.f, cut.t, TimelineTransitionAlignment::centered);
  const Track audio = track({cut.f, cut.t}, {x}, Track::TrackType::audio);
  EXPECT_TRUE(starvedTransitionIDs(audio, cut.lookup).isEmpty());
  EXPECT_FALSE(transitionHandleAdjustment(cut.f.id, cut.t.id, audio, cut.lookup));

  // A 0.5 s outgoing clip would be left with nothing after a 0.5 s trim.
  const Clip shortF = mediaClip(9.5, 0.5).withAsset(kAssetF).withSource(6.5, 0.5);
  // The transition is still reported as starved, yet there is no adjustment. Callers therefore
  // can't take an absent adjustment to mean that the media suffices.
  const TimelineTransition y = transition(shortF, cut.t, TimelineTransitionAlignment::centered);
  const Track lane = track({shortF, cut.t}, {y});
  EXPECT_EQ(starvedTransitionIDs(lane, cut.lookup), QSet<QUuid>{y.id});
  EXPECT_FALSE(transitionHandleAdjustment(shortF.id, cut.t.id, lane, cut.lookup));
}

}  // namespace
}  // namespace vorn
