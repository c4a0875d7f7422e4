/*
 * Checks the decisions and wording behind a plans dialog without building a widget. Free functions
 * are run through tables of cases that pair inputs with the expected action, price, label or date.
 * PlansDialogModel is built from a PlansDialogFacts value and asked for its rows, callouts,
 * confirmations and footer. The tests change the facts and then build a new model, so an
 * expectation reads the facts as they stood at that construction. Expected strings contain prices
 * and grouped numbers, so the fixtures pin the default locale to US English and put the earlier
 * one back.
 */
#include "billing/PlanTierAction.h"
#include "billing/PlansDialogModel.h"
#include "billing/PlansTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The display name is the key with its first letter in upper case, so "plus" becomes "Plus", and
// the expected texts further down rely on that. Storage, description and promotion stay at their
// defaults, so a test sets just the ones it examines. An absent price is a different input from a
// price of 0, and both occur in the cases.
BillingTier planTier(const char* key, std::optional<qint64> priceCents, qint64 sortOrder = 0) {
  BillingTier tier;
  tier.key = QString::fromLatin1(key);
  tier.displayName = tier.key.left(1).toUpper() + tier.key.mid(1);
  tier.priceCents = priceCents;
  tier.currency = QStringLiteral("usd");
  tier.monthlyCreditGrant = 1000;
  tier.maxConcurrentJobs = 2;
  tier.sortOrder = sortOrder;
  return tier;
}

// Noon leaves twelve hours to either side, so the calendar day in an expected text is not at risk
// from a small shift, and it avoids midnights that a daylight saving change can skip.
QDateTime localNoon(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::LocalTime);
}

// The period runs from 5 February to 5 March 2026, and its end is the source of "Mar 5, 2026" in
// most expected texts. No cancellation or scheduled tier is set; tests take a copy and add what
// they need.
BillingSubscription runningSubscription(const char* tierKey) {
  BillingSubscription subscription;
  subscription.tierKey = QString::fromLatin1(tierKey);
  subscription.status = SubscriptionStatus::active;
  subscription.currentPeriodStart = localNoon(2026, 2, 5);
  subscription.currentPeriodEnd = localNoon(2026, 3, 5);
  return subscription;
}

// US English for the texts that follow the user's locale, restored afterwards.
class PlansTextsTest : public ::testing::Test {
 protected:
  // Changing the default affects code that builds a QLocale without arguments, which is
  // process-wide state. The destructor must undo it, or later tests would inherit US English.
  PlansTextsTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~PlansTextsTest() override { QLocale::setDefault(m_previous); }

 private:
  // Members are initialised before the constructor body runs, and a default-constructed QLocale
  // takes the default of that moment. This therefore holds the locale from before the override,
  // without an explicit assignment.
  QLocale m_previous;
};

