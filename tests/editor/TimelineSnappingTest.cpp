/*
 * Pins down how TimelineState pulls a time to nearby targets and which part of a clip lies under a
 * point. snapTime returns the time with its target's indicator and track, while snapPlayheadTime
 * and updateSnapIndicator also remember the last target to decide on a feedback tap. The default
 * zoom is 100 points a second.
 */
#include "TimelineBuilders.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace vorn::test;

TEST(TimelineSnapping, PullReachesEightPointsAtAnyZoom) {
  const Clip edge = mediaClip(0, 4);  // an edge at 4 s
  TimelineState state(makeTimeline({videoTrack({edge}), videoTrack()}));
  // Parks the playhead far away so that it cannot pull.
  state.setPlayheadTime(30);
  // Eight points are 0.08 s at this zoom, so 4.07 is pulled to 4 and 4.09 is not.
  EXPECT_EQ(state.snapTime(4.07, {}, std::nullopt).time, 4.0);
  const auto missed = state.snapTime(4.09, {}, std::nullopt);
  EXPECT_EQ(missed.time, 4.09);
  EXPECT_FALSE(missed.indicator.has_value());

  state.layout().setPixelsPerSecond(10);  // ticks 10 s apart: 100 points
  // Now eight points are 0.8 s: 4.7 lies 7 points from the edge and is pulled.
  const auto wide = state.snapTime(4.7, {}, std::nullopt);
  EXPECT_EQ(wide.time, 4.0);
  EXPECT_EQ(wide.indicator, 4.0);
  EXPECT_EQ(wide.trackID, state.timeline().tracks[0].id);
}

TEST(TimelineSnapping, TiesGoToThePlayheadThenTheEarlierTrack) {
  // Distances of 1/16 s are exact in binary, so the ties are real ties.
  const Clip first = mediaClip(0, 4.125);
  const Clip second = mediaClip(0, 4.0);
  TimelineState state(makeTimeline({videoTrack({first}), videoTrack({second})}));
  state.setPlayheadTime(4.0);
  // 4.0625 is equally far from 4.0 and 4.125. A result without a track shows that the playhead
  // won, not a clip edge.
  EXPECT_FALSE(state.snapTime(4.0625, {}, std::nullopt).trackID.has_value());
  state.setPlayheadTime(30);
  const auto edge = state.snapTime(4.0625, {}, std::nullopt);
  EXPECT_EQ(edge.time, 4.125);
  EXPECT_EQ(edge.trackID, state.timeline().tracks[0].id);
}

TEST(TimelineSnapping, ExclusionsTrackSetsAndSwitches) {
  // Edges half-way between ruler ticks, so only the edges can pull.
  const Clip dragged = mediaClip(0, 4.5);
  const Clip other = mediaClip(0, 6.5);
  TimelineState state(makeTimeline({videoTrack({dragged}), videoTrack({other})}));
  state.setPlayheadTime(50);
  // 4.53 is 3 points from an edge, but that edge's clip is excluded. Next, the set admits just the
  // first track; nullopt admits all of them.
  EXPECT_EQ(state.snapTime(4.53, {dragged.id}, std::nullopt).time, 4.53);
  EXPECT_EQ(state.snapTime(6.47, {}, QSet<QUuid>{state.timeline().tracks[0].id}).time, 6.47);
  EXPECT_EQ(state.snapTime(6.47, {}, std::nullopt).time, 6.5);

  state.setSnapBypassed(true);
  EXPECT_FALSE(state.snapTime(6.47, {}, std::nullopt).indicator.has_value());
  // A bypassed snap must leave the remembered target alone as well as the time.
  state.setLastPlayheadSnapTime(1.0);
  EXPECT_EQ(state.snapPlayheadTime(6.47), 6.47);
  EXPECT_EQ(state.lastPlayheadSnapTime(), 1.0);
}

