/*
 * Takes an edit lease on a cloud project, keeps it alive and gives it back, through two injected
 * exchanges. A granted acquire() starts a heartbeat loop that renews by asking for the lease
 * again, until release(), a loss or cancellation ends it. release() raises m_generation, and each
 * request compares the value from before its wait with the current one, so an answer that arrives
 * too late changes no state and a lease it grants is handed back. Failures to reach the server
 * become a status and an outcome, not exceptions.
 */
#include "cloud/sync/pull/ProjectLeaseClient.h"

#include "backend/DeviceLabel.h"
#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudLogText.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QFuture>
#include <QRandomGenerator>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// Between 0.75 and 1.25, upper end excluded, so that devices whose renewals failed together do not
// all retry at the same moment.
double uniformJitter() { return 0.75 + 0.5 * QRandomGenerator::global()->generateDouble(); }

// Wraps the future in a Task, the form in which liveExchanges() awaits a device label.
QCoro::Task<QString> leaseDeviceLabel() {
  QFuture<QString> label = defaultDeviceLabel();
  const QString value = co_await label;
  co_return value;
}

}  // namespace

ProjectLeaseClient::ProjectLeaseClient(QUuid projectID, QString deviceID, Exchanges exchanges,
                                       std::chrono::milliseconds heartbeatInterval, Sleeper sleeper, QObject* parent)
    : EditLeaseClient(parent),
      m_projectID(projectID),
      m_deviceID(std::move(deviceID)),
      m_exchanges(std::move(exchanges)),
      m_heartbeatInterval(heartbeatInterval),
      m_sleeper(std::move(sleeper)),
      m_wallClock([] { return QDateTime::currentDateTimeUtc(); }),
      m_jitter(&uniformJitter) {}

// Cancelling lets a sleeping heartbeat loop end; it holds only a QPointer and its own copy of the
// token. Nothing is sent to the server here: giving the lease back takes a call to release()
// beforehand.
ProjectLeaseClient::~ProjectLeaseClient() {
  if (m_heartbeat) m_heartbeat->cancel();
  unregister();
}

ProjectLeaseClient::Exchanges ProjectLeaseClient::liveExchanges(QUuid projectID, QString deviceID,
                                                                std::shared_ptr<ProjectsAPIProviding> api,
                                                                LiveProjectsAPI::ClientSource authorizedClient,
                                                                ProjectsAPI::DeviceLabel deviceLabel) {
  // The client source is settled before the API, because the default API is built from it.
  if (!authorizedClient) authorizedClient = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
  if (!api) api = std::make_shared<LiveProjectsAPI>(authorizedClient);
  if (!deviceLabel) deviceLabel = &leaseDeviceLabel;
  Exchanges exchanges;
  exchanges.acquire = [=](bool force) -> QCoro::Task<LeaseHolder> {
    // The coroutine is an inner lambda without captures. A coroutine lambda reads its captures
    // from the closure object, which may be gone when it resumes; parameters are copied into its
    // own frame and stay valid across each wait.
    return [](std::shared_ptr<ProjectsAPIProviding> api, LiveProjectsAPI::ClientSource source,
              ProjectsAPI::DeviceLabel label, QUuid id, QString device, bool force) -> QCoro::Task<LeaseHolder> {
      try {
        QCoro::Task<QString> labelling = label();
        const QString deviceName = co_await labelling;
        // Asked for on each request, after the label has arrived, rather than kept in the closure,
        // so the request uses the client the source gives at that moment.
        const APIClient client = source();
        QCoro::Task<LeaseHolder> request = api->acquireLease(client, id, AcquireLeaseRequestBody{device, deviceName, force});
        LeaseHolder holder = co_await request;
        co_return holder;
      } catch (const ProjectsAPIError&) {
        throw;
      } catch (...) {
        throw ProjectsAPIError::mapping(std::current_exception());
      }
    }(api, authorizedClient, deviceLabel, projectID, deviceID, force);
  };
  exchanges.release = [=]() -> QCoro::Task<void> {
    return [](std::shared_ptr<ProjectsAPIProviding> api, LiveProjectsAPI::ClientSource source, QUuid id,
              QString device) -> QCoro::Task<void> {
      try {
        const APIClient client = source();
        QCoro::Task<void> request = api->releaseLease(client, id, ReleaseLeaseRequestBody{device});
        co_await request;
      } catch (const ProjectsAPIError&) {
        throw;
      } catch (...) {
        throw ProjectsAPIError::mapping(std::current_exception());
      }
    }(api, authorizedClient, projectID, deviceID);
  };
  return exchanges;
}

