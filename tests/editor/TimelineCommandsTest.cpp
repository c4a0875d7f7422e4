/*
 * Builds small timelines by hand, runs TimelineState commands on them and reads the result back
 * from the timeline, the selection and the previews. The numbers given to mediaClip are start and
 * duration in seconds, and clips are found again by id after an edit, because commands change the
 * state's timeline and not the local clips the test made. Where a test must tell a refused command
 * from one that ran, it counts calls of onWillMutate, which comes before an edit is stored: a
 * refusal leaves the count alone. Each test makes its own states, so the tests share nothing and
 * can run in any order, but inside a test later steps often rely on the state that earlier ones
 * left.
 */
#include "TimelineBuilders.h"

#include "editor/ClipRetiming.h"
#include "render/plan/RenderPlan.h"
#include "render/plan/RenderPlanBuilder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vorn {
namespace {

using namespace vorn::test;

// Makes a modifier whose speed is stored as a double under the key "speed". The kind can be
// changed to check that other speed kinds count too, and the id is new on each call.
Modifier speedModifier(double speed, bool enabled = true, const char* kind = "video.speed") {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = QString::fromLatin1(kind);
  modifier.isEnabled = enabled;
  modifier.parameters.setValue(QStringLiteral("speed"), ModifierValue::makeDouble(speed));
  return modifier;
}

// Selecting clips drops the track selection and selecting a track drops the clips and the anchor,
// so code that reads one of them need not check the other.
TEST(TimelineSelection, ClipAndTrackSelectionExcludeEachOther) {
  const Clip a = mediaClip(2, 1);
  const Clip b = mediaClip(5, 1);
  const Clip c = mediaClip(10, 1);
  const Clip other = mediaClip(5, 1);
  TimelineState state(makeTimeline({videoTrack({a, b, c}), videoTrack({other})}));
  int reports = 0;
  state.onSelectionChanged = [&](const QSet<QUuid>&, std::optional<QUuid>) { ++reports; };

  // The plain click sets the anchor that the range below starts from: a at 2 and c at 10 take in b
  // at 5, which was not clicked.
  state.selectClip(a.id, false);
  state.selectClipRange(c.id);
  EXPECT_EQ(state.selectedClipIDs(), (QSet<QUuid>{a.id, b.id, c.id}));
  state.selectClipRange(other.id);  // another track: a plain click
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{other.id});
  EXPECT_EQ(state.selectionAnchorClipID(), other.id);

  state.selectTrack(state.timeline().tracks[0].id);
  EXPECT_TRUE(state.selectedClipIDs().isEmpty());
  EXPECT_FALSE(state.selectionAnchorClipID().has_value());
  state.selectClip(a.id, true);
  EXPECT_FALSE(state.selectedTrackID().has_value());
  // Adding b and then toggling it off again must leave the anchor on a, a clip that is still
  // selected, or the next range would start from a clip outside the selection.
  state.selectClip(b.id, true);
  state.selectClip(b.id, true);
  EXPECT_EQ(state.selectionAnchorClipID(), a.id);
  // Toggling off the last clip clears the anchor along with the set.
  state.selectClip(a.id, true);
  EXPECT_TRUE(state.selectedClipIDs().isEmpty());
  EXPECT_FALSE(state.selectionAnchorClipID().has_value());

  // The selection is already empty here, so the assignment below changes nothing and must still
  // raise the count.
  const int before = reports;
  state.setSelectedClipIDs({});
  EXPECT_GT(reports, before);  // every assignment reports, equal or not
}

// The marquee covers no time at all, from 3 to 3. The clip from 2 to 4 has 3 inside it and is
// taken; the clip from 3 to 4 only touches it with its start. The rectangle's lower edge at 69 is
// also the top of lane 1, so the clip there stays out although it covers second 3.
TEST(TimelineSelection, MarqueeTouchingAnEdgeSelectsNothingThere) {
  const Clip spanning = mediaClip(2, 2);
  const Clip starting = mediaClip(3, 1);
  TimelineState state(makeTimeline({videoTrack({spanning, starting}), videoTrack({mediaClip(0, 9)})}));
  state.setMarqueeState(MarqueeSelection{3, 3, 10, 69, {}});  // lane 0 is 69 points high
  state.applyMarqueeSelection();
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{spanning.id});
}

// Putting back a whole timeline must not ask for an undo step of its own, since this is how undo
// restores one. Ids of clips that are gone leave the selection and the anchor, while a preview
// that asks for a new track names no existing lane and so cannot go stale.
TEST(TimelineSelection, UndoRepairPrunesStaleIdsButKeepsNewTrackPreviews) {
  const Clip kept = mediaClip(0, 1);
  const Clip gone = mediaClip(2, 1);
  TimelineState state(makeTimeline({videoTrack({kept, gone})}));
  state.setSelectedClipIDs({kept.id, gone.id});
  state.setSelectionAnchorClipID(gone.id);
  state.setDropPreview(DropPreview{DropPreviewTarget::newTrack(Track::TrackType::video), 0, 1, CardKind::video, {}});
  int asked = 0;
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  state.replaceTimeline(makeTimeline({videoTrack({kept})}));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{kept.id});
  EXPECT_FALSE(state.selectionAnchorClipID().has_value());
  EXPECT_TRUE(state.dropPreview().has_value());
}

