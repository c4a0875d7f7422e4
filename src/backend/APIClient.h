#pragma once

#include "backend/APIClientTransport.h"
#include "backend/APIEnvironment.h"
#include "backend/BackendDecoder.h"
#include "backend/EmptyResponse.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "backend/VornError.h"
#include "model/JsonCoding.h"
#include "platform/CancellationToken.h"
#include "platform/network/HTTPHeaderFields.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/URLRequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vorn {

// Where an authorised client gets the signed-in account's access token: the session coordinator in the
// application, a fixed token in tests.
class AccessTokenProvider {
 public:
  virtual ~AccessTokenProvider() = default;
  // The stored access token; none while nobody is signed in.
  virtual std::optional<QString> accessToken() const = 0;
};

// A request body whose encoding would hold the main thread up (a project's whole file list, its document): the type
// says so with `static constexpr bool kEncodedInBackground = true;`, and its requests encode it on another thread.
template <typename Body>
concept EncodedInBackground = Body::kEncodedInBackground;

// The one way to the back end. Every call goes through an `APIClient` value: which back end (`env`), the caller's
// access token (none before sign-in), an optional action that renews it, the transport that performs the HTTP
// exchanges and the process-wide entitlements monitor that sees every answer. The value is copied freely and never
// changed by a request.
//
// A caller awaits a method wrapper and gets the decoded record or one thrown `VornError`:
//     const UserDTO me = co_await client.get<UserDTO>(QStringLiteral("/v1/me"));
// Wrappers: get, post, patch, put (a JSON body, or raw bytes with their content type), deleteResource (a JSON body,
// or none). Each hands its request to the send, which runs up to three attempts:
//  - one attempt builds the request (makeRequest: the path resolved against the environment's origin, "Content-Type"
//    as given also without a body, "Accept" "application/json", the user agent, "Authorization" "Bearer <token>"
//    when there is a token, then the caller's headers, which replace fixed ones of the same name), calls the
//    transport and reads the answer (handleResponse: the entitlements monitor sees every HTTP answer; a status
//    outside 200–299 is `http` with the back end's error body and its "Retry-After"; a success whose body is an
//    error body with "IDEMPOTENT_REPLAY" is `idempotentReplay`; a body that does not decode is `decoding`; a
//    transport failure is `network`);
//  - between attempts the send waits, through the client's sleeper: after a transient transport failure 0.5 s,
//    then 1 s (±25 %); after a 429 the server's "Retry-After" when above zero, else 1 s, then 2 s (±25 %), and the
//    same for an error body whose code is in retryableServerErrorCodes(). A 429 that outlasts the attempts, or one
//    that asks for more than 60 s, is `rateLimited`.
// Around the send, the one 401 rule: on a client with a refresh action, a 401 with the code "MFA_REQUIRED" is
// `mfaRequired`, any other 401 renews the token once and repeats the request once with it; without a refresh action
// the 401 comes back unchanged.
//
// The bearer token never leaves the environment's origin: a path that resolves to another scheme, host or port is
// refused as `configuration` before anything is sent. Identifiers that go into a path go through pathSegment().
// Cancelling the client's token ends every wait of its requests (exchange, retry pause, renewal).
//
// Main thread: requests start there and every step resumes there. Diagnostics go to the "network" log category and
// never hold a token, a body or a header value.
class APIClient {
 public:
  using RefreshAccessToken = std::function<QCoro::Task<QString>()>;
  // Waits `seconds` (negative counts as 0) unless the token is cancelled, which throws OperationCancelled.
  using RetrySleeper = std::function<QCoro::Task<void>(double seconds, CancellationToken cancel)>;

  // The six values of one request, the same on every attempt and on the repeat after a renewal (but the token).
  struct RequestParameters {
    QByteArray method;
    // Relative to the environment's origin, beginning with "/", possibly with an already encoded query.
    QString path;
    std::optional<QByteArray> body;
    HTTPHeaderFields headers;
    std::optional<QString> token;
    QByteArray contentType = "application/json";
  };

  static constexpr int kMaxAttempts = 3;
  static constexpr std::chrono::milliseconds kTimeout = URLRequest::kDefaultTimeout;
  // The longest "Retry-After" the send waits out; a longer one ends the send as `rateLimited` at once.
  static constexpr qint64 kMaxRetryAfterSeconds = 60;

  APIClient(APIEnvironment env, std::optional<QString> token, std::shared_ptr<APIClientTransport> transport,
            RefreshAccessToken refreshAccessToken = {},
            std::shared_ptr<EntitlementsChangeMonitor> entitlementsMonitor = EntitlementsChangeMonitor::shared());

