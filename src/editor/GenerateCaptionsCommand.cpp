/*
 * Turns the sound of chosen timeline clips into caption clips on a "Captions" text track. A run
 * takes its clips one after another: a worker thread extracts the clip's audio to a temporary
 * file, the transcriber reads it, and the words are retimed and cut into caption clips. Nothing
 * touches the timeline until the last clip is handled; then all captions are placed in one commit.
 * The shared run object carries this state between continuations, and its `finished` flag makes
 * late ones harmless. Closing the editor, cancelAll and a recognition failure end a run early,
 * without placing anything.
 */
#include "editor/GenerateCaptionsCommand.h"

#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "model/ClipFrameGrid.h"
#include "model/EditOperations.h"
#include "modifiers/text/CaptionStyleModifier.h"
#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/WorkActivityRegistry.h"
#include "platform/WorkPools.h"
#include "platform/WorkStop.h"
#include "platform/media/AudioDecoder.h"
#include "render/export/ExportMediaWriter.h"
#include "render/export/ExportOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <cld2/internal/lang_script.h>
#include <cld2/public/compact_lang_det.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace vorn {

namespace {

using namespace std::chrono_literals;
using MessageKind = EditorState::TransientMessage::Kind;

// Both the name given to a new track and the one looked for later, so a track the person renames
// is no longer found and the next run makes another.
const QString kCaptionsTrackName = QStringLiteral("Captions");
const QString kUndoLabel = QStringLiteral("Generate Captions");
// The recogniser listens to 16 kHz mono. Extracting at that rate, losslessly (ALAC in the M4A file), hands it
// the clip's sound as it is: no second resampling when the file is read back, and no coding noise for its
// search to work through (a lossy file made the recognition itself about a tenth slower), at a fraction of an
// AAC encoder's cost.
constexpr int kExtractionSampleRate = 16000;

// Everything one run carries from clip to clip.
struct CaptionRun {
  // Weak, because a run can outlive its editor; check it after each asynchronous step before using
  // it.
  QPointer<EditorState> editor;
  std::shared_ptr<CaptionTranscriber> transcriber;
  QString locale;
  // Copies taken when the run starts. They are compared with the timeline at the end to find clips
  // that changed meanwhile.
  QList<Clip> clips;
  std::shared_ptr<WorkTicket> ticket;
  // The clip being worked on. It moves on once that clip is done with, whether captioned or
  // skipped, and so also serves as the base for the progress shown.
  qsizetype index = 0;
  int missingCount = 0;
  int noSpeechCount = 0;
  // Gathered over the whole run and placed together at its end.
  QList<Clip> captionClips;
  // The clip of `clips` each caption clip was made from, by index.
  QList<QUuid> captionSources;
  GenerateCaptionsCommand::Completion done;
  // The recognition under way, which cancelAll stops.
  QFuture<CaptionTranscriptionResult> transcription;
  // The clip's sound in the temporary folder while it is extracted and recognised; it goes when the run ends, even
  // when the run's end comes before the extraction's: the extraction then removes what it wrote itself, as the
  // application may be gone before it would hear of that end.
  QString audioPath;
  // Shared with the extraction's worker thread, which must not touch the run itself; hence an
  // atomic of its own beside `finished`.
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  // What tells the run its editor closed or went; let go of when the run ends.
  QList<QMetaObject::Connection> editorWatch;
  // Set once, by finishCaptionRun. Continuations that arrive later check it and do no more than
  // clean up their file.
  bool finished = false;
};

// The runs not yet finished, for cancelAll; main thread only.
QList<std::weak_ptr<CaptionRun>>& unfinishedCaptionRuns() {
  // Weak entries, so the list does not keep a run alive; the pending continuations do that.
  static QList<std::weak_ptr<CaptionRun>> runs;
  return runs;
}

void advanceCaptionRun(const std::shared_ptr<CaptionRun>& run);
void finishCaptionRun(const std::shared_ptr<CaptionRun>& run, std::optional<GenerateCaptionsCommand::Failure> failure);

// The end of a run whose editor closed (or went) before its captions were made: its recognition stops, nothing is
// placed, and its caller hears why.
void endRunOfClosedEditor(const std::shared_ptr<CaptionRun>& run) {
  if (run->finished) return;
  qCInfo(logEditor, "Caption generation cancelled: the project was closed");
  run->transcription.cancel();
  GenerateCaptionsCommand::Failure failure;
  failure.description = QStringLiteral("The project was closed before the captions were made.");
  failure.cancelled = true;
  finishCaptionRun(run, failure);
}

// The one way a run ends, with or without a failure. A second call does nothing, so the closing
// editor, cancelAll and a late continuation may all reach it and the caller still hears once. The
// callback comes last, when the run is already off the list and its watches are gone, so it may
// start another run.
void finishCaptionRun(const std::shared_ptr<CaptionRun>& run, std::optional<GenerateCaptionsCommand::Failure> failure) {
  if (run->finished) return;
  run->finished = true;
  unfinishedCaptionRuns().removeIf(
      [&](const std::weak_ptr<CaptionRun>& held) { return held.expired() || held.lock() == run; });
  // The ticket can be ended only through the editor's registry; with the editor gone it is just
  // let go.
  if (run->editor && run->ticket) run->editor->workActivity().end(*run->ticket);
  run->ticket.reset();
  for (const QMetaObject::Connection& watch : std::exchange(run->editorWatch, {})) QObject::disconnect(watch);
  // After the flag: an extraction that looks after this finds it set, one that looked before has written its file.
  run->ended->store(true);
  if (!run->audioPath.isEmpty()) QFile::remove(run->audioPath);
  // Taken out first: the run may be held only by the continuation that calls this.
  const GenerateCaptionsCommand::Completion done = std::move(run->done);
  if (done) done(std::move(failure));
}

// Keeps the captions of the clips that still play the sound they were made from (the same media over the same
// source range at the same speed), moved with their clips, and drops the others: the timeline may have changed
// while the recognition ran (the person's undo, a delete, another tool). How many clips lost theirs.
int keepCaptionsOfClipsStillThere(CaptionRun& run, const Timeline& timeline) {
  // Points into `timeline`, which must stay unchanged until the comparison below is done.
  QHash<QUuid, const Clip*> onTimeline;
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      // Should an id occur twice, the first one counts, as it does in the search that `run` makes.
      if (!onTimeline.contains(clip.id)) onTimeline.insert(clip.id, &clip);
    }
  }
  // By captioned clip still there: how far it has moved since.
  QHash<QUuid, double> moved;
  for (const Clip& captioned : run.clips) {
    const Clip* now = onTimeline.value(captioned.id);
    // Exact comparison is meant: an untouched clip still has the very same numbers, while a trim
    // or a speed change gives others and the captions would no longer fit. The start time is left
    // out, since a mere move keeps the captions valid.
    if (!now || now->assetID != captioned.assetID || now->sourceStartTime != captioned.sourceStartTime ||
        now->sourceDuration != captioned.sourceDuration || now->duration != captioned.duration) {
      continue;
    }
    // A clip moved from 10 s to 14 s gives 4, so its caption at 12.5 s goes to 16.5 s.
    moved.insert(captioned.id, now->startTime - captioned.startTime);
  }
  QList<Clip> kept;
  // A set, because one clip can have several caption clips but counts as one loss. Clips that
  // yielded no captions do not appear here.
  QSet<QUuid> gone;
  for (qsizetype i = 0; i < run.captionClips.size(); ++i) {
    const QUuid source = run.captionSources.value(i);
    const auto found = moved.constFind(source);
    if (found == moved.constEnd()) {
      gone.insert(source);
      continue;
    }
    Clip caption = run.captionClips.at(i);
    caption.startTime += *found;
    kept.append(caption);
  }
  run.captionClips = std::move(kept);
  for (const QUuid& id : gone) {
    qCWarning(logEditor, "Captions not placed: clip %s left the timeline or changed while they were made",
              qUtf8Printable(id.toString(QUuid::WithoutBraces)));
  }
  return int(gone.size());
}