TEST(TimelineSnapping, PlayheadSnapTapsOncePerTarget) {
  TimelineState state(makeTimeline({videoTrack({mediaClip(0, 4)})}));
  int taps = 0;
  state.onAlignmentFeedback = [&] { ++taps; };
  EXPECT_EQ(state.snapPlayheadTime(3.95), 4.0);
  EXPECT_EQ(state.snapPlayheadTime(4.02), 4.0);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(state.snapPlayheadTime(2.5), 2.5);  // 0.5 s ticks at 100 points a second are 100 points apart
  // Leaving a target forgets it, so the following snap counts as new and taps.
  EXPECT_FALSE(state.lastPlayheadSnapTime().has_value());
  EXPECT_EQ(state.snapPlayheadTime(0.04), 0.0);
  EXPECT_EQ(taps, 2);
}

TEST(TimelineSnapping, RejectedSnapLogsOnceAndClearsTheGuide) {
  TimelineState state(Timeline{});
  std::optional<double> indicator = 4.0;
  std::optional<QUuid> track = QUuid::createUuid();
  state.validateSnap(indicator, track, 4.0, 4.0);
  EXPECT_EQ(indicator, 4.0);
  // The two times disagree, so guide and track are cleared and the pair is kept as a signature,
  // until a call without an indicator clears that too.
  state.validateSnap(indicator, track, 4.0, 3.5);
  EXPECT_FALSE(indicator.has_value());
  EXPECT_FALSE(track.has_value());
  EXPECT_EQ(state.lastRejectedSnapSignature(), QStringLiteral("4-3.5"));
  indicator.reset();
  state.validateSnap(indicator, track, 4.0, 3.5);
  EXPECT_FALSE(state.lastRejectedSnapSignature().has_value());
}

TEST(TimelineSnapping, GuideUpdateTapsOnNewTargetsOnly) {
  TimelineState state(Timeline{});
  int taps = 0;
  state.onAlignmentFeedback = [&] { ++taps; };
  state.updateSnapIndicator(2.0);
  state.updateSnapIndicator(2.0);
  state.updateSnapIndicator(3.0);
  state.updateSnapIndicator(std::nullopt);
  EXPECT_EQ(taps, 2);
  EXPECT_FALSE(state.lastSnapIndicator().has_value());
}

TEST(TimelineHitTest, EdgeZonesAreSixPointsInsideEachEnd) {
  const Clip narrow = mediaClip(1, 0.1);  // 10 points wide
  const Clip wide = mediaClip(2, 1);      // 100 points
  TimelineState state(Timeline{});
  const Track track = videoTrack({narrow, wide});
  struct Row {
    double x;
    ClipHitResult expected;
  };
  // The wide clip covers 200 to 300. In the narrow one, 100 to 110, the zones overlap: 105 is 5
  // points from both ends and goes to the left, while 109 is 9 points from the left end and goes
  // to the right.
  for (const Row& row : {Row{200, ClipHitResult::leftEdge(wide.id)}, Row{205, ClipHitResult::leftEdge(wide.id)},
                         Row{206, ClipHitResult::leftEdge(wide.id)}, Row{207, ClipHitResult::body(wide.id)},
                         Row{294, ClipHitResult::rightEdge(wide.id)}, Row{300, ClipHitResult::rightEdge(wide.id)},
                         Row{301, ClipHitResult::none()}, Row{105, ClipHitResult::leftEdge(narrow.id)},
                         Row{109, ClipHitResult::rightEdge(narrow.id)}, Row{50, ClipHitResult::none()}}) {
    EXPECT_EQ(state.hitTest(track, row.x), row.expected) << row.x;
  }
  // Overlapping clips: the later one in the list wins.
  const Clip under = mediaClip(0, 5);
  const Clip over = mediaClip(1, 2);
  EXPECT_EQ(state.hitTest(videoTrack({under, over}), 150), ClipHitResult::body(over.id));
  // The offset is in seconds: the wide clip now starts at 100, so 103 is in its left zone.
  state.layout().setScrollOffset(1);
  EXPECT_EQ(state.hitTest(track, 103), ClipHitResult::leftEdge(wide.id));
}

}  // namespace
}  // namespace vorn
