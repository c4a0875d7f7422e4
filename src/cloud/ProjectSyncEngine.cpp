/*
 * Pushes one project bundle to the cloud as a chain of revisions. Edits mark the engine dirty and
 * arm two debounce timers; when one fires, a single run loop makes sync passes until the content
 * is pushed, the run is paused or a failure stops it. A pass builds a manifest, uploads the assets
 * the server lacks, finalises the revision and writes the new head into the bundle. File work goes
 * to background jobs that use copies, while state and signals stay on the main thread. Coroutines
 * hold a weak reference to m_alive and test it after waiting, because the engine can be destroyed
 * meanwhile. Pause, resume, flush and shut-down reach a running loop through its cancellation
 * tokens and a few flags.
 */
#include "cloud/ProjectSyncEngine.h"

#include "backend/VornError.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/SchedulerAwait.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "cloud/sync/api/TransferLinkCheck.h"
#include "platform/AwaitLatch.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SuspendInto.h"
#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
#include <random>
#include <type_traits>

namespace vorn {

ProjectSyncEngineError::ProjectSyncEngineError(Kind kind, QString path) : m_kind(kind), m_path(std::move(path)) {
  // Built in the body, once m_kind and m_path are set, because description() reads both.
  m_what = description().toUtf8();
}

// Both kinds mean that the prepared manifest has gone stale; pushRestartingOnStaleManifest catches
// this type and begins again with a new one.
ProjectSyncEngineError ProjectSyncEngineError::assetChangedDuringUpload(QString path) {
  return ProjectSyncEngineError(Kind::assetChangedDuringUpload, std::move(path));
}

ProjectSyncEngineError ProjectSyncEngineError::preparedUploadURLsExpiring() {
  return ProjectSyncEngineError(Kind::preparedUploadURLsExpiring, {});
}

QString ProjectSyncEngineError::description() const {
  switch (m_kind) {
    case Kind::assetChangedDuringUpload:
      return QStringLiteral("The asset %1 changed while the push was under way.").arg(m_path);
    case Kind::preparedUploadURLsExpiring:
      return QStringLiteral("The prepared upload links expire too soon to use.");
  }
  return {};
}

namespace {

// Keeps the API alive for the whole request, also when the engine that asked is gone before the answer.
template <typename T, typename Call>
QCoro::Task<T> keepingAPI(std::shared_ptr<ProjectsAPI> api, Call call) {
  // The parameters are taken by value and so live in this coroutine's frame until the request
  // ends; references would dangle as soon as the calling lambda returned.
  QCoro::Task<T> request = call(*api);
  // A coroutine that yields void cannot co_return a value, so that case only waits.
  if constexpr (std::is_void_v<T>) {
    co_await request;
  } else {
    T value = co_await request;
    co_return value;
  }
}

}  // namespace

// Binds the network calls a push needs to one shared API object, which is made here when none is
// given. The closures copy what they capture, so they stay usable after this function has
// returned.
ProjectSyncEngine::Exchanges ProjectSyncEngine::liveExchanges(QUuid projectID, std::shared_ptr<ProjectsAPI> api) {
  if (!api) api = std::make_shared<ProjectsAPI>();
  Exchanges exchanges;
  exchanges.preparePush = [projectID, api](std::optional<QUuid> parent, QList<ManifestEntry> manifest) {
    return keepingAPI<PreparePushResponse>(api, [=](ProjectsAPI& sync) {
      return sync.preparePush(projectID, parent, manifest);
    });
  };
  exchanges.uploadAsset = [api](QString file, QUrl uploadURL, std::function<void(qint64)> progress,
                                CancellationToken cancel) {
    return keepingAPI<void>(api, [=](ProjectsAPI& sync) { return sync.uploadAsset(file, uploadURL, progress, cancel); });
  };
  exchanges.finalize = [projectID, api](QUuid revisionID, std::optional<QUuid> parent, QList<ManifestEntry> manifest,
                                        QByteArray document) {
    return keepingAPI<QUuid>(api, [=](ProjectsAPI& sync) {
      return sync.finalizeRevision(projectID, revisionID, parent, manifest, document);
    });
  };
  exchanges.head = [projectID, api] {
    return keepingAPI<HeadRevisionDTO>(api, [=](ProjectsAPI& sync) { return sync.headRevision(projectID); });
  };
  exchanges.putThumbnail = [projectID, api](QByteArray jpeg) {
    return keepingAPI<void>(api, [=](ProjectsAPI& sync) { return sync.putThumbnail(projectID, jpeg); });
  };
  return exchanges;
}

// Delegates, so that the fallbacks for scheduler and clocks are set up for this form too.
ProjectSyncEngine::ProjectSyncEngine(QObject* parent) : ProjectSyncEngine(QUuid(), QString(), {}, false, {}, parent) {}

ProjectSyncEngine::ProjectSyncEngine(QUuid projectID, QString bundlePath, Exchanges exchanges,
                                     bool establishesInitialLinkage, Environment environment, QObject* parent)
    : QObject(parent),
      m_projectID(projectID),
      m_bundlePath(std::move(bundlePath)),
      m_exchanges(std::move(exchanges)),
      m_environment(std::move(environment)),
      m_establishesInitialLinkage(establishesInitialLinkage) {
  // A scheduler from the environment is only borrowed and has to outlive the engine; without one
  // the engine makes and owns its own. The rest of the code uses m_scheduler and need not know
  // which it is.
  m_scheduler = m_environment.scheduler;
  if (!m_scheduler) {
    m_ownScheduler = std::make_unique<QtSaveScheduler>();
    m_scheduler = m_ownScheduler.get();
  }
  // The steady clock spaces out progress updates, so setting the computer's time cannot disturb
  // them. The wall clock serves what is compared with or shown as a date: link expiry, retry time
  // and last push.
  if (!m_environment.now) m_environment.now = [] { return std::chrono::steady_clock::now(); };
  if (!m_environment.wallNow) m_environment.wallNow = [] { return QDateTime::currentDateTimeUtc(); };
}

ProjectSyncEngine::~ProjectSyncEngine() {
  *m_alive = false;
  // Dropped before the tokens below are cancelled: whatever a cancellation wakes finds its weak
  // reference expired and leaves without touching members.
  m_alive.reset();
  cancelDebounceTimers();
  for (auto* token : {&m_backoffCancel, &m_attemptCancel, &m_runCancel}) {
    if (*token) (*token)->cancel();
  }
}

void ProjectSyncEngine::setState(SyncState state) {
  assertMainThread();
  // An unchanged value emits nothing, so observers get a signal only for a real change. The other
  // setters below follow the same rule.
  if (m_state == state) return;
  m_state = std::move(state);
  Q_EMIT stateChanged();
}

// The three byte counts change together under one signal, so an observer does not see a new total
// beside old progress.
void ProjectSyncEngine::setUploadProgress(std::int64_t uploaded, std::int64_t inFlight, std::int64_t total) {
  assertMainThread();
  if (m_uploadedBytes == uploaded && m_inFlightUploadBytes == inFlight && m_totalUploadBytes == total) return;
  m_uploadedBytes = uploaded;
  m_inFlightUploadBytes = inFlight;
  m_totalUploadBytes = total;
  Q_EMIT uploadProgressChanged();
}

// Gives no value while there is nothing to upload, which also avoids dividing by zero. With 30
// bytes uploaded and 20 in flight out of 200 the result is 0.25.
std::optional<double> ProjectSyncEngine::uploadFraction() const {
  if (m_totalUploadBytes < 1) return std::nullopt;
  return double(m_uploadedBytes + m_inFlightUploadBytes) / double(m_totalUploadBytes);
}

void ProjectSyncEngine::setNextRetryAt(std::optional<QDateTime> at) {
  if (m_nextRetryAt == at) return;
  m_nextRetryAt = std::move(at);
  Q_EMIT nextRetryAtChanged();
}

void ProjectSyncEngine::setBackoffAttempt(int attempt) {
  if (m_backoffAttempt == attempt) return;
  m_backoffAttempt = attempt;
  Q_EMIT backoffAttemptChanged();
}

void ProjectSyncEngine::setHeadConflictRecoveries(int count) {
  if (m_headConflictRecoveries == count) return;
  m_headConflictRecoveries = count;
  Q_EMIT headConflictRecoveriesChanged();
}

void ProjectSyncEngine::setDirty(bool dirty) {
  if (m_isDirty == dirty) return;
  m_isDirty = dirty;
  Q_EMIT dirtyChanged();
}

// m_runCancel doubles as the running flag: it holds a token while a run loop is active. The signal
// goes out when the token appears or disappears, not when one token replaces another.
void ProjectSyncEngine::setRunning(std::optional<CancellationToken> run) {
  const bool was = m_runCancel.has_value();
  m_runCancel = std::move(run);
  if (was != m_runCancel.has_value()) Q_EMIT runningChanged();
}

// The map of bytes per asset goes too; entries left from an earlier push would be added into the
// next push's in-flight sum.
void ProjectSyncEngine::resetUploadProgress() {
  m_inFlightAssetBytes.clear();
  m_lastProgressUpdate.reset();
  setUploadProgress(0, 0, 0);
}

// A function in the environment takes precedence over the status the shared registry keeps.
NetworkConnectivityStatus ProjectSyncEngine::connectivity() const {
  if (m_environment.connectivity) return m_environment.connectivity();
  return ProjectSyncEngineRegistry::shared().connectivity();
}

QDateTime ProjectSyncEngine::wallNow() const { return m_environment.wallNow(); }

// Declares the project as already pushed under the given head, so a pass that finds the same
// content sends nothing. Without a head, parentFor falls back to the base revision stored in the
// project.
void ProjectSyncEngine::setBaseline(const Project& project, std::optional<QUuid> head) {
  assertMainThread();
  m_latestProject = project;
  m_lastPushedSnapshot = project;
  m_lastPushedHead = head;
  m_adoptedMissingHead = false;
  Q_EMIT latestProjectChanged();
  Q_EMIT lastPushedChanged();
}

// Holding does not stop a run under way; it makes startRunIfNeeded refuse new ones. Edits made
// meanwhile still set the dirty flag, which is what lets the release below start a push.
void ProjectSyncEngine::setPushesHeld(bool held) {
  assertMainThread();
  if (m_pushesHeld == held) return;
  m_pushesHeld = held;
  if (held || m_isShutDown || !m_isDirty || m_runCancel) return;
  // What waited for the lease goes now, unless the person paused it, a failure waits for a retry or the edits have
  // not settled yet (the debounce still runs and starts the push).
  if (m_state == SyncState::pausedByUser || m_state.kind() == SyncState::Kind::failed) return;
  if (m_quietTimer || m_maxTimer) return;
  startRunIfNeeded(false);
}

// Has to run before persistRevision, because the callers hand m_lastPushedAt, set here, on to be
// written into the bundle.
void ProjectSyncEngine::notePushed(QUuid head) {
  m_lastPushedAt = wallNow();
  Q_EMIT lastPushedChanged();
  if (onDidPush) onDidPush(head);
}

// Fills in a time known from before this engine started. It gives way to a time already set, so an
// older record cannot replace a push this engine made.
void ProjectSyncEngine::noteEarlierPushFromHere(const QDateTime& at) {
  assertMainThread();
  if (m_lastPushedAt || !at.isValid()) return;
  m_lastPushedAt = at;
  Q_EMIT lastPushedChanged();
}

void ProjectSyncEngine::setBundlePath(QString path) {
  assertMainThread();
  m_bundlePath = std::move(path);
}

// Does no sending itself: it keeps the newest project and lets the timers decide when to push. An
// edit that arrives during a run is picked up by that run, since each pass reads m_latestProject
// afresh.
void ProjectSyncEngine::projectDidChange(const Project& project) {
  assertMainThread();
  if (m_isShutDown) return;
  m_latestProject = project;
  Q_EMIT latestProjectChanged();
  setDirty(true);
  // performSyncPass compares this count before and after a push; a difference means that edits
  // came in meanwhile and the project is still dirty.
  ++m_editGeneration;
  Q_EMIT editGenerationChanged();
  armQuietTimer();
  armMaxTimer();
}

void ProjectSyncEngine::armQuietTimer() {
  // Starts the wait again with each edit, so this timer fires only after kQuietInterval without
  // one.
  if (m_quietTimer) m_scheduler->cancelTimer(*m_quietTimer);
  std::weak_ptr<bool> alive = m_alive;
  m_quietTimer = m_scheduler->startTimer(kQuietInterval, [this, alive] {
    if (alive.expired()) return;
    // The id belongs to a timer that has fired, so it is forgotten before timerFired cancels what
    // is left.
    m_quietTimer.reset();
    timerFired();
  });
}

void ProjectSyncEngine::armMaxTimer() {
  // Not restarted by later edits. It counts from the first one, so that continuous editing, which
  // keeps pushing the quiet timer back, cannot delay a push beyond kMaxInterval.
  if (m_maxTimer) return;
  std::weak_ptr<bool> alive = m_alive;
  m_maxTimer = m_scheduler->startTimer(kMaxInterval, [this, alive] {
    if (alive.expired()) return;
    m_maxTimer.reset();
    timerFired();
  });
}

// Whichever timer fires first stops the other, as one run covers both. If a run is already active
// the start is refused and that run takes up the edits.
void ProjectSyncEngine::timerFired() {
  cancelDebounceTimers();
  if (!m_isShutDown && m_isDirty) startRunIfNeeded(false);
}

void ProjectSyncEngine::cancelDebounceTimers() {
  if (m_quietTimer) m_scheduler->cancelTimer(*std::exchange(m_quietTimer, std::nullopt));
  if (m_maxTimer) m_scheduler->cancelTimer(*std::exchange(m_maxTimer, std::nullopt));
}

// The one place that launches runLoop, which keeps runs from overlapping. Only resume() passes
// true, to get past the paused state; a timer or a flush leaves a paused project alone.
void ProjectSyncEngine::startRunIfNeeded(bool ignoringPause) {
  if (m_isShutDown || m_runCancel || m_pushesHeld) return;
  if (!ignoringPause && m_state == SyncState::pausedByUser) return;
  // Each run gets its own allowance of head-conflict recoveries.
  setHeadConflictRecoveries(0);
  // Set before runLoop is called: the coroutine starts executing at once and may finish before the
  // call returns, and a token set afterwards would then mark a run that no longer exists.
  setRunning(CancellationToken());
  runLoop();
}

// Asks for pending edits to be pushed now and calls done when no run is left. That does not
// promise a successful push: a run that pauses or fails answers its waiters as well.
void ProjectSyncEngine::flush(std::function<void()> done) {
  assertMainThread();
  if (!m_isShutDown) {
    cancelDebounceTimers();
    if (m_runCancel) {
      // The run is only waiting out a back-off, so ending the wait makes it try again at once. A
      // run in the middle of a pass is left to finish.
      if ((m_state == SyncState::offlinePending || m_state == SyncState::retrying) && m_backoffCancel)
        m_backoffCancel->cancel();
    } else if (m_isDirty) {
      startRunIfNeeded(false);
    }
    // Looked at again because the start above may have been refused, or the run may have ended
    // already. In both cases done is called directly rather than stored for a run that would never
    // answer it.
    if (m_runCancel) {
      if (done) m_runWaiters.push_back(std::move(done));
      return;
    }
  }
  if (done) done();
}

// Can be called repeatedly; only the first call acts. It does not wait for a running loop, which
// sees the flag after its current wait and then answers the flush waiters itself.
void ProjectSyncEngine::shutDown() {
  assertMainThread();
  if (m_isShutDown) return;
  // Raised before the signal and the cancellations, so code they wake already finds the engine
  // shut down.
  m_isShutDown = true;
  m_pendingResume = false;
  Q_EMIT shutDownChanged();
  cancelDebounceTimers();
  for (auto* token : {&m_backoffCancel, &m_attemptCancel, &m_runCancel}) {
    if (*token) (*token)->cancel();
  }
  ProjectSyncEngineRegistry::shared().unregisterEngine(this);
}

void ProjectSyncEngine::pause() {
  assertMainThread();
  if (m_isShutDown) return;
  // Only a run that is sending or waiting to retry can be paused; idle, failed and already paused
  // states stay as they are.
  if (m_state != SyncState::syncing && m_state != SyncState::offlinePending && m_state != SyncState::retrying) return;
  // Tells outcomeFor and runLoop that the cancellation was asked for, so they report a pause and
  // not a failure. attemptPush looks at its token between steps, so a finalise already sent is
  // still waited for and recorded.
  m_isCancelRequested = true;
  cancelDebounceTimers();
  if (m_backoffCancel) m_backoffCancel->cancel();
  if (m_attemptCancel) m_attemptCancel->cancel();
  setNextRetryAt(std::nullopt);
  setState(SyncState::pausedByUser);
}

// What it does depends on the state: a back-off is cut short, a stopped project with unsent edits
// gets a new run, and an idle or syncing one needs nothing.
void ProjectSyncEngine::resume() {
  assertMainThread();
  if (m_isShutDown) return;
  switch (m_state.kind()) {
    case SyncState::Kind::idle:
    case SyncState::Kind::syncing:
      return;
    case SyncState::Kind::offlinePending:
    case SyncState::Kind::retrying:
      if (m_backoffCancel) m_backoffCancel->cancel();
      return;
    default:
      break;
  }
  if (!m_isDirty) return;
  m_isCancelRequested = false;
  // The next failure then starts again from the shortest delay instead of continuing the old
  // sequence.
  setBackoffAttempt(0);
  setNextRetryAt(std::nullopt);
  if (m_runCancel) {
    // The stopped run has not unwound yet and a second one must not start beside it. runLoop reads
    // this flag when a pass ends in pausedUntilResume and goes round again instead of leaving.
    m_pendingResume = true;
  } else {
    startRunIfNeeded(true);
  }
}

// Affects only a run waiting to retry. A project the person paused, or one that failed for another
// reason, does not start again because the network is back.
void ProjectSyncEngine::connectivityRestored() {
  assertMainThread();
  if (m_isShutDown) return;
  if (m_state != SyncState::offlinePending && m_state != SyncState::retrying) return;
  setBackoffAttempt(0);
  setNextRetryAt(std::nullopt);
  // m_isCancelRequested is not set here, so runLoop takes the ended wait as a reason to try again,
  // not as a pause.
  if (m_backoffCancel) m_backoffCancel->cancel();
}

// Ends normally both when the time is up and when it is cancelled. The caller learns which it was
// from its own flags, not from an exception.
QCoro::Task<> ProjectSyncEngine::sleep(std::chrono::milliseconds duration, CancellationToken cancel) {
  const AwaitLatch slept;
  if (cancel.isCancelled()) co_return;
  SaveScheduler* scheduler = m_scheduler;
  const std::uint64_t timer = scheduler->startTimer(duration, [slept] { slept.open(); });
  std::weak_ptr<bool> alive = m_alive;
  // Held in a local so that the callback stays registered for as long as the wait lasts.
  const auto registration = cancel.onCancel([slept, scheduler, timer, alive] {
    // A scheduler owned by the engine goes away with it, so the plain pointer is used only while
    // the engine is alive. A timer left running merely opens the latch, which it holds itself.
    if (!alive.expired()) scheduler->cancelTimer(timer);
    slept.open(Resumption::queued);
  });
  co_await slept;
}

// Repeats sync passes until one ends idle, pauses or finds the engine shut down. The outcome
// retryNow matches none of the leaving branches, so the loop goes straight into another pass.
QCoro::Task<> ProjectSyncEngine::runLoop() {
  std::weak_ptr<bool> alive = m_alive;
  const auto finish = [this] {
    m_pendingResume = false;
    setRunning(std::nullopt);
    // The list is moved out and the run marked as ended before any waiter is called, because a
    // waiter may flush again or cause a new run.
    auto waiters = std::exchange(m_runWaiters, {});
    for (auto& waiter : waiters) waiter();
  };
  for (;;) {
    if (m_isShutDown) break;
    // Each pass has its own token; one cancelled by a pause would otherwise stop the next pass
    // before it began.
    const CancellationToken attempt;
    m_attemptCancel = attempt;
    QCoro::Task<PushRunOutcome> pass = performSyncPass();
    const PushRunOutcome outcome = co_await pass;
    // The engine is gone and m_runWaiters with it, so finish must not run here.
    if (alive.expired()) co_return;
    m_attemptCancel.reset();
    // Shut down while the pass was out (its editor closed, the application ending): nothing is retried or waited
    // for, and whoever waits for this run is answered now rather than after a backoff nothing would end sooner.
    if (m_isShutDown) break;
    if (outcome.kind == OutcomeKind::idle || outcome.kind == OutcomeKind::retryNow) m_isCancelRequested = false;
    if (outcome.kind == OutcomeKind::idle) break;
    // A pause or a lasting failure ends the run, unless resume() was called while the pass was
    // still unwinding.
    if (outcome.kind == OutcomeKind::pausedUntilResume) {
      if (!m_pendingResume) break;
      m_pendingResume = false;
    } else if (outcome.kind == OutcomeKind::retryAfterBackoff) {
      const CancellationToken wait;
      m_backoffCancel = wait;
      // Rounded up so the wait is never shorter than the computed delay: 2.3456 seconds become
      // 2346 milliseconds.
      QCoro::Task<> waiting = sleep(std::chrono::ceil<std::chrono::milliseconds>(outcome.delay), wait);
      co_await waiting;
      if (alive.expired()) co_return;
      m_backoffCancel.reset();
      // A wait ends early for a flush, a resume, returning connectivity or a pause. Only the pause
      // sets this flag; the others go on to the next pass.
      if (m_isCancelRequested) {
        m_isCancelRequested = false;
        setNextRetryAt(std::nullopt);
        setState(SyncState::pausedByUser);
        break;
      }
    }
  }
  finish();
}

// Makes one push attempt for the newest project and turns its result into what runLoop does next.
// Setting the state and clearing the dirty flag happen here or in the functions it calls, not in
// the loop.
QCoro::Task<ProjectSyncEngine::PushRunOutcome> ProjectSyncEngine::performSyncPass() {
  std::weak_ptr<bool> alive = m_alive;
  if (!m_latestProject) {
    setDirty(false);
    setNextRetryAt(std::nullopt);
    setState(SyncState::idle);
    co_return PushRunOutcome{};
  }
  // A copy, because edits replace m_latestProject while the push is out, and the content sent and
  // the content later recorded as pushed must be the same.
  const Project project = *m_latestProject;
  // An edit that was undone again leaves nothing to send. Only the linkage is written, with the
  // project's present modification time.
  if (m_lastPushedSnapshot && hasSameContent(project, *m_lastPushedSnapshot)) {
    // The bundle's linkage then says that its current modification time is covered by the cloud head.
    const CloudLinkage linkage = linkageFor(m_lastPushedHead, project);
    QCoro::Task<bool> persisting = persistRevision(project, linkage);
    co_await persisting;
    if (alive.expired()) co_return PushRunOutcome{};
    setDirty(false);
    setNextRetryAt(std::nullopt);
    setState(SyncState::idle);
    co_return PushRunOutcome{};
  }
  setState(SyncState::syncing);
  resetUploadProgress();
  // Taken before the push starts. If it is 7 here and an edit makes it 8, the pass ends in
  // retryNow with the project still dirty, although the push itself succeeded.
  const qint64 generation = m_editGeneration;
  std::exception_ptr failure;
  try {
    QCoro::Task<> push = pushRestartingOnStaleManifest(project);
    co_await push;
  } catch (...) {
    // Kept for later, because C++ does not allow co_await inside a catch block and resolving a
    // conflict has to wait for the server.
    failure = std::current_exception();
  }
  if (alive.expired()) co_return PushRunOutcome{};
  if (failure) {
    bool isConflict = false;
    std::optional<QUuid> currentHead;
    try {
      std::rethrow_exception(failure);
    } catch (const ProjectsAPIError& error) {
      // A conflict is worked on only if no pause is pending and the session still holds; otherwise
      // outcomeFor decides, and it puts those two cases first.
      isConflict = error.kind() == ProjectsAPIError::Kind::headConflict && !m_isCancelRequested &&
                   !isSessionInvalid(failure);
      currentHead = error.currentHead();
    } catch (...) {
    }
    if (!isConflict) co_return outcomeFor(failure);
    QCoro::Task<PushRunOutcome> resolving = headConflict(currentHead, project);
    const PushRunOutcome outcome = co_await resolving;
    if (alive.expired()) co_return PushRunOutcome{};
    if (outcome.kind != OutcomeKind::idle) co_return outcome;
    // This computer's own finalise had landed: the push is done.
  }
  // Reached after a push that landed, including one whose answer was lost. It clears the traces of
  // earlier trouble so that the next failure counts as the first.
  m_refusedSinceLastPush = false;
  setBackoffAttempt(0);
  setHeadConflictRecoveries(0);
  setNextRetryAt(std::nullopt);
  if (m_editGeneration == generation) {
    setDirty(false);
    setState(SyncState::idle);
    co_return PushRunOutcome{};
  }
  co_return PushRunOutcome{OutcomeKind::retryNow, {}};
}

// Tries up to three times when an asset changed or the links ran short of time, each time with a
// new manifest and new links. Other errors pass straight through to performSyncPass.
QCoro::Task<> ProjectSyncEngine::pushRestartingOnStaleManifest(Project project) {
  int restarts = 0;
  for (;;) {
    try {
      QCoro::Task<> attempt = attemptPush(project);
      co_await attempt;
      co_return;
    } catch (const ProjectSyncEngineError& error) {
      ++restarts;
      // The first and second failures start another attempt; the third is thrown on, and the
      // back-off in outcomeFor takes over.
      if (restarts > 2) throw;
      qCInfo(logSync).noquote() << QStringLiteral("Push restarting from a fresh manifest (attempt %1/%2): %3")
                                       .arg(restarts)
                                       .arg(3)
                                       .arg(error.description());
    }
  }
}

// One complete push: manifest, prepare, uploads, finalise, record. Until the finalise is sent, a
// cancellation or the loss of the engine ends it with an exception; once the finalise is answered
// it returns normally, because the revision then exists on the server.
QCoro::Task<> ProjectSyncEngine::attemptPush(Project project) {
  std::weak_ptr<bool> alive = m_alive;
  const CancellationToken cancel = m_attemptCancel.value_or(CancellationToken());
  // The background jobs get copies of members, as they run on another thread and may outlast the
  // engine.
  const QString bundle = m_bundlePath;
  const auto probe = m_environment.offMainActorProbe;

  // The document with bundle-relative locations, gzip-compressed. It needs nothing the server answers, so it is
  // made while the manifest is built and prepared; a push that ends before the finalise only drops it.
  auto document = std::make_shared<QByteArray>();
  // Starts now but is waited for only before the finalise. The result sits behind a shared pointer
  // because a push that ends early leaves this coroutine's frame while the job may still be
  // writing.
  QCoro::Task<> encoding = inBackground(*m_scheduler, [=] {
    if (probe) probe(isMainThread());
    *document =
        Gzip::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(project, bundle)));
  });

  // The manifest, from the sha cache the bundle keeps.
  auto manifest = std::make_shared<QList<ManifestEntry>>();
  auto cache = std::make_shared<QMap<QString, ShaCacheEntry>>();
  QCoro::Task<> building = inBackground(*m_scheduler, [=] {
    if (probe) probe(isMainThread());
    const BundleFiles::ReadFile metadata = BundleFiles::readFile(
        BundleFiles::filePath(bundle, BundleFiles::kMetadataFileName), BundleFiles::kMaxListingBytes);
    // Separates a listing that held a digest cache, even an empty one, from one that held none. In
    // the second case the digests are stored below even if the map looks unchanged.
    bool cacheRead = false;
    if (metadata.outcome == BundleFiles::FileRead::read) {
      try {
        const std::optional<QMap<QString, ShaCacheEntry>> kept =
            ProjectDocumentIO::metadataDecoder(metadata.bytes).shaCache;
        *cache = kept.value_or(QMap<QString, ShaCacheEntry>());
        cacheRead = kept.has_value();
      } catch (...) {
        // An unreadable listing costs only time: the manifest is built with an empty cache.
        cache->clear();
      }
    }
    // Copied first, since the build gets the cache by reference and may change it; the comparison
    // afterwards shows whether there is anything new to store.
    const QMap<QString, ShaCacheEntry> stored = *cache;
    *manifest = ProjectManifest::build(project, bundle, *cache);
    // A push with no changed files leaves the digests as they were: the listing is not written again for them.
    if (!cacheRead || *cache != stored) storeShaCache(*cache, bundle, project);
  });
  co_await building;
  if (alive.expired()) throw OperationCancelled();
  cancel.throwIfCancelled();

  // Worked out once and used for both prepare and finalise, so the two requests name the same
  // parent even if m_lastPushedHead changes in between.
  const std::optional<QUuid> parent = parentFor(project);
  QCoro::Task<PreparePushResponse> preparing = m_exchanges.preparePush(parent, *manifest);
  const PreparePushResponse prepared = co_await preparing;
  if (alive.expired()) throw OperationCancelled();
  cancel.throwIfCancelled();
  // Links with 30 seconds or less to run are turned down before any upload starts: 25 seconds left
  // restarts the push, 31 seconds go ahead. Without a valid expiry date there is no such check.
  if (prepared.expiresAt.isValid() && wallNow().msecsTo(prepared.expiresAt) <= 30000)
    throw ProjectSyncEngineError::preparedUploadURLsExpiring();

  QCoro::Task<> uploading = uploadMissingAssets(prepared, *manifest, *cache, cancel);
  co_await uploading;
  if (alive.expired()) throw OperationCancelled();
  cancel.throwIfCancelled();

  // The document is needed from here on. An error raised while encoding it surfaces at this point
  // and fails the push before anything is finalised.
  co_await encoding;
  if (alive.expired()) throw OperationCancelled();
  cancel.throwIfCancelled();

  // The revision is written down before it is sent: when the answer never arrives, not even to this process, the
  // head it may have become is still recognised as this computer's own, whatever was edited since.
  const QUuid revisionID = QUuid::createUuid();
  // Kept together with the project as sent, so that adoptOwnEarlierHead can later tell what this
  // revision carried. The list is bounded and loses its oldest entries first.
  m_unansweredPushes.append({revisionID, project});
  while (m_unansweredPushes.size() > kUnansweredRevisionsKept) m_unansweredPushes.removeFirst();
  const UnansweredRevision unanswered{
      revisionID, project.modifiedAt.isValid() ? std::optional<QDateTime>(project.modifiedAt) : std::nullopt};
  // A failure to write this note is logged and the push goes on, as the list in memory still knows
  // the revision for as long as the engine lives.
  QCoro::Task<> noting = inBackground(*m_scheduler, [=] {
    if (probe) probe(isMainThread());
    try {
      recordUnansweredRevision(bundle, unanswered);
    } catch (...) {
      logNonFatal(logSync(), QStringLiteral("Could not note the revision being finalised in ") + bundle,
                  describeError(std::current_exception()));
    }
  });
  co_await noting;
  if (alive.expired()) throw OperationCancelled();
  // The last point at which a pause can stop the push; the finalise below takes no cancellation
  // token.
  cancel.throwIfCancelled();

  QCoro::Task<QUuid> finalizing = m_exchanges.finalize(revisionID, parent, *manifest, *document);
  const QUuid head = co_await finalizing;
  // Returns instead of throwing: the revision has landed, and only the members that would record
  // it are gone.
  if (alive.expired()) co_return;
  // Once a finalise has been answered, the earlier unanswered ones no longer need to be told
  // apart.
  m_unansweredPushes.clear();
  notePushed(head);
  const CloudLinkage linkage = linkageFor(head, project);
  // The members are updated before the bundle is written, so the next push builds on the new head
  // even if that write fails.
  m_lastPushedSnapshot = project;
  m_lastPushedHead = head;
  m_adoptedMissingHead = false;
  Q_EMIT lastPushedChanged();

  QCoro::Task<bool> persisting = persistRevision(project, linkage, true, m_lastPushedAt);
  const bool recorded = co_await persisting;
  if (alive.expired()) co_return;
  if (recorded) {
    // A hook in the environment takes the place of the shared library's update; the two are not
    // both run.
    if (m_environment.linkageRecorded) {
      m_environment.linkageRecorded(linkage);
    } else {
      ProjectsLibrary::shared().updateCachedCloudLinkage(linkage, m_projectID);
    }
  }
  // Also after the bundle was detached: the revision is on the server, and so should its cover be.
  QCoro::Task<> thumbnail = pushThumbnailIfChanged();
  co_await thumbnail;
}

