/*
 * Sends account requests to a fake HTTP back end and checks what arrives there: method, path, body
 * and authorization header. Three kinds of exchange are told apart: those that carry no token,
 * those that go through the session's authorised client, and a user fetch that takes its bearer
 * token as an argument. The tables hold each call as a lambda and run it on a fixture made for
 * that row, so neither tokens nor recorded requests pass from one row to the next. Whether the
 * fixture is signed in before the call is what separates the second test from the first and third.
 */
#include "backend/auth/AccountEndpoints.h"

#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/FakeBackendSession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::FakeBackend;
using Response = test::FakeHttpServer::Response;

// Endpoints over the fake back end, the authorised ones through a session of their own.
struct EndpointsFixture : test::FakeBackendSession {
  // The authorised client comes through a callback, which reads the session of this very object; a
  // copied or moved fixture would leave it pointing at the old one. The base class members env and
  // session are built before this member.
  AccountEndpoints endpoints{env, [this] { return session.authorizedClient(); }};
  // Needs at least one recorded request, as last() must not be called on an empty list.
  const test::FakeHttpServer::Request& lastRequest() const { return backend.requests().last(); }
};

// Each exchange's task as a void task, so that one table holds them all.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
  // The result is dropped, but an exception from the inner task is rethrown here and ends the
  // outer task with it. That is how the tables below still see a VornError.
  co_await task;
}

using Call = std::function<QCoro::Task<void>(const AccountEndpoints&)>;

