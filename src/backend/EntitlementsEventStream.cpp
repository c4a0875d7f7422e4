/*
 * Keeps the account's event stream open by running two nested coroutines on the main thread: an
 * outer loop that connects, counts failures and pauses, and an inner one that reads a connection
 * line by line and runs the caller's action. Both work on a shared state block that can outlive
 * the stream object, and the token stored in it marks which loop is current. The inner coroutine
 * reports by how it finishes: a plain return means the connection ended, an exception means it
 * failed. The outer loop turns either result into the next pause or into the end of the loop.
 */
#include "backend/EntitlementsEventStream.h"

#include "backend/BackendDecoder.h"
#include "backend/VornError.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/network/EventDataLine.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/URLSession.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace vorn {

// Owned jointly by the stream and its loop, so the injected functions stay alive while a loop is
// suspended after the stream has gone.
struct EntitlementsEventStream::State {
  LineSource lineSource;
  ClientProvider clientProvider;
  Sleeper sleeper;
  Clock clock;
  // The running loop's token; none while stopped. The loop clears it itself when nobody is signed in.
  std::optional<CancellationToken> task;
};

namespace {

// An exception_ptr can only be inspected by rethrowing it. The pointer must not be null.
bool isNotAuthenticated(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    return vornError.kind() == VornError::Kind::notAuthenticated;
  } catch (...) {
  }
  return false;
}

void logDisconnected(qint64 failures, const std::exception_ptr& error) {
  qCInfo(logNetwork).noquote()
      << QStringLiteral("Entitlements stream disconnected (%1) — %2").arg(failures).arg(describeError(error));
}

}  // namespace

EntitlementsAccountEvent EntitlementsAccountEvent::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QString>("type"), reader.getOptional<QString>("tierKey"), reader.getOptional<QString>("at")};
}

EntitlementsEventStream::EntitlementsEventStream(LineSource lineSource, ClientProvider clientProvider,
                                                 Sleeper sleeper, Clock clock)
    : m_state(std::make_shared<State>(
          State{std::move(lineSource), std::move(clientProvider), std::move(sleeper), std::move(clock), {}})) {}

// stop() asserts the main thread, so the stream must be destroyed there too.
EntitlementsEventStream::~EntitlementsEventStream() { stop(); }

void EntitlementsEventStream::start(OnEvent onEvent) {
  assertMainThread();
  if (m_state->task) return;
  const CancellationToken cancel;
  // Stored before run() is called, because a QCoro task runs at once up to its first suspension.
  // With nobody signed in, run() can finish inside that call, and a token stored afterwards would
  // make the stream look running for good.
  m_state->task = cancel;
  // Holds the state, not the stream: a stream destroyed mid-wait has cancelled the loop, which ends on resuming.
  run(m_state, cancel, std::move(onEvent));
}

void EntitlementsEventStream::stop() {
  assertMainThread();
  // The slot is emptied before the token is cancelled, so code that the cancellation sets off
  // already sees a stopped stream.
  if (const std::optional<CancellationToken> task = std::exchange(m_state->task, std::nullopt)) task->cancel();
}

bool EntitlementsEventStream::isRunning() const { return m_state->task.has_value(); }

std::chrono::seconds EntitlementsEventStream::pauseAfter(qint64 failures) {
  if (failures <= 0) return std::chrono::seconds(0);
  // The cap at 7 keeps the shift small however long an outage lasts. Six failures give 1 << 5 = 32
  // s; seven give 64 s, cut to 60 s, and a hundred give the same.
  const qint64 exponent = std::min<qint64>(failures, 7) - 1;
  return std::min(std::chrono::seconds(qint64(1) << exponent), kLongestPause);
}

QCoro::Task<OpenedLineStream> EntitlementsEventStream::defaultLineSource(URLRequest request,
                                                                         CancellationToken cancel) {
  QCoro::Task<OpenedLineStream> opening = URLSession::shared().lines(std::move(request), std::move(cancel));
  OpenedLineStream opened = co_await opening;
  if (!opened.response.isHTTP()) {
    throw VornError::network(
        std::make_exception_ptr(NetworkFailure(URLErrorCode::badServerResponse, QNetworkReply::ProtocolFailure)));
  }
  co_return opened;
}

