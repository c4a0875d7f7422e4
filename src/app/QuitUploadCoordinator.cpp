#include "app/QuitUploadCoordinator.h"

#include "cloud/ProjectSyncEngineRegistry.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <utility>

namespace vorn {

QuitUploadCoordinator::QuitUploadCoordinator(ProjectSyncEngineRegistry* registry, FlushPendingSaves flushPendingSaves,
                                             Reply reply, std::unique_ptr<DismissalScheduler> scheduler,
                                             QObject* parent)
    : QObject(parent),
      m_registry(registry),
      m_flushPendingSaves(std::move(flushPendingSaves)),
      m_reply(std::move(reply)),
      m_scheduler(std::move(scheduler)) {}

QuitUploadCoordinator::~QuitUploadCoordinator() {
  assertMainThread();
  // Closing work still waiting ends now, finding its request stale: it answers nobody, and its frame goes. The pushes
  // and releases it started run on by themselves.
  ++m_request;
  ++m_closeRequest;
  m_closeProject.reset();
  m_closingPushBound.reset();
  m_closingPushShown.reset();
  m_closingPushPoll.reset();
  for (const AwaitLatch& wait : std::exchange(m_closingWaits, {})) wait.open(Resumption::now);
}

void QuitUploadCoordinator::noteWait(const AwaitLatch& latch) {
  std::erase_if(m_closingWaits, [](const AwaitLatch& wait) { return wait.isOpen(); });
  m_closingWaits.push_back(latch);
}

VornAppDelegate::TerminateReply QuitUploadCoordinator::handleTerminateRequest() {
  assertMainThread();
  if (m_isDeciding) return VornAppDelegate::TerminateReply::terminateLater;
  // The quit decides for the open project now, with a question of its own.
  dropClose();
  m_isDeciding = true;
  m_hasReplied = false;
  // A sign-out's closing work runs: the quit is decided once it has ended.
  if (m_sessionClosed) {
    m_quitAfterSession = true;
    return VornAppDelegate::TerminateReply::terminateLater;
  }
  decideQuit();
  return VornAppDelegate::TerminateReply::terminateLater;
}

void QuitUploadCoordinator::decideQuit() {
  ++m_request;
  m_asksAboutUnsaved = true;
  setUploads(currentUploads());
  if (auto prompt = QuitUploadPromptModel::make(m_uploads)) {
    setStage(Stage::confirm(*prompt));
  } else {
    // Answered after the caller has its "later", as the platform expects.
    m_finishTask = m_scheduler->schedule(0, [this] { finish(true); });
  }
}

QList<QuitUploadCoordinator::Upload> QuitUploadCoordinator::currentUploads() const {
  QList<Upload> uploads;
  if (!m_registry) return uploads;
  for (const auto& entry : m_registry->syncingEntries()) {
    const ProjectSyncEngine* engine = entry.engine.data();
    if (!engine) continue;
    uploads.append(Upload{entry.id, entry.name ? entry.name() : QString(),
                          engine->uploadedBytes() + engine->inFlightUploadBytes(), engine->totalUploadBytes(),
                          m_isMoving && m_isMoving(entry.id)});
  }
  return uploads;
}

void QuitUploadCoordinator::finishUploading() {
  assertMainThread();
  if (!m_isDeciding && !m_sessionClosed) return;
  if (m_sessionClosed && !m_closingPush) return;
  setStage(Stage::finishing(m_sessionClosed ? Purpose::signOut : Purpose::quit));
  if (m_closingPush) {
    // The person chose to wait for the closing push, however long it takes.
    m_closingPushBound.reset();
    m_closingPushShown.reset();
    if (!m_closingPushPoll) pollClosingPush();
    return;
  }
  // A repeated press keeps the loop that is already waiting rather than starting a second one.
  if (m_drainTask) return;
  m_drainTask = m_scheduler->schedule(0, [this] { drainStep(); });
}

void QuitUploadCoordinator::drainStep() {
  setUploads(currentUploads());
  if (!m_uploads.isEmpty()) {
    m_drainTask = m_scheduler->schedule(kDrainPollSeconds, [this] { drainStep(); });
    return;
  }
  m_drainTask.reset();
  setStage(std::nullopt);
  finish(true);
}

void QuitUploadCoordinator::stopDraining() { m_drainTask.reset(); }

void QuitUploadCoordinator::quitAnyway() {
  assertMainThread();
  if (m_closeProject) {
    // Close Anyway: the project goes without what its save could not write. Before the question nothing is chosen.
    if (!m_stage || m_stage->purpose != Purpose::close) return;
    const std::shared_ptr<std::function<void()>> close = std::exchange(m_closeProject, nullptr);
    ++m_closeRequest;
    setStage(std::nullopt);
    if (*close) (*close)();
    return;
  }
  if (m_sessionClosed) {
    // Signing out without waiting for the push: what it could not bring up is told to the sign-out, which keeps it.
    if (!m_closingPush) return;
    setStage(std::nullopt);
    m_closingPushShown.reset();
    m_closingPushPoll.reset();
    m_closingPush->open(Resumption::queued);
    return;
  }
  if (!m_isDeciding) return;
  stopDraining();
  // Past the question on changes that could not be saved: the closing work starts again, pushing what is saved, and
  // does not ask again.
  const bool pastUnsaved = m_stage && m_stage->kind == Stage::Kind::unsaved;
  if (pastUnsaved) m_asksAboutUnsaved = false;
  setStage(std::nullopt);
  if (m_closingPush) {
    // The push goes on by itself; quitting no longer waits for it.
    m_closingPushShown.reset();
    m_closingPushPoll.reset();
    m_closingPush->open(Resumption::queued);
    return;
  }
  // Past its push, the closing work goes on as it was.
  if (m_isClosing) return;
  // The uploads are not stopped; they end with the process.
  m_finishTask = m_scheduler->schedule(0, [this, pastUnsaved] { finish(true, pastUnsaved); });
}

void QuitUploadCoordinator::reconsiderQuestion() {
  assertMainThread();
  if (!m_isDeciding || !m_stage || m_stage->kind != Stage::Kind::unsaved || m_stage->purpose != Purpose::quit) return;
  if (std::optional<QuitUploadPromptModel> question =
          m_unsavedChanges ? m_unsavedChanges(Purpose::quit, QString()) : std::nullopt) {
    setStage(Stage::unsaved(std::move(*question)));
    return;
  }
  quitAnyway();
}

void QuitUploadCoordinator::cancelQuit() {
  assertMainThread();
  if (m_closeProject) {
    // The project stays open, as it is: the next change saves again.
    dropClose();
    return;
  }
  if (m_sessionClosed) {
    // The person stays signed in: the closing work stops where it is, the leases stay this computer's and a push it
    // started goes on.
    ++m_request;
    m_closingPushShown.reset();
    m_closingPushPoll.reset();
    if (m_closingPush) m_closingPush->open(Resumption::queued);
    setStage(std::nullopt);
    endSessionClosing(false, {});
    return;
  }
  if (!m_isDeciding) return;
  stopDraining();
  m_finishTask.reset();
  // Closing work under way stops where it is: the leases stay this computer's, and a push it started goes on.
  ++m_request;
  m_closingPushShown.reset();
  m_closingPushPoll.reset();
  if (m_closingPush) m_closingPush->open(Resumption::queued);
  setStage(std::nullopt);
  sendReply(false);
}

void QuitUploadCoordinator::handleTerminationSignal() {
  assertMainThread();
  dropClose();
  if (m_isClosing && m_isDeciding) {
    sendReply(true);
    return;
  }
  if (m_sessionClosed) {
    // The sign-out's closing work already saves, pushes and gives the leases back; a second signal ends at once.
    if (m_quitAfterSessionBySignal) {
      sendReply(true);
      return;
    }
    m_isDeciding = true;
    m_hasReplied = false;
    m_quitAfterSession = true;
    m_quitAfterSessionBySignal = true;
    return;
  }
  stopDraining();
  m_finishTask.reset();
  setStage(std::nullopt);
  m_isDeciding = true;
  m_hasReplied = false;
  ++m_request;
  // Nobody is there to answer a question: the session is ending.
  m_asksAboutUnsaved = false;
  finish(true);
}

void QuitUploadCoordinator::finish(bool terminate, bool pushFirst) {
  m_finishTask.reset();
  closeDown(m_request, pushFirst, Purpose::quit, [this, terminate](const QStringList&) { sendReply(terminate); });
}

void QuitUploadCoordinator::closeSession(SessionClosed done) {
  assertMainThread();
  // A sign-out takes the editor away without asking.
  dropClose();
  // A quit already closes down: the sign-out goes on, and the application ends after it.
  if (m_isClosing || m_sessionClosed) {
    if (done) done(true, {});
    return;
  }
  // The open project's edits reach its sync engine now (its bundle's write goes on by itself): with nothing then
  // uploading or waiting to, nothing of the account's is left to this computer, and the session ends at once (the
  // leases go back as it ends).
  std::optional<QFuture<void>> save = m_flushPendingSaves ? m_flushPendingSaves() : std::nullopt;
  if (!m_registry || (m_registry->syncingEntries().isEmpty() && m_registry->bundlesWithUnpushedChanges().isEmpty())) {
    if (done) done(true, {});
    return;
  }
  m_sessionClosed = std::make_shared<SessionClosed>(std::move(done));
  closeDown(
      ++m_request, true, Purpose::signOut, [this](const QStringList& unpushed) { endSessionClosing(true, unpushed); },
      std::move(save));
}

void QuitUploadCoordinator::endSessionClosing(bool proceed, const QStringList& unpushed) {
  const std::shared_ptr<SessionClosed> closed = std::exchange(m_sessionClosed, nullptr);
  if (!closed) return;
  const QPointer<QuitUploadCoordinator> self(this);
  if (*closed) (*closed)(proceed, unpushed);
  if (!self || !m_quitAfterSession) return;
  // The quit that waited: the sign-out's closing work left nothing to push or give back that a quit would.
  m_quitAfterSession = false;
  const bool bySignal = std::exchange(m_quitAfterSessionBySignal, false);
  if (bySignal) {
    ++m_request;
    finish(true);
  } else {
    decideQuit();
  }
}

namespace {

// Opens `latch` once `task` has ended, and says so in `ended`.
QCoro::Task<void> openWhenDone(QCoro::Task<void> task, AwaitLatch latch, std::shared_ptr<bool> ended) {
  co_await task;
  *ended = true;
  latch.open(Resumption::queued);
}

}  // namespace

QCoro::Task<void> QuitUploadCoordinator::closeDown(std::uint64_t request, bool pushFirst, Purpose purpose,
                                                   std::function<void(const QStringList&)> then,
                                                   std::optional<std::optional<QFuture<void>>> startedSave) {
  assertMainThread();
  QPointer<QuitUploadCoordinator> self(this);
  // A sign-out's closing work leaves the application's own to do when it ends.
  if (purpose == Purpose::quit) m_hasFlushed = true;
  m_isClosing = true;
  m_closingRequest = request;
  const auto stale = [&] {
    if (!self) return true;
    if (self->m_request == request) return false;
    if (self->m_closingRequest == request) self->m_isClosing = false;
    return true;
  };

  // The open project's pending save reaches its bundle, and its snapshot the project's sync engine.
  if (std::optional<QFuture<void>> save =
          startedSave ? std::move(*startedSave) : (m_flushPendingSaves ? m_flushPendingSaves() : std::nullopt);
      save && !save->isFinished()) {
    co_await awaitSave(*save);
    if (stale()) co_return;
    if (!save->isFinished()) {
      qCInfo(logLibrary).noquote() << QStringLiteral(
          "Quit flush passed its deadline; quitting without waiting for the write.");
    }
  }

  // Changes the save could not write would go with the process: the person is asked first, and the closing work
  // stops here until they answer.
  if (purpose == Purpose::quit && m_asksAboutUnsaved && m_unsavedChanges) {
    if (std::optional<QuitUploadPromptModel> question = m_unsavedChanges(Purpose::quit, QString())) {
      if (m_closingRequest == request) m_isClosing = false;
      // A loop that ends while the question is up still runs the closing work once.
      m_hasFlushed = false;
      setStage(Stage::unsaved(std::move(*question)));
      co_return;
    }
  }

  // What was saved goes to the cloud now rather than wait out the engines' quiet interval past the process's end:
  // another computer would otherwise open the project without it.
  if (pushFirst && m_registry) {
    const AwaitLatch pushed;
    if (m_registry->pushPending([pushed] { pushed.open(Resumption::queued); }) > 0) {
      m_closingPush = pushed;
      m_closingPushBound = m_scheduler->schedule(kClosingPushSeconds, [pushed] { pushed.open(Resumption::queued); });
      m_closingPushShown = m_scheduler->schedule(kShowClosingPushAfterSeconds, [this, purpose] {
        m_closingPushShown.reset();
        setStage(Stage::finishing(purpose));
        pollClosingPush();
      });
      noteWait(pushed);
      co_await pushed;
      if (!self) co_return;
      if (self->m_closingRequest == request) {
        self->m_closingPush.reset();
        self->m_closingPushBound.reset();
        self->m_closingPushShown.reset();
        self->m_closingPushPoll.reset();
      }
      if (stale()) co_return;
      setStage(std::nullopt);
    }
  }

  const QStringList unpushed = m_registry ? m_registry->bundlesWithUnpushedChanges() : QStringList();
  if (!unpushed.isEmpty()) {
    if (purpose == Purpose::signOut) {
      logNonFatal(logSync(), QStringLiteral("Signing out with changes the cloud lacks"),
                  QStringLiteral("%1 project(s) could not be pushed; they wait for the account").arg(unpushed.size()));
    } else if (m_onLeftUnpushed) {
      logNonFatal(
          logSync(), QStringLiteral("Quitting with changes the cloud lacks"),
          QStringLiteral("%1 project(s) could not be pushed; they are pushed at the next launch").arg(unpushed.size()));
      m_onLeftUnpushed(unpushed);
    }
  }

  // Every lease goes back, and the answers are waited for: a release still in flight when the process ends is never
  // sent, and the other computer would find this one editing until the lease runs out.
  if (m_registry) {
    const AwaitLatch released;
    const auto answered = std::make_shared<bool>(false);
    openWhenDone(m_registry->releaseAllLeases(), released, answered);
    const std::unique_ptr<DismissalCountdown> bound =
        m_scheduler->schedule(kLeaseReleaseSeconds, [released] { released.open(Resumption::queued); });
    noteWait(released);
    co_await released;
    if (stale()) co_return;
    if (!*answered) {
      logNonFatal(logSync(),
                  purpose == Purpose::signOut ? QStringLiteral("Signing out before the edit leases were given back")
                                              : QStringLiteral("Quitting before the edit leases were given back"),
                  QStringLiteral("the back end did not answer in time; the leases run out by themselves"));
    }
  }

  if (m_closingRequest == request) m_isClosing = false;
  if (then) then(unpushed);
}

QCoro::Task<void> QuitUploadCoordinator::awaitSave(QFuture<void> save) {
  const AwaitLatch written;
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, written] {
    watcher->deleteLater();
    written.open(Resumption::queued);
  });
  watcher->setFuture(save);
  const std::unique_ptr<DismissalCountdown> bound =
      m_scheduler->schedule(kFlushDeadlineSeconds, [written] { written.open(Resumption::queued); });
  noteWait(written);
  co_await written;
}