// Ends a run that got through all its clips: tells the person what was skipped, then places the
// rest. The caller must have checked that the editor is still there. An empty return also covers a
// run with nothing to place because no captions were made, as the messages have told that already.
std::optional<GenerateCaptionsCommand::Failure> placeCaptionRunClips(CaptionRun& run) {
  EditorState& editor = *run.editor;
  const int n = int(run.clips.size());
  // Taken before captions of vanished clips are dropped. Otherwise a run with one silent clip and
  // one deleted speaking clip would claim that no speech was found at all.
  const bool madeAny = !run.captionClips.isEmpty();
  const int goneCount = keepCaptionsOfClipsStillThere(run, editor.timelineState().timeline());
  if (run.missingCount > 0) {
    editor.showTransientMessage(
        run.missingCount == n
            ? QStringLiteral("Couldn't find the media for the selected clip(s).")
            : QStringLiteral("Couldn't find the media for %1 of the selected clips — those were skipped.")
                  .arg(run.missingCount),
        MessageKind::error, 4s);
  }
  if (run.noSpeechCount > 0) {
    editor.showTransientMessage(
        !madeAny ? QStringLiteral("No speech was found in the selected clip(s).")
                 : QStringLiteral("No speech was found in %1 of the selected clips — those were skipped.")
                       .arg(run.noSpeechCount),
        MessageKind::info, 4s);
  }
  if (goneCount > 0 && run.captionClips.isEmpty()) {
    // Nothing is placed, so the history stays as the person left it: what they undid can still be redone.
    GenerateCaptionsCommand::Failure failure;
    failure.description = goneCount == 1 ? QStringLiteral(
                                               "the clip was removed from the timeline or changed while its "
                                               "captions were being made, so they were not placed.")
                                         : QStringLiteral(
                                               "the clips were removed from the timeline or changed while "
                                               "their captions were being made, so they were not placed.");
    failure.sourcesGone = true;
    return failure;
  }
  if (goneCount > 0) {
    editor.showTransientMessage(
        QStringLiteral("The captions of %1 clip(s) were not placed: the clips were removed or changed while the "
                       "captions were being made.")
            .arg(goneCount),
        MessageKind::info, 4s);
  }
  if (run.captionClips.isEmpty()) return std::nullopt;

  // The language check reads just the captions about to be placed. Its warning does not hold the
  // placement back.
  QStringList lineTexts;
  for (const Clip& clip : run.captionClips) {
    if (!clip.captionTranscript) continue;
    for (const CaptionLine& line : clip.captionTranscript->lines) lineTexts.append(line.text());
  }
  if (const std::optional<QString> warning =
          GenerateCaptionsCommand::languageWarning(lineTexts.join(QLatin1Char(' ')), run.locale))
    editor.showTransientMessage(*warning, MessageKind::warning, 8s);

  TimelineState& timeline = editor.timelineState();
  bool anyCaptionsTrack = false;
  // Starts true and means something only together with `anyCaptionsTrack`. With no such track,
  // placeCaptionClips makes one; with at least one unlocked, it uses that one.
  bool allLocked = true;
  for (const Track& track : timeline.timeline().tracks) {
    if (track.type != Track::TrackType::text || track.name != kCaptionsTrackName) continue;
    anyCaptionsTrack = true;
    allLocked = allLocked && track.isLocked;
  }
  // Checked before the history is recorded, so a refused placement leaves no undo step behind.
  if (anyCaptionsTrack && allLocked) {
    using CommandError = GenerateCaptionsCommand::CommandError;
    return GenerateCaptionsCommand::Failure{
        CommandError::captionsTrackLocked,
        GenerateCaptionsCommand::errorDescription(CommandError::captionsTrackLocked)};
  }

  // The label is borrowed for this edit and put back afterwards, since an agent's label may be set
  // at the time.
  const std::optional<QString> savedLabel = editor.agentUndoLabel();
  editor.setAgentUndoLabel(kUndoLabel);
  // A slider change just before must not swallow this edit into its own undo step.
  editor.endValueGesture();
  // Recorded before the commit, so that undo returns to the timeline without the captions. One
  // commit carries the captions of all clips.
  if (editor.recordHistory(EditorSection::editor)) {
    const bool suppress = editor.beginUndoCoalescing();
    timeline.commitTimeline(GenerateCaptionsCommand::placeCaptionClips(run.captionClips, timeline.timeline(), editor));
    editor.endUndoCoalescing(suppress);
  }
  editor.setAgentUndoLabel(savedLabel);
  return std::nullopt;
}

