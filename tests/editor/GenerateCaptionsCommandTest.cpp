/*
 * Runs the whole caption command against an open editor: real audio is extracted from the clips, a
 * fake recogniser answers with prepared transcripts, and the tests look at the timeline, the
 * history, the messages and the temporary files afterwards. The fixture points TMPDIR at a folder
 * of its own, so that any sound file a run leaves behind can be found. Most runs go through
 * generate(), which starts the command, turns the event loop until the answer comes and returns
 * the failure, if there was one. Problems with single clips are shown as the editor's transient
 * message, so a run without a failure may still have placed nothing. The last two tests call the
 * extraction and the language warning directly, without an editor.
 */
#include "editor/EditorStateFixture.h"
#include "editor/GenerateCaptionsCommand.h"
#include "editor/TimelineState.h"
#include "mediasupport/TestAudio.h"
#include "platform/WorkPools.h"
#include "platform/media/AudioDecoder.h"
#include "storage/HistoryStore.h"
#include "support/HeldFinish.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::test {
namespace {

using TranscriptionKind = CaptionTranscriptionError::Kind;

CaptionWord word(const char* text, double start, double end) {
  return CaptionWord{QString::fromUtf8(text), start, end, false};
}

// The transcript names no source clips; a test that cares where captions land reads that from the
// clips on the timeline.
CaptionTranscript transcriptOf(const QList<CaptionWord>& words) {
  return CaptionTranscript{QStringLiteral("en-US"), CaptionLine::lines(words, 4), {}};
}

// Answers each transcription with the next prepared result, reporting progress on the way, and
// notes what it was given and what the work item showed.
class FakeTranscriber : public CaptionTranscriber {
 public:
  // The editor is borrowed and is read during each transcribe call, so it must still be there
  // whenever a recognition starts.
  FakeTranscriber(EditorState* editor, std::deque<CaptionTranscriptionResult> results)
      : m_editor(editor), m_results(std::move(results)) {}

  // The order matters: onTranscribe comes first, so an edit it makes is in place before the result
  // is handed out. Progress is then reported as half done, and the work item is read straight
  // after, which records how the command turned one clip's progress into that of the whole run. A
  // fraction of -1 means there was no work item, or one without a fraction.
  QFuture<CaptionTranscriptionResult> transcribe(const QString& audioPath, const QString& locale,
                                                 Progress progress) override {
    if (onTranscribe) onTranscribe();
    paths.append(audioPath);
    locales.append(locale);
    // Looked at now because the command deletes the sound file once it is done with it; after the
    // run there would be nothing to see.
    fileExisted.append(QFileInfo(audioPath).size() > 0);
    progress(0.5);
    const QList<WorkActivityRegistry::Item> items = m_editor->workActivity().items();
    fractions.append(items.isEmpty() ? -1.0 : items.front().fraction.value_or(-1.0));
    // When the prepared results run out, further clips are silent ones, so a run that asks more
    // often than expected still comes to an end.
    CaptionTranscriptionResult result =
        m_results.empty()
            ? CaptionTranscriptionResult{CaptionTranscriptionError{TranscriptionKind::noSpeechFound, {}, {}}}
            : m_results.front();
    if (!m_results.empty()) m_results.pop_front();
    return answer ? answer(std::move(result)) : QtFuture::makeReadyFuture(result);
  }

  // Runs on the main thread as each recognition starts: what the person does meanwhile.
  std::function<void()> onTranscribe;
  // Makes the future the result is answered with; a finished one when absent.
  std::function<QFuture<CaptionTranscriptionResult>(CaptionTranscriptionResult)> answer;
  // These four lists grow by one entry per transcribe call and so line up by index: entry i of
  // each describes the same recognition.
  QStringList paths;
  QStringList locales;
  QList<bool> fileExisted;
  QList<double> fractions;