// Gives nothing when the cover is missing, unreadable or has the modification time sent last. The
// comparison is for equality, so a cover replaced by an older file is sent too.
std::optional<ProjectSyncEngine::ThumbnailRead> ProjectSyncEngine::loadThumbnailIfChanged(
    const QString& bundlePath, std::optional<double> lastPushedMtime) {
  const QString path = BundleFiles::filePath(bundlePath, BundleFiles::kThumbnailFileName);
  // Stamped before the bytes are read: if the file is rewritten in between, the older time is
  // remembered and the next push sends the cover again.
  const auto stamp = ProjectManifest::stampOf(path);
  if (!stamp) return std::nullopt;
  if (lastPushedMtime && *lastPushedMtime == stamp->mtime) return std::nullopt;
  BundleFiles::ReadFile read = BundleFiles::readFile(path, BundleFiles::kMaxThumbnailBytes);
  if (read.outcome != BundleFiles::FileRead::read) return std::nullopt;
  return ThumbnailRead{stamp->mtime, std::move(read.bytes)};
}

// A failed cover is logged and does not fail the push, whose revision has landed by then.
QCoro::Task<> ProjectSyncEngine::pushThumbnailIfChanged() {
  std::weak_ptr<bool> alive = m_alive;
  if (!m_exchanges.putThumbnail) co_return;
  const QString bundle = m_bundlePath;
  const std::optional<double> lastPushed = m_lastPushedThumbnailMtime;
  const auto probe = m_environment.offMainActorProbe;
  auto read = std::make_shared<std::optional<ThumbnailRead>>();
  QCoro::Task<> reading = inBackground(*m_scheduler, [=] {
    if (probe) probe(isMainThread());
    *read = loadThumbnailIfChanged(bundle, lastPushed);
  });
  co_await reading;
  if (alive.expired() || !*read) co_return;
  try {
    // The bytes as they are on disk: the bundle's cover is already the size the project list shows.
    QCoro::Task<> sending = m_exchanges.putThumbnail((*read)->jpeg);
    co_await sending;
  } catch (...) {
    if (alive.expired()) co_return;
    qCInfo(logSync).noquote() << QStringLiteral("Thumbnail push failed (best-effort, non-fatal): %1")
                                     .arg(describeError(std::current_exception()));
    co_return;
  }
  if (alive.expired()) co_return;
  // Remembered only after the cover was sent, so a failed one is tried again with the next push.
  m_lastPushedThumbnailMtime = (*read)->mtime;
}