// Turns one clip's result into caption clips, a count or a message. Unreadable audio and a failed
// recogniser are left to the caller, which ends the run for them; after the other errors the run
// goes on with the next clip.
void handleCaptionTranscription(const std::shared_ptr<CaptionRun>& run, const Clip& clip,
                                const CaptionTranscriptionResult& result) {
  EditorState& editor = *run->editor;
  if (const auto* transcript = std::get_if<CaptionTranscript>(&result)) {
    // Retimed before the split, so that the words, and the caption clips made from them, are in
    // the clip's playing time rather than in source time.
    const CaptionTranscript retimed = GenerateCaptionsCommand::retimedTranscript(*transcript, clip);
    QList<CaptionWord> words;
    // The recogniser's lines are flattened here: the split goes by the words alone, and
    // makeCaptionClip breaks them into lines afresh.
    for (const CaptionLine& line : retimed.lines) words.append(line.words);
    for (const QList<CaptionWord>& speech : GenerateCaptionsCommand::speechRuns(words)) {
      run->captionClips.append(GenerateCaptionsCommand::makeCaptionClip(clip, speech, retimed.locale));
      // Must grow in step with `captionClips`: keepCaptionsOfClipsStillThere pairs the two lists
      // by index.
      run->captionSources.append(clip.id);
    }
    return;
  }
  const CaptionTranscriptionError& error = std::get<CaptionTranscriptionError>(result);
  using Kind = CaptionTranscriptionError::Kind;
  switch (error.kind) {
    case Kind::localeUnavailable:
      editor.showTransientMessage(QStringLiteral("Captions aren't available in %1 on this computer.").arg(error.locale),
                                  MessageKind::error, 4s);
      return;
    case Kind::assetsNotInstalled: {
      EditorState::TransientMessage::Action download;
      download.title = QStringLiteral("Download");
      // Holds what it needs by itself, with the editor weakly, because the message can stay on
      // screen after this run has ended.
      download.perform = [clipID = clip.id, transcriber = run->transcriber, editor = run->editor,
                          locale = run->locale] {
        if (!editor) return;
        // Queued, so the new run starts after the message's own click handling has returned. It
        // covers this one clip and reports to no completion.
        QMetaObject::invokeMethod(
            editor.data(),
            [clipID, transcriber, editor, locale] {
              if (editor) GenerateCaptionsCommand::run({clipID}, transcriber, *editor, locale);
            },
            Qt::QueuedConnection);
      };
      editor.showTransientMessage(
          QStringLiteral("Couldn't download the %1 speech model. Check your connection and try again.")
              .arg(error.locale),
          MessageKind::error, 10s, std::move(download));
      return;
    }
    case Kind::noSpeechFound:
      ++run->noSpeechCount;
      return;
    case Kind::audioUnreadable:
    case Kind::recognizerFailed:
      break;
  }
}