void QuitUploadCoordinator::closeProject(std::function<void()> close, const QString& why) {
  assertMainThread();
  // A second request while one is decided is the same close; its question (or its save) is already on the way. A
  // question on screen (a quit's) is answered first: closing behind it would lose what it asks about.
  if (m_closeProject || m_stage) return;
  // The quit's or the sign-out's closing work saves the project itself, and decides what it loses.
  if (m_isDeciding || m_isClosing || m_sessionClosed) {
    if (close) close();
    return;
  }
  m_closeProject = std::make_shared<std::function<void()>>(std::move(close));
  m_closeWhy = why;
  // The save runs off the main thread; the editor stays until it has ended. With nothing to write it has ended
  // already, and the project closes at once.
  std::optional<QFuture<void>> save = m_flushPendingSaves ? m_flushPendingSaves() : std::nullopt;
  if (save && !save->isFinished()) {
    closeAfterSave(++m_closeRequest, *save);
    return;
  }
  decideClose();
}

QCoro::Task<void> QuitUploadCoordinator::closeAfterSave(std::uint64_t request, QFuture<void> save) {
  const QPointer<QuitUploadCoordinator> self(this);
  co_await awaitSave(save);
  if (!self || m_closeRequest != request || !m_closeProject) co_return;
  if (!save.isFinished()) {
    qCInfo(logLibrary).noquote() << QStringLiteral(
        "Close flush passed its deadline; closing without waiting for the write.");
  }
  decideClose();
}