// Covers three answers about lanes: what a new one is called, where it goes, and which lane takes
// a clip that needs room.
TEST(TimelineTracks, CreationOrderNamesAndPlacement) {
  TimelineState state(Timeline{});
  state.addTrack(Track::TrackType::video);
  ASSERT_EQ(state.timeline().tracks.size(), 1);
  EXPECT_EQ(state.timeline().tracks[0].name, QStringLiteral("VIDEO 1"));

  Track text = makeTrack(Track::TrackType::text);
  // With lanes text, video, video, audio, a new lane goes after the last of its kind: text at 1,
  // video at 3, audio at 4.
  TimelineState ordered(makeTimeline({text, videoTrack(), videoTrack(), audioTrack()}));
  EXPECT_EQ(ordered.newTrackInsertionIndex(Track::TrackType::video), 3);
  EXPECT_EQ(ordered.newTrackInsertionIndex(Track::TrackType::text), 1);
  EXPECT_EQ(ordered.newTrackInsertionIndex(Track::TrackType::audio), 4);
  // In an order the user has changed, a new audio lane still goes to the very end, at 2 and not at
  // 1 behind the audio lane on top. A text lane goes to the top when there is none yet.
  TimelineState userOrder(makeTimeline({audioTrack(), videoTrack()}));
  EXPECT_EQ(userOrder.newTrackInsertionIndex(Track::TrackType::audio), 2);
  EXPECT_EQ(userOrder.newTrackInsertionIndex(Track::TrackType::text), 0);

  // The lane is taken from 0 to 4 and from 6 to 9. Two seconds at 4 fill the gap exactly and fit;
  // two seconds at 3 run into the first clip and need a new lane. The lock does not keep the lane
  // from being chosen here.
  Track busy = videoTrack({mediaClip(0, 4), mediaClip(6, 3)});
  busy.isLocked = true;
  // The adjustment lane stands first and is empty, yet it is passed over for ordinary video. It
  // still counts in the numbering, which is why the new lane is called VIDEO 3 and not VIDEO 2.
  Track adjustment = makeTrack(Track::TrackType::video, {}, TrackLaneRole::videoAdjustment);
  TimelineState placement(makeTimeline({adjustment, busy}));
  EXPECT_EQ(placement.trackForPlacement(Track::TrackType::video, 4, 2).id, busy.id);
  const Track created = placement.trackForPlacement(Track::TrackType::video, 3, 2);
  EXPECT_NE(created.id, busy.id);
  EXPECT_EQ(created.name, QStringLiteral("VIDEO 3"));
  // Without a start time the room is not checked, so even 100 seconds get the busy lane.
  EXPECT_EQ(placement.trackForPlacement(Track::TrackType::video, std::nullopt, 100).id, busy.id);
}

// The selection loses only the clip on the removed lane, and the anchor stays because its clip
// lives on the other one.
TEST(TimelineTracks, RemovalClearsWhatReferredToTheTrack) {
  const Clip here = mediaClip(0, 1);
  const Clip elsewhere = mediaClip(0, 1);
  Track removed = videoTrack({here});
  Track kept = videoTrack({elsewhere});
  TimelineState state(makeTimeline({removed, kept}));
  state.setSelectedClipIDs({here.id, elsewhere.id});
  state.setSelectionAnchorClipID(elsewhere.id);
  state.setEditingTrackNameID(removed.id);
  // The dragged clip is on the lane that stays, but a clip dragged along with it is on the lane
  // that goes. That alone must end the drag, or it would go on with a peer that no longer exists.
  state.setDragState(ClipDragState{
      elsewhere.id, kept.id, kept.id, {ClipDragKind::Move{0, kept.id}}, 0, {}, {}, {ClipPeer{here.id, removed.id, 0}}});
  state.removeTrack(removed.id);
  EXPECT_EQ(state.timeline().tracks.size(), 1);
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{elsewhere.id});
  EXPECT_EQ(state.selectionAnchorClipID(), elsewhere.id);
  EXPECT_FALSE(state.editingTrackNameID().has_value());
  EXPECT_FALSE(state.dragState().has_value());

  // A lock stops a lane from being removed, but muting and renaming still work on it.
  Track locked = videoTrack();
  locked.isLocked = true;
  TimelineState lockedState(makeTimeline({locked}));
  lockedState.removeTrack(locked.id);
  lockedState.toggleTrackMute(locked.id);
  // Renaming strips spaces and tabs at both ends and stops at a line break, so the trailing space
  // goes and the newline before it stays. A name of spaces alone is stripped to nothing and leaves
  // the old name in place.
  lockedState.renameTrack(locked.id, QStringLiteral(" \tName\n "));
  EXPECT_EQ(lockedState.timeline().tracks.size(), 1);
  EXPECT_TRUE(lockedState.timeline().tracks[0].isMuted);
  EXPECT_EQ(lockedState.timeline().tracks[0].name, QStringLiteral("Name\n"));
  lockedState.renameTrack(locked.id, QStringLiteral("   "));
  EXPECT_EQ(lockedState.timeline().tracks[0].name, QStringLiteral("Name\n"));
}

TEST(TimelineTracks, ReorderingMovesOnlyTheDraggedTrack) {
  const Track a = videoTrack();
  const Track b = videoTrack();
  const Track c = audioTrack();
  auto order = [](const TimelineState& s) {
    std::vector<QUuid> ids;
    for (const Track& t : s.timeline().tracks) ids.push_back(t.id);
    return ids;
  };
  TimelineState state(makeTimeline({a, b, c}));
  // The index is a gap between lanes as they stand before the move: 3 is the gap below the last of
  // three lanes, so a ends up last. An index past the end, such as 10, counts as the end.
  state.moveTrack(a.id, 3);
  EXPECT_EQ(order(state), (std::vector<QUuid>{b.id, c.id, a.id}));
  state.moveTrack(a.id, 0);
  state.moveTrack(a.id, 10);
  EXPECT_EQ(order(state), (std::vector<QUuid>{b.id, c.id, a.id}));
  int asked = 0;
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  // The lane c is at index 1 now, and the gaps 1 and 2 are those directly above and below it. Both
  // leave the order as it is, so no undo step may be asked for.
  state.moveTrack(c.id, 1);
  state.moveTrack(c.id, 2);
  EXPECT_EQ(asked, 0);

  // Lanes of 69 and 42 points.
  TimelineState lanes(makeTimeline({videoTrack(), audioTrack()}));
  // The gap changes at the middle of a lane. The first lane's middle is 34.5, so 34 gives 0 and 35
  // gives 1; the second's is 69 + 21 = 90, and a point exactly on it already counts as below.
  // Points past the last lane give the end.
  for (auto [y, index] : {std::pair{34.0, 0}, {35.0, 1}, {89.0, 1}, {90.0, 2}, {500.0, 2}}) {
    EXPECT_EQ(lanes.trackInsertionIndex(y), index) << y;
  }
  EXPECT_EQ(lanes.contentTop(2), 111);
}