// Handles clips until one needs waiting for, then returns; that clip's continuation raises the
// index and calls this again. With three clips of which the first has no media file, the loop
// skips the first and starts extracting the second, and the third waits until the second is
// recognised.
void advanceCaptionRun(const std::shared_ptr<CaptionRun>& run) {
  if (run->finished) return;
  while (run->editor && run->index < run->clips.size()) {
    const qsizetype j = run->index;
    const Clip clip = run->clips.at(j);
    const std::optional<QUrl> url = run->editor->assetURL(clip.assetID);
    if (!url || !url->isLocalFile()) {
      ++run->missingCount;
      ++run->index;
      continue;
    }
    const QString mediaPath = url->toLocalFile();
    const QString audioPath = GenerateCaptionsCommand::temporaryAudioPath();
    // Noted before the extraction starts, so a run that ends at any moment from here on knows
    // which file to remove.
    run->audioPath = audioPath;
    // The worker gets copies and the `ended` flag but not the run, whose other members belong to
    // the main thread.
    const QFuture<std::optional<QString>> extraction = QtConcurrent::run(
        &workpools::captionRuns(),
        [mediaPath, audioPath, start = clip.sourceStartTime, duration = clip.sourceDuration, ended = run->ended] {
          // The run's end stops it too: a quit need not wait for the rest of the clip's sound.
          std::optional<QString> error =
              GenerateCaptionsCommand::extractAudio(mediaPath, start, duration, audioPath, ended.get());
          // Covers a run that ended after the extraction's last look at the flag: the file was
          // completed with nobody left to use it.
          if (ended->load()) QFile::remove(audioPath);
          return error;
        });
    // Heard by the application rather than the editor, as the transcription's end is: the file goes whatever becomes
    // of the run, and a run whose editor went is still ended.
    using Extracted = QFuture<std::optional<QString>>;
    whenFinished(extraction, QCoreApplication::instance(), [run, clip, audioPath](const Extracted& extracted) {
      // Either the run has already ended, and the call below does nothing, or the editor went and
      // the run is ended here.
      if (run->finished || !run->editor) {
        QFile::remove(audioPath);
        endRunOfClosedEditor(run);
        return;
      }
      const std::optional<QString> extractionError =
          extracted.resultCount() > 0 ? extracted.result() : QStringLiteral("the extraction stopped unexpectedly");
      // A clip whose sound cannot be extracted is logged and passed over; the run carries on with
      // the next one.
      if (extractionError) {
        qCCritical(logEditor, "Caption audio extraction failed clip=%s error=%s",
                   qUtf8Printable(clip.id.toString(QUuid::WithoutBraces)), qUtf8Printable(*extractionError));
        ++run->index;
        advanceCaptionRun(run);
        return;
      }
      const qsizetype j = run->index;
      const double n = double(run->clips.size());
      auto progress = [run, j, n](double p) {
        // Each clip has an equal share of the bar whatever its length. Half way through the third
        // of four clips, j is 2 and p is 0.5, which gives 2/4 + 0.5/4 = 0.625.
        if (run->editor && run->ticket) run->editor->workActivity().update(*run->ticket, double(j) / n + p / n);
      };
      qCInfo(logEditor, "Caption transcription started clip=%s",
             qUtf8Printable(clip.id.toString(QUuid::WithoutBraces)));
      // Kept in the run so that cancelAll or a closing editor can stop it.
      run->transcription = run->transcriber->transcribe(audioPath, run->locale, progress);
      // Heard by the application rather than the editor: the file goes as soon as the transcriber is done with it,
      // whatever becomes of the run.
      whenFinished(run->transcription, QCoreApplication::instance(),
                   [run, clip, audioPath](const QFuture<CaptionTranscriptionResult>& transcribed) {
                     // Comes before the checks, so the file goes even when the run has already
                     // ended.
                     QFile::remove(audioPath);
                     if (run->finished) return;
                     if (!run->editor) {
                       endRunOfClosedEditor(run);
                       return;
                     }
                     CaptionTranscriptionResult result;
                     // A future can finish without a result when it failed or was cancelled. Both
                     // become recognizerFailed, which ends the run below, and differ in the detail
                     // the caller is given.
                     if (transcribed.resultCount() > 0) {
                       result = transcribed.result();
                     } else if (failureOf(transcribed)) {
                       result = CaptionTranscriptionError{CaptionTranscriptionError::Kind::recognizerFailed,
                                                          {},
                                                          QStringLiteral("transcription failed")};
                     } else {
                       result = CaptionTranscriptionError{
                           CaptionTranscriptionError::Kind::recognizerFailed, {}, QStringLiteral("cancelled")};
                     }
                     handleCaptionTranscription(run, clip, result);
                     // These two errors end the whole run. As placing happens at the very end,
                     // captions already made from earlier clips are not placed either.
                     if (const auto* error = std::get_if<CaptionTranscriptionError>(&result);
                         error && (error->kind == CaptionTranscriptionError::Kind::audioUnreadable ||
                                   error->kind == CaptionTranscriptionError::Kind::recognizerFailed)) {
                       finishCaptionRun(run, GenerateCaptionsCommand::Failure{std::nullopt, error->detail});
                       return;
                     }
                     ++run->index;
                     advanceCaptionRun(run);
                   });
    });
    // Leaves the loop with the index still on this clip; the continuations above take over.
    return;
  }
  if (!run->editor) {
    endRunOfClosedEditor(run);
    return;
  }
  // Reached with the editor present and no clip left, possibly within the very call that started
  // the run, when no clip had a local file.
  finishCaptionRun(run, placeCaptionRunClips(*run));
}

