/*
 * Checks where clips end up when they are moved and where adjustment layers are inserted.
 * clampedGroupMoveDelta limits how far a selection may travel, and timelineAfterMove applies a
 * move and returns a new timeline, leaving its input as it was. One test goes through
 * TimelineState instead, because it needs the tiny rounding errors that real edits leave behind.
 * The adjustment tests feed the planner's returned timeline into the next insert, or check that a
 * refused insert gives the input back.
 */
#include "TimelineBuilders.h"

#include "editor/AdjustmentLayerPlanner.h"
#include "editor/TimelineMovePlanner.h"
#include "model/EditOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vorn {
namespace {

using namespace vorn::test;

// The clip must be on the timeline: the pointer from clipIn is used without a check for null.
double startOf(const Timeline& timeline, const QUuid& id) { return clipIn(timeline, id)->startTime; }

TEST(TimelineMovePlanner, GroupClampStopsAgainstUnselectedNeighbours) {
  const Clip moving = mediaClip(0, 2);
  const Clip neighbour = mediaClip(3, 2);
  const Timeline timeline = makeTimeline({videoTrack({moving, neighbour})});
  struct Row {
    double proposed;
    double expected;
  };
  // The gap to the neighbour is 3 - 2 = 1 s, so a move of 2 is cut to 1 and a move of exactly 1
  // passes. The start of the timeline bounds the other side: the clip is at 0, so -1 becomes 0.
  for (const Row& row : {Row{2, 1}, Row{-1, 0}, Row{0.5, 0.5}, Row{1, 1}}) {
    EXPECT_EQ(TimelineMovePlanner::clampedGroupMoveDelta({moving.id}, timeline.tracks, row.proposed), row.expected)
        << row.proposed;
  }
}

TEST(TimelineMovePlanner, TouchingAndOverlappingStationaryClipsBoundAsTheRulesSay) {
  const Clip moving = mediaClip(2, 2);
  const Clip touchingBefore = mediaClip(0, 2);
  const Clip touchingAfter = mediaClip(4, 1);
  Timeline timeline = makeTimeline({videoTrack({touchingBefore, moving, touchingAfter})});
  EXPECT_EQ(TimelineMovePlanner::clampedGroupMoveDelta({moving.id}, timeline.tracks, -1), 0);
  EXPECT_EQ(TimelineMovePlanner::clampedGroupMoveDelta({moving.id}, timeline.tracks, 1), 0);

  // This clip starts at 3, inside the moving clip's 2 to 4. A neighbour that already overlaps sets
  // no bound, so the full 7 s is allowed and the clip can get out of the overlap.
  const Clip overlapping = mediaClip(3, 5);
  timeline = makeTimeline({videoTrack({moving, overlapping})});
  EXPECT_EQ(TimelineMovePlanner::clampedGroupMoveDelta({moving.id}, timeline.tracks, 7), 7);
}

// Splits, speed changes and moves leave neighbours overlapping by a rounding error. Each sequence
// below ends with a clip that touches its neighbour only within the time tolerance; a long move
// towards that neighbour must stop against it instead of passing over it.
TEST(TimelineMovePlanner, NeighbourWithinRoundingErrorStillStopsAMove) {
  // Compares each clip with the others on its track, using the same overlap rule as the edit
  // operations rather than exact comparison of times.
  auto overlapping = [](const Timeline& timeline) {
    for (const Track& track : timeline.tracks) {
      for (const Clip& a : track.clips) {
        for (const Clip& b : track.clips) {
          if (a.id != b.id && EditOperations::clipOverlapsRange(a, b.startTime, b.duration)) return true;
        }
      }
    }
    return false;
  };
  const struct {
    const char* name;
    // Builds the sequence and answers the clip to move and where to.
    std::function<std::pair<QUuid, double>(TimelineState&)> build;
  } cases[] = {
      {"pasted title moved against another",
       [](TimelineState& s) {
         // The title decides the text lane; the other text clip then goes on that same lane, so
         // that the two can meet.
         const QUuid title = s.addTextClip(25.5, QStringLiteral("Title"));
         const QUuid lane = s.findClip(title)->trackID;
         Clip other = mediaClip(0.001, 2.25);
         other.kind = ClipKind::text;
         s.commitTimeline(TimelineState::insertingMediaClip(other, lane, s.timeline()));
         s.setSelectedClipIDs({title});
         s.copySelectedClips();
         s.setPlayheadTime(6.5);
         s.pasteClipboard();
         const QUuid pasted = *s.selectedClipIDs().begin();
         // The move asks for 0.606, which lies inside the other clip ending near 2.25, so the
         // pasted title comes to rest against that end. The returned target of -14.5 then pushes
         // it further the same way.
         s.moveClip(pasted, lane, 6.5, 6.5 - 5.894);
         return std::pair{pasted, -14.5};
       }},
      {"second half of a split",
       [](TimelineState& s) {
         const Clip clip = mediaClip(0.559, 3);
         s.commitTimeline(makeTimeline({videoTrack({clip})}));
         // The split acts on the selected clips at the playhead, so both must be set first. The
         // second half then starts where the first one ends, and the target of -10 pushes it
         // towards that first half.
         s.setSelectedClipIDs({clip.id});
         s.setPlayheadTime(1.715);
         s.splitSelectedClipsAtPlayhead();
         return std::pair{s.timeline().tracks[0].clips[1].id, -10.0};
       }},
      {"clip rippled by a speed change",
       [](TimelineState& s) {
         const Clip slowed = mediaClip(12.964, 1.543);
         const Clip next = mediaClip(12.964 + 1.543, 4);
         s.commitTimeline(makeTimeline({videoTrack({slowed, next})}));
         Modifier speed;
         speed.id = QUuid::createUuid();
         speed.kindID = QStringLiteral("video.speed");
         speed.isEnabled = true;
         // At speed 0.75 the 1.543 s clip grows to about 2.057 s, which pushes the next clip to
         // about 15.02. The target of 5.0 would then carry that clip back over the slowed one.
         speed.parameters.setValue(QStringLiteral("speed"), ModifierValue::makeDouble(0.75));
         s.setModifiers({speed}, slowed.id);
         return std::pair{next.id, 5.0};
       }},
  };
  for (const auto& c : cases) {
    TimelineState state(makeTimeline({}));
    const auto [id, to] = c.build(state);
    // The sequence itself must leave no overlap; otherwise the check after the move would say
    // nothing about the move.
    ASSERT_FALSE(overlapping(state.timeline())) << c.name;
    const TimelineState::FoundClip before = *state.findClip(id);
    state.setSelectedClipIDs({id});
    state.moveClip(id, before.trackID, before.clip.startTime, to);
    EXPECT_FALSE(overlapping(state.timeline())) << c.name;
    // The clip already touches its neighbour, so the long move must leave it in place, give or
    // take the tolerance.
    EXPECT_NEAR(state.findClip(id)->clip.startTime, before.clip.startTime, EditOperations::kTimeTolerance) << c.name;
  }
}

TEST(TimelineMovePlanner, TightestTrackDecidesAGroupMoveAcrossTracks) {
  const Clip top = mediaClip(0, 2);
  const Clip topNeighbour = mediaClip(5, 1);
  const Clip bottom = mediaClip(0, 2);
  const Clip bottomNeighbour = mediaClip(3, 1);
  const Timeline timeline = makeTimeline({videoTrack({top, topNeighbour}), videoTrack({bottom, bottomNeighbour})});
  // The upper track has room for 5 - 2 = 3 s and the lower one for 3 - 2 = 1 s. The group keeps
  // its spacing, so the requested 4 s becomes 1 s for both clips.
  const Timeline moved = TimelineMovePlanner::timelineAfterMove(
      timeline, top, timeline.tracks[0].id, timeline.tracks[1].id, {top.id, bottom.id}, 0, top.id, 1, 4, 4);
  EXPECT_EQ(startOf(moved, top.id), 1);
  EXPECT_EQ(startOf(moved, bottom.id), 1);
  // A multi-clip selection dropped on another lane stays on its own lanes.
  EXPECT_EQ(moved.tracks[0].clips.size(), 2);
}

TEST(TimelineMovePlanner, SelectedClipsOnLockedTracksStayPut) {
  const Clip free = mediaClip(0, 2);
  const Clip held = mediaClip(0, 2);
  Track lockedTrack = videoTrack({held});
  lockedTrack.isLocked = true;
  const Timeline timeline = makeTimeline({videoTrack({free}), lockedTrack});
  // The held clip is selected too, but it neither moves nor limits the free clip, which travels
  // the full 3 s.
  const Timeline moved = TimelineMovePlanner::timelineAfterMove(
      timeline, free, timeline.tracks[0].id, timeline.tracks[0].id, {free.id, held.id}, 0, free.id, 0, 3, 3);
  EXPECT_EQ(startOf(moved, free.id), 3);
  EXPECT_EQ(moved.tracks[1], lockedTrack);
}

TEST(TimelineMovePlanner, CrossTrackMoveLandsInTheNearestGapThatHoldsTheClip) {
  struct Row {
    double duration;
    double requested;
    double expected;
  };
  // The target track is taken from 0 to 4 and from 6 to 10. A 3 s clip does not fit the 2 s gap
  // and goes behind the last clip, at 10. A 2 s clip asked for at 3.5 fills the gap exactly from
  // 4. A 1 s clip at 4.5 fits where it is.
  for (const Row& row : {Row{3, 3, 10}, Row{2, 3.5, 4}, Row{1, 4.5, 4.5}}) {
    const Clip dragged = mediaClip(0, row.duration);
    const Timeline timeline = makeTimeline({videoTrack({dragged}), videoTrack({mediaClip(0, 4), mediaClip(6, 4)})});
    const Timeline moved =
        TimelineMovePlanner::timelineAfterMove(timeline, dragged, timeline.tracks[0].id, timeline.tracks[1].id,
                                               {dragged.id}, 0, dragged.id, 1, row.requested, row.requested);
    EXPECT_TRUE(moved.tracks[0].clips.isEmpty());
    EXPECT_EQ(startOf(moved, dragged.id), row.expected) << row.duration << " at " << row.requested;
  }
}

TEST(TimelineMovePlanner, CrossTrackMoveDropsOnlyTheMovedClipsTransitions) {
  const Clip a = mediaClip(0, 2);
  const Clip b = mediaClip(2, 2);
  const Clip c = mediaClip(4, 2);
  Track source = videoTrack({a, b, c});
  source.transitions = {transitionBetween(a, b, 0.5), transitionBetween(b, c, 0.5)};
  const Timeline timeline = makeTimeline({source, videoTrack()});
  // The clip changes track but not time: its start is 4, the shift is 0 and the new start is 4.
  // Only the transition from b to c loses a clip, so the one from a to b must survive.
  const Timeline moved =
      TimelineMovePlanner::timelineAfterMove(timeline, c, source.id, timeline.tracks[1].id, {c.id}, 0, c.id, 1, 0, 4);
  ASSERT_EQ(moved.tracks[0].transitions.size(), 1);
  EXPECT_EQ(moved.tracks[0].transitions[0].toClipID, b.id);
  EXPECT_EQ(startOf(moved, c.id), 4);
}

TEST(TimelineMovePlanner, ZeroLengthClipIsNeverLostOnACrossTrackMove) {
  const Clip empty = mediaClip(1, 0);
  const Timeline timeline = makeTimeline({videoTrack({empty}), videoTrack()});
  const Timeline moved = TimelineMovePlanner::timelineAfterMove(
      timeline, empty, timeline.tracks[0].id, timeline.tracks[1].id, {empty.id}, 0, empty.id, 1, 2, 3);
  EXPECT_NE(clipIn(moved, empty.id), nullptr);
  // The move is refused as a whole: the clip keeps its old track and its old start.
  EXPECT_EQ(moved, timeline);
}

TEST(AdjustmentLayerPlanner, CreatesReusesAndNumbersVideoLanes) {
  Track text = makeTrack(Track::TrackType::text);
  Track video = videoTrack({mediaClip(0, 10)});
  Timeline timeline = makeTimeline({text, video, audioTrack()});

  // The clicked track is the video track at index 1. The new lane takes that index, directly above
  // it and below the text track.
  auto plan = AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, video.id, 0, 5);
  ASSERT_TRUE(plan.createdLane);
  ASSERT_TRUE(plan.clipID.has_value());
  EXPECT_EQ(plan.timeline.tracks[1].name, QStringLiteral("VIDEO ADJUSTMENT 1"));
  EXPECT_EQ(plan.timeline.tracks[1].laneRole, TrackLaneRole::videoAdjustment);
  // Points into plan.timeline, so it may be read only until plan is assigned again.
  const Clip* layer = clipIn(plan.timeline, *plan.clipID);
  EXPECT_EQ(layer->name, QStringLiteral("Adjustment Layer"));
  EXPECT_EQ(layer->kind, ClipKind::adjustment);
  EXPECT_EQ(layer->sourceDuration, 5);
  EXPECT_EQ(layer->sourceStartTime, 0);

