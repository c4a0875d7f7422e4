/*
 * Clicks through subscribing from the free plan and cancelling a paid one, checking both the
 * dialog's widgets and the state behind them. The fixture's constructor signs a session in and
 * builds the state, then each test calls openPlansOn before looking up or pressing anything, since
 * the host and view don't exist until then. Outcomes that depend on the back end are polled for
 * with a five-second limit.
 */
#include "app/AppPlansHost.h"
#include "app/AppState.h"
#include "app/ApplicationBilling.h"
#include "app/ApplicationCreditBalance.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/BillingService.h"
#include "billing/views/PlansView.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/Modals.h"
#include "AccountFlowFixture.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using VornFoundation::ActionButton;

// The plans dialog over the application's own state, billing and credit services talking to the fake back end, as
// the root view hosts it while the plans request is set.
class ApplicationPlansDialogTest : public ::testing::Test {
 protected:
  // The member initializer reads the fake back end's URL, so the variable is in place before the
  // body makes the services.
  ApplicationPlansDialogTest() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
    // An INI file in the temporary folder keeps the test out of the user's real settings.
    defaults = std::make_shared<QSettings>(home.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    AppState::Services services;
    services.billing = makeApplicationBillingService(defaults);
    services.creditBalance = makeApplicationCreditBalanceService();
    auto choices = std::make_unique<test::MemoryFreePlanChoiceStore>();
    // The same id that openPlansOn signs in with, so this account's free plan choice is already on
    // record.
    choices->chosen.insert(QStringLiteral("usr_01"));
    services.freePlanChoiceStore = std::move(choices);
    // Records each address instead of launching a browser, which lets a test compare the whole
    // list.
    services.openURL = [this](const QUrl& url) { opened << url; };
    services.bringMainWindowForward = [] {};
    state = std::make_unique<AppState>(AppLaunchConfiguration(), 0, std::move(services));
  }
  // Goes from the outside in, because the view holds a raw pointer to the host and the host one to
  // the state. The session and the default locale are process-wide and would otherwise leak into
  // later tests.
  ~ApplicationPlansDialogTest() override {
    view.reset();
    host.reset();
    state.reset();
    AuthSessionCoordinator::shared().clearSession();
    QLocale::setDefault(m_previous);
  }

  void openPlansOn(const char* plan) {
    test::AccountFlowFixture::runStatic(state->completeAuthentication(test::account("usr_01", true, plan), false));
    test::AccountFlowFixture::runStatic(state->openPlansDialog());
    host = std::make_unique<AppPlansHost>(state.get());
    view = std::make_unique<PlansView>(host.get());
    view->resize(1000, 760);
    view->show();
    QApplication::processEvents();
  }
  ActionButton* button(const char* name) const { return view->findChild<ActionButton*>(QString::fromLatin1(name)); }
  // Presses a control the way a person does and lets the application's work run.
  void press(QWidget* target) {
    // A failed assertion returns from press alone; the calling test carries on.
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QApplication::processEvents();
  }

  // Must stay declared above apiBase, whose initializer needs its URL; members are built in
  // declaration order.
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
  test::TempDir home;
  std::shared_ptr<QSettings> defaults;
  QList<QUrl> opened;
  std::unique_ptr<AppState> state;
  std::unique_ptr<AppPlansHost> host;
  std::unique_ptr<PlansView> view;

 private:
  // Default-constructed before the constructor body runs, so it holds the default locale from
  // before the switch to US English.
  QLocale m_previous;
};

TEST_F(ApplicationPlansDialogTest, SubscribingFromTheTableOpensTheCheckoutInTheBrowser) {
  openPlansOn("free");
  ASSERT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("plans-dialog-close")), nullptr);
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("plans-credit-packs-locked-reason")), nullptr);
  ActionButton* subscribe = button("plans-tier-pro-checkout");
  ASSERT_NE(subscribe, nullptr);
  press(subscribe);
  // Waits for both the address and the end of the busy state, as the button is expected to be
  // enabled again below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() && !view->busyTierKey(); }, 5000));
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://checkout.stripe.invalid/c/cs_1"))});
  QApplication::processEvents();
  EXPECT_TRUE(button("plans-tier-pro-checkout")->isEnabled());

  press(view->findChild<QWidget*>(QStringLiteral("plans-dialog-footer-close")));
  EXPECT_FALSE(state->plansDialogContext());
}

TEST_F(ApplicationPlansDialogTest, CancellingAPaidPlanAsksThenShowsTheScheduledEnd) {
  openPlansOn("pro");
  ASSERT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::manageSubscription));
  // The record changes after the dialog is open, so the refresh that follows has to bring it into
  // the view.
  backend.setBillingSubscription(test::FakeBackend::billingSubscriptionRecord(QStringLiteral("pro")));
  test::AccountFlowFixture::runStatic(state->billing().refreshSubscription());
  QApplication::processEvents();
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("plans-dialog-account-summary")), nullptr);
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("plans-dialog-current-plan"))->text(), QStringLiteral("Pro"));

  press(button("plans-dialog-cancel-plan"));
  auto* confirmation =
      view->findChild<VornFoundation::Surface::ConfirmationModal*>(QStringLiteral("plans-cancel-plan-confirmation"));
  ASSERT_NE(confirmation, nullptr);
  press(confirmation->confirmButton());
  // The resume button appearing is part of the condition, so the wait can't end merely because
  // cancelling hasn't begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isCancellingPlan() && button("plans-dialog-resume-plan"); }, 5000));
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("plans-cancel-plan-confirmation")), nullptr);
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("plans-cancellation-scheduled-callout")), nullptr);
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("plans-tier-free-scheduled")), nullptr);
}

}  // namespace
}  // namespace vorn
