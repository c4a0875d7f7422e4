/*
 * Works out what the plans dialog displays from one set of facts: tier rows, callouts, pills,
 * confirmation texts, footer note and footer action. The constructor sorts tiers and packs once,
 * and the methods here only read the facts and those lists, deriving their answers afresh on each
 * call. The tier in force is the hinge: every row's action is resolved against it, and it is the
 * first source of the plan name in the messages. A row's action and price then select one change
 * case, which the title, message and confirm button all share, so the three agree. Where a
 * subscription, date or tier name is missing, the texts fall back to a wording without it.
 */
#include "billing/PlansDialogModel.h"

#include "billing/PlansTexts.h"

#include <algorithm>

namespace vorn {

namespace {

// Lower sortOrder comes first and the key breaks ties: (2, "b"), (1, "z"), (2, "a") become "z",
// "a", "b". Items equal in both keep the order they came in. The list is taken by value, so the
// caller's own order is untouched.
template <typename T>
QList<T> sortedForDisplay(QList<T> items) {
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.key < b.key;
  });
  return items;
}

// Dates go through the shared billing formatter, while m_locale is handed on for counts and
// prices.
QString dateText(const QDateTime& date) { return billingDateFormatter().string(date); }

}  // namespace

// The lists are sorted from m_facts, not from the parameter, which has been moved from by then.
// Members are initialised in the order they are declared, so m_facts must stay declared before
// both lists.
PlansDialogModel::PlansDialogModel(PlansDialogFacts facts, QLocale locale)
    : m_facts(std::move(facts)),
      m_locale(std::move(locale)),
      m_sortedTiers(sortedForDisplay(m_facts.tiers)),
      m_sortedPacks(sortedForDisplay(m_facts.packs)) {}

// One tier with a storage figure is enough, and a figure of 0 counts, because only its presence is
// tested.
bool PlansDialogModel::showsStorage() const {
  return std::any_of(m_facts.tiers.begin(), m_facts.tiers.end(),
                     [](const BillingTier& tier) { return tier.storageBytes.has_value(); });
}

bool PlansDialogModel::isCancellationScheduled() const {
  return m_facts.subscription && m_facts.subscription->isCancellationScheduled();
}

// Should two tiers share a key, the first in display order is returned.
std::optional<BillingTier> PlansDialogModel::tierWithKey(const QString& key) const {
  for (const BillingTier& tier : m_sortedTiers) {
    if (tier.key == key) return tier;
  }
  return std::nullopt;
}

// The billing key in the facts outranks the tiers' own isCurrent flags. A key that matches no
// listed tier does not end the search: the first flagged tier in display order is taken instead.
std::optional<BillingTier> PlansDialogModel::currentTier() const {
  if (m_facts.currentBillingTierKey) {
    if (std::optional<BillingTier> tier = tierWithKey(*m_facts.currentBillingTierKey)) return tier;
  }
  for (const BillingTier& tier : m_sortedTiers) {
    if (tier.isCurrent) return tier;
  }
  return std::nullopt;
}

QList<PlanTierRowModel> PlansDialogModel::tierRows() const {
  const std::optional<BillingTier> current = currentTier();
  QList<PlanTierRowModel> rows;
  rows.reserve(m_sortedTiers.size());
  for (const BillingTier& tier : m_sortedTiers) {
    // The isCurrent flag is kept beside the action because the action alone does not tell: the row
    // of the tier in force can also read keepCurrent, scheduled or useFree.
    rows.append({tier, resolvePlanTierAction(tier, current, m_facts.context, m_facts.subscription),
                 current && current->key == tier.key});
  }
  return rows;
}

// Builds all the rows to find one, so the action it carries comes from the same rule as in the
// table. No key, or a key that is not listed, gives none.
std::optional<PlanTierRowModel> PlansDialogModel::rowForTier(const std::optional<QString>& key) const {
  if (!key) return std::nullopt;
  for (const PlanTierRowModel& row : tierRows()) {
    if (row.tier.key == *key) return row;
  }
  return std::nullopt;
}

// False after a sign-in and also without a context, where footerAction gives signOut and none.
bool PlansDialogModel::isClosable() const {
  return m_facts.context == PlansDialogContext::upgrade || m_facts.context == PlansDialogContext::manageSubscription;
}