// Writes the new linkage into the bundle and returns true only if that succeeded.
// settlesUnanswered also removes the note of unanswered revisions, and pushedAt also stores the
// time of the push.
QCoro::Task<bool> ProjectSyncEngine::persistRevision(Project project, CloudLinkage linkage, bool settlesUnanswered,
                                                     std::optional<QDateTime> pushedAt) {
  std::weak_ptr<bool> alive = m_alive;
  // An engine that sets up the first link may write into a bundle that has none yet. After its
  // first success the flag falls, and from then on a missing link means the bundle was detached.
  const bool requiresLinkedBundle = !m_establishesInitialLinkage;
  const QString bundle = m_bundlePath;
  const auto probe = m_environment.offMainActorProbe;
  SaveScheduler* scheduler = m_scheduler;
  // Up to three runs with 60 milliseconds between them, so the pauses add at most 120
  // milliseconds.
  constexpr int kRuns = 3;
  auto outcome = std::make_shared<std::optional<RevisionPersistOutcome>>();
  auto failure = std::make_shared<QString>();
  // The runs follow each other in one background job; a bundle being saved makes a run fail at once.
  QCoro::Task<> writing = inBackground(*scheduler, [=] {
    for (int run = 1; run <= kRuns; ++run) {
      if (probe) probe(isMainThread());
      try {
        *outcome = persistFinalizedRevision(bundle, project, linkage, requiresLinkedBundle);
        // The note goes only after the head is in the bundle. If the program ends between the two,
        // the revision can still be recognised as its own.
        if (settlesUnanswered && *outcome == RevisionPersistOutcome::written) {
          try {
            recordUnansweredRevision(bundle, std::nullopt);
          } catch (...) {
            // A record left behind names revisions that can no longer be the head: it only goes unused.
          }
        }
        if (pushedAt && *outcome == RevisionPersistOutcome::written) {
          try {
            recordLastPushFromHere(bundle, linkage.projectID, *pushedAt);
          } catch (...) {
            // Only the cloud details' time after the next launch is lost.
          }
        }
        // Ends the job for a detached bundle as well; only an exception leads to another run.
        return;
      } catch (...) {
        *failure = describeError(std::current_exception());
      }
      if (run < kRuns) scheduler->pause(std::chrono::milliseconds(60));
    }
  });
  co_await writing;
  if (alive.expired()) co_return false;
  // The outcome is still empty if all the runs threw, and the code then falls through to the error
  // message at the end.
  if (*outcome == RevisionPersistOutcome::written) {
    if (m_establishesInitialLinkage) {
      m_establishesInitialLinkage = false;
      Q_EMIT establishesInitialLinkageChanged();
    }
    co_return true;
  }
  if (*outcome == RevisionPersistOutcome::skippedDetached) {
    qCInfo(logSync) << "Push finalized for a bundle that is no longer cloud-linked; leaving it detached and retiring "
                       "this engine.";
    // With the link gone there is nothing further to sync, so the engine retires itself and leaves
    // the registry.
    shutDown();
    co_return false;
  }
  qCCritical(logSync).noquote()
      << QStringLiteral("Failed to persist finalized revision %1 into the project bundle after %2 attempts: %3. The next "
                        "push from this bundle may send a stale parent revision.")
             .arg(linkage.baseRevisionID ? linkage.baseRevisionID->toString(QUuid::WithoutBraces) : QStringLiteral("none"))
             .arg(kRuns)
             .arg(failure->isEmpty() ? QStringLiteral("unknown") : *failure);
  co_return false;
}

