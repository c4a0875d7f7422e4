#pragma once

#include "editor/EditorExporter.h"
#include "editor/EditorPlayer.h"
#include "editor/OutlivingExport.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportScope.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

struct CanvasCard;
class EditorState;

// The export of one open project: the export dialog's request with its scope and options, the running export and
// its state as the progress card, the export dialog and the agent's export tools see it. The editor owns it; a running
// export whose progress is put away, and every one still running as the editor closes, goes on to its end with
// whoever receives it (the application), or, with nobody to receive it, is held until its end while the editor is
// open and stops as it closes. Main thread only; setters notify only on change.
class EditorExport : public QObject {
  Q_OBJECT

 public:
  // What an export works with besides the editor's live states.
  struct Environment {
    // Writes the exports; none means the export engine.
    EditorExporter exporter;
    // Counts the source channels of a timeline's master audio mix for the export dialog's hint; none means the
    // export engine's mix.
    ExportChannelCounter exportChannelCounter;
    // Runs the check of an export's media; none means the quick jobs' pool.
    ExportMediaChecker mediaChecker;
    // Wall-clock seconds: when an export started and how long it took.
    std::function<double()> wallClock;
    // Paused when an export starts; may be absent.
    std::shared_ptr<EditorPlayer> player;
    // Observability failure events: the name and its attributes.
    std::function<void(const QString& name, const QVariantMap& attributes)> eventSink;
    // The application's own files that its standard folders do not hold (the settings file it was started with,
    // the agent's discovery file): no export writes over them. May be absent.
    std::function<QStringList()> moreApplicationFiles;
    // Takes each running export the editor lets go of (its progress put away, or the editor closing), which then
    // goes on to its end; absent, the close stops them.
    std::function<void(std::shared_ptr<OutlivingExport>)> receiveOutliving;
  };

  struct ExportState {
    enum class Kind { preparing, exporting, finished, failed, idle };
    Kind kind = Kind::idle;
    // exporting: the fraction done as the engine reports it.
    double progress = 0;
    // The export's options; a refusal before the export was accepted may carry none.
    std::optional<ExportOptions> options;
    // preparing and exporting.
    QDateTime startedAt;
    // finished: the written file.
    QUrl file;
    // failed: the sentence shown to the user.
    QString message;
    // The files whose clips the export leaves as gaps (black, silent), named before it starts and until
    // it is dismissed; a finished export with any is not a plain success.
    QStringList missingMedia;
    // The files of the pictures the export takes into sRGB's colours though it holds wider ones, once it has read
    // them (ExportRequest::narrowedColours), until it is dismissed.
    QStringList narrowedColours;
    // Nothing on the export's timeline sounds, so the file it writes has no sound stream: judged as it starts from
    // the timeline's switches (a timeline without sound among them), and from the clips' files once its check of
    // them is back (none holds sound that reaches the mix), and said until it is dismissed.
    bool mixIsEmpty = false;

    static ExportState idle() { return {}; }
    static ExportState preparing(const ExportOptions& options, const QDateTime& startedAt) {
      return {Kind::preparing, 0, options, startedAt, {}, {}, {}, {}, false};
    }
    static ExportState exporting(double progress, const ExportOptions& options, const QDateTime& startedAt) {
      return {Kind::exporting, progress, options, startedAt, {}, {}, {}, {}, false};
    }
    static ExportState finished(const QUrl& file, const ExportOptions& options) {
      return {Kind::finished, 0, options, {}, file, {}, {}, {}, false};
    }
    static ExportState failed(const QString& message, const std::optional<ExportOptions>& options) {
      return {Kind::failed, 0, options, {}, {}, message, {}, {}, false};
    }
    bool isRunning() const { return kind == Kind::preparing || kind == Kind::exporting; }
    ExportState withMissingMedia(QStringList names) const {
      ExportState state = *this;
      state.missingMedia = std::move(names);
      return state;
    }
    ExportState withNarrowedColours(QStringList names) const {
      ExportState state = *this;
      state.narrowedColours = std::move(names);
      return state;
    }
    ExportState withMixIsEmpty(bool empty) const {
      ExportState state = *this;
      state.mixIsEmpty = empty;
      return state;
    }
    friend bool operator==(const ExportState&, const ExportState&) = default;
  };
  static inline const QString kIncompatibleExportSettingsMessage =
      QStringLiteral("These settings aren't compatible. Tap “Use compatible settings” to adjust, then export again.");

