#pragma once

#include "backend/APIClient.h"
#include "model/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

namespace vorn {

// The records of the back end's billing exchanges (the plans, the credit packs, the subscription, and the checkout,
// portal, cancellation and plan-change bodies and answers) and the values the billing service keeps about the
// account. Answers are only decoded and bodies only encoded, keys exactly as the fields are named; members a record
// does not name are ignored, a required member that is absent or null fails the whole answer, and an absent
// optional is left out of a body. Dates follow the back end's date rule.

// The state of a subscription. Its wire texts are matched exactly; any other text fails the subscription.
enum class SubscriptionStatus { active, trialing, pastDue, canceled, unpaid, incomplete, incompleteExpired };

inline constexpr std::array<SubscriptionStatus, 7> kSubscriptionStatuses = {
    SubscriptionStatus::active,           SubscriptionStatus::trialing, SubscriptionStatus::pastDue,
    SubscriptionStatus::canceled,         SubscriptionStatus::unpaid,   SubscriptionStatus::incomplete,
    SubscriptionStatus::incompleteExpired};

template <>
struct JsonEnumTraits<SubscriptionStatus> {
  static constexpr const char* typeName = "SubscriptionStatus";
  static std::optional<SubscriptionStatus> fromText(QStringView text);
  static QString toText(SubscriptionStatus status);
};

// A promotional price of a plan.
struct BillingTierPromo {
  qint64 originalPriceCents = 0;
  qint64 discountedPriceCents = 0;
  qint64 pct = 0;
  QDateTime endsAt;

  static BillingTierPromo fromJson(const JsonObjectReader& reader);
  friend bool operator==(const BillingTierPromo&, const BillingTierPromo&) = default;
};

// A plan the back end offers, in the order it listed them.
struct BillingTier {
  QString key;
  QString displayName;
  std::optional<QString> description;
  // Monthly, in cents of `currency`; absent or 0 is a plan without a charge.
  std::optional<qint64> priceCents;
  QString currency;
  std::optional<QString> badgeLabel;
  QStringList perks;
  std::optional<BillingTierPromo> promo;
  qint64 monthlyCreditGrant = 0;
  qint64 maxConcurrentJobs = 0;
  std::optional<qint64> storageBytes;
  qint64 sortOrder = 0;
  // The back end's view of the account's current plan.
  bool isCurrent = false;

  // A plan that costs something: a price above 0.
  bool isPaid() const { return priceCents && *priceCents > 0; }
  static BillingTier fromJson(const JsonObjectReader& reader);
  friend bool operator==(const BillingTier&, const BillingTier&) = default;
};

// A credit pack on sale to paying accounts: a one-time purchase of credits.
struct BillingPack {
  QString key;
  QString displayName;
  qint64 credits = 0;
  qint64 priceCents = 0;
  QString currency;
  qint64 sortOrder = 0;

  static BillingPack fromJson(const JsonObjectReader& reader);
  friend bool operator==(const BillingPack&, const BillingPack&) = default;
};

struct BillingTiersResponse {
  QList<BillingTier> tiers;
  static BillingTiersResponse fromJson(const JsonObjectReader& reader);
};

struct BillingPacksResponse {
  QList<BillingPack> packs;
  static BillingPacksResponse fromJson(const JsonObjectReader& reader);
};

// The account's subscription.
struct BillingSubscription {
  std::optional<QString> tierKey;
  SubscriptionStatus status = SubscriptionStatus::active;
  QDateTime currentPeriodStart;
  QDateTime currentPeriodEnd;
  std::optional<QDateTime> cancelAt;
  bool cancelAtPeriodEnd = false;
  // The plan a scheduled change switches to, and when.
  std::optional<QString> scheduledTierKey;
  std::optional<QDateTime> scheduledChangeAt;

