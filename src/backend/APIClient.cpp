/*
 * Sends HTTP requests to one back end and turns each answer into body bytes or a VornError. A
 * request passes from requestBody(), which repeats it once with a renewed token after a 401, to
 * send(), which loops over attempts with pauses, to attempt(), which hands it to the transport and
 * lets handleResponse() judge the answer. These coroutines take the client by value, so a request
 * does not depend on the object that started it. Clients take a shared cancellation token when
 * made, through which endRequestsInFlight() reaches them all.
 */
#include "backend/APIClient.h"

#include "backend/BackendClock.h"
#include "backend/ErrorResponseBody.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/PoolTask.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vorn {
namespace {

using Kind = VornError::Kind;

// An explicit port wins; otherwise https gives 443 and http 80, so an https address with and
// without :443 counts as one origin. Other schemes without a port give -1.
int effectivePort(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

// `path` resolved against `base`'s origin; a path that leads to another origin is refused before anything is sent.
QUrl resolveWithinOrigin(const QString& path, const QUrl& base) {
  // Resolving can replace the host: a full URL or a path opening with two slashes does so. The
  // origin is therefore compared after resolution, not judged from the text of the path.
  QUrl url = APIClient::resolveURL(path, base);
  if (!sameOrigin(url, base)) {
    throw VornError::configuration(
        QStringLiteral("The path %1 leads away from the back end at %2").arg(path, base.toString()));
  }
  return url;
}

// The token clients observe unless their maker gives one. Every such client holds a copy that can cancel it, so
// whoever cancelled it (endRequestsInFlight, or a caller cancelling its client's default token) ended the requests
// then in flight, never those of clients made afterwards: a cancelled token is replaced before it is handed out.
CancellationToken& requestsInFlight() {
  static CancellationToken token;
  if (token.isCancelled()) token = CancellationToken();
  return token;
}

// j uniform on the closed range [0.75, 1.25]: k drawn from 0 to 2^53 inclusive.
double retryJitter() {
  constexpr quint64 kSteps = quint64(1) << 53;
  // bounded() leaves out its limit, hence the + 1. The middle draw, 2^52, gives 0.75 + 0.5 * 0.5 =
  // 1.0.
  const quint64 k = QRandomGenerator::global()->bounded(kSteps + 1);
  if (k == kSteps) return 1.25;
  return 0.75 + (static_cast<double>(k) / static_cast<double>(kSteps)) * 0.5;
}

// The pause doubles with each attempt: a base of 1.0 gives 1, 2 and 4 seconds for attempts 1, 2
// and 3, and jitter spreads the third over 3 to 5 seconds. An attempt below 1 counts as the first,
// and no pause is shorter than 0.05 seconds.
double backoff(double base, qint64 attempt) {
  const double exponent = static_cast<double>(std::max<qint64>(attempt - 1, 0));
  return std::max(base * std::pow(2.0, exponent) * retryJitter(), 0.05);
}

// The pause before attempt `attempt` + 1, or throws what the failed attempt ends the send with.
double retryWaitOrThrow(const VornError& error, qint64 attempt, const APIClient::RequestParameters& parameters) {
  switch (error.kind()) {
    case Kind::network:
      // Attempts count from 1, so the one numbered kMaxAttempts is the last and its failure goes
      // to the caller.
      if (attempt < APIClient::kMaxAttempts && APIClient::isTransientTransportError(error.underlying())) {
        qCInfo(logNetwork).noquote() << QStringLiteral("Transport failure, retrying %1 %2 — attempt %3/%4")
                                            .arg(QString::fromLatin1(parameters.method), parameters.path)
                                            .arg(attempt)
                                            .arg(APIClient::kMaxAttempts);
        return APIClient::transportRetryDelay(attempt);
      }
      throw error;
    case Kind::http: {
      const std::optional<ErrorResponseBody>& body = error.body();
      if (error.statusCode() == 429) {
        const std::optional<qint64> asked = body ? body->retryAfterSeconds : std::nullopt;
        // A server asking for minutes or years is not waited out here: the caller hears how long it asked for.
        if (asked && *asked > APIClient::kMaxRetryAfterSeconds) throw VornError::rateLimited(asked, body);
        if (attempt < APIClient::kMaxAttempts) {
          // A positive wait is kept as the server gave it, without jitter; zero, a negative number
          // or none falls back to the growing delay.
          return asked && *asked > 0 ? static_cast<double>(*asked) : APIClient::httpRetryDelay(attempt);
        }
        throw VornError::rateLimited(asked, body);
      }
      // Other statuses are repeated for the listed error codes only, so a 503 whose body cannot be
      // decoded ends the send at once.
      if (body && attempt < APIClient::kMaxAttempts &&
          APIClient::retryableServerErrorCodes().contains(body->error.code)) {
        return APIClient::httpRetryDelay(attempt);
      }
      throw error;
    }
    default:
      throw error;
  }
}

QCoro::Task<void> discardBody(QCoro::Task<QByteArray> body) {
  const QByteArray bytes = co_await body;
  // The result is dropped, but an exception from the decoding still reaches whoever awaits put()
  // or deleteResource().
  APIClient::decodeResponse<EmptyResponse>(bytes);
}

}  // namespace

// The shared token is copied at construction: a client made before endRequestsInFlight() keeps the
// cancelled one, so later requests need a new client. attempt() dereferences the transport and the
// monitor without a check, so neither may be null.
APIClient::APIClient(APIEnvironment env, std::optional<QString> token, std::shared_ptr<APIClientTransport> transport,
                     RefreshAccessToken refreshAccessToken,
                     std::shared_ptr<EntitlementsChangeMonitor> entitlementsMonitor)
    : env(std::move(env)),
      token(std::move(token)),
      refreshAccessToken(std::move(refreshAccessToken)),
      transport(std::move(transport)),
      entitlementsMonitor(std::move(entitlementsMonitor)),
      cancellation(requestsInFlight()) {}

void APIClient::endRequestsInFlight() {
  assertMainThread();
  // The fresh token is in place before cancel() runs, so a client made by code that the cancelling
  // sets off is not cancelled with the rest.
  std::exchange(requestsInFlight(), CancellationToken()).cancel();
}

APIClient APIClient::authorized(const AccessTokenProvider& tokens, APIEnvironment env,
                                std::shared_ptr<APIClientTransport> transport) {
  std::optional<QString> token = tokens.accessToken();
  // An empty token counts as signed out; it would otherwise send a Bearer header with nothing
  // after it.
  if (!token || token->isEmpty()) throw VornError::notAuthenticated();
  return APIClient(std::move(env), std::move(token), std::move(transport));
}

// --- Wrappers ----------------------------------------------------------------------------------------------------

QCoro::Task<void> APIClient::put(const QString& path, const QByteArray& data, const QByteArray& contentType,
                                 const HTTPHeaderFields& headers) const {
  return discardBody(requestBody(*this, {"PUT", path, data, headers, token, contentType}));
}

QCoro::Task<void> APIClient::deleteResource(const QString& path) const {
  return discardBody(requestBody(*this, {"DELETE", path, std::nullopt, {}, token}));
}

// --- Event streams -----------------------------------------------------------------------------------------------

URLRequest APIClient::eventStreamRequest(const QString& path, std::optional<qint64> lastEventID) const {
  // Only builds the request; opening and reading the stream is left to the caller. Unlike
  // makeRequest(), it leaves the body limit at its default.
  URLRequest request;
  request.url = resolveWithinOrigin(path, env.baseURL());
  request.method = "GET";
  request.timeout = kTimeout;
  request.headers.set("Accept", "text/event-stream");
  request.headers.set("Cache-Control", "no-cache");
  request.headers.set("User-Agent", userAgent());
  if (token) request.headers.set("Authorization", "Bearer " + token->toUtf8());
  // Names the last event received, so that the server can resume the stream after it.
  if (lastEventID) request.headers.set("Last-Event-ID", QByteArray::number(*lastEventID));
  return request;
}

QCoro::Task<APIClient> APIClient::refreshingToken() const {
  assertMainThread();
  if (!refreshAccessToken) throw VornError::notAuthenticated();
  // The renewed token goes into a copy, and this client keeps its old one. The copy is made before
  // the await, after which this function no longer touches the object it was called on.
  APIClient renewed = *this;
  QCoro::Task<QString> renewal = refreshAccessToken();
  renewed.token = co_await renewal;
  co_return renewed;
}

// --- Pipeline ----------------------------------------------------------------------------------------------------

QCoro::Task<QByteArray> APIClient::requestBody(APIClient client, RequestParameters parameters) {
  assertMainThread();
  try {
    QCoro::Task<QByteArray> first = send(client, parameters);
    QByteArray body = co_await first;
    co_return body;
  } catch (const VornError& error) {
    // Anything but a 401, and a 401 with no way to renew the token, goes to the caller as it came.
    if (error.kind() != Kind::http || error.statusCode() != 401 || !client.refreshAccessToken) throw;
    // This code gets an error of its own, and no renewal is tried for it.
    if (error.body() && error.body()->error.code == QLatin1String("MFA_REQUIRED"))
      throw VornError::mfaRequired(error.body());
  }
  // The renewed token serves this one repeat; the session keeps it for the clients it makes later.
  QCoro::Task<QString> renewal = awaitUnlessCancelled(client.refreshAccessToken(), client.cancellation);
  // The renewal stands after the handler because C++ allows no co_await inside one. The repeat
  // goes through send() with a full set of attempts of its own, and a second 401 reaches the
  // caller.
  parameters.token = co_await renewal;
  QCoro::Task<QByteArray> repeat = send(std::move(client), std::move(parameters));
  QByteArray body = co_await repeat;
  co_return body;
}

// The encoding runs on a pool thread, so `encode` must own what it reads and keep away from
// objects bound to the main thread.
QCoro::Task<QByteArray> APIClient::encodedInBackground(std::function<QByteArray()> encode) {
  QCoro::Task<QByteArray> encoding = runOnPool<QByteArray>(std::move(encode));
  co_return co_await encoding;
}

QCoro::Task<QByteArray> APIClient::send(APIClient client, RequestParameters parameters) {
  assertMainThread();
  // The loop has no limit of its own: it ends with a body or with an exception, which
  // retryWaitOrThrow() throws at the latest for attempt kMaxAttempts.
  for (qint64 attemptNumber = 1;; ++attemptNumber) {
    double wait = 0;
    try {
      QCoro::Task<QByteArray> exchange = attempt(client, parameters);
      QByteArray body = co_await exchange;
      co_return body;
    } catch (const VornError& error) {
      // The handler only works out the pause; the waiting itself has to follow the try block, as
      // co_await may not stand in a handler.
      wait = retryWaitOrThrow(error, attemptNumber, parameters);
    }
    // The pause gets the same token as the exchange, so a cancel can also reach a send that is
    // between two attempts.
    QCoro::Task<void> pause = client.sleep(wait, client.cancellation);
    co_await pause;
  }
}

QCoro::Task<QByteArray> APIClient::attempt(APIClient client, RequestParameters parameters) {
  // Built outside the try block, so a refused path stays a configuration error instead of being
  // wrapped as a network failure.
  const URLRequest request = client.makeRequest(parameters);
  URLDataResult result;
  try {
    QCoro::Task<URLDataResult> exchange = client.transport->data(request, client.cancellation);
    result = co_await exchange;
  } catch (...) {
    // Whatever the transport throws is wrapped, a cancellation too. isTransientTransportError()
    // later unwraps it to decide whether to try again.
    throw VornError::network(std::current_exception());
  }
  co_return handleResponse(result, parameters.method, request.url, *client.entitlementsMonitor);
}

URLRequest APIClient::makeRequest(const RequestParameters& parameters) const {
  URLRequest request;
  request.url = resolveWithinOrigin(parameters.path, env.baseURL());
  request.method = parameters.method;
  request.timeout = kTimeout;
  request.headers.set("Content-Type", parameters.contentType);
  request.headers.set("Accept", "application/json");
  request.headers.set("User-Agent", userAgent());
  if (parameters.token) request.headers.set("Authorization", "Bearer " + parameters.token->toUtf8());
  for (const auto& [name, value] : parameters.headers.fields()) request.headers.set(name, value);
  request.body = parameters.body;
  request.maxBodyBytes = maxAnswerBytes;
  return request;
}

QByteArray APIClient::handleResponse(const URLDataResult& result, QByteArrayView method, const QUrl& url,
                                     EntitlementsChangeMonitor& monitor) {
  const URLResponse& response = result.response;
  // An answer without an HTTP status counts as a network failure. Its code is not among the
  // transient ones, so send() does not repeat it.
  if (!response.isHTTP()) {
    throw VornError::network(
        std::make_exception_ptr(NetworkFailure(URLErrorCode::badServerResponse, QNetworkReply::ProtocolFailure)));
  }
  // Observed before the status is looked at, so that rejected requests count as well.
  monitor.observeResponse(response);
  // The back end's clock, for the times it stamps.
  BackendClock::shared().observe(response, QDateTime::currentDateTimeUtc());
  const int status = *response.statusCode;
  const QString methodText = QString::fromLatin1(method);
  if (status >= 200 && status <= 299) {
    // A success status can still carry an error body. IDEMPOTENT_REPLAY is thrown with the raw
    // bytes, so the caller can tell a replay from a first answer; any other body is returned
    // unchanged.
    const std::optional<ErrorResponseBody> replay = ErrorResponseBody::decode(result.data);
    if (replay && replay->error.code == QLatin1String("IDEMPOTENT_REPLAY")) {
      if (replay->error.requestId) {
        qCInfo(logNetwork).noquote() << QStringLiteral("IDEMPOTENT_REPLAY %1 %2 requestId=%3")
                                            .arg(methodText, url.toString(), *replay->error.requestId);
      } else {
        qCInfo(logNetwork).noquote() << QStringLiteral("IDEMPOTENT_REPLAY %1 %2").arg(methodText, url.toString());
      }
      throw VornError::idempotentReplay(result.data);
    }
    return result.data;
  }
  const std::optional<qint64> retryAfter = retryAfterSeconds(response);
  std::optional<ErrorResponseBody> body = ErrorResponseBody::decode(result.data);
  if (body) {
    if (body->error.requestId) {
      qCCritical(logNetwork).noquote() << QStringLiteral("%1 %2 %3 requestId=%4 code=%5")
                                              .arg(status)
                                              .arg(methodText, url.toString(), *body->error.requestId,
                                                   body->error.code);
    } else {
      qCCritical(logNetwork).noquote()
          << QStringLiteral("%1 %2 %3 code=%4").arg(status).arg(methodText, url.toString(), body->error.code);
    }
    // The header's value travels on the body, which is where retryWaitOrThrow() reads it.
    body->retryAfterSeconds = retryAfter;
  }
  // Has to come before the throw below, which moves the body away.
  monitor.observeRejection(status, body ? std::optional<QString>(body->error.code) : std::nullopt, monitor.now());
  throw VornError::http(status, std::move(body));
}

// --- Utilities ---------------------------------------------------------------------------------------------------

QByteArray APIClient::userAgent() {
  // Built once, at first use, so the application's version must be set before the first request is
  // made.
  static const QByteArray agent = [] {
    const QString version = QCoreApplication::applicationVersion();
    const QString build = builtInBuildNumber();
    QByteArray text = QStringLiteral("RazoVadodo-macOS/%1 (%2; macOS %3)")
                          .arg(version.isEmpty() ? QStringLiteral("0.0") : version,
                               build.isEmpty() ? QStringLiteral("0") : build, QSysInfo::prettyProductName())
                          .toUtf8();
    // A header value is one line of visible ASCII.
    for (char& c : text) {
      // This works on UTF-8 bytes, so a character outside ASCII leaves one question mark per byte:
      // an accented letter of two bytes becomes two.
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    }
    return text;
  }();
  return agent;
}

QUrl APIClient::resolveURL(const QString& path, const QUrl& base) {
  const QUrl origin = originOf(base);
  const QUrl reference(path, QUrl::StrictMode);
  if (reference.isValid()) return origin.resolved(reference);
  // Strict parsing refuses a bare space or a lone percent sign, for example. Such text is taken as
  // a literal path: "a b%" becomes "/a b%", encoded as /a%20b%25, and a question mark in it starts
  // no query.
  QUrl appended = origin;
  appended.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path, QUrl::DecodedMode);
  return appended;
}

