#pragma once

// The root state with its account services as the flows' tests drive them: the real sign-in service over the fake
// back end and a session of its own, and scripted billing and credit balance services whose requests can be held
// open and whose outcomes the test sets.

#include "app/AppState.h"
#include "app/FreePlanChoiceStore.h"
#include "backend/ProfileImageLoader.h"
#include "backend/auth/AccountEndpoints.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "cloud/CloudProjectsService.h"
#include "platform/SharedFlight.h"
#include "support/FakeBackend.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn::test {

// Holds a scripted request until the test opens it.
class Hold {
 public:
  bool isHeld() const { return m_flight && !m_flight->finished; }
  void close() { m_flight = std::make_shared<SharedFlight>(); }
  void open() {
    if (isHeld()) m_flight->finish();
  }
  QCoro::Task<void> pass() {
    if (!isHeld()) co_return;
    SharedFlightAwaiter waiting{m_flight};
    co_await waiting;
  }

 private:
  std::shared_ptr<SharedFlight> m_flight;
};

class ScriptedBillingService final : public BillingService {
 public:
  using BillingService::setAvailablePacks;
  using BillingService::setAvailableTiers;
  using BillingService::setLastPaymentSessionID;
  using BillingService::setLatestAccountSnapshot;
  using BillingService::setLoading;
  using BillingService::setPendingSubscriptionChangeTierKey;
  using BillingService::setStatus;
  using BillingService::setSubscription;

  // What a load of the tiers leaves (none: the tiers stay as they are), and what a load of the subscription does.
  std::optional<QList<BillingTier>> tiersOnLoad;
  std::function<void()> onLoadSubscription;
  std::function<std::optional<BillingCheckoutSessionResponse>()> checkout;
  std::function<std::optional<QString>()> portal;
  std::function<void()> onConfirm;
  std::function<void()> onCancel;
  std::optional<BillingSubscriptionChangeOutcome> changeOutcome;
  std::optional<BillingSubscriptionChangeOutcome> pendingChangeOutcome;
  Hold tiersHold;
  Hold changeHold;
  // Every call by name, in order ("bind:<id>" for a binding).
  QStringList calls;

  int count(const QString& call) const { return static_cast<int>(calls.count(call)); }

  void bindAccount(const QString& id) override {
    calls << QStringLiteral("bind:") + id;
    setBoundAccountID(id);
  }
  void resetAccountState() override {
    calls << QStringLiteral("reset");
    setSubscription(std::nullopt);
    setLatestAccountSnapshot(std::nullopt);
    setAvailableTiers({});
    setAvailablePacks({});
    setStatus(BillingStatus::idle);
    setPendingSubscriptionChangeTierKey(std::nullopt);
  }
  void persistPendingState() override { calls << QStringLiteral("persist"); }
  void clearErrorMessage() override { calls << QStringLiteral("clearError"); }
  QCoro::Task<bool> loadTiers() override {
    calls << QStringLiteral("loadTiers");
    QCoro::Task<void> passing = tiersHold.pass();
    co_await passing;
    if (tiersOnLoad) setAvailableTiers(*tiersOnLoad);
    co_return true;
  }
  QCoro::Task<bool> loadPacks() override {
    calls << QStringLiteral("loadPacks");
    co_return true;
  }
  QCoro::Task<void> refreshSubscription() override {
    calls << QStringLiteral("loadSubscription");
    if (onLoadSubscription) onLoadSubscription();
    co_return;
  }
  QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startSubscriptionCheckout(
      QString tierKey, std::optional<QString>, std::optional<QString>) override {
    calls << QStringLiteral("checkout:") + tierKey;
    co_return checkout ? checkout() : std::nullopt;
  }
  QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startPackCheckout(QString packKey, std::optional<QString>,
                                                                               std::optional<QString>) override {
    calls << QStringLiteral("pack:") + packKey;
    co_return checkout ? checkout() : std::nullopt;
  }
  QCoro::Task<std::optional<QString>> createPortalSession(std::optional<QString>,
                                                          BillingDeepLinkDestination) override {
    calls << QStringLiteral("portal");
    co_return portal ? portal() : std::nullopt;
  }
  QCoro::Task<void> handlePaymentReturn(std::optional<QString>, std::optional<BillingAccountSnapshot>,
                                    std::optional<BillingCheckoutKind>) override {
    calls << QStringLiteral("confirm");
    if (onConfirm) onConfirm();
    co_return;
  }
  QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> refreshPendingSubscriptionChange() override {
    calls << QStringLiteral("refreshPendingChange");
    co_return pendingChangeOutcome;
  }
  void handleCheckoutCancelled() override {
    calls << QStringLiteral("markCancelled");
    setStatus(BillingStatus::cancelled);
    if (!requestedDeepLinkDestination()) setRequestedDeepLinkDestination(BillingDeepLinkDestination::pricing);
  }
  // What the portal return leaves as the status (none: unchanged).
  std::optional<BillingStatus> statusAfterPortalReturn;
  QCoro::Task<void> handlePortalReturn() override {
    calls << QStringLiteral("portalReturn");
    if (statusAfterPortalReturn) setStatus(*statusAfterPortalReturn);
    co_return;
  }
  QCoro::Task<void> cancelSubscription(bool) override {
    calls << QStringLiteral("cancel");
    if (onCancel) onCancel();
    co_return;
  }
  QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> changeSubscription(QString tierKey) override {
    calls << QStringLiteral("change:") + tierKey;
    QCoro::Task<void> passing = changeHold.pass();
    co_await passing;
    co_return changeOutcome;
  }
};