// Decides what a rejected parent means. The head may be this very push, whose answer was lost, an
// earlier push of this engine's bundle, or a foreign revision, which leads to a fork; a rejection
// that names no head is retried.
QCoro::Task<ProjectSyncEngine::PushRunOutcome> ProjectSyncEngine::headConflict(std::optional<QUuid> currentHead,
                                                                               Project pushed) {
  std::weak_ptr<bool> alive = m_alive;
  if (currentHead) {
    // The server has a head this push did not build on. Re-pushing over it would replace another computer's
    // revision, so the head is read back first: when it holds exactly what this push sent, this computer's own
    // finalise landed and only its answer was lost.
    HeadOrigin origin = HeadOrigin::elsewhere;
    QCoro::Task<std::optional<QUuid>> reading = reReadHead(pushed, &origin);
    const std::optional<QUuid> head = co_await reading;
    if (alive.expired()) co_return PushRunOutcome{};
    // The same records are made as after an answered finalise, and the default outcome returned
    // below tells performSyncPass that the push is done.
    if (origin == HeadOrigin::thisPush && head && !m_isShutDown) {
      const CloudLinkage linkage = linkageFor(head, pushed);
      m_lastPushedSnapshot = pushed;
      m_lastPushedHead = head;
      m_adoptedMissingHead = false;
      m_unansweredPushes.clear();
      Q_EMIT lastPushedChanged();
      notePushed(*head);
      QCoro::Task<bool> persisting = persistRevision(pushed, linkage, true, m_lastPushedAt);
      co_await persisting;
      if (alive.expired()) co_return PushRunOutcome{};
      co_return PushRunOutcome{};
    }
    if (origin == HeadOrigin::earlierOwnPush && head && !m_isShutDown) {
      QCoro::Task<PushRunOutcome> adopting = adoptOwnEarlierHead(*head, pushed);
      co_return co_await adopting;
    }
    // If the head could not be read again, the id that came with the rejection stands in for it.
    QCoro::Task<PushRunOutcome> diverging = handleDivergence(head ? head : currentHead);
    co_return co_await diverging;
  }

  // No server head: nothing can be overwritten, so the push is retried on whatever head there is now.
  if (m_headConflictRecoveries > 1) co_return giveUp(currentHead);
  setHeadConflictRecoveries(m_headConflictRecoveries + 1);
  // Used only in the log message further down, and read here, before the head is changed.
  const std::optional<QUuid> carried =
      m_latestProject ? parentFor(*m_latestProject) : m_lastPushedHead;
  if (m_isShutDown) co_return giveUp(currentHead);
  std::optional<QUuid> serverHead;
  try {
    QCoro::Task<HeadRevisionDTO> asking = m_exchanges.head();
    const HeadRevisionDTO head = co_await asking;
    serverHead = head.revisionId;
  } catch (...) {
    if (alive.expired()) co_return PushRunOutcome{};
    const std::exception_ptr error = std::current_exception();
    bool headMissing = false;
    try {
      std::rethrow_exception(error);
    } catch (const ProjectsAPIError& api) {
      // An answer that there is no head confirms that nothing can be overwritten. Any other error
      // leaves the question open, and pushing on a guess could replace a revision, so the run
      // gives up.
      headMissing = api.kind() == ProjectsAPIError::Kind::headNotFound;
    } catch (...) {
    }
    if (!headMissing) {
      qCWarning(logSync).noquote() << QStringLiteral(
                                          "Could not re-read the cloud head to recover from divergence; the project "
                                          "stays paused: %1")
                                          .arg(describeError(error));
      co_return giveUp(currentHead);
    }
  }
  if (alive.expired()) co_return PushRunOutcome{};
  // A shut-down or a pause may have come in while the server was asked.
  if (m_isShutDown || m_isCancelRequested) co_return giveUp(currentHead);
  if (serverHead) {
    // A head appeared meanwhile: it is someone's revision, never replaced here.
    QCoro::Task<PushRunOutcome> diverging = handleDivergence(serverHead);
    co_return co_await diverging;
  }
  const auto text = [](const std::optional<QUuid>& id) {
    return id ? id->toString(QUuid::WithoutBraces) : QStringLiteral("none");
  };
  qCCritical(logSync).noquote()
      << QStringLiteral("Recovering from PROJECT_HEAD_CONFLICT automatically (%1/%2): the parent this push carried (%3) "
                        "is not the server's head (%4). Adopting the server's head and re-pushing this Mac's project "
                        "from it.")
             .arg(m_headConflictRecoveries)
             .arg(2)
             .arg(text(carried), text(serverHead));
  // No head was found, so this clears the old one. m_adoptedMissingHead then makes parentFor
  // answer with no parent instead of going back to the project's stored base revision, which would
  // bring the same conflict again.
  m_lastPushedHead = serverHead;
  m_adoptedMissingHead = !serverHead;
  // Without a snapshot the next pass cannot find the content unchanged and skip the push.
  m_lastPushedSnapshot.reset();
  Q_EMIT lastPushedChanged();
  setDirty(true);
  co_return PushRunOutcome{OutcomeKind::retryNow, {}};
}