QString APIClient::pathSegment(QStringView identifier) {
  // An empty, "." or ".." segment would address another resource whatever its encoding ("%2E" is "." to every
  // URL parser): no identifier is spelled so.
  if (identifier.isEmpty() || identifier == u"." || identifier == u"..") {
    throw VornError::configuration(
        QStringLiteral("\"%1\" cannot stand for a resource in a request path").arg(identifier.toString()));
  }
  // Slashes are encoded too: "a/b" becomes a%2Fb and stays a single segment.
  return QString::fromLatin1(QUrl::toPercentEncoding(identifier.toString()));
}

// Reads a whole number with an optional sign. The date form of the header, like any other text,
// gives nothing.
std::optional<qint64> APIClient::retryAfterSeconds(const URLResponse& response) {
  const std::optional<QByteArray> header = response.headers.value("Retry-After");
  if (!header) return std::nullopt;
  const QByteArray text = header->trimmed();
  qsizetype pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos == text.size()) return std::nullopt;
  // Accumulated negatively so that the most negative 64-bit value parses too.
  qint64 value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Checks that the next step stays in range without computing it. With value at
    // -922337203685477580, digit 8 passes and gives exactly the minimum, while digit 9 moves the
    // bound to -922337203685477579 and is refused.
    if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
  if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
  return -value;
}