 private:
  EditorState* m_editor;
  std::deque<CaptionTranscriptionResult> m_results;
};

// Numbers for uuid(). They must differ from each other and from the fixture's own, such as
// kClipID, because clips and assets are looked up by ID.
constexpr int kSecondClipID = 21;
constexpr int kThirdClipID = 22;
constexpr int kMissingAssetID = 41;
constexpr int kTextTrackID = 31;

class GenerateCaptionsCommandTest : public EditorStateFixture {
 protected:
  // TMPDIR is changed before any run starts, as the command puts its extracted sound there. The
  // old value is kept and put back in TearDown, since the environment belongs to the whole process
  // and later tests share it. The voice file is three seconds of a quiet tone: the extraction
  // needs real samples, but their content does not matter, as the fake recogniser never listens to
  // them.
  void SetUp() override {
    EditorStateFixture::SetUp();
    m_tempDir = dir.path(QStringLiteral("tmp"));
    QDir().mkpath(m_tempDir);
    m_savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_tempDir));
    audioPath = dir.path(QStringLiteral("media/voice.wav"));
    std::vector<float> tone(16000 * 3);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(double(i) * 0.05));
    ASSERT_EQ(writeTestAudio(audioPath, tone, 1, 16000), QString());
  }
  void TearDown() override {
    qputenv("TMPDIR", m_savedTemp);
    EditorStateFixture::TearDown();
  }

  // Three unmuted audio clips at 0, 10 and 20 s; the third names an asset that has no file.
  Project captionProject(std::optional<Track> extraTrack = std::nullopt) const {
    Project project = sampleProject();
    project.assets[0].url = QUrl::fromLocalFile(audioPath);
    Track& track = project.timeline.tracks[0];
    track.clips[0].mediaKind = CardKind::audio;
    // Copied from the first clip, so both play the same asset and can be told apart by ID and
    // start time alone. The third gets an asset ID of its own below.
    Clip second = track.clips[0];
    second.id = uuid(kSecondClipID);
    second.startTime = 10;
    Clip third = second;
    third.id = uuid(kThirdClipID);
    third.startTime = 20;
    third.assetID = uuid(kMissingAssetID);
    track.clips.append({second, third});
    if (extraTrack) project.timeline.tracks.append(*extraTrack);
    return project;
  }

  // The bundle is written before the editor opens on it, and the scheduler is settled so that work
  // queued by opening is over before a test starts counting history steps or work items.
  EditorState& open(const Project& project) {
    writeBundle(project);
    openEditor(project);
    scheduler->settle();
    return *editor;
  }

  // Runs the command to its end; `meanwhile` runs as each recognition starts.
  std::optional<GenerateCaptionsCommand::Failure> generate(const QList<int>& ids,
                                                           std::deque<CaptionTranscriptionResult> results,
                                                           const QString& locale = QStringLiteral("en-US"),
                                                           std::function<void()> meanwhile = {}) {
    // Each call makes a new transcriber, so its lists describe the latest run alone. The answer
    // hook is copied in here and must therefore be set before the call.
    transcriber = std::make_shared<FakeTranscriber>(editor.get(), std::move(results));
    transcriber->onTranscribe = std::move(meanwhile);
    transcriber->answer = answer;
    QList<QUuid> clipIDs;
    for (int id : ids) clipIDs.append(uuid(id));
    bool finished = false;
    std::optional<GenerateCaptionsCommand::Failure> failure;
    // The callback writes to locals of this function, so the function has to wait for it before it
    // returns. An empty result means that the run ended without a failure, not that captions were
    // placed: skipped clips are reported through message().
    GenerateCaptionsCommand::run(clipIDs, transcriber, *editor, locale,
                                 [&](std::optional<GenerateCaptionsCommand::Failure> f) {
                                   failure = std::move(f);
                                   finished = true;
                                 });
    // Extraction and transcription run off the main thread; the bound only ends a hung run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 120000));
    return failure;
  }

  QString message() const { return editor->transientMessage() ? editor->transientMessage()->text : QString(); }

  // Collects from every track, in track order, because captions may land on an existing track or
  // on a new one. Tests that compare start times across tracks sort them first.
  QList<Clip> captionClips() const {
    QList<Clip> clips;
    for (const Track& track : editor->timelineState().timeline().tracks)
      for (const Clip& clip : track.clips)
        if (clip.kind == ClipKind::caption) clips.append(clip);
    return clips;
  }

  // Matches the prefix of the names the command gives its extracted files. An empty list after a
  // run shows that each of them was deleted.
  QStringList leftoverAudio() const {
    return QDir(m_tempDir).entryList({QStringLiteral("vorn-captions-*")}, QDir::Files);
  }

  QString audioPath;
  std::shared_ptr<FakeTranscriber> transcriber;
  // How the next runs' transcribers answer.
  std::function<QFuture<CaptionTranscriptionResult>(CaptionTranscriptionResult)> answer;

 private:
  QString m_tempDir;
  QByteArray m_savedTemp;
};

const CaptionTranscriptionResult kSpeech = transcriptOf({word("hello", 0.5, 0.9), word("world.", 0.9, 1.4)});
const CaptionTranscriptionResult kNoSpeech = CaptionTranscriptionError{TranscriptionKind::noSpeechFound, {}, {}};