std::unique_ptr<ProjectLeaseClient> ProjectLeaseClient::makeLive(QUuid projectID, QString deviceID,
                                                                 ProjectSyncEngineRegistry& registry) {
  // Made before `deviceID` is moved into the client on the next line; the other way round, the
  // exchanges would get an emptied string.
  Exchanges exchanges = liveExchanges(projectID, deviceID);
  auto client = std::make_unique<ProjectLeaseClient>(projectID, std::move(deviceID), std::move(exchanges));
  client->registerIn(registry);
  return client;
}

// Moving to another registry first leaves the old one, so the client is not listed in both.
void ProjectLeaseClient::registerIn(ProjectSyncEngineRegistry& registry) {
  assertMainThread();
  if (m_registry && m_registry != &registry) m_registry->unregisterLeaseClient(this);
  m_registry = &registry;
  registry.registerLeaseClient(this, m_projectID);
}

// Clearing the pointer makes a second call, such as the destructor's after an explicit one, do
// nothing.
void ProjectLeaseClient::unregister() {
  if (m_registry) m_registry->unregisterLeaseClient(this);
  m_registry = nullptr;
}

void ProjectLeaseClient::setOnLostLease(std::function<void(const LeaseHolder&)> onLostLease) {
  m_onLostLease = std::move(onLostLease);
  Q_EMIT onLostLeaseChanged();
}

// Like the two setters below, it signals only a real change, and after the member is set, so a
// slot reads the new value.
void ProjectLeaseClient::setStatus(const Status& status) {
  if (m_status == status) return;
  m_status = status;
  Q_EMIT statusChanged();
}

void ProjectLeaseClient::setHoldsLease(bool holds) {
  if (m_holdsLease == holds) return;
  m_holdsLease = holds;
  Q_EMIT holdsLeaseChanged();
}

void ProjectLeaseClient::setHasReportedLoss(bool reported) {
  if (m_hasReportedLoss == reported) return;
  m_hasReportedLoss = reported;
  Q_EMIT hasReportedLossChanged();
}

QDateTime ProjectLeaseClient::now() const { return m_wallClock(); }

// Rethrows to learn the error's type, so `error` must not be null; callers pass it only when ask()
// brought no holder. Exchanges may throw other types, which are mapped first. Any kind but
// leaseHeld answers none, meaning the server did not name another holder.
std::optional<LeaseHolder> ProjectLeaseClient::leaseHolder(const std::exception_ptr& error) {
  std::optional<ProjectsAPIError> mapped;
  try {
    std::rethrow_exception(error);
  } catch (const ProjectsAPIError& apiError) {
    mapped = apiError;
  } catch (...) {
    mapped = ProjectsAPIError::mapping(error);
  }
  if (mapped->kind() == ProjectsAPIError::Kind::leaseHeld) return mapped->leaseHolder();
  return std::nullopt;
}

// Used for a lease nobody wants any more, so a failure is dropped. It works from its own copy of
// the exchanges and touches no member, as the client may already be gone.
QCoro::Task<void> ProjectLeaseClient::releaseQuietly(Exchanges exchanges) {
  try {
    QCoro::Task<void> releasing = exchanges.release();
    co_await releasing;
  } catch (...) {
  }
}

// Turns the exception into a value: exactly one of `holder` and `failure` is set afterwards. That
// lets the callers check whether the answer is stale before they act on either.
QCoro::Task<ProjectLeaseClient::AcquireAnswer> ProjectLeaseClient::ask(Exchanges exchanges, bool force) {
  AcquireAnswer answer;
  try {
    QCoro::Task<LeaseHolder> asking = exchanges.acquire(force);
    answer.holder = co_await asking;
  } catch (...) {
    answer.failure = std::current_exception();
  }
  co_return answer;
}