const QList<URLErrorCode>& APIClient::transientURLErrorCodes() {
  static const QList<URLErrorCode> codes{
      URLErrorCode::networkConnectionLost, URLErrorCode::notConnectedToInternet, URLErrorCode::timedOut,
      URLErrorCode::cannotConnectToHost,   URLErrorCode::cannotFindHost,         URLErrorCode::dnsLookupFailed,
      URLErrorCode::secureConnectionFailed};
  return codes;
}

// An exception_ptr can be examined only by rethrowing it. Null, and anything that is not a
// NetworkFailure, counts as lasting.
bool APIClient::isTransientTransportError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const NetworkFailure& failure) {
    return transientURLErrorCodes().contains(failure.code);
  } catch (...) {
  }
  return false;
}

// The first pause lies between 0.375 and 0.625 seconds, the second between 0.75 and 1.25.
double APIClient::transportRetryDelay(qint64 attempt) { return backoff(0.5, attempt); }

// Starts at twice the transport's base, so the first pause lies between 0.75 and 1.25 seconds.
double APIClient::httpRetryDelay(qint64 attempt) { return backoff(1.0, attempt); }

QCoro::Task<void> APIClient::retrySleep(double seconds, CancellationToken cancel) {
  assertMainThread();
  cancel.throwIfCancelled();
  // Whole nanoseconds as the pause is defined, rounded up to the timer's milliseconds; a pause beyond what a timer
  // can hold (about 24 days) is cut to that rather than wrapping around.
  constexpr double kLongestMilliseconds = std::numeric_limits<int>::max();
  const double wanted = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
  // Cutting to whole nanoseconds first keeps a tiny remainder from costing a millisecond:
  // 0.0500000000001 seconds waits 50 ms, not 51. A pause of 0.0005 seconds is rounded up to 1 ms.
  const double nanoseconds = std::trunc(std::min(wanted * 1e9, kLongestMilliseconds * 1e6));
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  timer.start(static_cast<int>(std::ceil(nanoseconds / 1e6)));
  {
    // Restarting with no delay ends the wait from the event loop, not from inside cancel().
    const CancellationToken::Registration registration = cancel.onCancel([&timer] { timer.start(0); });
    co_await &timer;
  }
  // A wait cut short ends just like a full one, so the token is asked again; without this, send()
  // would go on to another attempt.
  cancel.throwIfCancelled();
}

const QSet<QString>& APIClient::retryableServerErrorCodes() {
  // Matched exactly, case included, against the code in a decoded error body.
  static const QSet<QString> codes{QStringLiteral("PROVIDER_5XX"), QStringLiteral("PROVIDER_TIMEOUT"),
                                   QStringLiteral("INTERNAL_ERROR")};
  return codes;
}

}  // namespace vorn