void QuitUploadCoordinator::decideClose() {
  if (!m_closeProject) return;
  // Changes the save could not write would go with the editor: the person is asked first.
  if (std::optional<QuitUploadPromptModel> question =
          m_unsavedChanges ? m_unsavedChanges(Purpose::close, m_closeWhy) : std::nullopt) {
    setStage(Stage::unsaved(std::move(*question), Purpose::close));
    return;
  }
  const std::shared_ptr<std::function<void()>> close = std::exchange(m_closeProject, nullptr);
  ++m_closeRequest;
  if (*close) (*close)();
}

void QuitUploadCoordinator::dropClose() {
  if (!m_closeProject) return;
  ++m_closeRequest;
  m_closeProject.reset();
  if (m_stage && m_stage->purpose == Purpose::close) setStage(std::nullopt);
}

void QuitUploadCoordinator::pollClosingPush() {
  setUploads(currentUploads());
  m_closingPushPoll = m_scheduler->schedule(kDrainPollSeconds, [this] { pollClosingPush(); });
}

void QuitUploadCoordinator::sendReply(bool terminate) {
  if (m_hasReplied) return;
  m_hasReplied = true;
  m_isDeciding = false;
  setStage(std::nullopt);
  if (m_reply) m_reply(terminate);
}

void QuitUploadCoordinator::setStage(std::optional<Stage> stage) {
  if (m_stage == stage) return;
  m_stage = std::move(stage);
  Q_EMIT stageChanged();
}