// Runs one table over tier, current tier, context and subscription. The order of the rule's steps
// matters because several can match at once: a tier that is both scheduled and cheaper must show
// Scheduled, not Downgrade.
TEST(PlanTierActionRule, ResolvesByTheFirstStepThatApplies) {
  const BillingTier free = planTier("free", 0);
  // With no price this tier is compared as if it cost 0, so against Pro at 1200 cents it counts as
  // cheaper and resolves to downgrade.
  const BillingTier unpriced = planTier("starter", std::nullopt);
  const BillingTier pro = planTier("pro", 1200);
  // Has the same price as Pro but another key, which separates "same price" from "same tier": the
  // first gives change, the second gives current.
  const BillingTier proPlus = planTier("plus", 1200);
  const BillingTier studio = planTier("studio", 4800);
  const BillingTier basic = planTier("basic", 600);

  BillingSubscription cancelling = runningSubscription("pro");
  cancelling.cancelAtPeriodEnd = true;
  // The copy keeps cancelAtPeriodEnd set and differs just in status. Comparing the two shows that
  // the flag counts only while the subscription has not reached canceled: basic is unavailable for
  // the first and a downgrade for the second.
  BillingSubscription cancelled = cancelling;
  cancelled.status = SubscriptionStatus::canceled;
  BillingSubscription scheduled = runningSubscription("pro");
  scheduled.scheduledTierKey = QStringLiteral("basic");
  // These two statuses mark the boundary for honouring a schedule. Past due still offers to keep
  // the current tier, while unpaid ignores the schedule and falls back to plain current.
  BillingSubscription scheduledPastDue = scheduled;
  scheduledPastDue.status = SubscriptionStatus::pastDue;
  BillingSubscription scheduledUnpaid = scheduled;
  scheduledUnpaid.status = SubscriptionStatus::unpaid;

  using C = PlansDialogContext;
  using A = PlanTierAction;
  struct Case {
    const char* name;
    BillingTier tier;
    std::optional<BillingTier> current;
    std::optional<C> context;
    std::optional<BillingSubscription> subscription;
    A expected;
  };
  // In managing, the price difference picks the action: Studio at 4800 against Pro at 1200 is an
  // upgrade, 1200 against 1200 is a change, and Basic at 600 is a downgrade. A pending
  // cancellation leaves the upgrade open, turns the equal and cheaper paid tiers into unavailable,
  // and marks Free as scheduled.
  const Case cases[] = {
      {"post sign-in: free offers Use Free", free, std::nullopt, C::postSignIn, std::nullopt, A::useFree},
      {"post sign-in: current free still offers Use Free", free, free, C::postSignIn, std::nullopt, A::useFree},
      {"post sign-in: paid offers Subscribe", pro, free, C::postSignIn, std::nullopt, A::subscribe},
      {"post sign-in: current paid tier is Current", pro, pro, C::postSignIn, std::nullopt, A::current},
      {"upgrade: free with a current free tier is Current", free, free, C::upgrade, std::nullopt, A::current},
      {"upgrade: paid offers Subscribe", pro, free, C::upgrade, std::nullopt, A::subscribe},
      {"no context: paid offers Subscribe", pro, free, std::nullopt, std::nullopt, A::subscribe},
      {"manage: dearer tier upgrades", studio, pro, C::manageSubscription, runningSubscription("pro"), A::upgrade},
      {"manage: equal price changes", proPlus, pro, C::manageSubscription, runningSubscription("pro"), A::change},
      {"manage: cheaper paid downgrades", basic, pro, C::manageSubscription, runningSubscription("pro"),
       A::downgrade},
      {"manage: an unpriced paid-less tier counts as 0", unpriced, pro, C::manageSubscription,
       runningSubscription("pro"), A::downgrade},
      {"manage: current without schedule is Current", pro, pro, C::manageSubscription, runningSubscription("pro"),
       A::current},
      {"manage without current tier: free offers Use Free", free, std::nullopt, C::manageSubscription,
       std::nullopt, A::useFree},
      {"manage without current tier: paid offers Subscribe", pro, std::nullopt, C::manageSubscription,
       std::nullopt, A::subscribe},
      {"cancelling: free is Scheduled", free, pro, C::manageSubscription, cancelling, A::scheduled},
      {"cancelling: dearer upgrades", studio, pro, C::manageSubscription, cancelling, A::upgrade},
      {"cancelling: equal price is Unavailable", proPlus, pro, C::manageSubscription, cancelling, A::unavailable},
      {"cancelling: cheaper is Unavailable", basic, pro, C::manageSubscription, cancelling, A::unavailable},
      {"cancelled status: cheaper downgrades again", basic, pro, C::manageSubscription, cancelled, A::downgrade},
      {"cancelled status: free is no longer Scheduled", free, pro, C::manageSubscription, cancelled, A::downgrade},
      {"scheduled tier shows Scheduled", basic, pro, C::manageSubscription, scheduled, A::scheduled},
      {"scheduled tier shows Scheduled in upgrade too", basic, pro, C::upgrade, scheduled, A::scheduled},
      {"current with a schedule keeps current", pro, pro, C::manageSubscription, scheduled, A::keepCurrent},
      {"past due with a schedule keeps current", pro, pro, C::manageSubscription, scheduledPastDue,
       A::keepCurrent},
      {"unpaid with a schedule is Current", pro, pro, C::manageSubscription, scheduledUnpaid, A::current},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ carries on after a mismatch, so one run reports each failing row, and the name
    // tells which row it was.
    EXPECT_EQ(resolvePlanTierAction(c.tier, c.current, c.context, c.subscription), c.expected) << c.name;
  }
}

