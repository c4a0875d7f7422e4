/*
 * Exercises the path by which an edit reaches the timeline. commitTimeline drops an unchanged
 * timeline and refuses one with unusable times before it asks onWillMutate, whose false answer
 * leaves the state as it was. An accepted edit replaces the timeline, discards the cached clip
 * edges and closes editing records that name things no longer there. Further tests cover the
 * playhead, play state, lane heights and a split that must pass the gate as one edit.
 */
#include "TimelineBuilders.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

using test::audioTrack;
using test::makeTimeline;
using test::mediaClip;
using test::videoTrack;

TEST(TimelineStateGate, UnchangedTimelineIsDroppedWithoutAskingTheHook) {
  TimelineState state(makeTimeline({videoTrack({mediaClip(0, 2)})}));
  int asked = 0;
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  // Filling the cache first makes a needless reset visible, both in the cache and in the signal
  // count.
  state.clipEdges();
  QSignalSpy cacheSpy(&state, &TimelineState::clipEdgeCacheChanged);
  EXPECT_FALSE(state.commitTimeline(state.timeline()));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(state.clipEdgeCache().has_value());
  EXPECT_EQ(cacheSpy.count(), 0);
}

TEST(TimelineStateGate, RefusedEditLeavesTimelineCacheAndInspectorAlone) {
  const Clip a = mediaClip(0, 2);
  const Clip b = mediaClip(2, 3);
  Track track = videoTrack({a, b});
  track.transitions.append(test::transitionBetween(a, b, 0.5));
  TimelineState state(makeTimeline({track}));
  state.setEditingTransition(TimelineTransitionEditSelection{track.id, a.id, b.id, 2});
  state.clipEdges();
  state.onWillMutate = [] { return false; };

  Timeline changed = state.timeline();
  // Removes a clip that the transition selection names, so an edit that slipped past the refusal
  // could close the inspector.
  changed.tracks[0].clips.removeAt(1);
  const Timeline before = state.timeline();
  EXPECT_FALSE(state.commitTimeline(changed));
  EXPECT_EQ(state.timeline(), before);
  EXPECT_TRUE(state.clipEdgeCache().has_value());
  EXPECT_TRUE(state.editingTransition().has_value());
}

// A timeline holding a time the project reader refuses would, once saved, make the project unopenable:
// the gate refuses it before anyone records or stores it.
TEST(TimelineStateGate, ATimelineThatWouldNotReadBackIsRefused) {
  const Clip a = mediaClip(0, 2);
  const Clip b = mediaClip(2, 3);
  Track track = videoTrack({a, b});
  track.transitions.append(test::transitionBetween(a, b, 0.5));
  const Timeline start = makeTimeline({track});
  struct Case {
    const char* name;
    std::function<void(Timeline&)> change;
  };
  // Each change spoils a single time, so a failure points to that field.
  const Case cases[] = {
      {"a source before 0", [](Timeline& t) { t.tracks[0].clips[0].sourceStartTime = -2; }},
      {"a start that is not a number", [](Timeline& t) { t.tracks[0].clips[1].startTime = qQNaN(); }},
      {"no length", [](Timeline& t) { t.tracks[0].clips[1].duration = 0; }},
      {"an endless source", [](Timeline& t) { t.tracks[0].clips[1].sourceDuration = qInf(); }},
      {"a negative blend", [](Timeline& t) { t.tracks[0].transitions[0].duration = -1; }},
  };
  for (const Case& c : cases) {
    TimelineState state(start);
    int asked = 0;
    state.onWillMutate = [&] {
      ++asked;
      return true;
    };
    Timeline changed = start;
    c.change(changed);
    EXPECT_FALSE(state.commitTimeline(changed)) << c.name;
    EXPECT_EQ(state.timeline(), start) << c.name;
    // The hook may record an undo step, so it must not be asked about an edit that is refused
    // anyway.
    EXPECT_EQ(asked, 0) << c.name;
  }
}

