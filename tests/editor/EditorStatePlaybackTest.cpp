#include "cloud/sync/pull/ProjectPuller.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/EditorStateFixture.h"
#include "editor/TimelineState.h"
#include "platform/FrameTime.h"
#include "support/TestUuid.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace vorn::test {
namespace {

// A local project (no bundle): it is open at once, so the transport and the preview run without loading.
class EditorStatePlaybackTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    makeEditor(stubFor(sampleProject(), false));
    scheduler->settle();
    editor->timelineState().replaceTimeline(timelineWith({clipAt(kClipID, 0, 4), clipAt(kClipID + 1, 6, 14)}));
    scheduler->settle();
  }

  static Clip clipAt(int id, double start, double end) {
    Clip clip;
    clip.id = uuid(id);
    clip.assetID = uuid(kAssetID);
    clip.startTime = start;
    clip.duration = end - start;
    clip.sourceDuration = end - start;
    return clip;
  }

  static Timeline timelineWith(const QList<Clip>& clips, Track::TrackType type = Track::TrackType::video,
                               bool visible = true) {
    Timeline timeline;
    Track track;
    track.id = uuid(kTrackID);
    track.type = type;
    track.isVisible = visible;
    track.clips = clips;
    timeline.tracks.append(track);
    return timeline;
  }

  static QImage still(int shade) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(shade, shade, shade));
    return image;
  }
};

TEST_F(EditorStatePlaybackTest, ABurstOfEditsRebuildsTheCompositionOnceFromTheNewestTimeline) {
  player->liveTimelines.clear();
  player->rebuiltTimelines.clear();
  for (int i = 0; i < 3; ++i) {
    editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Take %1").arg(i));
    scheduler->advance(100ms);
  }
  EXPECT_EQ(player->liveTimelines.size(), 3u) << "every change reaches the live compositor at once";
  EXPECT_TRUE(player->rebuiltTimelines.empty());
  scheduler->advance(150ms);
  ASSERT_EQ(player->rebuiltTimelines.size(), 1u);
  EXPECT_EQ(player->rebuiltTimelines.front().tracks.first().name, QStringLiteral("Take 2"));
  ASSERT_FALSE(frames->swappedPlans.empty());
  EXPECT_EQ(frames->swappedPlans.back(), editor->timelineState().timeline());
}

// The rebuild waits its time from the change: asking again for the same timeline while it waits (the wiring after a
// load does) does not put it off, while a change does; once it has run, asking again waits anew.
TEST_F(EditorStatePlaybackTest, AskingAgainForTheTimelineARebuildWaitsForDoesNotPutItOff) {
  player->rebuiltTimelines.clear();
  editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Take 1"));
  scheduler->advance(100ms);
  editor->playback().rebuildPlayback();
  scheduler->advance(149ms);
  EXPECT_TRUE(player->rebuiltTimelines.empty());
  scheduler->advance(1ms);
  ASSERT_EQ(player->rebuiltTimelines.size(), 1u) << "250 ms after the change";
  EXPECT_EQ(player->rebuiltTimelines.back().tracks.first().name, QStringLiteral("Take 1"));

  editor->playback().rebuildPlayback();
  scheduler->advance(249ms);
  EXPECT_EQ(player->rebuiltTimelines.size(), 1u) << "a rebuild asked for after one has run waits its own time";
  scheduler->advance(1ms);
  EXPECT_EQ(player->rebuiltTimelines.size(), 2u);

  editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Take 2"));
  scheduler->advance(100ms);
  editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Take 3"));
  scheduler->advance(249ms);
  EXPECT_EQ(player->rebuiltTimelines.size(), 2u) << "a change puts the rebuild off";
  scheduler->advance(1ms);
  ASSERT_EQ(player->rebuiltTimelines.size(), 3u);
  EXPECT_EQ(player->rebuiltTimelines.back().tracks.first().name, QStringLiteral("Take 3"));
}

TEST_F(EditorStatePlaybackTest, ClosingWhileARebuildWaitsCancelsIt) {
  player->rebuiltTimelines.clear();
  editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Late"));
  scheduler->settle();
  editor->close();
  scheduler->advance(1s);
  EXPECT_TRUE(player->rebuiltTimelines.empty());
}

