/*
 * Drives a real PlansView against a fake host and checks what the user sees and which requests
 * reach the host. A test fills m_host.current, calls show(), then clicks widgets found by object
 * name or calls the view's methods directly. The host records requests as strings such as
 * "changePlan:studio"; with hold set, started actions stay running until release(), which makes
 * the busy states observable. Later state changes go through m_host.update(), followed by settle()
 * so the view can catch up before it is inspected.
 */
#include "billing/views/CreditPackTable.h"
#include "billing/views/PlansView.h"
#include "billing/views/TierTable.h"
#include "design/controls/ActionButton.h"
#include "design/controls/IconButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/surfaces/Modals.h"
#include "support/FakePlansHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::ActionButton;

// The grant equals the price in cents for a paid tier and is 100 otherwise. The test value_or(0) >
// 0 comes before the dereference, so an absent price is never read.
BillingTier viewTier(const char* key, const char* name, std::optional<qint64> priceCents, qint64 sortOrder) {
  BillingTier tier;
  tier.key = QString::fromLatin1(key);
  tier.displayName = QString::fromLatin1(name);
  tier.priceCents = priceCents;
  tier.currency = QStringLiteral("usd");
  tier.monthlyCreditGrant = priceCents.value_or(0) > 0 ? *priceCents : 100;
  tier.maxConcurrentJobs = priceCents.value_or(0) > 0 ? 4 : 1;
  tier.sortOrder = sortOrder;
  return tier;
}

// The same number fills both numeric fields, so viewPack with 500 is a pack that sells for "$5".
BillingPack viewPack(const char* key, const char* name, qint64 priceCents, qint64 sortOrder) {
  return BillingPack{QString::fromLatin1(key), QString::fromLatin1(name), priceCents, priceCents,
                     QStringLiteral("usd"), sortOrder};
}

QDateTime viewNoon(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::LocalTime);
}

class PlansViewTest : public ::testing::Test {
 protected:
  PlansViewTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~PlansViewTest() override {
    // Lets actions that a test left on hold finish while the view still exists, since members are
    // destroyed only after this body. The events that result are processed before the locale is
    // put back.
    m_host.release();
    QApplication::processEvents();
    QLocale::setDefault(m_previous);
  }

  // An account on Pro, managing its subscription, with Free, Pro and Studio on offer and two packs.
  void managePro() {
    // Writes straight into the host's state, which notifies nobody. Call it before show(), or
    // follow it with m_host.update() when a view is already open.
    PlansDialogFacts& facts = m_host.current.facts;
    facts.context = PlansDialogContext::manageSubscription;
    // Tiers and packs are both listed out of display order, so the rows prove that the view sorts
    // them. In the facts, index 0 is Studio and the large pack; in the sorted rows, index 0 is
    // Free and the small pack.
    facts.tiers = {viewTier("studio", "Studio", 4800, 3), viewTier("free", "Free", 0, 1),
                   viewTier("pro", "Pro", 1200, 2)};
    facts.packs = {viewPack("large", "Large pack", 2000, 2), viewPack("small", "Small pack", 500, 1)};
    BillingSubscription subscription;
    subscription.tierKey = QStringLiteral("pro");
    subscription.currentPeriodStart = viewNoon(2026, 2, 5);
    subscription.currentPeriodEnd = viewNoon(2026, 3, 5);
    facts.subscription = subscription;
    facts.currentBillingTierKey = QStringLiteral("pro");
    facts.hasPaidPlan = true;
    facts.userTierDisplayName = QStringLiteral("Pro");
    facts.userMonthlyCreditGrant = 1200;
    facts.nextGrantAt = viewNoon(2026, 3, 5);
    m_host.current.balanceText = QStringLiteral("12,500");
  }

  // A free account offered the plans after signing in.
  void offerAfterSignIn() {
    PlansDialogFacts& facts = m_host.current.facts;
    facts.context = PlansDialogContext::postSignIn;
    facts.tiers = {viewTier("free", "Free", 0, 1), viewTier("pro", "Pro", 1200, 2),
                   viewTier("studio", "Studio", 4800, 3)};
    // Free is already the current tier, yet after signing in its row still has to offer "Use
    // Free", so that the user can leave the dialog by choosing it.
    facts.currentBillingTierKey = QStringLiteral("free");
  }

