/*
 * Converts billing data between JSON and typed records, and posts a plan change. Reading splits
 * fields into those fetched with get and those fetched with getOptional, which may be absent from
 * the record. Request bodies do the reverse through a writer. The account snapshot is the lenient
 * case: small helpers accept a credit balance as a number, as text or inside an object, under
 * several keys. Paired functions translate enum values to and from their fixed texts.
 */
#include "billing/BillingRecords.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace vorn {

// Searches by way of toText, so each spelling is written down once. The match is exact and
// case-sensitive: "past_due" gives pastDue, "PastDue" gives nothing. A status has to be in
// kSubscriptionStatuses to be found here.
std::optional<SubscriptionStatus> JsonEnumTraits<SubscriptionStatus>::fromText(QStringView text) {
  for (SubscriptionStatus status : kSubscriptionStatuses) {
    if (text == toText(status)) return status;
  }
  return std::nullopt;
}

// These texts are the JSON spelling and differ from the enumerator names for pastDue and
// incompleteExpired.
QString JsonEnumTraits<SubscriptionStatus>::toText(SubscriptionStatus status) {
  switch (status) {
    case SubscriptionStatus::active:
      return QStringLiteral("active");
    case SubscriptionStatus::trialing:
      return QStringLiteral("trialing");
    case SubscriptionStatus::pastDue:
      return QStringLiteral("past_due");
    case SubscriptionStatus::canceled:
      return QStringLiteral("canceled");
    case SubscriptionStatus::unpaid:
      return QStringLiteral("unpaid");
    case SubscriptionStatus::incomplete:
      return QStringLiteral("incomplete");
    case SubscriptionStatus::incompleteExpired:
      return QStringLiteral("incomplete_expired");
  }
  // Reached only by a value outside the enumerators; the result is a null string.
  return {};
}

// The percentage is taken as it arrives and is not worked out from the two prices, so nothing here
// makes the three numbers agree.
BillingTierPromo BillingTierPromo::fromJson(const JsonObjectReader& reader) {
  BillingTierPromo promo;
  promo.originalPriceCents = reader.get<qint64>("originalPriceCents");
  promo.discountedPriceCents = reader.get<qint64>("discountedPriceCents");
  promo.pct = reader.get<qint64>("pct");
  promo.endsAt = reader.get<QDateTime>("endsAt");
  return promo;
}

// Price and storage are read as optional, which keeps a missing value apart from 0. A pack's
// price, by contrast, is read with get.
BillingTier BillingTier::fromJson(const JsonObjectReader& reader) {
  BillingTier tier;
  tier.key = reader.get<QString>("key");
  tier.displayName = reader.get<QString>("displayName");
  tier.description = reader.getOptional<QString>("description");
  tier.priceCents = reader.getOptional<qint64>("priceCents");
  tier.currency = reader.get<QString>("currency");
  tier.badgeLabel = reader.getOptional<QString>("badgeLabel");
  tier.perks = reader.getList<QString>("perks");
  tier.promo = reader.getOptional<BillingTierPromo>("promo");
  tier.monthlyCreditGrant = reader.get<qint64>("monthlyCreditGrant");
  tier.maxConcurrentJobs = reader.get<qint64>("maxConcurrentJobs");
  tier.storageBytes = reader.getOptional<qint64>("storageBytes");
  tier.sortOrder = reader.get<qint64>("sortOrder");
  tier.isCurrent = reader.get<bool>("isCurrent");
  return tier;
}

BillingPack BillingPack::fromJson(const JsonObjectReader& reader) {
  BillingPack pack;
  pack.key = reader.get<QString>("key");
  pack.displayName = reader.get<QString>("displayName");
  pack.credits = reader.get<qint64>("credits");
  pack.priceCents = reader.get<qint64>("priceCents");
  pack.currency = reader.get<QString>("currency");
  pack.sortOrder = reader.get<qint64>("sortOrder");
  return pack;
}

BillingTiersResponse BillingTiersResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getList<BillingTier>("tiers")};
}

BillingPacksResponse BillingPacksResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getList<BillingPack>("packs")};
}

// The flag decides, not the date: with cancelAtPeriodEnd false, a cancelAt that is present is
// ignored. With the flag true, cancelAt wins and the end of the current period stands in when it
// is missing.
std::optional<QDateTime> BillingSubscription::scheduledCancellationDate() const {
  if (!cancelAtPeriodEnd) return std::nullopt;
  return cancelAt ? *cancelAt : currentPeriodEnd;
}

