/*
 * Exercises voice-over recording on two levels. Table tests feed the lane planner track lists and
 * compare the lane it reuses or creates; the fixture tests then run whole takes through an editor.
 * A take begins at the playhead, gets a placeholder on a lane, is fed tone by the test through a
 * shared audio source, and ends with a callback that carries the placed clip's id or nothing. The
 * tests move the scheduler on by hand to let loading, counting in and finishing go ahead, so an
 * outcome is checked after that step.
 */
#include "editor/EditorStateFixture.h"
#include "editor/TimelineVoiceOverSession.h"
#include "editor/voiceover/VoiceOverLanePlanner.h"
#include "media/ManualAudioSource.h"
#include "support/ModelBuilders.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <variant>

namespace vorn::test {
namespace {

using VoPhase = TimelineVoiceOverSession::Phase;
namespace Planner = VoiceOverLanePlanner;

// Each pair is a start and a duration, not a start and an end: {10, 4} fills 10 s to 14 s.
Track plannerTrack(const QString& name, Track::TrackType type = Track::TrackType::audio,
                   std::initializer_list<std::pair<double, double>> clips = {}) {
  Track track = test::trackOf(type).named(name);
  for (const auto& [start, duration] : clips) track.clips.append(test::clipAt(start, duration).withSource(0, 0));
  return track;
}

TEST(VoiceOverLanePlanner, ReadsLaneNumbersFromNames) {
  // The bare name counts as lane 1, case and outer whitespace don't matter, and the space before
  // the digits may be missing. A plus sign must touch its digits, so "+3" gives 3 while "+ 3"
  // gives nothing. Zero, negative numbers and trailing text give nothing, and neither does the
  // twenty-digit number, which is too large for a 64-bit integer.
  const struct {
    const char* name;
    std::optional<int> number;
  } cases[] = {
      {"Voice Over", 1},       {"voice over", 1},
      {"  Voice Over 3  ", 3}, {"Voice Over3", 3},
      {"VOICE OVER +3", 3},    {"Voice Over\t7", 7},
      {"Voice Over 0", {}},    {"Voice Over -2", {}},
      {"Voice Over 3a", {}},   {"Voice Over extra", {}},
      {"Voice-Over 2", {}},    {"VoiceOver", {}},
      {"Voice Ove", {}},       {"", {}},
      {"Voice Over 2\n", 2},   {"Voice Over 99999999999999999999", {}},
      {"Voice Over + 3", {}},  {"Voice Over 3 4", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Planner::laneNumber(QString::fromUtf8(c.name)), c.number) << c.name;
  }
}

TEST(VoiceOverLanePlanner, PlansReuseOrCreation) {
  Track video = plannerTrack(QStringLiteral("VIDEO 1"), Track::TrackType::video);
  Track music = plannerTrack(QStringLiteral("Music"));
  Track busyOne = plannerTrack(QStringLiteral("Voice Over"), Track::TrackType::audio, {{0, 20}});
  Track freeThree = plannerTrack(QStringLiteral("Voice Over 3"));
  // Fills 5 s to 15 s, so the span from 6 to 8 in "both busy" collides with this lane as well as
  // with lane 1.
  Track busyThree = plannerTrack(QStringLiteral("Voice Over 3"), Track::TrackType::audio, {{5, 10}});
  Track lockedEmpty = plannerTrack(QStringLiteral("Voice Over"));
  // A locked lane can't be reused even when it is empty, but its number stays taken, so the plan
  // expects lane 2.
  lockedEmpty.isLocked = true;
  Track adjustment = plannerTrack(QStringLiteral("Voice Over"));
  // An adjustment lane is neither reused nor counted: the plan still creates lane 1, although a
  // track of that name exists. The same holds for the video track below.
  adjustment.laneRole = TrackLaneRole::audioAdjustment;
  Track videoNamed = plannerTrack(QStringLiteral("Voice Over"), Track::TrackType::video);
  Track firstOne = plannerTrack(QStringLiteral("Voice Over"));
  // Reads as lane 1 just like the track before it. With two free lanes of one number, the earlier
  // one in the list is reused.
  Track secondOne = plannerTrack(QStringLiteral("voice over 1"));
  // Serves the edge cases of overlap. The clip holds its start but not its end: an instant at 10
  // collides and one at 14 is free, while a span starting at 13.9 still overlaps by 0.1 s.
  Track tenToFourteen = plannerTrack(QStringLiteral("Voice Over"), Track::TrackType::audio, {{10, 4}});

  // A Create plan holds the lane's name, its number and the track index to insert at. In "both
  // busy" lanes 1 and 3 are occupied, so the gap at 2 is filled, and index 2 puts the new lane
  // right after lane 1 and ahead of the music.
  const struct {
    const char* what;
    QList<Track> tracks;
    double start, end;
    Planner::Plan plan;
  } cases[] = {
      {"no tracks", {}, 0, 0, Planner::Create{QStringLiteral("Voice Over"), 1, 0}},
      {"before the music", {video, music}, 0, 0, Planner::Create{QStringLiteral("Voice Over"), 1, 1}},
      {"no audio goes last", {video}, 0, 0, Planner::Create{QStringLiteral("Voice Over"), 1, 1}},
      {"free lane 3", {busyOne, freeThree}, 2, 6, Planner::Reuse{freeThree.id}},
      {"both busy", {video, busyOne, music, busyThree}, 6, 8, Planner::Create{QStringLiteral("Voice Over 2"), 2, 2}},
      {"locked empty lane", {video, lockedEmpty}, 0, 0, Planner::Create{QStringLiteral("Voice Over 2"), 2, 2}},
      {"adjustment lane", {video, adjustment}, 0, 0, Planner::Create{QStringLiteral("Voice Over"), 1, 1}},
      {"video lane", {videoNamed, music}, 0, 0, Planner::Create{QStringLiteral("Voice Over"), 1, 1}},
      {"same number", {firstOne, secondOne}, 0, 0, Planner::Reuse{firstOne.id}},
      {"touching span", {tenToFourteen}, 14, 18, Planner::Reuse{tenToFourteen.id}},
      {"overlapping span", {tenToFourteen}, 13.9, 18, Planner::Create{QStringLiteral("Voice Over 2"), 2, 1}},
      {"instant at the end", {tenToFourteen}, 14, 14, Planner::Reuse{tenToFourteen.id}},
      {"instant at the start", {tenToFourteen}, 10, 10, Planner::Create{QStringLiteral("Voice Over 2"), 2, 1}},
      {"backwards span is its start", {tenToFourteen}, 12, 1, Planner::Create{QStringLiteral("Voice Over 2"), 2, 1}},
      {"ends where the take starts", {video, tenToFourteen}, 14, 20, Planner::Reuse{tenToFourteen.id}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Planner::plan(c.tracks, c.start, c.end), c.plan) << c.what;
  }
}

// The sample project open in a saved editor whose takes come from a source the test feeds.
class TimelineVoiceOver : public EditorStateFixture {
 protected:
  // Pass false for a project that has no bundle on disk; the stub then describes it as unsaved.
  EditorState& open(bool saved = true) {
    const Project project = sampleProject();
    // A test may open the editor more than once, and a bundle that is already there is kept for
    // the next opening.
    if (saved && !QFileInfo::exists(bundlePath)) writeBundle(project);
    EditorState::Environment env = environment();
    // Hands the editor the same source object the test holds, so tone pushed or a failure set by
    // the test reaches the running take.
    env.microphoneSource = [this] { return source; };
    editor = std::make_unique<EditorState>(stubFor(project, saved), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(3000ms);
    return *editor;
  }
  TimelineVoiceOverSession& session() { return editor->voiceOverSession(); }
  TimelineState& timeline() { return editor->timelineState(); }
  QString toastText() const { return editor->transientMessage() ? editor->transientMessage()->text : QString(); }
  // The pointer is to an element of the timeline's track list. Look the lane up again after an
  // edit, as a changed list can move or drop its elements.
  const Track* lane(const QString& name) {
    for (const Track& track : timeline().timeline().tracks) {
      if (track.name == name) return &track;
    }
    return nullptr;
  }
  // Records `seconds` of audio at `at` and stops; answers the placed clip.
  std::optional<QUuid> take(double at, double seconds) {
    // The playhead has to be set first, because the take starts where it stands.
    timeline().setPlayheadTime(at);
    // The argument is the count-in. Zero skips it, so the session is recording as soon as the call
    // returns.
    session().beginTake(0);
    EXPECT_EQ(session().phase(), VoPhase::recording);
    if (seconds > 0) source->pushTone(PcmAudioFormat{48000, 1}, seconds);
    std::optional<QUuid> placed;
    // Tells a callback that brought no clip from a callback that was not called at all; `placed`
    // is empty in both cases.
    bool answered = false;
    session().finish([&](std::optional<QUuid> clip) {
      placed = clip;
      answered = true;
    });
    scheduler->advance(1000ms);
    EXPECT_TRUE(answered);
    EXPECT_EQ(session().phase(), VoPhase::idle);
    return placed;
  }
  // Counts over all tracks, so a clip that landed on an unexpected lane is noticed too.
  qsizetype clipCount() {
    qsizetype count = 0;
    for (const Track& track : timeline().timeline().tracks) count += track.clips.size();
    return count;
  }
  const Clip* clip(const QUuid& id) {
    for (const Track& track : timeline().timeline().tracks) {
      for (const Clip& c : track.clips) {
        if (c.id == id) return &c;
      }
    }
    return nullptr;
  }

  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
};

// Follows one take from placeholder to clip, then checks that the lane, the clip and the asset
// disappear together.
TEST_F(TimelineVoiceOver, ATakeLandsOnANewLaneAsOneUndoStep) {
  open();
  const qsizetype assets = editor->fullProject().assets.size();
  const qsizetype tracks = timeline().timeline().tracks.size();
  timeline().setPlayheadTime(12.5);
  session().beginTake(0);
  ASSERT_EQ(session().phase(), VoPhase::recording);
  // The placeholder names the take and starts at the playhead on a lane put there for the take only.
  ASSERT_TRUE(timeline().voiceOverRecording());
  EXPECT_EQ(timeline().voiceOverRecording()->name, QStringLiteral("VO_take-01"));
  EXPECT_EQ(timeline().voiceOverRecording()->startTime, 12.5);
  ASSERT_TRUE(lane(QStringLiteral("Voice Over")));
  // The lane is already in the timeline here, yet it must not show in the undo history until the
  // take is placed.
  EXPECT_TRUE(editor->historyStore().undoLabels().isEmpty());
  source->pushTone(PcmAudioFormat{48000, 1}, 4.0);
  std::optional<QUuid> placed;
  session().finish([&](std::optional<QUuid> clipID) { placed = clipID; });
  scheduler->advance(1000ms);
  ASSERT_TRUE(placed);
  const Clip* placedClip = clip(*placed);
  ASSERT_TRUE(placedClip);
  EXPECT_EQ(placedClip->name, QStringLiteral("VO_take-01"));
  EXPECT_DOUBLE_EQ(placedClip->startTime, 12.5);
  // The start is the playhead's exact value, while the length comes from the recorded audio and
  // gets 50 ms of slack.
  EXPECT_NEAR(placedClip->duration, 4.0, 0.05);
  ASSERT_TRUE(lane(QStringLiteral("Voice Over")));
  EXPECT_EQ(lane(QStringLiteral("Voice Over"))->clips.size(), 1);
  EXPECT_EQ(editor->fullProject().assets.size(), assets + 1);
  EXPECT_EQ(editor->fullProject().assets.last().name, QStringLiteral("VO_take-01"));
  EXPECT_FALSE(timeline().voiceOverRecording());

  // One undo has to be enough. If the lane or the asset had been a step of its own, one of the
  // counts below would still be off.
  editor->undo();
  EXPECT_EQ(timeline().timeline().tracks.size(), tracks);
  EXPECT_FALSE(lane(QStringLiteral("Voice Over")));
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
}

// Lane numbers and take numbers run separately: the third take goes back to lane 1 but is still
// named VO_take-03.
TEST_F(TimelineVoiceOver, LaterTakesReuseFreeStretchesAndNumberNewLanes) {
  open();
  // Fills 12.5 s to 16.5 s, so the take at 13.0 falls inside it and the one at 30.0 lies clear of
  // it.
  ASSERT_TRUE(take(12.5, 4.0));
  // Over the first take: a second lane.
  const std::optional<QUuid> over = take(13.0, 1.0);
  ASSERT_TRUE(over);
  ASSERT_TRUE(lane(QStringLiteral("Voice Over 2")));
  // value(0) gives a default clip when the list is empty, so a missing clip fails the comparison
  // instead of reading out of bounds.
  EXPECT_EQ(lane(QStringLiteral("Voice Over 2"))->clips.value(0).id, *over);
  EXPECT_EQ(clip(*over)->name, QStringLiteral("VO_take-02"));
  // After it, on a free stretch: the first lane again.
  const std::optional<QUuid> after = take(30.0, 1.0);
  ASSERT_TRUE(after);
  EXPECT_EQ(lane(QStringLiteral("Voice Over"))->clips.size(), 2);
  EXPECT_EQ(clip(*after)->name, QStringLiteral("VO_take-03"));
}

// The lane is settled twice: at the start for the playhead's instant, and at the end for the real
// length of the take.
TEST_F(TimelineVoiceOver, ATakeOverlappingALaterClipMovesToAnotherLane) {
  open();
  ASSERT_TRUE(take(20.0, 2.0));
  // Free at its first instant, but the take runs into the clip at 20 s.
  timeline().setPlayheadTime(18.0);
  session().beginTake(0);
  ASSERT_EQ(session().phase(), VoPhase::recording);
  // The existing clip fills 20 s to 22 s, so at 18 s the first lane is still free and holds the
  // placeholder.
  EXPECT_EQ(timeline().voiceOverRecording()->trackID, lane(QStringLiteral("Voice Over"))->id);
  // Three seconds from 18 s reach 21 s, one second into the existing clip, which rules the first
  // lane out when the take is placed.
  source->pushTone(PcmAudioFormat{48000, 1}, 3.0);
  std::optional<QUuid> placed;
  session().finish([&](std::optional<QUuid> clipID) { placed = clipID; });
  scheduler->advance(1000ms);
  ASSERT_TRUE(placed);
  ASSERT_TRUE(lane(QStringLiteral("Voice Over 2")));
  EXPECT_EQ(lane(QStringLiteral("Voice Over 2"))->clips.value(0).id, *placed);
}

TEST_F(TimelineVoiceOver, TakesThatCannotBePlacedAddNothing) {
  const struct {
    const char* what;
    bool readOnly;
    double seconds;
    QString message;
  } cases[] = {
      {"empty take", false, 0, QStringLiteral("The voice-over take didn't record any audio, so nothing was added.")},
      {"read-only", true, 1.0, QStringLiteral("Couldn't place the voice-over take on the timeline.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    const qsizetype assets = editor->fullProject().assets.size();
    const qsizetype clips = clipCount();
    timeline().setPlayheadTime(2.0);
    session().beginTake(0);
    ASSERT_EQ(session().phase(), VoPhase::recording);
    // The mode changes after recording has begun, so it is the placing of the take that is refused
    // and not its start.
    if (c.readOnly) editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
    if (c.seconds > 0) source->pushTone(PcmAudioFormat{48000, 1}, c.seconds);
    // Starts with an id of its own, so the check below passes just when the callback ran and
    // brought no clip.
    std::optional<QUuid> placed = QUuid::createUuid();
    session().finish([&](std::optional<QUuid> clipID) { placed = clipID; });
    scheduler->advance(1000ms);
    EXPECT_FALSE(placed);
    EXPECT_EQ(session().phase(), VoPhase::idle);
    EXPECT_EQ(toastText(), c.message);
    EXPECT_EQ(editor->fullProject().assets.size(), assets);
    EXPECT_EQ(clipCount(), clips);
    // Drops this editor so that the next case opens a new one over the same bundle.
    editor.reset();
  }
}

TEST_F(TimelineVoiceOver, AnUnsavedProjectIsRefusedWithoutAFolder) {
  open(false);
  // An accepted take with a count-in would be in the counting phase now. Idle right after the call
  // shows that the refusal comes before the count-in.
  session().beginTake(3);
  EXPECT_EQ(session().phase(), VoPhase::idle);
  EXPECT_EQ(toastText(),
            QStringLiteral("Save the project before recording a voice-over — the take needs somewhere to live."));
  EXPECT_FALSE(QFileInfo::exists(QDir(bundlePath).filePath(QStringLiteral("assets"))));
}

// No input device: the count-in ends with the reason in the window, not with nothing.
TEST_F(TimelineVoiceOver, AnInputThatCannotBeOpenedIsSaidInTheWindow) {
  open();
  const qsizetype tracks = timeline().timeline().tracks.size();
  // Set before the take begins, so that the source fails when the session tries to start it.
  source->startFailure = RecordingError{RecordingError::Kind::engineStartFailed,
                                        AudioError{QStringLiteral("studio.vorn.audio"), 1,
                                                   QStringLiteral("there is no audio input device")}};
  session().beginTake(2);
  // Moves past the count-in of 2, after which the input is opened and the failure comes out.
  scheduler->advance(3000ms);
  EXPECT_EQ(session().phase(), VoPhase::idle);
  EXPECT_EQ(toastText(),
            QStringLiteral("The selected input could not be opened. Choose a different device, or reconnect it."));
  ASSERT_TRUE(editor->transientMessage());
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::error);
  EXPECT_EQ(timeline().timeline().tracks.size(), tracks);
  // With the input back the next take records, and no old failure is said again.
  source->startFailure.reset();
  // Clears the old message, so the empty text checked at the end shows that the new take brought
  // none back.
  editor->dismissTransientMessage();
  session().beginTake(0);
  EXPECT_EQ(session().phase(), VoPhase::recording);
  session().cancel();
  EXPECT_EQ(toastText(), QString());
}

TEST_F(TimelineVoiceOver, CancellingLeavesNoLaneBehind) {
  open();
  const qsizetype tracks = timeline().timeline().tracks.size();
  // While counting in the timeline is untouched.
  session().beginTake(3);
  ASSERT_EQ(session().phase(), VoPhase::countingIn);
  EXPECT_EQ(timeline().timeline().tracks.size(), tracks);
  session().cancel();
  EXPECT_EQ(session().phase(), VoPhase::idle);
  EXPECT_EQ(timeline().timeline().tracks.size(), tracks);
  EXPECT_FALSE(timeline().voiceOverRecording());

  // While recording, the take's own lane goes, and with it its selection.
  session().beginTake(0);
  ASSERT_EQ(session().phase(), VoPhase::recording);
  const Track* provisional = lane(QStringLiteral("Voice Over"));
  ASSERT_TRUE(provisional);
  // Selects the lane that is about to vanish; a selection left on it would name a track that no
  // longer exists.
  timeline().setSelectedTrackID(provisional->id);
  session().cancel();
  EXPECT_EQ(session().phase(), VoPhase::idle);
  EXPECT_EQ(timeline().timeline().tracks.size(), tracks);
  EXPECT_FALSE(timeline().selectedTrackID());
  EXPECT_FALSE(timeline().voiceOverRecording());
  // Covers both cancels above: a lane that came and went must leave nothing to undo.
  EXPECT_TRUE(editor->historyStore().undoLabels().isEmpty());
}

}  // namespace
}  // namespace vorn::test