// The part of the catalogue's key before the first hyphen, in lower case: a key of "en-US" gives
// "en". This is the form compared with the detector's code.
QString languageCodeOf(const QString& locale) {
  const QString key = CaptionLocaleCatalog::key(locale);
  return key.section(QLatin1Char('-'), 0, 0).toLower();
}

// Falls back to the bare code when Qt does not know the language, so the warning still names
// something.
QString englishLanguageName(const QString& code) {
  const QLocale locale(code);
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return code;
  return QLocale::languageToString(locale.language());
}

}  // namespace

QString GenerateCaptionsCommand::errorDescription(CommandError error) {
  switch (error) {
    case CommandError::exportSessionUnavailable:
      return QStringLiteral("Couldn't prepare this clip's audio for transcription.");
    case CommandError::captionsTrackLocked:
      return QStringLiteral("The \"Captions\" track is locked. Unlock it, or rename it, and try again.");
  }
  return {};
}

// Clips are taken in the order of `clipIDs`; ids that are not on the timeline or cannot be
// captioned are dropped without a word. If none is left, the person is told and `done` is called
// at once, with no failure.
void GenerateCaptionsCommand::run(const QList<QUuid>& clipIDs, std::shared_ptr<CaptionTranscriber> transcriber,
                                  EditorState& editor, const QString& locale, Completion done) {
  assertMainThread();
  QList<Clip> candidates;
  for (const Track& track : editor.timelineState().timeline().tracks) candidates.append(track.clips);
  QList<Clip> clips;
  for (const QUuid& id : clipIDs) {
    const auto found =
        std::find_if(candidates.cbegin(), candidates.cend(), [&](const Clip& clip) { return clip.id == id; });
    if (found != candidates.cend() && isCaptionable(*found)) clips.append(*found);
  }
  if (clips.isEmpty()) {
    editor.showTransientMessage(
        QStringLiteral("None of the selected clips can be captioned. Select a video, audio, or music clip with sound."),
        MessageKind::info, 4s);
    if (done) done(std::nullopt);
    return;
  }
  auto captionRun = std::make_shared<CaptionRun>();
  captionRun->editor = &editor;
  captionRun->transcriber = std::move(transcriber);
  captionRun->locale = locale;
  captionRun->clips = std::move(clips);
  captionRun->done = std::move(done);
  captionRun->ticket = editor.workActivity().begin(QStringLiteral("Generating Captions"));
  // Registered before the first step, because that step may already finish the run and take it off
  // the list again.
  unfinishedCaptionRuns().append(captionRun);
  // The editor closing (Close Project, the window going) ends the run at once: its caller is answered, and an agent's
  // later calls are not held behind it. Both are let go of when the run ends.
  const std::weak_ptr<CaptionRun> held = captionRun;
  const auto endIfClosed = [held] {
    const std::shared_ptr<CaptionRun> run = held.lock();
    if (run && run->editor && run->editor->isClosed()) endRunOfClosedEditor(run);
  };
  // By the time `destroyed` is signalled the editor can no longer be asked anything, so this ends
  // the run without looking at it.
  const auto endAsGone = [held] {
    if (const std::shared_ptr<CaptionRun> run = held.lock()) endRunOfClosedEditor(run);
  };
  captionRun->editorWatch.append(QObject::connect(&editor, &EditorState::isClosedChanged, &editor, endIfClosed));
  captionRun->editorWatch.append(QObject::connect(&editor, &QObject::destroyed, endAsGone));
  // After this call returns, the pending continuations are what keep the run alive.
  advanceCaptionRun(captionRun);
}