// A date alone is not enough. A subscription that is canceled, unpaid, incomplete or
// incompleteExpired answers false even with the flag set.
bool BillingSubscription::isCancellationScheduled() const {
  if (!scheduledCancellationDate()) return false;
  return status == SubscriptionStatus::active || status == SubscriptionStatus::trialing ||
         status == SubscriptionStatus::pastDue;
}

// The scheduled tier and the time of its change are read independently, so a caller should not
// take one as proof of the other.
BillingSubscription BillingSubscription::fromJson(const JsonObjectReader& reader) {
  BillingSubscription subscription;
  subscription.tierKey = reader.getOptional<QString>("tierKey");
  subscription.status = reader.get<SubscriptionStatus>("status");
  subscription.currentPeriodStart = reader.get<QDateTime>("currentPeriodStart");
  subscription.currentPeriodEnd = reader.get<QDateTime>("currentPeriodEnd");
  subscription.cancelAt = reader.getOptional<QDateTime>("cancelAt");
  subscription.cancelAtPeriodEnd = reader.get<bool>("cancelAtPeriodEnd");
  subscription.scheduledTierKey = reader.getOptional<QString>("scheduledTierKey");
  subscription.scheduledChangeAt = reader.getOptional<QDateTime>("scheduledChangeAt");
  return subscription;
}

BillingSubscriptionResponse BillingSubscriptionResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getOptional<BillingSubscription>("subscription")};
}

void BillingSubscriptionCheckoutBody::toJson(JsonObjectWriter& writer) const {
  writer.put("tierKey", tierKey);
  writer.putIfPresent("successUrl", successUrl);
  writer.putIfPresent("cancelUrl", cancelUrl);
}

void BillingPackCheckoutBody::toJson(JsonObjectWriter& writer) const {
  writer.put("packKey", packKey);
  writer.putIfPresent("successUrl", successUrl);
  writer.putIfPresent("cancelUrl", cancelUrl);
}

void BillingPortalBody::toJson(JsonObjectWriter& writer) const { writer.putIfPresent("returnUrl", returnUrl); }

void BillingSubscriptionCancelBody::toJson(JsonObjectWriter& writer) const { writer.put("atPeriodEnd", atPeriodEnd); }

void BillingSubscriptionChangeBody::toJson(JsonObjectWriter& writer) const { writer.put("tierKey", tierKey); }

// The values are matched to the members by position, and both are read as text, so swapping them
// would still compile.
BillingCheckoutSessionResponse BillingCheckoutSessionResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QString>("sessionId"), reader.get<QString>("url")};
}

BillingPortalResponse BillingPortalResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QString>("url")};
}

namespace {

// 2^63: the first double beyond the signed 64-bit range; every finite double below it (and at or above -2^63)
// converts exactly once truncated.
constexpr double kInt64Limit = 9223372036854775808.0;

// Rounds toward zero: 12.9 becomes 12 and -12.9 becomes -12. Infinities, NaN and values out of
// range give nothing.
std::optional<qint64> truncatedNumber(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  // Checked before the cast, because converting an out-of-range double to an integer is undefined
  // behaviour. The range is half-open: -2^63 fits, 2^63 does not.
  if (!(whole >= -kInt64Limit && whole < kInt64Limit)) return std::nullopt;
  return static_cast<qint64>(whole);
}

// A JSON number as a whole count: an integer as it is, any other number without its fraction.
std::optional<qint64> numberValue(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // The variant's type tells whether Qt holds the number as an integer. Such a value must not pass
  // through double, which is exact only up to 2^53: 9007199254740993 would come back as
  // 9007199254740992.
  const QVariant variant = value.toVariant();
  if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int) return value.toInteger();
  return truncatedNumber(value.toDouble());
}