  // Prepare the host's state before calling this. The fixed size and the processed events give the
  // widgets a real layout, which click() needs because it aims at a widget's centre.
  PlansView& show() {
    m_view = std::make_unique<PlansView>(&m_host);
    m_view->resize(1000, 760);
    m_view->show();
    settle();
    return *m_view;
  }
  // Handles the events that are pending now. Leave it out between two clicks to imitate a user who
  // presses faster than the view redraws.
  static void settle() { QApplication::processEvents(); }

  template <typename T = QWidget>
  T* find(const QString& name) const {
    // Gives null when no child has both this name and this type, and tests use that to assert
    // absence. Look a widget up again after a state change, since the earlier pointer may belong
    // to one that has been replaced.
    return m_view->findChild<T*>(name);
  }
  ActionButton* button(const QString& name) const { return find<ActionButton>(name); }
  void click(const QString& name) {
    QWidget* target = find<QWidget>(name);
    // A fatal assertion leaves only this helper; the calling test carries on with its next line.
    // When later lines depend on the widget, check for it in the test as well.
    ASSERT_NE(target, nullptr) << name.toStdString();
    // Mouse events sent to a disabled button do not press it, so this also serves to show that a
    // busy button refuses a second click.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    settle();
  }
  // The tier buttons and their enabled state, in row order.
  QStringList enabledTierButtons() const {
    QStringList enabled;
    for (ActionButton* each : find<TierTable>(QStringLiteral("plans-tier-table"))->findChildren<ActionButton*>()) {
      if (each->isEnabled()) enabled.append(each->objectName());
    }
    return enabled;
  }

  // Declared before the view so that it is destroyed after it: members go in reverse order, and
  // the view was given a pointer to this host.
  test::FakePlansHost m_host;
  std::unique_ptr<PlansView> m_view;

 private:
  QLocale m_previous;
};

TEST_F(PlansViewTest, OnlyAClosableContextOffersClosing) {
  offerAfterSignIn();
  show();
  EXPECT_EQ(find(QStringLiteral("plans-dialog-close")), nullptr);
  EXPECT_EQ(find(QStringLiteral("plans-dialog-footer-close")), nullptr);
  ASSERT_NE(button(QStringLiteral("plans-dialog-sign-out")), nullptr);
  // The method that closes the dialog must check the context itself. Hiding the buttons is not
  // enough, because this call does not pass through them.
  m_view->closeIfClosable();
  EXPECT_EQ(m_host.count(QStringLiteral("dismiss")), 0);
  click(QStringLiteral("plans-dialog-sign-out"));
  EXPECT_EQ(m_host.count(QStringLiteral("signOut")), 1);

  for (const PlansDialogContext context : {PlansDialogContext::upgrade, PlansDialogContext::manageSubscription}) {
    // Forgets the requests of the previous round, so the expected count of 2 covers one header
    // click and one footer click in this context.
    m_host.calls.clear();
    m_host.update([context](PlansViewState& state) {
      state.facts.context = context;
      // On the plans section, managing puts cancel or resume in the footer. The packs section
      // gives a close button there in both contexts.
      state.facts.section = PlansDialogSection::creditPacks;
    });
    settle();
    ASSERT_NE(find(QStringLiteral("plans-dialog-close")), nullptr);
    click(QStringLiteral("plans-dialog-close"));
    click(QStringLiteral("plans-dialog-footer-close"));
    EXPECT_EQ(m_host.count(QStringLiteral("dismiss")), 2);
  }
}

TEST_F(PlansViewTest, RowsOfferTheirActionsInDisplayOrder) {
  offerAfterSignIn();
  show();
  QStringList rows;
  for (TierRow* row : find<TierTable>(QStringLiteral("plans-tier-table"))->findChildren<TierRow*>()) {
    rows.append(row->objectName());
  }
  EXPECT_EQ(rows, (QStringList{"plans-tier-row-free", "plans-tier-row-pro", "plans-tier-row-studio"}));
  EXPECT_NE(button(QStringLiteral("plans-tier-free-use-free")), nullptr);
  ASSERT_NE(button(QStringLiteral("plans-tier-pro-checkout")), nullptr);
  EXPECT_EQ(button(QStringLiteral("plans-tier-pro-checkout"))->accessibleName(),
            QStringLiteral("Subscribe to Pro, opens Stripe"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("plans-tier-pro-price"))->text(), QStringLiteral("$12"));

  // Choosing Free goes straight to the host without opening a checkout, so no tier becomes busy.
  click(QStringLiteral("plans-tier-free-use-free"));
  EXPECT_EQ(m_host.count(QStringLiteral("continueWithFreePlan")), 1);
  EXPECT_FALSE(m_view->busyTierKey());
}

