/*
 * Sends links through the two steps of the application state: receiveDeepLink() decides whether a
 * URL is a known link and keeps it as pending, and handlePendingDeepLink() carries out what is
 * pending and clears it. The verification and billing links run as tables of cases, in which a
 * case scripts the back end or the fake billing and names the error, notice, route or destination
 * that must be left. Single tests cover password resets, repeated and replaced links, and URLs
 * that are refused. Most tests seed an earlier notice, error, token or route first, so that an
 * unchanged value can be told from a new one.
 */
#include "AccountFlowFixture.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Response = test::FakeHttpServer::Response;

// Expected when the token exchange answers 400, and also when the exchange succeeds but the
// account read after it answers 403.
const QString kInvalidLink =
    QStringLiteral("Verification link is invalid or has expired. Request a new verification email to continue.");

class AppStateDeepLinks : public ::testing::Test, protected test::AccountFlowFixture {
 protected:
  // Receives `link` and carries it out to its end.
  void follow(const char* link) {
    // The ASSERT ends the helper when the link is refused, so nothing is carried out in that case.
    // The pending link must be cleared afterwards, however the handling went.
    ASSERT_TRUE(state->receiveDeepLink(QUrl(QString::fromLatin1(link)))) << link;
    run(state->handlePendingDeepLink());
    EXPECT_FALSE(state->pendingDeepLink());
  }
};

// The e-mail verification links, by how the back end answers and whether a session is stored.
struct VerificationCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  const char* link;
  bool signedIn;
  int verifyStatus;  // 0: the exchange is not scripted (answered 200)
  int meStatus;      // 0: the account read answers the default user
  std::optional<QString> error;  // empty string: some user-facing text that is not the invalid-link text
  // None means that the notice seeded before the link must still stand.
  std::optional<AuthNotice::Kind> notice;
  AppRoute route;
  // Whether a current user is present at the end, which needs both a stored session and an account
  // read that succeeds.
  bool reloaded;
};

class AppStateVerificationLinks : public AppStateDeepLinks, public ::testing::WithParamInterface<VerificationCase> {};

TEST_P(AppStateVerificationLinks, LeaveTheSignInStateTheCaseCallsFor) {
  const VerificationCase& c = GetParam();
  if (c.verifyStatus) {
    backend.script("POST", QStringLiteral("/v1/auth/email/verify"),
                   Response::json(c.verifyStatus, R"({"error":{"code":"X","message":"refused"}})"));
  }
  if (c.meStatus) {
    backend.script("GET", QStringLiteral("/v1/me"), Response::json(c.meStatus, R"({"error":{"code":"X","message":"no"}})"));
  }
  if (c.signedIn) storeSession();
  make();
  // Seeded so that the cases without a notice of their own can prove that the link left the old
  // one alone.
  state->setAuthNotice(AuthNotice::of(AuthNotice::Kind::mfaChallengeExpired));
  // The waitlist is the expected route of no case, so the link itself must have moved the route.
  state->navigate(AppRoute::waitlist());
  QSignalSpy authenticating(state.get(), &AppState::isAuthenticatingChanged);
  follow(c.link);
  EXPECT_FALSE(state->isAuthenticating());
  // Up and down make two signals. More are accepted, because steps inside the handling may switch
  // the flag as well.
  EXPECT_GE(authenticating.count(), 2) << "the flag is up for the whole handling";
  if (!c.error) {
    EXPECT_FALSE(state->authError());
  } else if (c.error->isEmpty()) {
    ASSERT_TRUE(state->authError());
    EXPECT_NE(*state->authError(), kInvalidLink);
  } else {
    EXPECT_EQ(state->authError(), c.error);
  }
  const std::optional<AuthNotice> notice =
      c.notice ? std::optional(AuthNotice::of(*c.notice)) : AuthNotice::of(AuthNotice::Kind::mfaChallengeExpired);
  EXPECT_EQ(state->authNotice(), notice);
  EXPECT_EQ(state->route(), c.route);
  EXPECT_EQ(state->currentUser().has_value(), c.reloaded);
  // Only links with a token go through the exchange. "auth/verify?token=t1" contains "verify?" and
  // expects one request; "auth/verified" does not and expects none, since there is no token to
  // exchange.
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/auth/email/verify")), QString::fromLatin1(c.link).contains("verify?") ? 1 : 0);
}