// A balance under one key: a number (its integer part) or decimal text with an optional sign that fits 64 bits.
std::optional<qint64> flexibleInteger(const QJsonValue& value) {
  if (value.isDouble()) return numberValue(value);
  if (!value.isString()) return std::nullopt;
  // Compiled once and reused. It turns away "12.5", " 12" and empty text before any conversion is
  // tried.
  static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
  const QString text = value.toString();
  if (!digits.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  // "+250" is parsed as 250. Digits too large for 64 bits clear ok, and the result is then empty
  // rather than clamped.
  const qint64 parsed = (text.startsWith(QLatin1Char('+')) ? text.mid(1) : text).toLongLong(&ok);
  return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// The count inside a {"remaining" | "balance" | "credits"} object: the first of them that holds a value. A member
// that holds anything but a number makes the object unreadable, and it then counts as no object.
std::optional<qint64> creditEnvelope(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  std::optional<qint64> found;
  for (const char* key : {"remaining", "balance", "credits"}) {
    const QJsonValue member = object.value(QLatin1StringView(key));
    if (member.isUndefined() || member.isNull()) continue;
    // The loop runs on after a hit so that this check covers all three members: a remaining of 5
    // next to a credits of "x" still yields nothing.
    if (!member.isDouble()) return std::nullopt;
    // A number outside the 64-bit range leaves found empty, so a later member can still supply the
    // count.
    if (!found) found = numberValue(member);
  }
  return found;
}

}  // namespace

// The key inside a tier object takes precedence over a flat tierKey. If no form of the balance can
// be read, creditBalance stays empty, which is different from a balance of 0.
BillingAccountSnapshot BillingAccountSnapshot::fromJson(const JsonObjectReader& reader) {
  BillingAccountSnapshot snapshot;
  if (reader.has("tier")) {
    snapshot.tierKey = reader.at("tier").readObject().get<QString>("key");
  }
  const std::optional<QString> tierKey = reader.getOptional<QString>("tierKey");
  if (!snapshot.tierKey) snapshot.tierKey = tierKey;

  const QJsonObject& object = reader.object();
  // The order is the precedence: a balance of 10 beside credits of 99 gives 10. A key that is
  // missing, holds an object or holds unreadable text is passed over.
  for (const char* key : {"balance", "remaining", "creditBalance", "credits"}) {
    if (const std::optional<qint64> value = flexibleInteger(object.value(QLatin1StringView(key)))) {
      snapshot.creditBalance = value;
      return snapshot;
    }
  }
  // Objects are tried only after all four flat forms have failed, and only under these two keys.
  // For credits holding a remaining of 40, the loop finds nothing, creditBalance is undefined, and
  // the next line gives 40.
  snapshot.creditBalance = creditEnvelope(object.value(QLatin1StringView("creditBalance")));
  if (!snapshot.creditBalance) snapshot.creditBalance = creditEnvelope(object.value(QLatin1StringView("credits")));
  return snapshot;
}

// Any value other than pricing reads as "billing", so a new destination needs its own case here
// and in the reverse lookup below.
QString rawValue(BillingDeepLinkDestination destination) {
  return destination == BillingDeepLinkDestination::pricing ? QStringLiteral("pricing") : QStringLiteral("billing");
}

// Exact, case-sensitive inverse of rawValue; unknown text gives nothing instead of a default
// destination.
std::optional<BillingDeepLinkDestination> billingDeepLinkDestination(QStringView rawValue) {
  if (rawValue == QLatin1String("pricing")) return BillingDeepLinkDestination::pricing;
  if (rawValue == QLatin1String("billing")) return BillingDeepLinkDestination::billing;
  return std::nullopt;
}

QString rawValue(BillingCheckoutKind kind) {
  return kind == BillingCheckoutKind::subscription ? QStringLiteral("subscription") : QStringLiteral("creditPack");
}

// Has to accept the very texts rawValue produces, including the capital P in "creditPack", or a
// kind written out could not be read back.
std::optional<BillingCheckoutKind> billingCheckoutKind(QStringView rawValue) {
  if (rawValue == QLatin1String("subscription")) return BillingCheckoutKind::subscription;
  if (rawValue == QLatin1String("creditPack")) return BillingCheckoutKind::creditPack;
  return std::nullopt;
}

// The parameters are taken by value so that they live in the coroutine's frame across the
// suspension; references could dangle by then. The idempotency key comes from the caller, who can
// send the same one again when repeating a request. Nothing is caught here, so a failure of the
// request reaches whoever awaits this task.
QCoro::Task<BillingSubscriptionResponse> changeSubscription(APIClient client, QString tierKey, QString idempotencyKey) {
  HTTPHeaderFields headers;
  headers.set(kIdempotencyKeyHeader, idempotencyKey.toUtf8());
  QCoro::Task<BillingSubscriptionResponse> request = client.post<BillingSubscriptionResponse>(
      QString::fromLatin1(kBillingChangePath), BillingSubscriptionChangeBody{tierKey}, headers);
  co_return co_await request;
}

}  // namespace vorn