// Tries the tier in force, then the subscription's tier if it is listed, then the user's own tier
// name unless it is blank. The last resort is a word that still fits the sentences built around
// it, as in "Your generation plan".
QString PlansDialogModel::currentPlanName() const {
  if (const std::optional<BillingTier> tier = currentTier()) return tier->displayName;
  if (m_facts.subscription && m_facts.subscription->tierKey) {
    if (const std::optional<BillingTier> tier = tierWithKey(*m_facts.subscription->tierKey)) return tier->displayName;
  }
  if (m_facts.userTierDisplayName && !m_facts.userTierDisplayName->trimmed().isEmpty()) {
    return *m_facts.userTierDisplayName;
  }
  return QStringLiteral("generation");
}

// A scheduled key on a subscription that is not running does not count. resolvePlanTierAction asks
// for the same two things before it offers keepCurrent.
bool PlansDialogModel::hasScheduledTierChange() const {
  return m_facts.subscription && m_facts.subscription->scheduledTierKey && isRunningSubscriptionStatus(m_facts.subscription->status);
}

std::optional<QDateTime> PlansDialogModel::scheduledCancellationDate() const {
  if (!m_facts.subscription) return std::nullopt;
  return m_facts.subscription->scheduledCancellationDate();
}

// None can mean that nothing is scheduled or that the scheduled tier is not listed. Callers cannot
// tell the two apart, so each brings its own wording for it.
std::optional<QString> PlansDialogModel::scheduledTierName() const {
  if (!m_facts.subscription || !m_facts.subscription->scheduledTierKey) return std::nullopt;
  if (const std::optional<BillingTier> tier = tierWithKey(*m_facts.subscription->scheduledTierKey)) {
    return tier->displayName;
  }
  return std::nullopt;
}

// Unlike scheduledTierName, this still gives a name when the key is not listed, so none means just
// that no change is pending.
std::optional<QString> PlansDialogModel::pendingChangeTierName() const {
  if (!m_facts.pendingSubscriptionChangeTierKey) return std::nullopt;
  if (const std::optional<BillingTier> tier = tierWithKey(*m_facts.pendingSubscriptionChangeTierKey)) {
    return tier->displayName;
  }
  return QStringLiteral("selected plan");
}

QString PlansDialogModel::plansSectionSubtitle() const {
  return showsStorage() ? QStringLiteral(
                              "Compare monthly credits, parallel generation capacity, and cloud storage. Local editing "
                              "stays free.")
                        : QStringLiteral("Compare monthly credits and parallel generation capacity. Local editing "
                                         "stays free.");
}

bool PlansDialogModel::showsCancellationCallout() const {
  return m_facts.context == PlansDialogContext::manageSubscription && isCancellationScheduled();
}

bool PlansDialogModel::showsScheduledChangeCallout() const {
  return m_facts.context == PlansDialogContext::manageSubscription && hasScheduledTierChange();
}

QString PlansDialogModel::cancellationCalloutMessage() const {
  const std::optional<QDateTime> date = scheduledCancellationDate();
  if (!date) {
    return QStringLiteral("Your current plan and paid generation access stay active through the current billing "
                          "period.");
  }
  return QStringLiteral("Your ") + currentPlanName() +
         QStringLiteral(" plan and paid generation access stay active until ") + dateText(*date) + QLatin1Char('.');
}

// Date and name fall back separately: without a date the text speaks of renewal, and without a
// listed tier the name reads "the selected plan".
QString PlansDialogModel::scheduledChangeCalloutMessage() const {
  const QString name = scheduledTierName().value_or(QStringLiteral("the selected plan"));
  if (m_facts.subscription && m_facts.subscription->scheduledChangeAt) {
    return QStringLiteral("Your ") + currentPlanName() + QStringLiteral(" plan and credits continue until ") +
           dateText(*m_facts.subscription->scheduledChangeAt) + QStringLiteral(", then you switch to ") + name +
           QLatin1Char('.');
  }
  return QStringLiteral("Your current plan and credits continue until renewal, then you switch to ") + name +
         QLatin1Char('.');
}

QString PlansDialogModel::processingCalloutTitle() const {
  // The fallback here serves only the case of no pending change; an unlisted tier already comes
  // back with the same words.
  return QStringLiteral("Change to ") + pendingChangeTierName().value_or(QStringLiteral("selected plan")) +
         QStringLiteral(" is processing");
}

std::optional<QString> PlansDialogModel::cancellationPillText() const {
  if (const std::optional<QDateTime> date = scheduledCancellationDate()) return dateText(*date);
  return std::nullopt;
}