void GenerateCaptionsCommand::cancelAll(const QString& reason) {
  assertMainThread();
  // The list is emptied first and a copy walked, because finishing a run edits the list and its
  // callback may add a new run to it.
  const QList<std::weak_ptr<CaptionRun>> held = std::exchange(unfinishedCaptionRuns(), {});
  for (const std::weak_ptr<CaptionRun>& weak : held) {
    const std::shared_ptr<CaptionRun> run = weak.lock();
    if (!run || run->finished) continue;
    qCInfo(logEditor, "Caption generation cancelled: %s", qUtf8Printable(reason));
    // Stops a recognition under way. A run still extracting is stopped by the `ended` flag that
    // finishCaptionRun sets.
    run->transcription.cancel();
    Failure failure;
    failure.description = reason;
    failure.cancelled = true;
    finishCaptionRun(run, failure);
  }
}

void GenerateCaptionsCommand::generateForSelection(const QString& locale, EditorState& editor,
                                                   std::function<void()> finished) {
  const QSet<QUuid>& selected = editor.timelineState().selectedClipIDs();
  QPointer<EditorState> guard(&editor);
  // The selection is a set, so its clips are captioned in no particular order.
  run(QList<QUuid>(selected.begin(), selected.end()), std::make_shared<AppleSpeechTranscriber>(), editor, locale,
      [guard, finished = std::move(finished)](std::optional<Failure> failure) {
        // A run stopped because its editor closed or the application quit has no one left to tell.
        if (failure && !failure->cancelled && guard && !guard->isClosed())
          guard->showTransientMessage(QStringLiteral("Couldn't generate captions: ") + failure->description,
                                      MessageKind::error, 4s);
        if (finished) finished();
      });
}

// Only unmuted media clips of a kind that carries sound qualify. A clip with no recorded media
// kind is refused.
bool GenerateCaptionsCommand::isCaptionable(const Clip& clip) {
  if (clip.kind != ClipKind::media || clip.audioMuted || !clip.mediaKind) return false;
  return *clip.mediaKind == CardKind::video || *clip.mediaKind == CardKind::audio || *clip.mediaKind == CardKind::music;
}

// Applies the same test as `run`, so it is true when a run would find at least one clip to work
// on. It does not look at media files or locked tracks.
bool GenerateCaptionsCommand::canGenerate(const QSet<QUuid>& selectedClipIDs, const Timeline& timeline) {
  for (const QUuid& id : selectedClipIDs) {
    for (const Track& track : timeline.tracks) {
      const auto found =
          std::find_if(track.clips.cbegin(), track.clips.cend(), [&](const Clip& clip) { return clip.id == id; });
      if (found == track.clips.cend()) continue;
      if (isCaptionable(*found)) return true;
      break;
    }
  }
  return false;
}