  // A client with the signed-in account's token. Throws VornError::notAuthenticated when no token is stored.
  static APIClient authorized(const AccessTokenProvider& tokens, APIEnvironment env,
                              std::shared_ptr<APIClientTransport> transport = URLSessionTransport::shared());

  APIEnvironment env;
  std::optional<QString> token;
  RefreshAccessToken refreshAccessToken;
  std::shared_ptr<APIClientTransport> transport;
  std::shared_ptr<EntitlementsChangeMonitor> entitlementsMonitor;
  // retrySleep unless a test counts the waits instead.
  RetrySleeper sleep = &APIClient::retrySleep;
  // The longest answer body the requests made with this value take (a longer one fails as a network failure,
  // dataLengthExceedsMaximum); absent, the URL session's default for answers held in memory, far above any JSON
  // answer but a project's head.
  std::optional<qint64> maxAnswerBytes;
  // Observed by every wait of every request made with this value. Unless its maker gives one, the token of the
  // requests in flight (see endRequestsInFlight); once that is cancelled, by whomever, clients made afterwards
  // observe a fresh one.
  CancellationToken cancellation;

  // Cancels every request made with the default token, whatever waits it is in (the exchange, a retry's pause);
  // clients made afterwards observe a fresh one. For an application going away: its requests end with it instead of
  // going on, and retrying, for state that no longer exists. Main thread.
  static void endRequestsInFlight();

  // --- Method wrappers -----------------------------------------------------------------------------------------

  template <BackendDecodable T>
  QCoro::Task<T> get(const QString& path) const {
    return decoded<T>(requestBody(*this, {"GET", path, std::nullopt, {}, token}));
  }
  template <BackendDecodable T, typename Body>
  QCoro::Task<T> post(const QString& path, const Body& body, const HTTPHeaderFields& headers = {}) const {
    return jsonRequest<T, Body>(*this, "POST", path, body, headers);
  }
  template <BackendDecodable T, typename Body>
  QCoro::Task<T> patch(const QString& path, const Body& body, const HTTPHeaderFields& headers = {}) const {
    return jsonRequest<T, Body>(*this, "PATCH", path, body, headers);
  }
  template <BackendDecodable T, typename Body>
  QCoro::Task<T> put(const QString& path, const Body& body, const HTTPHeaderFields& headers = {}) const {
    return jsonRequest<T, Body>(*this, "PUT", path, body, headers);
  }
  // The bytes as they are, with their own content type; the answer is read as EmptyResponse.
  QCoro::Task<void> put(const QString& path, const QByteArray& data, const QByteArray& contentType,
                        const HTTPHeaderFields& headers = {}) const;
  template <BackendDecodable T, typename Body>
  QCoro::Task<T> deleteResource(const QString& path, const Body& body, const HTTPHeaderFields& headers = {}) const {
    return jsonRequest<T, Body>(*this, "DELETE", path, body, headers);
  }
  // A DELETE with no body; the answer is read as EmptyResponse.
  QCoro::Task<void> deleteResource(const QString& path) const;

  // --- Event streams ---------------------------------------------------------------------------------------------

  // The GET that opens the server-sent event stream at `path`: resolved against the environment's origin, 60 s idle
  // time-out, "Accept" "text/event-stream", "Cache-Control" "no-cache", the user agent, "Authorization" when the
  // client has a token and "Last-Event-ID" when `lastEventID` is given; no "Content-Type", no body. Throws
  // VornError::configuration when the path leads away from the origin, as every request does.
  URLRequest eventStreamRequest(const QString& path, std::optional<qint64> lastEventID = std::nullopt) const;
  // This client with a newly renewed token, for a stream refused with 401: the refresh action's token in a copy,
  // this value unchanged. Throws VornError::notAuthenticated when the client has no refresh action, else what the
  // renewal throws.
  QCoro::Task<APIClient> refreshingToken() const;

  // --- The pipeline, for the wrappers and for tests ------------------------------------------------------------

  // Up to three attempts of one request and its retry waits; the body of the accepted answer. No renewal.
  static QCoro::Task<QByteArray> send(APIClient client, RequestParameters parameters);
  // send() with the one 401 rule around it.
  static QCoro::Task<QByteArray> requestBody(APIClient client, RequestParameters parameters);
  // The request of one attempt. Throws VornError::configuration when the environment has no usable origin or the
  // path leaves it.
  URLRequest makeRequest(const RequestParameters& parameters) const;
  // The outcome of one exchange that came back: the body to decode, or the `VornError` the answer stands for
  // (`network` with badServerResponse for an answer that is not HTTP).
  static QByteArray handleResponse(const URLDataResult& result, QByteArrayView method, const QUrl& url,
                                   EntitlementsChangeMonitor& monitor);
  // The answer as T; a failure is VornError::decoding with the decoder's error. An EmptyResponse is not decoded
  // from an empty body.
  template <BackendDecodable T>
  static T decodeResponse(const QByteArray& body) {
    if constexpr (std::is_same_v<T, EmptyResponse>) {
      if (body.isEmpty()) return EmptyResponse{};
    }
    try {
      return decodeBackendJson<T>(body);
    } catch (...) {
      throw VornError::decoding(std::current_exception());
    }
  }

