/*
 * Runs the billing service against a fake back end and checks its state, its messages, the
 * requests it sent and the settings it stored. The fixture signs a session in and replaces the
 * service's sleep with one that notes the duration and returns at once, so polling flows finish
 * without real waiting. Scripted answers are used up first, after which the back end answers from
 * the state set on it; many tests build a sequence of reads from the two. Building a second
 * service over the same settings stands for a relaunch, and a hook run inside a pause, or
 * destroying the service, interrupts a flow midway.
 */
#include "backend/APIClient.h"
#include "backend/VornError.h"
#include "billing/BillingService.h"
#include "platform/CrashReporter.h"
#include "support/AwaitTask.h"
#include "support/FakeBackendSession.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {
namespace {

using Response = test::FakeHttpServer::Response;
using Outcome = BillingSubscriptionChangeOutcome;
using OutcomeKind = BillingSubscriptionChangeOutcome::Kind;

// The period end that the fake's subscription records carry. Outcomes without a date of their own
// are expected to fall back on it.
const QDateTime kPeriodEnd(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);

// Starts from the fake's standard record for the tier and lets the caller alter it. The check
// matters because calling an empty std::function throws.
QJsonObject subscriptionOn(const char* tier, std::function<void(QJsonObject&)> edit = {}) {
  QJsonObject record = test::FakeBackend::billingSubscriptionRecord(QString::fromLatin1(tier));
  if (edit) edit(record);
  return record;
}

Response subscriptionAnswer(const std::optional<QJsonObject>& subscription) {
  return Response::json(200, test::FakeBackend::billingSubscriptionAnswer(subscription));
}

// A replay arrives with status 200 and an error envelope, so it cannot be told from a real answer
// by the status; the body has to be looked at.
Response replayAnswer() {
  return Response::json(200, R"({"error":{"code":"IDEMPOTENT_REPLAY","message":"Already handled"}})");
}

// For example, accountAnswer("free", 0) gives {"id":"usr_01","tier":{"key":"free"},"balance":0}.
Response accountAnswer(const char* tier, qint64 balance) {
  return Response::json(200, QStringLiteral(R"({"id":"usr_01","tier":{"key":"%1"},"balance":%2})")
                                 .arg(QString::fromLatin1(tier))
                                 .arg(balance)
                                 .toUtf8());
}

Response balanceAnswer(qint64 balance) {
  return Response::json(200, QStringLiteral(R"({"balance":%1})").arg(balance).toUtf8());
}

// The service over the fake back end on loopback, with the session signed in, its intents in a settings file of the
// test's own, and pauses that only count (and may run a step of the test).
class BillingServiceTest : public ::testing::Test {
 protected:
  // The reporter runs so that a test can look for the events a failed flow leaves. The settings
  // must exist before make(), which hands them to the service.
  BillingServiceTest() {
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
    fake.signIn();
    defaults = std::make_shared<QSettings>(home.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    make();
  }
  ~BillingServiceTest() override {
    // The service ends first, while the reporter and the fixture members its closures reach
    // through "this" are still in place.
    service.reset();
    CrashReporter::shared().resetForTesting();
  }

  // Can be called again within a test: the new service takes over the same settings, and what only
  // lived in the old one's memory is gone. Pauses already counted and the hook stay as they are.
  void make() {
    BillingService::Dependencies deps =
        BillingService::Dependencies::live([this] { return fake.session.authorizedClient(); }, defaults);
    // The hook runs inside the service's own flow, between two of its reads, so a test can switch
    // accounts or sign out at exactly that point. The cancellation token is ignored because
    // nothing really waits.
    deps.sleep = [this](std::chrono::milliseconds duration, CancellationToken) -> QCoro::Task<void> {
      pauses.append(duration);
      if (onPause) onPause();
      co_return;
    };
    service = std::make_unique<BillingService>(std::move(deps));
  }

  template <typename T>
  static test::Awaited<T> run(QCoro::Task<T> task) {
    return test::awaitTask(std::move(task));
  }
  // Bound to "usr_01" with the tiers and the subscription loaded.
  void loadAccount() {
    // The assertions below leave only this helper when they fail; the calling test runs on unless
    // it checks for a fatal failure itself.
    service->bindAccount(QStringLiteral("usr_01"));
    ASSERT_TRUE(*run(service->loadTiers()).value);
    run(service->refreshSubscription());
    ASSERT_EQ(service->status(), BillingStatus::confirmed);
  }
  // Counts from the start of the test, including reads made while loading, so most callers note
  // the count first and compare the difference.
  int requestsTo(const char* method, const char* path) const {
    int found = 0;
    for (const auto& request : fake.backend.requests()) {
      found += request.method == method && request.path == QLatin1String(path) ? 1 : 0;
    }
    return found;
  }
  // A request without the header still adds an entry, so the list is as long as the number of
  // requests to the path and its indexes follow the sending order.
  QList<QByteArray> keysSentTo(const char* path) const {
    QList<QByteArray> keys;
    for (const auto& request : fake.backend.requests()) {
      if (request.path == QLatin1String(path)) keys.append(request.headers.value("idempotency-key"));
    }
    return keys;
  }
  QStringList storedKeys() const {
    // Brings the settings object and its file into step before the keys are listed.
    defaults->sync();
    return defaults->allKeys();
  }

  test::FakeBackendSession fake;
  test::TempDir home;
  std::shared_ptr<QSettings> defaults;
  QList<std::chrono::milliseconds> pauses;
  std::function<void()> onPause;
  // Declared last and so destroyed first, because its closures use the members above.
  std::unique_ptr<BillingService> service;
};

// --- Binding and the pending intents --------------------------------------------------------------------------------

TEST_F(BillingServiceTest, PendingIntentsSurviveARelaunchAndARestoredChangeIsProcessing) {
  // The balance before the checkout. It is stored with the intent, and a later payment is
  // recognised by rising above it.
  fake.backend.setCreditBalance(100);
  service->bindAccount(QStringLiteral("usr_01"));
  ASSERT_TRUE(run(service->startPackCheckout(QStringLiteral("small"), std::nullopt, std::nullopt)).succeeded());
  EXPECT_EQ(service->status(), BillingStatus::idle);

  // A new service over the same settings plays the part of the relaunched application.
  make();
  EXPECT_EQ(service->boundAccountID(), std::optional<QString>(QStringLiteral("usr_01")));
  EXPECT_EQ(service->requestedDeepLinkDestination(), std::optional(BillingDeepLinkDestination::billing));
  EXPECT_EQ(service->pendingCheckoutKind(), std::optional(BillingCheckoutKind::creditPack));
  EXPECT_EQ(service->pendingCheckoutCreditBalance(), std::optional<qint64>(100));
  EXPECT_FALSE(service->pendingCheckoutAccountSnapshot()) << "nothing was read of the account before a pack";
  EXPECT_FALSE(service->pendingCheckoutSubscription()) << "the subscription before it is kept in memory only";
  EXPECT_EQ(service->status(), BillingStatus::idle);

  // Values another run left: a pending upgrade, a change key, a snapshot with a balance only, a destination of the
  // wrong letter case.
  defaults->setValue(QLatin1String(BillingService::kChangePendingTierKey), QStringLiteral("max"));
  // The change key is stored as a pair, the tier it was made for and the key itself.
  defaults->setValue(QLatin1String(BillingService::kChangeIntentTierKey), QStringLiteral("max"));
  defaults->setValue(QLatin1String(BillingService::kChangeIntentKeyKey), QStringLiteral("KEY-1"));
  defaults->setValue(QLatin1String(BillingService::kAccountBalanceKey), QStringLiteral("42"));
  defaults->setValue(QLatin1String(BillingService::kDestinationKey), QStringLiteral("Billing"));
  defaults->setValue(QLatin1String(BillingService::kPackBalanceKey), QStringLiteral("many"));
  defaults->sync();
  // The values above were written behind the running service's back; a new one has to be built to
  // pick them up.
  make();
  // The stored pending tier is enough to bring the service up as processing, before anything is
  // requested.
  EXPECT_EQ(service->status(), BillingStatus::processing);
  EXPECT_EQ(service->pendingSubscriptionChangeTierKey(), std::optional<QString>(QStringLiteral("max")));
  EXPECT_EQ(service->subscriptionChangeIntentKey(), std::optional<QString>(QStringLiteral("KEY-1")));
  // The stored text "42" comes back as the number 42, and the snapshot exists although no tier was
  // stored with it.
  EXPECT_EQ(service->pendingCheckoutAccountSnapshot(), std::optional(BillingAccountSnapshot{std::nullopt, 42}));
  EXPECT_FALSE(service->requestedDeepLinkDestination());
  EXPECT_FALSE(service->pendingCheckoutCreditBalance()) << "a stored value that is no number reads as none";
}

TEST_F(BillingServiceTest, BindingKeepsTheSameAccountAndResetsForAnother) {
  loadAccount();
  ASSERT_FALSE(service->availableTiers().isEmpty());
  // Binding the same account again changes nothing: the generation stays at 0 and the catalogue is
  // kept. A reset here would throw away good data on a repeated sign-in notice.
  service->bindAccount(QStringLiteral("usr_01"));
  EXPECT_EQ(service->accountSessionGeneration(), 0u);
  EXPECT_FALSE(service->availableTiers().isEmpty());

  // One key is held at a time, tied to its tier. Asking again for max returns the same key, so a
  // retry is recognised; asking for pro replaces it.
  const QString key = service->subscriptionChangeIdempotencyKey(QStringLiteral("max"));
  EXPECT_EQ(service->subscriptionChangeIdempotencyKey(QStringLiteral("max")), key);
  EXPECT_NE(service->subscriptionChangeIdempotencyKey(QStringLiteral("pro")), key) << "another tier replaces it";
  EXPECT_TRUE(storedKeys().contains(QLatin1String(BillingService::kChangeIntentKeyKey)));

  // Another account raises the generation and clears both memory and settings. Only the new
  // account's ID is left in the file, which the exact comparison of the stored keys below checks.
  service->bindAccount(QStringLiteral("usr_02"));
  EXPECT_EQ(service->accountSessionGeneration(), 1u);
  EXPECT_TRUE(service->availableTiers().isEmpty());
  EXPECT_FALSE(service->subscription());
  EXPECT_FALSE(service->subscriptionChangeIntentKey());
  EXPECT_EQ(service->status(), BillingStatus::idle);
  EXPECT_EQ(storedKeys(), QStringList{QLatin1String(BillingService::kAccountIDKey)});
  EXPECT_EQ(defaults->value(QLatin1String(BillingService::kAccountIDKey)).toString(), QStringLiteral("usr_02"));

  // A change key that no bound account owns is dropped at the first binding.
  service->setBoundAccountID(std::nullopt);
  service->resetAccountState();
  EXPECT_TRUE(storedKeys().isEmpty()) << "sign-out forgets the account too";
  defaults->setValue(QLatin1String(BillingService::kChangeIntentKeyKey), QStringLiteral("KEY-1"));
  // The new service counts generations from 0 again, so the 1 expected below comes from the reset
  // at this binding. A first binding with no stray key, as in loadAccount, leaves it at 0.
  make();
  service->bindAccount(QStringLiteral("usr_03"));
  EXPECT_EQ(service->accountSessionGeneration(), 1u);
  EXPECT_FALSE(service->subscriptionChangeIntentKey());
}

// --- Catalogue ------------------------------------------------------------------------------------------------------

TEST_F(BillingServiceTest, AFailedCatalogueReadKeepsThePreviousOneAndSaysWhy) {
  loadAccount();
  // The script covers one request. The second read below gets the back end's usual answer, and its
  // success also clears the message.
  fake.backend.script("GET", QStringLiteral("/v1/billing/tiers"), Response::errorEnvelope(503, QStringLiteral("X")));
  EXPECT_FALSE(*run(service->loadTiers()).value);
  // The three tiers are those of the earlier load; a failed read must not empty a catalogue
  // already shown.
  EXPECT_EQ(service->availableTiers().size(), 3);
  EXPECT_EQ(service->errorMessage(), std::optional<QString>(QStringLiteral("Could not refresh billing status.")));
  EXPECT_TRUE(*run(service->loadTiers()).value);
  EXPECT_FALSE(service->errorMessage());

  fake.backend.script("GET", QStringLiteral("/v1/billing/packs"), Response::errorEnvelope(503, QStringLiteral("X")));
  EXPECT_FALSE(*run(service->loadPacks()).value);
  EXPECT_TRUE(service->packsErrorMessage());
  EXPECT_FALSE(service->errorMessage()) << "a pack failure has its own text";
  EXPECT_TRUE(*run(service->loadPacks()).value);
  EXPECT_EQ(service->availablePacks().size(), 2);
  // Two paid keys out of three tiers: the free tier is left out.
  EXPECT_EQ(service->paidTierKeys(), (QSet<QString>{QStringLiteral("pro"), QStringLiteral("max")}));
}

// --- Checkouts, keys and addresses ----------------------------------------------------------------------------------

// The application can go while a catalogue read is out (its requests end with it); the read then ends without
// touching the service it was started on.
TEST_F(BillingServiceTest, AReadStillOutWhenTheServiceGoesEndsWithoutTouchingIt) {
  // The reads wait on the timer itself (not on its private timeout signal, whose missing argument the signal
  // awaiter would bind), so it runs until the test lets them go.
  QTimer release;
  release.setSingleShot(true);
  // An hour is far beyond the test's run, so the timer cannot fire by itself. Both fetchers wait
  // on it.
  release.start(std::chrono::hours(1));
  BillingService::Dependencies deps =
      BillingService::Dependencies::live([this] { return fake.session.authorizedClient(); }, defaults);
  deps.tiersFetcher = [&release]() -> QCoro::Task<BillingTiersResponse> {
    QTimer* timer = &release;
    co_await timer;
    co_return BillingTiersResponse{};
  };
  deps.packsFetcher = [&release]() -> QCoro::Task<BillingPacksResponse> {
    QTimer* timer = &release;
    co_await timer;
    co_return BillingPacksResponse{};
  };
  // Built by hand rather than with make(), because the two catalogue fetchers are replaced.
  service = std::make_unique<BillingService>(std::move(deps));
  // QCoro tasks start running when they are called, so both reads are already waiting on the timer
  // when the service is destroyed below.
  QCoro::Task<bool> tiers = service->loadTiers();
  QCoro::Task<bool> packs = service->loadPacks();
  service.reset();
  // Restarting with 0 lets the timer fire as soon as the event loop runs, which resumes both reads
  // with their service gone.
  release.start(0);
  const test::Awaited<bool> tiersRead = run(std::move(tiers));
  const test::Awaited<bool> packsRead = run(std::move(packs));
  // The reads have to end normally with false: no exception, and no claim that a catalogue was
  // loaded.
  ASSERT_TRUE(tiersRead.succeeded());
  ASSERT_TRUE(packsRead.succeeded());
  EXPECT_FALSE(*tiersRead.value);
  EXPECT_FALSE(*packsRead.value);
}

TEST_F(BillingServiceTest, OneKeyPerPurchaseIntentUntilAPaymentIsConfirmed) {
  // The pack has the same key text as the plan, so the test would fail if intents were told apart
  // by that text alone.
  QJsonObject proPack = QJsonObject{{QStringLiteral("key"), QStringLiteral("pro")},
                                    {QStringLiteral("displayName"), QStringLiteral("Pro pack")},
                                    {QStringLiteral("credits"), 100},
                                    {QStringLiteral("priceCents"), 500},
                                    {QStringLiteral("currency"), QStringLiteral("usd")},
                                    {QStringLiteral("sortOrder"), 1}};
  fake.backend.setBillingPacks({proPack});
  loadAccount();
  const auto first = run(service->startSubscriptionCheckout(QStringLiteral("pro"), std::nullopt, std::nullopt));
  ASSERT_TRUE(first.succeeded());
  ASSERT_TRUE(*first.value);
  EXPECT_EQ((*first.value)->url, QStringLiteral("https://checkout.stripe.invalid/c/cs_1"));
  EXPECT_EQ(service->requestedDeepLinkDestination(), std::optional(BillingDeepLinkDestination::pricing));
  EXPECT_EQ(service->pendingCheckoutKind(), std::optional(BillingCheckoutKind::subscription));

  // The same plan again: the back end recognises the key and the state is read again instead.
  const int accountReads = requestsTo("GET", "/v1/me");
  const auto again = run(service->startSubscriptionCheckout(QStringLiteral("pro"), std::nullopt, std::nullopt));
  ASSERT_TRUE(again.succeeded());
  // The task succeeds but holds an empty optional, so there is no address for the caller to open.
  EXPECT_FALSE(*again.value) << "a replay opens nothing";
  EXPECT_EQ(requestsTo("GET", "/v1/me"), accountReads + 2) << "the baseline and the replay's refresh";
  ASSERT_TRUE(run(service->startPackCheckout(QStringLiteral("pro"), std::nullopt, std::nullopt)).succeeded());
  EXPECT_EQ(service->requestedDeepLinkDestination(), std::optional(BillingDeepLinkDestination::billing));

  const QList<QByteArray> plans = keysSentTo(kBillingSubscriptionCheckoutPath);
  const QList<QByteArray> packs = keysSentTo(kBillingPackCheckoutPath);
  // Two plan checkouts share one key, while the single pack checkout has another. Without the
  // shared key the back end could not tell the repeat from a second purchase.
  ASSERT_EQ(plans.size(), 2);
  EXPECT_EQ(plans.at(0), plans.at(1));
  EXPECT_EQ(plans.at(0).size(), 36);
  ASSERT_EQ(packs.size(), 1);
  EXPECT_NE(packs.at(0), plans.at(0)) << "a pack of the same key text is another intent";

  // The pack's payment shows at once: confirmed, and every intent starts afresh.
  fake.backend.setCreditBalance(5000);
  run(service->handlePaymentReturn(QStringLiteral("cs_3"), std::nullopt, std::nullopt));
  ASSERT_EQ(service->status(), BillingStatus::confirmed);
  EXPECT_TRUE(service->purchaseIntentKeys().isEmpty());
  // Confirmation dropped the keys, so buying the same plan again is a new intent and must not send
  // the old key.
  ASSERT_TRUE(run(service->startSubscriptionCheckout(QStringLiteral("pro"), std::nullopt, std::nullopt)).succeeded());
  EXPECT_NE(keysSentTo(kBillingSubscriptionCheckoutPath).last(), plans.at(0));
}

TEST_F(BillingServiceTest, OnlyWebAddressesAreHandedBack) {
  loadAccount();
  struct Case {
    const char* address;
    bool handedBack;
  };
  // Both web schemes pass, while files, the application's own scheme and script addresses are
  // refused. The last row has an accepted scheme but no host, so checking the scheme alone would
  // not do.
  const QList<Case> cases{{"https://checkout.stripe.invalid/c/1", true},
                          {"http://checkout.stripe.invalid/c/2", true},
                          {"file:///etc/passwd", false},
                          {"vorn-studio://billing/success", false},
                          {"javascript:alert(1)", false},
                          {"https://", false}};
  for (const Case& c : cases) {
    fake.backend.setBillingCheckoutURL(QString::fromLatin1(c.address));
    // A fresh intent each time, so no replay answers.
    service->handleCheckoutCancelled();
    const auto started = run(service->startSubscriptionCheckout(QStringLiteral("pro"), std::nullopt, std::nullopt));
    EXPECT_EQ(started.succeeded(), c.handedBack) << c.address;
    if (c.handedBack) {
      EXPECT_EQ((*started.value)->url, QString::fromLatin1(c.address));
    } else {
      // A refused address is an error and not an empty result, which would look like a replay.
      EXPECT_TRUE(started.errorAs<VornError>()) << c.address;
    }
  }
  // The portal's address goes through the same kind of check as the checkout's.
  fake.backend.setBillingPortalURL(QStringLiteral("file:///tmp/portal.html"));
  EXPECT_FALSE(run(service->createPortalSession(std::nullopt, BillingDeepLinkDestination::billing)).succeeded());
  fake.backend.setBillingPortalURL(QStringLiteral("https://billing.stripe.invalid/p/1"));
  const auto portal = run(service->createPortalSession(std::nullopt, BillingDeepLinkDestination::pricing));
  ASSERT_TRUE(portal.succeeded());
  EXPECT_EQ(*portal.value, std::optional<QString>(QStringLiteral("https://billing.stripe.invalid/p/1")));
  EXPECT_EQ(service->requestedDeepLinkDestination(), std::optional(BillingDeepLinkDestination::pricing));
  const auto portalBody = fake.backend.requests().last().body;
  // With no return address given, the member is left out and the body is an empty object.
  EXPECT_EQ(portalBody, "{}");
}

// --- Returns from the browser ---------------------------------------------------------------------------------------

TEST_F(BillingServiceTest, APackPaymentIsConfirmedWhenTheBalanceRisesAndStaysPendingOtherwise) {
  loadAccount();
  // Becomes the baseline when the checkout below starts.
  fake.backend.setCreditBalance(100);
  ASSERT_TRUE(run(service->startPackCheckout(QStringLiteral("small"), std::nullopt, std::nullopt)).succeeded());
  // Taken after the checkout, so only the reads made by the return are counted.
  const int before = requestsTo("GET", "/v1/credits/balance");

  // Equal twice, then above: confirmed after two pauses.
  fake.backend.script("GET", kCreditBalancePath, balanceAnswer(100), 2);
  fake.backend.setCreditBalance(600);
  run(service->handlePaymentReturn(QStringLiteral("cs_1"), std::nullopt, std::nullopt));
  EXPECT_EQ(requestsTo("GET", "/v1/credits/balance") - before, 3);
  EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(1)}));
  EXPECT_EQ(service->status(), BillingStatus::confirmed);
  EXPECT_EQ(service->successMessage(), std::optional<QString>(QStringLiteral("Payment received.")));
  // The balance answer says nothing about the plan, so the snapshot has no tier.
  EXPECT_EQ(service->latestAccountSnapshot(), std::optional(BillingAccountSnapshot{std::nullopt, 600}));
  EXPECT_EQ(service->lastPaymentSessionID(), std::optional<QString>(QStringLiteral("cs_1")));
  EXPECT_FALSE(service->isLoading());
  // Confirmation also clears the stored intent, or a relaunch would go on waiting for a payment
  // already received.
  EXPECT_FALSE(storedKeys().contains(QLatin1String(BillingService::kCheckoutKindKey)));
  EXPECT_FALSE(storedKeys().contains(QLatin1String(BillingService::kPackBalanceKey)));

  // A balance that never rises: eleven reads, then still processing with the checkout kept.
  ASSERT_TRUE(run(service->startPackCheckout(QStringLiteral("small"), std::nullopt, std::nullopt)).succeeded());
  pauses.clear();
  const int second = requestsTo("GET", "/v1/credits/balance");
  run(service->handlePaymentReturn(QStringLiteral("cs_2"), std::nullopt, std::nullopt));
  EXPECT_EQ(requestsTo("GET", "/v1/credits/balance") - second, 11);
  // One pause between each two of the eleven reads and none after the last, so giving up costs no
  // extra wait.
  EXPECT_EQ(pauses.size(), 10);
  EXPECT_EQ(service->status(), BillingStatus::processing);
  EXPECT_EQ(service->successMessage(), std::optional<QString>(QStringLiteral("Payment is still processing.")));
  EXPECT_EQ(service->pendingCheckoutKind(), std::optional(BillingCheckoutKind::creditPack));
  // The intent keeps its key while the payment is open, so starting the same checkout again is
  // still recognised as the same purchase.
  EXPECT_FALSE(service->purchaseIntentKeys().isEmpty());
}

