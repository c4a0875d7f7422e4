#pragma once

#include "app/DismissalScheduler.h"
#include "app/QuitUploadPromptModel.h"
#include "app/VornAppDelegate.h"
#include "platform/AwaitLatch.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vorn {

class ProjectSyncEngineRegistry;

// Answers the request to quit. The answer is always "later" at first; the real one follows through
// `reply`. With nothing uploading it goes straight to the closing work; while cloud projects upload it
// publishes a question as `stage`, which the window shows as the quit-while-uploading dialog: the user
// quits anyway, waits for the uploads (polled every 0.2 s, without a time limit; the application then
// quits by itself) or cancels. Before every positive answer comes the closing work, each step bounded: the
// open project's pending save gets up to 5 s; what was saved and not yet pushed is pushed (up to 10 s, shown
// as the dialog's finishing stage once it takes longer than a moment; Quit Anyway skips it); then every edit
// lease is given back and its answer waited for (up to 3 s), so another computer can edit at once. Each request
// is answered exactly once. A termination signal runs the same closing work (flushBeforeExit). Signing out runs the
// same closing work too (closeSession), with no question first, before the session's tokens go. Closing the open
// project back to the project list runs its save first (closeProject), and asks the same question on changes that
// could not be saved before the editor goes.
// One per process, main thread only.
class QuitUploadCoordinator : public QObject {
  Q_OBJECT
 public:
  using Upload = QuitUploadPromptModel::Upload;
  // The open project's pending save, if there is one to wait for.
  using FlushPendingSaves = std::function<std::optional<QFuture<void>>()>;
  // true lets the application terminate; false keeps it running.
  using Reply = std::function<void(bool terminate)>;
  // What the closing work ends in: the application quitting, the session's sign-out, or the open project closing
  // back to the project list.
  enum class Purpose { quit, signOut, close };

  // The question to ask when, after the closing save, going on would lose something: the open project's changes
  // that could not be saved, or (for a quit, which ends the process) an export under way; none when nothing would be
  // lost.
  // `why`: for a close the person did not ask for, what asks for it (said in the question).
  using UnsavedChanges = std::function<std::optional<QuitUploadPromptModel>(Purpose purpose, const QString& why)>;

  struct Stage {
    // `unsaved`: the open project's last save failed, and quitting would lose its changes.
    enum class Kind { confirm, finishing, unsaved };
    Kind kind = Kind::confirm;
    // The question, while confirming.
    QuitUploadPromptModel prompt;
    Purpose purpose = Purpose::quit;

    static Stage confirm(QuitUploadPromptModel prompt) { return {Kind::confirm, std::move(prompt)}; }
    static Stage finishing(Purpose purpose = Purpose::quit) { return {Kind::finishing, {}, purpose}; }
    static Stage unsaved(QuitUploadPromptModel prompt, Purpose purpose = Purpose::quit) {
      return {Kind::unsaved, std::move(prompt), purpose};
    }
    friend bool operator==(const Stage&, const Stage&) = default;
  };
  // How the closing work of a sign-out ended: whether the sign-out goes on (false when the person cancelled it while
  // its push was shown), and the bundles whose changes the push could not bring to the cloud.
  using SessionClosed = std::function<void(bool proceed, const QStringList& unpushedBundles)>;

  static constexpr double kFlushDeadlineSeconds = 5.0;
  static constexpr double kDrainPollSeconds = 0.2;
  // The closing push's bound, and how long it runs before its progress is shown (a quick one shows nothing).
  static constexpr double kClosingPushSeconds = 10.0;
  static constexpr double kShowClosingPushAfterSeconds = 0.5;
  // How long the closing work waits for the back end to answer the lease releases.
  static constexpr double kLeaseReleaseSeconds = 3.0;

  QuitUploadCoordinator(ProjectSyncEngineRegistry* registry, FlushPendingSaves flushPendingSaves, Reply reply,
                        std::unique_ptr<DismissalScheduler> scheduler = makeBootClockDismissalScheduler(),
                        QObject* parent = nullptr);
  ~QuitUploadCoordinator() override;