// Converts times counted from the start of the extracted sound into times counted from the start
// of the clip as it plays. With 10 s of source played in 5 s the factor is 2, and a word at
// 4.0–4.6 s moves to 2.0–2.3 s.
CaptionTranscript GenerateCaptionsCommand::retimedTranscript(const CaptionTranscript& transcript, const Clip& clip) {
  // The floor keeps the division below from meeting a zero duration.
  const double duration = clip.duration <= 1e-4 ? 1e-4 : clip.duration;
  const double factor = clip.sourceDuration / duration;
  // Within this tolerance the words keep their exact times instead of picking up rounding.
  const bool sameSpeed = std::abs(factor - 1) <= 1e-4;
  CaptionTranscript retimed = transcript;
  QList<CaptionLine> kept;
  for (CaptionLine& line : retimed.lines) {
    QList<CaptionWord> words;
    for (CaptionWord word : line.words) {
      if (!sameSpeed) {
        word.start /= factor;
        word.end /= factor;
      }
      // Captions belong to the sound they were made from: nothing of them outlasts the clip.
      if (word.start > duration) continue;
      // In a 5 s clip a word at 4.8–5.3 s is cut to end at 5 s, while one starting at 5.1 s has
      // been dropped above.
      word.end = std::min(word.end, duration);
      words.append(word);
    }
    // Drops a line that lost all its words past the clip's end, but keeps one that had none to
    // begin with.
    if (words.isEmpty() && !line.words.isEmpty()) continue;
    line.words = std::move(words);
    kept.append(std::move(line));
  }
  retimed.lines = std::move(kept);
  return retimed;
}

// Cuts the words into stretches, each to become a caption clip of its own. A word for which
// holdsPause(1.5) is true opens a new stretch and belongs to it; no words give no stretches.
QList<QList<CaptionWord>> GenerateCaptionsCommand::speechRuns(const QList<CaptionWord>& words) {
  QList<QList<CaptionWord>> runs;
  for (const CaptionWord& word : words) {
    if (runs.isEmpty() || word.holdsPause(1.5)) runs.append(QList<CaptionWord>{});
    runs.last().append(word);
  }
  return runs;
}

// Makes one caption clip whose word times count from its own start. For a source clip at 10 s and
// words from 3.2 s to 5.0 s, the caption clip starts at 13.2 s, lasts 1.8 s and has its first word
// at 0.
Clip GenerateCaptionsCommand::makeCaptionClip(const Clip& source, const QList<CaptionWord>& words,
                                              const QString& locale) {
  const double s0 = words.isEmpty() ? 0.0 : words.first().start;
  QList<CaptionWord> rebased = words;
  for (CaptionWord& word : rebased) {
    word.start -= s0;
    word.end -= s0;
  }
  const double span = words.isEmpty() ? 0.0 : words.last().end - s0;
  // A very short word, or an empty list, still gives a clip with some length.
  const double duration = span > 0.05 ? span : 0.05;

  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = Clip::captionAssetID();
  clip.kind = ClipKind::caption;
  clip.captionTranscript = CaptionTranscript{locale, CaptionLine::lines(rebased, kMaxWordsPerLine), {}};
  clip.startTime = source.startTime + s0;
  clip.duration = duration;
  clip.sourceStartTime = 0;
  // Equal to the duration, so the caption clip plays at normal speed; the source's speed is
  // already in the word times.
  clip.sourceDuration = duration;
  Modifier style;
  style.id = QUuid::createUuid();
  style.kindID = QStringLiteral("caption.style");
  style.isEnabled = true;
  style.parameters = CaptionStyleModifier::parameters(CaptionStyleModifier::Preset::boldPop);
  clip.modifiers = {style};
  Clip::applyBaseModifiers(clip.modifiers, SpatialConformMode::fit, 1, 1);
  clip.name = kCaptionsTrackName;
  return clip;
}

// Works on a copy and returns it; committing is up to the caller. The first unlocked Captions
// track takes the clips, and a new one is inserted if there is none.
Timeline GenerateCaptionsCommand::placeCaptionClips(const QList<Clip>& captionClips, const Timeline& timeline,
                                                    EditorState& editor) {
  assertMainThread();
  Timeline placed = timeline;
  auto target = std::find_if(placed.tracks.begin(), placed.tracks.end(), [](const Track& track) {
    return track.type == Track::TrackType::text && track.name == kCaptionsTrackName && !track.isLocked;
  });
  if (target == placed.tracks.end()) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = kCaptionsTrackName;
    track.type = Track::TrackType::text;
    track.laneRole = TrackLaneRole::media;
    // The index comes from the editor's own timeline, so it is held to the number of tracks in the
    // one passed in.
    const qsizetype index = std::min(editor.timelineState().newTrackInsertionIndex(Track::TrackType::text),
                                     qsizetype(placed.tracks.size()));
    // Inserting invalidates the old iterators; the returned one points at the new track.
    target = placed.tracks.insert(placed.tracks.begin() + index, track);
  }
  // Each clip is fitted to the frame grid and inserted into the track as the clips before it left
  // it, so captions make room for each other as well as for what was there.
  for (const Clip& clip : captionClips) {
    *target = EditOperations::insertClipWithoutOverwrite(
        EditOperations::clipOnFrameGrid(clip, placed.settings.frameRate), *target);
  }
  return placed;
}

