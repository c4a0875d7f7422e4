/*
 * Chooses the sentence shown to a person for a caught exception. userFacingMessage() rethrows it
 * and sends each known type to its own helper; the context decides the fallback and the wording of
 * some cases. Text taken from an exception's description is shown only if it isn't empty or
 * technical; otherwise the context's fallback is used.
 */
#include "backend/UserFacingErrorMessage.h"

#include "backend/CaughtErrors.h"
#include "backend/VornError.h"

namespace vorn {
namespace {

const QString kCheckConnection = QStringLiteral("Check your internet connection and try again.");

// Only failures to reach the server advise checking the connection; other codes get the context's
// fallback.
QString networkFailureMessage(const NetworkFailure& failure, ErrorMessageContext context) {
  switch (failure.code) {
    case URLErrorCode::notConnectedToInternet:
    case URLErrorCode::networkConnectionLost:
    case URLErrorCode::timedOut:
    case URLErrorCode::cannotFindHost:
    case URLErrorCode::cannotConnectToHost:
      return kCheckConnection;
    default:
      return fallbackMessage(context);
  }
}

// The member pointer selects which text of the error detail is read, so code and message share one
// null check.
std::optional<QString> bodyText(const std::optional<ErrorResponseBody>& body,
                                QString ErrorResponseBody::Detail::*field) {
  if (!body) return std::nullopt;
  return body->error.*field;
}

// The network failure a wrapped error carries, if that is what it carries.
std::optional<NetworkFailure> networkFailureIn(const std::exception_ptr& inner) {
  // Other exception types are swallowed here, and the caller sees them as no network failure.
  if (!inner) return std::nullopt;
  try {
    std::rethrow_exception(inner);
  } catch (const NetworkFailure& failure) {
    return failure;
  } catch (...) {
  }
  return std::nullopt;
}

QString describedMessage(const std::optional<QString>& localized, const QString& description,
                         ErrorMessageContext context) {
  // A localized text that is present but unusable doesn't end the search: the plain description is
  // tried next, then the fallback.
  if (localized) {
    if (auto usable = usableText(*localized)) return *usable;
  }
  const QString trimmed = description.trimmed();
  if (!trimmed.isEmpty() && !isTechnicalText(trimmed)) return trimmed;
  return fallbackMessage(context);
}

QString vornErrorMessage(const VornError& error, ErrorMessageContext context) {
  using Kind = VornError::Kind;
  using C = ErrorMessageContext;
  const auto code = bodyText(error.body(), &ErrorResponseBody::Detail::code);
  const auto message = bodyText(error.body(), &ErrorResponseBody::Detail::message);
  switch (error.kind()) {
    case Kind::http:
      // Here the status and the retry delay come from the answer itself; the MFA and rate-limit
      // cases below pass a fixed status instead.
      return backendErrorMessage(code, message, error.statusCode(),
                                 error.body() ? error.body()->retryAfterSeconds : std::nullopt, context);
    case Kind::decoding:
    case Kind::idempotentReplay:
      return fallbackMessage(context);
    case Kind::network:
      if (const auto failure = networkFailureIn(error.underlying())) return networkFailureMessage(*failure, context);
      // A network error without a recognisable cause inside is still treated as a connection
      // problem.
      return kCheckConnection;
    case Kind::configuration:
      // A cancelled sign-in reports itself this way; the sign-in screen recognises the word.
      if (error.text() == QLatin1String("cancelled")) return error.text();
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
      // A body's own code wins; without a body the fixed code stands in, so the message is still
      // chosen as for a 401 asking for MFA.
      return backendErrorMessage(error.body() ? code : QStringLiteral("MFA_REQUIRED"), message, 401, std::nullopt,
                                 context);
    case Kind::rateLimited:
      // The delay comes from the error rather than its body, so it is passed on even when there is
      // no body.
      return backendErrorMessage(error.body() ? code : QStringLiteral("RATE_LIMITED"), message, 429,
                                 error.retryAfterSeconds(), context);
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

// Returns a message for any input: a null pointer and an exception of unknown type both give the
// fallback.
QString userFacingMessage(const std::exception_ptr& error, ErrorMessageContext context) {
  if (!error) return fallbackMessage(context);
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    return vornErrorMessage(vornError, context);
  } catch (const NetworkFailure& failure) {
    return networkFailureMessage(failure, context);
  } catch (const DecodingFailure&) {
    return fallbackMessage(context);
  } catch (const DescribedFailure& failure) {
    return describedMessage(failure.localizedDescription, failure.description, context);
  } catch (const std::exception& other) {
    return describedMessage(std::nullopt, QString::fromUtf8(other.what()), context);
  } catch (...) {
  }
  return fallbackMessage(context);
}

}  // namespace vorn