TEST_F(EditorStatePlaybackTest, PlayheadInVideoGap) {
  struct Case {
    const char* name;
    Timeline timeline;
    double playhead;
    bool gap;
  };
  Clip disabled = clipAt(kClipID, 0, 4);
  disabled.isEnabled = false;
  const Case cases[] = {
      {"over a clip", timelineWith({clipAt(kClipID, 0, 4)}), 2, false},
      {"at a clip's start", timelineWith({clipAt(kClipID, 0, 4)}), 0, false},
      {"at a clip's end", timelineWith({clipAt(kClipID, 0, 4)}), 4, true},
      {"between clips", timelineWith({clipAt(kClipID, 0, 4), clipAt(kClipID + 1, 6, 8)}), 5, true},
      {"audio only", timelineWith({clipAt(kClipID, 0, 4)}, Track::TrackType::audio), 9, false},
      {"hidden video track", timelineWith({clipAt(kClipID, 0, 4)}, Track::TrackType::video, false), 2, true},
      {"disabled clip", timelineWith({disabled}), 2, true},
      {"text track", timelineWith({clipAt(kClipID, 0, 4)}, Track::TrackType::text), 1, false},
  };
  for (const Case& c : cases) {
    editor->timelineState().replaceTimeline(c.timeline);
    editor->timelineState().setPlayheadTime(c.playhead);
    EXPECT_EQ(editor->playback().computePlayheadInVideoGap(), c.gap) << c.name;
    EXPECT_EQ(editor->playback().isPlayheadInVideoGap(), c.gap)
        << c.name << ": the playhead hook keeps the flag current";
  }
}

TEST_F(EditorStatePlaybackTest, SoloClipPlaysAloneAndEndsWhenTheClipIsDeleted) {
  editor->timelineState().setPlayheadTime(1);
  editor->playback().soloProgramClip(uuid(kClipID + 1));
  EXPECT_EQ(editor->playback().programSoloClipID(), uuid(kClipID + 1));
  EXPECT_DOUBLE_EQ(editor->timelineState().playheadTime(), 6) << "the playhead moves into the soloed clip";
  const Timeline program = editor->playback().programTimeline();
  ASSERT_EQ(program.allClips().size(), 1);
  EXPECT_EQ(program.allClips().first().id, uuid(kClipID + 1));

  editor->playback().soloProgramClip(uuid(999));
  EXPECT_EQ(editor->playback().programSoloClipID(), uuid(kClipID + 1)) << "an unknown clip changes nothing";

  editor->timelineState().replaceTimeline(timelineWith({clipAt(kClipID, 0, 4)}));
  scheduler->settle();
  EXPECT_FALSE(editor->playback().programSoloClipID());
  EXPECT_EQ(player->liveTimelines.back(), editor->timelineState().timeline());
}

TEST_F(EditorStatePlaybackTest, LiveStillFallsBackToTheCompositorAndReachesTheMonitor) {
  const qint64 misses = editor->playback().livePreviewFrameServerMissCount();
  player->liveFrame = still(10);
  editor->playback().rebuildPlayback();
  scheduler->settle();
  EXPECT_EQ(editor->playback().livePreviewFrameServerMissCount(), misses + 1);
  EXPECT_EQ(editor->playback().livePreviewFallbackRenderCount(), 1);
  ASSERT_TRUE(editor->playback().livePreviewFrame());
  EXPECT_EQ(editor->playback().livePreviewFrame()->pixelColor(0, 0), QColor(10, 10, 10));

  frames->frame = still(20);
  editor->playback().rebuildPlayback();
  scheduler->settle();
  EXPECT_EQ(editor->playback().livePreviewFrame()->pixelColor(0, 0), QColor(20, 20, 20));
  EXPECT_EQ(editor->playback().livePreviewFallbackRenderCount(), 1);
}

TEST_F(EditorStatePlaybackTest, EditsDuringALiveRenderRenderOnlyTheNewestTimelineNext) {
  frames->holdFrames = true;
  frames->frameRequests.clear();
  editor->playback().rebuildPlayback();
  scheduler->settle();
  ASSERT_EQ(frames->frameRequests.size(), 1u);
  for (int i = 0; i < 3; ++i) editor->playback().rebuildPlayback();
  scheduler->settle();
  EXPECT_EQ(frames->frameRequests.size(), 1u) << "one render at a time";
  frames->answerFrames(still(30));
  scheduler->advance(16ms);
  EXPECT_EQ(frames->frameRequests.size(), 2u) << "then one render for the newest timeline";
  frames->answerFrames(still(40));
  scheduler->advance(100ms);
  EXPECT_EQ(frames->frameRequests.size(), 2u);
  EXPECT_EQ(editor->playback().livePreviewFrame()->pixelColor(0, 0), QColor(40, 40, 40));
}