QCoro::Task<ProjectLeaseClient::AcquireOutcome> ProjectLeaseClient::acquire(bool force) {
  assertMainThread();
  // Whatever is needed after the wait is copied now, since the client may be destroyed meanwhile;
  // members may be used again only once `stale` is known to be false.
  QPointer<ProjectLeaseClient> self(this);
  const int generation = m_generation;
  const Exchanges exchanges = m_exchanges;
  const QUuid projectID = m_projectID;
  QCoro::Task<AcquireAnswer> asking = ask(exchanges, force);
  const AcquireAnswer answer = co_await asking;
  const std::optional<LeaseHolder>& granted = answer.holder;
  const std::exception_ptr& failure = answer.failure;
  // If the request left at generation 4 and a release() made it 5, the answer is stale. A
  // destroyed client counts as stale too, and is tested first so that the null pointer is not
  // read.
  const bool stale = !self || self->m_generation != generation;
  if (granted) {
    if (stale) {
      // A release came in between: the lease just granted goes straight back.
      QCoro::Task<void> giving = releaseQuietly(exchanges);
      co_await giving;
      co_return AcquireOutcome::unavailable();
    }
    setHoldsLease(true);
    // Cleared with each new grant, so that losing this lease is reported again.
    setHasReportedLoss(false);
    setStatus(Status::held(granted->expiresAt));
    startHeartbeat();
    co_return AcquireOutcome::granted();
  }
  if (stale) co_return AcquireOutcome::unavailable();
  if (const std::optional<LeaseHolder> holder = leaseHolder(failure)) {
    markHeldElsewhere(*holder);
    co_return AcquireOutcome::heldElsewhere(*holder);
  }
  logNonFatal(logSync(),
              QStringLiteral("Edit lease for ") + logUUID(projectID) +
                  QStringLiteral(" could not be reached; editing without one"),
              describeError(failure));
  // A failed request does not undo a lease that is still running: held until 12:05, a failure at
  // 12:03 leaves the status as it is, while one at 12:06 turns it to unavailable.
  const bool stillHeld = m_status.kind == Status::Kind::held && m_holdsLease && m_status.heldUntil > now();
  if (!stillHeld) setStatus(Status::unavailable());
  co_return AcquireOutcome::unavailable();
}

// All local state is cleared before the first wait, so the client shows no lease at once, whatever
// the server answers. The generation goes up even when nothing is held, because an acquire() may
// still be under way.
QCoro::Task<void> ProjectLeaseClient::release() {
  assertMainThread();
  ++m_generation;
  Q_EMIT generationChanged();
  stopHeartbeat();
  const bool wasHeld = m_holdsLease;
  setHoldsLease(false);
  setHasReportedLoss(false);
  setStatus(Status::none());
  // Nothing to send without a lease; one granted to a request still under way is given back by
  // that request's stale branch.
  if (!wasHeld) co_return;
  const Exchanges exchanges = m_exchanges;
  const QUuid projectID = m_projectID;
  try {
    QCoro::Task<void> releasing = exchanges.release();
    co_await releasing;
  } catch (...) {
    logNonFatal(logSync(),
                QStringLiteral("Releasing the edit lease for ") + logUUID(projectID) +
                    QStringLiteral(" failed; the server's TTL will expire it"),
                describeError(std::current_exception()));
  }
}

QCoro::Task<void> ProjectLeaseClient::releaseLease() { return release(); }

// `wasHeld` is read before the flag is cleared: a refused acquire() that never had the lease is no
// loss and calls nobody. The callback comes last, so it finds the status already naming the new
// holder and the heartbeat stopped.
void ProjectLeaseClient::markHeldElsewhere(const LeaseHolder& holder) {
  assertMainThread();
  const bool wasHeld = m_holdsLease;
  setHoldsLease(false);
  stopHeartbeat();
  setStatus(Status::heldElsewhere(holder));
  if (wasHeld && !m_hasReportedLoss) {
    setHasReportedLoss(true);
    if (m_onLostLease) m_onLostLease(holder);
  }
}

void ProjectLeaseClient::stopHeartbeat() {
  if (!m_heartbeat) return;
  m_heartbeat->cancel();
  m_heartbeat.reset();
  Q_EMIT heartbeatChanged();
}

// The old loop's token is cancelled before a new one is stored, so a repeated acquire() does not
// leave two loops renewing.
void ProjectLeaseClient::startHeartbeat() {
  stopHeartbeat();
  const CancellationToken cancel;
  m_heartbeat = cancel;
  Q_EMIT heartbeatChanged();
  // Not awaited: a QCoro task starts at once and carries on after its Task object is dropped. From
  // here the loop is ended through the token, or by what it finds itself.
  runHeartbeatLoop(QPointer<ProjectLeaseClient>(this), cancel, m_heartbeatInterval, m_sleeper, m_jitter);
}

