#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn {

// A plan the back end offers, in the order it listed them.
struct BillingTier {
  QString key;
  QString displayName;
  std::optional<int> priceCents;
  bool isCurrent = false;

  // A plan that costs something: a price above 0.
  bool isPaid() const { return priceCents && *priceCents > 0; }
  friend bool operator==(const BillingTier&, const BillingTier&) = default;
};

// A credit pack on sale to paying accounts.
struct BillingPack {
  QString key;
  friend bool operator==(const BillingPack&, const BillingPack&) = default;
};

enum class BillingSubscriptionStatus { active, trialing, pastDue, cancelled, incomplete, unpaid };

struct BillingSubscription {
  BillingSubscriptionStatus status = BillingSubscriptionStatus::active;
  std::optional<QString> tierKey;
  QDateTime currentPeriodEnd;
  std::optional<QDateTime> cancelAt;
  bool cancelAtPeriodEnd = false;

  // When the plan ends: none unless it is set to end with its period; then `cancelAt`, or the period's end.
  std::optional<QDateTime> cancellationDate() const;
  // A cancellation date on a subscription that still runs (active, trialing or past due).
  bool isScheduledToCancel() const;
  friend bool operator==(const BillingSubscription&, const BillingSubscription&) = default;
};

// The account as billing last read it: its tier and its credit balance.
struct BillingAccountSnapshot {
  std::optional<QString> tierKey;
  std::optional<qint64> creditBalance;
  friend bool operator==(const BillingAccountSnapshot&, const BillingAccountSnapshot&) = default;
};

enum class BillingStatus { idle, processing, confirmed, cancelled, failed };

// Where a billing link, or the return from the browser, takes the user.
enum class BillingDeepLinkDestination { pricing, billing };

enum class BillingCheckoutKind { subscription, creditPack };

// What a plan change did.
struct BillingSubscriptionChangeOutcome {
  enum class Kind { scheduled, freeCancellationScheduled, applied, reverted, resumed, processing };
  Kind kind = Kind::applied;
  // scheduled and freeCancellationScheduled: when the change takes effect (none: at the period's end).
  std::optional<QDateTime> effectiveDate;
  friend bool operator==(const BillingSubscriptionChangeOutcome&, const BillingSubscriptionChangeOutcome&) = default;
};

// A checkout the browser completes.
struct BillingCheckoutSessionResponse {
  QString sessionId;
  QString url;
};

}  // namespace vorn