// A scrub: each step the playhead leaves while its still is drawn hurries that still, and when the scrub ends what was
// decoded for the steps is let go before the exact still of where it ended is asked for, which nothing hurries.
TEST_F(EditorStatePlaybackTest, AScrubHurriesTheStillsItLeavesAndLetsTheirPicturesGoWhenItEnds) {
  frames->holdFrames = true;
  scheduler->settle();
  frames->answerFrames(still(1));
  frames->calls.clear();
  TimelineState& timeline = editor->timelineState();
  timeline.setScrubbingPlayhead(true);
  timeline.seek(1.0, false);
  timeline.seek(2.0, false);
  timeline.seek(3.0, false);
  frames->answerFrames(still(10));
  timeline.seek(3.5, false);
  frames->answerFrames(still(20));
  EXPECT_EQ(frames->calls,
            (QStringList{"still 1 at tier -1", "hurry", "still 3 at tier -1", "hurry", "still 3.5 at tier -1"}));
  frames->calls.clear();
  timeline.endPlayheadScrub();
  frames->answerFrames(still(30));
  frames->answerFrames(still(40));
  scheduler->settle();
  EXPECT_EQ(frames->calls, (QStringList{"hurry", "release", "still 3.5 at tier -0"}));
  EXPECT_EQ(editor->playback().livePreviewFrame()->pixelColor(0, 0), QColor(40, 40, 40));
}

// A drag asks for stills near its steps (a movie's keyframe will do), only the newest of the steps it left while a
// still was drawn; once the pointer rests, for the exact still at the drag's tier, once; and when it lets go, for the
// exact still at the full tier. (The editor's live stills, drawn at the full tier beside these, are left out.)
TEST_F(EditorStatePlaybackTest, ADragAsksForNearbyStillsAndTheExactOneWhenThePointerRestsAndWhenItLetsGo) {
  using Asked = std::vector<std::tuple<double, int, bool>>;
  // The stills asked for at the drag's tier since the last look.
  const auto asked = [&] {
    Asked made;
    for (const FakePreviewFrameService::FrameRequest& request : frames->frameRequests) {
      if (request.tierReduction == 0) continue;
      made.emplace_back(request.seconds, request.tierReduction, request.nearby);
    }
    frames->frameRequests.clear();
    return made;
  };
  const auto answerAll = [&](int shade) {
    for (int i = 0; i < 4 && frames->hasWorkInFlight(); ++i) frames->answerFrames(still(shade));
  };
  frames->holdFrames = true;
  for (int i = 0; i < 4; ++i) {
    scheduler->settle();
    answerAll(1);
  }
  frames->frameRequests.clear();
  TimelineState& timeline = editor->timelineState();
  timeline.setScrubbingPlayhead(true);
  for (const double step : {1.0, 1.5, 2.0, 2.5, 3.0}) timeline.seek(step, false);
  answerAll(10);
  EXPECT_EQ(asked(), (Asked{{1.0, 1, true}, {3.0, 1, true}})) << "the steps between were left before they began";

  scheduler->advance(EditorPlayback::kScrubRestDelay - 10ms);
  answerAll(20);
  EXPECT_TRUE(asked().empty()) << "the pointer has not rested long enough";
  scheduler->advance(10ms);
  answerAll(30);
  scheduler->advance(EditorPlayback::kScrubRestDelay * 3);
  answerAll(30);
  EXPECT_EQ(asked(), (Asked{{3.0, 1, false}})) << "resting, the exact still once";
  EXPECT_EQ(editor->playback().livePreviewFrame()->pixelColor(0, 0), QColor(30, 30, 30));

  timeline.seek(3.5, false);
  answerAll(40);
  EXPECT_EQ(asked(), (Asked{{3.5, 1, true}}));
  timeline.endPlayheadScrub();
  answerAll(50);
  scheduler->advance(EditorPlayback::kScrubRestDelay * 3);
  answerAll(50);
  ASSERT_FALSE(frames->frameRequests.empty());
  const FakePreviewFrameService::FrameRequest last = frames->frameRequests.back();
  EXPECT_EQ(std::tuple(last.seconds, last.tierReduction, last.nearby), std::tuple(3.5, 0, false))
      << "let go, the exact still at the full tier comes last";
  for (const auto& [seconds, tier, nearby] : asked()) EXPECT_TRUE(nearby) << "no rest once let go: " << seconds;
  EXPECT_EQ(editor->playback().livePreviewFrame()->pixelColor(0, 0), QColor(50, 50, 50));
}

