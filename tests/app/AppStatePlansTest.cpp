/*
 * Exercises how the app state works out the current plan, opens the plans dialog, runs checkouts
 * and plan changes, and answers billing links, browser returns and notification taps. Most tests
 * first script the fixture's doubles with values to load, callbacks and holds, then drive one
 * state call. They use run when the call may finish at once, and start with settle when something
 * has to happen halfway. Results are read from the state's route, dialog and notice fields and
 * from what the doubles counted. The state has to be made before it is used, either by make or
 * through signInOn.
 */
#include "AccountFlowFixture.h"
#include "FakeEditor.h"
#include "support/QtPrinters.h"

#include "backend/VornError.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::account;
using test::tier;
using OutcomeKind = BillingSubscriptionChangeOutcome::Kind;

// No tier here is given the third argument that marks a tier as current, so with this list the
// plan has to come from the subscription, the account or the snapshot.
const QList<BillingTier> kTiers{tier("free", 0), tier("pro", 2000), tier("max", 5000)};

// Adds two shortcuts to the shared fixture: a signed-in account that has settled on the project
// list, and a subscription to a named tier.
class AppStatePlans : public ::testing::Test, protected test::AccountFlowFixture {
 protected:
  // An account on `plan`, signed in and on the project list with no dialog open.
  void signInOn(const char* plan, const char* id = "acct-1") {
    // Runs on each call, not just the first, because a sign-out empties the token store and the
    // next account needs a session of its own.
    storeSession();
    // An existing state is kept, so a test can sign in a second account while work started for the
    // first is still waiting on the same state.
    if (!state) make();
    billing->tiersOnLoad = kTiers;
    // Without a recorded free choice, a sign-in on the free plan would open the post-sign-in offer
    // and the last check below would fail.
    freePlan->chosen.insert(QString::fromLatin1(id));
    signInAs(account(id, true, plan));
    // A failed ASSERT in a helper returns from the helper only; the calling test records the
    // failure and carries on.
    ASSERT_EQ(state->route(), AppRoute::projectList());
    ASSERT_FALSE(state->plansDialogContext());
  }
  // Puts the subscription straight into the billing double, with no load. The fixed period end is
  // the date the cancellation test expects to read back in its notice.
  void subscribe(const char* plan) {
    BillingSubscription subscription;
    subscription.tierKey = QString::fromLatin1(plan);
    subscription.currentPeriodEnd = QDateTime(QDate(2027, 1, 31), QTime(0, 0), Qt::UTC);
    billing->setSubscription(subscription);
  }
};

// Climbs the lookup order from the bottom: each step adds a source that outranks the ones before
// it, then the later steps take away what that source needs to give an answer.
TEST_F(AppStatePlans, ThePlanComesFromTheSubscriptionThenTheAccountThenTheSnapshot) {
  make();
  // The "zero" tier has no price at all, which is a different case from the free tier's price of
  // 0; neither counts as paid.
  billing->setAvailableTiers({tier("free", 0, true), tier("pro", 2000), tier("zero", std::nullopt)});
  EXPECT_FALSE(state->hasPaidPlan()) << "nobody signed in: the tier marked current";
  EXPECT_EQ(state->currentBillingTier()->key, QStringLiteral("free"));
  // The snapshot names pro, priced 2000, and outranks the free tier that is marked current.
  billing->setLatestAccountSnapshot(BillingAccountSnapshot{QStringLiteral("pro"), 10});
  EXPECT_TRUE(state->hasPaidPlan());
  // The account's own plan now hides the snapshot, so the answer goes from paid back to not paid.
  state->setCurrentUser(account("acct-1", true, "zero"));
  EXPECT_EQ(state->currentPlanKey(), std::optional<QString>(QStringLiteral("zero")));
  EXPECT_FALSE(state->hasPaidPlan()) << "a tier without a price is no paid plan";
  // A subscription without a tier key must not hide the account's plan; the key stays "zero".
  BillingSubscription withoutTier;
  billing->setSubscription(withoutTier);
  EXPECT_EQ(state->currentPlanKey(), std::optional<QString>(QStringLiteral("zero")));
  // Here the subscription does supply a key, but no listed tier has it, so the tier lookup ends at
  // the one marked current instead of going back to the account's "zero".
  subscribe("unknown");
  EXPECT_EQ(state->currentBillingTier()->key, QStringLiteral("free")) << "an unknown key falls to the current tier";
  // A key alone doesn't make a plan paid: pro cost 2000 in the list above, but with an empty list
  // there is no price to find.
  billing->setAvailableTiers({});
  subscribe("pro");
  EXPECT_FALSE(state->hasPaidPlan()) << "no tiers loaded, no paid plan";
}