TEST_F(PlansViewTest, StorageColumnShowsOnlyWhenSomeTierHasIt) {
  offerAfterSignIn();
  show();
  // Collects the text of each label in the table, cells as well as headings, and for that reason
  // it can find "None" too.
  const auto headerTexts = [this] {
    QStringList texts;
    for (QLabel* label : find<TierTable>(QStringLiteral("plans-tier-table"))->findChildren<QLabel*>()) {
      texts.append(label->text());
    }
    return texts;
  };
  EXPECT_FALSE(headerTexts().contains(QStringLiteral("CLOUD STORAGE")));
  // Zero bytes is a stated value, so it brings up the column and fills this tier's cell with
  // "None".
  m_host.update([](PlansViewState& state) { state.facts.tiers[0].storageBytes = 0; });
  settle();
  EXPECT_TRUE(headerTexts().contains(QStringLiteral("CLOUD STORAGE")));
  EXPECT_TRUE(headerTexts().contains(QStringLiteral("None")));
}

TEST_F(PlansViewTest, ASubscribeRunsOnceAndHoldsEveryOtherAction) {
  offerAfterSignIn();
  // Keeps the checkout running after the click. Without it the request could finish before the
  // busy state is looked at.
  m_host.hold = true;
  show();
  ActionButton* subscribe = button(QStringLiteral("plans-tier-pro-checkout"));
  // No events are processed between the two clicks, so the second arrives before the view has had
  // a chance to redraw.
  QTest::mouseClick(subscribe, Qt::LeftButton, {}, subscribe->rect().center());
  QTest::mouseClick(subscribe, Qt::LeftButton, {}, subscribe->rect().center());
  // A second press through the task itself, as if the button had not yet redrawn.
  m_view->performTierTask(m_view->model().tierRows()[1]);
  settle();
  EXPECT_EQ(m_host.count(QStringLiteral("startSubscriptionCheckout:pro")), 1);
  EXPECT_EQ(m_view->busyTierKey(), std::optional<QString>(QStringLiteral("pro")));
  ActionButton* busy = button(QStringLiteral("plans-tier-pro-checkout"));
  EXPECT_EQ(busy->options().title, QStringLiteral("Opening Stripe…"));
  EXPECT_TRUE(busy->options().isLoading);
  // While one tier is busy the others are blocked as well, including Free, which needs no
  // checkout.
  EXPECT_TRUE(enabledTierButtons().isEmpty());

  m_host.release();
  settle();
  EXPECT_FALSE(m_view->busyTierKey());
  // Once the held action has finished, the three buttons are usable again and keep their row
  // order.
  EXPECT_EQ(enabledTierButtons(),
            (QStringList{"plans-tier-free-use-free", "plans-tier-pro-checkout", "plans-tier-studio-checkout"}));
}

TEST_F(PlansViewTest, APackPurchaseDisablesTiersAndOtherPacks) {
  managePro();
  m_host.current.facts.section = PlansDialogSection::creditPacks;
  m_host.hold = true;
  show();
  // Sorted by sortOrder: the small pack first.
  QStringList rows;
  for (CreditPackRow* row : find<CreditPackTable>(QStringLiteral("plans-credit-pack-table"))->findChildren<CreditPackRow*>()) {
    rows.append(row->objectName());
  }
  EXPECT_EQ(rows, (QStringList{"plans-credit-pack-row-small", "plans-credit-pack-row-large"}));
  EXPECT_EQ(button(QStringLiteral("plans-credit-pack-small-checkout"))->accessibleName(),
            QStringLiteral("Buy Small pack for $5, opens secure checkout in your browser"));

  click(QStringLiteral("plans-credit-pack-small-checkout"));
  // The first click was settled, so this one lands on a button that is already busy and must not
  // start a second checkout.
  click(QStringLiteral("plans-credit-pack-small-checkout"));
  EXPECT_EQ(m_host.count(QStringLiteral("startCreditPackCheckout:small")), 1);
  ActionButton* busy = button(QStringLiteral("plans-credit-pack-small-checkout"));
  EXPECT_EQ(busy->options().title, QStringLiteral("Opening…"));
  EXPECT_FALSE(busy->isEnabled());
  EXPECT_FALSE(button(QStringLiteral("plans-credit-pack-large-checkout"))->isEnabled());
  EXPECT_FALSE(button(QStringLiteral("plans-dialog-payment-and-invoices"))->isEnabled());

  // The busy state belongs to the view and not to the visible section, so switching to plans must
  // find the tier buttons disabled by the pack purchase.
  m_host.update([](PlansViewState& state) { state.facts.section = PlansDialogSection::plans; });
  settle();
  EXPECT_TRUE(enabledTierButtons().isEmpty());
  // Cancel and resume are not held back by a pack checkout.
  EXPECT_TRUE(button(QStringLiteral("plans-dialog-cancel-plan"))->isEnabled());
  // Row 2 is Studio. Its button is disabled, so the handler is called directly to check that it
  // starts no change by itself.
  m_view->selectTier(m_view->model().tierRows()[2]);
  EXPECT_FALSE(m_host.calls.contains(QStringLiteral("changePlan:studio")));
}

