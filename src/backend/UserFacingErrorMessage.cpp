#include "backend/UserFacingErrorMessage.h"

namespace vorn {
namespace {

const QString kCheckConnection = QStringLiteral("Check your internet connection and try again.");

QString networkFailureMessage(const NetworkFailure& failure, ErrorMessageContext context) {
  switch (failure.code) {
    // Not connected, connection lost, timed out, host not found, host refused.
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
      return kCheckConnection;
    default:
      return fallbackMessage(context);
  }
}

std::optional<QString> bodyText(const std::optional<ErrorResponseBody>& body, QString ErrorResponseBody::*field) {
  if (!body) return std::nullopt;
  return (*body).*field;
}

QString vornErrorMessage(const VornError& error, ErrorMessageContext context) {
  using Kind = VornError::Kind;
  using C = ErrorMessageContext;
  const auto code = bodyText(error.body, &ErrorResponseBody::code);
  const auto message = bodyText(error.body, &ErrorResponseBody::message);
  switch (error.kind) {
    case Kind::http:
      return backendErrorMessage(code, message, error.statusCode,
                                 error.body ? error.body->retryAfterSeconds : std::nullopt, context);
    case Kind::decoding:
    case Kind::idempotentReplay:
      return fallbackMessage(context);
    case Kind::network:
      if (error.inner) {
        if (const auto* failure = std::get_if<NetworkFailure>(&error.inner->value)) {
          return networkFailureMessage(*failure, context);
        }
      }
      return kCheckConnection;
    case Kind::configuration:
      // A cancelled sign-in reports itself this way; the sign-in screen recognises the word.
      if (error.message == QLatin1String("cancelled")) return error.message;
      if (context == C::auth) return QStringLiteral("Sign-in is not configured correctly. Please contact support.");
      return fallbackMessage(context);
    case Kind::persistence:
      if (context == C::projectLoad) {
        return QStringLiteral("Couldn't save this project. Check that the project file is still available.");
      }
      if (context == C::library) {
        return QStringLiteral("Could not update the Library. Check that the source file is still available.");
      }
      return fallbackMessage(context);
    case Kind::mfaRequired:
      return backendErrorMessage(error.body ? code : QStringLiteral("MFA_REQUIRED"), message, 401, std::nullopt,
                                 context);
    case Kind::rateLimited:
      return backendErrorMessage(error.body ? code : QStringLiteral("RATE_LIMITED"), message, 429,
                                 error.retryAfterSeconds, context);
    case Kind::legalAcceptanceRequired:
      return QStringLiteral(
          "Our Terms of Service or Privacy Policy have been updated. Please review and accept them to continue.");
    case Kind::sessionInvalidated:
      return QStringLiteral("Your session is no longer valid. Please sign in again.");
    case Kind::cloudflareAccessChallenge:
      return QStringLiteral(
          "The development backend requires a Cloudflare Access sign-in. Complete the sign-in and try again.");
    case Kind::notAuthenticated:
    case Kind::authExpired:
      return QStringLiteral("Your session expired. Please sign in again.");
  }
  return fallbackMessage(context);
}

}  // namespace

QString userFacingMessage(const CaughtError& error, ErrorMessageContext context) {
  if (const auto* vorn = std::get_if<VornError>(&error.value)) return vornErrorMessage(*vorn, context);
  if (const auto* network = std::get_if<NetworkFailure>(&error.value)) return networkFailureMessage(*network, context);
  if (std::holds_alternative<DecodingFailure>(error.value)) return fallbackMessage(context);
  const auto& described = std::get<DescribedFailure>(error.value);
  if (described.localizedDescription) {
    if (auto usable = usableText(*described.localizedDescription)) return *usable;
  }
  const QString trimmed = described.description.trimmed();
  if (!trimmed.isEmpty() && !isTechnicalText(trimmed)) return trimmed;
  return fallbackMessage(context);
}

}  // namespace vorn