// The arguments are taken by value because the coroutine outlives the start() call that made them.
QCoro::Task<void> EntitlementsEventStream::run(std::shared_ptr<State> state, CancellationToken cancel,
                                               OnEvent onEvent) {
  qint64 failures = 0;
  // Nobody is signed in: the loop ends and forgets itself, so that the next start() begins anew.
  auto endWithoutSession = [&state, &cancel] {
    qCInfo(logNetwork).noquote() << QStringLiteral("Entitlements stream not started — no session");
    // The slot is cleared only while it holds this loop's token; after a stop() and a new start()
    // it belongs to another loop.
    if (state->task && *state->task == cancel) state->task.reset();
  };
  while (true) {
    if (cancel.isCancelled()) co_return;
    std::optional<APIClient> client;
    // Errors are kept here and handled below the try blocks, so that a failing provider and a
    // failing connection share one path.
    std::exception_ptr failure;
    try {
      client = state->clientProvider();
    } catch (...) {
      failure = std::current_exception();
    }
    if (client) {
      // Taken before the request goes out, so the time spent connecting counts towards the
      // connection's length.
      const ContinuousClock::time_point opened = state->clock();
      try {
        QCoro::Task<void> connection = connect(state, cancel, *client, onEvent);
        co_await connection;
      } catch (...) {
        failure = std::current_exception();
      }
      // This covers connections that end without an exception. One closed after 2 s counts as a
      // failure, so a server that accepts and hangs up at once still meets growing pauses; one
      // closed after 10 s sets the count to 0.
      if (!failure) failures = state->clock() - opened < kShortLivedConnection ? failures + 1 : 0;
    }
    if (failure) {
      // Whatever a stopped loop's connection threw, it ends the loop.
      if (cancel.isCancelled()) co_return;
      // Checked before the failure is counted, since waiting cannot bring back a session.
      if (isNotAuthenticated(failure)) {
        endWithoutSession();
        co_return;
      }
      ++failures;
      logDisconnected(failures, failure);
    }
    if (cancel.isCancelled()) co_return;
    // Gives the event loop a turn on every round. After a long connection the pause is 0 s, and a
    // sleeper that completes at once would otherwise let the loop spin without returning to the
    // main thread.
    QCoro::Task<> yield = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await yield;
    const double pause = static_cast<double>(pauseAfter(failures).count());
    bool slept = true;
    try {
      QCoro::Task<void> sleeping = state->sleeper(pause, cancel);
      co_await sleeping;
    } catch (...) {
      // An exception from the sleeper ends the loop just as a cancelled token does.
      slept = false;
    }
    if (!slept || cancel.isCancelled()) co_return;
  }
}

QCoro::Task<void> EntitlementsEventStream::connect(std::shared_ptr<State> state, CancellationToken cancel,
                                                   APIClient client, OnEvent onEvent) {
  const URLRequest request = client.eventStreamRequest(QLatin1String(kPath));
  QCoro::Task<OpenedLineStream> opening = state->lineSource(request, cancel);
  OpenedLineStream opened = co_await opening;
  // An answer without a status becomes 0, which the range check refuses.
  const int status = opened.response.statusCode.value_or(0);
  if (status < 200 || status > 299) throw VornError::http(status);
  qCInfo(logNetwork).noquote() << QStringLiteral("Entitlements stream open");
  ContinuousClock::time_point lastActivity = state->clock();
  while (true) {
    QCoro::Task<std::optional<QString>> reading = opened.lines->next();
    const std::optional<QString> line = co_await reading;
    if (!line) co_return;
    // A line that arrives after stop() is dropped here, before it can run the action.
    cancel.throwIfCancelled();
    // Any line counts as activity, including those that carry no event.
    lastActivity = state->clock();
    const std::optional<QStringView> payload = eventDataPayload(*line);
    if (!payload || payload->isEmpty()) continue;
    std::optional<EntitlementsAccountEvent> event;
    try {
      event = decodeBackendJson<EntitlementsAccountEvent>(payload->toUtf8());
    } catch (...) {
      continue;
    }
    if (event->type != QLatin1String(kEntitlementsChanged)) {
      qCInfo(logNetwork).noquote() << QStringLiteral("Entitlements stream ignoring event: %1").arg(event->type);
      continue;
    }
    qCInfo(logNetwork).noquote() << QStringLiteral("Entitlements changed event — tier: %1")
                                        .arg(event->tierKey.value_or(QStringLiteral("-")));
    // The next line is not read until the action has finished. An exception from the action leaves
    // this coroutine and is counted by run() as a failed connection.
    QCoro::Task<void> handling = onEvent();
    co_await handling;
    // Nothing read while the action ran for so long: the connection may be stale, so it is reopened.
    if (state->clock() - lastActivity > kIdleTimeout) co_return;
  }
}

}  // namespace vorn