  // `editor` owns the export and outlives it.
  EditorExport(EditorState& editor, Environment environment, QObject* parent = nullptr);
  ~EditorExport() override;

  const ExportState& exportState() const { return m_exportState; }
  // What the export dialog was prepared for; none exports the whole timeline.
  const std::optional<ExportScope>& pendingExportScope() const { return m_pendingExportScope; }
  void setPendingExportScope(const std::optional<ExportScope>& scope);
  // Prepares scope and options for the export dialog and asks for it to open; a card or clip that cannot
  // be exported clears both and closes the request instead.
  void requestExportDialog(const ExportScope& scope);
  // The files whose clips an export of the pending scope with `options` would leave as gaps (black, silent):
  // what the export screen warns of before the export starts. Judged on the quick jobs' pool from the timeline as it
  // is now (a photo's file is read whole the first time it is judged); the future finishes there, hand it back with
  // platform/FutureHandOff.h.
  QFuture<QStringList> exportMissingMedia(const ExportOptions& options);
  // The options prepared for the export dialog.
  const std::optional<ExportOptions>& pendingExportOptions() const { return m_pendingExportOptions; }
  // The export dialog should open; the editor view sets it back once it has taken up the request.
  bool isExportDialogRequested() const { return m_isExportDialogRequested; }
  void setExportDialogRequested(bool value);
  // Whether an export task is held (running, or ended and not yet dismissed).
  bool hasExportTask() const { return m_exportTask != nullptr; }
  // Whether the last started export's check of its media is still under way: every clip's file is judged (a photo's
  // is walked whole the first time) off the main thread, and the export's state names the clips it leaves as gaps,
  // and whether its file gets sound, once the check is back (exportMissingMediaCheckEnded). What it finds is taken
  // up from the event loop, never inside beginExport, so that a caller that answers at once answers the same before
  // a quick check as before a slow one.
  bool isCheckingExportMedia() const;
  // Why an export may not write to this file, in words for the user: not a local file, a name longer than its
  // folder takes, a file inside the open project's bundle (the project's own document, history and media live
  // there), or a file one of the project's clips plays from. None when it may.
  std::optional<QString> exportDestinationProblem(const QUrl& destination) const;
  // Who asks for an export: a person (the export screen), or the agent (its export_start).
  enum class Starter { person, agent };
  // Starts exporting the pending scope to the file with these options and returns at once. Ignored while
  // an export is preparing or running; options that normalising would change, and a destination
  // exportDestinationProblem refuses, fail without exporting. The export belongs to the account signed in now.
  void beginExport(const QUrl& destination, const ExportOptions& options, Starter starter = Starter::person);
  // Asks the running export to stop; its end then returns the state to idle.
  void cancelExport();
  // Forgets the last export, finished or not, without stopping it, and returns the state to idle. A running
  // export goes on to its end with the receiver, which tells of it from now on; with no receiver it is held on to
  // until it ends, which is logged, and the editor's close stops it.
  void dismissExport();
  // Stops the current and every held export without a word.
  void cancelExportTask();
  // The process's work ends without the event loop, the editor still open: the running export is handed to the
  // receiver as it stops (whose work has ended, and which keeps it as stopped for its account), and every export
  // stops. The editor's state is left as it is: nothing shows again.
  void stopForTheEnd();
  // The file the running export writes; none while no export runs.
  std::optional<QUrl> runningExportDestination() const;
  // The editor closes: the export still running goes on to its end with the receiver, its reports going there from
  // now on, one not yet taken up by the exporter starting now; those handed on earlier, their progress put away, hear
  // that their editor has closed. Without a receiver every export stops. The state returns to idle.
  void handOnRunningExports();
  // The sentence a failed export is shown with; none for a cancelled one, which has nothing to show.
  static std::optional<QString> failureMessage(std::exception_ptr error);
  // The timeline an export of the scope renders; may rewrite the options' range to describe it.
  Timeline resolveExportTimeline(const ExportScope& scope, ExportOptions& options) const;
  // A timeline of one track holding one clip of the card's media.
  Timeline cardExportTimeline(const CanvasCard& card) const;
  // An audio or music card plays its media at its first enabled speed modifier's rate.
  static double cardClipDuration(const CanvasCard& card, double sourceDuration);

 Q_SIGNALS:
  void exportStateChanged();
  void pendingExportScopeChanged();
  void pendingExportOptionsChanged();
  void isExportDialogRequestedChanged();
  void exportTaskChanged();
  void exportMissingMediaCheckEnded();
  // The channel count of the dialog's sound was counted (or could not be) and, where the dialog still waits for it,
  // written into the pending options.
  void exportChannelCountHintEnded();