TEST_F(AppStatePlans, OpeningTwiceRunsOneLoadAndDismissingDuringItLeavesTheDialogClosed) {
  signInOn("free");
  // Counted from here because the sign-in may already have loaded the tiers.
  const int loads = billing->count("loadTiers");
  // Closing the hold parks the first opening inside its tier load, which gives the test time to
  // open again and dismiss.
  billing->tiersHold.close();
  const auto first = start(state->openPlansDialog());
  const auto second = start(state->openPlansDialog());
  // The flag from start turns true when the task has ended, so the second call returned while the
  // first was still parked.
  EXPECT_TRUE(*second) << "a second opening while the first loads does nothing";
  EXPECT_EQ(billing->count("loadTiers"), loads + 1);
  // The dialog is already up while its content loads: the shown and the loading context are both
  // set.
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  EXPECT_EQ(state->loadingPlansDialogContext(), std::optional(PlansDialogContext::upgrade));

  // Dismissed while the load is parked. When the first opening resumes, it must see that its
  // request is over and must neither show the dialog again nor report a failure.
  state->dismissPlansDialog();
  billing->tiersHold.open();
  ASSERT_TRUE(settle([&] { return *first; }));
  EXPECT_FALSE(state->plansDialogContext());
  EXPECT_FALSE(state->loadingPlansDialogContext());
  EXPECT_FALSE(state->failedPlansDialogContext());

  // A full opening afterwards shows that the dismissed one left nothing behind that blocks the
  // next. The loading context and the request ID are both empty once loading is done.
  run(state->openPlansDialog());
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  EXPECT_FALSE(state->loadingPlansDialogContext());
  EXPECT_FALSE(state->plansDialogRequestID());
  EXPECT_FALSE(state->failedPlansDialogContext());
}

TEST_F(AppStatePlans, NoPlansFailsTheDialogAndARetryReloadsTheSameContext) {
  signInOn("free");
  // Both lists have to be emptied: the one the next load delivers and the one the sign-in may have
  // left in place.
  billing->tiersOnLoad = QList<BillingTier>{};
  billing->setAvailableTiers({});
  run(state->offerPlansAfterSignIn());
  EXPECT_EQ(state->failedPlansDialogContext(), std::optional(PlansDialogContext::postSignIn));
  billing->tiersOnLoad = kTiers;
  // The retry is given no context and takes it from the failed one. That is why the dialog returns
  // as postSignIn and not as upgrade.
  run(state->retryPlansDialog());
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::postSignIn));
  EXPECT_FALSE(state->failedPlansDialogContext());
}

TEST_F(AppStatePlans, CreditPacksAreForPayingAccountsOnly) {
  signInOn("free");
  // The request for credit packs is turned into a plain upgrade: the section falls back to plans
  // and the purchase details are dropped with it.
  run(state->openPlansDialog(PlansDialogSection::creditPacks, CreditPackPurchaseContext{50, 3}));
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::plans);
  EXPECT_FALSE(state->creditPackPurchaseContext());
  // The same rule guards the section switch inside an open dialog, not just the opening.
  state->selectPlansDialogSection(PlansDialogSection::creditPacks);
  EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::plans);
  state->dismissPlansDialog();

  // A paying account whose plan lapses while the dialog loads ends on the plans.
  subscribe("pro");
  run(state->openPlansDialog(PlansDialogSection::creditPacks, CreditPackPurchaseContext{50, 3}));
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::manageSubscription));
  EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::creditPacks);
  EXPECT_EQ(state->creditPackPurchaseContext(), std::optional(CreditPackPurchaseContext{50, 3}));
  state->dismissPlansDialog();
  // Runs during the dialog's own subscription load, so the account is on pro when the opening
  // starts and on free before the section is settled. The section therefore has to be checked
  // again after the load.
  billing->onLoadSubscription = [this] { subscribe("free"); };
  run(state->openPlansDialog(PlansDialogSection::creditPacks, CreditPackPurchaseContext{50, 3}));
  EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::plans);
  // The one load belongs to the earlier opening as a paying account; the lapsed one adds none.
  EXPECT_EQ(billing->count("loadPacks"), 1) << "no packs are loaded once the plan has lapsed";
}

