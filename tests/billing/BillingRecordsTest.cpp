/*
 * Feeds literal JSON through the billing decoders and compares the records, or the failure, with
 * what each table row expects; request bodies are checked the other way, as compact JSON text. One
 * helper turns a thrown decoding failure into an empty optional, so a row can state success and
 * failure alike. These checks need no server, except that the last test sends a plan change and a
 * cancellation through a signed-in fake session and then compares the two recorded requests. Row
 * names are printed on failure, so keep them distinct.
 */
#include "backend/BackendDecoder.h"
#include "billing/BillingRecords.h"
#include "support/AwaitTask.h"
#include "support/FakeBackendSession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vorn {
namespace {

// Counts milliseconds from midnight UTC, so utc(2026, 6, 1, 250) is 00:00:00.250 on 1 June.
QDateTime utc(int year, int month, int day, int msecs = 0) {
  return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC).addMSecs(msecs);
}

// Catching everything means a test learns that decoding failed but not why. An empty result here
// is a failed decode, which differs from a decoded record whose own optional members are empty.
template <typename T>
std::optional<T> decoded(const QByteArray& json) {
  try {
    return decodeBackendJson<T>(json);
  } catch (...) {
    return std::nullopt;
  }
}

// The tier members shared by the rows, without braces and without "perks". There is no trailing
// comma, so what a row appends must start with one or close the object.
const QByteArray kTierMembers =
    R"("key":"pro","displayName":"Pro","currency":"usd","monthlyCreditGrant":2000,"maxConcurrentJobs":4,)"
    R"("sortOrder":2,"isCurrent":false)";

