#pragma once

#include "backend/ErrorResponseBody.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <string>

namespace vorn {

// The application-wide failure of back-end work, thrown as an exception. Each kind carries what its
// handlers need: the HTTP status and error body, the wrapped failure of the transport, decoder or
// store, or the reason a session ended.
class VornError : public std::exception {
 public:
  enum class Kind {
    http,
    decoding,
    network,
    configuration,
    persistence,
    idempotentReplay,
    mfaRequired,
    rateLimited,
    legalAcceptanceRequired,
    sessionInvalidated,
    cloudflareAccessChallenge,
    notAuthenticated,
    authExpired
  };

  static VornError http(int statusCode, std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError decoding(std::exception_ptr error);
  static VornError network(std::exception_ptr error);
  static VornError configuration(QString text);
  static VornError persistence(std::exception_ptr error);
  static VornError idempotentReplay(std::optional<QByteArray> originalBody = std::nullopt);
  static VornError mfaRequired(std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError rateLimited(std::optional<qint64> retryAfterSeconds, std::optional<ErrorResponseBody> body);
  static VornError legalAcceptanceRequired(std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError sessionInvalidated(QString reason, std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError cloudflareAccessChallenge(QUrl url);
  static VornError notAuthenticated();
  static VornError authExpired();

  Kind kind() const { return m_kind; }
  int statusCode() const { return m_statusCode; }
  const std::optional<ErrorResponseBody>& body() const { return m_body; }
  // The failure a decoding, network or persistence error wraps.
  const std::exception_ptr& underlying() const { return m_underlying; }
  // The configuration text or the reason a session was invalidated.
  const QString& text() const { return m_text; }
  const std::optional<QByteArray>& originalBody() const { return m_originalBody; }
  const std::optional<qint64>& retryAfterSeconds() const { return m_retryAfterSeconds; }
  const QUrl& url() const { return m_url; }

  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  explicit VornError(Kind kind);

  Kind m_kind;
  int m_statusCode = 0;
  std::optional<ErrorResponseBody> m_body;
  std::exception_ptr m_underlying;
  QString m_text;
  std::optional<QByteArray> m_originalBody;
  std::optional<qint64> m_retryAfterSeconds;
  QUrl m_url;
  std::string m_what;
};

// A failure for a log line: a `VornError`'s text (with the status, and the transport's description for `network`),
// an OperationCancelled or another exception's own text. Holds no body, header or token.
QString describeError(const std::exception_ptr& error);

// The VornError `error` holds, if it holds one.
std::optional<VornError> vornErrorIn(const std::exception_ptr& error);

// The back end refused the request itself (an HTTP answer from 400 to 499), as opposed to failing to answer it.
bool isClientError(const std::exception_ptr& error);

// The account is not signed in or its sign-in is no longer accepted: a 401, a required second factor, an ended or
// expired session, or no stored token.
bool isAuthenticationFailure(const std::exception_ptr& error);

}  // namespace vorn