 private:
  // Where an export's reports go, on the main thread: the export while its editor is open, then whoever took the
  // export on as the editor closed.
  struct ExportRelay {
    QPointer<EditorExport> editor;
    std::uint64_t generation = 0;
    ExportOptions options;
    QDateTime startedAt;
    std::shared_ptr<OutlivingExport> outliving;
  };
  // The last started export: its stop flag and the number that tells its reports from a later one's.
  // Dropping it (a new export, the editor going away) stops the export.
  struct ExportTask {
    std::uint64_t generation = 0;
    QUrl destination;
    std::shared_ptr<ExportRelay> relay;
    // The job until the exporter takes it up, after the call that started the export has returned.
    std::optional<EditorExportJob> unstarted;
    // The files whose clips this export leaves as gaps.
    QStringList missingMedia;
    // The files of the pictures it takes into sRGB's colours.
    QStringList narrowedColours;
    // Nothing on its timeline sounds.
    bool mixIsEmpty = false;
    // Whose it is: the project, the account signed in as it started, who asked for it.
    OutlivingExport::Origin origin;
    // The check before the export has come back; the exporter's own reading of the media has named the gaps (it
    // sees more than the check, which then no longer replaces them).
    bool mediaChecked = false;
    bool exporterNamedGaps = false;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    ~ExportTask() { cancelled->store(true); }
  };
  // Runs `work` after `delay` on the editor's scheduler unless the export is gone by then.
  void later(std::chrono::milliseconds delay, std::function<void(EditorExport&)> work);
  // Hands the job to the exporter, or ends it as cancelled when it was stopped before it began.
  void startJob(EditorExportJob job) const;
  void setExportState(const ExportState& state);
  void updateExportProgress(std::uint64_t generation, double progress, const ExportOptions& options,
                            const QDateTime& startedAt);
  // The names of the clips the running export leaves as gaps, as its own reading of the media found them.
  void updateMissingMedia(std::uint64_t generation, const QStringList& names);
  // The files of the pictures the running export takes into sRGB's colours, as it found them.
  void updateNarrowedColours(std::uint64_t generation, const QStringList& names);
  void finishExport(std::uint64_t generation, const std::optional<QUrl>& file, std::exception_ptr error,
                    const ExportOptions& options, const QDateTime& startedAt);
  void reportExportFailure(const ExportOptions& options, const QDateTime& startedAt) const;
  // Judges the export's media off the main thread and names its gaps once back.
  void startExportMediaCheck(std::uint64_t generation, const Timeline& timeline, const ExportOptions& options);
  void finishExportMediaCheck(std::uint64_t generation, const std::optional<ExportMediaFindings>& found);
  // The current or a held export's task with that number; none when a later export replaced it.
  ExportTask* exportTaskFor(std::uint64_t generation) const;
  void finishHeldExport(std::uint64_t generation, const std::optional<QUrl>& file, std::exception_ptr error);
  // Hands a running export to the receiver, which hears its reports from now on; `editorOpen` while this editor
  // stays open.
  void handOn(std::unique_ptr<ExportTask> task, bool editorOpen);
  // The running export as it is handed on, sharing the task's stop flag, with its progress (none while it prepares).
  std::shared_ptr<OutlivingExport> outlivingOf(const ExportTask& task, bool editorOpen) const;
  QDateTime exportClockNow() const;
  void setPendingExportOptions(const std::optional<ExportOptions>& options);
  void refuseExportDialog(const QString& line);
  void updateExportChannelCountHint(const Timeline& timeline);

  EditorState& m_editor;
  Environment m_env;
  ExportState m_exportState;
  std::optional<ExportScope> m_pendingExportScope;
  std::optional<ExportOptions> m_pendingExportOptions;
  bool m_isExportDialogRequested = false;
  std::unique_ptr<ExportTask> m_exportTask;
  // Running exports whose status was dismissed while nobody receives exports. Dropping a task stops its export, so
  // they stay here until their end comes back; the editor's close stops them like the current one.
  std::vector<std::unique_ptr<ExportTask>> m_heldExports;
  // The running exports handed on as their progress was put away, told when this editor closes.
  std::vector<std::weak_ptr<OutlivingExport>> m_handedOnWhileOpen;
  std::uint64_t m_exportGeneration = 0;
};

}  // namespace vorn