// Two pairs show the less obvious rules. With a session stored and the account read refused with
// 403, the token link reports the invalid-link text, but the "verified" link, which exchanged
// nothing, reports some other error. Without a session, the token link says that the address is
// verified, while the "verified" link asks for a sign-in.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppStateVerificationLinks,
    ::testing::Values(
        VerificationCase{"VerifyRefused", "https://www.vorn.invalid/auth/verify?token=t1", false, 400, 0, kInvalidLink,
                         std::nullopt, AppRoute::signIn(), false},
        VerificationCase{"VerifyServerError", "https://www.vorn.invalid/auth/verify?token=t1", false, 500, 0,
                         QString(), std::nullopt, AppRoute::signIn(), false},
        VerificationCase{"VerifySignedOut", "https://www.vorn.invalid/auth/verify?token=t1", false, 0, 0,
                         std::nullopt, AuthNotice::Kind::emailVerified, AppRoute::signIn(), false},
        VerificationCase{"VerifySignedIn", "https://www.vorn.invalid/auth/verify?token=t1", true, 0, 0, std::nullopt,
                         AuthNotice::Kind::emailVerified, AppRoute::projectList(), true},
        VerificationCase{"VerifyReloadRefused", "https://www.vorn.invalid/auth/verify?token=t1", true, 0, 403,
                         kInvalidLink, std::nullopt, AppRoute::signIn(), false},
        VerificationCase{"VerifiedSignedOut", "razovadodo://auth/verified", false, 0, 0, std::nullopt,
                         AuthNotice::Kind::emailVerifiedSignInRequired, AppRoute::signIn(), false},
        VerificationCase{"VerifiedSignedIn", "razovadodo://auth/verified", true, 0, 0, std::nullopt,
                         AuthNotice::Kind::emailVerified, AppRoute::projectList(), true},
        VerificationCase{"VerifiedReloadRefused", "razovadodo://auth/verified", true, 0, 403, QString(),
                         std::nullopt, AppRoute::signIn(), false}),
    [](const ::testing::TestParamInfo<VerificationCase>& info) { return std::string(info.param.name); });

TEST_F(AppStateDeepLinks, TheSignedInCompletionRoutesAndRestoresTheSuppressFlag) {
  storeSession();
  make();
  QSignalSpy suppress(state.get(), &AppState::shouldSuppressNextStoredSessionRouteForDeepLinkChanged);
  follow("razovadodo:///auth/verified/");
  // Routed as a restored session is, not held back for the link; the flag the link set is back afterwards.
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_TRUE(state->shouldSuppressNextStoredSessionRouteForDeepLink());
  EXPECT_EQ(suppress.count(), 3) << "set by the link, off around the completion, then back";
  // The completion ties billing to the restored account, and does so once.
  EXPECT_EQ(billing->count(QStringLiteral("bind:usr_01")), 1);
}

TEST_F(AppStateDeepLinks, AnAccountStillUnverifiedIsToldSo) {
  // Changes one field of the default user. The replacement matches the text exactly, so a
  // different spacing in the default JSON would leave the user verified and fail this test.
  backend.script("GET", QStringLiteral("/v1/me"),
                 Response::json(200, test::FakeBackend::defaultUserJSON().replace(R"("emailVerified":true)",
                                                                                  R"("emailVerified":false)")));
  storeSession();
  make();
  follow("razovadodo://auth/verified");
  EXPECT_EQ(state->authNotice(), AuthNotice::of(AuthNotice::Kind::emailStillUnverified));
  EXPECT_FALSE(state->isAuthenticating());
}

// A link without a token and one with an empty token mean the same: the reset is over, so the
// token "earlier" is cleared and the notice says complete. A link with a token replaces "earlier"
// with its own. All four drop the old error and lead to the sign-in screen.
TEST_F(AppStateDeepLinks, PasswordResetLinksSetOrClearThePendingToken) {
  struct Row {
    const char* link;
    std::optional<QString> token;
    AuthNotice::Kind notice;
  };
  for (const Row& row : {Row{"razovadodo://auth/password-reset?token=abc", QStringLiteral("abc"),
                             AuthNotice::Kind::passwordResetReady},
                         Row{"https://www.vorn.invalid/auth/reset?token=r9", QStringLiteral("r9"),
                             AuthNotice::Kind::passwordResetReady},
                         Row{"razovadodo://auth/password-reset", std::nullopt, AuthNotice::Kind::passwordResetComplete},
                         Row{"razovadodo://auth/password-reset?token=", std::nullopt,
                             AuthNotice::Kind::passwordResetComplete}}) {
    make();
    state->setPendingPasswordResetToken(QStringLiteral("earlier"));
    state->setAuthError(QStringLiteral("earlier error"));
    state->navigate(AppRoute::projectList());
    follow(row.link);
    EXPECT_EQ(state->pendingPasswordResetToken(), row.token) << row.link;
    EXPECT_EQ(state->authNotice(), AuthNotice::of(row.notice)) << row.link;
    EXPECT_FALSE(state->authError()) << row.link;
    EXPECT_EQ(state->route(), AppRoute::signIn()) << row.link;
    // The route before the link is remembered, so the sign-in screen has somewhere to go back to.
    EXPECT_EQ(state->previousRoute(), AppRoute::projectList()) << row.link;
    EXPECT_FALSE(state->isAuthenticating()) << row.link;
  }
}