TEST_F(GenerateCaptionsCommandTest, NothingCaptionableShowsWhyAndStartsNoWork) {
  Project project = captionProject();
  Clip& first = project.timeline.tracks[0].clips[0];
  first.audioMuted = true;
  Clip& second = project.timeline.tracks[0].clips[1];
  second.mediaKind = CardKind::image;
  open(project);
  // Three ways of having nothing to caption: no selection, an ID that is not on the timeline, and
  // clips that are there but muted or an image. They share one message.
  const QList<QList<int>> selections = {{}, {99}, {kClipID, kSecondClipID}};
  for (const QList<int>& ids : selections) {
    int begun = 0;
    // Counts changes to the work items, as an item that was added and removed again within the run
    // would not show at its end.
    const auto connection =
        QObject::connect(&editor->workActivity(), &WorkActivityRegistry::itemsChanged, [&] { ++begun; });
    EXPECT_FALSE(generate(ids, {}).has_value());
    QObject::disconnect(connection);
    EXPECT_EQ(begun, 0);
    EXPECT_EQ(message(),
              QStringLiteral(
                  "None of the selected clips can be captioned. Select a video, audio, or music clip with sound."));
    EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::info);
    EXPECT_TRUE(transcriber->paths.isEmpty());
  }
}

// A clip whose media is missing never reaches the recogniser, so it takes no prepared result: "one
// missing of two" has two clips but one result. The wording depends on whether every clip dropped
// out or just some of them. When clips are both missing and silent, the message about silence is
// the one that remains, as the last case shows.
TEST_F(GenerateCaptionsCommandTest, EndOfRunMessagesCountMissingMediaAndSilentClips) {
  struct Case {
    const char* name;
    QList<int> ids;
    std::deque<CaptionTranscriptionResult> results;
    QString message;
    qsizetype placed;
  };
  const Case cases[] = {
      {"one missing of two",
       {kClipID, kThirdClipID},
       {kSpeech},
       QStringLiteral("Couldn't find the media for 1 of the selected clips — those were skipped."),
       1},
      {"all missing", {kThirdClipID}, {}, QStringLiteral("Couldn't find the media for the selected clip(s)."), 0},
      {"one silent of two",
       {kClipID, kSecondClipID},
       {kNoSpeech, kSpeech},
       QStringLiteral("No speech was found in 1 of the selected clips — those were skipped."),
       1},
      {"all silent",
       {kClipID, kSecondClipID},
       {kNoSpeech, kNoSpeech},
       QStringLiteral("No speech was found in the selected clip(s)."),
       0},
      {"silent replaces missing",
       {kClipID, kSecondClipID, kThirdClipID},
       {kSpeech, kNoSpeech},
       QStringLiteral("No speech was found in 1 of the selected clips — those were skipped."),
       1},
  };
  open(captionProject());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one editor, so captions are counted as a difference. The undo at the end of
    // a case takes its captions off again; otherwise the next ones would meet occupied ground on
    // the captions track.
    const qsizetype before = captionClips().size();
    EXPECT_FALSE(generate(c.ids, c.results).has_value());
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(captionClips().size() - before, c.placed);
    if (c.placed > 0) editor->undo();  // the next case captions the same clips again
    EXPECT_TRUE(editor->workActivity().items().isEmpty());
    EXPECT_EQ(leftoverAudio(), QStringList());
  }
}