TEST_F(BillingServiceTest, APlanPaymentIsConfirmedWhenTheAccountShowsAPaidTier) {
  fake.backend.setBillingSubscription(std::nullopt);
  service->bindAccount(QStringLiteral("usr_01"));
  ASSERT_TRUE(*run(service->loadTiers()).value);
  // Answers the baseline read made when the checkout starts; the two answers scripted below are
  // for the return.
  fake.backend.script("GET", QStringLiteral("/v1/me"), accountAnswer("free", 0));
  ASSERT_TRUE(run(service->startSubscriptionCheckout(QStringLiteral("pro"), std::nullopt, std::nullopt)).succeeded());
  fake.backend.setBillingSubscription(subscriptionOn("pro"));
  // The first read after the return still shows the free tier and leads to one pause. The second
  // shows pro, which is in the loaded catalogue as a paid tier, and confirms.
  fake.backend.script("GET", QStringLiteral("/v1/me"), accountAnswer("free", 0));
  fake.backend.script("GET", QStringLiteral("/v1/me"), accountAnswer("pro", 2000));
  const int subscriptionReads = requestsTo("GET", kBillingSubscriptionPath);
  run(service->handlePaymentReturn(QStringLiteral("cs_1"), std::nullopt, std::nullopt));
  EXPECT_EQ(service->status(), BillingStatus::confirmed);
  EXPECT_EQ(pauses.size(), 1);
  // Two account reads but one subscription read, so the subscription is not read again in each
  // round.
  EXPECT_EQ(requestsTo("GET", kBillingSubscriptionPath) - subscriptionReads, 1);
  EXPECT_EQ(service->subscription()->tierKey, std::optional<QString>(QStringLiteral("pro")));
}

