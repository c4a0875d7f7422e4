/*
 * Runs the pending save once on the way out, by one of two paths that share m_hasFlushed. The quit
 * decision returns at once and replies from the event loop, when the save or its timer ends; the
 * exit path blocks its caller in a nested event loop instead. Both stop waiting at the deadline,
 * log that, and leave the save itself running.
 */
#include "app/QuitFlushCoordinator.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>

namespace vorn {

QuitFlushCoordinator::QuitFlushCoordinator(FlushPendingSaves flushPendingSaves, Reply reply,
                                           std::chrono::milliseconds flushDeadline, QObject* parent)
    : QObject(parent),
      m_flushPendingSaves(std::move(flushPendingSaves)),
      m_reply(std::move(reply)),
      m_flushDeadline(flushDeadline) {}

VornAppDelegate::TerminateReply QuitFlushCoordinator::decideTermination() {
  assertMainThread();
  if (m_isDeciding) return VornAppDelegate::TerminateReply::terminateLater;
  m_isDeciding = true;
  // Set before the flush is called, so flushBeforeExit starts no second one from here on.
  m_hasFlushed = true;
  std::optional<QFuture<void>> save = m_flushPendingSaves ? m_flushPendingSaves() : std::nullopt;
  if (!save || save->isFinished()) {
    // Answered after the caller has its "later", as the platform expects.
    QTimer::singleShot(0, this, &QuitFlushCoordinator::finish);
    return VornAppDelegate::TerminateReply::terminateLater;
  }
  auto* watcher = new QFutureWatcher<void>(this);
  auto* deadline = new QTimer(this);
  deadline->setSingleShot(true);
  // Whichever signal comes first settles the decision. With the default 5000 ms, a save ending at
  // 1200 ms replies then; one still running at 5000 ms is logged and the reply is still true.
  auto done = [this, watcher, deadline](bool timedOut) {
    if (!m_isDeciding) return;
    if (timedOut) {
      logNonFatal(logPersistence(), QStringLiteral("Quit flush ran past its deadline"),
                  QStringLiteral("the last save may be incomplete"));
    }
    deadline->stop();
    watcher->disconnect();
    // Deferred, because this runs inside a signal of one of these two objects.
    watcher->deleteLater();
    deadline->deleteLater();
    finish();
  };
  connect(watcher, &QFutureWatcher<void>::finished, this, [done] { done(false); });
  connect(deadline, &QTimer::timeout, this, [done] { done(true); });
  deadline->start(m_flushDeadline);
  watcher->setFuture(*save);
  return VornAppDelegate::TerminateReply::terminateLater;
}

void QuitFlushCoordinator::finish() {
  if (!m_isDeciding) return;
  // Cleared before the reply, so a request made from within it starts a new decision.
  m_isDeciding = false;
  if (m_reply) m_reply(true);
}

void QuitFlushCoordinator::flushBeforeExit() {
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
  deadline.start(m_flushDeadline);
  watcher.setFuture(*save);
  // The save may have ended since the check above; then there is nothing to wait for.
  if (!save->isFinished()) loop.exec();
  if (!save->isFinished()) {
    logNonFatal(logPersistence(), QStringLiteral("Quit flush ran past its deadline"),
                QStringLiteral("the last save may be incomplete"));
  }
}

}  // namespace vorn