// Fixes the visible text and the strings that other code looks widgets up by. A new PlanTierAction
// value needs a row here, since the table does not notice a missing one.
TEST(PlanTierActionRule, EachActionHasItsTextSymbolLabelAndIdentifier) {
  using A = PlanTierAction;
  struct Case {
    A action;
    // True for the actions that report a state and offer nothing to press: current, scheduled and
    // unavailable.
    bool isStatus;
    const char* text;
    // Null stands for an action without a symbol, as with subscribe, upgrade and downgrade.
    const char* symbol;
    const char* label;
    const char* identifier;
  };
  // Labels are made from the display name "Pro" and identifiers from the key "pro". The
  // identifier's ending does not always repeat the action's name: subscribe ends in "checkout",
  // and the view tests look for that.
  const Case cases[] = {
      {A::current, true, "Current", "checkmark", "Current plan", "plans-tier-pro-current"},
      {A::useFree, false, "Use Free", "arrow.right", "Use Pro plan", "plans-tier-pro-use-free"},
      {A::subscribe, false, "Subscribe", nullptr, "Subscribe to Pro, opens Stripe", "plans-tier-pro-checkout"},
      {A::upgrade, false, "Upgrade", nullptr, "Upgrade Pro", "plans-tier-pro-upgrade"},
      {A::downgrade, false, "Downgrade", nullptr, "Downgrade Pro", "plans-tier-pro-downgrade"},
      {A::change, false, "Change plan", "arrow.left.arrow.right", "Change plan Pro", "plans-tier-pro-change"},
      {A::scheduled, true, "Scheduled", "calendar.badge.checkmark", "Pro plan scheduled", "plans-tier-pro-scheduled"},
      {A::keepCurrent, false, "Keep current", "arrow.uturn.backward", "Keep current Pro",
       "plans-tier-pro-keep-current"},
      {A::unavailable, true, "Unavailable", "lock", "Pro unavailable while cancellation is scheduled",
       "plans-tier-pro-unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isPlanTierStatus(c.action), c.isStatus);
    EXPECT_EQ(planTierActionText(c.action), QString::fromUtf8(c.text));
    // The null pointer is turned into an empty optional by hand. Passing it through fromLatin1
    // would give an optional that holds a null string, and that does not equal std::nullopt.
    EXPECT_EQ(planTierActionSymbol(c.action),
              c.symbol ? std::optional<QString>(QString::fromLatin1(c.symbol)) : std::nullopt);
    EXPECT_EQ(planTierActionAccessibilityLabel(c.action, QStringLiteral("Pro")), QString::fromUtf8(c.label));
    EXPECT_EQ(planTierActionIdentifier(c.action, QStringLiteral("pro")), QString::fromLatin1(c.identifier));
  }
}

// The locale is handed to the function as an argument, so this test needs no fixture and leaves
// the process default alone.
TEST(PlanPriceText, WholeAmountsDropTheFractionInTheUsersLocale) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale germany(QLocale::German, QLocale::Germany);
  struct Case {
    qint64 cents;
    const char* currency;
    QLocale locale;
    const char* expected;
  };
  // Amounts are in cents: 1200 has no remainder after dividing by 100 and reads "$12", while 1250
  // keeps both digits as "$12.50". The currency code is accepted in either case. The locale
  // decides the symbol's side, the decimal mark and the grouping, so 1250 in German reads "12,50
  // $" and 123456700 in US English reads "$1,234,567".
  const Case cases[] = {
      {1200, "usd", us, "$12"},         {1250, "USD", us, "$12.50"},
      {1200, "eur", us, "€12"},         {1250, "EUR", us, "€12.50"},
      {1200, "usd", germany, "12 $"},   {1250, "usd", germany, "12,50 $"},
      {1200, "eur", germany, "12 €"},   {1250, "EUR", germany, "12,50 €"},
      {500, "usd", us, "$5"},           {499, "usd", us, "$4.99"},
      {123456700, "usd", us, "$1,234,567"},
      // A session under the C or POSIX locale (C.UTF-8 included) reads English prices, not "9$".
      {900, "usd", QLocale::c(), "$9"},     {950, "usd", QLocale(QStringLiteral("C.UTF-8")), "$9.50"},
  };
  for (const Case& c : cases) {
    const QString text = planPriceText(c.cents, QString::fromLatin1(c.currency), c.locale);
    // Locales differ in the space they put between amount and symbol; the digits and symbol are what count.
    EXPECT_EQ(QString(text).replace(QChar(0x00A0), QLatin1Char(' ')), QString::fromUtf8(c.expected))
        << c.cents << " " << c.currency << " " << c.locale.name().toStdString();
  }
}

