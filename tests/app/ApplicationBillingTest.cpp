/*
 * Drives the plan, checkout and credit flows through an AppState that uses the application's own
 * billing and credit services, with a local fake back end answering them. A test sets what the
 * back end will serve, signs in, runs an action to its end and then checks the request log, the
 * opened addresses, the notices and the stored settings. The back end, the settings and the list
 * of opened addresses outlive a relaunch, while the state is replaced by it. The plans dialog
 * tests put real widgets over the same state and click them.
 */
#include "AccountFlowFixture.h"
#include "app/AppPlansHost.h"
#include "app/AppState.h"
#include "app/ApplicationBilling.h"
#include "app/ApplicationCreditBalance.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "billing/views/PlansView.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/Modals.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// The root state as the application makes it, over the application's own billing and credit services talking to the
// fake back end, for an account that has chosen the free plan before (so no plans are offered at sign-in).
class ApplicationBillingTest : public ::testing::Test {
 protected:
  // The address is in the environment before launch() makes any service, so a service finds the
  // fake back end whenever it reads the variable.
  ApplicationBillingTest() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    // The session is shared by the whole process, so it is filled before the state is made and
    // cleared again in the destructor.
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
    defaults = std::make_shared<QSettings>(home.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    launch();
  }
  // Makes the root state afresh over the same settings, as a relaunch does.
  void launch() {
    // The old state goes first, so that two states never work over the same settings at once.
    state.reset();
    AppState::Services services;
    services.billing = makeApplicationBillingService(defaults);
    services.creditBalance = makeApplicationCreditBalanceService();
    auto choices = std::make_unique<test::MemoryFreePlanChoiceStore>();
    // Must be the id that signInOn() uses. The store is new at each launch and keeps nothing in
    // the settings, so the choice is entered again here.
    choices->chosen.insert(QStringLiteral("usr_01"));
    services.freePlanChoiceStore = std::move(choices);
    // Records the address where the application would open a browser. The list is not emptied by
    // launch(), so it covers the whole test.
    services.openURL = [this](const QUrl& url) { opened << url; };
    services.bringMainWindowForward = [] {};
    state = std::make_unique<AppState>(AppLaunchConfiguration(), 0, std::move(services));
  }
  ~ApplicationBillingTest() override {
    // The state ends while the session, the settings and the back end it works with still exist;
    // clearing the session then leaves the next test signed out.
    state.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // Runs the sign-in to its end. Reaching the project list shows that no plans offer came in
  // between, which the free plan choice entered in launch() is there to ensure.
  void signInOn(const char* plan) {
    test::AccountFlowFixture::runStatic(state->completeAuthentication(test::account("usr_01", true, plan), false));
    ASSERT_EQ(state->route(), AppRoute::projectList());
  }
  // Counts requests since the fixture was made, whatever their method, and matches the whole path.
  // A test that cares about one step takes the count before it and compares the difference.
  int requestsTo(const char* path) const {
    int found = 0;
    for (const auto& request : backend.requests()) found += request.path == QLatin1String(path) ? 1 : 0;
    return found;
  }

  // The order of these members matters: apiBase is initialised from the back end's address, and
  // members are destroyed in reverse, so the back end outlasts the others.
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
  test::TempDir home;
  std::shared_ptr<QSettings> defaults;
  QList<QUrl> opened;
  std::unique_ptr<AppState> state;
};

TEST_F(ApplicationBillingTest, OpeningThePlansLoadsTheTiersOnceAndShowsThem) {
  signInOn("free");
  // Counted after the sign-in, so that loads made by signing in are not taken for the dialog's
  // own.
  const int loads = requestsTo(kBillingTiersPath);
  test::AccountFlowFixture::runStatic(state->openPlansDialog());
  EXPECT_EQ(requestsTo(kBillingTiersPath), loads + 1);
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  EXPECT_FALSE(state->failedPlansDialogContext());
  // An ASSERT, because at(1) below needs a list that long.
  ASSERT_EQ(state->billing().availableTiers().size(), 3);
  EXPECT_EQ(state->billing().availableTiers().at(1).key, QStringLiteral("pro"));
  EXPECT_FALSE(state->hasPaidPlan());
}

TEST_F(ApplicationBillingTest, ACheckoutOpensTheCheckoutPageAndNothingElse) {
  signInOn("free");
  test::AccountFlowFixture::runStatic(state->openPlansDialog());
  test::AccountFlowFixture::runStatic(state->startSubscriptionCheckout(QStringLiteral("pro")));
  // Comparing the whole list also proves that exactly one address was opened.
  ASSERT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://checkout.stripe.invalid/c/cs_1"))});
  // Relies on the checkout being the last request the back end saw.
  EXPECT_FALSE(backend.requests().last().headers.value("idempotency-key").isEmpty());
  EXPECT_EQ(defaults->value(QLatin1String(BillingService::kCheckoutKindKey)).toString(), QStringLiteral("subscription"))
      << "the checkout's baseline survives a relaunch";

  // A back end that hands out an address of another kind opens nothing and the checkout reads as failed.
  backend.setBillingCheckoutURL(QStringLiteral("file:///etc/passwd"));
  test::AccountFlowFixture::runStatic(state->startSubscriptionCheckout(QStringLiteral("max")));
  // Still the one address from the first checkout.
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(state->billingNotice(), std::optional(BillingNotice::of(BillingNotice::Kind::failed)));
}

TEST_F(ApplicationBillingTest, APaymentLinkConfirmsAPackOnceTheBalanceRose) {
  signInOn("pro");
  ASSERT_TRUE(state->hasPaidPlan());
  ASSERT_EQ(state->billing().availablePacks().size(), 2) << "a paying account's sign-in loads the packs";
  // The back end serves 1200 while the purchase starts and 1700 when the link is handled. That
  // rise of 500 is what lets the pack be confirmed.
  backend.setCreditBalance(1200);
  test::AccountFlowFixture::runStatic(state->purchaseCreditPack(QStringLiteral("small")));
  ASSERT_EQ(opened.size(), 1);

  backend.setCreditBalance(1700);
  // Receiving the link only takes it in; handlePendingDeepLink() does the work. The session id in
  // the link, cs_1, comes back in the notice.
  ASSERT_TRUE(state->receiveDeepLink(QUrl(QStringLiteral("razovadodo://billing/success?session_id=cs_1"))));
  test::AccountFlowFixture::runStatic(state->handlePendingDeepLink());
  EXPECT_EQ(state->billingNotice(), std::optional(BillingNotice::confirmed(QStringLiteral("cs_1"))));
  EXPECT_EQ(state->billing().status(), BillingStatus::confirmed);
  EXPECT_EQ(state->creditBalance().balance(), std::optional<qint64>(1700));
  // A checkout writes this key when it starts, so its absence means a relaunch would find no
  // checkout left to settle.
  EXPECT_FALSE(defaults->contains(QLatin1String(BillingService::kCheckoutKindKey)));
}

TEST_F(ApplicationBillingTest, AnUpgradeStillPendingAtQuitIsConfirmedWhenTheWindowIsActiveAgain) {
  // The last run quit while an accepted upgrade to "max" was not yet on the subscription.
  defaults->setValue(QLatin1String(BillingService::kAccountIDKey), QStringLiteral("usr_01"));
  // The fixture has already launched once, so these values are written first and a second launch()
  // reads them. The account id has to match the one that signs in below.
  defaults->setValue(QLatin1String(BillingService::kChangePendingTierKey), QStringLiteral("max"));
  launch();
  EXPECT_EQ(state->billing().status(), BillingStatus::processing) << "the pending upgrade comes back at launch";

  // The subscription still says "pro" while "max" is pending, so signing in must neither confirm
  // the change nor drop it.
  backend.setBillingSubscription(test::FakeBackend::billingSubscriptionRecord(QStringLiteral("pro")));
  signInOn("pro");
  EXPECT_EQ(state->billing().pendingSubscriptionChangeTierKey(), std::optional<QString>(QStringLiteral("max")))
      << "the same account signed in again, and its subscription does not show the change yet";

  // Now the subscription names the pending tier, and the refresh on activation settles the change.
  backend.setBillingSubscription(test::FakeBackend::billingSubscriptionRecord(QStringLiteral("max")));
  test::AccountFlowFixture::runStatic(state->refreshAfterActivation());
  EXPECT_EQ(state->billingNotice(),
            std::optional(BillingNotice::named(BillingNotice::Kind::planChanged, QStringLiteral("Max"))));
  EXPECT_EQ(state->billing().status(), BillingStatus::confirmed);
  EXPECT_FALSE(state->billing().pendingSubscriptionChangeTierKey());
  EXPECT_FALSE(defaults->contains(QLatin1String(BillingService::kChangePendingTierKey)));
}

// The plans dialog over the application's own host, as the root view shows it while the plans request is set.
class ApplicationPlansDialogTest : public ApplicationBillingTest {
 protected:
  // The view points to the host and the host to the state, so they are taken down in that order
  // before the base destructor resets the state.
  ~ApplicationPlansDialogTest() override {
    view.reset();
    host.reset();
  }
  // The dialog's request is completed before the view is made, so the view starts with the context
  // and tiers in place. It is sized and shown so that its controls have a place to be clicked.
  void openPlansOn(const char* plan) {
    signInOn(plan);
    test::AccountFlowFixture::runStatic(state->openPlansDialog());
    host = std::make_unique<AppPlansHost>(state.get());
    view = std::make_unique<PlansView>(host.get());
    view->resize(1000, 760);
    view->show();
    QApplication::processEvents();
  }
  // Null when no child has both this name and this type, which the tests also use to check that
  // something is absent.
  template <typename T = VornFoundation::ActionButton>
  T* find(const char* name) const {
    return view->findChild<T*>(QString::fromLatin1(name));
  }
  // Presses a control the way a person does and lets the application's work run.
  static void press(QWidget* target) {
    // Leaves press() before the null pointer is used, and the failure still counts against the
    // test.
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QApplication::processEvents();
  }