// Fetches the current head and reports through origin where it came from. The pointer leads into
// the caller's frame, which stays valid because the caller waits for this task. An unreadable head
// gives no id and counts as foreign.
QCoro::Task<std::optional<QUuid>> ProjectSyncEngine::reReadHead(Project pushed, HeadOrigin* origin) {
  std::weak_ptr<bool> alive = m_alive;
  *origin = HeadOrigin::elsewhere;
  HeadRevisionDTO head;
  try {
    QCoro::Task<HeadRevisionDTO> asking = m_exchanges.head();
    head = co_await asking;
  } catch (...) {
    // Unknown head: treated as another computer's.
    co_return std::nullopt;
  }
  if (alive.expired()) co_return std::nullopt;
  // This engine's own unanswered finalises are known by the id they were sent under; an engine started after the
  // program ended mid-finalise knows them from the bundle's record.
  bool knownHere = false;
  // Matching by id works even when the project was edited after that revision was sent, which a
  // comparison of content alone would miss.
  for (const auto& [id, snapshot] : m_unansweredPushes) knownHere |= id == head.revisionId;
  const QString bundle = m_bundlePath;
  const auto probe = m_environment.offMainActorProbe;
  auto same = std::make_shared<bool>(false);
  auto recorded = std::make_shared<bool>(knownHere);
  const QString document = head.documentGzipBase64;
  const QUuid revision = head.revisionId;
  QCoro::Task<> comparing = inBackground(*m_scheduler, [=] {
    if (probe) probe(isMainThread());
    // The record on disk is read only if the list in memory did not already settle the question.
    if (!*recorded) {
      for (const UnansweredRevision& earlier : readUnansweredRevisions(bundle)) *recorded |= earlier.revisionID == revision;
    }
    // A document that does not decode leaves the content comparison false, but a head known by its
    // id is still recognised.
    const auto gzip = HeadDocument::strictBase64(document);
    if (!gzip) return;
    const Project remote = HeadDocument::decodeProject(Gzip::decode(*gzip));
    // Decoding a document normalises it (card sizes, older modifiers), so the pushed project is compared in the
    // form its own document decodes to, not as it is held in memory.
    const Project sent = HeadDocument::decodeProject(
        ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(pushed, bundle)));
    *same = hasSameContent(remote, sent);
  });
  try {
    co_await comparing;
  } catch (...) {
    *same = false;
  }
  if (alive.expired()) co_return std::nullopt;
  // Equal content is tested first, because then nothing is left to send. A head known only by its
  // id carries older content, and the present project has to follow it.
  if (*same) {
    *origin = HeadOrigin::thisPush;
  } else if (*recorded) {
    *origin = HeadOrigin::earlierOwnPush;
  }
  co_return head.revisionId;
}

// Builds on a revision this bundle sent earlier without getting an answer. The head and its
// linkage are recorded, then retryNow sends the newer project with that head as parent.
QCoro::Task<ProjectSyncEngine::PushRunOutcome> ProjectSyncEngine::adoptOwnEarlierHead(QUuid head, Project pushed) {
  std::weak_ptr<bool> alive = m_alive;
  // Bounded like every other recovery: a head that keeps refusing the push built on it ends the run.
  if (m_headConflictRecoveries > 1) co_return giveUp(head);
  setHeadConflictRecoveries(m_headConflictRecoveries + 1);
  std::optional<Project> sent;
  for (const auto& [id, snapshot] : m_unansweredPushes) {
    if (id == head) sent = snapshot;
  }
  std::optional<QDateTime> sentModifiedAt = sent ? std::optional<QDateTime>(sent->modifiedAt) : std::nullopt;
  // The engine that sent it is gone, so the bundle's record supplies the modification time, but
  // not the content.
  if (!sent) {
    const QString bundle = m_bundlePath;
    auto recorded = std::make_shared<std::optional<QDateTime>>();
    QCoro::Task<> reading = inBackground(*m_scheduler, [=] {
      for (const UnansweredRevision& earlier : readUnansweredRevisions(bundle)) {
        if (earlier.revisionID == head) *recorded = earlier.modifiedAt;
      }
    });
    co_await reading;
    if (alive.expired()) co_return PushRunOutcome{};
    sentModifiedAt = *recorded;
  }
  if (m_isShutDown || m_isCancelRequested) co_return giveUp(head);
  qCInfo(logSync).noquote()
      << QStringLiteral("The cloud head %1 is a revision this computer finalised without hearing back; pushing the "
                        "newer project on top of it.")
             .arg(head.toString(QUuid::WithoutBraces));
  m_lastPushedHead = head;
  m_adoptedMissingHead = false;
  // What that revision carried, when this engine still holds it; otherwise the next pass pushes in any case.
  m_lastPushedSnapshot = sent;
  m_unansweredPushes.clear();
  Q_EMIT lastPushedChanged();
  notePushed(head);
  // The bundle records the head with the modification time of the content it carried: the edits made since still
  // count as not pushed until the next pass has sent them.
  CloudLinkage linkage;
  linkage.projectID = m_projectID;
  linkage.baseRevisionID = head;
  // Left unset when the time is unknown, so the linkage does not claim to cover a modification it
  // cannot name.
  if (sentModifiedAt && sentModifiedAt->isValid()) linkage.lastPushedModifiedAt = *sentModifiedAt;
  QCoro::Task<bool> persisting = persistRevision(pushed, linkage, true, m_lastPushedAt);
  co_await persisting;
  if (alive.expired()) co_return PushRunOutcome{};
  // Keeps the newer edits marked as unsent; performSyncPass returns this outcome unchanged and the
  // loop makes another pass.
  setDirty(true);
  co_return PushRunOutcome{OutcomeKind::retryNow, {}};
}

ProjectSyncEngine::UnansweredRevision ProjectSyncEngine::UnansweredRevision::fromJson(const JsonObjectReader& reader) {
  UnansweredRevision revision;
  revision.revisionID = reader.get<QUuid>("revisionID");
  revision.modifiedAt = reader.getOptional<QDateTime>("modifiedAt");
  return revision;
}

void ProjectSyncEngine::UnansweredRevision::toJson(JsonObjectWriter& writer) const {
  writer.put("revisionID", revisionID);
  // Left out when there is none, which matches the optional read in fromJson.
  writer.putIfPresent("modifiedAt", modifiedAt);
}

namespace {

// The record's file: {"revisions": [...]}, oldest first.
struct UnansweredRevisionsFile {
  QList<ProjectSyncEngine::UnansweredRevision> revisions;
  static UnansweredRevisionsFile fromJson(const JsonObjectReader& reader) {
    return {reader.getList<ProjectSyncEngine::UnansweredRevision>("revisions")};
  }
  void toJson(JsonObjectWriter& writer) const { writer.put("revisions", revisions); }
};

}  // namespace