TEST_F(BillingServiceTest, AReturnWithNothingRecordedReadsElevenTimesAndAFailedReadIsReported) {
  service->bindAccount(QStringLiteral("usr_01"));
  // No checkout was recorded, so there is no baseline to measure against. The return still polls
  // to its limit and ends as processing, not as failed.
  run(service->handlePaymentReturn(std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(requestsTo("GET", "/v1/me"), 11);
  EXPECT_EQ(service->status(), BillingStatus::processing);

  // Only the next read gets this 404. Later ones would succeed, so the failed status shows that
  // the flow stopped at it and did not go on polling.
  fake.backend.script("GET", QStringLiteral("/v1/me"),
                      Response::errorEnvelope(404, QStringLiteral("USER_NOT_FOUND"), QStringLiteral("Gone")));
  run(service->handlePaymentReturn(QStringLiteral("cs_9"), std::nullopt, std::nullopt));
  EXPECT_EQ(service->status(), BillingStatus::failed);
  EXPECT_TRUE(service->errorMessage());
  EXPECT_FALSE(service->isLoading());
  // The loop checks nothing if the event is missing, so the flag is what proves it was sent.
  bool reported = false;
  for (const CrashReporter::Event& event : CrashReporter::shared().events()) {
    if (event.message != QLatin1String("billing_payment_reconcile_failed")) continue;
    reported = true;
    EXPECT_EQ(event.tags.value(QStringLiteral("destination")), QStringLiteral("payment_success"));
    // The tag says whether there was a session ID and does not carry the ID itself.
    EXPECT_EQ(event.tags.value(QStringLiteral("session_id_present")), QStringLiteral("true"));
  }
  EXPECT_TRUE(reported);
}

TEST_F(BillingServiceTest, ReturnsThatEndAfterAnAccountSwitchWriteNothing) {
  loadAccount();
  // The balance stays at the baseline, so the return's first read confirms nothing and the flow
  // reaches the pause in which the account is switched.
  fake.backend.setCreditBalance(100);
  ASSERT_TRUE(run(service->startPackCheckout(QStringLiteral("small"), std::nullopt, std::nullopt)).succeeded());
  onPause = [this] {
    onPause = nullptr;
    service->bindAccount(QStringLiteral("usr_02"));
  };
  run(service->handlePaymentReturn(QStringLiteral("cs_1"), std::nullopt, std::nullopt));
  // The flow resumes after the switch and must notice that its account is gone. Anything it wrote
  // now, even the session ID or the end of loading, would land in the state of usr_02.
  EXPECT_EQ(service->status(), BillingStatus::idle);
  EXPECT_FALSE(service->latestAccountSnapshot());
  EXPECT_FALSE(service->successMessage());
  EXPECT_FALSE(service->lastPaymentSessionID());
  EXPECT_FALSE(service->isLoading());

  // The portal's return, cut off by a sign-out while the account read is on the way.
  fake.backend.script("GET", QStringLiteral("/v1/me"), [] {
    // The delay keeps the account read out long enough for the sign-out below to happen before its
    // answer.
    Response slow = accountAnswer("max", 9);
    slow.delayMilliseconds = 100;
    return slow;
  }());
  bool ended = false;
  QCoro::Task<void> portal = service->handlePortalReturn();
  // Takes the task and the flag as parameters, which live in the coroutine's frame. Captures would
  // belong to the temporary lambda and be gone by the time the coroutine resumes.
  [](QCoro::Task<void> task, bool* done) -> QCoro::Task<void> {
    co_await task;
    *done = true;
  }(std::move(portal), &ended);
  // Signing out takes both calls in this order: with the ID cleared first, the reset leaves no
  // account in the settings.
  service->setBoundAccountID(std::nullopt);
  service->resetAccountState();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, test::kHangMilliseconds));
  EXPECT_FALSE(service->latestAccountSnapshot());
  EXPECT_EQ(service->status(), BillingStatus::idle);
  EXPECT_EQ(requestsTo("GET", kBillingSubscriptionPath), 1) << "only the load before; the return stopped";
}

