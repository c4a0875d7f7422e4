// The plans and credits dialog over a scripted host: offered after sign-in, upgrading with the credit packs locked,
// managing a plan with its account summary and a scheduled cancellation, with every callout at once, a row at work,
// the credit packs with a generation's shortfall, their failure and empty states, the load states of the tiers and
// the plan-change confirmation above the panel.
#include "DesignGallery.h"
#include "billing/views/PlansView.h"
#include "support/FakePlansHost.h"

#include <QWidget>

#include <functional>

namespace vorn {
namespace {

// Sets the fields that the tiers have in common and leaves the rest at their defaults; offered()
// and managing() add a description, a promo or storage afterwards. Prices are in cents, so 2000
// stands for 20.00. The key and the name are read as Latin-1, so letters outside that set would
// come out garbled.
BillingTier galleryTier(const char* key, const char* name, std::optional<qint64> priceCents, qint64 credits,
                        qint64 jobs, qint64 sortOrder) {
  BillingTier tier;
  tier.key = QString::fromLatin1(key);
  tier.displayName = QString::fromLatin1(name);
  tier.priceCents = priceCents;
  tier.currency = QStringLiteral("usd");
  tier.monthlyCreditGrant = credits;
  tier.maxConcurrentJobs = jobs;
  tier.sortOrder = sortOrder;
  return tier;
}

// Noon in local time, so a view that prints the date in local time shows the day given here in
// whatever zone the machine is set to.
QDateTime galleryDate(int month, int day) { return QDateTime(QDate(2026, month, day), QTime(12, 0), Qt::LocalTime); }

// The base of every state in this file: managing() starts from it as well, and addPlansDialog
// edits copies of the two.
PlansViewState offered(PlansDialogContext context) {
  PlansViewState state;
  state.facts.context = context;
  BillingTier free = galleryTier("free", "Free", 0, 100, 1, 1);
  free.description = QStringLiteral("Local editing and a taste of generation");
  BillingTier pro = galleryTier("pro", "Pro", 2000, 2000, 4, 2);
  // The numbers agree with one another and with the tier's price: 2000 less 25 percent is 1500.
  pro.promo = BillingTierPromo{2000, 1500, 25, galleryDate(6, 1)};
  BillingTier max = galleryTier("max", "Max", 5000, 6000, 8, 3);
  max.description = QStringLiteral("For generation-heavy studios");
  // The list runs against the sort order, 3, 2, 1. managing() writes to it by index and so depends
  // on max being 0, pro 1 and free 2.
  state.facts.tiers = {max, pro, free};
  // The packs are out of order too, with 2 before 1 in their last field. The buying picture
  // therefore asks the model for its sorted packs instead of taking the first from here.
  state.facts.packs = {BillingPack{QStringLiteral("large"), QStringLiteral("Large pack"), 5000, 4000,
                                   QStringLiteral("usd"), 2},
                       BillingPack{QStringLiteral("small"), QStringLiteral("Small pack"), 1000, 999,
                                   QStringLiteral("usd"), 1}};
  state.facts.currentBillingTierKey = QStringLiteral("free");
  return state;
}

// Turns the offered state into that of a subscriber to pro. The tier key is set both in the
// subscription and as the current tier, and the period ends on the day of the next grant, so parts
// of the dialog that read different fields tell the same story.
PlansViewState managing() {
  PlansViewState state = offered(PlansDialogContext::manageSubscription);
  // The indexes follow the order in offered(): 2 is free, 1 is pro and 0 is max. Reordering the
  // tiers there would give the storage to the wrong plans, and removing one would run past the
  // list.
  state.facts.tiers[2].storageBytes = 0;
  state.facts.tiers[1].storageBytes = 50'000'000'000;
  state.facts.tiers[0].storageBytes = 200'000'000'000;
  BillingSubscription subscription;
  subscription.tierKey = QStringLiteral("pro");
  subscription.currentPeriodStart = galleryDate(2, 5);
  subscription.currentPeriodEnd = galleryDate(3, 5);
  // From here on the optional holds a value. The states below that write through subscription->
  // without a test rely on it.
  state.facts.subscription = subscription;
  state.facts.currentBillingTierKey = QStringLiteral("pro");
  state.facts.hasPaidPlan = true;
  state.facts.userTierDisplayName = QStringLiteral("Pro");
  state.facts.userMonthlyCreditGrant = 2000;
  state.facts.nextGrantAt = galleryDate(3, 5);
  state.balanceText = QStringLiteral("12,500");
  return state;
}

// `act` runs on the built dialog, for the states a press leads to.
std::function<QWidget*()> plansDialog(PlansViewState state, std::function<void(PlansView&)> act = {}) {
  // The state and the action are captured by value, so the builder can run long after the locals
  // of addPlansDialog have gone, and a second run starts from the same state.
  return [state, act]() -> QWidget* {
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("plans-dialog"));
    window->setFixedSize(1000, 760);
    // The host outlives the dialog built over it: it goes once the window's children have gone.
    auto* host = new test::FakePlansHost;
    host->current = state;
    // Set before the view exists and before act runs, so work that act starts stays under way in
    // the picture until release() is called.
    host->hold = true;
    auto* view = new PlansView(host, window);
    view->setGeometry(window->rect());
    // Calling an empty std::function throws, and most entries pass no action, hence the test. The
    // redraw comes afterwards so that the picture shows what the action changed.
    if (act) act(*view);
    view->redraw();
    // Work held for the picture ends with it, so no task outlives the dialog's host.
    DesignGallery::afterChildren(window, [host] {
      // Held work is let go while the host still exists. deleteLater() then leaves the host alive
      // until control is back in the event loop, and not just to the end of this call.
      host->release();
      host->deleteLater();
    });
    return window;
  };
}

// The states are edited as local copies, and plansDialog copies them once more, so a later edit
// cannot reach an entry that has already been appended.
void addPlansDialog(QList<DesignGallery::Entry>& list) {
  const QString dialog = QStringLiteral("PlansView");
  list.append({dialog, QStringLiteral("post-sign-in"), plansDialog(offered(PlansDialogContext::postSignIn)), {}});

  PlansViewState locked = offered(PlansDialogContext::upgrade);
  locked.facts.section = PlansDialogSection::creditPacks;
  list.append({dialog, QStringLiteral("upgrade-credit-packs-locked"), plansDialog(locked), {}});

  PlansViewState cancelling = managing();
  cancelling.facts.subscription->cancelAtPeriodEnd = true;
  list.append({dialog, QStringLiteral("manage-cancellation-scheduled"), plansDialog(cancelling), {}});

  PlansViewState everything = managing();
  everything.facts.subscription->cancelAtPeriodEnd = true;
  everything.facts.subscription->scheduledTierKey = QStringLiteral("max");
  everything.facts.subscription->scheduledChangeAt = galleryDate(3, 5);
  everything.facts.pendingSubscriptionChangeTierKey = QStringLiteral("max");
  list.append({dialog, QStringLiteral("manage-every-callout"), plansDialog(everything), {}});

  list.append({dialog, QStringLiteral("manage-upgrade-running"), plansDialog(managing(), [](PlansView& view) {
                 // Asks for the third row, so the model must yield at least three; offered()
                 // supplies three tiers.
                 view.performTierTask(view.model().tierRows()[2]);
               }),
               {}});

  PlansViewState confirming = managing();
  confirming.pendingPlanChangeTierKey = QStringLiteral("max");
  list.append({dialog, QStringLiteral("manage-upgrade-confirmation"), plansDialog(confirming), {}});

  PlansViewState packs = managing();
  packs.facts.section = PlansDialogSection::creditPacks;
  packs.facts.purchaseContext = CreditPackPurchaseContext{1200, 300};
  list.append({dialog, QStringLiteral("credit-packs-shortfall-buying"), plansDialog(packs, [](PlansView& view) {
                 // first() needs a list that is not empty. This state keeps the two packs from
                 // offered(), unlike the two states below, which clear them.
                 view.performBuyTask(view.model().sortedPacks().first());
               }),
               {}});

  PlansViewState packsFailed = managing();
  packsFailed.facts.section = PlansDialogSection::creditPacks;
  packsFailed.facts.packs.clear();
  packsFailed.packsErrorMessage = QStringLiteral("The billing service did not answer.");
  list.append({dialog, QStringLiteral("credit-packs-failed"), plansDialog(packsFailed), {}});

  // Neither state has packs, so the error message alone tells a failure from a shop with nothing
  // in it.
  PlansViewState packsEmpty = packsFailed;
  packsEmpty.packsErrorMessage.reset();
  list.append({dialog, QStringLiteral("credit-packs-empty"), plansDialog(packsEmpty), {}});

  PlansViewState loading = offered(PlansDialogContext::upgrade);
  loading.facts.tiers.clear();
  loading.loadingContext = PlansDialogContext::upgrade;
  list.append({dialog, QStringLiteral("tiers-loading"), plansDialog(loading), {}});

  // Keeps the empty tier list of the loading state and swaps the marks: loadingContext is cleared
  // and failedContext is set, so the two are not set together.
  PlansViewState failed = loading;
  failed.loadingContext.reset();
  failed.failedContext = PlansDialogContext::upgrade;
  list.append({dialog, QStringLiteral("tiers-failed"), plansDialog(failed), {}});
}

const bool plansDialogRegistered = DesignGallery::addSection(QStringLiteral("64-plans-dialog"), &addPlansDialog);

}  // namespace
}  // namespace vorn