TEST(BillingRecords, TiersFailAsAWholeOnAMissingOrNullRequiredMember) {
  struct Case {
    const char* name;
    QByteArray json;
    // Empty means the whole answer must fail to decode; 0 means it decodes to an empty list.
    std::optional<qsizetype> tiers;
  };
  // The row with one good and one bad tier expects a failure rather than a list of one: a single
  // null "perks" spoils the answer. The unknown member "extra" in the first row does no harm.
  const QList<Case> cases{
      {"perks listed", R"({"tiers":[{)" + kTierMembers + R"(,"perks":["A","B"],"extra":1}]})", 1},
      {"perks empty", R"({"tiers":[{)" + kTierMembers + R"(,"perks":[]}]})", 1},
      {"perks missing", R"({"tiers":[{)" + kTierMembers + R"(}]})", std::nullopt},
      {"perks null", R"({"tiers":[{)" + kTierMembers + R"(,"perks":null}]})", std::nullopt},
      {"one bad tier of two",
       R"({"tiers":[{)" + kTierMembers + R"(,"perks":[]},{)" + kTierMembers + R"(,"perks":null}]})", std::nullopt},
      {"no tiers", R"({"tiers":[]})", 0},
      {"tiers missing", R"({})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<BillingTiersResponse> response = decoded<BillingTiersResponse>(c.json);
    // Wrapping the size in an optional lets one comparison cover both questions, whether the
    // answer decoded and how many tiers it held.
    EXPECT_EQ(response ? std::optional(response->tiers.size()) : std::nullopt, c.tiers) << c.name;
  }
  // Fills optional members that the table leaves out, but not the description, so one record shows
  // both a present and an absent optional. The promo's numbers agree: 2000 less 25 per cent is
  // 1500.
  const BillingTiersResponse full = *decoded<BillingTiersResponse>(
      R"({"tiers":[{)" + kTierMembers +
      R"(,"perks":["A"],"priceCents":2000,"promo":{"originalPriceCents":2000,"discountedPriceCents":1500,"pct":25,)"
      R"("endsAt":"2026-06-01T00:00:00Z"},"storageBytes":1073741824}]})");
  EXPECT_EQ(full.tiers.at(0).priceCents, std::optional<qint64>(2000));
  EXPECT_EQ(full.tiers.at(0).promo->discountedPriceCents, 1500);
  EXPECT_EQ(full.tiers.at(0).storageBytes, std::optional<qint64>(1073741824));
  EXPECT_FALSE(full.tiers.at(0).description) << "an absent optional stays absent";
}

TEST(BillingRecords, SubscriptionAnswersDecodeByTheirRules) {
  // Leaves out the status and the period's end, which the two helpers below add, so that each row
  // varies one member of an otherwise complete subscription.
  const QByteArray period = R"("currentPeriodStart":"2026-05-01T00:00:00Z","cancelAtPeriodEnd":false)";
  // The argument is raw JSON and brings its own quotes. That is what lets withEnd below pass a
  // bare number as a date.
  const auto withStatus = [&](const QByteArray& status) {
    return R"({"subscription":{"status":)" + status + "," + period + R"(,"currentPeriodEnd":"2026-06-01T00:00:00Z"}})";
  };
  const auto withEnd = [&](const QByteArray& end) {
    return R"({"subscription":{"status":"active",)" + period + R"(,"currentPeriodEnd":)" + end + "}}";
  };
  struct Case {
    const char* name;
    QByteArray json;
    bool decodes;
    // Compared only for rows that decode. A null or absent subscription is a good answer without
    // one, while an empty object is a broken subscription and fails.
    bool hasSubscription;
  };
  const QList<Case> cases{
      {"null subscription", R"({"subscription":null})", true, false},
      {"no member", R"({"other":1})", true, false},
      {"empty subscription", R"({"subscription":{}})", false, false},
      {"capitalised status", withStatus(R"("Active")"), false, false},
      {"empty status", withStatus(R"("")"), false, false},
      {"British spelling", withStatus(R"("cancelled")"), false, false},
      {"date with fraction", withEnd(R"("2026-06-01T00:00:00.250Z")"), true, true},
      {"date without zone", withEnd(R"("2026-06-01T00:00:00")"), false, false},
      {"date as number", withEnd("1780272000"), false, false},
  };
  for (const Case& c : cases) {
    const std::optional<BillingSubscriptionResponse> response = decoded<BillingSubscriptionResponse>(c.json);
    EXPECT_EQ(response.has_value(), c.decodes) << c.name;
    if (response) {
      EXPECT_EQ(response->subscription.has_value(), c.hasSubscription) << c.name;
    }
  }
  // The fraction has to survive decoding: a date cut to whole seconds would differ from the
  // expected one by 250 ms.
  EXPECT_EQ(
      decoded<BillingSubscriptionResponse>(withEnd(R"("2026-06-01T00:00:00.250Z")"))->subscription->currentPeriodEnd,
      utc(2026, 6, 1, 250));

  // Each status is checked in both directions, from the wire text to the enumerator and back,
  // because the two spellings can differ, as with "past_due" and pastDue.
  const QList<std::pair<QByteArray, SubscriptionStatus>> statuses{
      {"active", SubscriptionStatus::active},
      {"trialing", SubscriptionStatus::trialing},
      {"past_due", SubscriptionStatus::pastDue},
      {"canceled", SubscriptionStatus::canceled},
      {"unpaid", SubscriptionStatus::unpaid},
      {"incomplete", SubscriptionStatus::incomplete},
      {"incomplete_expired", SubscriptionStatus::incompleteExpired}};
  for (const auto& [text, status] : statuses) {
    const auto response = decoded<BillingSubscriptionResponse>(withStatus("\"" + text + "\""));
    ASSERT_TRUE(response) << text.constData();
    EXPECT_EQ(response->subscription->status, status) << text.constData();
    EXPECT_EQ(JsonEnumTraits<SubscriptionStatus>::toText(status), QString::fromLatin1(text));
  }
}

TEST(BillingRecords, BodiesLeaveAbsentMembersOut) {
  // QJsonObject keeps its keys sorted, so the expected texts are in alphabetical order and not in
  // the order of the struct's members: cancelUrl comes before tierKey although the tier is given
  // first.
  const auto text = [](const QJsonValue& value) {
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  };
  EXPECT_EQ(text(encodeJson(BillingSubscriptionCheckoutBody{QStringLiteral("pro"), std::nullopt, std::nullopt})),
            R"({"tierKey":"pro"})");
  EXPECT_EQ(text(encodeJson(BillingPackCheckoutBody{QStringLiteral("small"), std::nullopt, std::nullopt})),
            R"({"packKey":"small"})");
  EXPECT_EQ(text(encodeJson(BillingSubscriptionCheckoutBody{QStringLiteral("pro"), QStringLiteral("https://s"),
                                                            QStringLiteral("https://c")})),
            R"({"cancelUrl":"https://c","successUrl":"https://s","tierKey":"pro"})");
  EXPECT_EQ(text(encodeJson(BillingPortalBody{})), "{}");
  EXPECT_EQ(text(encodeJson(BillingSubscriptionCancelBody{true})), R"({"atPeriodEnd":true})");
  EXPECT_EQ(text(encodeJson(BillingSubscriptionChangeBody{QStringLiteral("max")})), R"({"tierKey":"max"})");
}

// The date is cancelAt when set and otherwise the period's end, but only while cancelAtPeriodEnd
// is true. The flag is stricter: canceled and unpaid subscriptions keep the date yet count as not
// scheduled.
TEST(BillingRecords, TheCancellationDateAndFlagFollowTheSubscription) {
  struct Case {
    const char* name;
    bool cancelAtPeriodEnd;
    std::optional<QDateTime> cancelAt;
    SubscriptionStatus status;
    std::optional<QDateTime> date;
    bool scheduled;
  };
  const QDateTime end = utc(2026, 6, 1);
  const QDateTime at = utc(2026, 5, 20);
  const QList<Case> cases{
      {"ends at cancelAt", true, at, SubscriptionStatus::active, at, true},
      {"ends with the period", true, std::nullopt, SubscriptionStatus::trialing, end, true},
      {"past due still runs", true, std::nullopt, SubscriptionStatus::pastDue, end, true},
      {"already canceled", true, at, SubscriptionStatus::canceled, at, false},
      {"unpaid", true, at, SubscriptionStatus::unpaid, at, false},
      {"renews despite cancelAt", false, at, SubscriptionStatus::active, std::nullopt, false},
  };
  for (const Case& c : cases) {
    BillingSubscription subscription;
    subscription.status = c.status;
    subscription.currentPeriodEnd = end;
    subscription.cancelAt = c.cancelAt;
    subscription.cancelAtPeriodEnd = c.cancelAtPeriodEnd;
    EXPECT_EQ(subscription.scheduledCancellationDate(), c.date) << c.name;
    EXPECT_EQ(subscription.isCancellationScheduled(), c.scheduled) << c.name;
  }
  BillingSubscription a;
  a.currentPeriodEnd = end;
  BillingSubscription b = a;
  // Equality has to see a single millisecond, or a changed date could pass for the same
  // subscription.
  b.currentPeriodEnd = end.addMSecs(1);
  EXPECT_NE(a, b) << "a fraction of a second apart";
}

// Balances are read leniently and tiers strictly. An unusable balance gives way to the next source
// or to none, so "12a" is not cut to 12 but skipped in favour of the 30 in "credits". A tier that
// is no object, or has no key, fails the whole snapshot.
TEST(BillingRecords, TheAccountSnapshotIsReadLeniently) {
  struct Case {
    const char* name;
    QByteArray json;
    bool decodes;
    std::optional<QString> tierKey;
    std::optional<qint64> balance;
  };
  const QString pro = QStringLiteral("pro");
  const QList<Case> cases{
      {"tier object wins over tierKey", R"({"tier":{"key":"pro"},"tierKey":"free"})", true, pro, std::nullopt},
      {"tierKey alone", R"({"tierKey":"pro"})", true, pro, std::nullopt},
      {"balance as text", R"({"balance":"12"})", true, std::nullopt, 12},
      {"balance with a sign", R"({"balance":"-7"})", true, std::nullopt, -7},
      {"balance with a fraction", R"({"balance":12.9})", true, std::nullopt, 12},
      {"credit envelope", R"({"creditBalance":{"remaining":5}})", true, std::nullopt, 5},
      {"credits envelope", R"({"credits":{"remaining":8}})", true, std::nullopt, 8},
      {"a bad text falls through", R"({"balance":"12a","credits":30})", true, std::nullopt, 30},
      {"an unreadable envelope falls through", R"({"creditBalance":{"balance":"3"},"credits":{"credits":4}})", true,
       std::nullopt, 4},
      {"too large for 64 bits", R"({"balance":"99999999999999999999"})", true, std::nullopt, std::nullopt},
      {"empty object", R"({})", true, std::nullopt, std::nullopt},
      {"tier as text", R"({"tier":"pro"})", false, std::nullopt, std::nullopt},
      {"tier without key", R"({"tier":{}})", false, std::nullopt, std::nullopt},
      {"tierKey as number", R"({"tierKey":3})", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<BillingAccountSnapshot> snapshot = decoded<BillingAccountSnapshot>(c.json);
    ASSERT_EQ(snapshot.has_value(), c.decodes) << c.name;
    // The assertion above has already matched the outcome, so an empty snapshot here is a row that
    // was meant to fail.
    if (!snapshot) continue;
    EXPECT_EQ(snapshot->tierKey, c.tierKey) << c.name;
    EXPECT_EQ(snapshot->creditBalance, c.balance) << c.name;
  }
  // The account record as the back end sends it.
  const auto account = decoded<BillingAccountSnapshot>(test::FakeBackend::defaultUserJSON());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->tierKey, pro);
}

TEST(BillingRecords, APlanChangeSendsOneIdempotencyKeyAndTheTierAlone) {
  test::FakeBackendSession fake;
  fake.signIn();
  // The change needs a subscription to act on, so the account starts on pro.
  fake.backend.setBillingSubscription(test::FakeBackend::billingSubscriptionRecord(QStringLiteral("pro")));
  const auto changed = test::awaitTask(
      changeSubscription(fake.session.authorizedClient(), QStringLiteral("max"), QStringLiteral("K-1")));
  ASSERT_TRUE(changed.succeeded());
  EXPECT_EQ(changed.value->subscription->tierKey, std::optional<QString>(QStringLiteral("max")));
  const auto cancelled = test::awaitTask(fake.session.authorizedClient().post<BillingSubscriptionResponse>(
      QString::fromLatin1(kBillingCancelPath), BillingSubscriptionCancelBody{true}));
  ASSERT_TRUE(cancelled.succeeded());

  // Recorded in sending order: the plan change first, the plain cancellation second. A size of 2
  // also shows that signing in left no request here.
  const auto& requests = fake.backend.requests();
  ASSERT_EQ(requests.size(), 2);
  const auto change = requests.at(0);
  EXPECT_EQ(change.path, QString::fromLatin1(kBillingChangePath));
  EXPECT_EQ(change.body, R"({"tierKey":"max"})");
  EXPECT_EQ(change.headers.value("idempotency-key"), "K-1");
  // Starts from the change's header names and removes those the plain POST also has. What is left
  // must be the idempotency key alone. Only names are compared, since values may differ between
  // the two requests.
  QSet<QByteArray> extra(change.headers.keyBegin(), change.headers.keyEnd());
  for (auto name = requests.at(1).headers.keyBegin(); name != requests.at(1).headers.keyEnd(); ++name) {
    extra.remove(*name);
  }
  EXPECT_EQ(extra, QSet<QByteArray>{"idempotency-key"}) << "the change's headers are a plain POST's and the key";
}

}  // namespace
}  // namespace vorn
