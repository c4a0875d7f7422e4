#include "app/QuitUploadCoordinator.h"

#include "cloud/ProjectSyncEngineRegistry.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace vorn {

QuitUploadCoordinator::QuitUploadCoordinator(ProjectSyncEngineRegistry* registry, FlushPendingSaves flushPendingSaves,
                                             Reply reply, std::unique_ptr<DismissalScheduler> scheduler,
                                             QObject* parent)
    : QObject(parent),
      m_registry(registry),
      m_flushPendingSaves(std::move(flushPendingSaves)),
      m_reply(std::move(reply)),
      m_scheduler(std::move(scheduler)) {}

QuitUploadCoordinator::~QuitUploadCoordinator() { assertMainThread(); }

VornAppDelegate::TerminateReply QuitUploadCoordinator::handleTerminateRequest() {
  assertMainThread();
  if (m_isDeciding) return VornAppDelegate::TerminateReply::terminateLater;
  m_isDeciding = true;
  m_hasReplied = false;
  ++m_request;
  setUploads(currentUploads());
  if (auto prompt = QuitUploadPromptModel::make(m_uploads)) {
    setStage(Stage::confirm(*prompt));
  } else {
    // Answered after the caller has its "later", as the platform expects.
    m_finishTask = m_scheduler->schedule(0, [this] { finish(true); });
  }
  return VornAppDelegate::TerminateReply::terminateLater;
}

QList<QuitUploadCoordinator::Upload> QuitUploadCoordinator::currentUploads() const {
  QList<Upload> uploads;
  if (!m_registry) return uploads;
  for (const auto& entry : m_registry->syncingEntries()) {
    const ProjectSyncEngine* engine = entry.engine.data();
    if (!engine) continue;
    uploads.append(Upload{entry.id, entry.name ? entry.name() : QString(),
                          engine->uploadedBytes() + engine->inFlightUploadBytes(), engine->totalUploadBytes()});
  }
  return uploads;
}

void QuitUploadCoordinator::finishUploading() {
  assertMainThread();
  if (!m_isDeciding) return;
  setStage(Stage::finishing());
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
  if (!m_isDeciding) return;
  stopDraining();
  setStage(std::nullopt);
  // The uploads are not stopped; they end with the process.
  m_finishTask = m_scheduler->schedule(0, [this] { finish(true); });
}

void QuitUploadCoordinator::cancelQuit() {
  assertMainThread();
  if (!m_isDeciding) return;
  stopDraining();
  m_finishTask.reset();
  setStage(std::nullopt);
  sendReply(false);
}

void QuitUploadCoordinator::finish(bool terminate) {
  m_finishTask.reset();
  m_hasFlushed = true;
  if (m_registry) m_registry->releaseAllLeases();
  const std::uint64_t request = m_request;
  m_deadlineTask = m_scheduler->schedule(kFlushDeadlineSeconds, [this, request, terminate] {
    m_deadlineTask.reset();
    if (request != m_request) return;
    qCInfo(logLibrary).noquote() << QStringLiteral(
        "Quit flush passed its deadline; quitting without waiting for the write.");
    sendReply(terminate);
  });
  std::optional<QFuture<void>> save = m_flushPendingSaves ? m_flushPendingSaves() : std::nullopt;
  if (!save || save->isFinished()) {
    m_deadlineTask.reset();
    sendReply(terminate);
    return;
  }
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, request, terminate] {
    watcher->deleteLater();
    if (request != m_request) return;
    m_deadlineTask.reset();
    sendReply(terminate);
  });
  watcher->setFuture(*save);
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

void QuitUploadCoordinator::flushBeforeExit(std::chrono::milliseconds deadlineAfter) {
  assertMainThread();
  if (m_hasFlushed) return;
  m_hasFlushed = true;
  std::optional<QFuture<void>> save = m_flushPendingSaves ? m_flushPendingSaves() : std::nullopt;
  if (!save || save->isFinished()) return;
  QEventLoop loop;
  QFutureWatcher<void> watcher;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
  connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(deadlineAfter);
  watcher.setFuture(*save);
  if (!save->isFinished()) loop.exec();
  if (!save->isFinished()) {
    logNonFatal(logPersistence(), QStringLiteral("Quit flush ran past its deadline"),
                QStringLiteral("the last save may be incomplete"));
  }
}

}  // namespace vorn