  const std::optional<Stage>& stage() const { return m_stage; }
  const QList<Upload>& uploads() const { return m_uploads; }
  bool isDeciding() const { return m_isDeciding; }
  bool hasReplied() const { return m_hasReplied; }
  bool isDraining() const { return m_drainTask != nullptr; }
  // The closing work runs: the save, the push and the lease releases before the answer.
  bool isClosing() const { return m_isClosing; }

  // The delegate's termination guard. A request while another is being decided changes nothing.
  VornAppDelegate::TerminateReply handleTerminateRequest();
  // The dialog's buttons and its dismissal. During the closing push, Finish Uploading waits for it without a bound and
  // Quit Anyway stops waiting for it; while a sign-out closes, they do the same for the sign-out, and the dismissal
  // keeps the person signed in. Asked about a close, Quit Anyway (Close Anyway) closes the project and the dismissal
  // keeps it open.
  void finishUploading();
  void quitAnyway();
  void cancelQuit();

  // Told, as the closing work ends, the bundles whose changes never reached the cloud (the push failed, or ran past
  // its bound, or was skipped), so that the next launch can push them.
  void setOnLeftUnpushed(std::function<void(const QStringList& bundlePaths)> handler) {
    m_onLeftUnpushed = std::move(handler);
  }
  // A quit the person asked for, and a close of the open project, ask this after the closing save; with a question,
  // the closing work stops there and the question is the stage (`unsaved`): Quit Anyway goes on without those
  // changes, cancelling keeps the application (or the project) open. A termination signal and a sign-out's closing
  // work do not ask (the root state asks before a sign-out, through closeProject).
  void setUnsavedChanges(UnsavedChanges unsaved) { m_unsavedChanges = std::move(unsaved); }
  // What the quit's question asks about changed (an export it names ended): the question is asked again, and when
  // nothing is left to ask about the quit goes on, as the person asked. Nothing happens while no quit asks.
  void reconsiderQuestion();
  // Whether the upload of a project is its move to the cloud; none counts none as one.
  void setIsMoving(std::function<bool(const QUuid& projectID)> isMoving) { m_isMoving = std::move(isMoving); }

  // A termination signal: no question is asked (one on screen goes), the closing work runs, pushing what waits, and
  // the answer lets the application terminate. A second signal while it runs terminates at once.
  void handleTerminationSignal();
  // For an event loop that ended without a quit decision: the closing work, with the event loop running, for at most
  // `deadline` in all. Does nothing when a decision already ran it.
  void flushBeforeExit(std::chrono::milliseconds deadline = std::chrono::milliseconds(20000));
  // For an exit() from inside the event loop (the display gone), after which no loop runs: the closing push and the
  // lease releases cannot go, so the bundles whose changes the cloud lacks, once the open project's last save has
  // reached its sync engine, are told as a closing push that could not bring them up tells them. Without waiting.
  void recordUnpushedWithoutTheLoop();

  // Signing out: the open project's save, the push of what waits (shown as the finishing stage of a sign-out once it
  // takes longer than a moment) and the lease releases, each bounded as for a quit, then `done`, exactly once. When
  // the save leaves nothing uploading or waiting to, `done` is told at once (the session's end gives the leases back).
  // A quit asked for meanwhile follows once the sign-out's closing work has ended; a sign-out asked for while a quit
  // closes is told to go on at once.
  void closeSession(SessionClosed done);
  bool isClosingSession() const { return m_sessionClosed != nullptr; }

  // The person closes the open project back to the project list: its pending save (bounded as a quit's), then, with
  // changes that save could not write, the `unsaved` question of a close; `close` runs once the project may go (at
  // once when nothing waits to be saved), never when the person keeps it open. While a quit or a sign-out closes
  // down, `close` runs at once; a close asked for while one is decided is the same close, and one asked for while
  // a question of the dialog is on screen does nothing (it is answered first). A quit, a termination signal or a
  // sign-out asked for meanwhile takes over: the close is dropped, and they decide for the project.
  // `why`: what asks for the close when the person did not, which the question says.
  void closeProject(std::function<void()> close, const QString& why = {});