// Pasting at a playhead that is not a number would put that time into the project.
TEST(TimelineStateGate, PasteAtAPlayheadThatIsNotANumberChangesNothing) {
  const Timeline start = makeTimeline({videoTrack({mediaClip(0, 2), mediaClip(3, 1)})});
  for (const double playhead : {qQNaN(), qInf(), -qInf()}) {
    TimelineState state(start);
    state.setSelectedClipIDs({start.tracks[0].clips[0].id});
    // Copying has to come before the paste: with an empty clipboard there would be nothing to
    // place at the bad playhead.
    state.copySelectedClips();
    state.setPlayheadTime(playhead);
    state.pasteClipboard();
    EXPECT_EQ(state.timeline(), start) << playhead;
  }
}

TEST(TimelineStateGate, AcceptedEditDropsEdgeCacheAndClosesInvalidInspector) {
  const Clip a = mediaClip(0, 2);
  const Clip b = mediaClip(2, 3);
  Track track = videoTrack({a, b});
  track.transitions.append(test::transitionBetween(a, b, 0.5));
  TimelineState state(makeTimeline({track}));
  state.setEditingTransition(TimelineTransitionEditSelection{track.id, a.id, b.id, 2});
  // Two clips give four edges, and the call fills the cache that the commit has to drop.
  ASSERT_EQ(state.clipEdges().size(), 4u);

  Timeline changed = state.timeline();
  changed.tracks[0].clips[1].startTime = 2.5;  // the cut opens: no edit point any more
  EXPECT_TRUE(state.commitTimeline(changed));
  EXPECT_FALSE(state.clipEdgeCache().has_value());
  EXPECT_FALSE(state.editingTransition().has_value());
  // The list is rebuilt as 0, 2, 2.5, 5.5; a stale cache would still give 2 here.
  EXPECT_EQ(state.clipEdges()[2].time, 2.5);
}

TEST(TimelineStateGate, ClipEdgesListsAnAbuttingCutTwiceInTrackOrder) {
  TimelineState state(makeTimeline({videoTrack({mediaClip(0, 2), mediaClip(2, 3)})}));
  std::vector<double> times;
  for (const auto& edge : state.clipEdges()) times.push_back(edge.time);
  // The end of the first clip and the start of the second stay separate entries, so clip n of this
  // track has its start at index 2n and its end at 2n + 1.
  EXPECT_EQ(times, (std::vector<double>{0, 2, 2, 5}));
}

TEST(TimelineStateGate, CommitPrunesRecordsThatNameRemovedTracksAndClips) {
  const Clip dragged = mediaClip(0, 2);
  const Clip peer = mediaClip(0, 2);
  Track first = videoTrack({dragged});
  Track second = videoTrack({peer});
  TimelineState state(makeTimeline({first, second}));
  // The dragged clip and its track survive the edit below. Its peer in the second track goes, and
  // that is enough to end the drag.
  state.setDragState(ClipDragState{
      dragged.id, first.id, first.id, {ClipDragKind::Move{0, first.id}}, 0, {}, {}, {ClipPeer{peer.id, second.id, 0}}});
  state.setDropPreview(DropPreview{DropPreviewTarget::existingTrack(second.id), 0, 1, CardKind::video, {}});
  state.setTrackReorderState(TrackReorderState{second.id, 0});
  state.setEditingTrackNameID(second.id);

  Timeline changed = state.timeline();
  changed.tracks.removeAt(1);
  ASSERT_TRUE(state.commitTimeline(changed));
  EXPECT_FALSE(state.dragState().has_value());
  EXPECT_FALSE(state.dropPreview().has_value());
  EXPECT_FALSE(state.trackReorderState().has_value());
  EXPECT_FALSE(state.editingTrackNameID().has_value());

  // A preview for a new track names no existing one, so even an emptied timeline leaves it valid.
  state.setDropPreview(DropPreview{DropPreviewTarget::newTrack(Track::TrackType::audio), 0, 1, CardKind::audio, {}});
  changed = state.timeline();
  changed.tracks.clear();
  ASSERT_TRUE(state.commitTimeline(changed));
  EXPECT_TRUE(state.dropPreview().has_value());
}

