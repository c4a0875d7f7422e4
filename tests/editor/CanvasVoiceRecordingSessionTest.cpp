/*
 * Takes a canvas voice recording from opening the recorder to placing an audio card, with
 * microphone input, permission and time all controlled by the test. open loads an editor on the
 * sample project; record and review then lead its session from armed through counting in and
 * recording to a finished take, which is either placed as one undoable edit or deleted together
 * with its file. Audio arrives only through pushTone. Delayed work runs when the scheduler
 * advances, and background work waits for runBackground while holdBackground is set.
 */
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorStateFixture.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/ManualAudioSource.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace vorn::test {
namespace {

using Phase = CanvasVoiceRecordingSession::Phase;
using Status = MicrophoneAuthorization::Status;

// Toasts are compared as whole strings, so a change to the wording shown to the user has to be
// repeated here.
const QString kSaveFirst = QStringLiteral("Save the project before recording — the take needs somewhere to live.");
const QString kEmptyTake = QStringLiteral("That take didn't record any audio, so there's nothing to add.");
const QString kVoiceOverBusy = QStringLiteral(
    "A voice-over take is recording on the timeline. Stop or cancel it before starting another recording.");
const QString kCanvasBusy =
    QStringLiteral("A canvas voice recording is in progress. Finish or cancel it before starting another recording.");

// The sample project open in an editor whose voice takes come from a source the test feeds and whose
// microphone permission the test decides.
class CanvasVoiceRecording : public EditorStateFixture {
 protected:
  // Keeps the fixture's environment and replaces only the microphone parts. The status is read on
  // each query, so a test can change it in the middle of a session, and permission questions are
  // stored unanswered until the test calls them.
  EditorState::Environment environment() {
    EditorState::Environment env = EditorStateFixture::environment();
    source->needsMicrophone = true;
    env.microphoneSource = [this] { return source; };
    env.microphoneAuthorization = MicrophoneAuthorization{
        [this] { return status; }, [this](std::function<void(bool)> answer) { requests.push_back(std::move(answer)); }};
    return env;
  }
  EditorState& open(bool saved = true) {
    // Replaces the previous editor, so a test can open again after closing one. For a project that
    // was never saved no bundle is written, and the stub is told so. The 3 s of scheduler time let
    // the initial load finish before the caller acts.
    const Project project = sampleProject();
    if (saved) writeBundle(project);
    editor =
        std::make_unique<EditorState>(stubFor(project, saved), EditorWorkspaceSectionStore{settings}, environment());
    editor->startInitialLoad();
    scheduler->advance(3000ms);
    return *editor;
  }
  CanvasVoiceRecordingSession& session() { return editor->canvasRecordingSession(); }
  QString toastText() const { return editor->transientMessage() ? editor->transientMessage()->text : QString(); }
  QString assetsFolder() const { return QDir(bundlePath).filePath(QStringLiteral("assets")); }
  QStringList takeFiles() const {
    return QDir(assetsFolder()).entryList({QStringLiteral("Voice Recording*")}, QDir::Files, QDir::Name);
  }

  // Opens at the point and records `seconds` of tone; the phase is then recording.
  void record(WorldPoint at, double seconds) {
    // A failing ASSERT returns from this helper only, so the caller carries on and has to check
    // the phase itself. With a count-in of 0 recording is reached within the call, as background
    // work isn't held. Zero seconds pushes no tone, which leaves a take without audio.
    ASSERT_TRUE(session().open(at));
    session().start(0);
    ASSERT_EQ(session().phase(), Phase::recording);
    if (seconds > 0) source->pushTone(PcmAudioFormat{48000, 1}, seconds);
  }
  // Records and stops: the take is then under review.
  RecordedAudio review(WorldPoint at, double seconds) {
    record(at, seconds);
    session().stop();
    EXPECT_EQ(session().phase(), Phase::reviewing);
    return session().take().value_or(RecordedAudio{});
  }

  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
  Status status = Status::authorized;
  std::vector<std::function<void(bool)>> requests;
};

TEST_F(CanvasVoiceRecording, OpenIsRefusedWithoutAnEditorAnUnsavedProjectOrAVoiceOverTake) {
  // A session on its own has no editor to place anything into.
  CanvasVoiceRecordingSession lone(
      std::make_unique<VoiceRecorderController>([this] { return source; }, MicrophoneAuthorization::live(),
                                                VoiceRecorderController::Environment{scheduler, [] { return 0.0; }}));
  EXPECT_FALSE(lone.open({1, 2}));
  EXPECT_EQ(lone.phase(), Phase::idle);

  struct Case {
    const char* name;
    bool saved;
    bool voiceOverCounting;
    QString toast;
  };
  const Case cases[] = {
      {"never saved", false, false, kSaveFirst},
      {"voice-over counting in", true, true, kVoiceOverBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.saved);
    if (c.voiceOverCounting) {
      // The count-in of 3 keeps the voice-over waiting because the scheduler isn't advanced again.
      // The canvas recorder must yield already at this stage, before the other take has recorded
      // anything.
      editor->voiceOverSession().beginTake(3);
      ASSERT_EQ(editor->voiceOverSession().phase(), TimelineVoiceOverSession::Phase::countingIn);
    }
    QSignalSpy phaseChanged(&session(), &CanvasVoiceRecordingSession::phaseChanged);
    EXPECT_FALSE(session().open({5, 6}));
    EXPECT_EQ(session().phase(), Phase::idle);
    EXPECT_EQ(phaseChanged.count(), 0);
    // A refused open must not keep the requested point: the position is still the default, not (5,
    // 6).
    EXPECT_EQ(session().worldPosition(), (WorldPoint{0, 0}));
    EXPECT_EQ(toastText(), c.toast);
    EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::warning);
    if (c.voiceOverCounting) {
      // The voice-over take goes on regardless.
      EXPECT_EQ(editor->voiceOverSession().phase(), TimelineVoiceOverSession::Phase::countingIn);
      editor->voiceOverSession().cancel();
    }
    editor->close();
  }
}

TEST_F(CanvasVoiceRecording, RecordingConflictsAreDecidedByTheOtherKindOfRecorder) {
  open();
  // Both idle: both kinds may start, silently.
  EXPECT_TRUE(editor->canStartRecording(true));
  EXPECT_TRUE(editor->canStartRecording(false));
  EXPECT_FALSE(editor->transientMessage());

  // A take under review holds the slot against a voice-over, not against the canvas recorder itself.
  review({0, 0}, 0.25);
  // The argument is true when the canvas recorder asks and false when the voice-over does. A held
  // take blocks only the other kind, and only the refusal shows a message.
  EXPECT_TRUE(editor->canStartRecording(true));
  EXPECT_FALSE(editor->canStartRecording(false));
  EXPECT_EQ(toastText(), kCanvasBusy);
  editor->voiceOverSession().beginTake(0);
  EXPECT_EQ(editor->voiceOverSession().phase(), TimelineVoiceOverSession::Phase::idle);
  session().cancel();

  // An armed recorder holds nothing.
  ASSERT_TRUE(session().open({0, 0}));
  EXPECT_TRUE(editor->canStartRecording(false));
}

TEST_F(CanvasVoiceRecording, ATakeIsRecordedReviewedAndPlacedAsOneUndoStep) {
  open();
  LogCapture log;
  QList<Phase> phases;
  QObject::connect(&session(), &CanvasVoiceRecordingSession::phaseChanged, [&] { phases.append(session().phase()); });
  ASSERT_TRUE(session().open({120, -40}));
  EXPECT_EQ(session().worldPosition(), (WorldPoint{120, -40}));
  session().start(0);
  // A count-in of 0 still passes through countingIn.
  EXPECT_EQ(phases, (QList<Phase>{Phase::armed, Phase::countingIn, Phase::recording}));
  EXPECT_TRUE(session().isBusy());
  source->pushTone(PcmAudioFormat{48000, 1}, 0.5);
  // Just 40 ms pass on the scheduler, yet elapsed reads 0.5: it follows the audio received, 24000
  // samples at 48 kHz, and not the clock.
  scheduler->advance(40ms);
  EXPECT_DOUBLE_EQ(session().elapsed(), 0.5);
  session().stop();
  EXPECT_EQ(phases.last(), Phase::reviewing);
  EXPECT_FALSE(session().isBusy());
  ASSERT_TRUE(session().take());
  // Copied because placing clears the session's take, while its path and size are still needed to
  // check the new asset.
  const RecordedAudio take = *session().take();
  EXPECT_DOUBLE_EQ(take.duration, 0.5);
  // The recorder is idle again; what the deck shows is the take's length.
  EXPECT_EQ(session().recorder().elapsed(), 0.0);
  EXPECT_DOUBLE_EQ(session().elapsed(), 0.5);
  EXPECT_EQ(QFileInfo(take.path).absolutePath(), QFileInfo(assetsFolder()).absoluteFilePath());

  const qsizetype steps = editor->historyStore().undoLabels().size();
  const qsizetype cardsBefore = editor->canvasState().cards().size();
  const qsizetype assetsBefore = editor->fullProject().assets.size();
  const std::optional<QUuid> cardID = session().placeTake();
  ASSERT_TRUE(cardID);
  EXPECT_EQ(session().phase(), Phase::idle);
  EXPECT_FALSE(session().take());
  EXPECT_TRUE(QFileInfo::exists(take.path));
  // Asset and card enter the history as one step. With two, a single undo could remove the card
  // and leave an asset without one; the undo at the end checks that both counts return together.
  EXPECT_EQ(editor->historyStore().undoLabels().size(), steps + 1);
  EXPECT_EQ(editor->canvasState().selectedCardIDs(), QSet<QUuid>{*cardID});

  const CanvasCard* card = editor->canvasState().findCard(*cardID);
  ASSERT_TRUE(card);
  const Asset* asset = editor->fullProject().asset(card->assetID);
  ASSERT_TRUE(asset);
  // completeBaseName drops only the last suffix, so asset name, label and resource name carry no
  // .m4a; the card keeps the extension in a field of its own.
  const QString name = QFileInfo(take.path).completeBaseName();
  EXPECT_TRUE(name.startsWith(QStringLiteral("Voice Recording ")));
  EXPECT_FALSE(name.endsWith(QStringLiteral(".m4a")));
  EXPECT_EQ(asset->type, Asset::AssetType::audio);
  EXPECT_EQ(asset->name, name);
  EXPECT_EQ(asset->url, QUrl::fromLocalFile(take.path));
  EXPECT_EQ(asset->duration, 0.5);
  EXPECT_EQ(asset->fileSize, QFileInfo(take.path).size());
  EXPECT_FALSE(asset->thumbnailURL);
  EXPECT_FALSE(asset->width);
  EXPECT_TRUE(asset->metadata.isEmpty());
  EXPECT_EQ(card->kind, CardKind::audio);
  EXPECT_EQ(card->worldPosition, (WorldPoint{120, -40}));
  EXPECT_EQ(card->worldSize, (WorldSize{440, 142}));
  EXPECT_EQ(card->label, name);
  EXPECT_EQ(card->metadata.resourceName, name);
  EXPECT_EQ(card->metadata.resourceExtension, QStringLiteral("m4a"));
  EXPECT_TRUE(card->modifiers.isEmpty());
  EXPECT_TRUE(log.messages().contains(QStringLiteral("Canvas recorder opened")));
  EXPECT_TRUE(log.messages().contains(QStringLiteral("Canvas recording started file=%1").arg(name + ".m4a")));
  EXPECT_TRUE(log.messages().contains(QStringLiteral("Canvas recording placed duration=0.500000")));

  editor->undo();
  EXPECT_EQ(editor->canvasState().cards().size(), cardsBefore);
  EXPECT_EQ(editor->fullProject().assets.size(), assetsBefore);
  // The file stays for a redo.
  EXPECT_TRUE(QFileInfo::exists(take.path));
}

TEST_F(CanvasVoiceRecording, ATakeWithoutAudioReArmsWithAWarning) {
  open();
  record({3, 4}, 0);
  // No tone was pushed, so there is nothing to review. The session returns to armed at the same
  // point and the file is removed, which lets the user start again without reopening the recorder.
  session().stop();
  EXPECT_EQ(session().phase(), Phase::armed);
  EXPECT_FALSE(session().take());
  EXPECT_EQ(toastText(), kEmptyTake);
  EXPECT_TRUE(takeFiles().isEmpty());
  EXPECT_EQ(session().worldPosition(), (WorldPoint{3, 4}));
}

TEST_F(CanvasVoiceRecording, OnlyArmedOrRefusedSessionsStartAndOnlyReviewingOnesPlace) {
  open();
  // Each row brings the session into a phase; start must then change nothing.
  struct Case {
    const char* name;
    std::function<void()> reach;
    Phase phase;
  };
  // The waiting phases have to be kept from moving on. Counting in uses 2 and nobody advances the
  // scheduler; finishing holds background work before the stop, so the stop can't complete.
  const Case cases[] = {
      {"idle", [] {}, Phase::idle},
      {"counting in",
       [&] {
         session().open({0, 0});
         session().start(2);
       },
       Phase::countingIn},
      {"recording",
       [&] {
         record({0, 0}, 0.1);
       },
       Phase::recording},
      {"finishing",
       [&] {
         record({0, 0}, 0.1);
         scheduler->holdBackground = true;
         session().stop();
       },
       Phase::finishing},
      {"reviewing",
       [&] {
         review({0, 0}, 0.1);
       },
       Phase::reviewing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.reach();
    ASSERT_EQ(session().phase(), c.phase);
    const std::optional<RecordedAudio> take = session().take();
    // A second engine start could leave the phase as it was, so the source's own start counter is
    // compared as well.
    const int starts = source->starts;
    session().start(0);
    EXPECT_EQ(session().phase(), c.phase);
    EXPECT_EQ(source->starts, starts);
    if (c.phase != Phase::reviewing) {
      const qsizetype cards = editor->canvasState().cards().size();
      EXPECT_FALSE(session().placeTake());
      EXPECT_EQ(editor->canvasState().cards().size(), cards);
      EXPECT_EQ(session().phase(), c.phase);
    }
    EXPECT_EQ(session().take(), take);
    // The cancel has to come while work is still held. Only then is the held stop released, and
    // the 5 s outlast the count-in of 2. Work that wrongly survived the cancel would show up here,
    // as a phase other than idle or a leftover file, and not in the next row.
    session().cancel();
    scheduler->holdBackground = false;
    scheduler->runBackground();
    scheduler->advance(5000ms);
    EXPECT_EQ(session().phase(), Phase::idle);
    EXPECT_TRUE(takeFiles().isEmpty());
  }
}

TEST_F(CanvasVoiceRecording, LateAnswersAfterACancelOnlyCleanUp) {
  open();
  struct Case {
    const char* name;
    // Brings the session to a wait, cancels, then lets the wait answer.
    std::function<void()> run;
  };
  // The awaited answer arrives after its take was abandoned. It may still have to stop the source
  // and delete a file, but it must not change the phase, hand over a take or show a message.
  const Case cases[] = {
      {"count-in answers after the cancel",
       [&] {
         session().open({0, 0});
         session().start(2);
         session().cancel();
         scheduler->advance(3000ms);
       }},
      {"engine start answers after the cancel",
       [&] {
         session().open({0, 0});
         scheduler->holdBackground = true;
         session().start(0);
         ASSERT_EQ(session().phase(), Phase::countingIn);
         session().cancel();
         scheduler->runBackground();
       }},
      {"stop answers after the cancel",
       [&] {
         record({0, 0}, 0.3);
         scheduler->holdBackground = true;
         session().stop();
         ASSERT_EQ(session().phase(), Phase::finishing);
         session().cancel();
         scheduler->runBackground();
       }},
      {"stop answers after a re-open elsewhere",
       [&] {
         record({0, 0}, 0.3);
         scheduler->holdBackground = true;
         session().stop();
         // Opening is accepted while the old stop is still pending. The late answer must neither
         // bring the new session into review nor move it back to (0, 0).
         ASSERT_TRUE(session().open({9, 9}));
         scheduler->runBackground();
         EXPECT_EQ(session().phase(), Phase::armed);
         EXPECT_EQ(session().worldPosition(), (WorldPoint{9, 9}));
         session().cancel();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A message left by an earlier row would make this row's last check fail.
    editor->dismissTransientMessage();
    c.run();
    scheduler->holdBackground = false;
    scheduler->runBackground();
    EXPECT_EQ(session().phase(), Phase::idle);
    EXPECT_FALSE(session().take());
    // An idle session isn't enough: the recorder below it and the source must have been released
    // too, or the next row would start from a busy microphone.
    EXPECT_EQ(session().recorder().state(), VoiceRecorderController::State::idle);
    EXPECT_FALSE(source->running());
    EXPECT_TRUE(takeFiles().isEmpty()) << takeFiles().join(u',').toStdString();
    EXPECT_FALSE(editor->transientMessage());
  }
}

TEST_F(CanvasVoiceRecording, ReOpeningOrCancellingDeletesTheHeldTake) {
  open();
  LogCapture log;
  const RecordedAudio first = review({0, 0}, 0.2);
  ASSERT_TRUE(QFileInfo::exists(first.path));
  ASSERT_TRUE(session().open({50, 60}));
  EXPECT_FALSE(QFileInfo::exists(first.path));
  EXPECT_EQ(session().phase(), Phase::armed);
  EXPECT_EQ(session().worldPosition(), (WorldPoint{50, 60}));
  // The filter matches both "Canvas recording" and "Canvas recorder" lines. Making the first take
  // logged some of these already, so only the last two count, and their order shows that the held
  // take is dropped before the new opening is reported.
  const QStringList lines = log.messages().filter(QStringLiteral("Canvas rec"));
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.mid(lines.size() - 2),
            (QStringList{QStringLiteral("Canvas recording cancelled"), QStringLiteral("Canvas recorder opened")}));

  // A retake throws the take away and records for the same place.
  session().start(0);
  source->pushTone(PcmAudioFormat{48000, 1}, 0.2);
  session().stop();
  const RecordedAudio second = session().take().value_or(RecordedAudio{});
  session().retake();
  EXPECT_FALSE(QFileInfo::exists(second.path));
  EXPECT_EQ(session().phase(), Phase::armed);
  EXPECT_EQ(session().worldPosition(), (WorldPoint{50, 60}));

  // Closing the editor deletes an unplaced take.
  session().start(0);
  source->pushTone(PcmAudioFormat{48000, 1}, 0.2);
  session().stop();
  const RecordedAudio third = session().take().value_or(RecordedAudio{});
  ASSERT_TRUE(QFileInfo::exists(third.path));
  editor->close();
  EXPECT_EQ(session().phase(), Phase::idle);
  EXPECT_FALSE(QFileInfo::exists(third.path));
}

TEST_F(CanvasVoiceRecording, ClosingDuringAVoiceOverTakeSavesNoLaneOfIt) {
  open();
  const qsizetype tracks = editor->timelineState().timeline().tracks.size();
  editor->voiceOverSession().beginTake(0);
  ASSERT_EQ(editor->voiceOverSession().phase(), TimelineVoiceOverSession::Phase::recording);
  // The take's lane is on the timeline while it records, outside the history.
  EXPECT_EQ(editor->timelineState().timeline().tracks.size(), tracks + 1);
  EXPECT_TRUE(editor->historyStore().undoLabels().isEmpty());
  source->pushTone(PcmAudioFormat{48000, 1}, 0.2);
  // Closing ends the take and has to remove its lane before the project is written, or the saved
  // timeline would have one track more than before. The scheduler time lets remaining work run
  // before the file is read back.
  editor->close();
  scheduler->advance(1000ms);
  EXPECT_EQ(editor->voiceOverSession().phase(), TimelineVoiceOverSession::Phase::idle);
  EXPECT_EQ(savedProject().timeline.tracks.size(), tracks);
  EXPECT_TRUE(takeFiles().isEmpty());
}

TEST_F(CanvasVoiceRecording, AnAssetsFolderThatCannotBeMadeLeavesTheRecorderArmed) {
  open();
  ASSERT_TRUE(session().open({0, 0}));
  // A file where the folder should be.
  ASSERT_TRUE(QDir(assetsFolder()).removeRecursively());
  // A plain file with the folder's name makes creating the directory fail, without relying on
  // permissions.
  QFile blocker(assetsFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  session().start(0);
  EXPECT_EQ(session().phase(), Phase::armed);
  // The folder is needed before the source starts, so a failure leaves the microphone untouched
  // and the session ready for another try.
  EXPECT_EQ(source->starts, 0);
  EXPECT_EQ(toastText(),
            QStringLiteral("Couldn't open the project's assets folder — check that the disk isn't full or locked."));
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::error);
}

TEST_F(CanvasVoiceRecording, AReadOnlyProjectKeepsTheTakeUnderReview) {
  open();
  const RecordedAudio take = review({0, 0}, 0.2);
  const qsizetype cards = editor->canvasState().cards().size();
  const qsizetype assets = editor->fullProject().assets.size();
  const QSet<QUuid> selection = editor->canvasState().selectedCardIDs();
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
  // The refusal must come before anything is handed over: no asset or card is added, the selection
  // stays, and the session keeps the same take, so the recording isn't lost because the project
  // can't be edited.
  EXPECT_FALSE(session().placeTake());
  EXPECT_EQ(session().phase(), Phase::reviewing);
  EXPECT_EQ(session().take(), take);
  EXPECT_EQ(editor->canvasState().cards().size(), cards);
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
  EXPECT_EQ(editor->canvasState().selectedCardIDs(), selection);
  // The take is still the session's, so a cancel still deletes its file.
  session().cancel();
  EXPECT_FALSE(QFileInfo::exists(take.path));
}

TEST_F(CanvasVoiceRecording, ARefusedMicrophoneCanBeRetried) {
  open();
  struct Case {
    const char* name;
    Status status;
    std::optional<bool> answer;
  };
  // Denied and restricted refuse without asking, while the undetermined status puts the question
  // and is refused by the answer. All three end in permissionDenied, from where a second start
  // works without opening again.
  const Case cases[] = {
      {"denied", Status::denied, std::nullopt},
      {"restricted", Status::restricted, std::nullopt},
      {"asked and refused", Status::notDetermined, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status = c.status;
    ASSERT_TRUE(session().open({0, 0}));
    session().start(0);
    if (c.answer) {
      EXPECT_EQ(session().phase(), Phase::countingIn);
      ASSERT_EQ(requests.size(), 1u);
      // Moved out before the list is cleared, because clearing destroys the stored function. Until
      // it is called the session waits in countingIn.
      auto answer = std::move(requests.front());
      requests.clear();
      answer(*c.answer);
    }
    EXPECT_EQ(session().phase(), Phase::permissionDenied);
    // Granted meanwhile in the system settings: a new start records.
    status = Status::authorized;
    session().start(0);
    EXPECT_EQ(session().phase(), Phase::recording);
    session().cancel();
  }
}

TEST_F(CanvasVoiceRecording, TheRecorderOpensAtTheCanvasPointUnderTheDrop) {
  open();
  struct Case {
    double zoom;
    QPointF offset;
    QPointF screen;
    WorldPoint world;
  };
  // The world point is (screen - offset) / zoom, so (140 - 40) / 2 and (120 - 20) / 2 give (50,
  // 50). Zoom 8 counts as 2, which turns 100 into 50; zoom 0.01 counts as 0.15, which turns (15,
  // 30) into (100, 200).
  const Case cases[] = {
      {1, {0, 0}, {100, 50}, {100, 50}},
      {2, {40, 20}, {140, 120}, {50, 50}},
      // Zooms beyond what the canvas allows count as its limits.
      {8, {0, 0}, {100, 100}, {50, 50}},
      {0.01, {0, 0}, {15, 30}, {100, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    editor->canvasState().setViewport(c.offset, c.zoom);
    InputSelectionMode picking;
    // An input selection is active before each drop, so the last check shows that opening the
    // recorder ends it. From the second row on the session is already armed, and opening again
    // simply moves it to the new point.
    editor->canvasState().setInputSelection(picking);
    ASSERT_TRUE(editor->openCanvasRecorder(c.screen));
    EXPECT_NEAR(session().worldPosition().x, c.world.x, 1e-9);
    EXPECT_NEAR(session().worldPosition().y, c.world.y, 1e-9);
    EXPECT_FALSE(editor->canvasState().inputSelection());
  }
}

}  // namespace
}  // namespace vorn::test