TEST_F(AppStatePlans, ACheckoutStartsOnlyForAPricedTierAndOpensOnlyHttpsAddresses) {
  signInOn("free");
  // Gives the loop below its three refusals: free costs 0, none has no price, and unknown isn't in
  // the list.
  billing->setAvailableTiers({tier("free", 0, true), tier("pro", 2000), tier("none", std::nullopt)});
  QString address = QStringLiteral("https://checkout.example/s/1");
  // The address is captured by reference, so each assignment below changes what the next checkout
  // answers.
  billing->checkout = [&address] { return BillingCheckoutSessionResponse{QStringLiteral("cs_1"), address}; };
  for (const char* key : {"free", "none", "unknown"}) run(state->startSubscriptionCheckout(QString::fromLatin1(key)));
  // The refusal comes before billing is asked for a session, not after.
  EXPECT_EQ(billing->calls.filter("checkout:").size(), 0);

  run(state->startSubscriptionCheckout(QStringLiteral("pro")));
  EXPECT_EQ(opened, QList<QUrl>{QUrl(address)});
  // The first three have a scheme other than https, the fourth is https without a host, and the
  // last is no web address.
  for (const char* refused : {"http://checkout.example/s/1", "file:///etc/passwd", "vorn://open", "https:///nohost",
                              "not a url"}) {
    address = QString::fromLatin1(refused);
    run(state->startSubscriptionCheckout(QStringLiteral("pro")));
  }
  // Still the one address from the accepted checkout.
  EXPECT_EQ(opened.size(), 1);
  // One accepted checkout plus five refused addresses: the address is known only from the answer,
  // so each of the six did ask billing for a session.
  EXPECT_EQ(billing->calls.filter("checkout:").size(), 6);

  // A paying account changes plan instead of buying another.
  billing->setAvailableTiers(kTiers);
  subscribe("pro");
  // The max tier is priced and listed, so only the running subscription keeps this from being a
  // seventh checkout.
  run(state->startSubscriptionCheckout(QStringLiteral("max")));
  EXPECT_EQ(billing->calls.filter("checkout:").size(), 6);
}

TEST_F(AppStatePlans, AFailedCheckoutOrPortalShowsTheFailure) {
  signInOn("free");
  // The double throws instead of answering; the state has to turn the exception into a notice and
  // must not let it reach the caller.
  billing->checkout = []() -> std::optional<BillingCheckoutSessionResponse> {
    throw VornError::configuration(QStringLiteral("Plans aren't available in this build yet."));
  };
  run(state->startSubscriptionCheckout(QStringLiteral("pro")));
  EXPECT_EQ(state->billingNotice(), BillingNotice::of(BillingNotice::Kind::failed));
  EXPECT_TRUE(opened.isEmpty());

  // Cleared so that the failure left by the checkout can't satisfy the check on the portal.
  state->setBillingNotice(std::nullopt);
  subscribe("pro");
  billing->portal = []() -> std::optional<QString> { throw VornError::http(500); };
  run(state->openBillingPortal(BillingDeepLinkDestination::billing));
  EXPECT_EQ(state->billingNotice(), BillingNotice::of(BillingNotice::Kind::failed));
}