  std::unique_ptr<AppPlansHost> host;
  std::unique_ptr<PlansView> view;
};

TEST_F(ApplicationPlansDialogTest, SubscribingFromTheTableOpensTheCheckoutInTheBrowser) {
  openPlansOn("free");
  ASSERT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  EXPECT_NE(find<QWidget>("plans-dialog-close"), nullptr);
  EXPECT_NE(find<QWidget>("plans-credit-packs-locked-reason"), nullptr);
  press(find("plans-tier-pro-checkout"));
  // Waits for both: the address is recorded while the checkout may still be running, and the
  // button is checked only once the tier is no longer busy.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() && !view->busyTierKey(); }, test::kHangMilliseconds));
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://checkout.stripe.invalid/c/cs_1"))});
  QApplication::processEvents();
  EXPECT_TRUE(find("plans-tier-pro-checkout")->isEnabled());

  press(find("plans-dialog-footer-close"));
  EXPECT_FALSE(state->plansDialogContext());
}

TEST_F(ApplicationPlansDialogTest, CancellingAPaidPlanAsksThenShowsTheScheduledEnd) {
  backend.setBillingSubscription(test::FakeBackend::billingSubscriptionRecord(QStringLiteral("pro")));
  openPlansOn("pro");
  ASSERT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::manageSubscription));
  EXPECT_NE(find<QWidget>("plans-dialog-account-summary"), nullptr);
  EXPECT_EQ(find<QLabel>("plans-dialog-current-plan")->text(), QStringLiteral("Pro"));

  // This press only brings up the question; the cancellation starts with the modal's confirm
  // button.
  press(find("plans-dialog-cancel-plan"));
  auto* confirmation = find<VornFoundation::Surface::ConfirmationModal>("plans-cancel-plan-confirmation");
  ASSERT_NE(confirmation, nullptr);
  press(confirmation->confirmButton());
  // The end of the work and the rebuilt dialog are awaited together, so the checks below see the
  // scheduled state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isCancellingPlan() && find("plans-dialog-resume-plan"); },
                              test::kHangMilliseconds));
  EXPECT_EQ(find<QWidget>("plans-cancel-plan-confirmation"), nullptr);
  EXPECT_NE(find<QWidget>("plans-cancellation-scheduled-callout"), nullptr);
  EXPECT_NE(find<QWidget>("plans-tier-free-scheduled"), nullptr);
}

}  // namespace
}  // namespace vorn
