#pragma once

#include "media/CaptionTranscription.h"
#include "model/Clip.h"
#include "model/Timeline.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class EditorState;

// Turns the speech of chosen timeline clips into caption clips: each clip's source range is written
// to a temporary audio file, transcribed on the device, cut into one caption clip per stretch of
// speech and, once every clip is done, placed on the "Captions" text track as one undo step. Runs on
// the main thread; it keeps no state between runs.
class GenerateCaptionsCommand {
 public:
  enum class CommandError { exportSessionUnavailable, captionsTrackLocked };
  static QString errorDescription(CommandError error);

  // Why a run failed: a command error, or a transcription failure that is not handled per clip.
  struct Failure {
    std::optional<CommandError> command;
    QString description;
    // The run was stopped (see cancelAll), or its editor closed, before it could finish; nothing was placed.
    bool cancelled = false;
    // Every clip whose captions were made left the timeline or changed while they were made; nothing was placed.
    bool sourcesGone = false;
  };
  using Completion = std::function<void(std::optional<Failure>)>;

  // The whole command. Per-clip problems are reported as editor messages and the run ends normally;
  // `done` (optional) hears the end on the main thread, once, whatever it is: the editor closing (or going) ends the
  // run at once as cancelled, its recognition stopped. The transcriber does the recognition; the
  // editor's callers hand it the on-device one.
  static void run(const QList<QUuid>& clipIDs, std::shared_ptr<CaptionTranscriber> transcriber, EditorState& editor,
                  const QString& locale, Completion done = {});
  // Runs over the timeline's selected clips with the on-device transcriber and shows a failure; `finished`
  // (optional) runs on the main thread when the run has ended, whatever its outcome.
  static void generateForSelection(const QString& locale, EditorState& editor, std::function<void()> finished = {});

  // Stops every run still going: its recognition is cancelled, nothing is placed, and its `done` hears a
  // cancelled failure with `reason` now. The application calls it when it quits, so that neither the exit
  // nor an agent waiting on a run waits for recognitions to end.
  static void cancelAll(const QString& reason);

  static bool isCaptionable(const Clip& clip);
  static bool canGenerate(const QSet<QUuid>& selectedClipIDs, const Timeline& timeline);
  // The transcript on the timeline's clock: word times divided by the clip's speed, held within the clip's
  // span (a word starting after its end is left out, a word across it ends there, and a line left empty goes).
  static CaptionTranscript retimedTranscript(const CaptionTranscript& transcript, const Clip& clip);
  // Words cut at every word whose span swallows more than 1.5 s beyond its natural length.
  static QList<QList<CaptionWord>> speechRuns(const QList<CaptionWord>& words);
  static Clip makeCaptionClip(const Clip& source, const QList<CaptionWord>& words, const QString& locale);
  static Timeline placeCaptionClips(const QList<Clip>& captionClips, const Timeline& timeline, EditorState& editor);

  // The message warning that the captions read like another language than `locale`, or nothing.
  static std::optional<QString> languageWarning(const QString& captionText, const QString& locale);

  // Writes `duration` seconds of the media's sound from `start` on to `outputPath` as 16 kHz mono ALAC in an M4A
  // file (the recogniser's input, without loss); on a failure nothing is left at the path and the error's text
  // comes back. Once `stopped` (when given) is set, it stops as a failure.
  static std::optional<QString> extractAudio(const QString& mediaPath, double start, double duration,
                                             const QString& outputPath, const std::atomic<bool>* stopped = nullptr);
  // A new "vorn-captions-<UUID>.m4a" path in the temporary folder.
  static QString temporaryAudioPath();

  static constexpr int kMaxWordsPerLine = 4;
};

}  // namespace vorn