TEST_F(AppStatePlans, TheRoutingAfterASignIn) {
  // Each row sets up what the routing looks at and names the route and dialog expected. A reset in
  // progress keeps the sign-in screen, and a suppressed route keeps the library; neither shows the
  // offer, although both accounts are free with no recorded choice.
  const struct {
    const char* name;
    const char* plan;
    bool choseFree;
    std::optional<BillingDeepLinkDestination> deferred;
    bool resetPending;
    bool suppressed;
    AppRoute route;
    std::optional<PlansDialogContext> dialog;
  } rows[] = {
      {"stored free choice", "free", true, {}, false, false, AppRoute::projectList(), std::nullopt},
      {"paid plan", "pro", false, {}, false, false, AppRoute::projectList(), std::nullopt},
      {"neither", "free", false, {}, false, false, AppRoute::projectList(), PlansDialogContext::postSignIn},
      {"deferred pricing link", "pro", false, BillingDeepLinkDestination::pricing, false, false,
       AppRoute::projectList(), PlansDialogContext::manageSubscription},
      {"reset in progress", "free", false, {}, true, false, AppRoute::signIn(), std::nullopt},
      {"route kept for a link", "free", false, {}, false, true, AppRoute::library(), std::nullopt},
  };
  // Each as a restored session, which keeps a reset in progress and can keep the route for a link.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, since the counts below are compared with zero and the free choice is
    // stored under the same account each time.
    make();
    billing->tiersOnLoad = kTiers;
    if (row.choseFree) freePlan->chosen.insert(QStringLiteral("acct-1"));
    state->setDeferredBillingDeepLinkDestination(row.deferred);
    if (row.resetPending) state->setPendingPasswordResetToken(QStringLiteral("reset"));
    // The library stands for the place a link has already opened; the routing must leave it there.
    if (row.suppressed) {
      state->navigate(AppRoute::library());
      state->setShouldSuppressNextStoredSessionRouteForDeepLink(true);
    }
    // The second argument marks the sign-in as a restored session.
    signInAs(account("acct-1", true, row.plan), true);
    EXPECT_EQ(state->route(), row.route);
    EXPECT_EQ(state->plansDialogContext(), row.dialog);
    EXPECT_EQ(state->hasContinuedWithFreePlan(), row.choseFree);
    // The deferred destination and the suppression serve one sign-in and are then used up; left
    // set, they would steer the next one as well.
    EXPECT_FALSE(state->deferredBillingDeepLinkDestination());
    EXPECT_FALSE(state->shouldSuppressNextStoredSessionRouteForDeepLink());
    // The subscription and the credit balance are loaded for the paying rows only, so a free
    // account costs neither request.
    const bool paid = QString::fromLatin1(row.plan) == QStringLiteral("pro");
    EXPECT_EQ(billing->count("loadSubscription") > 0, paid);
    EXPECT_EQ(credits->refreshes > 0, paid);
  }
}

// The window may close while the routing after a sign-in waits for the balance: the request ends with the state
// and the routing takes no further step on it.
TEST_F(AppStatePlans, ClosingWhileTheRoutingWaitsForTheBalanceLeavesTheGoneStateAlone) {
  // A restored and an interactive sign-in start from different calls, so both have to reach the
  // wait for the balance and survive losing the state there.
  for (const bool restored : {false, true}) {
    SCOPED_TRACE(restored ? "restored session" : "interactive sign-in");
    if (restored) storeSession();
    make();
    billing->tiersOnLoad = kTiers;
    credits->refreshHold.close();
    // The copy shares its gate with the original, so it can still be opened after the state is
    // gone.
    test::Hold balance = credits->refreshHold;
    if (restored) {
      state->startInitialSessionValidationIfNeeded();
    } else {
      state->signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
    }
    // The refresh has been asked for but not answered, which proves that the routing is parked at
    // the balance when the state is destroyed.
    ASSERT_TRUE(settle([this] { return credits->refreshes == 1; })) << "a paying account waits for its balance";
    ASSERT_EQ(state->route(), AppRoute::signIn()) << "not routed yet";
    state.reset();
    balance.open();
    // Lets anything that was woken by the opened gate run now, so that a step on the destroyed
    // state would happen inside this test.
    QCoreApplication::processEvents();
  }
}