// --- Plan changes ---------------------------------------------------------------------------------------------------

TEST_F(BillingServiceTest, PlanChangeOutcomesDirectAndReplayed) {
  struct Expected {
    // Empty when the service could not confirm the change; the status is then failed and the
    // shared error text is expected instead of a success message.
    std::optional<Outcome> outcome;
    BillingStatus status;
    std::optional<QString> message;
  };
  struct Case {
    const char* name;
    QJsonObject before;
    const char* target;
    // What the back end holds after the change. It is the body of a direct answer and also what a
    // replayed change finds when it reads the subscription again.
    QJsonObject after;
    Expected direct;
    Expected replayed;
  };
  const auto scheduledFree = [](QJsonObject& s) {
    s.insert(QStringLiteral("scheduledTierKey"), QStringLiteral("free"));
  };
  const auto ending = [](QJsonObject& s) { s.insert(QStringLiteral("cancelAtPeriodEnd"), true); };
  // Carries its own date, 20 May. The variant below has none, so the outcome must take the
  // period's end.
  const auto toPro = [](QJsonObject& s) {
    s.insert(QStringLiteral("scheduledTierKey"), QStringLiteral("pro"));
    s.insert(QStringLiteral("scheduledChangeAt"), QStringLiteral("2026-05-20T00:00:00Z"));
  };
  const auto toProAtPeriodEnd = [](QJsonObject& s) {
    s.insert(QStringLiteral("scheduledTierKey"), QStringLiteral("pro"));
  };
  const QString unconfirmed = QStringLiteral("Could not confirm the plan change. Refresh plans and try again.");
  const QDateTime may20(QDate(2026, 5, 20), QTime(0, 0), Qt::UTC);
  const auto ok = [](OutcomeKind kind, const char* text, std::optional<QDateTime> date = std::nullopt) {
    return Expected{Outcome{kind, date}, BillingStatus::confirmed, QString::fromLatin1(text)};
  };
  // The outcome depends on the plan before, the target and the plan after. Choosing pro while on
  // pro is a revert if a change was scheduled and a resume if the plan was ending. In the row not
  // set to end, a direct answer is taken at its word, without a date, while a replay needs the
  // subscription to show the change and fails when it does not.
  const QList<Case> cases{
      {"upgrade applied", subscriptionOn("pro"), "max", subscriptionOn("max"),
       ok(OutcomeKind::applied, "Plan changed."), ok(OutcomeKind::applied, "Plan changed.")},
      {"same tier reverts a scheduled change", subscriptionOn("pro", scheduledFree), "pro", subscriptionOn("pro"),
       ok(OutcomeKind::reverted, "Scheduled plan change removed."),
       ok(OutcomeKind::reverted, "Scheduled plan change removed.")},
      {"same tier resumes", subscriptionOn("pro", ending), "pro", subscriptionOn("pro"),
       ok(OutcomeKind::resumed, "Subscription resumed."), ok(OutcomeKind::resumed, "Subscription resumed.")},
      {"free target ending with the period", subscriptionOn("pro"), "free", subscriptionOn("pro", ending),
       ok(OutcomeKind::freeCancellationScheduled, "Free plan scheduled.", kPeriodEnd),
       ok(OutcomeKind::freeCancellationScheduled, "Free plan scheduled.", kPeriodEnd)},
      {"free target not set to end", subscriptionOn("pro"), "free", subscriptionOn("pro"),
       ok(OutcomeKind::freeCancellationScheduled, "Free plan scheduled."),
       Expected{std::nullopt, BillingStatus::failed, std::nullopt}},
      {"cheaper paid tier on a date", subscriptionOn("max"), "pro", subscriptionOn("max", toPro),
       ok(OutcomeKind::scheduled, "Plan change scheduled.", may20),
       ok(OutcomeKind::scheduled, "Plan change scheduled.", may20)},
      {"cheaper paid tier at the period's end", subscriptionOn("max"), "pro", subscriptionOn("max", toProAtPeriodEnd),
       ok(OutcomeKind::scheduled, "Plan change scheduled.", kPeriodEnd),
       ok(OutcomeKind::scheduled, "Plan change scheduled.", kPeriodEnd)},
  };
  for (const Case& c : cases) {
    for (const bool replayed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (replayed ? " (replayed)" : ""));
      // The order matters: the service must load the earlier subscription first, and the back end
      // may move to the later one only after that. Otherwise the service would compare the new
      // state with itself.
      fake.backend.setBillingSubscription(c.before);
      make();
      loadAccount();
      fake.backend.setBillingSubscription(c.after);
      fake.backend.script("POST", QString::fromLatin1(kBillingChangePath),
                          replayed ? replayAnswer() : subscriptionAnswer(c.after));
      const auto changed = run(service->changeSubscription(QString::fromLatin1(c.target)));
      ASSERT_TRUE(changed.succeeded());
      const Expected& expected = replayed ? c.replayed : c.direct;
      EXPECT_EQ(*changed.value, expected.outcome);
      EXPECT_EQ(service->status(), expected.status);
      if (expected.outcome) {
        EXPECT_EQ(service->successMessage(), expected.message);
        EXPECT_FALSE(service->errorMessage());
      } else {
        EXPECT_EQ(service->errorMessage(), std::optional(unconfirmed));
      }
      EXPECT_FALSE(service->subscriptionChangeIntentKey()) << "an answered change gives its key up";
      EXPECT_FALSE(service->pendingSubscriptionChangeTierKey());
      EXPECT_FALSE(service->isLoading());
      // Binding another account wipes what this run stored, so the next one starts without its
      // intents.
      service->bindAccount(QStringLiteral("reset"));
    }
  }
}

