/*
 * Decides what each row of the plans table offers and gives that decision its button text, symbol,
 * screen reader label and identifier. The decision is a chain of early returns where the first
 * match wins, so the order of the tests is part of the rule: free and scheduled tiers come before
 * the tier in force, and prices are compared last. The remaining functions map the resulting
 * action alone and know nothing of the account.
 */
#include "billing/PlanTierAction.h"

namespace vorn {

namespace {

// A tier without a price compares as 0, level with a tier priced at 0.
qint64 priceOrZero(const BillingTier& tier) { return tier.priceCents.value_or(0); }

}  // namespace

PlanTierAction resolvePlanTierAction(const BillingTier& tier, const std::optional<BillingTier>& currentTier,
                                     std::optional<PlansDialogContext> context,
                                     const std::optional<BillingSubscription>& subscription) {
  // A missing, zero or negative price all count as free.
  const bool isFree = !tier.priceCents || *tier.priceCents < 1;
  const bool isCurrent = currentTier && currentTier->key == tier.key;
  const bool cancellationScheduled = subscription && subscription->isCancellationScheduled();
  // This comes before the scheduled and current tests, so after a sign-in the free row can be
  // chosen even when it is the tier in force. With no context it applies only when no current tier
  // is known.
  if (isFree && (context == PlansDialogContext::postSignIn || !currentTier)) return PlanTierAction::useFree;
  // An empty scheduledTierKey equals no key, so a subscription without a scheduled change never
  // matches here.
  if (subscription && subscription->scheduledTierKey == tier.key) return PlanTierAction::scheduled;
  // A scheduled cancellation marks the free row as what comes next, even without a scheduled tier
  // key.
  if (isFree && cancellationScheduled) return PlanTierAction::scheduled;
  if (isCurrent) {
    // The scheduled key must name another tier at this point, since a match with this one has
    // already returned. While that change waits on a running subscription, the current row becomes
    // a button for staying.
    return subscription && subscription->scheduledTierKey && isRunningSubscriptionStatus(subscription->status)
               ? PlanTierAction::keepCurrent
               : PlanTierAction::current;
  }
  // Prices are compared only while managing; every row that gets this far in another context, or
  // with none, offers subscribe.
  if (context != PlansDialogContext::manageSubscription) return PlanTierAction::subscribe;
  if (!currentTier) return PlanTierAction::subscribe;
  const qint64 currentPrice = priceOrZero(*currentTier);
  const qint64 targetPrice = priceOrZero(tier);
  // With a cancellation scheduled only a dearer tier can be chosen: from a current price of 2000,
  // a tier at 3000 gives upgrade, and one at 2000 or 1000 gives unavailable.
  if (cancellationScheduled) return targetPrice > currentPrice ? PlanTierAction::upgrade : PlanTierAction::unavailable;
  if (targetPrice > currentPrice) return PlanTierAction::upgrade;
  // From a current price of 2000, another tier at 2000 gives change and one at 1000 gives
  // downgrade.
  return targetPrice == currentPrice ? PlanTierAction::change : PlanTierAction::downgrade;
}

bool isPlanTierStatus(PlanTierAction action) {
  return action == PlanTierAction::current || action == PlanTierAction::scheduled ||
         action == PlanTierAction::unavailable;
}

QString planTierActionText(PlanTierAction action) {
  switch (action) {
    case PlanTierAction::current: return QStringLiteral("Current");
    case PlanTierAction::useFree: return QStringLiteral("Use Free");
    case PlanTierAction::subscribe: return QStringLiteral("Subscribe");
    case PlanTierAction::upgrade: return QStringLiteral("Upgrade");
    case PlanTierAction::downgrade: return QStringLiteral("Downgrade");
    case PlanTierAction::change: return QStringLiteral("Change plan");
    case PlanTierAction::scheduled: return QStringLiteral("Scheduled");
    case PlanTierAction::keepCurrent: return QStringLiteral("Keep current");
    case PlanTierAction::unavailable: return QStringLiteral("Unavailable");
  }
  return {};
}

std::optional<QString> planTierActionSymbol(PlanTierAction action) {
  switch (action) {
    case PlanTierAction::current: return QStringLiteral("checkmark");
    case PlanTierAction::useFree: return QStringLiteral("arrow.right");
    case PlanTierAction::change: return QStringLiteral("arrow.left.arrow.right");
    case PlanTierAction::scheduled: return QStringLiteral("calendar.badge.checkmark");
    case PlanTierAction::keepCurrent: return QStringLiteral("arrow.uturn.backward");
    case PlanTierAction::unavailable: return QStringLiteral("lock");
    case PlanTierAction::subscribe:
    case PlanTierAction::upgrade:
    case PlanTierAction::downgrade: return std::nullopt;
  }
  return std::nullopt;
}

QString planTierActionAccessibilityLabel(PlanTierAction action, const QString& name) {
  switch (action) {
    case PlanTierAction::current: return QStringLiteral("Current plan");
    case PlanTierAction::useFree: return QStringLiteral("Use ") + name + QStringLiteral(" plan");
    case PlanTierAction::subscribe: return QStringLiteral("Subscribe to ") + name + QStringLiteral(", opens Stripe");
    case PlanTierAction::scheduled: return name + QStringLiteral(" plan scheduled");
    // The text can name the cancellation as the cause because resolvePlanTierAction gives
    // unavailable only while one is scheduled.
    case PlanTierAction::unavailable: return name + QStringLiteral(" unavailable while cancellation is scheduled");
    case PlanTierAction::upgrade:
    case PlanTierAction::downgrade:
    case PlanTierAction::change:
    case PlanTierAction::keepCurrent: return planTierActionText(action) + QLatin1Char(' ') + name;
  }
  return {};
}

// The suffixes are spelled out apart from the button texts, so rewording a button leaves the
// identifier alone. They need not match the action's name: subscribe on the key "pro" gives
// "plans-tier-pro-checkout".
QString planTierActionIdentifier(PlanTierAction action, const QString& tierKey) {
  QString suffix;
  switch (action) {
    case PlanTierAction::current: suffix = QStringLiteral("current"); break;
    case PlanTierAction::useFree: suffix = QStringLiteral("use-free"); break;
    case PlanTierAction::subscribe: suffix = QStringLiteral("checkout"); break;
    case PlanTierAction::upgrade: suffix = QStringLiteral("upgrade"); break;
    case PlanTierAction::downgrade: suffix = QStringLiteral("downgrade"); break;
    case PlanTierAction::change: suffix = QStringLiteral("change"); break;
    case PlanTierAction::scheduled: suffix = QStringLiteral("scheduled"); break;
    case PlanTierAction::keepCurrent: suffix = QStringLiteral("keep-current"); break;
    case PlanTierAction::unavailable: suffix = QStringLiteral("unavailable"); break;
  }
  return QStringLiteral("plans-tier-") + tierKey + QLatin1Char('-') + suffix;
}

}  // namespace vorn