void QuitUploadCoordinator::setUploads(QList<Upload> uploads) {
  if (m_uploads == uploads) return;
  m_uploads = std::move(uploads);
  Q_EMIT uploadsChanged();
}

void QuitUploadCoordinator::recordUnpushedWithoutTheLoop() {
  assertMainThread();
  if (!m_registry || !m_onLeftUnpushed) return;
  const QStringList unpushed = m_registry->bundlesWithUnpushedChanges();
  if (unpushed.isEmpty()) return;
  logNonFatal(
      logSync(), QStringLiteral("Ending with changes the cloud lacks"),
      QStringLiteral("%1 project(s) could not be pushed; they are pushed at the next launch").arg(unpushed.size()));
  m_onLeftUnpushed(unpushed);
}

void QuitUploadCoordinator::flushBeforeExit(std::chrono::milliseconds deadlineAfter) {
  assertMainThread();
  if (m_hasFlushed) return;
  // The loop has ended: a question still on screen goes.
  dropClose();
  stopDraining();
  m_finishTask.reset();
  setStage(std::nullopt);
  // A sign-out whose closing work the end of the loop cut short still ends the session; what it could not push is
  // told to it as it stands, and the quit's own closing work below pushes what it can.
  if (m_sessionClosed) {
    m_quitAfterSession = false;
    m_quitAfterSessionBySignal = false;
    // Its wait ends (its closing work, now stale, returns from the loop below).
    m_closingPushShown.reset();
    m_closingPushPoll.reset();
    if (m_closingPush) m_closingPush->open(Resumption::queued);
    endSessionClosing(true, m_registry ? m_registry->bundlesWithUnpushedChanges() : QStringList());
  }
  const std::uint64_t request = ++m_request;
  QEventLoop loop;
  const QPointer<QEventLoop> waiting(&loop);
  const auto ended = std::make_shared<bool>(false);
  // Nobody answers a question once the loop has ended.
  m_asksAboutUnsaved = false;
  closeDown(request, true, Purpose::quit, [waiting, ended](const QStringList&) {
    *ended = true;
    if (waiting) waiting->quit();
  });
  if (*ended) return;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(deadlineAfter);
  loop.exec();
  if (!*ended) {
    logNonFatal(logPersistence(), QStringLiteral("Quit flush ran past its deadline"),
                QStringLiteral("the last save, push or lease release may be incomplete"));
  }
}

}  // namespace vorn