// Each refused call breaks one condition and leaves the others met: the clip is not selected, the
// lane is of another kind, the lane is locked, or a time is infinite or not a number. None of them
// may ask for an undo step, and the final valid call asks exactly once.
TEST(TimelineClips, MoveCommandChecksSelectionKindsLocksAndTimes) {
  const Clip clip = mediaClip(0, 2);
  Track source = videoTrack({clip});
  Track audio = audioTrack();
  Track locked = videoTrack();
  locked.isLocked = true;
  Track target = videoTrack();
  TimelineState state(makeTimeline({source, audio, locked, target}));
  int asked = 0;
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  state.moveClip(clip.id, target.id, 0, 3);  // not selected
  state.setSelectedClipIDs({clip.id});
  state.moveClip(clip.id, audio.id, 0, 3);
  state.moveClip(clip.id, locked.id, 0, 3);
  state.moveClip(clip.id, target.id, 0, std::numeric_limits<double>::infinity());
  state.moveClip(clip.id, target.id, std::nan(""), 3);
  EXPECT_EQ(asked, 0);
  state.moveClip(clip.id, target.id, 0, 3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(state.timeline().tracks[3].clips[0].startTime, 3);
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{clip.id});
}

// Four ways in which a time that is not finite could reach the timeline: an update callback, an
// adjustment layer, a built clip that is committed, and a speed. NaN compares false with any
// number, so a plain range check can let it through; the whole timeline is compared to show that
// nothing got in.
TEST(TimelineClips, UpdateAndInsertRefuseNonFiniteTimes) {
  const Clip clip = mediaClip(0, 2);
  TimelineState state(makeTimeline({videoTrack({clip})}));
  const Timeline before = state.timeline();
  state.updateClip(clip.id, [](Clip& c) { c.duration = std::numeric_limits<double>::infinity(); });
  state.insertAdjustmentLayer(before.tracks[0].id, std::nan(""), 5);
  state.commitTimeline(TimelineState::insertingMediaClip(mediaClip(std::nan(""), 1), before.tracks[0].id, before));
  state.setModifiers({speedModifier(std::numeric_limits<double>::infinity())}, clip.id);
  EXPECT_EQ(state.timeline(), before);
}

TEST(TimelineClips, SpeedModifiersRetimeAndRipple) {
  const Clip fast = mediaClip(0, 10);
  const Clip later = mediaClip(10, 2);
  const Clip otherTrack = mediaClip(10, 2);
  TimelineState state(makeTimeline({videoTrack({fast, later}), videoTrack({otherTrack})}));
  // At double speed 10 seconds play in 5, and the clip behind moves from 10 to 5 to stay joined.
  // The clip on the other lane starts at 10 as well and must not move.
  state.setModifiers({speedModifier(2)}, fast.id);
  EXPECT_EQ(clipIn(state.timeline(), fast.id)->duration, 5);
  EXPECT_EQ(clipIn(state.timeline(), later.id)->startTime, 5);
  EXPECT_EQ(clipIn(state.timeline(), otherTrack.id)->startTime, 10);
  // A disabled modifier counts as normal speed, so the clip gets its full 10 seconds back and not
  // half or double of its present length.
  state.setModifiers({speedModifier(2, false)}, fast.id);
  EXPECT_EQ(clipIn(state.timeline(), fast.id)->duration, 10);
  // A speed of zero must not divide by zero: 10 seconds become 10000, which is what a speed of
  // 0.001 gives.
  state.setModifiers({speedModifier(0)}, fast.id);
  EXPECT_EQ(clipIn(state.timeline(), fast.id)->duration, 10000);

  // Disabled modifiers are skipped, and audio.speed counts as well as video.speed, so the factor
  // comes from the second entry.
  EXPECT_EQ(ClipRetiming::speedFactor({speedModifier(2, false), speedModifier(0.5, true, "audio.speed")}), 0.5);
  Modifier integerSpeed = speedModifier(1);
  integerSpeed.parameters.setValue(QStringLiteral("speed"), ModifierValue::makeInt(3));
  // The first enabled speed modifier decides. Its value is an integer and is not read as a speed,
  // so the factor is 1: neither its own 3 nor the 4 of the modifier after it.
  EXPECT_EQ(ClipRetiming::speedFactor({integerSpeed, speedModifier(4)}), 1);
}

TEST(TimelineClips, DeleteClearsTheSelectionOnlyWhenSomethingWentAway) {
  const Clip free = mediaClip(0, 2);
  const Clip next = mediaClip(2, 2);
  const Clip held = mediaClip(0, 2);
  Track open = videoTrack({free, next});
  open.transitions.append(transitionBetween(free, next, 0.5));
  Track locked = videoTrack({held});
  locked.isLocked = true;
  TimelineState state(makeTimeline({open, locked}));
  // The only selected clip is on a locked lane, so nothing is deleted and the selection must
  // survive.
  state.setSelectedClipIDs({held.id});
  state.deleteSelectedClips();
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{held.id});
  // One of the two clips can go, which is enough to clear the whole selection, including the
  // locked clip that stays. The transition goes too, since it has lost one of its clips.
  state.setSelectedClipIDs({held.id, free.id});
  state.deleteSelectedClips();
  EXPECT_TRUE(state.selectedClipIDs().isEmpty());
  EXPECT_EQ(state.timeline().tracks[0].clips.size(), 1);
  EXPECT_TRUE(state.timeline().tracks[0].transitions.isEmpty());
  EXPECT_EQ(state.timeline().tracks[1].clips.size(), 1);
}