 Q_SIGNALS:
  void stageChanged();
  void uploadsChanged();

 private:
  QList<Upload> currentUploads() const;
  void setStage(std::optional<Stage> stage);
  void setUploads(QList<Upload> uploads);
  void drainStep();
  void stopDraining();
  // The closing work, then the reply.
  void finish(bool terminate, bool pushFirst = true);
  // The save, the push (when `pushFirst`) and the lease releases, each bounded; `then` runs after the last, with the
  // bundles left unpushed, unless a later request (or an answer already sent) made this one stale. A quit's closing
  // work tells the bundles left unpushed to the handler; a sign-out's hands them to `then`.
  // `startedSave`: the open project's save, when the caller started it already.
  QCoro::Task<void> closeDown(std::uint64_t request, bool pushFirst, Purpose purpose,
                              std::function<void(const QStringList& unpushed)> then,
                              std::optional<std::optional<QFuture<void>>> startedSave = std::nullopt);
  // The sign-out's answer, once; then a quit that waited for it.
  void endSessionClosing(bool proceed, const QStringList& unpushed);
  // The quit request's decision: the question, or the closing work at once.
  void decideQuit();
  // Keeps the gate the closing work is about to wait at until it opens.
  void noteWait(const AwaitLatch& latch);
  // Waits for the open project's save to end, or for its bound.
  QCoro::Task<void> awaitSave(QFuture<void> save);
  // The close's decision once its save has ended: the question, or the close.
  void decideClose();
  QCoro::Task<void> closeAfterSave(std::uint64_t request, QFuture<void> save);
  // Drops the close being decided (its question goes, its save's end is ignored).
  void dropClose();
  void pollClosingPush();
  void sendReply(bool terminate);

  ProjectSyncEngineRegistry* m_registry;
  FlushPendingSaves m_flushPendingSaves;
  Reply m_reply;
  std::unique_ptr<DismissalScheduler> m_scheduler;
  std::optional<Stage> m_stage;
  QList<Upload> m_uploads;
  bool m_hasReplied = false;
  bool m_isDeciding = false;
  bool m_hasFlushed = false;
  // Tells the answers of one request from a late end of an earlier one.
  std::uint64_t m_request = 0;
  bool m_isClosing = false;
  std::function<void(const QStringList&)> m_onLeftUnpushed;
  UnsavedChanges m_unsavedChanges;
  // Whether this request's closing work asks about changes that could not be saved.
  bool m_asksAboutUnsaved = false;
  std::function<bool(const QUuid&)> m_isMoving;
  // The request whose closing work runs (or ran last).
  std::uint64_t m_closingRequest = 0;
  std::unique_ptr<DismissalCountdown> m_finishTask;
  std::unique_ptr<DismissalCountdown> m_drainTask;
  // While the closing push runs: it ends the wait for it (the pushes, its bound or Quit Anyway), its bound, the
  // showing of its progress and the refreshes of that progress.
  std::optional<AwaitLatch> m_closingPush;
  std::unique_ptr<DismissalCountdown> m_closingPushBound;
  std::unique_ptr<DismissalCountdown> m_closingPushShown;
  std::unique_ptr<DismissalCountdown> m_closingPushPoll;
  // Every gate closing work waits at now. What opens them (the save's watcher, the bounds, the pushes' callbacks) goes
  // with this object; the waits then end here, or the frames waiting would be held only by their own gates.
  std::vector<AwaitLatch> m_closingWaits;
  // While a sign-out's closing work runs: who is told how it ended, and a quit asked for meanwhile (by a termination
  // signal, when `m_quitAfterSessionBySignal`).
  std::shared_ptr<SessionClosed> m_sessionClosed;
  bool m_quitAfterSession = false;
  bool m_quitAfterSessionBySignal = false;
  // While a close of the open project is decided: what closes it, and which close request its save's end answers.
  std::shared_ptr<std::function<void()>> m_closeProject;
  // What asks for the close being decided, when the person did not.
  QString m_closeWhy;
  std::uint64_t m_closeRequest = 0;
};

}  // namespace vorn