// The main line and the detail line are chosen by separate conditions, so a tier can take its
// amount from the promotion and its detail from its own price.
TEST_F(PlansTextsTest, PriceLinesFollowThePromotionAndTheCharge) {
  BillingTier promoted = planTier("pro", 2000);
  // Regular price, promotional price, percentage and end date. The row below shows where they go:
  // 1500 becomes the main line "$15", while 2000 and 25 become "$20 · 25% off".
  promoted.promo = BillingTierPromo{2000, 1500, 25, localNoon(2026, 6, 1)};
  BillingTier promotedFree = planTier("free", 0);
  // The tier's own price is 0 although the promotion carries amounts. The main line shows the
  // promotional 500 as "$5", but the detail still says "No monthly charge", because the price of 0
  // is looked at before the promotion there.
  promotedFree.promo = BillingTierPromo{1000, 500, 50, localNoon(2026, 6, 1)};
  struct Case {
    const char* name;
    BillingTier tier;
    const char* main;
    const char* detail;
  };
  // A price of 0 and an absent price must read the same in both lines.
  const Case cases[] = {
      {"zero price", planTier("free", 0), "Free", "No monthly charge"},
      {"absent price", planTier("free", std::nullopt), "Free", "No monthly charge"},
      {"paid", planTier("pro", 1250), "$12.50", "/ month"},
      {"promotion", promoted, "$15", "$20 · 25% off"},
      {"promotion on a free tier", promotedFree, "$5", "No monthly charge"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planPriceMainLine(c.tier), QString::fromUtf8(c.main)) << c.name;
    EXPECT_EQ(planPriceDetailLine(c.tier), QString::fromUtf8(c.detail)) << c.name;
  }
}

TEST_F(PlansTextsTest, ColumnTextsOfARow) {
  BillingTier tier = planTier("pro", 1200);
  tier.monthlyCreditGrant = 12000;
  tier.maxConcurrentJobs = 1200;
  // Credits are grouped by thousands, but the parallel count on the next line is not: 12000 reads
  // "12,000" and 1200 stays "1200".
  EXPECT_EQ(planMonthlyCreditsText(tier), QStringLiteral("12,000 / mo"));
  EXPECT_EQ(planParallelGenerationsText(tier), QStringLiteral("1200 at once"));
  // Storage has three distinct outcomes: not stated gives an empty text, a stated 0 gives "None",
  // and a positive size is formatted. Treating 0 as absent would lose the second.
  EXPECT_EQ(planStorageText(tier), QString());
  tier.storageBytes = 0;
  EXPECT_EQ(planStorageText(tier), QStringLiteral("None"));
  // Sizes use decimal units, so 5,000,000,000 bytes is exactly "5 GB"; binary units would give
  // about 4.66.
  tier.storageBytes = 5'000'000'000;
  EXPECT_EQ(planStorageText(tier), QStringLiteral("5 GB"));
  EXPECT_EQ(planDescriptionText(tier), QStringLiteral("Generation credits and parallel slots"));
  // A description that is present but blank must give the same standard sentence as one that was
  // never set.
  tier.description = QString();
  EXPECT_EQ(planDescriptionText(tier), QStringLiteral("Generation credits and parallel slots"));
  tier.description = QStringLiteral("For teams");
  EXPECT_EQ(planDescriptionText(tier), QStringLiteral("For teams"));
}

// Uses no fixture, so it saves and restores the default locale itself. The expectations between do
// not return early on failure, so the restoring line is still reached.
TEST(BillingDateFormatter, WritesEnglishMonthsWhateverTheLocale) {
  const QLocale previous;
  // French writes its month names differently, so a formatter that followed the default locale
  // would fail here.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(billingDateFormatter().string(localNoon(2025, 3, 5)), QStringLiteral("Mar 5, 2025"));
  EXPECT_EQ(billingDateFormatter().string(localNoon(2026, 12, 25)), QStringLiteral("Dec 25, 2026"));
  // Compares addresses: repeated calls must hand out the same formatter object instead of building
  // a new one.
  EXPECT_EQ(&billingDateFormatter(), &billingDateFormatter());
  QLocale::setDefault(previous);
}

class PlansDialogModelTest : public PlansTextsTest {
 protected:
  // Describes an account on Pro that is managing its plan. The current tier key stays "pro"
  // whatever subscription is passed, even none, so tests can set the two against each other.
  static PlansDialogFacts managing(std::optional<BillingSubscription> subscription) {
    PlansDialogFacts facts;
    facts.context = PlansDialogContext::manageSubscription;
    // Listed out of display order on purpose, with sort orders 3, 1 and 2. Index 0 of facts.tiers
    // is therefore Studio, while row 0 of the model is Free; keep the two kinds of index apart
    // when editing these tests.
    facts.tiers = {planTier("studio", 4800, 3), planTier("free", 0, 1), planTier("pro", 1200, 2)};
    facts.subscription = std::move(subscription);
    facts.currentBillingTierKey = QStringLiteral("pro");
    facts.hasPaidPlan = true;
    return facts;
  }
};

