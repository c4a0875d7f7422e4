/*
 * Drives the voice-over start and stop tools through a running agent endpoint and checks their
 * JSON answers against the editor's own state. A fixture builds a small project, hands the editor
 * a scheduler-driven clock, a hand-fed microphone and a permission value, and opens it behind the
 * server. The tests then call the tools by name and compare the reply with the session phase, the
 * timeline, the undo history and the files in the bundle. Time and sound move when a test pushes
 * them, so a count-in ends after an explicit advance and a microphone take is as long as the tone
 * fed to it.
 */
#include "EditorEndpointFixture.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/TimelineTools.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorState.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/ManualAudioSource.h"
#include "platform/media/MediaFile.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Status = MicrophoneAuthorization::Status;
using VoiceOverPhase = TimelineVoiceOverSession::Phase;

using test::uuid;

// The voice-over tools through the agent endpoint, over a saved project whose microphone is a source the
// test feeds and whose permission the test decides.
class VoiceOverToolsEndpoint : public test::EditorEndpointFixture {
 protected:
  void SetUp() override {
    // The tests drive the clock of a recording themselves.
    settleAfterEachCall = false;
    startEndpoint({&timeline});
    microphone->needsMicrophone = true;
  }

  // A video lane with a 4 s clip, and optionally a "Voice Over" lane whose clip covers 0-0.5 s.
  EditorState& open(bool saved = true, bool withVoiceOverLane = false) {
    // The file holds just the text "movie"; the clip's 4 s come from the durations set by hand
    // below, not from decoding.
    const QString media = dir.write(QStringLiteral("media/clip.mov"), "movie");
    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Cut");
    project.shortID = QStringLiteral("C-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    Asset asset;
    asset.id = uuid(3);
    asset.type = Asset::AssetType::video;
    asset.name = QStringLiteral("clip");
    asset.url = QUrl::fromLocalFile(media);
    asset.duration = 4;
    asset.createdAt = project.createdAt;
    project.assets.append(asset);
    Track video;
    video.id = uuid(4);
    video.name = QStringLiteral("VIDEO 1");
    Clip clip;
    clip.id = uuid(5);
    clip.assetID = asset.id;
    clip.duration = 4;
    clip.sourceDuration = 4;
    clip.name = QStringLiteral("Clip");
    video.clips.append(clip);
    project.timeline.tracks.append(video);
    if (withVoiceOverLane) {
      Track lane;
      lane.id = uuid(6);
      lane.name = QStringLiteral("Voice Over");
      lane.type = Track::TrackType::audio;
      // Copying the video clip keeps its asset and start position, so the lane is occupied from
      // the same point on; id, length and kind are then replaced.
      Clip earlier = clip;
      earlier.id = uuid(7);
      earlier.duration = 0.5;
      earlier.sourceDuration = 0.5;
      earlier.mediaKind = CardKind::audio;
      lane.clips.append(earlier);
      project.timeline.tracks.append(lane);
    }
    // assetFiles() reads this path, so it gives a meaningful listing only after open() has run.
    bundle = dir.path(QStringLiteral("Cut.vornproj"));
    EditorState::Environment env = editorEnvironment();
    // Editor time comes from the scheduler, which lets a test stop just short of the end of a
    // count-in and then step past it.
    env.wallClock = [this] { return scheduler->seconds(); };
    // The lambda hands out the shared instance the test holds, so pushTone() feeds the very source
    // a recorder was given, and `starts` counts its openings.
    env.microphoneSource = [this] { return microphone; };
    // The status is read at each query, so a test can change it after open() without a new editor.
    // A permission request is only counted: its callback is dropped, so a prompt would never be
    // answered.
    env.microphoneAuthorization =
        MicrophoneAuthorization{[this] { return status; }, [this](std::function<void(bool)>) { ++permissionPrompts; }};
    openServedEditor(project, bundle, env, saved);
    scheduler->advance(3400ms);
    return *editor;
  }

  // Builds the bytes of a tool call without sending them, for a test that has to move the clock
  // while the answer is still outstanding. The id is incremented first, so successive requests
  // differ.
  QByteArray request(const QString& name, const QJsonObject& arguments) {
    return test::mcpRequest(server->token(), ++nextID, QStringLiteral("tools/call"),
                            QJsonObject{{"name", name}, {"arguments", arguments}});
  }
  static QJsonObject resultOf(const QByteArray& response) { return test::mcpResultOf(response); }

  // Goes through the editor, so open() must come first.
  TimelineVoiceOverSession& session() { return editor->voiceOverSession(); }
  // Sorted by name so that two listings can be compared directly; a folder that does not exist
  // gives an empty list.
  QStringList assetFiles() const {
    return QDir(QDir(bundle).filePath(QStringLiteral("assets"))).entryList(QDir::Files, QDir::Name);
  }

  std::shared_ptr<test::ManualAudioSource> microphone = std::make_shared<test::ManualAudioSource>();
  // Access is granted unless a test says otherwise, so the refusal tests must set this themselves.
  Status status = Status::authorized;
  int permissionPrompts = 0;
  // SetUp() passes the address of this object to the endpoint, so it has to live as long as the
  // fixture rather than be a local there.
  TimelineTools timeline;
};

TEST_F(VoiceOverToolsEndpoint, WithoutArgumentsASecondOfToneIsRecordedAndCommittedAsOneUndoStep) {
  open();
  // A playhead away from zero shows that the start time is taken from it and is not a default.
  editor->timelineState().seek(1.5, false);
  const QJsonObject started = call("record_voiceover_start");
  EXPECT_EQ(started.value("recording"), true);
  EXPECT_EQ(started.value("source"), "synthetic");
  EXPECT_EQ(started.value("inputDevice"), "Synthetic");
  EXPECT_EQ(started.value("syntheticSeconds"), 1);
  EXPECT_EQ(started.value("countInSeconds"), 0);
  EXPECT_EQ(started.value("trackName"), "Voice Over");
  EXPECT_EQ(started.value("startTime"), 1.5);
  EXPECT_EQ(started.value("takeName"), "VO_take-01");
  EXPECT_EQ(session().phase(), VoiceOverPhase::recording);
  // No hardware was opened and nothing reached the history yet.
  EXPECT_EQ(microphone->starts, 0);
  EXPECT_EQ(permissionPrompts, 0);
  EXPECT_TRUE(editor->historyStore().undoLabels().isEmpty());
  // Written as a literal because the take is already running here: a count read now could include
  // its temporary lane. open() made one video lane.
  const qsizetype tracksBefore = 1;

  // The test does not advance the scheduler between start and stop, so the 1 s measured below is
  // the length of the synthetic tone, not elapsed time.
  const QJsonObject stopped = call("record_voiceover_stop");
  EXPECT_EQ(session().phase(), VoiceOverPhase::idle);
  EXPECT_NEAR(stopped.value("duration").toDouble(), 1.0, 0.02);
  EXPECT_EQ(stopped.value("startTime"), 1.5);
  EXPECT_EQ(stopped.value("requestedStartTime"), 1.5);
  // The lane the take recorded on existed only for the take; the commit adds "Voice Over" afresh in its step,
  // under the id the start reported.
  EXPECT_EQ(stopped.value("trackName"), "Voice Over");
  EXPECT_EQ(stopped.value("trackID"), started.value("trackID"));
  EXPECT_TRUE(editor->timelineState().track(QUuid::fromString(started.value("trackID").toString())));
  EXPECT_EQ(stopped.value("name"), started.value("takeName"));
  // Comparing the whole list also proves that the lane, asset and clip did not add steps of their
  // own.
  EXPECT_EQ(editor->historyStore().undoLabels(), QStringList{"Agent: record_voiceover_stop"});

  const Asset* asset = editor->fullProject().asset(QUuid::fromString(stopped.value("assetID").toString()));
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->type, Asset::AssetType::audio);
  const QString file = asset->url.value_or(QUrl()).toLocalFile();
  EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(QDir(bundle).filePath("assets")).absoluteFilePath());
  EXPECT_EQ(QFileInfo(file).suffix(), "m4a");
  // Opening the file checks what was really encoded; the suffix alone would not show the codec,
  // rate or channel count.
  const MediaResult<MediaFile> media = MediaFile::open(file);
  ASSERT_TRUE(media.ok());
  ASSERT_EQ(media.value().streams().size(), 1u);
  const MediaStream& stream = media.value().streams().front();
  EXPECT_EQ(stream.codecName, "aac");
  EXPECT_EQ(stream.sampleRate, 48000);
  EXPECT_EQ(stream.channelCount, 1);

  // One undo takes the lane, the asset and the clip away; the file stays. (The undo replaces the project
  // that `asset` points into.)
  const QUuid assetID = asset->id;
  editor->undo();
  EXPECT_EQ(editor->timelineState().timeline().tracks.size(), tracksBefore);
  EXPECT_FALSE(editor->fullProject().asset(assetID));
  EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(VoiceOverToolsEndpoint, ATakeOverAnExistingClipGetsANumberedLane) {
  // The existing clip covers 0-0.5 s and the take asks for 0.25 s, so it would fall inside that
  // clip.
  open(true, true);
  const QJsonObject started = call("record_voiceover_start", {{"syntheticSeconds", 0.25}});
  // "Voice Over" is busy at the playhead, so the take records on a second lane from the start.
  EXPECT_EQ(started.value("trackName"), "Voice Over 2");
  EXPECT_NE(started.value("trackID"), "00000000-0000-4000-8000-000000000006");
  const QJsonObject stopped = call("record_voiceover_stop");
  EXPECT_EQ(stopped.value("trackName"), "Voice Over 2");
  EXPECT_EQ(stopped.value("trackID"), started.value("trackID"));
  // The clip that was there is untouched.
  const std::optional<Track> lane = editor->timelineState().track(uuid(6));
  ASSERT_TRUE(lane);
  ASSERT_EQ(lane->clips.size(), 1);
  EXPECT_EQ(lane->clips.front().duration, 0.5);
}

