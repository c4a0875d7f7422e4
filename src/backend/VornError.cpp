/*
 * Builds back-end error values and later reads them back out of a std::exception_ptr. Each factory
 * starts from the private constructor, which sets the kind and its fixed sentence, and then fills
 * just the fields that kind uses; the rest keep their defaults, such as a status of 0. The
 * functions that take an exception_ptr go the other way: they rethrow the held exception to learn
 * its type, and the two yes-or-no tests do so through vornErrorIn. The factories return the error
 * and leave throwing it to the caller.
 */
#include "backend/VornError.h"

#include "backend/CaughtErrors.h"
#include "platform/network/NetworkFailure.h"

#include <utility>

namespace vorn {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The return after it serves a value outside the enumeration.
const char* vornErrorKindText(VornError::Kind kind) {
  switch (kind) {
    case VornError::Kind::http:
      return "The back end answered with an error status";
    case VornError::Kind::decoding:
      return "The back end's answer could not be decoded";
    case VornError::Kind::network:
      return "The back end could not be reached";
    case VornError::Kind::configuration:
      return "The back-end client is not configured";
    case VornError::Kind::persistence:
      return "Could not store account data";
    case VornError::Kind::idempotentReplay:
      return "The request was already made";
    case VornError::Kind::mfaRequired:
      return "A second sign-in factor is required";
    case VornError::Kind::rateLimited:
      return "Too many requests";
    case VornError::Kind::legalAcceptanceRequired:
      return "The terms must be accepted";
    case VornError::Kind::sessionInvalidated:
      return "The session was ended";
    case VornError::Kind::cloudflareAccessChallenge:
      return "The back end asked for an access challenge";
    case VornError::Kind::notAuthenticated:
      return "Not signed in";
    case VornError::Kind::authExpired:
      return "The sign-in expired";
  }
  return "Back-end error";
}

}  // namespace

VornError::VornError(Kind kind) : m_kind(kind), m_what(vornErrorKindText(kind)) {}

VornError VornError::http(int statusCode, std::optional<ErrorResponseBody> body) {
  VornError error(Kind::http);
  error.m_statusCode = statusCode;
  error.m_body = std::move(body);
  // The status goes into the text as well as the field, so a 404 reads "The back end answered with
  // an error status 404" in a log.
  error.m_what.append(1, ' ').append(std::to_string(statusCode));
  return error;
}

VornError VornError::decoding(std::exception_ptr underlying) {
  VornError error(Kind::decoding);
  error.m_underlying = std::move(underlying);
  return error;
}

VornError VornError::network(std::exception_ptr underlying) {
  VornError error(Kind::network);
  // An answer that came but was refused is no back end out of reach: the text says what was wrong with it.
  if (underlying) {
    try {
      // Rethrowing is the portable way to see what an exception_ptr holds. The pointer is tested
      // first because rethrowing a null one is undefined, and it stays usable afterwards, so it
      // can still be moved into the error below.
      std::rethrow_exception(underlying);
    } catch (const NetworkFailure& failure) {
      if (failure.code == URLErrorCode::dataLengthExceedsMaximum) {
        error.m_what = "The back end's answer was longer than this request takes";
      } else if (failure.code == URLErrorCode::cannotDecodeContentData) {
        error.m_what = "The back end's answer could not be decompressed";
      }
    } catch (...) {
    }
  }
  error.m_underlying = std::move(underlying);
  return error;
}

VornError VornError::configuration(QString text) {
  VornError error(Kind::configuration);
  // The text is copied into m_what before the move on the next line empties it; swapping the two
  // would lose it from the log line. The bare text stays in m_text, where handlers can compare it
  // without the fixed prefix.
  error.m_what += ": " + text.toStdString();
  error.m_text = std::move(text);
  return error;
}

VornError VornError::persistence(std::exception_ptr underlying) {
  VornError error(Kind::persistence);
  error.m_underlying = std::move(underlying);
  return error;
}