// The billing links while signed out: the destination they hand on is deferred to the next sign-in, which shows it.
struct BillingCase {
  const char* name;
  const char* link;
  // The status the fake billing takes on when the link is carried out. None leaves it as it was.
  std::optional<BillingStatus> statusAfterConfirm;
  // The destination that billing already holds when the link arrives; requestedAfter is what it
  // still holds once the link is done.
  std::optional<BillingDeepLinkDestination> requested;
  std::optional<BillingNotice> notice;
  // The destination the state keeps for the next sign-in. None means that nothing is handed on.
  std::optional<BillingDeepLinkDestination> handedOn;
  std::optional<BillingDeepLinkDestination> requestedAfter;
  bool refreshesAccount;
};

class AppStateBillingLinks : public AppStateDeepLinks, public ::testing::WithParamInterface<BillingCase> {};

TEST_P(AppStateBillingLinks, LeaveTheNoticeAndHandTheDestinationOn) {
  const BillingCase& c = GetParam();
  make();
  if (c.requested) billing->setRequestedDeepLinkDestination(c.requested);
  // The status reaches the state in two ways: success links confirm the checkout and run this
  // callback, while the portal link takes statusAfterPortalReturn. Both are set in all cases, so
  // the table needs no column for the kind of link.
  billing->onConfirm = [this, &c] {
    if (c.statusAfterConfirm) billing->setStatus(*c.statusAfterConfirm);
  };
  billing->statusAfterPortalReturn = c.statusAfterConfirm;
  // Opened first, so that a confirmed payment has a dialog to close. The cases that refresh
  // nothing make no claim about it.
  state->setPlansDialogContext(PlansDialogContext::upgrade);
  follow(c.link);
  EXPECT_EQ(state->billingNotice(), c.notice);
  EXPECT_EQ(state->deferredBillingDeepLinkDestination(), c.handedOn);
  EXPECT_EQ(billing->requestedDeepLinkDestination(), c.requestedAfter);
  EXPECT_EQ(billing->count(QStringLiteral("loadTiers")), c.refreshesAccount ? 1 : 0);
  EXPECT_EQ(credits->refreshes, c.refreshesAccount ? 1 : 0);
  if (c.refreshesAccount) {
    EXPECT_FALSE(state->plansDialogContext()) << "a settled payment closes the plans dialog";
  }
  EXPECT_FALSE(state->authError());
}

using Destination = BillingDeepLinkDestination;
using Notice = BillingNotice;

