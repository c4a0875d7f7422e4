/*
 * Reads server-sent events of one cloud project and turns each data line into a ProjectEvent for
 * the handler. The loop in run() takes a client, has connect() read lines until the connection
 * ends, then pauses and goes round again. Stream and loop share a State, which the loop keeps
 * alive, so the loop can resume after the stream is gone and reaches it only through the `owner`
 * pointer. Each start() makes its own cancellation token, and the loop checks it after waits
 * before acting further.
 */
#include "cloud/events/ProjectEventStream.h"

#include "backend/BackendDecoder.h"
#include "backend/ProjectsAPIPath.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudLogText.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/network/EventDataLine.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace vorn {

struct ProjectEventStream::State {
  QUuid projectID;
  LineSource lineSource;
  ClientProvider clientProvider;
  Sleeper sleeper;
  Clock clock;
  QPointer<ProjectEventStream> owner;
  // The running loop's token; none while stopped. The loop clears it itself after "deleted" and without a session.
  std::optional<CancellationToken> task;

  // Clears the token only if it is still the caller's own. After stop() and a new start(), `task`
  // belongs to the newer loop, and an older one that is just ending must leave it alone.
  void clearTask(const CancellationToken& cancel) {
    if (!task || !(*task == cancel)) return;
    task.reset();
    if (owner) Q_EMIT owner->runningChanged();
  }
};

namespace {

// Tells the one failure that ends the loop from those that are retried after a pause.
bool isNotAuthenticated(const std::exception_ptr& error) {
  const std::optional<VornError> vornError = vornErrorIn(error);
  return vornError && vornError->kind() == VornError::Kind::notAuthenticated;
}

}  // namespace

// Only the type is read as required; what else an event needs depends on that type, so fromFrame()
// checks it.
ProjectEvent::Frame ProjectEvent::Frame::fromJson(const JsonObjectReader& reader) {
  Frame frame;
  frame.type = reader.get<QString>("type");
  frame.headRevisionId = reader.getOptional<QUuid>("headRevisionId");
  frame.deviceId = reader.getOptional<QString>("deviceId");
  frame.deviceName = reader.getOptional<QString>("deviceName");
  frame.expiresAt = reader.getOptional<QDateTime>("expiresAt");
  frame.lease = reader.getOptional<LeaseHolder>("lease");
  frame.deletedAt = reader.getOptional<QDateTime>("deletedAt");
  return frame;
}

std::optional<ProjectEvent> ProjectEvent::fromFrame(const Frame& frame) {
  ProjectEvent event;
  // Valid with no further members: an absent head, lease or deletion date stays unset in the
  // event.
  if (frame.type == QLatin1String("sync")) {
    event.kind = Kind::sync;
    event.headRevisionID = frame.headRevisionId;
    event.lease = frame.lease;
    event.deletedAt = frame.deletedAt;
    return event;
  }
  if (frame.type == QLatin1String("head-moved")) {
    if (!frame.headRevisionId) return std::nullopt;
    event.kind = Kind::headMoved;
    event.headRevisionID = frame.headRevisionId;
    event.deviceName = frame.deviceName.value_or(QString());
    return event;
  }
  if (frame.type == QLatin1String("lease-taken")) {
    if (!frame.deviceId || !frame.expiresAt) return std::nullopt;
    event.kind = Kind::leaseTaken;
    // Built from the frame's flat members, whereas "sync" carries a whole lease object.
    event.lease = LeaseHolder{*frame.deviceId, frame.deviceName.value_or(QString()), *frame.expiresAt};
    return event;
  }
  if (frame.type == QLatin1String("lease-released")) {
    event.kind = Kind::leaseReleased;
    return event;
  }
  if (frame.type == QLatin1String("deleted")) {
    event.kind = Kind::deleted;
    return event;
  }
  return std::nullopt;
}

std::optional<ProjectEvent> ProjectEvent::fromData(QStringView payload) {
  try {
    return fromFrame(decodeBackendJson<Frame>(payload.toUtf8()));
  } catch (...) {
    // A payload that can't be decoded gives no event, and connect() skips it instead of dropping
    // the connection.
    return std::nullopt;
  }
}

ProjectEventStream::ProjectEventStream(QUuid projectID, LineSource lineSource, ClientProvider clientProvider,
                                       Sleeper sleeper, Clock clock, QObject* parent)
    : QObject(parent), m_projectID(projectID), m_state(std::make_shared<State>()) {
  // Only these two have a fallback; the sleeper and clock must be callable, as run() uses them
  // without a check.
  if (!lineSource) lineSource = &EntitlementsEventStream::defaultLineSource;
  if (!clientProvider) clientProvider = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
  m_state->projectID = projectID;
  m_state->lineSource = std::move(lineSource);
  m_state->clientProvider = std::move(clientProvider);
  m_state->sleeper = std::move(sleeper);
  m_state->clock = std::move(clock);
  m_state->owner = this;
}

ProjectEventStream::~ProjectEventStream() {
  // Cut before cancelling, so that a loop reacting to the cancel can't emit a signal on a stream
  // being destroyed.
  m_state->owner = nullptr;
  if (m_state->task) m_state->task->cancel();
}

QString ProjectEventStream::path(const QUuid& projectID) {
  return ProjectsAPIPath::project(projectID) + QStringLiteral("/events");
}

void ProjectEventStream::start(Handler handler) {
  assertMainThread();
  if (m_state->task) return;
  const CancellationToken cancel;
  // Set before run() is called: a QCoro task runs at once up to its first suspension, and without
  // a session the loop may clear this token before the call returns.
  m_state->task = cancel;
  Q_EMIT runningChanged();
  // Holds the state, not the stream: a stream destroyed mid-wait has cancelled the loop, which ends on resuming.
  run(m_state, cancel, std::move(handler));
}