VornError VornError::idempotentReplay(std::optional<QByteArray> originalBody) {
  VornError error(Kind::idempotentReplay);
  error.m_originalBody = std::move(originalBody);
  return error;
}

VornError VornError::mfaRequired(std::optional<ErrorResponseBody> body) {
  VornError error(Kind::mfaRequired);
  error.m_body = std::move(body);
  return error;
}

VornError VornError::rateLimited(std::optional<qint64> retryAfterSeconds, std::optional<ErrorResponseBody> body) {
  VornError error(Kind::rateLimited);
  error.m_retryAfterSeconds = retryAfterSeconds;
  error.m_body = std::move(body);
  return error;
}

VornError VornError::legalAcceptanceRequired(std::optional<ErrorResponseBody> body) {
  VornError error(Kind::legalAcceptanceRequired);
  error.m_body = std::move(body);
  return error;
}

VornError VornError::sessionInvalidated(QString reason, std::optional<ErrorResponseBody> body) {
  VornError error(Kind::sessionInvalidated);
  // As in configuration, the reason has to be read before it is moved away.
  error.m_what += ": " + reason.toStdString();
  error.m_text = std::move(reason);
  error.m_body = std::move(body);
  return error;
}

VornError VornError::cloudflareAccessChallenge(QUrl url) {
  VornError error(Kind::cloudflareAccessChallenge);
  error.m_url = std::move(url);
  return error;
}

VornError VornError::notAuthenticated() { return VornError(Kind::notAuthenticated); }

VornError VornError::authExpired() { return VornError(Kind::authExpired); }

QString describeError(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("no error");
  try {
    // Handlers are tried in order, so VornError has to come before std::exception, its base;
    // otherwise the wrapped cause below would never be added.
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    QString text = QString::fromStdString(vornError.what());
    // Recursion adds the cause in brackets, and a cause that wraps another nests further. A
    // persistence error around a std::runtime_error("disk full") gives "Could not store account
    // data (disk full)".
    if (vornError.underlying()) text += QStringLiteral(" (%1)").arg(describeError(vornError.underlying()));
    return text;
  } catch (const NetworkFailure& failure) {
    // These two are answers refused for what they held, named by that rather than by a transport code.
    if ((failure.code == URLErrorCode::dataLengthExceedsMaximum ||
         failure.code == URLErrorCode::cannotDecodeContentData) &&
        !failure.description.isEmpty()) {
      return failure.description;
    }
    return QStringLiteral("network failure %1: %2").arg(static_cast<int>(failure.code)).arg(failure.description);
  } catch (const DecodingFailure& failure) {
    return failure.description;
  } catch (const DescribedFailure& failure) {
    return failure.description;
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

std::optional<VornError> vornErrorIn(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const VornError& caught) {
    // Returns a copy, which stays valid after the caught exception is gone. Just the outermost
    // error is looked at: a VornError wrapped inside another exception is not searched for.
    return caught;
  } catch (...) {
  }
  return std::nullopt;
}

bool isClientError(const std::exception_ptr& error) {
  const std::optional<VornError> vornError = vornErrorIn(error);
  // The kind is tested as well as the range, because kinds such as rateLimited or mfaRequired
  // leave the status at 0 and so do not count here. An http error of 404 gives true, one of 500
  // gives false.
  return vornError && vornError->kind() == VornError::Kind::http && vornError->statusCode() >= 400 &&
         vornError->statusCode() <= 499;
}

bool isAuthenticationFailure(const std::exception_ptr& error) {
  const std::optional<VornError> vornError = vornErrorIn(error);
  if (!vornError) return false;
  switch (vornError->kind()) {
    // Among plain HTTP answers 401 alone counts; a 403 refuses the request without saying that the
    // sign-in is bad.
    case VornError::Kind::http: return vornError->statusCode() == 401;
    case VornError::Kind::mfaRequired:
    case VornError::Kind::sessionInvalidated:
    case VornError::Kind::notAuthenticated:
    case VornError::Kind::authExpired: return true;
    default: return false;
  }
}

}  // namespace vorn