TEST_F(BillingServiceTest, AnUpgradeIsPolledUntilItShowsAndStaysPendingWhenItNeverDoes) {
  fake.backend.setBillingSubscription(subscriptionOn("pro"));
  loadAccount();
  // Accepted, but the subscription shows the new tier only on the third read.
  fake.backend.script("POST", QString::fromLatin1(kBillingChangePath), subscriptionAnswer(subscriptionOn("pro")));
  // Two scripted reads on pro, then the standing max on the third, which makes the two pauses
  // expected below.
  fake.backend.script("GET", QString::fromLatin1(kBillingSubscriptionPath), subscriptionAnswer(subscriptionOn("pro")),
                      2);
  fake.backend.setBillingSubscription(subscriptionOn("max"));
  const auto applied = run(service->changeSubscription(QStringLiteral("max")));
  EXPECT_EQ(*applied.value, std::optional(Outcome{OutcomeKind::applied, std::nullopt}));
  EXPECT_EQ(pauses.size(), 2);
  EXPECT_EQ(service->successMessage(), std::optional<QString>(QStringLiteral("Plan changed.")));
  EXPECT_FALSE(service->pendingSubscriptionChangeTierKey());
  EXPECT_FALSE(storedKeys().contains(QLatin1String(BillingService::kChangePendingTierKey)));

  // Back to pro is a downgrade; then an upgrade the subscription never shows.
  fake.backend.setBillingSubscription(subscriptionOn("pro"));
  run(service->refreshSubscription());
  pauses.clear();
  const int reads = requestsTo("GET", kBillingSubscriptionPath);
  fake.backend.script("POST", QString::fromLatin1(kBillingChangePath), subscriptionAnswer(subscriptionOn("pro")));
  const auto pending = run(service->changeSubscription(QStringLiteral("max")));
  EXPECT_EQ(*pending.value, std::optional(Outcome{OutcomeKind::processing, std::nullopt}));
  // Ten reads with nine pauses between them, one read fewer than a payment return makes.
  EXPECT_EQ(requestsTo("GET", kBillingSubscriptionPath) - reads, 10);
  EXPECT_EQ(pauses.size(), 9);
  EXPECT_EQ(service->status(), BillingStatus::processing);
  EXPECT_EQ(service->pendingSubscriptionChangeTierKey(), std::optional<QString>(QStringLiteral("max")));
  // Stored as well as held in memory, so a relaunch comes up as processing.
  EXPECT_EQ(defaults->value(QLatin1String(BillingService::kChangePendingTierKey)).toString(), QStringLiteral("max"));

  // Signing out during a pause of the pending change's confirmation: nothing is written after the reset.
  onPause = [this] {
    onPause = nullptr;
    service->setBoundAccountID(std::nullopt);
    service->resetAccountState();
  };
  // The balance of writes is the point: the sign-out falls in a pause of this call, and a flow
  // that went on would bring back the subscription of the account just forgotten.
  const auto cut = run(service->refreshPendingSubscriptionChange());
  EXPECT_FALSE(*cut.value);
  EXPECT_EQ(service->status(), BillingStatus::idle);
  EXPECT_FALSE(service->subscription());
  EXPECT_FALSE(service->errorMessage());
}

