/*
 * Runs the account actions of the application state against a scripted back end and checks the
 * error, notice, route, pending tokens and stored session they leave. A test scripts its answers
 * by method and path, and stores a session where it needs one, before make() builds the state; it
 * then starts an action and settles until the action has ended. Stalled answers hold a request
 * open so that a second action can be tried in the meantime. Counting requests by path shows
 * whether an action was dropped or sent.
 */
#include "AccountFlowFixture.h"
#include "support/QtPrinters.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::account;
using Response = test::FakeHttpServer::Response;

class AppStateAccount : public ::testing::Test, protected test::AccountFlowFixture {
 protected:
  // The flag has to be up as soon as signIn() returns, before the event loop turns. A failed
  // ASSERT here leaves the helper but not the calling test, which goes on with its own checks.
  void signIn(const QString& email = QStringLiteral("Ada@example.com")) {
    state->signIn(email, QStringLiteral("secret"));
    EXPECT_TRUE(state->isAuthenticating());
    ASSERT_TRUE(settleSignIn());
  }
};

TEST_F(AppStateAccount, AnEmailSignInLandsOnTheProjectListWithTheTokensStored) {
  make();
  // Seeded so that its absence at the end proves the sign-in cleared it.
  state->setPendingPasswordResetToken(QStringLiteral("stale"));
  signIn();
  ASSERT_TRUE(state->currentUser());
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_EQ(state->projectListEntrySource(), EntryFlowAuthSource::interactive);
  EXPECT_EQ(store->loadAccessToken(), std::optional<QString>(QStringLiteral("access-1")));
  EXPECT_FALSE(state->pendingPasswordResetToken()) << "an interactive sign-in ends a reset in progress";
}

TEST_F(AppStateAccount, ASignInWhileTheRestoreRunsIsIgnored) {
  storeSession();
  // The stalled account read keeps the restore open while the two calls below are made. Without it
  // the restore could end first and the calls would be accepted.
  backend.script("GET", QStringLiteral("/v1/me"), Response::stalled());
  make();
  state->startInitialSessionValidationIfNeeded();
  ASSERT_TRUE(settle([this] { return backend.stalledCount() == 1; }));
  state->signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
  state->requestPasswordReset(QStringLiteral("ada@example.com"));
  backend.answerStalled(Response::json(200, test::FakeBackend::defaultUserJSON()));
  ASSERT_TRUE(settle([this] { return state->hasCompletedInitialSessionValidation(); }));
  // Counted after the restore has ended, so zero means that the calls were dropped and not queued
  // for later.
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/auth/login")), 0);
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/auth/password/forgot")), 0);
}

TEST_F(AppStateAccount, ASecondFactorChallengeWaitsForTheCodeWithNothingStored) {
  backend.script("POST", QStringLiteral("/v1/auth/login"),
                 Response::json(200, R"({"mfaRequired":true,"mfaToken":"mfa-7"})"));
  make();
  // Starts on a route other than the sign-in screen, so the route check below shows that the
  // challenge itself led there.
  state->navigate(AppRoute::waitlist());
  signIn();
  EXPECT_EQ(state->pendingMFAToken(), std::optional<QString>(QStringLiteral("mfa-7")));
  EXPECT_EQ(state->authNotice(), AuthNotice::of(AuthNotice::Kind::mfaRequired));
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_FALSE(store->loadAccessToken());
  EXPECT_FALSE(state->currentUser());

  // The code completes the sign-in with the pending challenge.
  state->verifyMFA(QStringLiteral("123456"));
  ASSERT_TRUE(settleSignIn());
  ASSERT_TRUE(state->currentUser());
  EXPECT_FALSE(state->pendingMFAToken());
  EXPECT_TRUE(store->loadAccessToken().has_value());
  // The log also holds the login request, so the verify request is looked up by its path. The
  // ASSERT after it guards the dereference.
  const auto verify = std::find_if(backend.requests().begin(), backend.requests().end(), [](const auto& request) {
    return request.path == QStringLiteral("/v1/auth/mfa/verify");
  });
  ASSERT_NE(verify, backend.requests().end());
  // The test hands over only the code; "mfa-7" comes from the login answer, so finding it in the
  // body shows that the state added the pending challenge.
  EXPECT_TRUE(verify->body.contains("mfa-7"));
}

TEST_F(AppStateAccount, AVerifyWithoutAPendingChallengeDoesNothing) {
  make();
  // An earlier error that survives shows that the call returns before it resets anything for a new
  // attempt.
  state->setAuthError(QStringLiteral("earlier"));
  QSignalSpy authenticating(state.get(), &AppState::isAuthenticatingChanged);
  state->verifyMFA(QStringLiteral("123456"));
  EXPECT_EQ(authenticating.count(), 0);
  EXPECT_EQ(state->authError(), std::optional<QString>(QStringLiteral("earlier")));
  EXPECT_TRUE(backend.requests().isEmpty());
}