// The clips lie end to end, with cuts at 3, 3.5 and 13.5, and b is only half a second long so that
// it limits the transition into it.
TEST(TimelineClips, TransitionsAreBoundedByTheirClips) {
  const Clip a = mediaClip(0, 3);
  const Clip b = mediaClip(3, 0.5);
  const Clip c = mediaClip(3.5, 10);
  const Clip d = mediaClip(13.5, 10);
  Track track = videoTrack({a, b, c, d});
  TimelineState state(makeTimeline({track, makeTrack(Track::TrackType::text, {})}));
  // Returns a copy, so the result stays usable after later edits. With no match it gives a default
  // transition, and the expectations fail on its values without reading past the list.
  auto stored = [&](const QUuid& from) {
    for (const auto& t : state.timeline().tracks[0].transitions) {
      if (t.fromClipID == from) return t;
    }
    return TimelineTransition{};
  };
  // One second is asked for, but the incoming clip lasts 0.5, so the transition is cut to 0.5.
  state.addOrEditTransition(track.id, a.id, b.id, TimelineTransitionKind::crossDissolve,
                            TimelineTransitionAlignment::centered, TimelineTransitionCurve::linear, 1, 0);
  EXPECT_EQ(stored(a.id).duration, 0.5);
  state.addOrEditTransition(track.id, c.id, d.id, TimelineTransitionKind::dipToBlack,
                            TimelineTransitionAlignment::centered, TimelineTransitionCurve::linear, 2, 2);
  EXPECT_EQ(stored(c.id).duration, 2);
  // The clips have room for the full 2 seconds, but the hold may not fill all of them: it is cut
  // from 2 to 1.6, four fifths of the duration.
  EXPECT_DOUBLE_EQ(stored(c.id).hold, 1.6);
  const QUuid id = stored(c.id).id;
  int asked = 0;
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  // The same request again is limited to the same values, so it must not cost an undo step or give
  // the transition a new id.
  state.addOrEditTransition(track.id, c.id, d.id, TimelineTransitionKind::dipToBlack,
                            TimelineTransitionAlignment::centered, TimelineTransitionCurve::linear, 2, 2);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(stored(c.id).id, id);
  // The clips are named in the wrong order, b before a. That is no cut, so the count stays at 2.
  state.addOrEditTransition(track.id, b.id, a.id, TimelineTransitionKind::wipe, TimelineTransitionAlignment::centered,
                            TimelineTransitionCurve::linear, 1, 0);
  EXPECT_EQ(state.timeline().tracks[0].transitions.size(), 2);
}

TEST(TimelineClips, TextClipsFindAFreeTextLane) {
  Track text = makeTrack(Track::TrackType::text);
  Clip existing = mediaClip(10, 5);
  existing.kind = ClipKind::text;
  text.clips.append(existing);
  TimelineState state(makeTimeline({text, videoTrack()}));
  // The lane is free until 10, and a clip that only touches the next one still fits, so no lane is
  // added. The new clip also becomes the selection.
  const QUuid touching = state.addTextClip(5, QStringLiteral("A"));
  EXPECT_EQ(state.timeline().tracks[0].clips.size(), 2);
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{touching});
  // At 8 the text would run into the clip at 10, so a new text lane is made right below the first.
  // The clip is named after the first line that is not empty, while the overlay keeps the text
  // whole with its leading line breaks.
  const QUuid overlapping = state.addTextClip(8, QStringLiteral("\n\nHello\nWorld"));
  ASSERT_EQ(state.timeline().tracks.size(), 3);
  EXPECT_EQ(state.timeline().tracks[1].name, QStringLiteral("TEXT 2"));
  EXPECT_EQ(clipIn(state.timeline(), overlapping)->name, QStringLiteral("Hello"));
  EXPECT_EQ(clipIn(state.timeline(), overlapping)->textOverlay->string, QStringLiteral("\n\nHello\nWorld"));
  const QUuid atZero = state.addTextClip(-3, QStringLiteral("x"));
  EXPECT_EQ(clipIn(state.timeline(), atZero)->startTime, 0);
}

// Lower indexes are in front. The locked lane at 0 is empty and would have room for both clips, so
// landing on lane 1 shows that it was skipped. The clip from 0 to 2 fits there; the one from 5 to
// 7 meets the clip from 4 to 8. Each clip is judged for itself: one without room does not hold
// back the other.
TEST(TimelineClips, BringToFrontSkipsLockedLanesAndKeepsClipsWithoutRoom) {
  const Clip moving = mediaClip(0, 2);
  const Clip blocked = mediaClip(5, 2);
  Track front = videoTrack({mediaClip(4, 4)});
  Track lockedFront = videoTrack();
  lockedFront.isLocked = true;
  Track back = videoTrack({moving, blocked});
  TimelineState state(makeTimeline({lockedFront, front, back}));
  state.setSelectedClipIDs({moving.id, blocked.id});
  state.moveSelectedClips(false);
  EXPECT_TRUE(trackHasClip(state.timeline().tracks[1], moving.id));
  EXPECT_TRUE(trackHasClip(state.timeline().tracks[2], blocked.id));  // no room in front: it stays
  EXPECT_TRUE(state.timeline().tracks[0].clips.isEmpty());
}

TEST(TimelineClips, CopyAudioAndTheEnabledToggle) {
  Clip source = mediaClip(2, 4);
  Clip::setBaseModifierValue(source.modifiers, Clip::kVolumeKindID, Clip::kVolumeParameter, 0.5);
  Track lockedFree = audioTrack();
  lockedFree.isLocked = true;
  TimelineState state(makeTimeline({videoTrack({source}), audioTrack({mediaClip(5, 4)}), lockedFree}));
  // The sound needs 2 to 6. The first audio lane is taken from 5 to 9 and the second is locked, so
  // a third is made. The source is muted, or the sound would play twice, and the copy takes over
  // its volume of 0.5 but not the mute.
  state.copyAudio(source.id);
  ASSERT_EQ(state.timeline().tracks.size(), 4);
  EXPECT_TRUE(clipIn(state.timeline(), source.id)->audioMuted);
  EXPECT_TRUE(state.timeline().tracks[2].clips.isEmpty());  // a locked lane is passed over
  const Track& created = state.timeline().tracks[3];
  EXPECT_EQ(created.name, QStringLiteral("AUDIO 3"));
  ASSERT_EQ(created.clips.size(), 1);
  EXPECT_EQ(created.clips[0].volume(), 0.5);
  EXPECT_FALSE(created.clips[0].audioMuted);

  const Clip a = mediaClip(0, 2);
  const Clip b = mediaClip(2, 2);
  Track joined = videoTrack({a, b});
  joined.transitions.append(transitionBetween(a, b, 0.5));
  const Timeline timeline = makeTimeline({joined});
  // Switching a clip off drops the transitions at its cuts, and switching it on again does not
  // bring them back.
  const Timeline disabled = TimelineState::togglingClipEnabled(timeline, 0, 1);
  EXPECT_TRUE(disabled.tracks[0].transitions.isEmpty());
  EXPECT_TRUE(TimelineState::togglingClipEnabled(disabled, 0, 1).tracks[0].transitions.isEmpty());
}