TEST_F(PlansViewTest, APendingChangeHoldsPlansPacksAndThePortal) {
  managePro();
  // The hold comes from the facts alone, with no action running in this view, as when a change was
  // begun earlier and is still being processed.
  m_host.current.facts.pendingSubscriptionChangeTierKey = QStringLiteral("studio");
  show();
  EXPECT_TRUE(enabledTierButtons().isEmpty());
  EXPECT_FALSE(button(QStringLiteral("plans-dialog-payment-and-invoices"))->isEnabled());
  // Unlike a pack checkout, a pending plan change also blocks cancelling.
  EXPECT_FALSE(button(QStringLiteral("plans-dialog-cancel-plan"))->isEnabled());
  EXPECT_EQ(find<QLabel>(QStringLiteral("plans-change-processing-title"))->text(),
            QStringLiteral("Change to Studio is processing"));
  // Index 0 of the facts is the large pack, as the unsorted list starts with it, so the count
  // below looks for "large".
  m_view->performBuyTask(m_host.current.facts.packs[0]);
  EXPECT_EQ(m_host.count(QStringLiteral("startCreditPackCheckout:large")), 0);
  m_host.update([](PlansViewState& state) { state.facts.section = PlansDialogSection::creditPacks; });
  settle();
  EXPECT_FALSE(button(QStringLiteral("plans-credit-pack-small-checkout"))->isEnabled());
  // Closing has to stay possible while the change is processed, or the user would be stuck in the
  // dialog.
  EXPECT_TRUE(button(QStringLiteral("plans-dialog-footer-close"))->isEnabled());
}

TEST_F(PlansViewTest, CalloutsShowAboveTheTableInOrderAndRefreshRunsOnce) {
  managePro();
  // A reference into the optional held by the host; it is used only before show(), while nothing
  // else changes that state.
  BillingSubscription& subscription = *m_host.current.facts.subscription;
  subscription.cancelAtPeriodEnd = true;
  subscription.scheduledTierKey = QStringLiteral("studio");
  subscription.scheduledChangeAt = viewNoon(2026, 3, 5);
  m_host.current.facts.pendingSubscriptionChangeTierKey = QStringLiteral("gone");
  m_host.hold = true;
  show();
  const QStringList order = {"plans-cancellation-scheduled-callout", "plans-tier-change-scheduled-callout",
                             "plans-change-processing-callout", "plans-tier-table"};
  // Starts below zero so that a first callout at y = 0 would still count as lying further down.
  int previous = -1;
  for (const QString& name : order) {
    QWidget* piece = find(name);
    ASSERT_NE(piece, nullptr) << name.toStdString();
    // The pieces may have different parents, so their positions are converted to the view's
    // coordinates before they are compared.
    const int y = piece->mapTo(m_view.get(), QPoint()).y();
    EXPECT_GT(y, previous) << name.toStdString();
    previous = y;
  }
  EXPECT_EQ(find<QLabel>(QStringLiteral("plans-cancellation-scheduled-callout-date"))->text(),
            QStringLiteral("Mar 5, 2026"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("plans-change-processing-title"))->text(),
            QStringLiteral("Change to selected plan is processing"));

  click(QStringLiteral("plans-refresh-change-status"));
  click(QStringLiteral("plans-refresh-change-status"));
  // A third attempt that does not use the button. With the two clicks above it must still come to
  // one request, since the first refresh is on hold.
  m_view->refreshPlanChange();
  EXPECT_EQ(m_host.count(QStringLiteral("refreshPlanChangeStatus")), 1);
  EXPECT_TRUE(button(QStringLiteral("plans-refresh-change-status"))->options().isLoading);
  EXPECT_FALSE(button(QStringLiteral("plans-refresh-change-status"))->isEnabled());
  m_host.release();
  settle();
  EXPECT_FALSE(m_view->isRefreshingPlanChange());
  EXPECT_TRUE(button(QStringLiteral("plans-refresh-change-status"))->isEnabled());

  // Outside managing, the scheduled callouts leave and the processing one stays.
  m_host.update([](PlansViewState& state) { state.facts.context = PlansDialogContext::upgrade; });
  settle();
  EXPECT_EQ(find(QStringLiteral("plans-cancellation-scheduled-callout")), nullptr);
  EXPECT_EQ(find(QStringLiteral("plans-tier-change-scheduled-callout")), nullptr);
  EXPECT_NE(find(QStringLiteral("plans-change-processing-callout")), nullptr);
}