TEST_F(VoiceOverToolsEndpoint, ArgumentsOutsideTheirRangesAreRefusedBeforeAnythingStarts) {
  open();
  // With this set, a microphone request with valid arguments still ends in a refusal, so no case
  // in the table can start a take.
  host.testOrPreviewHost = true;
  struct Case {
    // `message` is matched as a part of the error text, so an entry may be as short as an argument
    // name.
    QJsonObject arguments;
    QString message;
  };
  const QString seconds = "syntheticSeconds must be greater than 0 and at most 600";
  const QString countIn = "countInSeconds must be between 0 and 10";
  const QString microphoneGate = "source \"microphone\" is not available in a test or preview host";
  // The microphone entries pin the order of the checks: 601 s gets the range message although the
  // host would refuse too, while 600 s gets as far as the host. Zero is outside the tone's range
  // but inside the count-in's.
  const Case cases[] = {
      {{{"syntheticSeconds", 0}}, seconds},
      {{{"syntheticSeconds", -1}}, seconds},
      {{{"syntheticSeconds", 601}}, seconds},
      {{{"source", "microphone"}, {"syntheticSeconds", 0}}, seconds},
      {{{"source", "microphone"}, {"syntheticSeconds", 601}}, seconds},
      // 600 passes the range: the refusal that follows is the host's.
      {{{"source", "microphone"}, {"syntheticSeconds", 600}}, microphoneGate},
      {{{"countInSeconds", 11}}, countIn},
      {{{"countInSeconds", -1}}, countIn},
      {{{"countInSeconds", 2.5}}, "countInSeconds"},
      {{{"source", "speaker"}}, "source must be one of synthetic, microphone"},
      {{{"source", "microphone"}}, microphoneGate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString());
    // The streamed text is evaluated only when the expectation fails, so the tool is normally
    // called once per case.
    EXPECT_TRUE(failure("record_voiceover_start", c.arguments).contains(c.message))
        << qPrintable(failure("record_voiceover_start", c.arguments));
    EXPECT_EQ(session().phase(), VoiceOverPhase::idle);
    EXPECT_EQ(microphone->starts, 0);
  }
  EXPECT_TRUE(editor->timelineState().timeline().tracks.size() == 1);
}