class ScriptedCreditBalance final : public CreditBalanceService {
 public:
  int refreshes = 0;
  // A copy of the hold opens the same request, so a test can end it after the service is gone.
  Hold refreshHold;
  QCoro::Task<void> refresh() override {
    ++refreshes;
    // The hold lives on in this frame: the service may be gone when it opens.
    Hold hold = refreshHold;
    QCoro::Task<void> passing = hold.pass();
    co_await passing;
  }
};

class MemoryFreePlanChoiceStore final : public FreePlanChoiceStoring {
 public:
  QSet<QString> chosen;
  bool hasContinuedWithFreePlan(const QString& accountID) const override { return chosen.contains(accountID); }
  void recordContinuedWithFreePlan(const QString& accountID) override { chosen.insert(accountID); }
};

inline BillingTier tier(const char* key, std::optional<int> priceCents, bool isCurrent = false) {
  BillingTier made;
  made.key = QString::fromLatin1(key);
  made.displayName = QStringLiteral("Plan ") + made.key;
  if (priceCents) made.priceCents = *priceCents;
  made.currency = QStringLiteral("usd");
  made.isCurrent = isCurrent;
  return made;
}

inline UserDTO account(const char* id, std::optional<bool> emailVerified = true, const char* tierKey = nullptr) {
  UserDTO user;
  user.id = QString::fromLatin1(id);
  user.email = QString::fromLatin1(id) + QStringLiteral("@example.com");
  user.emailVerified = emailVerified;
  if (tierKey) {
    UserTierDTO tier;
    tier.key = QString::fromLatin1(tierKey);
    user.tier = tier;
  }
  return user;
}

struct AccountFlowFixture {
  FakeBackend backend;
  APIEnvironment env = APIEnvironment::fixed(backend.url());
  std::shared_ptr<EphemeralSessionTokenStore> store = std::make_shared<EphemeralSessionTokenStore>();
  AuthSessionCoordinator session{env, store,
                                 AuthSessionCoordinator::liveRefreshExchange(env, URLSessionTransport::shared()),
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                 URLSessionTransport::shared()};
  std::shared_ptr<EntitlementsChangeMonitor> monitor = std::make_shared<EntitlementsChangeMonitor>();
  ScriptedBillingService* billing = nullptr;
  ScriptedCreditBalance* credits = nullptr;
  MemoryFreePlanChoiceStore* freePlan = nullptr;
  QList<QUrl> opened;
  // How often an accepted link brought the main window forward.
  int broughtForward = 0;
  // The refresh tokens sign-out handed back; answered at once, so no request outlives a test.
  QStringList loggedOut;
  // The root state's cloud projects service; the stand-in without the cloud when none.
  std::function<std::unique_ptr<CloudProjectsService>()> makeCloudProjects;
  // The account pictures' loader of the state, over a network of its own.
  QNetworkAccessManager pictureNetwork;
  ProfileImageLoader profileImages{&pictureNetwork};
  std::unique_ptr<AppState> state;

