#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vorn {

// Where an authorised client gets the signed-in account's access token: the session coordinator in the
// application, a fixed token in tests.
class AccessTokenProvider {
 public:
  virtual ~AccessTokenProvider() = default;
  // The stored access token; none while nobody is signed in.
  virtual std::optional<QString> accessToken() const = 0;
};

// One caller's way to the back end: the base URL, the caller's access token (none for public endpoints) and
// the network access manager that carries the exchanges. It sends JSON, decodes JSON and turns every failure
// into a `VornError` (an error status with the back end's error body, a transport failure, an answer that does
// not decode). Main thread only; answers arrive on the main thread.
class APIClient {
 public:
  // The decoded answer, or the failure as an exception holding a `VornError`.
  struct Result {
    QJsonValue value;
    std::exception_ptr error;
    bool succeeded() const { return !error; }
  };
  using Completion = std::function<void(const Result&)>;

  static constexpr int kTimeoutMilliseconds = 60'000;

  // `network` is borrowed and must outlive the requests.
  APIClient(QNetworkAccessManager* network, QUrl baseURL, std::optional<QString> accessToken);

  // A client with the signed-in account's token. Throws VornError::notAuthenticated when no token is stored.
  static APIClient authorized(const AccessTokenProvider& tokens, QNetworkAccessManager* network, QUrl baseURL);

  const QUrl& baseURL() const { return m_baseURL; }
  const std::optional<QString>& accessToken() const { return m_accessToken; }

  // Sends `body` as JSON with POST to `path` (resolved against the base URL's origin) with "Content-Type" and
  // "Accept" "application/json" and the bearer token, and calls `done` once with the decoded answer. The returned
  // reply may be aborted: `done` then reports a transport failure. No retries and no token renewal.
  QNetworkReply* post(const QString& path, const QJsonValue& body, Completion done,
                      const QHash<QByteArray, QByteArray>& headers = {}) const;

  // The endpoint `path` on the origin (scheme, host, port) of `base`; a query in `path` is kept.
  static QUrl resolveURL(const QString& path, const QUrl& base);
  // "VornStudio/<application version>", "dev" standing in for an unset version.
  static QByteArray userAgent();
  // The outcome of an exchange from what came back: an HTTP status outside 200–299 is VornError::http with the
  // error body when it decodes and the Retry-After seconds; no status is a transport failure
  // (VornError::network); a body that is not JSON is VornError::decoding.
  static Result interpret(std::optional<int> httpStatus, const QByteArray& body, const QByteArray& retryAfter,
                          QNetworkReply::NetworkError transportError, const QString& transportDescription);

 private:
  QPointer<QNetworkAccessManager> m_network;
  QUrl m_baseURL;
  std::optional<QString> m_accessToken;
};

}  // namespace vorn