// Looks at the date alone, whereas showsScheduledChangeCallout also asks for the managing context,
// a scheduled tier and a running status.
std::optional<QString> PlansDialogModel::scheduledChangePillText() const {
  if (m_facts.subscription && m_facts.subscription->scheduledChangeAt) {
    return dateText(*m_facts.subscription->scheduledChangeAt);
  }
  return std::nullopt;
}

std::optional<QString> PlansDialogModel::generationContextText() const {
  if (!m_facts.purchaseContext) return std::nullopt;
  return QStringLiteral("This generation needs ") + wholeCountText(m_facts.purchaseContext->needed, m_locale) +
         QStringLiteral(" credits · ") + wholeCountText(m_facts.purchaseContext->available, m_locale) +
         QStringLiteral(" available");
}

QString PlansDialogModel::cancelPlanMessage() const {
  // Begins with the full stop because both sentences it is joined to end without one.
  static const QString tail =
      QStringLiteral(". Local editing, import, canvas, timeline, inspection, and export stay available.");
  if (!m_facts.subscription) return QStringLiteral("Your plan will stay active until the current billing period ends") + tail;
  // The period's end is used, not scheduledCancellationDate, because footerAction offers
  // cancelPlan only while no cancellation is scheduled.
  return QStringLiteral("Your plan will stay active until ") + dateText(m_facts.subscription->currentPeriodEnd) + tail;
}

// The order matters. keepCurrent goes first, since a free tier in force with a change scheduled
// would otherwise read as a switch to free. With a current price of 2000 and no cancellation
// scheduled, a managed row at 3000 is upgrade, one at 1000 is other and one at 0 is toFree.
PlansDialogModel::ChangeCase PlansDialogModel::changeCase(const PlanTierRowModel& row) const {
  if (row.action == PlanTierAction::keepCurrent) return ChangeCase::keepCurrent;
  if (!row.tier.priceCents || *row.tier.priceCents < 1) return ChangeCase::toFree;
  if (row.action == PlanTierAction::upgrade) return ChangeCase::upgrade;
  return ChangeCase::other;
}

// The title says when the change takes effect: at once for an upgrade, at the period's end or
// renewal for toFree and other. planChangeMessage states the same timing and has to stay in step
// with it.
QString PlansDialogModel::planChangeTitle(const PlanTierRowModel& row) const {
  const QString& name = row.tier.displayName;
  switch (changeCase(row)) {
    case ChangeCase::keepCurrent: return QStringLiteral("Keep ") + name + QLatin1Char('?');
    case ChangeCase::toFree: return QStringLiteral("Switch to ") + name + QStringLiteral(" at period end?");
    case ChangeCase::upgrade: return QStringLiteral("Upgrade to ") + name + QStringLiteral(" now?");
    case ChangeCase::other: return QStringLiteral("Change to ") + name + QStringLiteral(" at renewal?");
  }
  return {};
}

QString PlansDialogModel::planChangeConfirmTitle(const PlanTierRowModel& row) const {
  switch (changeCase(row)) {
    case ChangeCase::keepCurrent: return QStringLiteral("Keep current plan");
    case ChangeCase::toFree: return QStringLiteral("Schedule Free");
    case ChangeCase::upgrade: return QStringLiteral("Upgrade now");
    case ChangeCase::other: return QStringLiteral("Schedule change");
  }
  return {};
}

QString PlansDialogModel::planChangeMessage(const PlanTierRowModel& row) const {
  // Left empty without a subscription, so that each case below can put in words that suit its own
  // sentence.
  const std::optional<QString> periodEnd =
      m_facts.subscription ? std::optional<QString>(dateText(m_facts.subscription->currentPeriodEnd)) : std::nullopt;
  switch (changeCase(row)) {
    case ChangeCase::keepCurrent:
      return QStringLiteral("This removes the scheduled change to ") +
             scheduledTierName().value_or(QStringLiteral("the other plan")) +
             QStringLiteral(". Your current billing cycle and credits continue unchanged.");
    case ChangeCase::toFree:
      return QStringLiteral("Your paid plan and current credits remain available until ") +
             periodEnd.value_or(QStringLiteral("the end of this billing period")) +
             QStringLiteral(". After that, paid generation access ends. This scheduled switch cannot be undone by "
                            "reselecting your current plan.");
    case ChangeCase::upgrade:
      return QStringLiteral("You'll be charged ") +
             planPriceText(row.tier.priceCents.value_or(0), row.tier.currency, m_locale) +
             QStringLiteral(" now. Your billing cycle restarts today, your current credits stay, and ") +
             wholeCountText(row.tier.monthlyCreditGrant, m_locale) +
             QStringLiteral(" new plan credits will be added.");
    case ChangeCase::other:
      return QStringLiteral("Your current plan and credits continue until ") +
             periodEnd.value_or(QStringLiteral("your next renewal")) +
             QStringLiteral(". The new plan and its monthly credits begin then.");
  }
  return {};
}