TEST(TimelineClips, TransitionOverlapTrimsBothClipsAroundACentredCut) {
  Clip outgoing = mediaClip(0, 4);
  Clip incoming = mediaClip(4, 4);
  Track track = videoTrack({outgoing, incoming});
  track.transitions.append(transitionBetween(outgoing, incoming, 1));
  TimelineState state(makeTimeline({track}));
  // Reports no known media length for either clip, so the overlap has to be made by trimming.
  const auto noLengths = [](const QUuid&) { return std::optional<double>(); };
  // A centred transition of 1 second needs half a second of footage on each side of the cut. The
  // outgoing clip gives up its last 0.5 and ends at 3.5; the incoming one starts 0.5 later in its
  // source and moves to 3.5 to stay joined, with 3.5 seconds left.
  state.createTransitionOverlap(outgoing.id, incoming.id, track.id, noLengths);
  const Clip* a = clipIn(state.timeline(), outgoing.id);
  const Clip* b = clipIn(state.timeline(), incoming.id);
  EXPECT_DOUBLE_EQ(a->duration, 3.5);
  EXPECT_DOUBLE_EQ(b->startTime, 3.5);
  EXPECT_DOUBLE_EQ(b->duration, 3.5);
  EXPECT_DOUBLE_EQ(b->sourceStartTime, 0.5);
  EXPECT_EQ(state.timeline().tracks[0].transitions.size(), 1);

  // Handles present now: nothing more to do.
  const Timeline after = state.timeline();
  // With 100 seconds of media there is footage after the outgoing clip's end, and the incoming one
  // already skips its first 0.5. A repeated call must therefore not trim a second time.
  state.createTransitionOverlap(outgoing.id, incoming.id, track.id, [](const QUuid&) { return 100.0; });
  EXPECT_EQ(state.timeline(), after);
}

// The pair shares a second of footage and so ends a second earlier: the clips after it on the lane come along,
// each as far from the one before as it was, and the picture shows no black where the pair used to end.
TEST(TimelineClips, TransitionOverlapLeavesNoGapBeforeTheClipsThatFollow) {
  Clip outgoing = mediaClip(0, 4);
  Clip incoming = mediaClip(4, 4);
  Clip next = mediaClip(8, 2);
  Clip apart = mediaClip(11, 2);  // a second of black before it, there from the start
  Clip elsewhere = mediaClip(20, 2);
  Track track = videoTrack({outgoing, incoming, next, apart});
  track.transitions.append(transitionBetween(outgoing, incoming, 1));
  track.transitions.append(transitionBetween(incoming, next, 0.5));
  TimelineState state(makeTimeline({track, videoTrack({elsewhere})}));
  state.createTransitionOverlap(outgoing.id, incoming.id, track.id,
                                [](const QUuid&) { return std::optional<double>(); });
  const Clip* b = clipIn(state.timeline(), incoming.id);
  // The outgoing clip ends at 3.5 and the incoming one lasts 3.5 from there, so the pair ends at 7
  // and not at 8. The checks and times below build on this, hence the assertion.
  ASSERT_DOUBLE_EQ(b->startTime + b->duration, 7);
  EXPECT_DOUBLE_EQ(clipIn(state.timeline(), next.id)->startTime, 7);
  EXPECT_DOUBLE_EQ(clipIn(state.timeline(), apart.id)->startTime, 10);
  EXPECT_DOUBLE_EQ(clipIn(state.timeline(), elsewhere.id)->startTime, 20) << "another lane stays where it is";
  // The join after the pair is still a join, so its transition stays.
  EXPECT_EQ(state.timeline().tracks[0].transitions.size(), 2);

  const RenderPlan plan = RenderPlanBuilder::build(state.timeline());
  // The times cover the end of the pair, the exact cut at 7, the inside and the end of the next
  // clip, which now runs from 7 to 9, and the clip that now starts at 10.
  for (const double t : {6.9, 7.0, 7.5, 8.9, 10.5}) {
    const RenderSegment* segment = plan.segmentAtTime(t);
    ASSERT_NE(segment, nullptr) << t;
    EXPECT_FALSE(segment->layers.isEmpty()) << "nothing shows at " << t << " s";
  }
  // A gap between clips is still a segment of the plan, only one without layers, so the pointer
  // must not be null here.
  const RenderSegment* gap = plan.segmentAtTime(9.5);
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->layers.size(), 0) << "the gap that was there stays";
}