void ProjectEventStream::stop() {
  assertMainThread();
  // Emptied first, so isRunning() already answers false when the signal arrives. A second stop()
  // finds no token and emits nothing.
  if (const std::optional<CancellationToken> task = std::exchange(m_state->task, std::nullopt)) {
    task->cancel();
    Q_EMIT runningChanged();
  }
}

bool ProjectEventStream::isRunning() const { return m_state->task.has_value(); }

QCoro::Task<APIClient> ProjectEventStream::resolveClient(std::shared_ptr<State> state,
                                                         std::optional<APIClient> previous, CancellationToken cancel) {
  if (previous) {
    try {
      QCoro::Task<APIClient> renewing = previous->refreshingToken();
      APIClient renewed = co_await renewing;
      // If this throws, the catch below swallows it, and the check after the block throws again to
      // the caller.
      cancel.throwIfCancelled();
      co_return renewed;
    } catch (...) {
      // Whatever stopped the renewal, the provider is asked instead.
    }
  }
  // A loop stopped during the renewal asks nobody for a client: its owner may be gone.
  cancel.throwIfCancelled();
  co_return state->clientProvider();
}

QCoro::Task<void> ProjectEventStream::run(std::shared_ptr<State> state, CancellationToken cancel, Handler handler) {
  const QString projectText = logUUID(state->projectID);
  qint64 failures = 0;
  std::optional<APIClient> client;
  while (true) {
    if (cancel.isCancelled()) co_return;
    std::exception_ptr failure;
    try {
      // The first turn has no client and asks the provider; later turns pass the last one in to
      // have its token renewed.
      QCoro::Task<APIClient> resolving = resolveClient(state, client, cancel);
      client = co_await resolving;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      // Taken before connecting, so the time spent opening counts towards the connection's length.
      const ContinuousClock::time_point opened = state->clock();
      try {
        QCoro::Task<ConnectionEnd> connection = connect(state, cancel, *client, handler);
        const ConnectionEnd end = co_await connection;
        if (end == ConnectionEnd::endedForGood) {
          state->clearTask(cancel);
          co_return;
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failure) {
        // An end without an exception still counts as a failure if it came too soon: with 3
        // failures so far, a connection of 2 s makes 4 and one of 40 s makes 0.
        failures = state->clock() - opened < kShortLivedConnection ? failures + 1 : 0;
        if (cancel.isCancelled()) co_return;
      }
    }
    if (failure) {
      // Cancellation also arrives here as an exception; checked first, it is neither logged nor
      // counted.
      if (cancel.isCancelled()) co_return;
      if (isNotAuthenticated(failure)) {
        qCInfo(logSync).noquote()
            << QStringLiteral("Project event stream for %1 not started — no session").arg(projectText);
        state->clearTask(cancel);
        co_return;
      }
      ++failures;
      qCInfo(logSync).noquote() << QStringLiteral("Project event stream for %1 disconnected (%2) — %3")
                                       .arg(projectText, QString::number(failures), describeError(failure));
      if (cancel.isCancelled()) co_return;
    }
    // Goes through the event loop on every retry, even when the pause is 0, so connections that
    // end at once can't keep the main thread busy.
    QCoro::Task<> yield = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await yield;
    const double pause = static_cast<double>(EntitlementsEventStream::pauseAfter(failures).count());
    try {
      QCoro::Task<void> sleeping = state->sleeper(pause, cancel);
      co_await sleeping;
    } catch (...) {
      co_return;
    }
    if (cancel.isCancelled()) co_return;
  }
}

QCoro::Task<ProjectEventStream::ConnectionEnd> ProjectEventStream::connect(std::shared_ptr<State> state,
                                                                           CancellationToken cancel, APIClient client,
                                                                           Handler handler) {
  const URLRequest request = client.eventStreamRequest(path(state->projectID));
  QCoro::Task<OpenedLineStream> opening = state->lineSource(request, cancel);
  OpenedLineStream opened = co_await opening;
  // A response without a status code counts as 0 and is refused like any other outside 200 to 299.
  const int status = opened.response.statusCode.value_or(0);
  if (status < 200 || status > 299) throw VornError::http(status);
  qCInfo(logSync).noquote()
      << QStringLiteral("Project event stream open for %1").arg(logUUID(state->projectID));
  while (true) {
    QCoro::Task<std::optional<QString>> reading = opened.lines->next();
    const std::optional<QString> line = co_await reading;
    if (!line) co_return ConnectionEnd::ended;
    cancel.throwIfCancelled();
    const ContinuousClock::time_point arrived = state->clock();
    const std::optional<QStringView> payload = eventDataPayload(*line);
    // Each data line is decoded by itself, so an event has to fit on one line.
    if (!payload || payload->isEmpty()) continue;
    const std::optional<ProjectEvent> event = ProjectEvent::fromData(*payload);
    if (!event) continue;
    QCoro::Task<void> handling = handler(*event);
    co_await handling;
    // Tested before the time limit, so a slow handler of "deleted" still ends the loop for good.
    if (event->kind == ProjectEvent::Kind::deleted) co_return ConnectionEnd::endedForGood;
    // A handler that took 75 s exceeds the 60 s limit: the connection is given up, and run()
    // resets the count because it lasted over 5 s.
    if (state->clock() - arrived > kIdleTimeout) co_return ConnectionEnd::ended;
  }
}

}  // namespace vorn