// The sort order is compared first and the key second, which gives z at -1, c at 0, then a and the
// two b tiers at 1.
TEST_F(PlansDialogModelTest, SortsBySortOrderThenKeyKeepingTies) {
  PlansDialogFacts facts;
  BillingTier first = planTier("b", 0, 1);
  // Shares key and sort order with the tier above and differs in price, so the two can be told
  // apart after sorting. An unstable sort could swap them, and the checks on positions 3 and 4
  // would then fail.
  BillingTier twin = planTier("b", 100, 1);
  facts.tiers = {planTier("c", 0, 0), first, planTier("a", 0, 1), twin, planTier("z", 0, -1)};
  BillingPack packA{QStringLiteral("a"), QStringLiteral("A"), 100, 500, QStringLiteral("usd"), 2};
  BillingPack packB{QStringLiteral("b"), QStringLiteral("B"), 100, 500, QStringLiteral("usd"), 1};
  facts.packs = {packA, packB};
  const PlansDialogModel model(facts);
  QStringList order;
  for (const BillingTier& tier : model.sortedTiers()) order.append(tier.key);
  EXPECT_EQ(order, (QStringList{"z", "c", "a", "b", "b"}));
  EXPECT_EQ(model.sortedTiers()[3], first);
  EXPECT_EQ(model.sortedTiers()[4], twin);
  EXPECT_EQ(model.sortedPacks().first().key, QStringLiteral("b"));
}

TEST_F(PlansDialogModelTest, StorageShowsOnlyWhenSomeTierStatesIt) {
  PlansDialogFacts facts;
  // With no tiers at all there is nothing that states storage, so the column stays hidden.
  EXPECT_FALSE(PlansDialogModel(facts).showsStorage());
  facts.tiers = {planTier("free", 0), planTier("pro", 1200)};
  EXPECT_FALSE(PlansDialogModel(facts).showsStorage());
  EXPECT_EQ(PlansDialogModel(facts).plansSectionSubtitle(),
            QStringLiteral("Compare monthly credits and parallel generation capacity. Local editing stays free."));
  // A stated 0 is enough to show the column. The question is whether a value is present, not
  // whether it is greater than zero.
  facts.tiers[0].storageBytes = 0;
  EXPECT_TRUE(PlansDialogModel(facts).showsStorage());
}

TEST_F(PlansDialogModelTest, CurrentTierAndRowsFollowTheDisplayOrder) {
  PlansDialogFacts facts = managing(runningSubscription("pro"));
  const PlansDialogModel model(facts);
  ASSERT_TRUE(model.currentTier());
  EXPECT_EQ(model.currentTier()->key, QStringLiteral("pro"));
  const QList<PlanTierRowModel> rows = model.tierRows();
  // Stops the test here if the count is wrong, because the lines after it index the list.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].tier.key, QStringLiteral("free"));
  // Free at 0 is below Pro at 1200, hence a downgrade; Studio at 4800 in the last row is above it,
  // hence an upgrade.
  EXPECT_EQ(rows[0].action, PlanTierAction::downgrade);
  EXPECT_TRUE(rows[1].isCurrent);
  EXPECT_EQ(rows[1].action, PlanTierAction::current);
  EXPECT_EQ(rows[2].action, PlanTierAction::upgrade);

  // Once the key matches no tier, the tier flagged isCurrent is taken instead. Index 0 of the
  // unsorted facts is Studio, which explains the expected key.
  facts.currentBillingTierKey = QStringLiteral("gone");
  facts.tiers[0].isCurrent = true;
  EXPECT_EQ(PlansDialogModel(facts).currentTier()->key, QStringLiteral("studio"));
}

// Walks down the fallbacks by removing one source at a time: the current tier, the tier of the
// subscription, the user's tier name, and last the word "generation". At the start the key says
// Pro and the subscription says Studio, and the key wins.
TEST_F(PlansDialogModelTest, CurrentPlanNameFallsBackInOrder) {
  PlansDialogFacts facts = managing(runningSubscription("studio"));
  EXPECT_EQ(PlansDialogModel(facts).currentPlanName(), QStringLiteral("Pro"));
  facts.currentBillingTierKey.reset();
  EXPECT_EQ(PlansDialogModel(facts).currentPlanName(), QStringLiteral("Studio"));
  facts.subscription->tierKey = QStringLiteral("gone");
  // The name is returned with its surrounding spaces. Trimming serves only to decide whether it is
  // blank, as the whitespace-only value below shows.
  facts.userTierDisplayName = QStringLiteral("  Creator ");
  EXPECT_EQ(PlansDialogModel(facts).currentPlanName(), QStringLiteral("  Creator "));
  facts.userTierDisplayName = QStringLiteral(" \n ");
  EXPECT_EQ(PlansDialogModel(facts).currentPlanName(), QStringLiteral("generation"));
  EXPECT_EQ(PlansDialogModel(facts).resumePlanTitle(), QStringLiteral("Resume generation plan?"));
}