// The trim command the handles, the keys and the agents share, by frames of the timeline's rate (24 fps): the edge
// goes from the frame it lies on, stops at a neighbour, at the media's first instant and a frame short of the
// other edge, and a locked lane refuses it.
TEST(TimelineTrims, AnEdgeMovesByFramesAsFarAsTheRulesLetIt) {
  const double frame = 1.0 / 24;
  const Clip before = mediaClip(0, 2);
  // The clip lies from 2 to 4, touching the one before it, with a second free behind it. Its
  // source starts at 1, so there is also one second of footage before its first frame.
  const Clip clip = mediaClip(2, 2).withSource(1, 2);
  const Clip after = mediaClip(5, 2);
  const EditOperations::TrimSource media{10.0, true};
  // The later end stops at 5, where the next clip starts, so 48 frames give the same 3 seconds as
  // 24. The start cannot go back at all, so that row returns false. Moving the start by 96 frames
  // would pass the end by 2 seconds; it stops at 4 less a frame, and the source start moves by the
  // same 2 seconds less a frame, from 1 to 3 less a frame.
  const struct {
    const char* name;
    ClipTrimEdge edge;
    int frames;
    bool changes;
    double start;
    double duration;
    double sourceStart;
  } cases[] = {
      {"the end a frame earlier", ClipTrimEdge::right, -1, true, 2, 2 - frame, 1},
      {"the end a second later", ClipTrimEdge::right, 24, true, 2, 3, 1},
      {"the end stops at the next clip", ClipTrimEdge::right, 48, true, 2, 3, 1},
      {"the start a frame later", ClipTrimEdge::left, 1, true, 2 + frame, 2 - frame, 1 + frame},
      {"the start stops at the clip before", ClipTrimEdge::left, -24, false, 2, 2, 1},
      {"the start a frame short of the end", ClipTrimEdge::left, 96, true, 4 - frame, frame, 3 - frame},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A new state for each row, since every row's numbers start from the untrimmed clip.
    TimelineState state(makeTimeline({videoTrack({before, clip, after})}));
    EXPECT_EQ(state.trimClipByFrames(clip.id, test.edge, test.frames, media), test.changes);
    const Clip* trimmed = clipIn(state.timeline(), clip.id);
    EXPECT_NEAR(trimmed->startTime, test.start, 1e-9);
    EXPECT_NEAR(trimmed->duration, test.duration, 1e-9);
    EXPECT_NEAR(trimmed->sourceStartTime, test.sourceStart, 1e-9);
  }

  // The clip's media starts a second before its in point: the start goes back that far and no farther.
  Timeline open = makeTimeline({videoTrack({clip})});
  TimelineState roomy(open);
  // No neighbour is in the way on this lane, so the media alone sets the limit: 48 frames would
  // bring the start to 0, but it stops at 1, where the source start reaches 0. A trim that gets
  // only part of the way still returns true.
  EXPECT_TRUE(roomy.trimClipByFrames(clip.id, ClipTrimEdge::left, -48, media));
  EXPECT_NEAR(clipIn(roomy.timeline(), clip.id)->startTime, 1, 1e-9);
  EXPECT_NEAR(clipIn(roomy.timeline(), clip.id)->sourceStartTime, 0, 1e-9);

  Track locked = videoTrack({clip});
  locked.isLocked = true;
  TimelineState refused(makeTimeline({locked}));
  EXPECT_FALSE(refused.trimClipByFrames(clip.id, ClipTrimEdge::right, -1, media));
  EXPECT_EQ(refused.timeline().tracks[0].clips[0], clip);
  // An id that is not on the timeline is refused with false, just like a locked lane.
  EXPECT_FALSE(refused.trimClip(QUuid::createUuid(), ClipTrimEdge::right, 1, media));
}

// A trim that pulls a clip away from its neighbour undoes their join, and the join's transition goes with it.
TEST(TimelineTrims, ATrimThatOpensAJoinDropsItsTransition) {
  const Clip a = mediaClip(0, 2);
  const Clip b = mediaClip(2, 2);
  Track track = videoTrack({a, b});
  track.transitions.append(transitionBetween(a, b, 0.5));
  TimelineState state(makeTimeline({track}));
  // One frame is enough to open a gap of 1/24 s at the cut. The trim itself is asserted, because a
  // refused one would leave the transition in place for another reason.
  ASSERT_TRUE(state.trimClipByFrames(a.id, ClipTrimEdge::right, -1, EditOperations::TrimSource{10.0, true}));
  EXPECT_TRUE(state.timeline().tracks[0].transitions.isEmpty());
}

// "Add Transition": the join nearest the playhead, only a selected clip's own joins while one is selected, never a
// locked or text lane's; the join gets the half-second dissolve once and becomes the transition being edited.
TEST(TimelineJoins, TheJoinNearestThePlayheadTakesTheDefaultDissolve) {
  const Clip a = mediaClip(0, 2);
  const Clip b = mediaClip(2, 2);
  const Clip c = mediaClip(4, 2);
  const Clip lockedA = mediaClip(0, 3);
  const Clip lockedB = mediaClip(3, 3);
  Track locked = videoTrack({lockedA, lockedB});
  locked.isLocked = true;
  const Track lane = videoTrack({a, b, c});
  TimelineState state(makeTimeline({locked, lane}));
  // From 3.2 the locked lane's cut at 3 is nearest, but it does not count. On the open lane the
  // cut at 4 is 0.8 away and the one at 2 is 1.2 away, so b to c is chosen.
  state.setPlayheadTime(3.2);
  auto chosen = state.transitionJunctionNearPlayhead();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->trackID, lane.id);
  EXPECT_EQ(chosen->junction.fromClipID, b.id);
  chosen = state.transitionJunctionNearPlayhead({a.id});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->junction.toClipID, b.id) << "the selected clip's own join, though farther";
  // With only a locked clip selected there is no answer at all: the search does not fall back to
  // the joins of other clips.
  EXPECT_FALSE(state.transitionJunctionNearPlayhead({lockedA.id}));

  state.editTransitionAt(lane.id, state.transitionJunctionNearPlayhead()->junction);
  ASSERT_EQ(state.timeline().tracks[1].transitions.size(), 1);
  const TimelineTransition added = state.timeline().tracks[1].transitions.first();
  EXPECT_EQ(added.kind, TimelineTransitionKind::crossDissolve);
  EXPECT_EQ(added.alignment, TimelineTransitionAlignment::centered);
  EXPECT_DOUBLE_EQ(added.duration, 0.5);
  ASSERT_TRUE(state.editingTransition());
  EXPECT_EQ(state.editingTransition()->fromClipID, b.id);
  // The join that has one keeps it.
  state.editTransitionAt(lane.id, state.transitionJunctionNearPlayhead()->junction);
  // The whole list is compared with the first result, so a second transition, a new id or reset
  // values would all fail here.
  EXPECT_EQ(state.timeline().tracks[1].transitions, TransitionList{added});
}