// The timeline changes while the recognition runs: the person undoes the step that added the clip, or deletes,
// moves or trims it. When the captions are ready the clips are looked up again: captions go only to a clip that
// still plays the sound they were made from (moved with it); when none is left nothing is placed, the run says
// why, and the history stays as the person left it, their undone step still there to redo.
TEST_F(GenerateCaptionsCommandTest, CaptionsGoOnlyToClipsStillThereWhenTheyAreReady) {
  constexpr int kAddedClipID = 23;
  struct Case {
    const char* name;
    QList<int> ids;
    std::function<void(EditorState&)> meanwhile;
    bool fails;
    QList<double> placedAt;
  };
  // Edits a copy of the timeline and commits it, which records one undo step, just as an edit by
  // hand would. The changes reach for track 0, where captionProject puts the source clips.
  const auto timelineWith = [](EditorState& e, const std::function<void(Track&)>& change) {
    Timeline timeline = e.timelineState().timeline();
    change(timeline.tracks[0]);
    e.timelineState().commitTimeline(timeline);
  };
  const Case cases[] = {
      {"the step that added it undone", {kAddedClipID}, [](EditorState& e) { e.undo(); }, true, {}},
      {"deleted",
       {kSecondClipID},
       [&](EditorState& e) {
         timelineWith(
             e, [](Track& track) { track.clips.removeIf([](const Clip& c) { return c.id == uuid(kSecondClipID); }); });
       },
       true,
       {}},
      {"trimmed",
       {kSecondClipID},
       [&](EditorState& e) {
         // Moving sourceStartTime leaves the clip where it is but makes it play another part of
         // the sound, so the words no longer fit it. This counts as gone, although the ID is still
         // on the timeline.
         timelineWith(e, [](Track& track) {
           for (Clip& clip : track.clips) {
             if (clip.id == uuid(kSecondClipID)) clip.sourceStartTime += 0.5;
           }
         });
       },
       true,
       {}},
      {"moved",
       {kSecondClipID},
       [&](EditorState& e) {
         // A moved clip still plays the same sound, so its captions follow it: 40 + 0.5 = 40.5 s.
         timelineWith(e, [](Track& track) {
           for (Clip& clip : track.clips) {
             if (clip.id == uuid(kSecondClipID)) clip.startTime = 40;
           }
         });
       },
       false,
       {40.5}},
      {"one of two deleted",
       {kClipID, kSecondClipID},
       [&](EditorState& e) {
         // The clip at 0 s is gone and the one at 10 s remains. The run places captions for that
         // one at 10.5 s and does not fail; it fails when no clip is left.
         timelineWith(e,
                      [](Track& track) { track.clips.removeIf([](const Clip& c) { return c.id == uuid(kClipID); }); });
       },
       false,
       {10.5}},
  };
  int bundle = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bundle of its own for each case, so that none opens with the edits of the one before.
    bundlePath = dir.path(QStringLiteral("Sample%1.vorn").arg(++bundle));
    open(captionProject());
    // A step of the person's own that adds a clip over the same sound, 30 s in.
    timelineWith(*editor, [](Track& track) {
      Clip added = track.clips[1];
      added.id = uuid(kAddedClipID);
      added.startTime = 30;
      track.clips.append(added);
    });
    // Taken after the step that added the clip, so that step is included: undoing it during the
    // run gives one less, any other edit one more.
    const qsizetype undoBefore = editor->historyStore().undoCount();
    bool edited = false;
    const std::optional<GenerateCaptionsCommand::Failure> failure =
        generate(c.ids, {kSpeech, kSpeech}, QStringLiteral("en-US"), [&] {
          // The hook runs for each clip recognised, but the edit must happen once. In the case
          // with two clips, a second undo or delete would change what is being tested.
          if (edited) return;
          edited = true;
          c.meanwhile(*editor);
        });
    ASSERT_TRUE(edited);
    QList<double> placed;
    for (const Clip& clip : captionClips()) placed.append(clip.startTime);
    std::sort(placed.begin(), placed.end());
    ASSERT_EQ(placed.size(), c.placedAt.size());
    for (qsizetype i = 0; i < placed.size(); ++i) EXPECT_NEAR(placed[i], c.placedAt[i], 1.0 / 30);
    EXPECT_EQ(failure.has_value(), c.fails);
    if (c.fails) {
      ASSERT_TRUE(failure);
      EXPECT_TRUE(failure->sourcesGone);
      EXPECT_EQ(failure->description, QStringLiteral("the clip was removed from the timeline or changed while its "
                                                     "captions were being made, so they were not placed."));
    }
    if (std::string(c.name) == "the step that added it undone") {
      // Nothing placed, so nothing recorded: the undone step can be redone, and brings the clip back.
      EXPECT_EQ(editor->historyStore().undoCount(), undoBefore - 1);
      ASSERT_EQ(editor->historyStore().redoCount(), 1);
      editor->redo();
      // The three clips of captionProject and the one added on top.
      EXPECT_EQ(editor->timelineState().timeline().tracks[0].clips.size(), 4);
    } else if (c.fails) {
      EXPECT_EQ(editor->historyStore().undoCount(), undoBefore + 1) << "the person's edit and nothing more";
    }
    EXPECT_TRUE(editor->workActivity().items().isEmpty());
    EXPECT_EQ(leftoverAudio(), QStringList());
  }
}