TEST_F(PlansViewTest, AManagedChangeAsksFirstThenRunsOnConfirm) {
  managePro();
  m_host.hold = true;
  show();
  click(QStringLiteral("plans-tier-studio-upgrade"));
  // The click only asks the host to note the wish. No tier is busy until the user confirms, and
  // changePlan is not requested before then.
  EXPECT_EQ(m_host.count(QStringLiteral("requestPlanChange:studio")), 1);
  EXPECT_FALSE(m_view->busyTierKey());
  auto* modal = find<VornFoundation::Surface::ConfirmationModal>(QStringLiteral("plans-change-plan-confirmation"));
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->confirmButton()->options().title, QStringLiteral("Upgrade now"));

  // Dismissing changes nothing.
  QTest::mouseClick(modal->cancelButton(), Qt::LeftButton, {}, modal->cancelButton()->rect().center());
  settle();
  EXPECT_FALSE(m_host.current.pendingPlanChangeTierKey);
  EXPECT_EQ(find(QStringLiteral("plans-change-plan-confirmation")), nullptr);

  click(QStringLiteral("plans-tier-studio-upgrade"));
  // The first modal has gone with its dismissal, so the pointer is fetched again before it is
  // used.
  modal = find<VornFoundation::Surface::ConfirmationModal>(QStringLiteral("plans-change-plan-confirmation"));
  ASSERT_NE(modal, nullptr);
  QTest::mouseClick(modal->confirmButton(), Qt::LeftButton, {}, modal->confirmButton()->rect().center());
  settle();
  EXPECT_EQ(find(QStringLiteral("plans-change-plan-confirmation")), nullptr);
  // Confirming closes the modal and starts the change. The hold keeps it running, which is why the
  // button reads "Updating plan…" on the next line.
  EXPECT_EQ(m_host.count(QStringLiteral("changePlan:studio")), 1);
  EXPECT_EQ(button(QStringLiteral("plans-tier-studio-upgrade"))->options().title, QStringLiteral("Updating plan…"));

  // A pending key naming no tier shows no confirmation.
  m_host.update([](PlansViewState& state) { state.pendingPlanChangeTierKey = QStringLiteral("gone"); });
  settle();
  EXPECT_EQ(find(QStringLiteral("plans-change-plan-confirmation")), nullptr);
}

