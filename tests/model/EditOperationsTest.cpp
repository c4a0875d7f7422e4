#include "model/EditOperations.h"
#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using namespace EditOperations;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Clip clipAt(double start, double duration, double sourceStart = 0, std::optional<double> sourceDuration = {}) {
  return test::clipAt(start, duration)
      .withAsset(QUuid::createUuid())
      .showing(CardKind::video)
      .withSource(sourceStart, sourceDuration.value_or(duration));
}

Track trackOf(QList<Clip> clips) { return test::trackOf(Track::TrackType::video).holding(std::move(clips)); }

TimelineTransition transitionBetween(const Clip& from, const Clip& to, double duration,
                                     TimelineTransitionKind kind = TimelineTransitionKind::crossDissolve,
                                     double hold = 0) {
  TimelineTransition t;
  t.id = QUuid::createUuid();
  t.fromClipID = from.id;
  t.toClipID = to.id;
  t.kind = kind;
  t.duration = duration;
  t.hold = hold;
  return t;
}

TEST(EditOperationsInsertTest, FitsTheClipIntoFreeSpace) {
  const Clip lone = clipAt(3, 4, 1);
  EXPECT_EQ(insertClipWithoutOverwrite(lone, trackOf({})).clips, QList<Clip>{lone});

  // Head moved past the clip that covers its start; source shifted with it.
  Track track = insertClipWithoutOverwrite(clipAt(4, 8, 0, 8), trackOf({clipAt(0, 10)}));
  ASSERT_EQ(track.clips.size(), 2);
  EXPECT_EQ(track.clips[1].startTime, 10);
  EXPECT_EQ(track.clips[1].duration, 2);
  EXPECT_EQ(track.clips[1].sourceStartTime, 6);
  EXPECT_EQ(track.clips[1].sourceDuration, 2);

  // Head and tail: the clip fills the gap from 10 to 12.
  track = insertClipWithoutOverwrite(clipAt(4, 20), trackOf({clipAt(0, 10), clipAt(12, 8)}));
  ASSERT_EQ(track.clips.size(), 3);
  EXPECT_EQ(track.clips[1].startTime, 10);
  EXPECT_EQ(track.clips[1].duration, 2);
  EXPECT_EQ(track.clips[1].sourceDuration, 2);

  // No room: same start, or wholly inside another clip.
  const Track busy = trackOf({clipAt(0, 10)});
  EXPECT_EQ(insertClipWithoutOverwrite(clipAt(0, 3), busy), busy);
  EXPECT_EQ(insertClipWithoutOverwrite(clipAt(2, 3), busy), busy);
  EXPECT_FALSE(freeSlot(busy, 0, 3).has_value());

  // Touching edges keep start and duration.
  track = insertClipWithoutOverwrite(clipAt(10, 2), trackOf({clipAt(0, 10), clipAt(12, 3)}));
  EXPECT_EQ(track.clips[1].startTime, 10);
  EXPECT_EQ(track.clips[1].duration, 2);

  // Free slots.
  EXPECT_FALSE(freeSlot(trackOf({}), 5, 0).has_value());
  EXPECT_EQ(freeSlot(trackOf({clipAt(0, 10), clipAt(12, 8)}), 4, 20), (FreeSlot{10, 2}));
  EXPECT_FALSE(freeSlot(trackOf({}), 5, std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST(EditOperationsInsertTest, KeepsStartOrderAndTheOrderOfEqualStarts) {
  Clip a = clipAt(0, 1), b = clipAt(5, 1), c = clipAt(5, 0);
  Track track = trackOf({a, c, b});  // c (zero length) and b share a start
  const Clip inserted = clipAt(5, 2);
  // c is not strictly around 5 and b starts at 5, so there is no room; insert after b instead.
  track = insertClipWithoutOverwrite(clipAt(6, 1), track);
  ASSERT_EQ(track.clips.size(), 4);
  EXPECT_EQ(track.clips[1].id, c.id);
  EXPECT_EQ(track.clips[2].id, b.id);
  EXPECT_EQ(track.clips[3].startTime, 6);
  EXPECT_EQ(insertClipWithoutOverwrite(inserted, track), track);

  // An unsorted track is sorted as a whole, stably.
  Clip late = clipAt(8, 1), early = clipAt(1, 1);
  track = insertClipWithoutOverwrite(clipAt(3, 1), trackOf({late, early}));
  ASSERT_EQ(track.clips.size(), 3);
  EXPECT_EQ(track.clips[0].id, early.id);
  EXPECT_EQ(track.clips[1].startTime, 3);
  EXPECT_EQ(track.clips[2].id, late.id);

  QList<Clip> clips = {clipAt(5, 1), clipAt(0, 1), clipAt(5, 2)};
  const QUuid firstFive = clips[0].id;
  sortByStartTime(clips);
  EXPECT_EQ(clips[0].startTime, 0);
  EXPECT_EQ(clips[1].id, firstFive);
}

TEST(EditOperationsInsertTest, RetimedClipKeepsItsRateWhenTrimmed) {
  // A clip played at double speed: 8 s of timeline show 16 s of source.
  Track track = insertClipWithoutOverwrite(clipAt(4, 8, 0, 16), trackOf({clipAt(0, 6), clipAt(10, 2)}));
  ASSERT_EQ(track.clips.size(), 3);
  const Clip& placed = track.clips[1];
  EXPECT_EQ(placed.startTime, 6);
  EXPECT_EQ(placed.duration, 4);
  EXPECT_EQ(placed.sourceStartTime, 4);  // the 2 s trimmed off the head held 4 s of source
  EXPECT_EQ(placed.sourceDuration, 8);   // 4 s of timeline at double speed
}

TEST(EditOperationsBoundsTest, NeighbourBoundsAndNearestFreeStart) {
  const Clip left = clipAt(0, 5), target = clipAt(6, 2), overlapping = clipAt(7, 3), right = clipAt(12, 1);
  const Track track = trackOf({left, target, overlapping, right});
  EXPECT_EQ(neighborBounds(target.id, track), (NeighborBounds{5, 12}));
  EXPECT_EQ(neighborBounds(QUuid::createUuid(), track), (NeighborBounds{0, kInfinity}));
  EXPECT_EQ(neighborBounds(target.id, trackOf({target})), (NeighborBounds{0, kInfinity}));

  const Track others = trackOf({clipAt(0, 5), clipAt(6, 4)});
  const QUuid moving = QUuid::createUuid();
  EXPECT_EQ(nearestFreeStart(moving, others, 4.5, 2), 10);
  EXPECT_EQ(nearestFreeStart(moving, others, 5.2, 1), 5);
  EXPECT_EQ(nearestFreeStart(moving, trackOf({}), -3, 2), 0);
  EXPECT_EQ(nearestFreeStart(moving, trackOf({}), std::numeric_limits<double>::quiet_NaN(), 2), 0);
  EXPECT_EQ(nearestFreeStart(moving, others, 3, 0), 3);
  EXPECT_EQ(nearestFreeStart(moving, others, 20, 2), 20);
  // The clip itself does not block its own move.
  const Clip self = clipAt(6, 4);
  EXPECT_EQ(nearestFreeStart(self.id, trackOf({clipAt(0, 5), self}), 6.5, 4), 6.5);
}

// Sums of starts and durations round, so a clip meant to touch its neighbour may start a few ulps
// inside it or away from it. Within the time tolerance every rule reads the two as touching: the
// neighbour bounds the clip, the gap behind it is free, and a slot is never found on top of the clip.
TEST(EditOperationsToleranceTest, ClipsWithinTheToleranceTouch) {
  const Clip before = clipAt(0.001, 2.25);
  const double cut = before.startTime + before.duration;
  const struct {
    const char* name;
    double offset;
  } cases[] = {
      {"a rounding error inside", -4.5e-16},  {"exactly touching", 0},          {"a rounding error apart", 4.5e-16},
      {"just inside the tolerance", -0.9e-9}, {"just apart within it", 0.9e-9},
  };
  for (const auto& c : cases) {
    const Clip after = clipAt(cut + c.offset, 5);
    const Clip last = clipAt(after.startTime + after.duration, 3);
    const Track track = trackOf({before, after, last});

    EXPECT_EQ(neighborBounds(after.id, track).lower, cut) << c.name;
    EXPECT_EQ(neighborBounds(before.id, track).upper, after.startTime) << c.name;
    EXPECT_FALSE(rangesOverlap(before.startTime, before.duration, after.startTime, after.duration)) << c.name;

    // A clip dropped over `before` is pushed to its end, where `after` already is: no room, rather
    // than a clip laid over `after` up to `last`.
    EXPECT_EQ(insertClipWithoutOverwrite(clipAt(1, 10), track), track) << c.name;
    EXPECT_FALSE(freeSlot(track, 1, 10)) << c.name;
    // A clip starting at `after`'s start (within the tolerance) finds no room either.
    EXPECT_FALSE(freeSlot(track, cut, 2)) << c.name;

    // The gap behind `before` holds a clip as long as it, within the tolerance.
    const Track gap = trackOf({before, clipAt(cut + 4 + c.offset, 1)});
    const std::optional<FreeSlot> slot = freeSlot(gap, cut, 4);
    ASSERT_TRUE(slot) << c.name;
    EXPECT_EQ(slot->start, cut) << c.name;
    EXPECT_NEAR(slot->duration, 4, 1e-9) << c.name;
    EXPECT_NEAR(nearestFreeStart(QUuid::createUuid(), gap, 1, 4), cut, 0) << c.name;
  }
  // Beyond the tolerance an overlap is one.
  EXPECT_TRUE(rangesOverlap(0, 1, 1 - 2e-9, 1));
  EXPECT_FALSE(rangesOverlap(0, 1, 1 + 2e-9, 1));
}

TEST(EditOperationsBoundsTest, ReplacingTrack) {
  Timeline timeline;
  timeline.tracks = {trackOf({clipAt(0, 1)}), trackOf({})};
  Track changed = timeline.tracks[1];
  changed.name = QStringLiteral("Changed");
  const Timeline result = replacingTrack(changed, timeline);
  EXPECT_EQ(result.tracks[1], changed);
  EXPECT_EQ(result.tracks[0], timeline.tracks[0]);
  EXPECT_EQ(replacingTrack(trackOf({}), timeline), timeline);
}

TEST(EditOperationsJunctionTest, JunctionsNeedAdjacentEnabledMediaClips) {
  Clip a = clipAt(0, 5), b = clipAt(5.0005, 4);
  Track track = trackOf({a, b});
  ASSERT_EQ(track.transitionJunctions().size(), 1);
  EXPECT_EQ(track.transitionJunctions()[0].time, 5);
  track.clips[1].startTime = 5.002;
  EXPECT_TRUE(track.transitionJunctions().isEmpty());

  Clip adjustment = clipAt(5, 1);
  adjustment.kind = ClipKind::adjustment;
  Clip c = clipAt(6, 2);
  track = trackOf({a, adjustment, c});
  EXPECT_TRUE(track.transitionJunctions().isEmpty());

  // Two transitions on one junction: the junction reports the first, reconciliation keeps both.
  track = trackOf({a, clipAt(5, 4)});
  const TimelineTransition first = transitionBetween(track.clips[0], track.clips[1], 1);
  const TimelineTransition second = transitionBetween(track.clips[0], track.clips[1], 2);
  track.transitions = {first, second};
  EXPECT_EQ(track.transitionJunctions()[0].transition, first);
  EXPECT_EQ(reconcileTransitions(track).transitions.size(), 2);

  Track audio = track;
  audio.type = Track::TrackType::audio;
  EXPECT_EQ(audio.transitionJunctions().size(), 1);
  Track text = track;
  text.type = Track::TrackType::text;
  EXPECT_TRUE(text.transitionJunctions().isEmpty());
  EXPECT_EQ(text.computeTransitionJunctions().size(), 1);
  EXPECT_TRUE(reconcileTransitions(text).transitions.isEmpty());

  Track disabled = track;
  disabled.clips[1].isEnabled = false;
  EXPECT_TRUE(disabled.transitionJunctions().isEmpty());
  EXPECT_TRUE(reconcileTransitions(disabled).transitions.isEmpty());
}

TEST(EditOperationsJunctionTest, ClampingTransitions) {
  const Clip two = clipAt(0, 2), four = clipAt(2, 4);
  const Track track = trackOf({two, four});
  struct Case {
    TimelineTransitionKind kind;
    double duration;
    double hold;
    double expectedDuration;
    double expectedHold;
  };
  const Case cases[] = {
      {TimelineTransitionKind::dipToBlack, 3, 1, 2, 1},  {TimelineTransitionKind::dipToBlack, 3, 2, 2, 1.6},
      {TimelineTransitionKind::dipToWhite, 3, -1, 2, 0}, {TimelineTransitionKind::crossDissolve, 3, 0.5, 2, 0},
      {TimelineTransitionKind::dipToWhite, 2, 5, 2, 5},  // within the bound: hold untouched
  };
  for (const Case& c : cases) {
    const TimelineTransition clamped = clampTransition(transitionBetween(two, four, c.duration, c.kind, c.hold), track);
    EXPECT_EQ(clamped.duration, c.expectedDuration);
    EXPECT_DOUBLE_EQ(clamped.hold, c.expectedHold);
  }
  const Clip empty = clipAt(0, 0), next = clipAt(0, 3);
  const TimelineTransition zero = clampTransition(
      transitionBetween(empty, next, 1, TimelineTransitionKind::dipToBlack, 0.5), trackOf({empty, next}));
  EXPECT_EQ(zero.duration, 0);
  EXPECT_EQ(zero.hold, 0);
  const TimelineTransition unknown = transitionBetween(two, clipAt(9, 1), 3);
  EXPECT_EQ(clampTransition(unknown, track), unknown);
}

TEST(EditOperationsSplitTest, SplitsAtTheTimeAndReconciles) {
  Clip clip = clipAt(2, 8, 1);
  const Track track = trackOf({clip});
  EXPECT_EQ(splitClip(clip.id, track, 2), track);
  EXPECT_EQ(splitClip(clip.id, track, 10), track);
  EXPECT_EQ(splitClip(QUuid::createUuid(), track, 5), track);

  const Track split = splitClip(clip.id, track, 6);
  ASSERT_EQ(split.clips.size(), 2);
  const Clip& first = split.clips[0];
  const Clip& second = split.clips[1];
  EXPECT_EQ(first.id, clip.id);
  EXPECT_EQ(first.startTime, 2);
  EXPECT_EQ(first.duration, 4);
  EXPECT_EQ(first.sourceStartTime, 1);
  EXPECT_EQ(first.sourceDuration, 4);
  EXPECT_NE(second.id, clip.id);
  EXPECT_EQ(second.startTime, 6);
  EXPECT_EQ(second.duration, 4);
  EXPECT_EQ(second.sourceStartTime, 5);
  EXPECT_EQ(second.sourceDuration, 4);

  // A transition into the split clip survives, clamped to the first half; one out of it is dropped.
  const Clip left = clipAt(0, 10), middle = clipAt(10, 6), right = clipAt(16, 10);
  Track joined = trackOf({left, middle, right});
  const TimelineTransition in = transitionBetween(left, middle, 5);
  const TimelineTransition out = transitionBetween(middle, right, 1);
  joined.transitions = {in, out};
  const Track result = splitClip(middle.id, joined, 12);
  ASSERT_EQ(result.clips.size(), 4);
  ASSERT_EQ(result.transitions.size(), 1);
  EXPECT_EQ(result.transitions[0].id, in.id);
  EXPECT_EQ(result.transitions[0].duration, 2);
}

TEST(EditOperationsSplitTest, HalvesKeepTextCaptionsSourceCardAndModifiers) {
  Clip title = clipAt(0, 4);
  title.kind = ClipKind::text;
  title.assetID = Clip::textAssetID();
  title.mediaKind = CardKind::text;
  title.textOverlay = TextOverlay{QStringLiteral("Hello")};
  title.sourceCanvasCardID = QUuid::createUuid();
  title.captionTranscript = CaptionTranscript{QStringLiteral("en"), {}, {}};
  title.tagIDs = {QUuid::createUuid()};
  Clip::setBaseModifierValue(title.modifiers, Clip::kOpacityKindID, Clip::kOpacityParameter, 0.5);
  const Track split = splitClip(title.id, trackOf({title}), 1);
  ASSERT_EQ(split.clips.size(), 2);
  for (const Clip& half : split.clips) {
    EXPECT_EQ(half.textOverlay, title.textOverlay);
    EXPECT_EQ(half.captionTranscript, title.captionTranscript);
    EXPECT_EQ(half.sourceCanvasCardID, title.sourceCanvasCardID);
    EXPECT_EQ(half.modifiers, title.modifiers);
    EXPECT_EQ(half.kind, ClipKind::text);
    EXPECT_EQ(half.tagIDs, title.tagIDs);
  }
}

TEST(EditOperationsSplitTest, RetimedClipHalvesPlayTheSameMedia) {
  // 10 s of source at double speed fill 5 s of timeline.
  Clip fast = clipAt(0, 5, 2, 10);
  const Track split = splitClip(fast.id, trackOf({fast}), 2);
  ASSERT_EQ(split.clips.size(), 2);
  EXPECT_EQ(split.clips[0].sourceStartTime, 2);
  EXPECT_EQ(split.clips[0].sourceDuration, 4);
  EXPECT_EQ(split.clips[1].sourceStartTime, 6);
  EXPECT_EQ(split.clips[1].sourceDuration, 6);
  EXPECT_EQ(split.clips[0].sourceDuration + split.clips[1].sourceDuration, fast.sourceDuration);
}

TEST(EditOperationsSplitTest, ArgumentsAreNeverChanged) {
  Clip clip = clipAt(0, 4);
  Track track = trackOf({clip, clipAt(4, 4)});
  track.transitions = {transitionBetween(track.clips[0], track.clips[1], 10)};
  const Track before = track;
  splitClip(clip.id, track, 2);
  reconcileTransitions(track);
  insertClipWithoutOverwrite(clipAt(9, 1), track);
  EXPECT_EQ(track, before);
}

}  // namespace
}  // namespace vorn