// Every clip and transition edit on a locked lane is refused before the editor is asked for an undo
// step; the same command on the lane unlocked does change it, so each row really reaches the lane.
TEST(TimelineClips, LockedLaneRefusesClipAndTransitionEdits) {
  // Two joined pairs with a gap between them: the cut at 4 has a transition to edit or remove, the
  // cut at 14 has none to begin with, and the lane is free from 18 on for the clips that are
  // moved, pasted or added.
  const Clip a = mediaClip(0, 4);
  const Clip b = mediaClip(4, 4);
  const Clip c = mediaClip(10, 4);
  const Clip d = mediaClip(14, 4);
  Track lane = videoTrack({a, b, c, d});
  lane.transitions.append(transitionBetween(a, b, 1));
  const auto noLengths = [](const QUuid&) { return std::optional<double>(); };
  // The rows name clips and the lane by id. Both states of a row are built from the same lane, so
  // the ids fit the locked and the unlocked run alike.
  const struct {
    const char* name;
    std::function<void(TimelineState&)> run;
  } cases[] = {
      {"add a transition at a cut",
       [&](TimelineState& s) {
         s.addOrEditTransition(lane.id, c.id, d.id, TimelineTransitionKind::crossDissolve,
                               TimelineTransitionAlignment::centered, TimelineTransitionCurve::linear, 1, 0);
       }},
      {"edit a transition",
       [&](TimelineState& s) {
         // Kind, alignment, curve and duration all differ from the stored transition; a request
         // equal to it would change nothing on the unlocked lane either.
         s.addOrEditTransition(lane.id, a.id, b.id, TimelineTransitionKind::wipe,
                               TimelineTransitionAlignment::startsOnCut, TimelineTransitionCurve::easeInOut, 2, 0);
       }},
      {"remove a transition",
       [&](TimelineState& s) {
         // This function returns a new timeline and does not touch the state, so the edit only
         // counts once it is committed. The same goes for the media clip in the last row.
         s.commitTimeline(TimelineState::removingTransition(s.timeline(), lane.id, a.id, b.id));
       }},
      {"create a transition overlap",
       [&](TimelineState& s) { s.createTransitionOverlap(a.id, b.id, lane.id, noLengths); }},
      {"split at the playhead",
       [&](TimelineState& s) {
         // The playhead must lie inside the selected clip, here at 1 in the clip from 0 to 4, or
         // there would be nothing to split.
         s.setSelectedClipIDs({a.id});
         s.setPlayheadTime(1);
         s.splitSelectedClipsAtPlayhead();
       }},
      {"move along the lane",
       [&](TimelineState& s) {
         s.setSelectedClipIDs({d.id});
         s.moveClip(d.id, lane.id, 14, 20);
       }},
      {"delete",
       [&](TimelineState& s) {
         s.setSelectedClipIDs({c.id});
         s.deleteSelectedClips();
       }},
      {"paste",
       [&](TimelineState& s) {
         s.setSelectedClipIDs({d.id});
         s.copySelectedClips();
         // The copied clip is 4 seconds long and fits at 30, so on the locked lane it is the lock
         // that refuses the paste and not a lack of room.
         s.setPlayheadTime(30);
         s.pasteClipboard();
       }},
      {"add a media clip",
       [&](TimelineState& s) {
         s.commitTimeline(TimelineState::insertingMediaClip(mediaClip(20, 2), lane.id, s.timeline()));
       }},
  };
  for (const auto& row : cases) {
    for (const bool locked : {true, false}) {
      Track track = lane;
      track.isLocked = locked;
      TimelineState state(makeTimeline({track}));
      int asked = 0;
      state.onWillMutate = [&] {
        ++asked;
        return true;
      };
      // Taken before the row runs. Selection, playhead and clipboard are not part of this
      // comparison, so a row may set them freely.
      const Timeline before = state.timeline();
      row.run(state);
      if (locked) {
        EXPECT_EQ(state.timeline(), before) << row.name;
        EXPECT_EQ(asked, 0) << row.name;
      } else {
        // Guards the row itself: a command that does nothing even without the lock would pass the
        // locked half for the wrong reason.
        EXPECT_NE(state.timeline(), before) << row.name << " (unlocked)";
      }
    }
  }
}

TEST(TimelineClipboard, PasteAtThePlayheadAndDuplicateAfterTheSelection) {
  const Clip a = mediaClip(1, 2);
  const Clip b = mediaClip(2, 2);
  Track top = videoTrack({a});
  Track bottom = videoTrack({b});
  TimelineState state(makeTimeline({top, bottom}));
  state.setSelectedClipIDs({a.id, b.id});
  state.setPlayheadTime(7);
  // The selection runs from 1 to 4, so the copies move by 3 seconds: from 1 to 4 and from 2 to 5.
  // The playhead at 7 plays no part and does not move. The copies become the selection.
  state.duplicateSelectedClips();
  EXPECT_EQ(state.playheadTime(), 7);
  ASSERT_EQ(state.selectedClipIDs().size(), 2);
  for (const QUuid& id : state.selectedClipIDs()) {
    const Clip* copy = clipIn(state.timeline(), id);
    EXPECT_TRUE(copy->startTime == 4 || copy->startTime == 5);  // after the latest end, offsets kept
  }

  state.setSelectedClipIDs({a.id});
  state.copySelectedClips();
  state.setPlayheadTime(1);  // onto the original: no room
  // A paste that finds no room must not touch the selection either.
  const QSet<QUuid> before = state.selectedClipIDs();
  state.pasteClipboard();
  EXPECT_EQ(state.selectedClipIDs(), before);
  state.toggleTrackLock(top.id);
  state.setPlayheadTime(20);
  state.pasteClipboard();
  // The two clips are the original and its duplicate from above. A paste into the locked lane
  // would make three.
  EXPECT_EQ(state.timeline().tracks[0].clips.size(), 2);
}