TEST_F(PlansViewTest, CancellationAndResumptionRefuseWhileATierActionRuns) {
  managePro();
  m_host.hold = true;
  show();
  click(QStringLiteral("plans-dialog-cancel-plan"));
  ASSERT_NE(find(QStringLiteral("plans-cancel-plan-confirmation")), nullptr);
  // Starts the Studio change while the cancel confirmation is open, which the user could not do by
  // mouse alone but the order of events might allow. Confirming then has to close the dialog
  // without requesting a cancellation.
  m_view->performTierTask(m_view->model().tierRows()[2]);
  m_view->confirmPlanCancellation();
  settle();
  EXPECT_EQ(find(QStringLiteral("plans-cancel-plan-confirmation")), nullptr);
  EXPECT_EQ(m_host.count(QStringLiteral("cancelPlan")), 0);
  // Ends the running action but leaves hold in force: the cancellation and the resumption started
  // later are again seen while still running.
  m_host.release();
  settle();

  // The same call as before, now with no tier action in the way, so this time the request goes
  // through.
  m_view->confirmPlanCancellation();
  settle();
  EXPECT_EQ(m_host.count(QStringLiteral("cancelPlan")), 1);
  EXPECT_TRUE(button(QStringLiteral("plans-dialog-cancel-plan"))->options().isLoading);
  m_host.release();
  settle();

  // A pending cancellation swaps the footer's cancel button for the resume button that is clicked
  // next.
  m_host.update([](PlansViewState& state) { state.facts.subscription->cancelAtPeriodEnd = true; });
  settle();
  click(QStringLiteral("plans-dialog-resume-plan"));
  auto* modal = find<VornFoundation::Surface::ConfirmationModal>(QStringLiteral("plans-resume-plan-confirmation"));
  ASSERT_NE(modal, nullptr);
  QTest::mouseClick(modal->confirmButton(), Qt::LeftButton, {}, modal->confirmButton()->rect().center());
  settle();
  EXPECT_EQ(m_host.count(QStringLiteral("resumePlan")), 1);
  EXPECT_TRUE(m_view->isResumingPlan());
}

TEST_F(PlansViewTest, CreditPacksNeedAPaidPlanAndShowTheirStates) {
  offerAfterSignIn();
  m_host.current.facts.context = PlansDialogContext::upgrade;
  // Opens directly on packs without a paid plan. The section is not switched away; it shows a
  // locked state with a button that leads back to plans.
  m_host.current.facts.section = PlansDialogSection::creditPacks;
  show();
  EXPECT_EQ(find(QStringLiteral("plans-dialog-account-summary")), nullptr);
  EXPECT_NE(find(QStringLiteral("plans-credit-packs-locked-reason")), nullptr);
  auto* selector = find<VornFoundation::SegmentedControl>(QStringLiteral("plans-dialog-section-selector"));
  ASSERT_NE(selector, nullptr);
  // Segment 1 is the credit packs, disabled here because there is no paid plan.
  EXPECT_TRUE(selector->options().segments[1].isDisabled);
  ASSERT_NE(find(QStringLiteral("plans-credit-packs-locked")), nullptr);
  click(QStringLiteral("plans-credit-packs-view-plans"));
  EXPECT_EQ(m_host.current.facts.section, PlansDialogSection::plans);

  managePro();
  // The pack list is emptied first because the loading, error and empty states appear only without
  // packs. The steps that follow go through them in that order, and the last one shows that packs
  // on hand win over both loading and an error.
  m_host.update([](PlansViewState& state) {
    state.facts.section = PlansDialogSection::creditPacks;
    state.facts.purchaseContext = CreditPackPurchaseContext{1200, 300};
    state.facts.packs.clear();
    state.isLoadingPacks = true;
  });
  settle();
  EXPECT_EQ(find(QStringLiteral("plans-credit-packs-generation-context"))->accessibleName(),
            QStringLiteral("This generation needs 1,200 credits · 300 available"));
  EXPECT_NE(find(QStringLiteral("plans-credit-packs-loading")), nullptr);
  m_host.update([](PlansViewState& state) {
    state.isLoadingPacks = false;
    state.packsErrorMessage = QStringLiteral("The server is busy.");
  });
  settle();
  ASSERT_NE(find(QStringLiteral("plans-credit-packs-error")), nullptr);
  click(QStringLiteral("plans-credit-packs-retry"));
  EXPECT_EQ(m_host.count(QStringLiteral("loadPacks")), 1);
  m_host.update([](PlansViewState& state) { state.packsErrorMessage.reset(); });
  settle();
  EXPECT_NE(find(QStringLiteral("plans-credit-packs-empty")), nullptr);
  // Packs on hand keep showing while a reload runs or after it failed.
  m_host.update([](PlansViewState& state) {
    state.facts.packs = {viewPack("small", "Small pack", 499, 1)};
    state.isLoadingPacks = true;
    state.packsErrorMessage = QStringLiteral("The server is busy.");
  });
  settle();
  EXPECT_NE(find(QStringLiteral("plans-credit-pack-table")), nullptr);
}