  // --- Request utilities ---------------------------------------------------------------------------------------

  // "RazoVadodo-macOS/<version> (<build>; macOS <system version>)": the application version ("0.0" when unset), the
  // VORN_BUILD_NUMBER cache setting ("0" when empty) and the system's product name. The back end reads this form,
  // so it keeps the platform word it was defined with. Made once per process.
  static QByteArray userAgent();
  // The endpoint `path` (an RFC 3986 reference, possibly with a query) resolved against the origin of `base`; a
  // path that is no URL reference is appended to the origin as one path.
  static QUrl resolveURL(const QString& path, const QUrl& base);
  // One identifier as one path segment: percent-encoded, so "/", "?" and "#" stay inside it. Throws
  // VornError::configuration for "", "." and "..", which no encoding keeps from addressing another resource.
  static QString pathSegment(QStringView identifier);
  // The "Retry-After" header in whole seconds: an optionally signed decimal integer within 64 bits after trimming;
  // anything else (an HTTP date, a fraction, no header) is none. Zero and negative values are returned as they are.
  static std::optional<qint64> retryAfterSeconds(const URLResponse& response);
  // A transport failure worth retrying: a NetworkFailure whose code is one of transientURLErrorCodes().
  static bool isTransientTransportError(const std::exception_ptr& error);
  static const QList<URLErrorCode>& transientURLErrorCodes();
  // max(0.5 × 2^max(attempt − 1, 0) × j, 0.05) seconds, j uniform on [0.75, 1.25].
  static double transportRetryDelay(qint64 attempt);
  // max(2^max(attempt − 1, 0) × j, 0.05) seconds: the pause before repeating a refused request.
  static double httpRetryDelay(qint64 attempt);
  // The default sleeper: a main-thread timer.
  static QCoro::Task<void> retrySleep(double seconds, CancellationToken cancel);
  // "PROVIDER_5XX", "PROVIDER_TIMEOUT", "INTERNAL_ERROR".
  static const QSet<QString>& retryableServerErrorCodes();

 private:
  // One request, its headers aside; the body of the accepted answer.
  static QCoro::Task<QByteArray> attempt(APIClient client, RequestParameters parameters);

  // The coroutines here and in APIClient.cpp await only named tasks: GCC 12 can destroy a temporary of a co_await
  // expression twice when the expression suspends.
  template <typename T>
  static QCoro::Task<T> decoded(QCoro::Task<QByteArray> body) {
    const QByteArray bytes = co_await body;
    co_return decodeResponse<T>(bytes);
  }

  template <typename Body>
  static QByteArray encodeBody(const Body& body) {
    QJsonValue json;
    if constexpr (std::is_convertible_v<Body, QJsonValue>) {
      json = QJsonValue(body);
    } else if constexpr (requires { JsonCoding<Body>::write(body, JsonPathNode()); }) {
      json = encodeJson(body);
    } else {
      json = body.toJson();
    }
    if (json.isArray()) return QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    if (json.isObject()) return QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    // A lone value: Qt writes only objects and arrays, so it is written as a one-element array and unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
  }

  // Runs `encode` on the global thread pool; what it throws comes back as it was thrown.
  static QCoro::Task<QByteArray> encodedInBackground(std::function<QByteArray()> encode);

  template <typename T, typename Body>
  static QCoro::Task<T> jsonRequest(APIClient client, QByteArray method, QString path, Body body,
                                    HTTPHeaderFields headers) {
    // Encoded once: both sends of the 401 rule carry the same bytes. An encoding failure sends nothing.
    QByteArray encoded;
    if constexpr (EncodedInBackground<Body>) {
      QCoro::Task<QByteArray> encoding = encodedInBackground([body] { return encodeBody(body); });
      encoded = co_await encoding;
    } else {
      encoded = encodeBody(body);
    }
    RequestParameters parameters{std::move(method), std::move(path), std::move(encoded), std::move(headers),
                                 client.token};
    QCoro::Task<QByteArray> request = requestBody(std::move(client), std::move(parameters));
    const QByteArray answer = co_await request;
    co_return decodeResponse<T>(answer);
  }
};

}  // namespace vorn