TEST_F(VoiceOverToolsEndpoint, AnUnsavedProjectIsRefusedBeforeARecorderIsMade) {
  open(false);
  EXPECT_TRUE(failure("record_voiceover_start")
                  .contains("save the project first — a voice-over take is written into the project bundle as a "
                            "real asset"));
  EXPECT_EQ(session().phase(), VoiceOverPhase::idle);
}

TEST_F(VoiceOverToolsEndpoint, TheMicrophoneIsOnlyUsedWhenAccessWasGrantedAlready) {
  open();
  struct Case {
    Status status;
    QString message;
  };
  // The last entry casts a number that matches none of the statuses named here, to reach the
  // message for an unknown state.
  const Case cases[] = {
      {Status::notDetermined, "Vorn Studio has not been granted microphone access yet"},
      {Status::denied, "microphone access is denied for Vorn Studio"},
      {Status::restricted, "microphone access is denied for Vorn Studio"},
      {static_cast<Status>(9), "microphone access is unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    status = c.status;
    EXPECT_TRUE(failure("record_voiceover_start", {{"source", "microphone"}}).contains(c.message));
    // A refusal must not raise the system prompt either: the tool reports the missing access and
    // leaves asking to someone else.
    EXPECT_EQ(permissionPrompts, 0);
    EXPECT_EQ(microphone->starts, 0);
    EXPECT_EQ(session().phase(), VoiceOverPhase::idle);
  }

  // Granted: the take records from the microphone.
  status = Status::authorized;
  const QJsonObject started = call("record_voiceover_start", {{"source", "microphone"}});
  EXPECT_EQ(started.value("source"), "microphone");
  EXPECT_EQ(started.value("inputDevice"), "Manual");
  EXPECT_FALSE(started.contains("syntheticSeconds"));
  EXPECT_EQ(microphone->starts, 1);
  // 0.5 s at 48000 Hz mono is 24000 samples, and the take's duration has to follow from them since
  // the clock is not advanced.
  microphone->pushTone(PcmAudioFormat{48000, 1}, 0.5);
  EXPECT_NEAR(call("record_voiceover_stop").value("duration").toDouble(), 0.5, 0.02);

  // A take that heard nothing is not placed, and its file goes.
  const QStringList files = assetFiles();
  call("record_voiceover_start", {{"source", "microphone"}});
  EXPECT_TRUE(failure("record_voiceover_stop")
                  .contains("the take was not placed on the timeline — it captured no audio, or its lane was locked"));
  EXPECT_EQ(assetFiles(), files);
  EXPECT_EQ(session().phase(), VoiceOverPhase::idle);
}

TEST_F(VoiceOverToolsEndpoint, ASessionLeftRefusedRecordsTheSourceTheCallAsksFor) {
  open();
  // The editor's own record button met a refused microphone.
  status = Status::denied;
  // Starts the take on the session directly, as a tool call would be refused before reaching this
  // phase. The status stays denied afterwards, so the synthetic take below must succeed without
  // permission.
  session().beginTake(0);
  ASSERT_EQ(session().phase(), VoiceOverPhase::permissionDenied);

  const QJsonObject started = call("record_voiceover_start");
  EXPECT_EQ(started.value("inputDevice"), "Synthetic");
  EXPECT_EQ(microphone->starts, 0);
  EXPECT_NEAR(call("record_voiceover_stop").value("duration").toDouble(), 1.0, 0.02);
}

TEST_F(VoiceOverToolsEndpoint, BusyRecordersAndMissingTakesAreRefused) {
  open();
  EXPECT_TRUE(failure("record_voiceover_stop")
                  .contains("voice-over take — nothing is recording; call record_voiceover_start first"));

  // A count-in in progress: the start call waits it out, and a stop meanwhile is refused as busy.
  QTcpSocket pending;
  pending.connectToHost(QHostAddress::LocalHost, *server->port());
  pending.write(request("record_voiceover_start", {{"countInSeconds", 10}, {"syntheticSeconds", 0.2}}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return session().phase() == VoiceOverPhase::countingIn; },
      test::kHangMilliseconds));
  // 9.9 s of the 10 s count have passed, so it must still be running. Processing events gives an
  // answer sent too early the chance to arrive and be noticed.
  scheduler->advance(9900ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(pending.bytesAvailable(), 0);
  EXPECT_EQ(session().phase(), VoiceOverPhase::countingIn);
  // The endpoint answers one call at a time; the stop waits behind the start, so it is sent once the start
  // has answered, and a second start is tried while recording.
  scheduler->advance(200ms);
  QByteArray response;
  // The answer may arrive in pieces, so the reads are joined and the search runs over the whole
  // text so far.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        response += pending.readAll();
        return response.contains("\"recording\":true");
      },
      test::kHangMilliseconds));
  // Also shows that 10, the upper limit of the count-in, is accepted.
  EXPECT_TRUE(resultOf(response).value("structuredContent").toObject().value("countInSeconds") == 10);
  EXPECT_TRUE(failure("record_voiceover_start").contains("a voice-over take is already in flight"));
  // Ends the take so that the refusals below can come only from the canvas recorder.
  call("record_voiceover_stop");

  // The canvas recorder holding an unplaced take, and capturing.
  CanvasVoiceRecordingSession& canvas = editor->canvasRecordingSession();
  ASSERT_TRUE(canvas.open({0, 0}));
  canvas.start(0);
  ASSERT_EQ(canvas.phase(), CanvasVoiceRecordingSession::Phase::recording);
  const QString exclusive = "the canvas recorder is capturing or holding an unplaced take";
  EXPECT_TRUE(failure("record_voiceover_start").contains(exclusive));
  // Gives the canvas take some sound before it is stopped; it then waits in review, which must
  // block a voice-over just as capturing does.
  microphone->pushTone(PcmAudioFormat{48000, 1}, 0.2);
  canvas.stop();
  ASSERT_EQ(canvas.phase(), CanvasVoiceRecordingSession::Phase::reviewing);
  EXPECT_TRUE(failure("record_voiceover_start").contains(exclusive));
  EXPECT_EQ(session().phase(), VoiceOverPhase::idle);
  canvas.cancel();
}

TEST_F(VoiceOverToolsEndpoint, AStopDuringTheCountInIsRefusedAsBusy) {
  open();
  // The count-in is begun on the session because a start call would occupy the endpoint until the
  // count ends, and a stop sent meanwhile would queue behind it. The clock stands still, so the 3
  // s cannot run out.
  session().beginTake(3);
  ASSERT_EQ(session().phase(), VoiceOverPhase::countingIn);
  EXPECT_TRUE(failure("record_voiceover_stop").contains("the voice-over take is still counting in"));
  // The refused stop leaves the take in progress, so it is ended here before the timeline is
  // checked.
  session().cancel();
  // A cancelled take leaves no lane behind.
  EXPECT_EQ(editor->timelineState().timeline().tracks.size(), 1);
  EXPECT_FALSE(editor->timelineState().voiceOverRecording());
}

}  // namespace
}  // namespace vorn