  // When the plan ends: none unless it is set to end with its period; then `cancelAt`, or the period's end.
  std::optional<QDateTime> scheduledCancellationDate() const;
  // A cancellation date on a subscription that still runs (active, trialing or past due).
  bool isCancellationScheduled() const;
  static BillingSubscription fromJson(const JsonObjectReader& reader);
  friend bool operator==(const BillingSubscription&, const BillingSubscription&) = default;
};

// The answer of the subscription, cancellation and plan-change exchanges; no subscription when the account has none.
struct BillingSubscriptionResponse {
  std::optional<BillingSubscription> subscription;
  static BillingSubscriptionResponse fromJson(const JsonObjectReader& reader);
};

struct BillingSubscriptionCheckoutBody {
  QString tierKey;
  std::optional<QString> successUrl;
  std::optional<QString> cancelUrl;
  void toJson(JsonObjectWriter& writer) const;
};

struct BillingPackCheckoutBody {
  QString packKey;
  std::optional<QString> successUrl;
  std::optional<QString> cancelUrl;
  void toJson(JsonObjectWriter& writer) const;
};

struct BillingPortalBody {
  std::optional<QString> returnUrl;
  void toJson(JsonObjectWriter& writer) const;
};

struct BillingSubscriptionCancelBody {
  bool atPeriodEnd = true;
  void toJson(JsonObjectWriter& writer) const;
};

struct BillingSubscriptionChangeBody {
  QString tierKey;
  void toJson(JsonObjectWriter& writer) const;
};

// A hosted checkout the browser completes.
struct BillingCheckoutSessionResponse {
  QString sessionId;
  QString url;
  static BillingCheckoutSessionResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const BillingCheckoutSessionResponse&, const BillingCheckoutSessionResponse&) = default;
};

// The customer portal's page.
struct BillingPortalResponse {
  QString url;
  static BillingPortalResponse fromJson(const JsonObjectReader& reader);
};

// The account as billing last read it (GET "/v1/me"): its plan and its credit balance. Read leniently, since the
// account record has carried both in several forms: the plan as {"tier": {"key": …}} or "tierKey"; the balance under
// "balance", "remaining", "creditBalance" or "credits" as a whole number, a number (its integer part) or decimal text,
// else inside a {"remaining" | "balance" | "credits"} object under "creditBalance" or "credits". A "tier" that is no
// object with a "key", or a "tierKey" that is no text, fails; the balance never does.
struct BillingAccountSnapshot {
  std::optional<QString> tierKey;
  std::optional<qint64> creditBalance;

  static BillingAccountSnapshot fromJson(const JsonObjectReader& reader);
  friend bool operator==(const BillingAccountSnapshot&, const BillingAccountSnapshot&) = default;
};

// How the last billing operation ended.
enum class BillingStatus { idle, processing, confirmed, cancelled, failed };

// Which part of the plans dialog a billing link, or the return from the browser, reopens. Stored by its raw text.
enum class BillingDeepLinkDestination { pricing, billing };
QString rawValue(BillingDeepLinkDestination destination);
std::optional<BillingDeepLinkDestination> billingDeepLinkDestination(QStringView rawValue);

// What a browser checkout buys. Stored by its raw text.
enum class BillingCheckoutKind { subscription, creditPack };
QString rawValue(BillingCheckoutKind kind);
std::optional<BillingCheckoutKind> billingCheckoutKind(QStringView rawValue);

// What a plan change did.
struct BillingSubscriptionChangeOutcome {
  enum class Kind { scheduled, freeCancellationScheduled, applied, reverted, resumed, processing };
  Kind kind = Kind::applied;
  // scheduled and freeCancellationScheduled: when the change takes effect.
  std::optional<QDateTime> effectiveDate;
  friend bool operator==(const BillingSubscriptionChangeOutcome&, const BillingSubscriptionChangeOutcome&) = default;
};

// The billing paths.
inline constexpr char kBillingTiersPath[] = "/v1/billing/tiers";
inline constexpr char kBillingPacksPath[] = "/v1/billing/packs";
inline constexpr char kBillingSubscriptionPath[] = "/v1/billing/subscription";
inline constexpr char kBillingSubscriptionCheckoutPath[] = "/v1/billing/checkout/subscription";
inline constexpr char kBillingPackCheckoutPath[] = "/v1/billing/checkout/pack";
inline constexpr char kBillingPortalPath[] = "/v1/billing/portal";
inline constexpr char kBillingCancelPath[] = "/v1/billing/subscription/cancel";
inline constexpr char kBillingChangePath[] = "/v1/billing/subscription/change";
inline constexpr char kIdempotencyKeyHeader[] = "Idempotency-Key";

// The plan change: POST the change body with exactly one extra header, "Idempotency-Key", and the answer decoded;
// failures come back as the client's POST throws them.
QCoro::Task<BillingSubscriptionResponse> changeSubscription(APIClient client, QString tierKey, QString idempotencyKey);

}  // namespace vorn