// A file that is missing, too long or malformed counts as an empty list. A head is then not
// recognised by its id, which at worst leads to a fork and not to an overwritten revision.
QList<ProjectSyncEngine::UnansweredRevision> ProjectSyncEngine::readUnansweredRevisions(const QString& bundlePath) {
  // A few ids: anything much longer is not a file this engine wrote.
  constexpr qint64 kMaxBytes = 64 * 1024;
  const BundleFiles::ReadFile read =
      BundleFiles::readFile(BundleFiles::filePath(bundlePath, kUnansweredRevisionsFileName), kMaxBytes);
  if (read.outcome != BundleFiles::FileRead::read) return {};
  try {
    QList<UnansweredRevision> revisions = decodeJsonText<UnansweredRevisionsFile>(read.bytes).revisions;
    while (revisions.size() > kUnansweredRevisionsKept) revisions.removeFirst();
    return revisions;
  } catch (...) {
    return {};
  }
}

// With a revision it appends to the record; with none it deletes the file, which settles all the
// entries at once. Write errors are thrown to the callers, which carry on without the record.
void ProjectSyncEngine::recordUnansweredRevision(const QString& bundlePath,
                                                 const std::optional<UnansweredRevision>& revision) {
  const QString name = QString::fromLatin1(kUnansweredRevisionsFileName);
  if (!revision) {
    const QString path = BundleFiles::filePath(bundlePath, kUnansweredRevisionsFileName);
    if (QFileInfo::exists(path)) QFile::remove(path);
    return;
  }
  // Reads the kept entries and writes the whole file anew, dropping the oldest beyond the limit,
  // so earlier unanswered revisions survive a further attempt.
  UnansweredRevisionsFile kept{readUnansweredRevisions(bundlePath)};
  kept.revisions.append(*revision);
  while (kept.revisions.size() > kUnansweredRevisionsKept) kept.revisions.removeFirst();
  AtomicFile::write(bundlePath, name, BundleFiles::temporaryName(name), encodeJsonText(kept, false));
}

namespace {

// The last-push file: {"projectID": …, "pushedAt": …}.
struct LastPushFromHereFile {
  QUuid projectID;
  QDateTime pushedAt;
  static LastPushFromHereFile fromJson(const JsonObjectReader& reader) {
    return {reader.get<QUuid>("projectID"), reader.get<QDateTime>("pushedAt")};
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("projectID", projectID);
    writer.put("pushedAt", pushedAt);
  }
};

}  // namespace

// Returns the time of the last push made from this bundle, or nothing if the record cannot be
// used.
std::optional<QDateTime> ProjectSyncEngine::readLastPushFromHere(const QString& bundlePath, const QUuid& projectID) {
  // An id and a date: anything much longer is not a file this engine wrote.
  constexpr qint64 kMaxBytes = 4 * 1024;
  const BundleFiles::ReadFile read =
      BundleFiles::readFile(BundleFiles::filePath(bundlePath, kLastPushFileName), kMaxBytes);
  if (read.outcome != BundleFiles::FileRead::read) return std::nullopt;
  try {
    const LastPushFromHereFile record = decodeJsonText<LastPushFromHereFile>(read.bytes);
    // A record that names another project is ignored, so its time is not shown for this one.
    if (record.projectID != projectID || !record.pushedAt.isValid()) return std::nullopt;
    return record.pushedAt;
  } catch (...) {
    return std::nullopt;
  }
}

void ProjectSyncEngine::recordLastPushFromHere(const QString& bundlePath, const QUuid& projectID, const QDateTime& at) {
  const QString name = QString::fromLatin1(kLastPushFileName);
  // Stored in UTC, so the time means the same after a change of time zone.
  AtomicFile::write(bundlePath, name, BundleFiles::temporaryName(name),
                    encodeJsonText(LastPushFromHereFile{projectID, at.toUTC()}, false));
}

// Picks the revision a push builds on. A head learned in this session comes first; with
// m_adoptedMissingHead set the answer is deliberately empty; only otherwise does the project's
// stored base revision count.
std::optional<QUuid> ProjectSyncEngine::parentFor(const Project& project) const {
  if (m_lastPushedHead || m_adoptedMissingHead) return m_lastPushedHead;
  return project.baseRevisionID;
}

// Describes the state the bundle should record. A project without a valid modification time leaves
// lastPushedModifiedAt unset.
CloudLinkage ProjectSyncEngine::linkageFor(std::optional<QUuid> head, const Project& project) const {
  CloudLinkage linkage;
  linkage.projectID = m_projectID;
  linkage.baseRevisionID = head;
  if (project.modifiedAt.isValid()) linkage.lastPushedModifiedAt = project.modifiedAt;
  return linkage;
}

// Stops the run with a diverged state. The dirty flag is not touched, so resume() still finds
// something to push.
ProjectSyncEngine::PushRunOutcome ProjectSyncEngine::giveUp(std::optional<QUuid> serverHead) {
  qCCritical(logSync).noquote()
      << QStringLiteral("Push rejected with PROJECT_HEAD_CONFLICT and automatic recovery did not resolve it (%1/%2 "
                        "attempts used): the server's head (%3) still does not match the parent this push was built "
                        "on. Local editing continues; sync for this project is paused until it is resumed.")
             .arg(m_headConflictRecoveries)
             .arg(2)
             .arg(serverHead ? serverHead->toString(QUuid::WithoutBraces) : QStringLiteral("none"));
  setNextRetryAt(std::nullopt);
  setState(SyncState::failed(SyncFailure::diverged()));
  return PushRunOutcome{OutcomeKind::pausedUntilResume, {}};
}

// Handles a head that cannot be attributed to this bundle. It has the project forked where that is
// possible, and every path ends in pausedUntilResume, since pushing on would replace the foreign
// revision.
QCoro::Task<ProjectSyncEngine::PushRunOutcome> ProjectSyncEngine::handleDivergence(std::optional<QUuid> serverHead) {
  std::weak_ptr<bool> alive = m_alive;
  const PushRunOutcome paused{OutcomeKind::pausedUntilResume, {}};
  const auto diverged = [this, paused] {
    setNextRetryAt(std::nullopt);
    setState(SyncState::failed(SyncFailure::diverged()));
    return paused;
  };
  if (m_isShutDown || m_isCancelRequested) co_return diverged();
  if (!forkOnDivergence) {
    qCCritical(logSync).noquote()
        << QStringLiteral("Push rejected with PROJECT_HEAD_CONFLICT against a server head (%1) this Mac cannot account "
                          "for, and this engine has no fork path. Refusing to adopt the head: local editing continues "
                          "and sync for this project is paused.")
               .arg(serverHead ? serverHead->toString(QUuid::WithoutBraces) : QStringLiteral("none"));
    co_return diverged();
  }
  std::optional<ProjectFork> fork;
  try {
    QCoro::Task<ProjectFork> forking = forkOnDivergence(m_bundlePath);
    fork = co_await forking;
  } catch (...) {
    if (alive.expired()) co_return paused;
    qCWarning(logSync).noquote() << QStringLiteral("Could not fork the diverged project %1; both copies are intact: %2")
                                        .arg(m_projectID.toString(QUuid::WithoutBraces),
                                             describeError(std::current_exception()));
    co_return diverged();
  }
  if (alive.expired() || m_isShutDown) co_return paused;
  // Settled before onDidFork is called, so the callback meets an engine that already has its new
  // baseline and state.
  QCoro::Task<void> settling = settleAfterFork(*fork);
  co_await settling;
  if (alive.expired()) co_return paused;
  if (onDidFork) onDidFork(*fork);
  co_return paused;
}

// The fork exists already, so only the second half of handleDivergence is needed: take up the
// bundle again and tell the observer.
QCoro::Task<void> ProjectSyncEngine::recordForkMadeElsewhere(ProjectFork fork) {
  assertMainThread();
  if (m_isShutDown) co_return;
  std::weak_ptr<bool> alive = m_alive;
  QCoro::Task<void> settling = settleAfterFork(fork);
  co_await settling;
  if (alive.expired()) co_return;
  if (onDidFork) onDidFork(fork);
}

// Makes the bundle as it is on disk after the fork the new baseline, both as the latest project
// and as the last one pushed, so the engine does not send its old content again.
QCoro::Task<void> ProjectSyncEngine::settleAfterFork(ProjectFork fork) {
  std::weak_ptr<bool> alive = m_alive;
  const QString bundle = m_bundlePath;
  auto read = std::make_shared<std::optional<Project>>();
  QCoro::Task<> reading = inBackground(*m_scheduler, [=] {
    try {
      *read = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
    } catch (...) {
      // An unreadable bundle leaves project, head and dirty flag as they were; only the state
      // below changes.
      read->reset();
    }
  });
  co_await reading;
  if (alive.expired()) co_return;
  if (*read) {
    if (!m_isShutDown) {
      m_latestProject = *read;
      m_lastPushedSnapshot = *read;
      // The base revision in the re-read document becomes the parent of the next push.
      m_lastPushedHead = (*read)->baseRevisionID;
      m_adoptedMissingHead = false;
      Q_EMIT latestProjectChanged();
      Q_EMIT lastPushedChanged();
    }
    setDirty(false);
  }
  setNextRetryAt(std::nullopt);
  // A failed state even though the fork worked: it carries the id and name of the fork, so that
  // the person can be told where the other copy is.
  setState(SyncState::failed(SyncFailure::conflictForked(fork.projectID, fork.name)));
}