TEST_F(EditorStatePlaybackTest, TransientPreviewOfASoloedClipShowsOnlyThatClip) {
  editor->playback().soloProgramClip(uuid(kClipID));
  player->liveTimelines.clear();
  player->liveFrame = still(70);
  Timeline dragged = editor->timelineState().timeline();
  dragged.tracks.first().clips.first().startTime = 0.5;
  editor->playback().requestTransientPreview(dragged);
  ASSERT_EQ(player->liveTimelines.size(), 1u);
  ASSERT_EQ(player->liveTimelines.front().allClips().size(), 1);
  EXPECT_DOUBLE_EQ(player->liveTimelines.front().allClips().first().startTime, 0.5);
  scheduler->settle();
  ASSERT_TRUE(editor->playback().livePreviewFrame());
  EXPECT_EQ(editor->playback().livePreviewFrame()->pixelColor(0, 0), QColor(70, 70, 70));
  EXPECT_EQ(editor->timelineState().timeline().tracks.first().clips.first().startTime, 0) << "nothing is committed";
}

TEST_F(EditorStatePlaybackTest, PlayHandoffKeepsTheStillUntilThePlayerCatchesUp) {
  frames->frame = still(50);
  editor->timelineState().setPlayheadTime(10);
  scheduler->settle();
  ASSERT_TRUE(editor->playback().livePreviewFrame());

  editor->timelineState().play();
  ASSERT_TRUE(editor->timelineState().isPlaying());
  EXPECT_TRUE(editor->playback().pausedFramePipeline()->isSuspended);
  player->onTimeUpdate(9.2);
  scheduler->advance(500ms);
  player->onTimeUpdate(9.3);
  scheduler->advance(500ms);
  EXPECT_TRUE(editor->playback().livePreviewFrame()) << "each report that shows progress re-arms the timeout";
  scheduler->advance(100ms);
  EXPECT_FALSE(editor->playback().livePreviewFrame()) << "no progress for 0.6 s ends the hand-off";

  editor->timelineState().pause();
  EXPECT_FALSE(editor->playback().pausedFramePipeline()->isSuspended);
  scheduler->settle();
  ASSERT_TRUE(editor->playback().livePreviewFrame());
  editor->timelineState().setPlayheadTime(10);
  editor->timelineState().play();
  player->onTimeUpdate(10.03);
  EXPECT_FALSE(editor->playback().livePreviewFrame()) << "reaching the start time ends the hand-off at once";
}

TEST_F(EditorStatePlaybackTest, PlayHandoffWaitsForAnOutstandingSeekAndEndsOnAJumpBack) {
  frames->frame = still(60);
  editor->timelineState().setPlayheadTime(5);
  editor->timelineState().play();
  player->seekInFlight = true;
  player->onTimeUpdate(5.4);
  EXPECT_TRUE(editor->playback().isPlayHandoffPending()) << "past the start, but a seek is still in flight";
  player->seekInFlight = false;
  player->onTimeUpdate(5.5);
  EXPECT_FALSE(editor->playback().isPlayHandoffPending());

  editor->timelineState().pause();
  editor->timelineState().setPlayheadTime(5);
  editor->timelineState().play();
  player->onTimeUpdate(3.0);
  EXPECT_TRUE(editor->playback().isPlayHandoffPending());
  player->onTimeUpdate(1.0);
  EXPECT_FALSE(editor->playback().isPlayHandoffPending()) << "time jumped back";
}