// In seconds, doubling from 2. With jitter 1 the first failure waits 2 and the fourth
// (failuresBefore 3) 16; jitter 1.25 makes that 20. Jitter 0.75 would give 1.5 on the first, which
// is raised to 2. The result never exceeds the normal interval: with one of 60, failuresBefore 5
// gives 64 and waits 60.
std::chrono::duration<double> ProjectLeaseClient::retryDelay(int failuresBefore, std::chrono::duration<double> interval,
                                                             double jitter) {
  // Capping the exponent keeps the power small however long the failures go on.
  const double exponential = std::min(std::pow(2.0, std::min(failuresBefore, 30) + 1), 300.0);
  const double backoff = std::clamp(exponential * jitter, 2.0, 300.0);
  return std::chrono::duration<double>(std::min(interval.count(), backoff));
}

QCoro::Task<ProjectLeaseClient::HeartbeatStep> ProjectLeaseClient::heartbeatOnce() {
  assertMainThread();
  if (!m_holdsLease) co_return HeartbeatStep::stop;
  QPointer<ProjectLeaseClient> self(this);
  const int generation = m_generation;
  const Exchanges exchanges = m_exchanges;
  const QUuid projectID = m_projectID;
  // Asked without force, so a lease that another device has taken over is reported as held there
  // and not taken back.
  QCoro::Task<AcquireAnswer> asking = ask(exchanges, false);
  const AcquireAnswer answer = co_await asking;
  const std::optional<LeaseHolder>& renewed = answer.holder;
  const std::exception_ptr& failure = answer.failure;
  // m_holdsLease is checked besides the generation, because markHeldElsewhere() drops the lease
  // without raising the generation.
  const bool current = self && self->m_generation == generation && self->m_holdsLease;
  if (renewed) {
    if (current) {
      setStatus(Status::held(renewed->expiresAt));
      co_return HeartbeatStep::renewed;
    }
    // Released or lost meanwhile: the renewal is given back.
    QCoro::Task<void> giving = releaseQuietly(exchanges);
    co_await giving;
    co_return HeartbeatStep::stop;
  }
  if (!current) co_return HeartbeatStep::stop;
  if (const std::optional<LeaseHolder> holder = leaseHolder(failure)) {
    qCInfo(logSync).noquote()
        << QStringLiteral("Edit lease for %1 was taken over by another device; this heartbeat is how we found out.")
               .arg(logUUID(projectID));
    markHeldElsewhere(*holder);
    co_return HeartbeatStep::stop;
  }
  // Until the known expiry the status stays `held`, as the lease still runs. After it only the
  // status changes: m_holdsLease stays true, so the loop goes on retrying and a later renewal
  // brings `held` back.
  if (m_status.kind == Status::Kind::held && m_status.heldUntil <= now()) setStatus(Status::unavailable());
  co_return HeartbeatStep::retrySoon;
}

// Takes all it needs by value, because it can outlive the client. It sleeps before the first beat,
// since the lease has just been granted. Anything thrown out of the sleep ends the loop.
QCoro::Task<void> ProjectLeaseClient::runHeartbeatLoop(QPointer<ProjectLeaseClient> self, CancellationToken cancel,
                                                       std::chrono::duration<double> interval, Sleeper sleeper,
                                                       Jitter jitter) {
  if (cancel.isCancelled()) co_return;
  int failures = 0;
  std::chrono::duration<double> wait = interval;
  while (true) {
    try {
      QCoro::Task<void> sleeping = sleeper(wait.count(), cancel);
      co_await sleeping;
    } catch (...) {
      co_return;
    }
    // Time has passed in the sleep, so both the token and the client are checked before the client
    // is used.
    if (cancel.isCancelled() || !self) co_return;
    QCoro::Task<HeartbeatStep> beating = self->heartbeatOnce();
    const HeartbeatStep step = co_await beating;
    // Only the local token is read here, as the client may have been destroyed during the beat.
    if (step == HeartbeatStep::stop || cancel.isCancelled()) co_return;
    if (step == HeartbeatStep::renewed) {
      failures = 0;
      wait = interval;
    } else {
      // `failures` goes in before it is raised, so the first failure uses the shortest delay; a
      // renewal resets both the count and the wait.
      wait = retryDelay(failures, interval, jitter());
      ++failures;
    }
  }
}

}  // namespace vorn