TEST_F(GenerateCaptionsCommandTest, EachClipIsExtractedToItsOwnTemporaryFileAndProgressSpansTheRun) {
  open(captionProject());
  // Two clips share the progress evenly. The fake reports 0.5 for each, so the run stands at (0 +
  // 0.5) / 2 = 0.25 during the first and (1 + 0.5) / 2 = 0.75 during the second.
  EXPECT_FALSE(generate({kClipID, kSecondClipID}, {kSpeech, kSpeech}, QStringLiteral("en-GB")).has_value());
  ASSERT_EQ(transcriber->paths.size(), 2);
  const QRegularExpression name(
      QStringLiteral("^vorn-captions-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$"));
  for (const QString& path : transcriber->paths)
    EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
  EXPECT_NE(transcriber->paths[0], transcriber->paths[1]);
  EXPECT_EQ(transcriber->fileExisted, (QList<bool>{true, true}));
  EXPECT_EQ(transcriber->locales, (QStringList{"en-GB", "en-GB"}));
  EXPECT_EQ(transcriber->fractions, (QList<double>{0.25, 0.75}));
  EXPECT_EQ(leftoverAudio(), QStringList());

  // Both clips' captions went in as one undo step.
  EXPECT_EQ(captionClips().size(), 2);
  EXPECT_EQ(editor->historyStore().undoLabels().last(), QStringLiteral("Generate Captions"));
  // A single undo has to remove the captions of both clips; with one step for each clip, one of
  // them would still be there.
  editor->undo();
  EXPECT_TRUE(captionClips().isEmpty());
}

// The recognizer's thread has marked each transcript finished and stands before going on, as a thread preempted
// under load does, when the run takes it: every transcript is heard once and placed once.
TEST_F(GenerateCaptionsCommandTest, ATranscriptFinishedJustAsTheRunTakesItIsPlacedOnce) {
  constexpr int kClips = 24;
  constexpr int kFirstID = 100;
  Project project = captionProject();
  Track& track = project.timeline.tracks[0];
  const Clip model = track.clips[0];
  track.clips.clear();
  QList<int> ids;
  // The clips start 2 s apart and last 1.5 s, and the speech in each ends at 1.4 s. No captions
  // overlap, so none is trimmed or dropped, and the number of caption clips equals the number of
  // transcripts placed. A transcript that is lost or placed twice shows up in that count.
  for (int i = 0; i < kClips; ++i) {
    Clip clip = model;
    clip.id = uuid(kFirstID + i);
    clip.startTime = 2.0 * i;
    clip.duration = 1.5;
    clip.sourceDuration = 1.5;
    track.clips.append(clip);
    ids.append(kFirstID + i);
  }
  open(project);
  HeldFinish held;
  // The hook holds a reference to held, a local of this test, and the fixture's answer outlives
  // it. No run may start once held has gone out of scope.
  answer = [&held](CaptionTranscriptionResult result) {
    QFuture<CaptionTranscriptionResult> finished = held.finished(std::move(result));
    held.letGoLater();
    return finished;
  };
  EXPECT_FALSE(generate(ids, std::deque<CaptionTranscriptionResult>(kClips, kSpeech)).has_value());
  held.letGo();
  EXPECT_EQ(transcriber->paths.size(), kClips);
  EXPECT_EQ(captionClips().size(), kClips);
  EXPECT_EQ(leftoverAudio(), QStringList());
}