// The application can go while a payment return or an upgrade's confirmation waits, pausing between its reads or
// with a read still out: the pause ends with the service rather than on a timer that may never fire, its frames are
// freed, and the flow answers its caller without touching the service it was started on. The pauses are the live
// sleep's, an hour long, so only their end can free them.
TEST_F(BillingServiceTest, AFlowWaitingWhenTheServiceGoesEndsWithoutTouchingIt) {
  struct Case {
    const char* name;
    // Runs while pauses still return at once, and leaves the service in a state from which the
    // flow has something to wait for.
    std::function<void()> prepare;
    std::function<QCoro::Task<void>(BillingService&)> flow;
    // Left stalled, so that the flow waits on the read rather than on a pause, and what it answers once the service
    // has gone.
    std::optional<QString> stalledRead;
    std::optional<Response> lateAnswer;
  };
  const auto paymentReturn = [](BillingService& billing) {
    return billing.handlePaymentReturn(QStringLiteral("cs_1"), std::nullopt, std::nullopt);
  };
  // Checks the outcome here and returns nothing, so both kinds of flow fit the same table. An
  // empty outcome is the only honest answer once the service has gone.
  const auto upgradeConfirmation = [](BillingService& billing) -> QCoro::Task<void> {
    QCoro::Task<std::optional<Outcome>> confirming = billing.refreshPendingSubscriptionChange();
    const std::optional<Outcome> outcome = co_await confirming;
    EXPECT_FALSE(outcome) << "an outcome was made up for a service that went";
  };
  const auto packCheckout = [this] {
    fake.backend.setCreditBalance(100);
    ASSERT_TRUE(run(service->startPackCheckout(QStringLiteral("small"), std::nullopt, std::nullopt)).succeeded());
  };
  const auto planCheckout = [this] {
    // Answers the checkout's baseline read; the second script below then repeats it for the
    // return, so nothing has changed and the flow goes into its pause.
    fake.backend.script("GET", QStringLiteral("/v1/me"), accountAnswer("free", 0));
    ASSERT_TRUE(
        run(service->startSubscriptionCheckout(QStringLiteral("pro"), std::nullopt, std::nullopt)).succeeded());
    // The first read after the return shows no change.
    fake.backend.script("GET", QStringLiteral("/v1/me"), accountAnswer("free", 0));
  };
  const auto acceptedUpgrade = [this] {
    // Accepted, and the subscription never shows it: its confirmation polls.
    fake.backend.setBillingSubscription(subscriptionOn("pro"));
    run(service->refreshSubscription());
    fake.backend.script("POST", QString::fromLatin1(kBillingChangePath), subscriptionAnswer(subscriptionOn("pro")));
    // Pauses do not wait at this stage, so the polling runs through its reads at once and leaves
    // max pending for the flow to confirm.
    ASSERT_TRUE(run(service->changeSubscription(QStringLiteral("max"))).succeeded());
    ASSERT_EQ(service->pendingSubscriptionChangeTierKey(), std::optional<QString>(QStringLiteral("max")));
  };
  const QList<Case> cases{
      {"a pack payment's pause", packCheckout, paymentReturn, std::nullopt, std::nullopt},
      {"a plan payment's pause", planCheckout, paymentReturn, std::nullopt, std::nullopt},
      {"an upgrade's pause", acceptedUpgrade, upgradeConfirmation, std::nullopt, std::nullopt},
      {"a pack payment's read", packCheckout, paymentReturn, kCreditBalancePath,
       balanceAnswer(100)},
      {"an upgrade's read", acceptedUpgrade, upgradeConfirmation, QString::fromLatin1(kBillingSubscriptionPath),
       subscriptionAnswer(subscriptionOn("pro"))},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Held by every pause's frame while it lives; the sleep itself holds it only weakly.
    const auto frames = std::make_shared<int>(0);
    BillingService::Dependencies deps =
        BillingService::Dependencies::live([this] { return fake.session.authorizedClient(); }, defaults);
    // What a case does before its flow runs without a pause.
    defaults->clear();
    // Shared with the sleep, which tests it at each pause. It is switched on between preparing a
    // case and starting its flow.
    const auto waitsNow = std::make_shared<bool>(false);
    // The strong count of "frames" tells how many pauses are alive: 1 is the test's own reference,
    // 2 means one pause is waiting. A strong capture would raise the count for as long as the
    // service exists and hide that.
    deps.sleep = [weak = std::weak_ptr<int>(frames), waitsNow](std::chrono::milliseconds,
                                                               CancellationToken cancel) -> QCoro::Task<void> {
      if (!*waitsNow) co_return;
      // Both captures are read before the wait and not after it, because the closure goes with the
      // service while this frame may still be suspended.
      const std::shared_ptr<int> inTheFrame = weak.lock();
      QCoro::Task<void> waiting = APIClient::retrySleep(3600.0, std::move(cancel));
      co_await waiting;
    };
    service = std::make_unique<BillingService>(std::move(deps));
    loadAccount();
    each.prepare();
    // An assertion that fails inside a case's preparation leaves only that lambda, so the test has
    // to stop here itself.
    if (::testing::Test::HasFatalFailure()) return;
    *waitsNow = true;
    // Scripted after the preparation, whose own reads must not stall.
    if (each.stalledRead) fake.backend.script("GET", *each.stalledRead, Response::stalled(), 1);
    QCoro::Task<void> flowing = each.flow(*service);
    // Destroying the service proves something only once the flow is really waiting: either the
    // read is stalled at the back end or one pause holds the second reference.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return each.stalledRead ? fake.backend.stalledCount() == 1 : frames.use_count() == 2; },
        test::kHangMilliseconds));

    service.reset();
    // Back to 1 when the pause's frame has been freed. With an hour-long sleep, that cannot come
    // from the timer running out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.use_count() == 1; }, test::kHangMilliseconds))
        << frames.use_count() - 1 << " pauses outlived the service";
    if (each.lateAnswer) {
      // The answer arrives with the service already gone; the 1 confirms that a stalled request
      // was there to receive it.
      EXPECT_EQ(fake.backend.answerStalled(*each.lateAnswer), 1);
    }
    // The flow still has to finish for its caller, and without an exception.
    const test::Awaited<void> ended = run(std::move(flowing));
    EXPECT_TRUE(ended.succeeded());
  }
}