// Compares the language the captions seem to be in with the one picked, by language alone and not
// by region. Anything undecided gives no warning.
std::optional<QString> GenerateCaptionsCommand::languageWarning(const QString& captionText, const QString& locale) {
  // Fewer than 20 characters are too little to judge a language by.
  if (captionText.size() < 20) return std::nullopt;
  const QString chosen = languageCodeOf(locale);
  if (chosen.isEmpty()) return std::nullopt;
  const QByteArray utf8 = captionText.toUtf8();
  bool reliable = false;
  const CLD2::Language detected = CLD2::DetectLanguage(utf8.constData(), int(utf8.size()), true, &reliable);
  if (detected == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
  // Cuts off a script suffix, so "zh-Hant" is compared as "zh".
  QString code = QString::fromLatin1(CLD2::LanguageCode(detected)).section(QLatin1Char('-'), 0, 0);
  // The detector keeps the retired code for Hebrew.
  if (code == QLatin1String("iw")) code = QStringLiteral("he");
  if (code.isEmpty() || code == QLatin1String("un") || code == chosen) return std::nullopt;
  return QStringLiteral("These captions read like %1, not %2 — double-check the language you picked.")
      .arg(englishLanguageName(code), englishLanguageName(chosen));
}

// Writes the given stretch of the media's sound to `outputPath` and returns nothing on success,
// else the error's text. Runs on a worker thread; each failure after this point removes the output
// file.
std::optional<QString> GenerateCaptionsCommand::extractAudio(const QString& mediaPath, double start, double duration,
                                                             const QString& outputPath,
                                                             const std::atomic<bool>* stopped) {
  auto fail = [&](const QString& error) -> std::optional<QString> {
    // A half-written file would be left behind in the temporary folder for good.
    QFile::remove(outputPath);
    return error;
  };
  auto decoder = AudioDecoder::open(mediaPath, AudioDecoder::Options{kExtractionSampleRate, 1, -1});
  if (!decoder.ok()) return fail(decoder.error().description);
  // A negative, infinite or NaN start counts as 0, and so does such a length below; a length of 0
  // skips the loop.
  const double from = std::isfinite(start) && start > 0 ? start : 0.0;
  const double length = std::isfinite(duration) && duration > 0 ? duration : 0.0;
  if (auto error = decoder.value()->seek(RationalTime::fromSeconds(from))) return fail(error->description);

  ExportOptions options;
  options.outputType = ExportOutputType::audio;
  options.audio.codec = ExportAudioCodec::alac;
  options.audio.bitDepth = ExportAudioBitDepth::sixteen;
  options.audio.channels = ExportAudioChannels::mono;
  ExportMediaWriter writer;
  if (auto error = writer.openAudio(outputPath, options, ExportMediaWriter::Audio{kExtractionSampleRate, 1}))
    return fail(*error);
  // Counted in samples, one channel: 2.5 s is 40000. With full reads that makes nine of 4096 and a
  // last one of 3136.
  std::int64_t remaining = std::llround(length * kExtractionSampleRate);
  std::vector<float> buffer(4096);
  while (remaining > 0) {
    // Its run's stop, or the end of the process's work.
    if (WorkStop::joining(stopped).stopRequested()) return fail(QStringLiteral("stopped"));
    const int want = int(std::min<std::int64_t>(remaining, std::int64_t(buffer.size())));
    auto read = decoder.value()->read(buffer.data(), want);
    if (!read.ok()) return fail(read.error().description);
    // Media that ends before the asked length is no error; the file is just shorter.
    if (read.value() == 0) break;
    if (auto error = writer.writeAudio(buffer.data(), read.value())) return fail(*error);
    // Goes by what was actually read, since a read may deliver less than was wanted.
    remaining -= read.value();
  }
  if (auto error = writer.finish()) return fail(*error);
  return std::nullopt;
}

// A new name for each call, so runs going on side by side do not write over each other's files.
QString GenerateCaptionsCommand::temporaryAudioPath() {
  return QDir::temp().filePath(QStringLiteral("vorn-captions-") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a"));
}

}  // namespace vorn
