/*
 * Passes captured exceptions, each paired with the context it arose in, to userFacingMessage and
 * compares the sentence that comes back. The helpers body() and thrown() build the inputs, and
 * thrown() also supplies the cause held inside another error. The table shows an order of choice:
 * a reason the error itself carries comes first, and the context's general sentence is the last
 * resort. The text of a wrapped cause, such as "disk full" or "bad JSON", does not reach the user
 * in these rows.
 */
#include "backend/UserFacingErrorMessage.h"

#include "backend/CaughtErrors.h"
#include "backend/VornError.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using C = ErrorMessageContext;

// Builds a back-end error body from a code and, if given, a message. The last nullopt leaves out
// the retry delay, which the 429 row sets itself by writing ErrorResponseBody{{}, 12}.
ErrorResponseBody body(const char* code, const char* message = "") {
  return {{QString::fromUtf8(code), QString::fromUtf8(message), std::nullopt, std::nullopt}, std::nullopt};
}

// Captures an error without a throw statement. It is a template because make_exception_ptr stores
// the static type of its argument; through a base class parameter the concrete type would be
// sliced away and could not be caught again.
template <typename Error>
std::exception_ptr thrown(Error error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(UserFacingErrorMessage, EveryKindOfCaughtErrorGetsAPlainSentence) {
  // Expected for a timeout, an unknown host and a network error whose cause holds no reply code. A
  // failed TLS handshake is a network error too, yet it gets the context's sentence instead.
  const QString connection = QStringLiteral("Check your internet connection and try again.");
  // Shared by three kinds of error: a challenge without a body, a missing sign-in and an expired
  // one. The context makes no difference between the library rows and the sign-in row.
  const QString expired = QStringLiteral("Your session expired. Please sign in again.");
  const struct {
    const char* name;
    // The error travels as an exception_ptr, so the function under test has to recover the type by
    // itself. In the row that is rate limited with a FORBIDDEN body, the code in the body wins
    // over the delay of 30 seconds.
    std::exception_ptr error;
    // The same kind of error reads differently by context: a persistence error speaks of saving
    // the project under projectLoad and of updating the Library under library. A configuration
    // error names sign-in under auth, but under export_ becomes the general export sentence.
    C context;
    // For a DescribedFailure the localized text is tried first and trimmed, then the plain
    // description, then the context's sentence. "Error Domain=X" is passed over as technical, so
    // "Drive unplugged" is shown; "std::runtime_error" is passed over too, which leaves "Export
    // failed. Please try again."
    QString expected;
  } cases[] = {
      {"http with body", thrown(VornError::http(404, body("NOT_FOUND"))), C::projectLoad, QStringLiteral("Project not found.")},
      {"http without body", thrown(VornError::http(503)), C::billing, QStringLiteral("Could not refresh billing status.")},
      {"http retry delay from the body", thrown(VornError::http(429, ErrorResponseBody{{}, 12})), C::general,
       QStringLiteral("Too many requests. Try again in 12 seconds.")},
      {"mfa without body", thrown(VornError::mfaRequired()), C::auth, expired},
      {"rate limited by a forbidden code", thrown(VornError::rateLimited(30, body("FORBIDDEN"))), C::general,
       QStringLiteral("You don't have access to this feature.")},
      {"rate limited without body", thrown(VornError::rateLimited(5, std::nullopt)), C::general,
       QStringLiteral("Too many requests. Try again in 5 seconds.")},
      {"cancelled sign-in", thrown(VornError::configuration(QStringLiteral("cancelled"))), C::auth,
       QStringLiteral("cancelled")},
      {"misconfigured sign-in", thrown(VornError::configuration(QStringLiteral("no client id"))), C::auth,
       QStringLiteral("Sign-in is not configured correctly. Please contact support.")},
      {"misconfigured elsewhere", thrown(VornError::configuration(QStringLiteral("no client id"))), C::export_,
       QStringLiteral("Export failed. Please try again.")},
      {"save failed", thrown(VornError::persistence(thrown(DescribedFailure{{}, QStringLiteral("disk full")}))), C::projectLoad,
       QStringLiteral("Couldn't save this project. Check that the project file is still available.")},
      {"library write failed", thrown(VornError::persistence(thrown(DescribedFailure{{}, QStringLiteral("gone")}))), C::library,
       QStringLiteral("Could not update the Library. Check that the source file is still available.")},
      {"decoding", thrown(VornError::decoding(thrown(DecodingFailure{QStringLiteral("bad JSON")}))), C::account,
       QStringLiteral("Account request failed. Please try again.")},
      {"replay", thrown(VornError::idempotentReplay(QByteArray("X"))), C::generation,
       QStringLiteral("Generation failed. Please try again.")},
      {"network timed out", thrown(VornError::network(thrown(NetworkFailure{QNetworkReply::TimeoutError, {}}))), C::general,
       connection},
      {"network with another code", thrown(VornError::network(thrown(NetworkFailure{QNetworkReply::SslHandshakeFailedError, {}}))),
       C::auth, QStringLiteral("Authentication failed. Please try again.")},
      {"network without a reply error", thrown(VornError::network(thrown(DescribedFailure{{}, QStringLiteral("?")}))), C::general,
       connection},
      {"legal", thrown(VornError::legalAcceptanceRequired()), C::auth,
       QStringLiteral("Our Terms of Service or Privacy Policy have been updated. Please review and accept them to "
                      "continue.")},
      {"session invalidated", thrown(VornError::sessionInvalidated(QStringLiteral("revoked"))), C::auth,
       QStringLiteral("Your session is no longer valid. Please sign in again.")},
      {"cloudflare", thrown(VornError::cloudflareAccessChallenge(QUrl(QStringLiteral("https://dev.invalid")))), C::auth,
       QStringLiteral("The development backend requires a Cloudflare Access sign-in. Complete the sign-in and try "
                      "again.")},
      {"not authenticated", thrown(VornError::notAuthenticated()), C::library, expired},
      {"auth expired", thrown(VornError::authExpired()), C::library, expired},
      {"bare host not found", thrown(NetworkFailure{QNetworkReply::HostNotFoundError, {}}), C::general, connection},
      {"bare decoding", thrown(DecodingFailure{QStringLiteral("x")}), C::creditHistory,
       QStringLiteral("Could not load credit history.")},
      {"usable localized description", thrown(DescribedFailure{QStringLiteral(" The disk is full. "), QStringLiteral("E")}),
       C::export_, QStringLiteral("The disk is full.")},
      {"technical localized, plain description",
       thrown(DescribedFailure{QStringLiteral("Error Domain=X"), QStringLiteral("Drive unplugged")}), C::export_,
       QStringLiteral("Drive unplugged")},
      {"nothing usable", thrown(DescribedFailure{{}, QStringLiteral("std::runtime_error")}), C::export_,
       QStringLiteral("Export failed. Please try again.")},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by its
  // name.
  for (const auto& c : cases) EXPECT_EQ(userFacingMessage(c.error, c.context), c.expected) << c.name;
}

}  // namespace
}  // namespace vorn