TEST_F(BillingServiceTest, SameTierRefusalsFailuresAndTheirKeys) {
  fake.backend.setBillingSubscription(subscriptionOn("pro"));
  loadAccount();
  // The back end already has the account on max: its "same tier" refusal, then a subscription on the target.
  fake.backend.setBillingSubscription(subscriptionOn("max"));
  const auto same = run(service->changeSubscription(QStringLiteral("max")));
  // The refusal counts as success because the subscription is found on the wanted tier, so no
  // error is left showing.
  EXPECT_EQ(*same.value, std::optional(Outcome{OutcomeKind::applied, std::nullopt}));
  EXPECT_EQ(service->successMessage(), std::optional<QString>(QStringLiteral("Plan changed.")));
  EXPECT_FALSE(service->errorMessage());

  // A server failure keeps the key for the retry; a refusal gives it up.
  fake.backend.script("POST", QString::fromLatin1(kBillingChangePath),
                      Response::errorEnvelope(500, QStringLiteral("BILLING_STRIPE_ERROR")));
  fake.backend.script("POST", QString::fromLatin1(kBillingChangePath),
                      Response::errorEnvelope(409, QStringLiteral("BILLING_STRIPE_ERROR")));
  // The first attempt meets the 500, the second the 409, and the third the back end's usual
  // handling, so only the first two are checked for failure.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto failed = run(service->changeSubscription(QStringLiteral("pro")));
    if (attempt < 2) {
      EXPECT_FALSE(*failed.value);
      EXPECT_EQ(service->status(), BillingStatus::failed);
      EXPECT_EQ(service->errorMessage(), std::optional<QString>(QStringLiteral(
                                             "Stripe couldn't update your plan. Your current plan is unchanged; please "
                                             "try again.")));
    }
  }
  const QList<QByteArray> keys = keysSentTo(kBillingChangePath);
  // Entry 0 is the earlier change to max, and entries 1 to 3 are the attempts. After a 500 the
  // result is unknown, so the same key has to go out again; a 409 is a definite answer and ends
  // that intent.
  ASSERT_EQ(keys.size(), 4);
  EXPECT_EQ(keys.at(1), keys.at(2)) << "the retry after a 500 sends the same key";
  EXPECT_NE(keys.at(3), keys.at(2)) << "after a 409 the next attempt sends a new one";

  // No catalogue: no request at all.
  service->bindAccount(QStringLiteral("usr_02"));
  const int changes = requestsTo("POST", kBillingChangePath);
  const auto missing = run(service->changeSubscription(QStringLiteral("pro")));
  EXPECT_FALSE(*missing.value);
  EXPECT_EQ(service->status(), BillingStatus::failed);
  EXPECT_EQ(service->errorMessage(),
            std::optional<QString>(QStringLiteral("That plan is no longer available. Refresh plans and try again.")));
  EXPECT_EQ(requestsTo("POST", kBillingChangePath), changes);
  EXPECT_FALSE(service->isLoading());
}