TEST(AccountEndpoints, TheUnauthenticatedExchangesNeverSendTheStoredToken) {
  const struct {
    const char* name;
    // Takes the endpoints as an argument because the fixture they belong to is built later, inside
    // the loop.
    Call call;
    QByteArray method;
    QString path;
  } cases[] = {
      {"legal", [](const AccountEndpoints& e) { return discard(e.fetchLegalDocuments()); }, "GET", "/v1/legal"},
      {"verify e-mail", [](const AccountEndpoints& e) { return discard(e.verifyEmailExchange("tok")); }, "POST",
       "/v1/auth/email/verify"},
      {"resend", [](const AccountEndpoints& e) { return discard(e.resendEmailVerificationExchange("a@b.c")); },
       "POST", "/v1/auth/email/verify/resend"},
      {"forgot", [](const AccountEndpoints& e) { return discard(e.passwordForgotExchange("a@b.c")); }, "POST",
       "/v1/auth/password/forgot"},
      {"reset", [](const AccountEndpoints& e) { return discard(e.passwordResetExchange({"tok", "new-pass"})); },
       "POST", "/v1/auth/password/reset"},
      {"sign-in", [](const AccountEndpoints& e) { return discard(e.signIn({"a@b.c", "pw"}, {})); }, "POST",
       "/v1/auth/login"},
      {"second factor", [](const AccountEndpoints& e) { return discard(e.mfaVerifyExchange({"mfa", "123456"}, {})); },
       "POST", "/v1/auth/mfa/verify"},
      {"sign-out", [](const AccountEndpoints& e) { return discard(e.signOut({"refresh-x"})); }, "POST",
       "/v1/auth/logout"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EndpointsFixture fixture;
    // Signing in first gives the store a token that could be sent; without it the missing header
    // below would prove nothing.
    fixture.signIn();
    // ASSERT leaves the whole test on failure, so lastRequest() is not reached when the call went
    // wrong.
    ASSERT_TRUE(test::awaitTask(row.call(fixture.endpoints)).succeeded());
    EXPECT_EQ(fixture.lastRequest().method, row.method);
    EXPECT_EQ(fixture.lastRequest().path, row.path);
    EXPECT_FALSE(fixture.lastRequest().headers.contains("authorization"));
  }
}

TEST(AccountEndpoints, TheAuthorisedExchangesSendNothingWhileSignedOut) {
  const struct {
    const char* name;
    // The revoker already yields a void task, so its row needs no discard().
    Call call;
  } cases[] = {
      {"sessions", [](const AccountEndpoints& e) { return discard(e.authSessionsFetcher()); }},
      {"revoke", [](const AccountEndpoints& e) { return e.authSessionRevoker("ses_01"); }},
      {"setup", [](const AccountEndpoints& e) { return discard(e.mfaTOTPSetupExchange()); }},
      {"confirm", [](const AccountEndpoints& e) { return discard(e.mfaConfirmExchange("123456")); }},
      {"disable", [](const AccountEndpoints& e) { return discard(e.mfaDisableExchange({})); }},
      {"regenerate", [](const AccountEndpoints& e) { return discard(e.mfaRecoveryRegenerateExchange()); }},
      {"rename", [](const AccountEndpoints& e) { return discard(e.updateDisplayName({"Ada"})); }},
      {"delete", [](const AccountEndpoints& e) { return discard(e.deleteAccount({})); }},
      {"consent", [](const AccountEndpoints& e) { return discard(e.updateNotificationConsent({})); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The fixture is deliberately not signed in here.
    EndpointsFixture fixture;
    const auto outcome = test::awaitTask(row.call(fixture.endpoints));
    ASSERT_TRUE(outcome.errorAs<VornError>().has_value());
    EXPECT_EQ(outcome.errorAs<VornError>()->kind(), VornError::Kind::notAuthenticated);
    // An empty list shows that the refusal is made before the network is reached, not by an answer
    // of the back end.
    EXPECT_TRUE(fixture.backend.requests().isEmpty());
  }
}

TEST(AccountEndpoints, TheAuthorisedExchangesSendTheirBodiesWithTheSessionsToken) {
  const struct {
    const char* name;
    Call call;
    QByteArray method;
    // Compared in its encoded form: the slash in "ses/01" goes out as %2F, so the identifier stays
    // one path segment.
    QString path;
    // Compared byte for byte, so spacing and member order count. Values that are std::nullopt are
    // left out and not sent as null: of the three disable arguments just recoveryCode appears.
    QByteArray body;
  } cases[] = {
      {"setup", [](const AccountEndpoints& e) { return discard(e.mfaTOTPSetupExchange()); }, "POST",
       "/v1/auth/mfa/totp/setup", "{}"},
      {"regenerate", [](const AccountEndpoints& e) { return discard(e.mfaRecoveryRegenerateExchange()); }, "POST",
       "/v1/auth/mfa/recovery-codes/regenerate", "{}"},
      {"disable with a recovery code only",
       [](const AccountEndpoints& e) { return discard(e.mfaDisableExchange({std::nullopt, "k7f2-9xq4", std::nullopt})); },
       "DELETE", "/v1/auth/mfa/totp", R"({"recoveryCode":"k7f2-9xq4"})"},
      {"revoke an identifier with a slash", [](const AccountEndpoints& e) { return e.authSessionRevoker("ses/01"); },
       "DELETE", "/v1/auth/sessions/ses%2F01", ""},
      {"rename", [](const AccountEndpoints& e) { return discard(e.updateDisplayName({"Ada"})); }, "PATCH", "/v1/me",
       R"({"displayName":"Ada"})"},
      {"consent", [](const AccountEndpoints& e) { return discard(e.updateNotificationConsent({true, std::nullopt})); },
       "PATCH", "/v1/me/notifications", R"({"transactional":true})"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EndpointsFixture fixture;
    fixture.signIn();
    ASSERT_TRUE(test::awaitTask(row.call(fixture.endpoints)).succeeded());
    const auto& request = fixture.lastRequest();
    EXPECT_EQ(request.method, row.method);
    EXPECT_EQ(request.path, row.path);
    EXPECT_EQ(request.body, row.body);
    // A row that expects no body makes no claim about the content type.
    if (!row.body.isEmpty()) {
      EXPECT_EQ(request.headers.value("content-type"), "application/json");
    }
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + fixture.store->loadAccessToken()->toUtf8());
  }
}

TEST(AccountEndpoints, AnswersAreDecodedAndARefusedBearerOnlyFetchIsNotRenewed) {
  EndpointsFixture fixture;
  fixture.signIn();
  const auto sessions = test::awaitTask(fixture.endpoints.authSessionsFetcher());
  ASSERT_TRUE(sessions.succeeded());
  // The size is asserted before the indexing below, which needs a first element.
  ASSERT_EQ(sessions.value->sessions.size(), 2);
  EXPECT_EQ(sessions.value->sessions[0].id, QStringLiteral("ses_01"));

  // This token differs from the stored one, so the header shows which of the two was used.
  const auto me = test::awaitTask(fixture.endpoints.fetchCurrentUser(QStringLiteral("access-unstored")));
  ASSERT_TRUE(me.succeeded());
  EXPECT_EQ(fixture.lastRequest().headers.value("authorization"), "Bearer access-unstored");

  // The bearer-only client has no renewal: even "MFA_REQUIRED" comes back as the plain 401.
  fixture.backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("MFA_REQUIRED")));
  const qsizetype before = fixture.backend.requests().size();
  const auto refused = test::awaitTask(fixture.endpoints.fetchCurrentUser(QStringLiteral("access-unstored")));
  ASSERT_TRUE(refused.errorAs<VornError>().has_value());
  // The kind is http and not mfaRequired, although the body names that code; the authorised client
  // treats the same answer differently, as the currentUser test of AuthService shows.
  EXPECT_EQ(refused.errorAs<VornError>()->kind(), VornError::Kind::http);
  EXPECT_EQ(refused.errorAs<VornError>()->statusCode(), 401);
  // Exactly one more request means that there was neither a refresh nor a repeat.
  EXPECT_EQ(fixture.backend.requests().size(), before + 1);

  // The authorised client renews once on a 401 and repeats the request with the new token.
  fixture.backend.script("GET", QStringLiteral("/v1/auth/sessions"),
                         Response::errorEnvelope(401, QStringLiteral("AUTH_TOKEN_EXPIRED")));
  // One scripted answer serves one request, so the repeat after the renewal gets the fake's
  // ordinary answer.
  const auto renewed = test::awaitTask(fixture.endpoints.authSessionsFetcher());
  ASSERT_TRUE(renewed.succeeded());
  // The store is read after the call, hence this is the renewed token.
  EXPECT_EQ(fixture.lastRequest().headers.value("authorization"),
            "Bearer " + fixture.store->loadAccessToken()->toUtf8());
}

}  // namespace
}  // namespace vorn