// Sets a cancellation, a scheduled change and a pending change together, to show that the three
// callouts do not exclude one another in managing.
TEST_F(PlansDialogModelTest, CalloutsShowInTheirContextsWithTheirMessages) {
  BillingSubscription everything = runningSubscription("pro");
  everything.cancelAtPeriodEnd = true;
  everything.scheduledTierKey = QStringLiteral("studio");
  everything.scheduledChangeAt = localNoon(2026, 3, 5);
  PlansDialogFacts facts = managing(everything);
  // No tier has this key, so the processing title has to say "selected plan" where it would
  // otherwise give a display name.
  facts.pendingSubscriptionChangeTierKey = QStringLiteral("gone");
  const PlansDialogModel model(facts);
  EXPECT_TRUE(model.showsCancellationCallout());
  EXPECT_TRUE(model.showsScheduledChangeCallout());
  EXPECT_TRUE(model.showsProcessingCallout());
  // No cancelAt is set yet, so the date comes from the end of the current period.
  EXPECT_EQ(model.cancellationCalloutMessage(),
            QStringLiteral("Your Pro plan and paid generation access stay active until Mar 5, 2026."));
  EXPECT_EQ(model.cancellationPillText(), QStringLiteral("Mar 5, 2026"));
  EXPECT_EQ(model.scheduledChangeCalloutMessage(),
            QStringLiteral("Your Pro plan and credits continue until Mar 5, 2026, then you switch to Studio."));
  EXPECT_EQ(model.processingCalloutTitle(), QStringLiteral("Change to selected plan is processing"));

  // cancelAt wins over the period end.
  facts.subscription->cancelAt = localNoon(2026, 2, 20);
  EXPECT_EQ(PlansDialogModel(facts).cancellationPillText(), QStringLiteral("Feb 20, 2026"));

  // Outside managing, only the processing callout shows.
  for (const PlansDialogContext context : {PlansDialogContext::upgrade, PlansDialogContext::postSignIn}) {
    facts.context = context;
    const PlansDialogModel other(facts);
    EXPECT_FALSE(other.showsCancellationCallout());
    EXPECT_FALSE(other.showsScheduledChangeCallout());
    EXPECT_TRUE(other.showsProcessingCallout());
  }

  // A scheduled key absent from the tiers and no date: the dateless fallback, no pill.
  facts.context = PlansDialogContext::manageSubscription;
  facts.subscription->scheduledTierKey = QStringLiteral("gone");
  // The period end is still known at this point, yet the message says "until renewal": the
  // scheduled change does not borrow that date.
  facts.subscription->scheduledChangeAt.reset();
  EXPECT_EQ(PlansDialogModel(facts).scheduledChangeCalloutMessage(),
            QStringLiteral("Your current plan and credits continue until renewal, then you switch to the selected "
                           "plan."));
  EXPECT_FALSE(PlansDialogModel(facts).scheduledChangePillText());

  // Cancelled subscriptions show no cancellation callout, though their end date is still known.
  facts.subscription->status = SubscriptionStatus::canceled;
  EXPECT_FALSE(PlansDialogModel(facts).showsCancellationCallout());
  EXPECT_FALSE(PlansDialogModel(facts).showsScheduledChangeCallout());
  EXPECT_TRUE(PlansDialogModel(facts).scheduledCancellationDate());
}

TEST_F(PlansDialogModelTest, GenerationContextLineGroupsItsCounts) {
  PlansDialogFacts facts = managing(std::nullopt);
  EXPECT_FALSE(PlansDialogModel(facts).generationContextText());
  // Needed credits come first and available credits second; both are grouped by thousands, so 1200
  // reads "1,200".
  facts.purchaseContext = CreditPackPurchaseContext{1200, 300};
  EXPECT_EQ(PlansDialogModel(facts).generationContextText(),
            QStringLiteral("This generation needs 1,200 credits · 300 available"));
}