TEST(TimelineDrop, PreviewFindsRoomOrAsksForANewTrack) {
  const Track video = videoTrack({mediaClip(0, 5), mediaClip(8, 4)});
  const Track audio = audioTrack();
  TimelineState state(makeTimeline({video, audio}));
  state.layout().setShowRulers(false);
  // Six seconds at 4 do not fit, but part of them is free: the gap from 5 to 8. The preview moves
  // its start to 5 and shortens to 3 to fill it.
  auto preview = state.dropPreview(CardKind::video, std::nullopt, 6, 4, 10);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->target, DropPreviewTarget::existingTrack(video.id));
  EXPECT_EQ(preview->startTime, 5);
  EXPECT_EQ(preview->duration, 3);
  // An image has no length of its own, so zero becomes 5 seconds. An image cannot go on the audio
  // lane under the pointer, so the video lane takes it at 12, just behind its last clip.
  preview = state.dropPreview(CardKind::image, std::nullopt, 0, 12, 100);  // over the audio lane
  EXPECT_EQ(preview->target, DropPreviewTarget::existingTrack(video.id));
  EXPECT_EQ(preview->startTime, 12);
  EXPECT_EQ(preview->duration, 5);
  // A length that is not a number also becomes 5 seconds, and a negative start becomes 0. The
  // range from 0 to 5 is covered in full by the first clip, so a new lane is asked for.
  preview = state.dropPreview(CardKind::image, std::nullopt, std::nan(""), -1, 100);
  EXPECT_EQ(preview->target, DropPreviewTarget::newTrack(Track::TrackType::video));
  EXPECT_EQ(preview->startTime, 0);
  EXPECT_EQ(preview->duration, 5);
  // From 1 to 3 lies wholly under the first clip. There is no free part to shorten to, unlike in
  // the first case.
  preview = state.dropPreview(CardKind::image, std::nullopt, 2, 1, 10);
  EXPECT_EQ(preview->target, DropPreviewTarget::newTrack(Track::TrackType::video));
  // Sticky notes have no place on a timeline, so there is no preview and not even a new lane.
  EXPECT_FALSE(state.dropPreview(CardKind::stickyNote, std::nullopt, 2, 1, 10).has_value());

  // A height always finds a lane here: with the rulers shown, 10 still gives the first one, and
  // 1000, far below the lanes, gives the last.
  state.layout().setShowRulers(true);
  EXPECT_EQ(state.trackID(10), video.id);
  EXPECT_EQ(state.trackID(1000), audio.id);
}

// A drop lands as a moved clip does: an edge near a snap target takes it, anything else the nearest frame
// (24 frames per second here, 100 points per second, so 8 points of snap reach are 0.08 s).
TEST(TimelineDrop, DropsLandOnSnapTargetsOrOnFrames) {
  const Clip first = mediaClip(0, 2);
  const Clip later = mediaClip(5.5, 2);
  TimelineState state(makeTimeline({videoTrack({first, later}), audioTrack()}));
  state.layout().setShowRulers(false);
  // The expected values below hold only at this frame rate and scale, so both are asserted first.
  ASSERT_EQ(state.timeline().settings.frameRate, FrameRate::fps24);
  ASSERT_EQ(state.layout().pixelsPerSecond(), 100);
  state.setPlayheadTime(9);
  // All three numbers are seconds: where the pointer is, how long the dropped clip is and where it
  // should start.
  struct Case {
    const char* name;
    double pointer;
    double duration;
    double start;
  };
  // Either edge may snap. In the fourth row the start at 4.46 is near nothing, but the end at 5.46
  // is 0.04 from the clip at 5.5, so the start becomes 4.5. In the last row 3.3 s is 79.2 frames,
  // which rounds to 79.
  const Case cases[] = {
      {"12 points right of 0 is 2.88 frames: the third frame", 0.12, 1, 3.0 / 24},
      {"4 points after a clip's end: on its end, no gap", 2.04, 1, 2},
      {"4 points before a clip's start: on it", 1.96, 1, 2},
      {"the end edge 4 points short of the next clip: against it", 4.46, 1, 4.5},
      {"near the playhead", 9.05, 1, 9},
      {"far from every target: the nearest frame", 3.3, 1, 79.0 / 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double start = state.dropStartTime(c.pointer, c.duration, 10);
    EXPECT_NEAR(start, c.start, 1e-9);
    // The preview must keep the start it is given, even where the lane is taken, as in the first
    // row, which lies under the clip from 0 to 2.
    const std::optional<DropPreview> preview = state.dropPreview(CardKind::video, std::nullopt, c.duration, start, 10);
    ASSERT_TRUE(preview.has_value());
    EXPECT_NEAR(preview->startTime, c.start, 1e-9);
  }
  // With snapping off only the frames remain.
  state.setSnapEnabled(false);
  // The clip's end at 2 no longer attracts: 2.04 s is 48.96 frames and goes to frame 49, a little
  // after the clip. A pointer before the start still gives 0.
  EXPECT_NEAR(state.dropStartTime(2.04, 1, 10), 49.0 / 24, 1e-9);
  EXPECT_NEAR(state.dropStartTime(-3, 1, 10), 0, 1e-9);
}

TEST(TimelineDrop, LanesAndExternalDropSession) {
  TimelineState state(makeTimeline({videoTrack(), audioTrack()}));
  // The lane that does not exist yet gets its own frame between the video and the audio lane. It
  // is as high as a video lane, so the audio lane moves down from 69 to 138.
  const auto frames = state.dropPreviewTrackFrames(DropPreviewTarget::newTrack(Track::TrackType::video));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].target, DropPreviewTarget::newTrack(Track::TrackType::video));
  EXPECT_EQ(frames[1].contentY, 69);
  EXPECT_EQ(frames[2].contentY, 138);
  EXPECT_EQ(frames[2].height, 42);
  TimelineState empty(Timeline{});
  // An empty timeline has no frames until a new lane is previewed, which then gets the only one.
  EXPECT_TRUE(empty.dropPreviewTrackFrames().empty());
  EXPECT_EQ(empty.dropPreviewTrackFrames(DropPreviewTarget::newTrack(Track::TrackType::audio)).size(), 1u);
  EXPECT_FALSE(state.dropPreviewTrackFrame(DropPreviewTarget::existingTrack(QUuid::createUuid())).has_value());

  const QUuid first = state.beginExternalDrop(QPointF(1, 2));
  EXPECT_TRUE(state.isCurrentExternalDrop(first));
  // A new drop takes the place of the one before, so late work for the first can see from its id
  // that it no longer counts, even though both began at the same point.
  const QUuid second = state.beginExternalDrop(QPointF(1, 2));
  EXPECT_FALSE(state.isCurrentExternalDrop(first));
  // Once a drop is marked complete its id is no longer current, although no other drop has begun.
  state.setExternalDropDidComplete(true);
  EXPECT_FALSE(state.isCurrentExternalDrop(second));
  // The reset leaves the completed mark standing, and while it stands the session does not report
  // itself idle.
  state.resetExternalDrop();
  EXPECT_FALSE(state.isExternalDropIdle());
  EXPECT_TRUE(state.externalDropDidComplete());
}

}  // namespace
}  // namespace vorn