// A run ends once, with an answer, whenever its editor closes (Close Project) or goes, or the application quits: as
// the clip's sound is extracted or while it is recognised. Nothing is placed, the recognition is stopped, and no
// sound file is left behind, also when the extraction ends after the run has. Repeated, as the end meets the
// extraction at another point each time.
TEST_F(GenerateCaptionsCommandTest, ARunEndsOnceWithAnAnswerWhenItsEditorClosesOrGoesOrTheApplicationQuits) {
  // The three ends differ in what is left: close() keeps the editor object, gone destroys it, and
  // quit leaves the editor alone and cancels the runs through cancelAll with a reason of its own.
  enum class Ending { closed, gone, quit };
  struct Case {
    const char* name;
    Ending ending;
    bool whileRecognising;
  };
  const QList<Case> cases{
      {"closed as the sound is extracted", Ending::closed, false},
      {"closed while the speech is recognised", Ending::closed, true},
      {"gone as the sound is extracted", Ending::gone, false},
      {"gone while the speech is recognised", Ending::gone, true},
      {"quit as the sound is extracted", Ending::quit, false},
      {"quit while the speech is recognised", Ending::quit, true},
  };
  const QString closedText = QStringLiteral("The project was closed before the captions were made.");
  const QString quitText = QStringLiteral("the application quit");
  constexpr int kRounds = 8;
  const Project project = captionProject();
  writeBundle(project);
  for (const Case& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      // Each round ends with the editor destroyed, whichever way the run ended, so the next round
      // opens a new one on the same bundle.
      if (!editor) {
        openEditor(project);
        scheduler->settle();
      }
      // The recognition never ends by itself: only its cancellation ends the future it answered.
      auto recognitions = std::make_shared<std::vector<std::shared_ptr<QPromise<CaptionTranscriptionResult>>>>();
      transcriber = std::make_shared<FakeTranscriber>(editor.get(), std::deque<CaptionTranscriptionResult>{kSpeech});
      // The prepared result is ignored. The promises are kept in a shared list because a QPromise
      // destroyed before it is finished cancels its future itself, and the check for cancellation
      // below would then say nothing about the command.
      transcriber->answer = [recognitions](CaptionTranscriptionResult) {
        auto promise = std::make_shared<QPromise<CaptionTranscriptionResult>>();
        promise->start();
        recognitions->push_back(promise);
        return promise->future();
      };
      const auto end = [&] {
        switch (c.ending) {
          case Ending::closed:
            editor->close();
            break;
          case Ending::gone:
            editor.reset();
            break;
          case Ending::quit:
            GenerateCaptionsCommand::cancelAll(quitText);
            break;
        }
      };
      bool ended = false;
      // The end is queued and not called on the spot, because transcribe goes on to read the
      // editor as soon as this hook returns, and one of the endings destroys it. The flag keeps
      // the end from being queued twice.
      if (c.whileRecognising)
        transcriber->onTranscribe = [&] {
          if (!ended) {
            ended = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), end, Qt::QueuedConnection);
          }
        };
      int answers = 0;
      std::optional<GenerateCaptionsCommand::Failure> failure;
      GenerateCaptionsCommand::run(QList<QUuid>{uuid(kClipID)}, transcriber, *editor, QStringLiteral("en-US"),
                                   [&](std::optional<GenerateCaptionsCommand::Failure> f) {
                                     ++answers;
                                     failure = std::move(f);
                                   });
      // run() has returned and the extraction is left to a worker thread, so ending here meets it
      // at whatever point it has reached. This is why the rounds are repeated.
      if (!c.whileRecognising) end();
      ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 60000)) << c.name << ", round " << round;
      // Whatever was still running ends, and whatever it hands back comes in.
      vorn::workpools::waitForDone();
      // Deferred deletes are sent separately, because processEvents does not deliver them here.
      // The answers are counted after all of this, so that a second answer arriving late would be
      // noticed.
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_EQ(answers, 1) << c.name << ", round " << round;
      ASSERT_TRUE(failure.has_value()) << c.name;
      EXPECT_TRUE(failure->cancelled) << c.name;
      // Closing the editor and destroying it give the same text; quitting passes on the reason
      // given to cancelAll.
      EXPECT_EQ(failure->description, c.ending == Ending::quit ? quitText : closedText) << c.name;
      // The list is empty when the run ended before its recognition began. Otherwise each future
      // must have been cancelled by the run, and the promise is finished here, as nothing else
      // will do it.
      for (const auto& recognition : *recognitions) {
        EXPECT_TRUE(recognition->isCanceled()) << c.name << ": the recognition was left running";
        recognition->finish();
      }
      EXPECT_EQ(leftoverAudio(), QStringList()) << c.name << ", round " << round;
      if (editor) {
        EXPECT_TRUE(captionClips().isEmpty()) << c.name;
        editor.reset();
      }
    }
  }
}

// The file exists, so the clip does not count as missing: it gets as far as the extraction and
// fails there. The clip is skipped, the recogniser is never asked and the prepared speech stays
// unused. The cause goes to the log with the clip's ID, and the run ends without a failure.
TEST_F(GenerateCaptionsCommandTest, AFailedExtractionIsSkippedAndLeavesNoFile) {
  Project project = captionProject();
  const QString broken = dir.write(QStringLiteral("media/broken.m4a"), "not audio at all");
  project.assets[0].url = QUrl::fromLocalFile(broken);
  open(project);
  LogCapture log;
  EXPECT_FALSE(generate({kClipID}, {kSpeech}).has_value());
  EXPECT_TRUE(transcriber->paths.isEmpty());
  EXPECT_EQ(leftoverAudio(), QStringList());
  EXPECT_TRUE(std::any_of(log.messages().begin(), log.messages().end(), [](const QString& line) {
    return line.startsWith(QStringLiteral("Caption audio extraction failed clip=00000000-0000-4000-8000-000000000020"));
  }));
  EXPECT_TRUE(captionClips().isEmpty());
}

