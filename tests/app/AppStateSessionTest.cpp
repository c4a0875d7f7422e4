/*
 * Exercises the life of a session in the app state: restoring it at launch, failing or expiring,
 * refreshing what the account is entitled to, and signing out. Tests that need tokens store them
 * before the state is made, and the state then talks to a fake server and to billing and credits
 * doubles whose requests are counted. Holds park a refresh halfway, so that a second request or a
 * sign-out can arrive in the middle. The remaining tests cover the signals the setters send and
 * the profile pictures held for an account.
 */
#include "AccountFlowFixture.h"
#include "support/QtPrinters.h"

#include "backend/VornError.h"
#include "cloud/CloudProjectsService.h"
#include "platform/network/NetworkFailure.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::account;
using test::tier;
using Response = test::FakeHttpServer::Response;

class AppStateSession : public ::testing::Test, protected test::AccountFlowFixture {};

TEST_F(AppStateSession, AVerificationRunRestoresNothingAndASecondStartRunsNoSecondRestore) {
  // Stored up front so that the verification run has a session it could restore; its silence is
  // then due to the launch mode.
  storeSession();
  make(AppLaunchMode::verification);
  QSignalSpy authenticating(state.get(), &AppState::isAuthenticatingChanged);
  state->startInitialSessionValidationIfNeeded();
  // Gives work that was queued by the call a chance to run before the counts are checked for zero.
  QCoreApplication::processEvents();
  EXPECT_EQ(authenticating.count(), 0);
  EXPECT_FALSE(state->hasStartedInitialSessionValidation());
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/me")), 0);

  make(AppLaunchMode::standard);
  state->startInitialSessionValidationIfNeeded();
  // Called again before the first restore has finished, the moment at which a second one could
  // slip in. One request to /v1/me shows that it didn't.
  state->startInitialSessionValidationIfNeeded();
  ASSERT_TRUE(settle([this] { return state->hasCompletedInitialSessionValidation(); }));
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/me")), 1);
  EXPECT_FALSE(state->isAuthenticating());
  ASSERT_TRUE(state->currentUser());
  EXPECT_EQ(state->currentUser()->id, QStringLiteral("usr_01"));
  // A free account (no priced tiers here) lands on the project list with the plans offered.
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_EQ(state->projectListEntrySource(), EntryFlowAuthSource::storedSession);
  EXPECT_EQ(state->failedPlansDialogContext(), std::optional(PlansDialogContext::postSignIn));
  EXPECT_EQ(billing->boundAccountID(), std::optional<QString>(QStringLiteral("usr_01")));
  // The signed-in account's storage allowance reaches the cloud service.
  EXPECT_EQ(state->cloudProjects().storageLimitBytes(), std::optional<std::int64_t>(107374182400));
}

TEST_F(AppStateSession, WithoutAStoredTokenTheRestoreEndsAtOnceOnSignIn) {
  make();
  restore();
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_FALSE(state->currentUser());
  // The missing token is noticed locally: the restore ends without asking the server anything.
  EXPECT_TRUE(backend.requests().isEmpty());
}