// What the screen shows for each refused sign-in; nothing is stored for any of them.
TEST_F(AppStateAccount, RefusedSignInsShowTheirReason) {
  // A row scripts the login answer and, where `me` is not empty, the account read after it. In the
  // last row the login succeeds and hands out "a-9", then the account read fails with 500; the
  // tokens must be gone again, just as if the login had been refused.
  const struct {
    const char* name;
    Response login;
    QList<Response> me;
    std::optional<QString> authError;
    std::optional<AuthNotice> notice;
  } rows[] = {
      {"address unverified", Response::errorEnvelope(403, QStringLiteral("AUTH_EMAIL_UNVERIFIED")), {}, std::nullopt,
       AuthNotice::checkEmailVerification(QStringLiteral("Ada@example.com"))},
      {"403 with another code", Response::errorEnvelope(403, QStringLiteral("ACCOUNT_SUSPENDED"), QStringLiteral("No")),
       {}, userFacingMessage(std::make_exception_ptr(VornError::http(403)), ErrorMessageContext::auth), std::nullopt},
      {"legal documents to accept", Response::errorEnvelope(400, QStringLiteral("LEGAL_ACCEPTANCE_REQUIRED")), {},
       userFacingMessage(std::make_exception_ptr(VornError::legalAcceptanceRequired()), ErrorMessageContext::auth),
       std::nullopt},
      {"account not loadable", Response::json(200, R"({"accessToken":"a-9","refreshToken":"r-9"})"),
       {Response::errorEnvelope(500, QStringLiteral("INTERNAL"))}, QStringLiteral("Authentication failed. Please try again."),
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    backend.script("POST", QStringLiteral("/v1/auth/login"), row.login);
    for (const Response& me : row.me) backend.script("GET", QStringLiteral("/v1/me"), me);
    // Builds the state anew for each row, so an error or notice from the row before cannot satisfy
    // the checks.
    make();
    signIn();
    EXPECT_EQ(state->authError(), row.authError);
    EXPECT_EQ(state->authNotice(), row.notice);
    EXPECT_FALSE(state->currentUser());
    EXPECT_FALSE(store->loadAccessToken());
    // The row with a notice is the unverified address. It is remembered exactly as typed, capital
    // letter included, and a later resend takes its address from there.
    if (row.notice) {
      EXPECT_EQ(state->pendingVerificationEmail(), std::optional<QString>(QStringLiteral("Ada@example.com")));
    }
  }
}

// 400, 404 and 410 all read as a dead link, while 500 gets the general text for a server error.
// The token stays pending in all four rows, so another attempt can be made without opening the
// link again.
TEST_F(AppStateAccount, ARefusedResetLinkSaysSoAndKeepsTheToken) {
  const struct {
    int status;
    QString text;
  } rows[] = {
      {400, QStringLiteral("Password reset link is invalid or has expired. Request a new reset email to continue.")},
      {404, QStringLiteral("Password reset link is invalid or has expired. Request a new reset email to continue.")},
      {410, QStringLiteral("Password reset link is invalid or has expired. Request a new reset email to continue.")},
      {500, userFacingMessage(std::make_exception_ptr(VornError::http(500)), ErrorMessageContext::auth)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    backend.script("POST", QStringLiteral("/v1/auth/password/reset"),
                   Response::errorEnvelope(row.status, QStringLiteral("RESET_FAILED")));
    make();
    state->setPendingPasswordResetToken(QStringLiteral("reset-1"));
    state->resetPassword(QStringLiteral("new secret"));
    ASSERT_TRUE(settleSignIn());
    EXPECT_EQ(state->authError(), std::optional(row.text));
    EXPECT_EQ(state->pendingPasswordResetToken(), std::optional<QString>(QStringLiteral("reset-1")));
  }
}

TEST_F(AppStateAccount, ASuccessfulResetSignsOutAndAsksForTheNewPassword) {
  // A stored session and a signed-in user give the reset something to clear. The ASSERT on the
  // route makes sure that the sign-in screen at the end is a change.
  storeSession();
  make();
  signInAs(account("acct-1"));
  ASSERT_EQ(state->route(), AppRoute::projectList());
  state->setPendingPasswordResetToken(QStringLiteral("reset-1"));
  state->resetPassword(QStringLiteral("new secret"));
  ASSERT_TRUE(settleSignIn());
  EXPECT_FALSE(state->currentUser());
  EXPECT_FALSE(store->loadAccessToken());
  EXPECT_FALSE(state->pendingPasswordResetToken());
  EXPECT_EQ(state->authNotice(), AuthNotice::of(AuthNotice::Kind::passwordResetComplete));
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_EQ(state->authError(), std::nullopt);
}

TEST_F(AppStateAccount, AResendRunsDuringASignInButNotTwiceAtOnce) {
  backend.script("POST", QStringLiteral("/v1/auth/email/verify/resend"), Response::stalled());
  make();
  state->setPendingVerificationEmail(QStringLiteral("ada@example.com"));
  // Stands in for a sign-in under way. Unlike signIn() and requestPasswordReset() during a
  // restore, a resend is not held back by it; its own flag alone blocks a second one.
  state->setAuthenticating(true);
  state->resendVerificationEmail();
  EXPECT_TRUE(state->isResendingVerificationEmail());
  state->resendVerificationEmail();
  ASSERT_TRUE(settle([this] { return backend.stalledCount() == 1; }));
  backend.answerStalled(Response::json(204, ""));
  ASSERT_TRUE(settle([this] { return !state->isResendingVerificationEmail(); }));
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/auth/email/verify/resend")), 1);
  // The resend takes no address, so the one in the notice comes from the pending verification
  // e-mail set above.
  EXPECT_EQ(state->authNotice(), AuthNotice::verificationEmailResent(QStringLiteral("ada@example.com")));
}

TEST_F(AppStateAccount, APasswordResetRequestSaysWhereTheMailWent) {
  make();
  state->requestPasswordReset(QStringLiteral("ada@example.com"));
  ASSERT_TRUE(settleSignIn());
  EXPECT_EQ(state->authNotice(), AuthNotice::passwordResetEmailSent(QStringLiteral("ada@example.com")));
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/auth/password/forgot")), 1);
}

}  // namespace
}  // namespace vorn