// The status decides what happens to the requested destination. With pricing requested, a
// confirmed payment hands pricing on and clears the request, a payment still processing hands it
// on but keeps the request, and a failed one hands nothing on and keeps it. Without a request,
// confirmed and processing payments fall back to billing, and a cancelled checkout falls back to
// pricing. An empty session_id counts as none, so the confirmed notice then carries no session.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppStateBillingLinks,
    ::testing::Values(
        BillingCase{"SuccessStillProcessing", "razovadodo://billing/success?session_id=cs_1", BillingStatus::processing,
                    Destination::pricing, Notice::of(Notice::Kind::processing), Destination::pricing,
                    Destination::pricing, false},
        BillingCase{"SuccessProcessingWithoutDestination", "razovadodo://billing/success?session_id=cs_1",
                    BillingStatus::processing, std::nullopt, Notice::of(Notice::Kind::processing), Destination::billing,
                    std::nullopt, false},
        BillingCase{"SuccessFailed", "razovadodo://billing/success?session_id=cs_1", BillingStatus::failed,
                    Destination::pricing, Notice::of(Notice::Kind::failed), std::nullopt, Destination::pricing, false},
        BillingCase{"SuccessConfirmed", "https://www.vorn.invalid/billing/success?session_id=cs_1",
                    BillingStatus::confirmed, Destination::pricing, Notice::confirmed(QStringLiteral("cs_1")),
                    Destination::pricing, std::nullopt, true},
        BillingCase{"SuccessConfirmedWithoutSession", "razovadodo://billing/success?session_id=",
                    BillingStatus::confirmed, std::nullopt, Notice::confirmed(std::nullopt), Destination::billing,
                    std::nullopt, true},
        BillingCase{"PortalReturnConfirmed", "razovadodo://billing/portal-return", BillingStatus::confirmed,
                    std::nullopt, Notice::confirmed(std::nullopt), Destination::billing, std::nullopt, true},
        BillingCase{"PortalReturnFailed", "razovadodo://billing/portal-return", BillingStatus::failed, std::nullopt,
                    Notice::of(Notice::Kind::failed), std::nullopt, std::nullopt, false},
        BillingCase{"CancelledWithoutDestination", "razovadodo://billing/cancelled", std::nullopt, std::nullopt,
                    Notice::of(Notice::Kind::cancelled), Destination::pricing, std::nullopt, false},
        BillingCase{"CancelledWithDestination", "https://www.vorn.invalid/billing/cancelled", std::nullopt,
                    Destination::billing, Notice::of(Notice::Kind::cancelled), Destination::billing, std::nullopt,
                    false}),
    [](const ::testing::TestParamInfo<BillingCase>& info) { return std::string(info.param.name); });

TEST_F(AppStateDeepLinks, AFailedCheckoutHandsNoDestinationOn) {
  make();
  billing->onConfirm = [this] { billing->setStatus(BillingStatus::failed); };
  state->navigate(AppRoute::projectList());
  follow("razovadodo://billing/success");
  // The failed checkout leaves the user on the project list.
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_EQ(billing->count(QStringLiteral("persist")), 0);
}

TEST_F(AppStateDeepLinks, TheSameLinkReceivedTwiceIsCarriedOutOnce) {
  make();
  QSignalSpy pending(state.get(), &AppState::pendingDeepLinkChanged);
  const QUrl link(QStringLiteral("razovadodo://billing/cancelled"));
  EXPECT_TRUE(state->receiveDeepLink(link));
  EXPECT_TRUE(state->receiveDeepLink(link));
  EXPECT_EQ(pending.count(), 1) << "an equal link is stored silently";
  EXPECT_EQ(broughtForward, 2) << "each arrival brings the window forward";
  run(state->handlePendingDeepLink());
  run(state->handlePendingDeepLink());
  // The first call takes the pending link and clears it, so the second finds nothing to do.
  EXPECT_EQ(billing->count(QStringLiteral("markCancelled")), 1);
}

// There is one place for a pending link and no queue. The cancelled checkout is overwritten before
// it is handled and never reaches billing.
TEST_F(AppStateDeepLinks, ALaterLinkReplacesOneNotYetCarriedOut) {
  make();
  EXPECT_TRUE(state->receiveDeepLink(QUrl(QStringLiteral("razovadodo://billing/cancelled"))));
  EXPECT_TRUE(state->receiveDeepLink(QUrl(QStringLiteral("razovadodo://auth/password-reset?token=abc"))));
  run(state->handlePendingDeepLink());
  EXPECT_EQ(billing->count(QStringLiteral("markCancelled")), 0);
  EXPECT_EQ(state->pendingPasswordResetToken(), std::optional<QString>(QStringLiteral("abc")));
}

TEST_F(AppStateDeepLinks, AnythingElseIsNoLinkAndChangesNothing) {
  make();
  QSignalSpy suppress(state.get(), &AppState::shouldSuppressNextStoredSessionRouteForDeepLinkChanged);
  // The refused URLs are a verification link without its token, a known path over http instead of
  // https, a sign-in redirect with a foreign scheme, and a known scheme with an unknown host. The
  // first differs from a password-reset link, which is accepted without a token.
  for (const char* url : {"https://www.vorn.invalid/auth/verify", "http://www.vorn.invalid/billing/cancelled",
                          "com.googleusercontent.apps.x:/oauth2redirect?code=1", "razovadodo://nowhere"}) {
    EXPECT_FALSE(state->receiveDeepLink(QUrl(QString::fromLatin1(url)))) << url;
  }
  EXPECT_FALSE(state->pendingDeepLink());
  // Receiving a link sets the suppress flag and brings the window forward, so a refused URL must
  // do neither.
  EXPECT_EQ(suppress.count(), 0);
  EXPECT_EQ(broughtForward, 0);
}

}  // namespace
}  // namespace vorn