// How each failed restore leaves the sign-in screen and the stored tokens.
TEST_F(AppStateSession, AFailedRestoreIsSilentUnlessTheComputerIsOffline) {
  // Both failures keep the tokens, since neither says that the session is invalid, and a later
  // start can try again. Only being offline is shown to the user.
  const struct {
    const char* name;
    std::function<std::exception_ptr()> failure;
    std::optional<QString> authError;
    bool tokensKept;
  } rows[] = {
      {"offline",
       [] {
         return std::make_exception_ptr(VornError::network(
             std::make_exception_ptr(NetworkFailure(URLErrorCode::notConnectedToInternet, QNetworkReply::UnknownNetworkError, QStringLiteral("offline")))));
       },
       QStringLiteral("Check your internet connection and try again."), true},
      {"server error", [] { return std::make_exception_ptr(VornError::http(500)); }, std::nullopt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    storeSession();
    // The dependencies are changed before the service is built from them, so the restore sees the
    // failing fetch from its first call.
    make(AppLaunchMode::standard, [&row](AuthService::Dependencies& deps) {
      deps.fetchCurrentUser = [failure = row.failure](QString) -> QCoro::Task<UserDTO> {
        std::rethrow_exception(failure());
        // Never reached, but the co_return makes the lambda a coroutine. The exception therefore
        // travels through the task to whoever awaits it and isn't thrown by the call itself.
        co_return UserDTO{};
      };
    });
    // An older message has to go in both rows: replaced when offline, and cleared by the server
    // error that is otherwise silent.
    state->setAuthError(QStringLiteral("an earlier error"));
    test::LogCapture log;
    restore();
    EXPECT_EQ(state->authError(), row.authError);
    EXPECT_EQ(state->route(), AppRoute::signIn());
    EXPECT_FALSE(state->currentUser());
    EXPECT_EQ(store->loadAccessToken().has_value(), row.tokensKept);
    // The tokens survived the failure, so they are removed here to let the next row start from an
    // empty store.
    session.clearSession();
  }
}

TEST_F(AppStateSession, ExpiryAfterARestoreIsSilentAndInteractivelySaysSo) {
  for (const bool isStoredSession : {true, false}) {
    SCOPED_TRACE(isStoredSession ? "restored" : "interactive");
    make();
    signInAs(account("acct-1"));
    ASSERT_TRUE(state->currentUser());
    // A half-finished MFA step belongs to the session that expired and has to go with it.
    state->setPendingMFAToken(QStringLiteral("mfa"));
    run(state->handleAuthResult(AuthResult::authExpired(), isStoredSession));
    EXPECT_FALSE(state->currentUser());
    EXPECT_FALSE(state->pendingMFAToken());
    EXPECT_EQ(billing->boundAccountID(), std::nullopt);
    // Resetting is the last thing asked of billing, so nothing loads for the old account
    // afterwards.
    EXPECT_EQ(billing->calls.last(), QStringLiteral("reset"));
    EXPECT_EQ(state->route(), AppRoute::signIn());
    // Someone who was just using the app is told why the sign-in screen is back; at a restore the
    // screen simply appears.
    EXPECT_EQ(state->authError(), isStoredSession ? std::nullopt
                                                  : std::optional(QStringLiteral(
                                                        "Your session expired. Please sign in again.")));
  }
}

TEST_F(AppStateSession, AnUnverifiedAddressStopsBeforeTheAccountIsSignedIn) {
  make();
  // An address is already pending. The restored sign-in leaves it alone, while the notice names
  // the address of the account that was stopped.
  state->setPendingVerificationEmail(QStringLiteral("earlier@example.com"));
  state->setPendingMFAToken(QStringLiteral("mfa"));
  // The second argument of account says whether the address is verified; false stops the sign-in
  // before billing hears of the account.
  signInAs(account("acct-1", false), true);
  EXPECT_FALSE(state->currentUser());
  EXPECT_EQ(state->authNotice(), AuthNotice::checkEmailVerification(QStringLiteral("acct-1@example.com")));
  EXPECT_EQ(state->pendingVerificationEmail(), std::optional<QString>(QStringLiteral("earlier@example.com")));
  EXPECT_FALSE(state->pendingMFAToken());
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_TRUE(billing->calls.isEmpty()) << "nothing is bound to an account that is not signed in";
}

// A restore while a link is being handled keeps the account the link signed in unless the restored record says
// the address is verified; either way the route stays where the link put it.
TEST_F(AppStateSession, ARestoreDuringALinkKeepsOrReplacesTheAccount) {
  // The empty value is a record that doesn't say whether the address is verified. That isn't
  // enough to replace the account from the link; an explicit true is.
  for (const std::optional<bool> verified : {std::optional<bool>(), std::optional<bool>(true)}) {
    SCOPED_TRACE(verified ? "verified" : "unknown");
    make();
    signInAs(account("from-link"));
    state->navigate(AppRoute::library());
    // Set the way a link being handled would leave it. The restored sign-in uses it up and doesn't
    // move to the project list.
    state->setShouldSuppressNextStoredSessionRouteForDeepLink(true);
    signInAs(account("restored", verified), true);
    ASSERT_TRUE(state->currentUser());
    EXPECT_EQ(state->currentUser()->id, verified ? QStringLiteral("restored") : QStringLiteral("from-link"));
    EXPECT_EQ(state->route(), AppRoute::library());
    EXPECT_FALSE(state->shouldSuppressNextStoredSessionRouteForDeepLink());
  }
}

TEST_F(AppStateSession, RequestsArrivingTogetherShareOneRefresh) {
  storeSession();
  make();
  signInAs(account("acct-1"));
  // Baselines, because the sign-in may have made the same calls already.
  const int before = requestsTo(QStringLiteral("/v1/me"));
  const int tiersBefore = billing->count("loadTiers");
  test::LogCapture log;
  billing->tiersHold.close();
  const auto first = start(state->refreshEntitlements(EntitlementsRefreshReason::versionChanged));
  const auto second = start(state->refreshEntitlements(EntitlementsRefreshReason::streamedEvent));
  // The first refresh is now parked in its tier load while the second request is waiting for it.
  ASSERT_TRUE(settle([&] { return billing->count("loadTiers") == tiersBefore + 1; }));
  EXPECT_TRUE(state->hasEntitlementsRefreshTask());
  EXPECT_FALSE(*second) << "the second request waits for the first refresh";
  billing->tiersHold.open();
  ASSERT_TRUE(settle([&] { return *first && *second; }));
  EXPECT_FALSE(state->hasEntitlementsRefreshTask());
  // One account request and one log line for two callers with different reasons: the second joins
  // the running refresh and starts none of its own when that ends.
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/me")) - before, 1);
  EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.network")).filter("Refreshing entitlements").size(), 1);
  EXPECT_EQ(credits->refreshes, 0) << "a free account reloads no credits";
}

TEST_F(AppStateSession, SignOutCancelsARunningRefreshAndTheWaiterLeavesTheFieldEmpty) {
  storeSession();
  make();
  signInAs(account("acct-1"));
  // Once loaded, this current tier priced 2000 would make the account a paying one, and an
  // uncancelled refresh would go on to load the subscription. That gives the zero count below its
  // meaning.
  billing->tiersOnLoad = QList<BillingTier>{tier("pro", 2000, true)};
  const int tiersBefore = billing->count("loadTiers");
  billing->tiersHold.close();
  const auto refresh = start(state->refreshEntitlements(EntitlementsRefreshReason::foreground));
  ASSERT_TRUE(settle([&] { return billing->count("loadTiers") == tiersBefore + 1; }));
  state->signOut();
  // The field is empty at once, while the cancelled task is still parked at the hold.
  EXPECT_FALSE(state->hasEntitlementsRefreshTask());
  billing->tiersHold.open();
  ASSERT_TRUE(settle([&] { return *refresh; }));
  // The resumed waiter must not write the field again; by then it could belong to the refresh of
  // another account.
  EXPECT_FALSE(state->hasEntitlementsRefreshTask());
  EXPECT_EQ(billing->count("loadSubscription"), 0) << "a cancelled refresh takes no further step";
  // Without a session no refresh starts at all.
  run(state->refreshEntitlements(EntitlementsRefreshReason::foreground));
  // Unchanged from the one load counted before the sign-out, which shows that this last call
  // stopped at the missing session.
  EXPECT_EQ(billing->count("loadTiers"), tiersBefore + 1);
}

// An account's picture is held for that account: after a sign-out the next account whose picture has the same address
// (which now answers 404) gets no picture from the last one, and a record read again from the back end brings the
// picture at its address anew.
TEST_F(AppStateSession, TheAvatarPictureGoesWithTheAccountRecordItCameWith) {
  const QString path = QStringLiteral("/avatars/shared.png");
  // A single-colour picture, so that reading one pixel tells which version was delivered.
  const auto picture = [](const QColor& colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Response{200, "image/png", bytes, false};
  };
  // Turns the loader's callback into a return value by running events until the answer is in. A
  // failed load also answers, with an error and no image.
  const auto fetch = [this](const QUrl& url) {
    std::optional<ProfileImageLoader::Result> answer;
    profileImages.image(url, 64, [&answer](const ProfileImageLoader::Result& result) { answer = result; });
    EXPECT_TRUE(settle([&answer] { return answer.has_value(); }));
    return answer.value_or(ProfileImageLoader::Result{});
  };
  const auto pictureRequests = [this, path] { return requestsTo(path); };
  backend.route(path, picture(Qt::red));
  storeSession();
  make();
  UserDTO first = account("acct-1");
  first.avatarURL = backend.url(path);
  signInAs(first);
  EXPECT_EQ(fetch(*first.avatarURL).image.pixelColor(0, 0), QColor(Qt::red));
  // The repeated fetch must come from what is held, so the server sees one request for two
  // fetches.
  EXPECT_EQ(fetch(*first.avatarURL).image.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(pictureRequests(), 1) << "held while the account stays as it was read";

  // The account read again, with a new picture put at the old address.
  backend.route(path, picture(Qt::blue));
  // The record is equal to the one already set, and still the held picture has to go. The address
  // is the same, so nothing but the new reading tells that the picture may have changed.
  state->setCurrentUser(first);
  EXPECT_EQ(fetch(*first.avatarURL).image.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(pictureRequests(), 2);

  state->signOut();
  // From here on the server has no picture at this address, so any image the second account got
  // could only be the one held for the first.
  backend.route(path, Response{404, "text/plain", "gone", false});
  UserDTO second = account("acct-2");
  second.avatarURL = first.avatarURL;
  signInAs(second);
  const ProfileImageLoader::Result theirs = fetch(*second.avatarURL);
  EXPECT_TRUE(theirs.image.isNull()) << "not the last account's picture";
  ASSERT_TRUE(theirs.error);
  EXPECT_EQ(theirs.error->httpStatus, 404);
  // Red, blue and the 404: the third request shows that the second account's fetch did reach the
  // server.
  EXPECT_EQ(pictureRequests(), 3);
}

TEST_F(AppStateSession, SignOutEndsTheSessionAndResetsEveryFieldOfTheAccount) {
  storeSession();
  make();
  signInAs(account("acct-1", true, "pro"));
  // Each field below gets a value that differs from its signed-out one, so a field that sign-out
  // forgets shows up in the checks. A new per-account field belongs in both lists.
  state->setPendingMFAToken(QStringLiteral("mfa"));
  state->setPendingPasswordResetToken(QStringLiteral("reset"));
  state->setAuthNotice(AuthNotice::of(AuthNotice::Kind::emailVerified));
  state->setBillingNotice(BillingNotice::of(BillingNotice::Kind::processing));
  state->setDeferredBillingDeepLinkDestination(BillingDeepLinkDestination::pricing);
  state->setPlansDialogContext(PlansDialogContext::upgrade);
  state->setPlansDialogSection(PlansDialogSection::creditPacks);
  state->setCreditPackPurchaseContext(CreditPackPurchaseContext{5, 1});
  state->setPlanCancellationConfirmationPresented(true);
  state->setPlanResumeConfirmationPresented(true);
  state->setPendingPlanChangeTierKey(QStringLiteral("max"));
  state->setLoadingPlansDialogContext(PlansDialogContext::upgrade);
  state->setFailedPlansDialogContext(PlansDialogContext::upgrade);
  state->setPlansDialogRequestID(QUuid::createUuid());
  state->setHasContinuedWithFreePlan(true);
  state->setProjectListEntrySource(EntryFlowAuthSource::interactive);
  // What sign-out leaves alone.
  state->setAuthError(QStringLiteral("kept"));
  state->setPendingVerificationEmail(QStringLiteral("kept@example.com"));
  state->setShouldSuppressNextStoredSessionRouteForDeepLink(true);
  QStringList order;
  // Billing may signal several times during a reset, so only the first signal without a bound
  // account is noted. The user and route signals are noted each time, so the comparison also shows
  // that each comes once.
  QObject::connect(billing, &BillingService::stateChanged, state.get(), [&] {
    if (!billing->boundAccountID() && !order.contains("billing")) order << "billing";
  });
  QObject::connect(state.get(), &AppState::currentUserChanged, state.get(), [&] { order << "user"; });
  QObject::connect(state.get(), &AppState::routeChanged, state.get(), [&] { order << "route"; });

  state->signOut();
  // Billing lets go of the account first, then the user is cleared, then the route changes. A
  // listener on the route therefore finds no trace of the old account in either.
  EXPECT_EQ(order, (QStringList{"billing", "user", "route"}));
  EXPECT_FALSE(store->loadAccessToken());
  EXPECT_FALSE(state->currentUser());
  EXPECT_EQ(state->cloudProjects().storageLimitBytes(), std::nullopt);
  EXPECT_FALSE(state->hasContinuedWithFreePlan());
  EXPECT_FALSE(state->pendingMFAToken());
  EXPECT_FALSE(state->pendingPasswordResetToken());
  EXPECT_FALSE(state->authNotice());
  EXPECT_FALSE(state->billingNotice());
  EXPECT_FALSE(state->deferredBillingDeepLinkDestination());
  EXPECT_FALSE(state->plansDialogContext());
  EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::plans);
  EXPECT_FALSE(state->creditPackPurchaseContext());
  EXPECT_FALSE(state->isPlanCancellationConfirmationPresented());
  EXPECT_FALSE(state->isPlanResumeConfirmationPresented());
  EXPECT_FALSE(state->pendingPlanChangeTierKey());
  EXPECT_FALSE(state->loadingPlansDialogContext());
  EXPECT_FALSE(state->failedPlansDialogContext());
  EXPECT_FALSE(state->plansDialogRequestID());
  // Set to interactive above, so this shows a return to the starting value and not a field left
  // untouched.
  EXPECT_EQ(state->projectListEntrySource(), EntryFlowAuthSource::storedSession);
  EXPECT_EQ(state->route(), AppRoute::signIn());
  // These three aren't part of the account's data, and sign-out has to leave them exactly as they
  // were set.
  EXPECT_EQ(state->authError(), std::optional<QString>(QStringLiteral("kept")));
  EXPECT_EQ(state->pendingVerificationEmail(), std::optional<QString>(QStringLiteral("kept@example.com")));
  EXPECT_TRUE(state->shouldSuppressNextStoredSessionRouteForDeepLink());
  // The refresh token was handed back to the back end.
  EXPECT_EQ(loggedOut, QStringList{QStringLiteral("refresh-1")});
}

TEST_F(AppStateSession, EqualValuesAreStoredWithoutASignalAndTheAccountAlwaysSignals) {
  make();
  // The spies are attached after make, so signals sent while the state is set up aren't counted.
  QSignalSpy error(state.get(), &AppState::authErrorChanged);
  QSignalSpy notice(state.get(), &AppState::billingNoticeChanged);
  QSignalSpy user(state.get(), &AppState::currentUserChanged);
  state->setAuthError(QStringLiteral("x"));
  state->setAuthError(QStringLiteral("x"));
  state->setBillingNotice(BillingNotice::named(BillingNotice::Kind::planChanged, QStringLiteral("Pro")));
  state->setBillingNotice(BillingNotice::named(BillingNotice::Kind::planChanged, QStringLiteral("Pro")));
  state->setBillingNotice(BillingNotice::named(BillingNotice::Kind::planChanged, QStringLiteral("Max")));
  state->setCurrentUser(account("acct-1"));
  state->setCurrentUser(account("acct-1"));
  // Two equal errors give one signal. Three notices give two, as the repeated Pro is silent and
  // Max differs from it.
  EXPECT_EQ(error.count(), 1);
  EXPECT_EQ(notice.count(), 2);
  // Two equal accounts still signal twice. Listeners need this because a record read again can
  // stand for new content, such as another picture at the same address.
  EXPECT_EQ(user.count(), 2);
}

}  // namespace
}  // namespace vorn