// Title, confirm button and message must agree on which kind of change is being confirmed, so each
// row checks the three together.
TEST_F(PlansDialogModelTest, ConfirmationTexts) {
  BillingSubscription scheduled = runningSubscription("pro");
  scheduled.scheduledTierKey = QStringLiteral("studio");
  BillingSubscription scheduledElsewhere = runningSubscription("pro");
  scheduledElsewhere.scheduledTierKey = QStringLiteral("gone");
  BillingSubscription cancelling = runningSubscription("pro");
  cancelling.cancelAtPeriodEnd = true;
  BillingTier studio = planTier("studio", 4800, 3);
  BillingTier free = planTier("free", 0, 1);
  // Its row below carries the action upgrade and still expects the wording for moving to Free. An
  // absent or zero price is thus recognised before the action is consulted.
  BillingTier freeUnpriced = planTier("free", std::nullopt, 1);
  BillingTier basic = planTier("basic", 600, 1);
  BillingTier pro = planTier("pro", 1200, 2);
  struct Case {
    const char* name;
    std::optional<BillingSubscription> subscription;
    PlanTierRowModel row;
    const char* title;
    const char* confirm;
    const char* message;
  };
  // A row is written as tier, action and whether it is the current one. The upgrade message draws
  // both its numbers from the target tier: 4800 cents becomes "$48", and the helper's monthly
  // grant of 1000 becomes "1,000 new plan credits". The other changes speak of the period end, or
  // of the next renewal when there is no subscription to supply a date.
  const Case cases[] = {
      {"keep current", scheduled, {pro, PlanTierAction::keepCurrent, true}, "Keep Pro?", "Keep current plan",
       "This removes the scheduled change to Studio. Your current billing cycle and credits continue unchanged."},
      {"keep current, unknown scheduled tier", scheduledElsewhere, {pro, PlanTierAction::keepCurrent, true},
       "Keep Pro?", "Keep current plan",
       "This removes the scheduled change to the other plan. Your current billing cycle and credits continue "
       "unchanged."},
      {"to Free with a subscription", runningSubscription("pro"), {free, PlanTierAction::downgrade, false},
       "Switch to Free at period end?", "Schedule Free",
       "Your paid plan and current credits remain available until Mar 5, 2026. After that, paid generation access "
       "ends. This scheduled switch cannot be undone by reselecting your current plan."},
      {"to Free without a subscription", std::nullopt, {freeUnpriced, PlanTierAction::upgrade, false},
       "Switch to Free at period end?", "Schedule Free",
       "Your paid plan and current credits remain available until the end of this billing period. After that, "
       "paid generation access ends. This scheduled switch cannot be undone by reselecting your current plan."},
      {"upgrade", runningSubscription("pro"), {studio, PlanTierAction::upgrade, false}, "Upgrade to Studio now?",
       "Upgrade now",
       "You'll be charged $48 now. Your billing cycle restarts today, your current credits stay, and 1,000 new plan "
       "credits will be added."},
      {"other change with a subscription", runningSubscription("pro"), {basic, PlanTierAction::downgrade, false},
       "Change to Basic at renewal?", "Schedule change",
       "Your current plan and credits continue until Mar 5, 2026. The new plan and its monthly credits begin then."},
      {"other change without a subscription", std::nullopt, {basic, PlanTierAction::change, false},
       "Change to Basic at renewal?", "Schedule change",
       "Your current plan and credits continue until your next renewal. The new plan and its monthly credits begin "
       "then."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlansDialogFacts facts = managing(c.subscription);
    // Basic is not among the tiers that managing() supplies, so it is added for the rows that
    // target it.
    facts.tiers.append(basic);
    const PlansDialogModel model(facts);
    EXPECT_EQ(model.planChangeTitle(c.row), QString::fromUtf8(c.title));
    EXPECT_EQ(model.planChangeConfirmTitle(c.row), QString::fromUtf8(c.confirm));
    EXPECT_EQ(model.planChangeMessage(c.row), QString::fromUtf8(c.message));
  }

  EXPECT_EQ(PlansDialogModel(managing(std::nullopt)).cancelPlanMessage(),
            QStringLiteral("Your plan will stay active until the current billing period ends. Local editing, "
                           "import, canvas, timeline, inspection, and export stay available."));
  EXPECT_EQ(PlansDialogModel(managing(runningSubscription("pro"))).cancelPlanMessage(),
            QStringLiteral("Your plan will stay active until Mar 5, 2026. Local editing, import, canvas, timeline, "
                           "inspection, and export stay available."));
  EXPECT_EQ(PlansDialogModel(managing(cancelling)).resumePlanMessage(),
            QStringLiteral("Your Pro plan keeps renewing instead of ending on Mar 5, 2026. There's no new charge now "
                           "\u2014 the current period is already paid."));
  // The period end is known here too, but without a pending cancellation it is not an end date for
  // the plan, so the text says "this billing period".
  EXPECT_EQ(PlansDialogModel(managing(runningSubscription("pro"))).resumePlanMessage(),
            QStringLiteral("Your Pro plan keeps renewing instead of ending this billing period. There's no new "
                           "charge now \u2014 the current period is already paid."));
  EXPECT_EQ(PlansDialogModel(managing(cancelling)).resumePlanTitle(), QStringLiteral("Resume Pro plan?"));
}

// Note and action are decided separately. The packs section sets the note in any context, while
// the action depends on the context as well: on packs it is signOut after signing in and close
// while managing.
TEST_F(PlansDialogModelTest, FooterNoteAndActionFollowContextAndSection) {
  BillingSubscription cancelling = runningSubscription("pro");
  cancelling.cancelAtPeriodEnd = true;
  BillingSubscription cancelled = cancelling;
  // Keeps the cancellation flag from the copy. The note still gives the end date, but the action
  // returns to cancelPlan, because a subscription in this status is not offered for resuming.
  cancelled.status = SubscriptionStatus::canceled;
  BillingSubscription changing = runningSubscription("pro");
  changing.scheduledTierKey = QStringLiteral("studio");
  changing.scheduledChangeAt = localNoon(2026, 3, 5);
  // A change whose target cannot be named is left out of the note, which falls back to the general
  // managing text even though its date is known.
  BillingSubscription changingElsewhere = changing;
  changingElsewhere.scheduledTierKey = QStringLiteral("gone");

  const QString packsNote = QStringLiteral(
      "One-time credits are added to your balance. Secure checkout opens in your browser via Stripe.");
  const QString upgradeNote = QStringLiteral(
      "Free remains a full plan for local editing. Paid plans add backend-metered AI generation capacity.");
  const QString manageNote =
      QStringLiteral("Change or cancel your plan here. Stripe remains available for payment details and invoices.");
  using C = PlansDialogContext;
  using S = PlansDialogSection;
  using F = PlansFooterAction;
  struct Case {
    const char* name;
    std::optional<C> context;
    S section;
    std::optional<BillingSubscription> subscription;
    QString note;
    F action;
  };
  const Case cases[] = {
      {"no context", std::nullopt, S::plans, std::nullopt, upgradeNote, F::none},
      {"post sign-in", C::postSignIn, S::plans, std::nullopt,
       QStringLiteral("Choose the Free plan above to keep editing, import, canvas, timeline, inspection, and export "
                      "open."),
       F::signOut},
      {"post sign-in on packs", C::postSignIn, S::creditPacks, std::nullopt, packsNote, F::signOut},
      {"upgrade", C::upgrade, S::plans, std::nullopt, upgradeNote, F::close},
      {"manage on packs", C::manageSubscription, S::creditPacks, cancelling, packsNote, F::close},
      {"manage", C::manageSubscription, S::plans, runningSubscription("pro"), manageNote, F::cancelPlan},
      {"manage without subscription", C::manageSubscription, S::plans, std::nullopt, manageNote, F::cancelPlan},
      {"manage cancelling", C::manageSubscription, S::plans, cancelling,
       QStringLiteral("Paid generation access remains active until Mar 5, 2026. Payment details and invoices remain "
                      "available in Stripe."),
       F::resumePlan},
      {"manage cancelled status", C::manageSubscription, S::plans, cancelled,
       QStringLiteral("Paid generation access remains active until Mar 5, 2026. Payment details and invoices remain "
                      "available in Stripe."),
       F::cancelPlan},
      {"manage with scheduled change", C::manageSubscription, S::plans, changing,
       QStringLiteral("Your current plan continues until Mar 5, 2026, then changes to Studio."), F::cancelPlan},
      {"manage with unknown scheduled tier", C::manageSubscription, S::plans, changingElsewhere, manageNote,
       F::cancelPlan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlansDialogFacts facts = managing(c.subscription);
    facts.context = c.context;
    facts.section = c.section;
    const PlansDialogModel model(facts);
    EXPECT_EQ(model.footerNote(), c.note);
    EXPECT_EQ(model.footerAction(), c.action);
    // An empty context compares unequal to both values, so the row without a context expects a
    // dialog that cannot be closed.
    EXPECT_EQ(model.isClosable(), c.context == C::upgrade || c.context == C::manageSubscription);
  }
}

TEST_F(PlansDialogModelTest, NextGrantNamesTheGrantWhenThereIsOne) {
  PlansDialogFacts facts = managing(std::nullopt);
  EXPECT_FALSE(PlansDialogModel(facts).nextGrantText());
  facts.nextGrantAt = localNoon(2026, 4, 1);
  EXPECT_EQ(PlansDialogModel(facts).nextGrantText(), QStringLiteral("Apr 1, 2026"));
  // A grant of 0 is treated like a missing one: just the date is shown, never "0 credits on".
  facts.userMonthlyCreditGrant = 0;
  EXPECT_EQ(PlansDialogModel(facts).nextGrantText(), QStringLiteral("Apr 1, 2026"));
  facts.userMonthlyCreditGrant = 2000;
  EXPECT_EQ(PlansDialogModel(facts).nextGrantText(), QStringLiteral("2,000 credits on Apr 1, 2026"));
}

}  // namespace
}  // namespace vorn
