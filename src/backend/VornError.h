#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace vorn {

// The error body the back end sends with a failed request.
struct ErrorResponseBody {
  QString code;
  QString message;
  std::optional<int> retryAfterSeconds;

  friend bool operator==(const ErrorResponseBody&, const ErrorResponseBody&) = default;
};

// A request that failed in the network layer, with the reply's error code.
struct NetworkFailure {
  QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
  QString description;
};

// A response or file whose content could not be decoded.
struct DecodingFailure {
  QString description;
};

// Any other error: the sentence it carries for users, if any, and its raw description.
struct DescribedFailure {
  std::optional<QString> localizedDescription;
  QString description;
};

struct CaughtError;

// The application's own error for back-end and account work.
struct VornError {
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
    authExpired,
  };

  Kind kind = Kind::notAuthenticated;
  // http: the status.
  int statusCode = 0;
  // http, idempotentReplay (the original body), mfaRequired, rateLimited, legalAcceptanceRequired,
  // sessionInvalidated.
  std::optional<ErrorResponseBody> body;
  // decoding, network, persistence: what failed underneath.
  std::shared_ptr<const CaughtError> inner;
  // configuration: the message; sessionInvalidated: the reason.
  QString message;
  // rateLimited.
  std::optional<int> retryAfterSeconds;
  // cloudflareAccessChallenge.
  QUrl url;

  static VornError http(int statusCode, std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError decoding(CaughtError inner);
  static VornError network(CaughtError inner);
  static VornError configuration(QString message);
  static VornError persistence(CaughtError inner);
  static VornError idempotentReplay(std::optional<ErrorResponseBody> originalBody = std::nullopt);
  static VornError mfaRequired(std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError rateLimited(std::optional<int> retryAfterSeconds,
                               std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError legalAcceptanceRequired(std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError sessionInvalidated(QString reason, std::optional<ErrorResponseBody> body = std::nullopt);
  static VornError cloudflareAccessChallenge(QUrl url);
  static VornError notAuthenticated();
  static VornError authExpired();
};

// An error as a caller caught it, of whichever kind.
struct CaughtError {
  std::variant<VornError, NetworkFailure, DecodingFailure, DescribedFailure> value;

  CaughtError(VornError error) : value(std::move(error)) {}
  CaughtError(NetworkFailure error) : value(std::move(error)) {}
  CaughtError(DecodingFailure error) : value(std::move(error)) {}
  CaughtError(DescribedFailure error) : value(std::move(error)) {}
};

}  // namespace vorn