TEST_F(AppStatePlans, TheBillingLinkWithAnOpenEditorOpensItsCreditsWithoutLeavingIt) {
  signInOn("pro");
  test::FakeEditor editor;
  state->openProject(ProjectStub{});
  // Noted before the link arrives, to show afterwards that the credits opened over the editor with
  // no change of route.
  const AppRoute editorRoute = state->route();
  state->activateEditor(&editor);
  run(state->handleBillingDeepLinkDestination(BillingDeepLinkDestination::billing));
  EXPECT_EQ(editor.creditsDialogRequests, 1);
  EXPECT_EQ(state->route(), editorRoute);
  EXPECT_FALSE(state->plansDialogContext());

  // Signed out, the destination waits for the next sign-in.
  state->signOut();
  // With nobody signed in the link opens nothing; it is kept as the deferred destination that the
  // routing after a sign-in uses up.
  run(state->handleBillingDeepLinkDestination(BillingDeepLinkDestination::billing));
  EXPECT_EQ(state->deferredBillingDeepLinkDestination(), std::optional(BillingDeepLinkDestination::billing));
  EXPECT_EQ(state->route(), AppRoute::signIn());
}

TEST_F(AppStatePlans, ReturningFromTheBrowserSettlesAPlanChangeOrACheckout) {
  using Notice = BillingNotice::Kind;
  // A pending tier selects the plan-change path, where an empty outcome means still processing.
  // Without one, the status after confirming decides. The last column says whether the account and
  // its credits are read again, which happens only for an applied change or a confirmed checkout.
  const struct {
    const char* name;
    std::optional<QString> pendingTier;
    std::optional<OutcomeKind> outcome;
    BillingStatus statusBefore;
    BillingStatus statusAfter;
    std::optional<BillingNotice> notice;
    bool refreshes;
  } rows[] = {
      {"change applied", QStringLiteral("max"), OutcomeKind::applied, BillingStatus::processing,
       BillingStatus::processing, BillingNotice::named(Notice::planChanged, QStringLiteral("Plan max")), true},
      {"change still processing", QStringLiteral("max"), std::nullopt, BillingStatus::processing,
       BillingStatus::processing, BillingNotice::named(Notice::planChangeProcessing, QStringLiteral("Plan max")),
       false},
      {"change unsettled", QStringLiteral("max"), OutcomeKind::reverted, BillingStatus::idle, BillingStatus::idle,
       BillingNotice::of(Notice::failed), false},
      {"change to a tier no longer listed", QStringLiteral("gone"), std::nullopt, BillingStatus::processing,
       BillingStatus::processing, BillingNotice::named(Notice::planChangeProcessing, QStringLiteral("selected plan")),
       false},
      {"checkout confirmed", std::nullopt, std::nullopt, BillingStatus::processing, BillingStatus::confirmed,
       BillingNotice::confirmed(QStringLiteral("cs_9")), true},
      {"checkout still processing", std::nullopt, std::nullopt, BillingStatus::processing, BillingStatus::processing,
       BillingNotice::of(Notice::processing), false},
      {"checkout failed", std::nullopt, std::nullopt, BillingStatus::processing, BillingStatus::failed,
       BillingNotice::of(Notice::failed), false},
      {"nothing pending", std::nullopt, std::nullopt, BillingStatus::idle, BillingStatus::idle, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new state for each row, so that no notice or pending tier from the row before is left
    // over.
    make();
    signInOn("pro");
    subscribe("pro");
    billing->setPendingSubscriptionChangeTierKey(row.pendingTier);
    billing->setStatus(row.statusBefore);
    billing->setLastPaymentSessionID(QStringLiteral("cs_9"));
    // A row without an outcome leaves the double's own empty, which reads as a change still under
    // way.
    if (row.outcome) billing->pendingChangeOutcome = BillingSubscriptionChangeOutcome{*row.outcome, std::nullopt};
    // The confirmation is where the status moves, so a checkout row goes from processing to its
    // final status during the call under test.
    billing->onConfirm = [this, status = row.statusAfter] { billing->setStatus(status); };
    // Signing in on a paid plan has already refreshed the credits, so the checks look for growth
    // and not for a count above zero.
    const int meBefore = requestsTo(QStringLiteral("/v1/me"));
    const int creditsBefore = credits->refreshes;
    run(state->reconcileBillingReturn());
    EXPECT_EQ(state->billingNotice(), row.notice);
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/me")) > meBefore, row.refreshes);
    EXPECT_EQ(credits->refreshes > creditsBefore, row.refreshes);
  }
}

TEST_F(AppStatePlans, AConfirmedCheckoutGoesWhereTheBrowserWasSent) {
  signInOn("pro");
  subscribe("pro");
  billing->setStatus(BillingStatus::processing);
  billing->onConfirm = [this] { billing->setStatus(BillingStatus::confirmed); };
  // Stands for the destination the browser was sent back with; it is followed once the checkout is
  // confirmed.
  billing->setRequestedDeepLinkDestination(BillingDeepLinkDestination::pricing);
  run(state->reconcileBillingReturn());
  // Cleared and written out as well, so that the used destination isn't followed a second time.
  EXPECT_FALSE(billing->requestedDeepLinkDestination());
  EXPECT_TRUE(billing->calls.contains("persist"));
  // A pricing destination opens as manageSubscription because the account is paying; on the free
  // plan it would be the upgrade or the offer.
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::manageSubscription));
  EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::plans);
}