namespace {

// Turns a failed read into a missing listing, which the callers replace or treat as a missing
// link.
std::optional<ProjectListingMetadata> readListingOrNone(const QString& bundlePath) {
  try {
    return BundleFiles::readListing(bundlePath);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// Writes the finalised revision into the bundle's document and listing, working only from its
// arguments because it runs in a background job. An exception leads persistRevision to try again.
ProjectSyncEngine::RevisionPersistOutcome ProjectSyncEngine::persistFinalizedRevision(const QString& bundlePath,
                                                                                      const Project& pushed,
                                                                                      const CloudLinkage& linkage,
                                                                                      bool requiresLinkedBundle) {
  // Held until the function returns, so that the reading, changing and writing below is one step
  // for others who take the lock.
  const std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
  std::optional<ProjectListingMetadata> listing = readListingOrNone(bundlePath);
  if (requiresLinkedBundle) {
    // No listing, no link or a link to another project all mean that the bundle was detached while
    // the push was out, and writing would link it again.
    if (!listing || !listing->cloud || listing->cloud->projectID != linkage.projectID)
      return RevisionPersistOutcome::skippedDetached;
  }
  // The document on disk may be newer than the one pushed: only its base revision changes. That member is edited in
  // the stored text when it can be, since decoding and writing again a document of many megabytes after every push
  // cost more than the push itself.
  std::optional<Project> stored;
  if (QFileInfo::exists(BundleFiles::filePath(bundlePath, BundleFiles::kProjectFileName))) {
    // Without a base revision to record, or if the text cannot be edited in place, the document is
    // read in full below.
    const bool recorded =
        linkage.baseRevisionID && ProjectDocumentIO::recordBaseRevision(bundlePath, *linkage.baseRevisionID);
    if (!recorded) {
      // Kept in the stored form it was read in: writing stores locations in that form anyway, and resolving each one
      // (following links to keep it inside the bundle) would only be undone, at a cost that grows with the assets.
      stored = ProjectDocumentIO::readProject(bundlePath);
      if (stored->baseRevisionID != linkage.baseRevisionID) {
        stored->baseRevisionID = linkage.baseRevisionID;
        ProjectDocumentIO::write(*stored, bundlePath);
        // Read again so that a listing changed by that write is not replaced with the older copy.
        listing = readListingOrNone(bundlePath);
      }
    } else if (!listing) {
      // The document itself is already up to date; it is read only to build a listing from it.
      stored = ProjectDocumentIO::readProject(bundlePath);
    }
  }
  // An existing listing is kept with its other members. Failing that, one is derived from the
  // document on disk, and from the pushed project only if the document was not read.
  ProjectListingMetadata written = listing.value_or(ProjectDocumentIO::listingFor(stored.value_or(pushed)));
  // The link keeps the account it names through every push.
  const std::optional<QString> owner =
      written.cloud && written.cloud->projectID == linkage.projectID ? written.cloud->accountID : std::nullopt;
  written.cloud = linkage.ownedBy(owner);
  BundleFiles::writeListing(bundlePath, written);
  return RevisionPersistOutcome::written;
}

// Reads the listing again under the lock and replaces only its digest cache, so other members
// changed since the manifest was built are kept.
void ProjectSyncEngine::storeShaCache(const QMap<QString, ShaCacheEntry>& cache, const QString& bundlePath,
                                      const Project& project) {
  try {
    const std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
    ProjectListingMetadata listing = readListingOrNone(bundlePath).value_or(ProjectDocumentIO::listingFor(project));
    listing.shaCache = cache;
    BundleFiles::writeListing(bundlePath, listing);
  } catch (...) {
    // Only spares later hashing: a busy or unwritable bundle costs nothing but time.
  }
}

// The uploads of one push that are running, and those that finished and are not yet counted.
struct ProjectSyncEngine::UploadGroup {
  std::deque<std::pair<QString, std::int64_t>> finished;
  // Holds the first failure. Later ones are often just the cancellation that the first one caused.
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  int running = 0;
  // Separate from the attempt's token, so that one failed upload can stop the others without
  // marking the whole attempt as cancelled.
  CancellationToken cancel;

  void wake() {
    // The handle is cleared before resuming, since the coroutine runs on inside this call and may
    // store itself here again.
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

// Sends the files the server lacks, at most four at a time, and returns when none is running any
// more. The first error is thrown only then, so no upload of this attempt runs into the next one.
QCoro::Task<> ProjectSyncEngine::uploadMissingAssets(const PreparePushResponse& prepared,
                                                      const QList<ManifestEntry>& manifest,
                                                      const QMap<QString, ShaCacheEntry>& cache,
                                                      CancellationToken cancel) {
  std::weak_ptr<bool> alive = m_alive;
  QList<PrepareMissingDTO> selected;
  for (const PrepareMissingDTO& missing : prepared.missing) {
    // An asset the server copied itself, or one without a link, needs no upload and is not counted
    // in the total.
    if (!missing.copied && missing.uploadUrl) selected.append(missing);
  }
  // The first entry of a digest names its file.
  QHash<QString, ManifestEntry> index;
  for (const ManifestEntry& entry : manifest) {
    // Two paths with the same content share a digest and are sent once, from the first path.
    if (!index.contains(entry.sha256)) index.insert(entry.sha256, entry);
  }
  std::int64_t total = 0;
  for (const PrepareMissingDTO& missing : std::as_const(selected)) total += index.value(missing.sha256).size;
  m_inFlightAssetBytes.clear();
  m_lastProgressUpdate.reset();
  setUploadProgress(0, 0, total);
  if (selected.isEmpty()) co_return;

  auto group = std::make_shared<UploadGroup>();
  // Passes a pause or a shut-down on to the running uploads; the registration lasts until this
  // coroutine ends.
  const auto registration = cancel.onCancel([group] { group->cancel.cancel(); });
  qsizetype next = 0;
  const auto startNext = [&] {
    const PrepareMissingDTO missing = selected.at(next++);
    // Entered with zero bytes before the upload starts, because recordUploadProgress ignores a
    // digest it does not find here.
    m_inFlightAssetBytes.insert(missing.sha256, 0);
    recomputeInFlight();
    const auto found = index.constFind(missing.sha256);
    std::optional<ManifestEntry> entry;
    std::optional<ShaCacheEntry> seen;
    if (found != index.constEnd()) {
      entry = *found;
      const auto cached = cache.constFind(found->path);
      // Handed on only if the cached digest is the manifest's, so that its modification time
      // belongs to the bytes that were hashed. Without it, uploadOneAsset compares the size alone.
      if (cached != cache.constEnd() && cached->sha256 == found->sha256) seen = *cached;
    }
    // Raised before the call, because an upload that ends at once lowers it again before the call
    // returns.
    ++group->running;
    uploadOneAsset(group, missing.sha256, entry, seen, *missing.uploadUrl, prepared.expiresAt);
  };
  while (next < selected.size() && group->running < 4 && !group->error) startNext();
  // Counts what has finished, fills the free places, then sleeps until an upload wakes it. Results
  // are taken before running is tested, so the last upload is not missed.
  for (;;) {
    while (!group->finished.empty()) {
      const auto [sha, bytes] = group->finished.front();
      group->finished.pop_front();
      // With the engine gone, the queue is still emptied but nothing is counted or started.
      if (alive.expired()) continue;
      m_inFlightAssetBytes.remove(sha);
      const std::int64_t inFlight = sumInFlight();
      // The asset moves from in flight to uploaded in one update, so the fraction does not dip.
      // With 40 bytes uploaded and 20 of a 30-byte asset in flight, the step goes from 60 to 70.
      setUploadProgress(m_uploadedBytes + bytes, inFlight, m_totalUploadBytes);
      if (!group->error && next < selected.size()) startNext();
    }
    if (group->running == 0) break;
    SuspendInto suspend{group->waiter};
    co_await suspend;
  }
  if (group->error) std::rethrow_exception(group->error);
  if (alive.expired()) throw OperationCancelled();
}

// Nobody waits for the task this returns, so failures are stored in the group instead of being
// thrown out of it.
QCoro::Task<> ProjectSyncEngine::uploadOneAsset(std::shared_ptr<UploadGroup> group, QString sha,
                                                 std::optional<ManifestEntry> entry, std::optional<ShaCacheEntry> seen,
                                                 QUrl uploadURL, QDateTime expiresAt) {
  std::weak_ptr<bool> alive = m_alive;
  try {
    if (entry) {
      // Checked off the main thread, before any byte goes out.
      const QString file = ProjectManifest::bundleRoot(m_bundlePath) + QLatin1Char('/') + entry->path;
      const auto probe = m_environment.offMainActorProbe;
      const auto wall = m_environment.wallNow;
      QCoro::Task<> checking = inBackground(*m_scheduler, [=] {
        if (probe) probe(isMainThread());
        // Checked for each asset, because one that waited for a free place may start long after
        // the links were prepared.
        if (expiresAt.isValid() && wall().msecsTo(expiresAt) <= 30000)
          throw ProjectSyncEngineError::preparedUploadURLsExpiring();
        // The size alone misses a same-size rewrite, which would upload bytes that do not match the digest: the
        // modification time the manifest saw must hold too.
        const auto stamp = ProjectManifest::stampOf(file);
        if (!stamp || stamp->size != entry->size || (seen && seen->mtime != stamp->mtime))
          throw ProjectSyncEngineError::assetChangedDuringUpload(entry->path);
      });
      co_await checking;
      // The group may have been cancelled during the file check; this stops the upload before it
      // starts.
      group->cancel.throwIfCancelled();
      if (alive.expired()) throw OperationCancelled();
      requireHTTPTransferLink(uploadURL, QStringLiteral("the upload link of asset %1").arg(sha));
      // Becomes null when the engine is destroyed, so a progress report that arrives late is
      // dropped.
      QPointer<ProjectSyncEngine> self(this);
      QCoro::Task<> uploading = m_exchanges.uploadAsset(
          file, uploadURL,
          [self, sha](qint64 sent) {
            // Progress may be reported from another thread, while the counters belong to the main
            // one. A report from there is queued; one already on the main thread is handled at
            // once.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, sha, sent] {
                  if (self) self->recordUploadProgress(sha, sent, self->m_environment.now());
                },
                isMainThread() ? Qt::DirectConnection : Qt::QueuedConnection);
          },
          group->cancel);
      co_await uploading;
    }
    // A digest the manifest does not hold has no file to send, and it finishes with zero bytes.
    group->finished.emplace_back(sha, entry ? entry->size : 0);
  } catch (...) {
    if (!group->error) group->error = std::current_exception();
    // The push can no longer succeed, so the other uploads are stopped as well.
    group->cancel.cancel();
  }
  // Lowered before the wake-up, since the waiter is resumed inside it and tests this count.
  --group->running;
  group->wake();
}

// Takes the total sent so far for one asset, not an increment. A skipped report therefore loses
// nothing: the next one, or the completion of the asset, brings the full figure.
void ProjectSyncEngine::recordUploadProgress(const QString& sha, std::int64_t sent,
                                             std::chrono::steady_clock::time_point at) {
  const auto found = m_inFlightAssetBytes.find(sha);
  // A late report for a finished asset, or one that arrives out of order, cannot move the progress
  // backwards or bring the asset back.
  if (found == m_inFlightAssetBytes.end() || sent <= *found) return;
  // At most one update in 100 milliseconds over all assets together: after one at 0, a report at
  // 60 is dropped and one at 110 is shown.
  if (m_lastProgressUpdate && at - *m_lastProgressUpdate < std::chrono::milliseconds(100)) return;
  *found = sent;
  m_lastProgressUpdate = at;
  recomputeInFlight();
}

std::int64_t ProjectSyncEngine::sumInFlight() const {
  std::int64_t sum = 0;
  for (const std::int64_t bytes : m_inFlightAssetBytes) sum += bytes;
  return sum;
}

void ProjectSyncEngine::recomputeInFlight() { setUploadProgress(m_uploadedBytes, sumInFlight(), m_totalUploadBytes); }

// Plans the next try and sets the state; the waiting itself is done by runLoop with the delay
// returned here. Offline or not, the wait is the same, and only the state shown differs.
ProjectSyncEngine::PushRunOutcome ProjectSyncEngine::scheduleBackoff() {
  // Raised first, so the delay after the first failure is computed for attempt 1.
  setBackoffAttempt(m_backoffAttempt + 1);
  const auto delay = backoffDelay(m_backoffAttempt);
  setNextRetryAt(wallNow().addMSecs(qint64(std::llround(delay.count() * 1000.0))));
  setState(connectivity() == NetworkConnectivityStatus::offline ? SyncState::offlinePending : SyncState::retrying);
  return PushRunOutcome{OutcomeKind::retryAfterBackoff, delay};
}

// Sorts a failed push into a back-off, which the loop waits out, or a rest that lasts until
// something starts a new run. The order of the tests matters, as one error may satisfy several of
// them.
ProjectSyncEngine::PushRunOutcome ProjectSyncEngine::outcomeFor(const std::exception_ptr& error) {
  const auto rest = [this](SyncState state) {
    setNextRetryAt(std::nullopt);
    setState(std::move(state));
    return PushRunOutcome{OutcomeKind::pausedUntilResume, {}};
  };
  // Comes first because a pause itself makes the push throw, whatever error that turns out to be.
  if (m_isCancelRequested) {
    m_isCancelRequested = false;
    return rest(SyncState::pausedByUser);
  }
  // Tested before refusals, so an expired sign-in stops the run instead of being repeated with
  // back-off.
  if (isSessionInvalid(error)) {
    qCInfo(logSync) << "Push stopped: this device's session is no longer valid. Sync is paused until sign-in.";
    return rest(SyncState::signedOut);
  }
  if (const std::optional<QString> refused = refusalCode(error)) {
    // The back end answered, and turned the push down. A refusal may be passing (a permission or a plan that
    // changes, a back end that recovers), so the push goes again with back-off as after any other failure, the edits
    // kept in the bundle; the first refusal since the last push that landed is said once.
    qCInfo(logSync).noquote()
        << QStringLiteral("Push refused by the server (%1); retrying the push with backoff.").arg(*refused);
    const bool first = !m_refusedSinceLastPush;
    // Stays set until a push lands, so repeated refusals emit pushRefused once.
    m_refusedSinceLastPush = true;
    if (first) Q_EMIT pushRefused(SyncFailure::server(*refused));
    return scheduleBackoff();
  }
  try {
    std::rethrow_exception(error);
  } catch (const ProjectsAPIError& api) {
    using Kind = ProjectsAPIError::Kind;
    switch (api.kind()) {
      case Kind::headConflict:
        // Only reached with a pause requested, which is handled above.
        return rest(SyncState::failed(SyncFailure::diverged()));
      case Kind::assetsMissing:
        qCInfo(logSync).noquote()
            << QStringLiteral("Finalize reported %1 missing asset(s); retrying the push with backoff.")
                   .arg(api.missingHashes().size());
        // The next pass prepares anew, and so gets a fresh list of what is missing with new links.
        return scheduleBackoff();
      case Kind::transport:
        return scheduleBackoff();
      case Kind::quotaExceeded:
        // Trying again would not free any space, so the run rests here, as it does for a manifest
        // or payload the server does not accept.
        return rest(SyncState::overQuota);
      case Kind::manifestInvalid:
      case Kind::payloadTooLarge:
        return rest(SyncState::failed(SyncFailure::tooLarge()));
      default:
        return rest(SyncState::failed(SyncFailure::server(serverCode(api))));
    }
  } catch (const ProjectManifestError& manifest) {
    // Names the missing file in the state, so the person can be told which asset is the trouble.
    if (manifest.kind() == ProjectManifestError::Kind::fileMissing)
      return rest(SyncState::failed(SyncFailure::missingFile(manifest.path())));
    return rest(SyncState::failed(SyncFailure::local(manifest.description())));
  } catch (...) {
    qCWarning(logSync).noquote() << QStringLiteral("Push failed: %1").arg(describeError(error));
    // Unknown errors are taken as passing. A ProjectSyncEngineError that used up its restarts gets
    // here too.
    return scheduleBackoff();
  }
}

bool ProjectSyncEngine::isSessionInvalid(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vorn) {
    return vorn.kind() == VornError::Kind::sessionInvalidated || vorn.kind() == VornError::Kind::notAuthenticated ||
           vorn.kind() == VornError::Kind::authExpired;
  } catch (const ProjectsAPIError& api) {
    // A session error can be wrapped in a transport error, so the inner one is examined in the
    // same way; an empty one gives false.
    return api.kind() == ProjectsAPIError::Kind::transport && isSessionInvalid(api.underlying());
  } catch (...) {
    return false;
  }
}

// The base doubles from 2 seconds: 2, 4, 8 and so on up to 256 at attempt 8, then it is capped at
// 300. A random factor from 0.75 to 1.25 keeps computers that failed together from retrying
// together. Attempt 3 waits 6 to 10 seconds.
std::chrono::duration<double> ProjectSyncEngine::backoffDelay(int attempt) {
  if (attempt <= 0) return std::chrono::duration<double>(2.0);
  const double base = std::min(2.0 * std::exp2(double(attempt - 1)), 300.0);
  // A double holds every whole number up to this bound exactly, so the draw converts without
  // rounding.
  constexpr std::uint64_t kBound = std::uint64_t(1) << 53;
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::uint64_t> draw(0, kBound);
  const std::uint64_t r = draw(generator);
  const double factor = r == kBound ? 1.25 : 0.75 + 0.5 * double(r) / double(kBound);
  // Clamped after the random factor: attempt 1 would range from 1.5 to 2.5 seconds and so waits 2
  // to 2.5, while the cap stays at 300 even with a factor of 1.25.
  return std::chrono::duration<double>(std::clamp(base * factor, 2.0, 300.0));
}

// Stricter than the dirty flag, which stays set when an edit was undone again. Without a project
// or a snapshot to compare, dirty counts as unpushed.
bool ProjectSyncEngine::holdsUnpushedChanges() const {
  if (!m_isDirty) return false;
  if (!m_latestProject || !m_lastPushedSnapshot) return true;
  return !hasSameContent(*m_latestProject, *m_lastPushedSnapshot);
}

// Leaves out the modification time and the base revision, which saving and pushing change without
// a change to the content. It works on copies, so the arguments keep theirs.
bool ProjectSyncEngine::hasSameContent(const Project& a, const Project& b) {
  Project left = a;
  Project right = b;
  left.modifiedAt = right.modifiedAt = QDateTime();
  left.baseRevisionID.reset();
  right.baseRevisionID.reset();
  return left == right;
}

// Gives the server's error code for a refusal, looking into wrapped errors. Without a code the
// result is empty, and outcomeFor goes on to judge the error by its type.
std::optional<QString> ProjectSyncEngine::refusalCode(const std::exception_ptr& error) {
  if (!ProjectsAPIError::isRefusal(error)) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vorn) {
    if (vorn.body() && !vorn.body()->error.code.isEmpty()) return vorn.body()->error.code;
  } catch (const ProjectsAPIError& api) {
    // The comparison keeps an error that names itself as its cause from recursing for ever.
    if (api.underlying() && api.underlying() != error) return refusalCode(api.underlying());
  } catch (...) {
  }
  return std::nullopt;
}

// Turns an error kind back into a code for the failed state. outcomeFor uses it for the kinds that
// have no case of their own there.
QString ProjectSyncEngine::serverCode(const ProjectsAPIError& error) {
  using Kind = ProjectsAPIError::Kind;
  switch (error.kind()) {
    case Kind::headConflict: return QStringLiteral("PROJECT_HEAD_CONFLICT");
    case Kind::assetsMissing: return QStringLiteral("PROJECT_ASSETS_MISSING");
    case Kind::leaseHeld: return QStringLiteral("PROJECT_LEASE_HELD");
    case Kind::transport: return QStringLiteral("TRANSPORT");
    case Kind::quotaExceeded: return QStringLiteral("PROJECT_QUOTA_EXCEEDED");
    case Kind::projectAlreadyExists: return QStringLiteral("PROJECT_ALREADY_EXISTS");
    case Kind::notFound: return QStringLiteral("PROJECT_NOT_FOUND");
    case Kind::headNotFound: return QStringLiteral("PROJECT_HEAD_NOT_FOUND");
    case Kind::manifestInvalid: return QStringLiteral("PROJECT_MANIFEST_INVALID");
    case Kind::assetRequestInvalid: return QStringLiteral("PROJECT_ASSET_REQUEST_INVALID");
    case Kind::thumbnailInvalid: return QStringLiteral("PROJECT_THUMBNAIL_INVALID");
    case Kind::payloadTooLarge: return QStringLiteral("PAYLOAD_TOO_LARGE");
  }
  return QStringLiteral("TRANSPORT");
}

}  // namespace vorn