// The player reads its clock several times a frame; the playhead, which the timeline's line, ruler, lanes and
// timecode are drawn from, moves once for each frame the player reaches, and stands on the frame reported.
TEST_F(EditorStatePlaybackTest, WhilePlayingThePlayheadMovesOnceForEachFrameThePlayerReaches) {
  TimelineState& timeline = editor->timelineState();
  const double fps = framesPerSecond(timeline.timeline().settings.frameRate);
  ASSERT_GT(fps, 0);
  timeline.setPlayheadTime(1);
  timeline.play();
  ASSERT_TRUE(timeline.isPlaying());
  int moves = 0;
  QObject watching;
  QObject::connect(&timeline, &TimelineState::playheadTimeChanged, &watching, [&] { ++moves; });
  QSet<std::int64_t> reached;
  for (int tick = 0; tick <= 120; ++tick) {
    const double seconds = 1 + tick / 120.0;
    player->onTimeUpdate(seconds);
    if (frameIndexAt(seconds, fps) != frameIndexAt(1, fps)) reached.insert(frameIndexAt(seconds, fps));
    ASSERT_EQ(frameIndexAt(timeline.playheadTime(), fps), frameIndexAt(seconds, fps)) << seconds;
  }
  EXPECT_EQ(moves, reached.size());
  EXPECT_GE(moves, int(fps) - 1);

  // A jump back, as a loop makes, moves it too.
  player->onTimeUpdate(1.25);
  EXPECT_EQ(frameIndexAt(timeline.playheadTime(), fps), frameIndexAt(1.25, fps));
}

TEST_F(EditorStatePlaybackTest, EndOfPlaybackLoopsOrRestsAtTheEnd) {
  editor->timelineState().play();
  editor->timelineState().setLooping(true);
  player->onPlaybackEnd();
  EXPECT_DOUBLE_EQ(editor->timelineState().playheadTime(), 0);
  EXPECT_EQ(player->seeks.back(), 0);
  EXPECT_TRUE(editor->timelineState().isPlaying());

  editor->timelineState().setLooping(false);
  player->onPlaybackEnd();
  EXPECT_FALSE(editor->timelineState().isPlaying());
  EXPECT_DOUBLE_EQ(editor->timelineState().playheadTime(), 14);
}

TEST_F(EditorStatePlaybackTest, PauseTakesThePlayersTimeOrZeroWhenItIsNotANumber) {
  editor->timelineState().play();
  player->time = 3.5;
  editor->timelineState().pause();
  EXPECT_DOUBLE_EQ(editor->timelineState().playheadTime(), 3.5);
  editor->timelineState().play();
  player->time = std::numeric_limits<double>::quiet_NaN();
  editor->timelineState().pause();
  EXPECT_DOUBLE_EQ(editor->timelineState().playheadTime(), 0);
}

TEST_F(EditorStatePlaybackTest, ClosingStopsPlaybackAndDetachesTheTransport) {
  editor->timelineState().play();
  editor->close();
  EXPECT_FALSE(editor->timelineState().isPlaying());
  EXPECT_FALSE(editor->timelineState().onPlayStateChanged);
  EXPECT_FALSE(editor->timelineState().onRequestPlay);
  EXPECT_FALSE(editor->timelineState().onWillMutate);
  EXPECT_FALSE(player->onTimeUpdate);
  EXPECT_EQ(editor->playback().pausedFramePipeline(), nullptr);
  EXPECT_EQ(player->tearDowns, 1);
}

// Opening a project asks for the picture at the playhead, and for the plan it is drawn from, as the project is
// applied: the frame service draws it while the views take the project in, on later turns of the event loop.
class EditorOpeningPictureTest : public EditorStateFixture {};

TEST_F(EditorOpeningPictureTest, ThePictureAtThePlayheadIsAskedForAsTheOpenedProjectComesIn) {
  const Project project = sampleProject();
  writeBundle(project);
  scheduler->holdBackground = true;
  makeEditor(stubFor(project));
  editor->startInitialLoad();
  for (int step = 0; step < 200 && editor->isLoadingProject(); ++step) {
    if (!scheduler->runNextBackground()) scheduler->advance(10ms);
  }
  ASSERT_FALSE(editor->isLoadingProject());
  ASSERT_EQ(editor->timelineState().timeline(), project.timeline);
  // No timer has fired since the project came in.
  ASSERT_FALSE(frames->plans.empty());
  EXPECT_EQ(frames->plans.back(), project.timeline);
  ASSERT_EQ(frames->frameRequests.size(), 1u);
  EXPECT_DOUBLE_EQ(frames->frameRequests.front().seconds, editor->timelineState().playheadTime());
  const std::size_t plans = frames->plans.size();
  // The turn the pass was first asked for finds it done.
  scheduler->settle();
  EXPECT_EQ(frames->plans.size(), plans);
}