TEST_F(AppStatePlans, APlanChangeThatOutlivesItsAccountLeavesTheBannerAlone) {
  signInOn("pro");
  subscribe("pro");
  // For the same account this outcome would show the planChanged notice, so an empty notice
  // further down can only come from the change of account.
  billing->changeOutcome = BillingSubscriptionChangeOutcome{OutcomeKind::applied, std::nullopt};
  billing->changeHold.close();
  const auto changing = start(state->changeSubscription(QStringLiteral("max")));
  state->signOut();
  // The state is reused, so the parked change for acct-1 resumes on a state that now belongs to
  // acct-2.
  signInOn("pro", "acct-2");
  billing->changeHold.open();
  ASSERT_TRUE(settle([&] { return *changing; }));
  EXPECT_FALSE(state->billingNotice());

  // The sign-out reset billing, so the second account gets its own subscription. The same change
  // now does show its notice, as the counterpart to the silent one above.
  subscribe("pro");
  run(state->changeSubscription(QStringLiteral("max")));
  EXPECT_EQ(state->billingNotice(), BillingNotice::named(BillingNotice::Kind::planChanged, QStringLiteral("Plan max")));
  billing->changeOutcome = BillingSubscriptionChangeOutcome{OutcomeKind::scheduled, QDateTime(QDate(2027, 2, 1), {})};
  run(state->changeSubscription(QStringLiteral("free")));
  EXPECT_EQ(state->billingNotice(),
            BillingNotice::planChangeScheduled(QStringLiteral("Plan free"), QDateTime(QDate(2027, 2, 1), {})));
  // No outcome at all from a change the user asked for counts as a failure, unlike the empty
  // outcome on a browser return, which means still processing.
  billing->changeOutcome.reset();
  run(state->changeSubscription(QStringLiteral("max")));
  EXPECT_EQ(state->billingNotice(), BillingNotice::of(BillingNotice::Kind::failed));
}

TEST_F(AppStatePlans, ACancellationEndsWithThePeriodWhenNoDateIsGiven) {
  signInOn("pro");
  subscribe("pro");
  // Cancels the way billing reports it without a date: only the flag is set. The notice then has
  // to take the period end, 31 January 2027, from the subscription.
  billing->onCancel = [this] {
    BillingSubscription cancelled = *billing->subscription();
    cancelled.cancelAtPeriodEnd = true;
    billing->setSubscription(cancelled);
  };
  run(state->cancelSubscription());
  EXPECT_EQ(state->billingNotice(), BillingNotice::cancellationScheduled(QDateTime(QDate(2027, 1, 31), QTime(0, 0), Qt::UTC)));
  EXPECT_TRUE(billing->subscription()->isCancellationScheduled());

  // The subscription still carries the flag from the first cancellation, so the failed status has
  // to win over it.
  billing->onCancel = [this] { billing->setStatus(BillingStatus::failed); };
  run(state->cancelSubscription());
  EXPECT_EQ(state->billingNotice(), BillingNotice::of(BillingNotice::Kind::failed));
}