// A locale that is not available is shown as a message and the run ends normally. Unreadable audio
// ends the run with a failure, and then nothing is placed, not even for the first clip, whose
// speech had already been recognised: captions go in together at the end or not at all.
TEST_F(GenerateCaptionsCommandTest, PerClipErrorsAreShownAndOtherErrorsEndTheRun) {
  open(captionProject());
  EXPECT_FALSE(generate({kClipID}, {CaptionTranscriptionError{TranscriptionKind::localeUnavailable, "ja-JP", {}}},
                        QStringLiteral("ja-JP"))
                   .has_value());
  EXPECT_EQ(message(), QStringLiteral("Captions aren't available in ja-JP on this computer."));
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::error);

  const std::optional<GenerateCaptionsCommand::Failure> failure = generate(
      {kClipID, kSecondClipID},
      {kSpeech, CaptionTranscriptionError{TranscriptionKind::audioUnreadable, {}, QStringLiteral("bad audio")}});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->description, QStringLiteral("bad audio"));
  EXPECT_TRUE(captionClips().isEmpty());
  EXPECT_EQ(leftoverAudio(), QStringList());
  EXPECT_TRUE(editor->workActivity().items().isEmpty());
}

TEST_F(GenerateCaptionsCommandTest, DownloadActionRunsTheOneClipAgain) {
  open(captionProject());
  EXPECT_FALSE(generate({kClipID, kSecondClipID},
                        {CaptionTranscriptionError{TranscriptionKind::assetsNotInstalled, "en-US", {}}, kNoSpeech})
                   .has_value());
  // The end-of-run message replaced the model message; run the first clip alone to see it.
  EXPECT_FALSE(
      generate({kClipID}, {CaptionTranscriptionError{TranscriptionKind::assetsNotInstalled, "en-US", {}}, kSpeech})
          .has_value());
  ASSERT_TRUE(editor->transientMessage().has_value());
  EXPECT_EQ(message(),
            QStringLiteral("Couldn't download the en-US speech model. Check your connection and try again."));
  ASSERT_TRUE(editor->transientMessage()->action.has_value());
  EXPECT_EQ(editor->transientMessage()->action->title, QStringLiteral("Download"));
  EXPECT_EQ(editor->transientMessage()->action->role, EditorState::TransientMessage::Action::Role::primary);

  // The action starts a run that generate() does not wait for, so the test waits for the captions
  // themselves. It uses the same transcriber, which now hands out its second result, kSpeech;
  // hence two paths, one for each attempt.
  editor->transientMessage()->action->perform();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !captionClips().isEmpty(); }, 120000));
  EXPECT_EQ(transcriber->paths.size(), 2);
  ASSERT_EQ(captionClips().size(), 1);
  EXPECT_DOUBLE_EQ(captionClips().front().startTime, 0.5);
}

// With a locked "Captions" track the run refuses and says what to do, although placeCaptionClips
// called by itself would add a new track. Once the track is unlocked, the same run puts its
// captions there, which the track's ID shows.
TEST_F(GenerateCaptionsCommandTest, CaptionsGoToAnUnlockedCaptionsTextTrackAndLockedOnesRefuse) {
  Track captions;
  captions.id = uuid(kTextTrackID);
  captions.name = QStringLiteral("Captions");
  captions.type = Track::TrackType::text;
  captions.isLocked = true;
  open(captionProject(captions));
  const std::optional<GenerateCaptionsCommand::Failure> failure = generate({kClipID}, {kSpeech});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->command, GenerateCaptionsCommand::CommandError::captionsTrackLocked);
  EXPECT_EQ(failure->description,
            QStringLiteral("The \"Captions\" track is locked. Unlock it, or rename it, and try again."));
  EXPECT_TRUE(captionClips().isEmpty());

  editor->timelineState().toggleTrackLock(uuid(kTextTrackID));
  EXPECT_FALSE(generate({kClipID}, {kSpeech}).has_value());
  const Track& target = editor->timelineState().timeline().tracks.back();
  EXPECT_EQ(target.id, uuid(kTextTrackID));
  EXPECT_EQ(target.clips.size(), 1);
}

// Reading the clips is allowed, so the message about the missing one still appears, and the run
// ends without a failure. The transcript of the first clip is not placed, and neither the history
// nor the agent's undo label shows any trace of the run.
TEST_F(GenerateCaptionsCommandTest, AReadOnlyProjectShowsItsMessagesAndPlacesNothing) {
  open(captionProject());
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio")));
  const qsizetype steps = editor->historyStore().undoCount();
  EXPECT_FALSE(generate({kClipID, kThirdClipID}, {kSpeech}).has_value());
  EXPECT_EQ(message(), QStringLiteral("Couldn't find the media for 1 of the selected clips — those were skipped."));
  EXPECT_TRUE(captionClips().isEmpty());
  EXPECT_EQ(editor->historyStore().undoCount(), steps);
  EXPECT_FALSE(editor->agentUndoLabel().has_value());
}