TEST_F(PlansViewTest, WithoutTiersTheLoadStatesStandInForTheSection) {
  offerAfterSignIn();
  m_host.current.facts.tiers.clear();
  // The loading state is tied to a context, which must match the dialog's own for the placeholder
  // to apply.
  m_host.current.loadingContext = PlansDialogContext::postSignIn;
  show();
  EXPECT_NE(find(QStringLiteral("plans-loading-state")), nullptr);
  m_host.update([](PlansViewState& state) {
    state.loadingContext.reset();
    // The load has ended and the failure names the same context, so the retry button takes the
    // place of the loading state.
    state.failedContext = PlansDialogContext::postSignIn;
  });
  settle();
  click(QStringLiteral("plans-load-retry"));
  EXPECT_EQ(m_host.count(QStringLiteral("retryPlansDialog")), 1);
  // A failure of another context is not this dialog's.
  m_host.update([](PlansViewState& state) { state.failedContext = PlansDialogContext::upgrade; });
  settle();
  EXPECT_EQ(find(QStringLiteral("plans-load-error")), nullptr);
  // Tiers on hand keep showing while a load runs.
  m_host.update([](PlansViewState& state) {
    state.loadingContext = PlansDialogContext::postSignIn;
    state.facts.tiers = {viewTier("free", "Free", 0, 1)};
  });
  settle();
  EXPECT_NE(find(QStringLiteral("plans-tier-table")), nullptr);
}

TEST_F(PlansViewTest, ManagingAScheduledCancellationPicture) {
  managePro();
  // Set before show(), so the first build already has the resume button, Free as scheduled and
  // Studio still open for an upgrade.
  m_host.current.facts.subscription->cancelAtPeriodEnd = true;
  show();
  EXPECT_EQ(find<QLabel>(QStringLiteral("plans-dialog-available-credits"))->text(), QStringLiteral("12,500"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("plans-dialog-current-plan"))->text(), QStringLiteral("Pro"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("plans-dialog-next-grant"))->text(),
            QStringLiteral("1,200 credits on Mar 5, 2026"));
  EXPECT_NE(button(QStringLiteral("plans-dialog-resume-plan")), nullptr);
  EXPECT_NE(find(QStringLiteral("plans-tier-studio-upgrade")), nullptr);
  EXPECT_NE(find(QStringLiteral("plans-tier-free-scheduled")), nullptr);

  QWidget* panel = m_view->panel();
  // The window is 1000 by 760, but the panel must keep within its own limits, whatever room it is
  // given here.
  EXPECT_LE(panel->width(), PlansView::kIdealWidth);
  EXPECT_LE(panel->height(), PlansView::kMaximumHeight);
  const QImage picture = m_view->grab().toImage();
  // The folder lies under the working directory of the test run, and a picture from an earlier run
  // is overwritten. mkpath also succeeds when the folder exists.
  const QString folder = QDir::current().absoluteFilePath(QStringLiteral("artefacts"));
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/plans-dialog-manage-cancellation.png")));
}

// The duration is 0.15 seconds times the intensity, so 0.35 gives 0.0525 and 0.7 gives 0.105. At 0
// the product would be nothing, and a small positive duration of 0.0001 is returned in its place.
TEST(CreditPackRowHover, FadeFollowsTheEffectsIntensity) {
  EXPECT_DOUBLE_EQ(CreditPackRow::hoverFadeSeconds(0.0), 0.0001);
  EXPECT_DOUBLE_EQ(CreditPackRow::hoverFadeSeconds(0.35), 0.0525);
  EXPECT_DOUBLE_EQ(CreditPackRow::hoverFadeSeconds(0.7), 0.105);
  EXPECT_DOUBLE_EQ(CreditPackRow::hoverFadeSeconds(1.0), 0.15);
}

TEST(TierTableGrain, IsOneSharedGreyNoiseTile) {
  const QImage& grain = TierTable::grainImage();
  ASSERT_FALSE(grain.isNull());
  EXPECT_EQ(grain.size(), QSize(140, 140));
  EXPECT_TRUE(grain.isGrayscale());
  // Compares addresses, so the tile has to be made once and shared instead of being generated for
  // each table.
  EXPECT_EQ(&grain, &TierTable::grainImage());
  // A tile of one flat grey would pass the checks above; two differing pixels rule that out.
  EXPECT_NE(grain.pixelColor(0, 0), grain.pixelColor(70, 70));
}

}  // namespace
}  // namespace vorn
