#include "backend/UserFacingErrorMessage.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using C = ErrorMessageContext;

ErrorResponseBody body(const char* code, const char* message = "") {
  return {QString::fromUtf8(code), QString::fromUtf8(message), std::nullopt};
}

TEST(UserFacingErrorMessage, EveryKindOfCaughtErrorGetsAPlainSentence) {
  const QString connection = QStringLiteral("Check your internet connection and try again.");
  const QString expired = QStringLiteral("Your session expired. Please sign in again.");
  const struct {
    const char* name;
    CaughtError error;
    C context;
    QString expected;
  } cases[] = {
      {"http with body", VornError::http(404, body("NOT_FOUND")), C::projectLoad, QStringLiteral("Project not found.")},
      {"http without body", VornError::http(503), C::billing, QStringLiteral("Could not refresh billing status.")},
      {"http retry delay from the body", VornError::http(429, ErrorResponseBody{{}, {}, 12}), C::general,
       QStringLiteral("Too many requests. Try again in 12 seconds.")},
      {"mfa without body", VornError::mfaRequired(), C::auth, expired},
      {"rate limited by a forbidden code", VornError::rateLimited(30, body("FORBIDDEN")), C::general,
       QStringLiteral("You don't have access to this feature.")},
      {"rate limited without body", VornError::rateLimited(5), C::general,
       QStringLiteral("Too many requests. Try again in 5 seconds.")},
      {"cancelled sign-in", VornError::configuration(QStringLiteral("cancelled")), C::auth,
       QStringLiteral("cancelled")},
      {"misconfigured sign-in", VornError::configuration(QStringLiteral("no client id")), C::auth,
       QStringLiteral("Sign-in is not configured correctly. Please contact support.")},
      {"misconfigured elsewhere", VornError::configuration(QStringLiteral("no client id")), C::export_,
       QStringLiteral("Export failed. Please try again.")},
      {"save failed", VornError::persistence(DescribedFailure{{}, QStringLiteral("disk full")}), C::projectLoad,
       QStringLiteral("Couldn't save this project. Check that the project file is still available.")},
      {"library write failed", VornError::persistence(DescribedFailure{{}, QStringLiteral("gone")}), C::library,
       QStringLiteral("Could not update the Library. Check that the source file is still available.")},
      {"decoding", VornError::decoding(DecodingFailure{QStringLiteral("bad JSON")}), C::account,
       QStringLiteral("Account request failed. Please try again.")},
      {"replay", VornError::idempotentReplay(body("X")), C::generation,
       QStringLiteral("Generation failed. Please try again.")},
      {"network timed out", VornError::network(NetworkFailure{QNetworkReply::TimeoutError, {}}), C::general,
       connection},
      {"network with another code", VornError::network(NetworkFailure{QNetworkReply::SslHandshakeFailedError, {}}),
       C::auth, QStringLiteral("Authentication failed. Please try again.")},
      {"network without a reply error", VornError::network(DescribedFailure{{}, QStringLiteral("?")}), C::general,
       connection},
      {"legal", VornError::legalAcceptanceRequired(), C::auth,
       QStringLiteral("Our Terms of Service or Privacy Policy have been updated. Please review and accept them to "
                      "continue.")},
      {"session invalidated", VornError::sessionInvalidated(QStringLiteral("revoked")), C::auth,
       QStringLiteral("Your session is no longer valid. Please sign in again.")},
      {"cloudflare", VornError::cloudflareAccessChallenge(QUrl(QStringLiteral("https://dev.invalid"))), C::auth,
       QStringLiteral("The development backend requires a Cloudflare Access sign-in. Complete the sign-in and try "
                      "again.")},
      {"not authenticated", VornError::notAuthenticated(), C::library, expired},
      {"auth expired", VornError::authExpired(), C::library, expired},
      {"bare host not found", NetworkFailure{QNetworkReply::HostNotFoundError, {}}, C::general, connection},
      {"bare decoding", DecodingFailure{QStringLiteral("x")}, C::creditHistory,
       QStringLiteral("Could not load credit history.")},
      {"usable localized description", DescribedFailure{QStringLiteral(" The disk is full. "), QStringLiteral("E")},
       C::export_, QStringLiteral("The disk is full.")},
      {"technical localized, plain description",
       DescribedFailure{QStringLiteral("Error Domain=X"), QStringLiteral("Drive unplugged")}, C::export_,
       QStringLiteral("Drive unplugged")},
      {"nothing usable", DescribedFailure{{}, QStringLiteral("std::runtime_error")}, C::export_,
       QStringLiteral("Export failed. Please try again.")},
  };
  for (const auto& c : cases) EXPECT_EQ(userFacingMessage(c.error, c.context), c.expected) << c.name;
}

}  // namespace
}  // namespace vorn