QString PlansDialogModel::resumePlanTitle() const {
  return QStringLiteral("Resume ") + currentPlanName() + QStringLiteral(" plan?");
}

// Both wordings share one tail, so the statement that nothing is charged now appears with or
// without a date.
QString PlansDialogModel::resumePlanMessage() const {
  static const QString tail =
      QStringLiteral(". There's no new charge now \u2014 the current period is already paid.");
  const std::optional<QDateTime> date = scheduledCancellationDate();
  if (!date) {
    return QStringLiteral("Your ") + currentPlanName() +
           QStringLiteral(" plan keeps renewing instead of ending this billing period") + tail;
  }
  return QStringLiteral("Your ") + currentPlanName() + QStringLiteral(" plan keeps renewing instead of ending on ") +
         dateText(*date) + tail;
}

// The section is tested before the context, so the credit packs show their own note in every
// context.
QString PlansDialogModel::footerNote() const {
  if (m_facts.section == PlansDialogSection::creditPacks) {
    return QStringLiteral("One-time credits are added to your balance. Secure checkout opens in your browser via "
                          "Stripe.");
  }
  if (m_facts.context == PlansDialogContext::postSignIn) {
    return QStringLiteral("Choose the Free plan above to keep editing, import, canvas, timeline, inspection, and "
                          "export open.");
  }
  // An empty context also differs from manageSubscription and gets this note.
  if (m_facts.context != PlansDialogContext::manageSubscription) {
    return QStringLiteral("Free remains a full plan for local editing. Paid plans add backend-metered AI generation "
                          "capacity.");
  }
  // A cancellation date outranks a scheduled change. The change is mentioned only when both its
  // date and a listed tier name are known; otherwise the general note below is used.
  if (const std::optional<QDateTime> date = scheduledCancellationDate()) {
    return QStringLiteral("Paid generation access remains active until ") + dateText(*date) +
           QStringLiteral(". Payment details and invoices remain available in Stripe.");
  }
  const std::optional<QString> scheduledName = scheduledTierName();
  if (m_facts.subscription && m_facts.subscription->scheduledChangeAt && scheduledName) {
    return QStringLiteral("Your current plan continues until ") + dateText(*m_facts.subscription->scheduledChangeAt) +
           QStringLiteral(", then changes to ") + *scheduledName + QLatin1Char('.');
  }
  return QStringLiteral("Change or cancel your plan here. Stripe remains available for payment details and invoices.");
}

// The section matters only while managing: after a sign-in the footer offers signOut even beside
// the credit packs.
PlansFooterAction PlansDialogModel::footerAction() const {
  if (!m_facts.context) return PlansFooterAction::none;
  switch (*m_facts.context) {
    case PlansDialogContext::postSignIn: return PlansFooterAction::signOut;
    case PlansDialogContext::upgrade: return PlansFooterAction::close;
    case PlansDialogContext::manageSubscription:
      if (m_facts.section == PlansDialogSection::creditPacks) return PlansFooterAction::close;
      // Resuming and cancelling exclude each other, so one footer place serves both.
      return isCancellationScheduled() ? PlansFooterAction::resumePlan : PlansFooterAction::cancelPlan;
  }
  return PlansFooterAction::none;
}

std::optional<QString> PlansDialogModel::nextGrantText() const {
  if (!m_facts.nextGrantAt) return std::nullopt;
  const QString date = dateText(*m_facts.nextGrantAt);
  // A missing, zero or negative grant leaves the date on its own, so the text never announces 0
  // credits.
  if (m_facts.userMonthlyCreditGrant && *m_facts.userMonthlyCreditGrant > 0) {
    return wholeCountText(*m_facts.userMonthlyCreditGrant, m_locale) + QStringLiteral(" credits on ") + date;
  }
  return date;
}

}  // namespace vorn