  // Touching spans reuse the lane; an overlapping one creates lane 2 right after lane 1.
  timeline = plan.timeline;
  // The lane holds 0 to 5 and the new span is 5 to 10; sharing only the edge is no overlap. The
  // later span of 2 to 7 does overlap.
  plan = AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, video.id, 5, 5);
  EXPECT_FALSE(plan.createdLane);
  EXPECT_EQ(plan.laneID, timeline.tracks[1].id);
  timeline = plan.timeline;
  plan = AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, video.id, 2, 5);
  EXPECT_TRUE(plan.createdLane);
  EXPECT_EQ(plan.timeline.tracks[2].name, QStringLiteral("VIDEO ADJUSTMENT 2"));
}

TEST(AdjustmentLayerPlanner, AudioLanesOnlyAboveTheClickedTrackAndNeverLocked) {
  Track audio = audioTrack();
  Track laterLane = makeTrack(Track::TrackType::audio, {}, TrackLaneRole::audioAdjustment);
  Timeline timeline = makeTimeline({audio, laterLane});
  // The existing lane lies below the clicked track, so it is not reused, yet it still counts for
  // the number: the new lane becomes 2 and goes in at index 0.
  auto plan = AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, audio.id, 0, 5);
  EXPECT_TRUE(plan.createdLane);
  EXPECT_EQ(plan.timeline.tracks[0].name, QStringLiteral("AUDIO ADJUSTMENT 2"));
  EXPECT_EQ(clipIn(plan.timeline, *plan.clipID)->name, QStringLiteral("Audio Adjustment Layer"));

  Track lockedLane = makeTrack(Track::TrackType::video, {}, TrackLaneRole::videoAdjustment);
  lockedLane.isLocked = true;
  Track video = videoTrack();
  timeline = makeTimeline({lockedLane, video});
  // The lane above the video track is empty and would have room, but it is locked, so a new lane
  // is made and the locked one stays empty.
  plan = AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, video.id, 0, 5);
  EXPECT_TRUE(plan.createdLane);
  EXPECT_TRUE(plan.timeline.tracks[0].clips.isEmpty());
  EXPECT_NE(plan.laneID, lockedLane.id);
}