TEST_F(BillingServiceTest, CancellingSchedulesTheEndAndACancelledCheckoutForgetsItsIntent) {
  fake.backend.setBillingSubscription(subscriptionOn("pro"));
  loadAccount();
  run(service->cancelSubscription(true));
  EXPECT_EQ(service->status(), BillingStatus::confirmed);
  EXPECT_EQ(service->successMessage(), std::optional<QString>(QStringLiteral("Plan cancellation scheduled.")));
  // The record now ends with its period and has the standard end date, which is what the date
  // falls back on.
  EXPECT_EQ(service->subscription()->scheduledCancellationDate(), std::optional(kPeriodEnd));
  EXPECT_EQ(fake.backend.requests().last().body, R"({"atPeriodEnd":true})");

  ASSERT_TRUE(run(service->startPackCheckout(QStringLiteral("small"), std::nullopt, std::nullopt)).succeeded());
  // Cancelling forgets the checkout and its key, but keeps the destination in memory and in the
  // settings, so the user can still be taken back to the billing page.
  service->handleCheckoutCancelled();
  EXPECT_EQ(service->status(), BillingStatus::cancelled);
  EXPECT_EQ(service->requestedDeepLinkDestination(), std::optional(BillingDeepLinkDestination::billing));
  EXPECT_FALSE(service->pendingCheckoutKind());
  EXPECT_TRUE(service->purchaseIntentKeys().isEmpty());
  EXPECT_EQ(defaults->value(QLatin1String(BillingService::kDestinationKey)).toString(), QStringLiteral("billing"));
}

}  // namespace
}  // namespace vorn