  // `customize` may replace the sign-in service's exchanges before it is made.
  void make(AppLaunchMode mode = AppLaunchMode::standard,
            const std::function<void(AuthService::Dependencies&)>& customize = {}) {
    AuthService::Dependencies deps = AuthService::Dependencies::defaults(
        env, &session, std::make_shared<AccountEndpoints>(env, [this] { return session.authorizedClient(); }));
    deps.deviceLabelProvider = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    deps.logoutExchange = [this](LogoutBody body) -> QCoro::Task<EmptyResponse> {
      loggedOut << body.refreshToken;
      co_return EmptyResponse{};
    };
    if (customize) customize(deps);
    AppState::Services services;
    services.auth = std::make_unique<AuthService>(std::move(deps));
    auto scriptedBilling = std::make_unique<ScriptedBillingService>();
    billing = scriptedBilling.get();
    services.billing = std::move(scriptedBilling);
    auto scriptedCredits = std::make_unique<ScriptedCreditBalance>();
    credits = scriptedCredits.get();
    services.creditBalance = std::move(scriptedCredits);
    auto choices = std::make_unique<MemoryFreePlanChoiceStore>();
    freePlan = choices.get();
    services.freePlanChoiceStore = std::move(choices);
    services.entitlementsMonitor = monitor;
    services.openURL = [this](const QUrl& url) { opened << url; };
    if (makeCloudProjects) services.cloudProjects = makeCloudProjects();
    services.bringMainWindowForward = [this] { ++broughtForward; };
    services.profileImages = &profileImages;
    AppLaunchConfiguration configuration;
    configuration.mode = mode;
    state = std::make_unique<AppState>(configuration, 0, std::move(services));
  }

  // A signed-in session as a sign-in leaves it: the back end's pair stored.
  void storeSession() {
    const auto [access, refresh] = backend.issueTokenPair();
    session.storeTokens(access, refresh);
  }

  // Runs the event loop until `done` holds; false when it did not within five seconds.
  static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, test::kHangMilliseconds); }
  bool settleSignIn() {
    return settle([this] { return !state->isAuthenticating(); });
  }
  void restore() {
    state->startInitialSessionValidationIfNeeded();
    ASSERT_TRUE(settle([this] { return state->hasCompletedInitialSessionValidation(); }));
  }
  // Signs `user` in as a restored session would, without the back end.
  void signInAs(const UserDTO& user, bool isStoredSession = false) {
    run(state->completeAuthentication(user, isStoredSession));
  }
  static QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
  }
  // Starts a flow of the state; the flag turns true when it has ended.
  static std::shared_ptr<bool> start(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    runToEnd(std::move(task), done);
    return done;
  }
  // Runs a flow to its end, outside a fixture.
  static void runStatic(QCoro::Task<void> task) {
    const std::shared_ptr<bool> done = start(std::move(task));
    ASSERT_TRUE(settle([done] { return *done; }));
  }
  // Runs a flow of the state to its end.
  void run(QCoro::Task<void> task) {
    const std::shared_ptr<bool> done = start(std::move(task));
    ASSERT_TRUE(settle([done] { return *done; }));
  }
  int requestsTo(const QString& path) const {
    int found = 0;
    for (const auto& request : backend.requests()) found += request.path == path ? 1 : 0;
    return found;
  }
};

}  // namespace vorn::test