TEST(AdjustmentLayerPlanner, RefusalsAndTrimsOnAClickedLane) {
  Track lane = makeTrack(Track::TrackType::video, {}, TrackLaneRole::videoAdjustment);
  Clip existing = mediaClip(0, 4);
  existing.kind = ClipKind::adjustment;
  lane.clips.append(existing);
  Track text = makeTrack(Track::TrackType::text);
  Track locked = videoTrack();
  locked.isLocked = true;
  const Timeline timeline = makeTimeline({lane, text, locked});

  // The clicked track is itself an adjustment lane, taken from 0 to 4. The request covers 2 to 7;
  // its start moves to 4 and its end stays at 7, which leaves 3 s.
  auto plan = AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, lane.id, 2, 5);
  ASSERT_TRUE(plan.clipID.has_value());
  EXPECT_EQ(clipIn(plan.timeline, *plan.clipID)->startTime, 4);
  EXPECT_EQ(clipIn(plan.timeline, *plan.clipID)->duration, 3);
  // The span of 1 to 3 lies wholly under the existing layer, so nothing is left to insert.
  EXPECT_FALSE(AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, lane.id, 1, 2).clipID.has_value());

  // A text track, a locked track and an id not on the timeline are refused alike, with the
  // timeline handed back unchanged.
  for (const QUuid& id : {text.id, locked.id, QUuid::createUuid()}) {
    plan = AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(timeline, id, 0, 5);
    EXPECT_EQ(plan.timeline, timeline);
    EXPECT_FALSE(plan.clipID.has_value());
    EXPECT_FALSE(plan.createdLane);
  }
}

}  // namespace
}  // namespace vorn