// The extracted range is what the recogniser would read from the clip itself: 16 kHz mono, the range's samples to
// the last bit of a 16-bit sample, without a coding loss that it would have to search through (or that would move
// word times), whatever the source's rate and channels.
TEST(GenerateCaptionsExtraction, TheClipRangeComesOutAtTheRecognisersRateWithoutLoss) {
  const QTemporaryDir dir;
  constexpr double kStart = 0.5;
  constexpr double kDuration = 1.25;
  constexpr int kRate = 16000;
  const struct {
    const char* name;
    int rate;
    int channels;
  } sources[] = {{"16 kHz mono", 16000, 1}, {"48 kHz stereo", 48000, 2}, {"44.1 kHz stereo", 44100, 2}};
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    // A rising tone whose loudness swells and fades, different on each channel, quiet enough for the channels'
    // sum.
    std::vector<float> samples(std::size_t(source.rate * 3 * source.channels));
    // Samples are interleaved: i / channels is the moment, shared by the channels, and i %
    // channels is the channel. The level reaches at most 0.1 + 0.25 = 0.35 on the first channel
    // and 0.40 on the second, so even their sum of 0.75 stays below full scale and cannot clip
    // when mixed to mono.
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double t = double(i / std::size_t(source.channels)) / source.rate;
      const double level = 0.1 + 0.25 * std::abs(std::sin(1.3 * t)) + 0.05 * double(i % std::size_t(source.channels));
      samples[i] = float(level * std::sin(2 * M_PI * (200 + 300 * t) * t));
    }
    const QString sourcePath = dir.filePath(QString::fromUtf8(source.name) + QStringLiteral(".wav"));
    ASSERT_EQ(writeTestAudio(sourcePath, samples, source.channels, source.rate), QString());
    const QString extracted = dir.filePath(QString::fromUtf8(source.name) + QStringLiteral(".m4a"));
    ASSERT_EQ(GenerateCaptionsCommand::extractAudio(sourcePath, kStart, kDuration, extracted), std::nullopt);

    // The source's range as the recogniser's reader turns it into 16 kHz mono.
    auto original = AudioDecoder::open(sourcePath, AudioDecoder::Options{kRate, 1, -1});
    ASSERT_TRUE(original.ok());
    ASSERT_EQ(original.value()->seek(RationalTime::fromSeconds(kStart)), std::nullopt);
    // 1.25 s at 16000 samples a second are 20000 samples. The range from 0.5 to 1.75 s lies well
    // within the three seconds of the source, so the read must fill the buffer.
    std::vector<float> expected(std::size_t(kDuration * kRate));
    ASSERT_EQ(original.value()->read(expected.data(), int(expected.size())).value(), int(expected.size()));

    auto read = AudioDecoder::open(extracted, AudioDecoder::Options{kRate, 1, -1});
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value()->stream().sampleRate, kRate);
    EXPECT_EQ(read.value()->stream().channelCount, 1);
    // Room for 1000 samples more than expected, so that an extraction that is too long shows up in
    // the count instead of being cut off by the buffer.
    std::vector<float> got(expected.size() + 1000);
    const auto count = read.value()->read(got.data(), int(got.size()));
    ASSERT_TRUE(count.ok());
    ASSERT_EQ(count.value(), int(expected.size()));
    float worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    // Within the rounding to a 16-bit sample and back (a coding loss is hundreds of times larger).
    EXPECT_LE(worst, 1.5f / 32767) << "the extracted sound differs from the clip's";
  }
}

// The warning compares languages and not regions, so English text passes for en-GB as well as
// en-US. "hola amigos" is not English, but it is too short to judge and gives no warning. The
// warning names both languages in words, the detected one first and then the one picked.
TEST(GenerateCaptionsLanguage, WarnsOnlyWhenTheDetectedLanguageDiffers) {
  struct Case {
    const char* name;
    QString text;
    QString locale;
    std::optional<QString> warning;
  };
  const QString english = QStringLiteral("the weather is lovely today and we are going for a long walk in the park");
  const Case cases[] = {
      {"short text", QStringLiteral("hola amigos"), QStringLiteral("en-US"), std::nullopt},
      {"same language", english, QStringLiteral("en-US"), std::nullopt},
      {"other region same language", english, QStringLiteral("en-GB"), std::nullopt},
      {"other language", english, QStringLiteral("de-DE"),
       QStringLiteral("These captions read like English, not German — double-check the language you picked.")},
      {"hebrew", QString::fromUtf8("שלום לכולם, היום אנחנו הולכים לטייל בפארק הגדול של העיר"), QStringLiteral("en-US"),
       QStringLiteral("These captions read like Hebrew, not English — double-check the language you picked.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GenerateCaptionsCommand::languageWarning(c.text, c.locale), c.warning);
  }
}

}  // namespace
}  // namespace vorn::test