TEST_F(AppStatePlans, TheFreePlanIsRememberedAndReturnsToTheEditorItInterrupted) {
  signInOn("free");
  // signInOn recorded the choice, which the state has also taken over. Both have to be undone
  // before the offer can appear again.
  freePlan->chosen.clear();
  state->setHasContinuedWithFreePlan(false);
  ProjectStub project;
  project.name = QStringLiteral("Trip");
  state->openProject(project);
  // A pricing link from inside the editor shows the offer over the project list.
  run(state->handleBillingDeepLinkDestination(BillingDeepLinkDestination::pricing));
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::postSignIn));
  // Does four things at once: records the choice for the account, sets it on the state, closes the
  // offer and goes back to the editor the link had interrupted.
  state->continueWithFreePlan();
  EXPECT_TRUE(freePlan->chosen.contains(QStringLiteral("acct-1")));
  EXPECT_TRUE(state->hasContinuedWithFreePlan());
  EXPECT_FALSE(state->plansDialogContext());
  EXPECT_EQ(state->route(), AppRoute::editor(project));

  // Once chosen, a pricing link shows the upgrade rather than the offer.
  state->closeProject();
  state->navigate(AppRoute::projectList());
  run(state->handleBillingDeepLinkDestination(BillingDeepLinkDestination::pricing));
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  // No editor was interrupted this time, so continuing stays on the project list and marks the
  // entry as coming from the plan selection.
  state->continueWithFreePlan();
  EXPECT_EQ(state->route(), AppRoute::projectList());
  EXPECT_EQ(state->projectListEntrySource(), EntryFlowAuthSource::planSelection);
}

TEST_F(AppStatePlans, ATappedNotificationActsOnlyWhereItsConditionHolds) {
  make();
  PushNotificationPayload announcement{PushNotificationCategory::marketingAnnouncement, std::nullopt,
                                       QUrl(QStringLiteral("https://vorn.example/news"))};
  state->handlePushNotificationTap(announcement);
  EXPECT_EQ(opened.size(), 1) << "an announcement opens signed out too";
  // A job and a billing notification both need an account; signed out, they change neither route
  // nor dialog.
  state->handlePushNotificationTap({PushNotificationCategory::jobSucceeded, QStringLiteral("job"), std::nullopt});
  state->handlePushNotificationTap({PushNotificationCategory::billingPaymentFailed, std::nullopt, std::nullopt});
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_FALSE(state->plansDialogContext());

  signInOn("free");
  // Moved off the project list on purpose, so that the jump back to it can only come from the tap.
  state->navigate(AppRoute::signIn());
  state->handlePushNotificationTap({PushNotificationCategory::jobFailed, std::nullopt, std::nullopt});
  EXPECT_EQ(state->route(), AppRoute::projectList());
  state->handlePushNotificationTap({PushNotificationCategory::billingPaymentFailed, std::nullopt, std::nullopt});
  // The tap handler returns without a task to wait for, so the test waits until the dialog is
  // shown and has finished loading.
  ASSERT_TRUE(settle([this] { return state->plansDialogContext() && !state->loadingPlansDialogContext(); }));
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
}

TEST(FreePlanChoiceStore, KeepsTheChoicePerAccountUnderItsPrefix) {
  auto settings = std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vorn-test"),
                                              QStringLiteral("free-plan-choice"));
  // The settings live in a file that outlasts the run. Clearing it first keeps a choice left by an
  // aborted run from failing the first check.
  settings->clear();
  UserDefaultsFreePlanChoiceStore store(settings);
  EXPECT_FALSE(store.hasContinuedWithFreePlan(QStringLiteral("acct-1")));
  store.recordContinuedWithFreePlan(QStringLiteral("acct-1"));
  EXPECT_TRUE(store.hasContinuedWithFreePlan(QStringLiteral("acct-1")));
  EXPECT_FALSE(store.hasContinuedWithFreePlan(QStringLiteral("acct-2")));
  // The key is the prefix followed by the account ID. Choices already stored are found by it, so
  // changing the prefix would make them look unmade.
  EXPECT_EQ(settings->value(QStringLiteral("vorn.freePlanChoice.acct-1")), QVariant(true));
  settings->clear();
}

}  // namespace
}  // namespace vorn
