// The job event stream of GenerationService: one follow of a job's server-sent events, reconnecting until an event
// ends the job or the card's task is cancelled.
#include "backend/BackendDecoder.h"
#include "backend/VornError.h"
#include "generation/service/GenerationService.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"

#include <algorithm>

namespace vorn {
namespace {

QString eventIDText(const std::optional<qint64>& id) {
  return id ? QString::number(*id) : QStringLiteral("nil");
}

// The text after "data:", trimmed of white space other than line breaks (the line holds none).
QString eventPayload(const QString& line) { return line.sliced(5).trimmed(); }

}  // namespace

// Seconds to wait before the next connection. A positive Retry-After on a rate-limited answer is
// used exactly, without jitter or the 30 s cap: 45 gives 45. Otherwise the base grows with the
// failures, and jitter scales it unless a Retry-After was given.
double GenerationService::reconnectDelay(qint64 failures, std::optional<qint64> retryAfterSeconds, bool rateLimited,
                                         double jitter) {
  if (rateLimited && retryAfterSeconds && *retryAfterSeconds > 0) return static_cast<double>(*retryAfterSeconds);
  // No failures gives 2 s, one gives 3, two give 5 and fourteen give 29; from fifteen on (31) the
  // cap holds it at 30.
  const double base = failures < 1 ? 2.0 : std::min(2.0 * static_cast<double>(failures) + 1.0, 30.0);
  // Reached with a Retry-After of zero or less, which names no usable wait: the base is used, but
  // without jitter that could shorten it.
  if (rateLimited && retryAfterSeconds) return base;
  // The floor keeps a jitter of 0 from reconnecting in a tight loop. Two failures with a jitter of
  // 0.5 give 2.5 s.
  return std::max(base * jitter, 0.05);
}

// Hands the service over as a QPointer, which turns null when the service is deleted, so the
// follow can notice that after a wait.
QCoro::Task<void> GenerationService::listen(QString jobID, QUuid cardID, APIClient client,
                                            std::optional<GenerationRequest> request, CancellationToken cancel) {
  QCoro::Task<void> following =
      followJob(QPointer<GenerationService>(this), std::move(jobID), cardID, std::move(client), std::move(request),
                std::move(cancel));
  co_await following;
}

// Connects again and again, with one readEventStream per pass. True means the job has ended: the
// poller is removed and the follow stops. False means the stream closed or went idle, which clears
// the failure count. An exception counts as a failure unless it is a cancellation, which stops the
// follow. Since self can turn null during any wait, it is tested again before it is next used.
QCoro::Task<void> GenerationService::followJob(QPointer<GenerationService> self, QString jobID, QUuid cardID,
                                               APIClient client, std::optional<GenerationRequest> request,
                                               CancellationToken cancel) {
  // Outlives the single connections: the last event id and a renewed client are kept here, so the
  // next pass resumes from that event with the new token.
  auto follow = std::make_shared<FollowState>(FollowState{jobID, cardID, client, std::move(request), std::nullopt});
  follow->client.cancellation = cancel;
  qint64 failures = 0;
  while (true) {
    if (cancel.isCancelled() || !self) co_return;
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation SSE connect — jobId: %1, failures: %2, lastEventId: %3")
                                           .arg(jobID)
                                           .arg(failures)
                                           .arg(eventIDText(follow->lastEventID));
    std::optional<bool> ended;
    // Kept for later because co_await is not allowed inside a catch handler, and the token renewal
    // and the pause below both have to wait.
    std::exception_ptr failure;
    try {
      QCoro::Task<bool> reading = readEventStream(self, follow, cancel);
      ended = co_await reading;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    bool rateLimited = false;
    std::optional<qint64> retryAfter;
    if (ended && *ended) {
      self->removePoller(cardID, cancel);
      co_return;
    }
    if (ended) {
      // The next wait is therefore based on 2 s again. Events received on a connection that then
      // fails do not reset the count.
      failures = 0;
      qCInfo(logGeneration).noquote()
          << QStringLiteral("Generation SSE reconnect (non-terminal end) — jobId: %1").arg(jobID);
    } else if (cancel.isCancelled() || isOperationCancelled(failure)) {
      qCInfo(logGeneration).noquote() << QStringLiteral("Generation SSE cancelled — jobId: %1").arg(jobID);
      co_return;
    } else {
      std::optional<qint64> statusCode;
      bool unauthorized = false;
      try {
        std::rethrow_exception(failure);
      } catch (const VornError& error) {
        if (error.kind() == VornError::Kind::rateLimited) {
          rateLimited = true;
          retryAfter = error.retryAfterSeconds();
          statusCode = 429;
          qCInfo(logGeneration).noquote()
              << QStringLiteral("Generation SSE rate-limited (429) — jobId: %1, retryAfter: %2s")
                     .arg(jobID, retryAfter ? QString::number(*retryAfter) : QStringLiteral("nil"));
        } else if (error.kind() == VornError::Kind::http && error.statusCode() == 401) {
          statusCode = 401;
          qCInfo(logGeneration).noquote()
              << QStringLiteral("Generation SSE unauthorized (401) — refreshing access token — jobId: %1").arg(jobID);
          // Only noted here; the renewal has to wait, so it runs after the handler.
          unauthorized = true;
        } else {
          if (error.kind() == VornError::Kind::http) statusCode = error.statusCode();
          qCCritical(logGeneration).noquote() << QStringLiteral("Generation SSE failed — jobId: %1, error: %2")
                                                     .arg(jobID, describeError(failure));
        }
      } catch (...) {
        qCCritical(logGeneration).noquote()
            << QStringLiteral("Generation SSE failed — jobId: %1, error: %2").arg(jobID, describeError(failure));
      }
      if (unauthorized) {
        try {
          QCoro::Task<APIClient> renewing = follow->client.refreshingToken();
          APIClient renewed = co_await renewing;
          // The renewed client is given this follow's token again, so cancelling the follow still
          // reaches its requests.
          renewed.cancellation = cancel;
          follow->client = renewed;
        } catch (...) {
          // The old client is kept: the renewal may work on a later pass.
        }
        if (!self || cancel.isCancelled()) co_return;
      }
      // A 401 counts too, even when the renewal worked, so the next connection still waits its
      // turn.
      ++failures;
      // Equality, not "at least", so a run of failures is reported once; after a clean end has
      // reset the count, a new run can be reported again.
      if (failures == kUnhealthyFailureCount) {
        VornObservability::capture(observability::GenerationSSEStreamUnhealthy{
            jobID, failures,
            follow->lastEventID ? std::optional<QString>(QString::number(*follow->lastEventID)) : std::nullopt,
            statusCode});
      }
    }
    if (cancel.isCancelled()) co_return;
    // No wait lies between the last test of self and this use. Without a jitter source the factor
    // is 1.0, which leaves the delay unchanged.
    const double jitter = self->m_dependencies.jitter ? self->m_dependencies.jitter() : 1.0;
    const double delay = reconnectDelay(failures, retryAfter, rateLimited, jitter);
    try {
      QCoro::Task<void> pause = self->m_dependencies.sleep(delay, cancel);
      co_await pause;
    } catch (...) {
      // An exception from the sleep, such as a cancellation during the pause, ends the follow
      // quietly.
      co_return;
    }
  }
}

// Reads one connection to its end. Returns true when an applied event ended the job, false when
// the stream closed or went idle; a bad status, a cancellation or a lost service leaves as an
// exception for followJob to sort out.
QCoro::Task<bool> GenerationService::readEventStream(QPointer<GenerationService> self,
                                                     std::shared_ptr<FollowState> follow, CancellationToken cancel) {
  const QString path = QStringLiteral("/v1/jobs/") + APIClient::pathSegment(follow->jobID) + QStringLiteral("/events");
  const URLRequest request = follow->client.eventStreamRequest(path, follow->lastEventID);
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation SSE connecting — jobId: %1, path: %2, lastEventId: %3")
                                         .arg(follow->jobID, path, eventIDText(follow->lastEventID));
  // Copied before the first wait, as the service may be deleted while the connection opens.
  const LineSource lineSource = self->m_dependencies.lineSource;
  const Clock clock = self->m_dependencies.clock;
  QCoro::Task<OpenedLineStream> opening = lineSource(request, cancel);
  OpenedLineStream opened = co_await opening;
  if (!self) throw OperationCancelled();
  // An answer without a status becomes 0 and so fails the range check below as http(0).
  const int status = opened.response.statusCode.value_or(0);
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Generation SSE HTTP response — jobId: %1, status: %2").arg(follow->jobID).arg(status);
  // Kept apart from the other statuses so that Retry-After reaches reconnectDelay.
  if (status == 429) throw VornError::rateLimited(APIClient::retryAfterSeconds(opened.response), std::nullopt);
  if (status < 200 || status > 299) throw VornError::http(status);
  ContinuousClock::time_point lastActivity = clock();
  while (true) {
    cancel.throwIfCancelled();
    QCoro::Task<std::optional<QString>> next = opened.lines->next();
    const std::optional<QString> line = co_await next;
    if (!line) break;
    cancel.throwIfCancelled();
    if (!self) throw OperationCancelled();
    // Each data line is taken as one complete event. Lines that begin with neither "data:" nor a
    // colon match no branch and are passed over.
    if (line->startsWith(QLatin1String("data:"))) {
      const QString payload = eventPayload(*line);
      if (payload.isEmpty()) continue;
      std::optional<GenerationJobEvent> event;
      try {
        event = decodeBackendJson<GenerationJobEvent>(payload.toUtf8());
      } catch (...) {
        qCCritical(logGeneration).noquote() << QStringLiteral("Generation SSE line decode failed — jobId: %1, error: %2")
                                                   .arg(follow->jobID, describeError(std::current_exception()));
        // An event that does not decode is dropped without ending the stream, and it moves neither
        // lastEventID nor lastActivity.
        continue;
      }
      lastActivity = clock();
      // Set before the event is applied, so if applying throws, the next connection already sends
      // this event's id.
      follow->lastEventID = event->id;
      qCInfo(logGeneration).noquote()
          << QStringLiteral("Generation SSE event — jobId: %1, %2").arg(follow->jobID, event->logSummary());
      QCoro::Task<bool> applying =
          self->applyJobEvent(*event, follow->jobID, follow->cardID, follow->request, follow->client);
      const bool ended = co_await applying;
      if (ended) co_return true;
    } else if (line->startsWith(QLatin1Char(':'))) {
      qCDebug(logGeneration).noquote()
          << QStringLiteral("Generation SSE heartbeat — jobId: %1, line: %2").arg(follow->jobID, *line);
      // Tested only when a heartbeat arrives, and heartbeats do not renew lastActivity. A
      // connection that sends nothing but heartbeats therefore passes the limit and is replaced.
      if (clock() - lastActivity > kEventStreamIdle) {
        qCInfo(logGeneration).noquote() << QStringLiteral("Generation SSE idle past %1s — reconnecting — jobId: %2")
                                               .arg(kEventStreamIdle.count())
                                               .arg(follow->jobID);
        co_return false;
      }
    }
  }
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Generation SSE ended without terminal event — jobId: %1, lastEventId: %2")
             .arg(follow->jobID, eventIDText(follow->lastEventID));
  co_return false;
}

}  // namespace vorn