TEST(TimelineStateGate, PlayheadAssignmentQuantisesAccessibilityTimeAndAlwaysNotifies) {
  TimelineState state(Timeline{});
  QSignalSpy playhead(&state, &TimelineState::playheadTimeChanged);
  QSignalSpy accessibility(&state, &TimelineState::accessibilityPlayheadTimeChanged);
  int moved = 0;
  state.onPlayheadMoved = [&](double) { ++moved; };
  state.setPlayheadTime(1.25);
  // Accessibility time moves in half seconds, and 1.25 rounds up: it is 2.5 steps and becomes 3,
  // or 1.5 s. Below, 1.2 is 2.4 steps and becomes 2, or 1.0 s.
  EXPECT_EQ(state.accessibilityPlayheadTime(), 1.5);
  state.setPlayheadTime(1.25);
  // Repeating the same time still reports a moved playhead, but the rounded value did not change
  // and is not announced again.
  EXPECT_EQ(playhead.count(), 2);
  EXPECT_EQ(accessibility.count(), 1);
  EXPECT_EQ(moved, 2);
  state.setPlayheadTime(1.2);
  EXPECT_EQ(state.accessibilityPlayheadTime(), 1.0);
}

TEST(TimelineStateGate, PlayStateChangeEndsScrubOnce) {
  TimelineState state(Timeline{});
  int stateChanges = 0;
  int gestureEnds = 0;
  state.onPlayStateChanged = [&](bool) { ++stateChanges; };
  state.onPlayheadGestureEnded = [&] { ++gestureEnds; };
  state.setScrubbingPlayhead(true);
  state.setPlaying(true);
  // The second call changes nothing and must not report again; the first has already ended the
  // scrub.
  state.setPlaying(true);
  EXPECT_EQ(stateChanges, 1);
  EXPECT_EQ(gestureEnds, 1);
  EXPECT_FALSE(state.isScrubbingPlayhead());
}

TEST(TimelineStateGate, LaneHeightsFollowTheTrackHeightScale) {
  TimelineState state(Timeline{});
  const Track adjustment = test::makeTrack(Track::TrackType::video, {}, TrackLaneRole::videoAdjustment);
  const Track audio = audioTrack();
  const Track video = videoTrack();
  struct Row {
    double scale;
    double adjustment, audio, video;
  };
  // Video lanes follow the scale in whole numbers: 92 times 0.7 is 64.4 and gives 64, 92 times 1.6
  // is 147.2 and gives 147. Audio lanes grow less than the scale when enlarged: 56 times 1.6 is
  // 89.6, but the lane is 74.
  for (const Row& row : {Row{0.75, 32, 42, 69}, Row{1, 44, 56, 92}, Row{1.6, 52, 74, 147}, Row{0.7, 30, 39, 64}}) {
    state.layout().setTrackHeightScale(row.scale);
    EXPECT_EQ(state.laneHeight(adjustment), row.adjustment) << row.scale;
    EXPECT_EQ(state.laneHeight(audio), row.audio) << row.scale;
    EXPECT_EQ(state.laneHeight(video), row.video) << row.scale;
  }
}

TEST(TimelineStateGate, SplitAcrossTwoTracksIsOneEdit) {
  const Clip top = mediaClip(0, 10);
  const Clip bottom = mediaClip(2, 6);
  const Clip unselected = mediaClip(0, 10);
  TimelineState state(makeTimeline({videoTrack({top}), videoTrack({bottom}), videoTrack({unselected})}));
  int asked = 0;
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  state.setSelectedClipIDs({top.id, bottom.id});
  state.setPlayheadTime(3);
  state.splitSelectedClipsAtPlayhead();
  // The hook runs once for both tracks, so one undo step can cover the whole split.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(state.timeline().tracks[0].clips.size(), 2);
  EXPECT_EQ(state.timeline().tracks[1].clips.size(), 2);
  EXPECT_EQ(state.timeline().tracks[2].clips.size(), 1);
  // The left part keeps the clip's ID and the right part starts at the playhead.
  EXPECT_EQ(state.timeline().tracks[0].clips[0].id, top.id);
  EXPECT_EQ(state.timeline().tracks[0].clips[1].startTime, 3);

  // At a clip's own edge nothing splits and nothing is asked.
  state.setSelectedClipIDs({bottom.id});
  state.setPlayheadTime(2);
  state.splitSelectedClipsAtPlayhead();
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace vorn
