#include "backend/VornError.h"

namespace vorn {
namespace {

VornError make(VornError::Kind kind) {
  VornError error;
  error.kind = kind;
  return error;
}

VornError withBody(VornError::Kind kind, std::optional<ErrorResponseBody> body) {
  VornError error = make(kind);
  error.body = std::move(body);
  return error;
}

VornError withInner(VornError::Kind kind, CaughtError inner) {
  VornError error = make(kind);
  error.inner = std::make_shared<const CaughtError>(std::move(inner));
  return error;
}

}  // namespace

VornError VornError::http(int statusCode, std::optional<ErrorResponseBody> body) {
  VornError error = withBody(Kind::http, std::move(body));
  error.statusCode = statusCode;
  return error;
}

VornError VornError::decoding(CaughtError inner) { return withInner(Kind::decoding, std::move(inner)); }
VornError VornError::network(CaughtError inner) { return withInner(Kind::network, std::move(inner)); }
VornError VornError::persistence(CaughtError inner) { return withInner(Kind::persistence, std::move(inner)); }

VornError VornError::configuration(QString message) {
  VornError error = make(Kind::configuration);
  error.message = std::move(message);
  return error;
}

VornError VornError::idempotentReplay(std::optional<ErrorResponseBody> originalBody) {
  return withBody(Kind::idempotentReplay, std::move(originalBody));
}

VornError VornError::mfaRequired(std::optional<ErrorResponseBody> body) {
  return withBody(Kind::mfaRequired, std::move(body));
}

VornError VornError::rateLimited(std::optional<int> retryAfterSeconds, std::optional<ErrorResponseBody> body) {
  VornError error = withBody(Kind::rateLimited, std::move(body));
  error.retryAfterSeconds = retryAfterSeconds;
  return error;
}

VornError VornError::legalAcceptanceRequired(std::optional<ErrorResponseBody> body) {
  return withBody(Kind::legalAcceptanceRequired, std::move(body));
}

VornError VornError::sessionInvalidated(QString reason, std::optional<ErrorResponseBody> body) {
  VornError error = withBody(Kind::sessionInvalidated, std::move(body));
  error.message = std::move(reason);
  return error;
}

VornError VornError::cloudflareAccessChallenge(QUrl url) {
  VornError error = make(Kind::cloudflareAccessChallenge);
  error.url = std::move(url);
  return error;
}

VornError VornError::notAuthenticated() { return make(Kind::notAuthenticated); }
VornError VornError::authExpired() { return make(Kind::authExpired); }

}  // namespace vorn