// Opening a large project, the picture at the playhead comes before the project: from the clips there, read from the
// document while the rest is decoded. The player shows it at once, in the section the load chooses (chosen then, and
// remembered only once the load has opened the project), unless a cloud copy may replace what was read, when it is held
// until the load asks for it and the section waits for the load. A load that fails takes it off the monitor and goes
// back to the canvas, remembering nothing; a project the player has whole already, or a remembered section, keeps
// the section it has.
TEST_F(EditorOpeningPictureTest, AnOpeningsPictureShowsInTheSectionTheLoadChoosesAndGoesWhenTheLoadFails) {
  enum class Then { loads, fails };
  struct Case {
    const char* name;
    Then then;
    bool cloudLinked;
    std::optional<EditorSection> remembered;
    bool afterReadAhead;
    // What shows while the project loads.
    bool shown;
    std::optional<EditorSection> sectionWhileLoading;
  };
  const Case cases[] = {
      {"the load opens it", Then::loads, false, std::nullopt, false, true, EditorSection::editor},
      {"the load fails", Then::fails, false, std::nullopt, false, true, EditorSection::editor},
      {"a cloud copy may replace it", Then::loads, true, std::nullopt, false, true, EditorSection::canvas},
      {"a section was remembered", Then::loads, false, EditorSection::canvas, false, true, EditorSection::canvas},
      {"it comes after the whole was read", Then::loads, false, std::nullopt, true, false, EditorSection::canvas},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->clear();
    player = std::make_shared<FakePlayer>();
    editor.reset();
    QDir(bundlePath).removeRecursively();
    const Project project = sampleProject();
    writeBundle(project);
    const EditorWorkspaceSectionStore sections{settings};
    if (c.remembered) sections.remember(project.id, *c.remembered);
    scheduler->holdBackground = true;
    std::function<void(std::optional<OpeningTimeline>)> arrive;
    EditorState::Environment env = environment();
    env.openingTimeline = [&](const QString& bundle, std::function<void(std::optional<OpeningTimeline>)> then) {
      EXPECT_EQ(bundle, bundlePath);
      arrive = std::move(then);
    };
    if (c.cloudLinked) {
      EditorState::CloudEnvironment cloud;
      cloud.deltaPullOnOpen = [](QString, CloudLinkage, QDateTime) -> QCoro::Task<ProjectPuller::Outcome> {
        co_return ProjectPuller::Outcome::of(ProjectPuller::Outcome::Kind::upToDate);
      };
      env.cloud = std::make_shared<const EditorState::CloudEnvironment>(std::move(cloud));
    }
    editor = std::make_unique<EditorState>(stubFor(project), sections, env);
    editor->startInitialLoad();
    ASSERT_TRUE(arrive) << "the editor did not ask the open for its first picture";
    if (c.then == Then::fails) QFile(bundlePath + QStringLiteral("/project.json")).resize(10);
    if (c.afterReadAhead) scheduler->runBackground();

    OpeningTimeline opening;
    opening.timeline = project.timeline;
    opening.assets = project.assets;
    opening.holdsClips = true;
    opening.cloudLinked = c.cloudLinked;
    arrive(opening);
    ASSERT_EQ(player->openingLooks.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      const FakePlayer::OpeningLook& asked = player->openingLooks.front();
      EXPECT_EQ(asked.timeline, project.timeline);
      EXPECT_EQ(asked.seconds, 0);
      EXPECT_EQ(asked.assetURL(uuid(kAssetID)), std::optional<QUrl>(QUrl::fromLocalFile(mediaPath)));
      EXPECT_EQ(asked.picture,
                c.cloudLinked ? EditorPlayer::PreparedPicture::held : EditorPlayer::PreparedPicture::shown);
    }
    EXPECT_TRUE(editor->isLoadingProject());
    EXPECT_EQ(editor->activeSection(), c.sectionWhileLoading);
    EXPECT_EQ(sections.remembered(project.id), c.remembered) << "a section was remembered before the load";

    for (int step = 0; step < 200 && editor->isLoadingProject(); ++step) {
      if (!scheduler->runNextBackground()) scheduler->advance(10ms);
    }
    ASSERT_FALSE(editor->isLoadingProject());
    if (c.then == Then::fails) {
      EXPECT_TRUE(editor->projectLoadErrorMessage());
      EXPECT_EQ(player->openingLookDrops, 1);
      EXPECT_EQ(editor->activeSection(), EditorSection::canvas);
      EXPECT_EQ(sections.remembered(project.id), std::nullopt);
    } else {
      EXPECT_EQ(player->openingLookDrops, 0);
      EXPECT_EQ(editor->activeSection(), c.remembered.value_or(EditorSection::editor));
      EXPECT_EQ(sections.remembered(project.id), c.remembered.value_or(EditorSection::editor));
    }
    editor.reset();
    scheduler->holdBackground = false;
    scheduler->runBackground();
  }
}

// The load of an opened project is applied, a long stretch of the main thread, only once the editor's entrance has
// come to rest and the opening's picture being drawn is on the screen (a frame after the player has it), or once the
// bound for that picture has passed: the picture and the entrance's motion do not wait behind it.
TEST_F(EditorOpeningPictureTest, TheLoadIsAppliedOnceTheEntranceAndTheOpeningsPictureAreThere) {
  enum class Then { pictureDrawn, pictureNeverDrawn };
  for (const Then then : {Then::pictureDrawn, Then::pictureNeverDrawn}) {
    SCOPED_TRACE(then == Then::pictureDrawn ? "the picture is drawn" : "the picture never comes");
    settings->clear();
    player = std::make_shared<FakePlayer>();
    player->drawsOpeningLook = true;
    editor.reset();
    QDir(bundlePath).removeRecursively();
    const Project project = sampleProject();
    writeBundle(project);
    std::function<void(std::optional<OpeningTimeline>)> arrive;
    std::vector<std::function<void()>> entranceWaiters;
    EditorState::Environment env = environment();
    env.openingTimeline = [&](const QString&, std::function<void(std::optional<OpeningTimeline>)> done) {
      arrive = std::move(done);
    };
    env.afterEntrance = [&](std::function<void()> done) { entranceWaiters.push_back(std::move(done)); };
    editor = std::make_unique<EditorState>(stubFor(project), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    ASSERT_TRUE(arrive);
    OpeningTimeline opening;
    opening.timeline = project.timeline;
    opening.assets = project.assets;
    opening.holdsClips = true;
    arrive(opening);
    ASSERT_EQ(player->openingLooks.size(), 1u);

    // Read, and long past the wait before the load: the entrance still moves.
    for (int step = 0; step < 100; ++step) {
      if (!scheduler->runNextBackground()) scheduler->advance(10ms);
    }
    EXPECT_TRUE(editor->isLoadingProject()) << "the load was applied during the entrance";
    ASSERT_EQ(entranceWaiters.size(), 1u);
    for (const std::function<void()>& done : std::exchange(entranceWaiters, {})) done();
    EXPECT_TRUE(editor->isLoadingProject()) << "the load was applied before the opening's picture";
    ASSERT_EQ(player->openingLookWaiters.size(), 1u);
    if (then == Then::pictureDrawn) {
      scheduler->advance(200ms);
      EXPECT_TRUE(editor->isLoadingProject());
      for (const std::function<void()>& done : std::exchange(player->openingLookWaiters, {})) done();
      EXPECT_TRUE(editor->isLoadingProject()) << "the load was applied before the frame that shows the picture";
      scheduler->advance(EditorState::kWiringDelay);
    } else {
      scheduler->advance(EditorState::kOpeningLookWaitLimit - 10ms);
      EXPECT_TRUE(editor->isLoadingProject());
      scheduler->advance(10ms);
    }
    EXPECT_FALSE(editor->isLoadingProject()) << "the load waited on";
    EXPECT_EQ(editor->timelineState().timeline(), project.timeline);
    // The waits are over for good: the picture drawn late changes nothing.
    for (const std::function<void()>& done : std::exchange(player->openingLookWaiters, {})) done();
    scheduler->advance(EditorState::kOpeningLookWaitLimit);
    EXPECT_EQ(editor->timelineState().timeline(), project.timeline);
    editor.reset();
  }
}

}  // namespace
}  // namespace vorn::test
