#include "backend/auth/AuthSessionCoordinator.h"

#include "backend/APIClientTransport.h"
#include "backend/auth/BackgroundSessionTokenStore.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "backend/auth/KeychainSessionTokenStore.h"
#include "platform/SecretStore.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/NetworkSettled.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vorn {
namespace {

using test::FakeBackend;
using Response = test::FakeHttpServer::Response;

QCoro::Task<void> noWait(double, CancellationToken) { co_return; }

// A session over the fake back end with an in-memory store, a scripted device label and retries that do not wait.
struct SessionFixture {
  FakeBackend backend;
  std::shared_ptr<EphemeralSessionTokenStore> store = std::make_shared<EphemeralSessionTokenStore>();
  std::optional<QString> deviceLabel = QStringLiteral("Vorn Studio (Workstation)");
  APIEnvironment env = APIEnvironment::fixed(backend.url());
  std::unique_ptr<AuthSessionCoordinator> session = std::make_unique<AuthSessionCoordinator>(
      env, store, AuthSessionCoordinator::liveRefreshExchange(env, URLSessionTransport::shared(), &noWait),
      [this]() -> QCoro::Task<std::optional<QString>> { co_return deviceLabel; }, URLSessionTransport::shared());
  QStringList invalidations;
  QStringList persistenceFailures;

  SessionFixture() {
    AuthSessionCoordinator::configureLaunch(
        true, {[this](const QString& reason) { invalidations << reason; },
               [this](const QString& kind) { persistenceFailures << kind; }});
  }
  ~SessionFixture() { AuthSessionCoordinator::configureLaunch(true, {}); }

  std::pair<QString, QString> signIn() {
    const auto pair = backend.issueTokenPair();
    session->storeTokens(pair.first, pair.second);
    return pair;
  }
  QList<test::FakeHttpServer::Request> requestsTo(const QString& path) const {
    QList<test::FakeHttpServer::Request> found;
    for (const auto& request : backend.requests())
      if (request.path == path) found << request;
    return found;
  }
  // Runs the event loop until the server has seen `count` requests and everything it answered has been read: only
  // the requests it holds are still running.
  void settle(int count) {
    ASSERT_TRUE(backend.waitForRequests(count));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return test::requestsRunning() == backend.stalledCount(); }, test::kHangMilliseconds));
  }
};

QByteArray pairJSON(const QString& access, const QString& refresh) {
  return QJsonDocument(QJsonObject{{"accessToken", access}, {"refreshToken", refresh}}).toJson(QJsonDocument::Compact);
}

QCoro::Task<QByteArray> fetchSessions(APIClient client) {
  return APIClient::requestBody(client, {"GET", QStringLiteral("/v1/auth/sessions"), std::nullopt, {}, client.token});
}

TEST(AuthSessionCoordinator, TwoRequestsRefusedAtOnceShareOneRenewal) {
  SessionFixture fixture;
  const auto [oldAccess, oldRefresh] = fixture.signIn();
  fixture.backend.script("GET", QStringLiteral("/v1/auth/sessions"),
                         Response::errorEnvelope(401, QStringLiteral("AUTH_TOKEN_EXPIRED")), 2);
  Response renewal = Response::json(200, pairJSON("access-renewed", "refresh-renewed"));
  renewal.stall = true;
  fixture.backend.script("POST", QStringLiteral("/v1/auth/refresh"), renewal);

  auto first = fetchSessions(fixture.session->authorizedClient());
  auto second = fetchSessions(fixture.session->authorizedClient());
  // Both refusals have come back while the one renewal is held.
  fixture.settle(3);
  ASSERT_EQ(fixture.backend.stalledCount(), 1);
  fixture.backend.answerStalled(Response::json(200, pairJSON("access-renewed", "refresh-renewed")));
  EXPECT_TRUE(test::awaitTask(std::move(first)).succeeded());
  EXPECT_TRUE(test::awaitTask(std::move(second)).succeeded());

  const auto renewals = fixture.requestsTo(QStringLiteral("/v1/auth/refresh"));
  ASSERT_EQ(renewals.size(), 1);
  EXPECT_EQ(QJsonDocument::fromJson(renewals[0].body).object().value("refreshToken").toString(), oldRefresh);
  EXPECT_FALSE(renewals[0].headers.contains("authorization"));
  const auto fetches = fixture.requestsTo(QStringLiteral("/v1/auth/sessions"));
  ASSERT_EQ(fetches.size(), 4);
  EXPECT_EQ(fetches[2].headers.value("authorization"), "Bearer access-renewed");
  EXPECT_EQ(fetches[3].headers.value("authorization"), "Bearer access-renewed");
  EXPECT_EQ(fixture.store->loadAccessToken(), QStringLiteral("access-renewed"));
  EXPECT_EQ(fixture.store->loadRefreshToken(), QStringLiteral("refresh-renewed"));
}

TEST(AuthSessionCoordinator, ARenewalThatEndsAfterTheSessionChangedLeavesTheStoreAlone) {
  const struct {
    const char* name;
    std::function<void(AuthSessionCoordinator&)> change;
    std::optional<QString> accessAfter;
    Response answer;
  } cases[] = {
      {"answered after sign-out", [](AuthSessionCoordinator& s) { s.clearSession(); }, std::nullopt,
       Response::json(200, pairJSON("access-late", "refresh-late"))},
      {"answered after a new sign-in", [](AuthSessionCoordinator& s) { s.storeTokens("access-new", "refresh-new"); },
       QStringLiteral("access-new"), Response::json(200, pairJSON("access-late", "refresh-late"))},
      {"refused after a new sign-in", [](AuthSessionCoordinator& s) { s.storeTokens("access-new", "refresh-new"); },
       QStringLiteral("access-new"), Response::errorEnvelope(401, QStringLiteral("AUTH_REFRESH_REUSE_DETECTED"))},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SessionFixture fixture;
    fixture.signIn();
    Response held = Response::json(200, "{}");
    held.stall = true;
    fixture.backend.script("POST", QStringLiteral("/v1/auth/refresh"), held);
    QSignalSpy invalidated(&AuthSessionNotifier::shared(), &AuthSessionNotifier::sessionInvalidated);
    auto renewal = fixture.session->refreshAccessToken();
    ASSERT_TRUE(fixture.backend.waitForRequests(1));
    row.change(*fixture.session);
    fixture.backend.answerStalled(row.answer);
    const auto outcome = test::awaitTask(std::move(renewal));
    ASSERT_TRUE(outcome.errorAs<VornError>().has_value());
    EXPECT_EQ(outcome.errorAs<VornError>()->kind(), VornError::Kind::authExpired);
    EXPECT_EQ(fixture.store->loadAccessToken(), row.accessAfter);
    EXPECT_EQ(invalidated.count(), 0);
    EXPECT_TRUE(fixture.invalidations.isEmpty());
  }
}

TEST(AuthSessionCoordinator, ARefusedRenewalSignsOutOnlyWhenTheBackEndRejectsTheSession) {
  enum class Ends { signedOutWithNotice, signedOut, keptSession };
  const struct {
    const char* name;
    Response answer;
    int scriptedCount;
    Ends ends;
    VornError::Kind thrown;
  } cases[] = {
      {"invalid refresh token", Response::errorEnvelope(400, QStringLiteral("AUTH_REFRESH_INVALID")), 1,
       Ends::signedOutWithNotice, VornError::Kind::sessionInvalidated},
      {"reused refresh token", Response::errorEnvelope(401, QStringLiteral("AUTH_REFRESH_REUSE_DETECTED")), 1,
       Ends::signedOutWithNotice, VornError::Kind::sessionInvalidated},
      {"401 without a code", Response::json(401, "{}"), 1, Ends::signedOut, VornError::Kind::authExpired},
      {"403", Response::errorEnvelope(403, QStringLiteral("FORBIDDEN")), 1, Ends::signedOut,
       VornError::Kind::authExpired},
      {"500", Response::errorEnvelope(500, QStringLiteral("DATABASE_DOWN")), 1, Ends::keptSession,
       VornError::Kind::http},
      // Qt itself sends a POST again on a fresh connection after some drops: enough drops to outlast both.
      {"dropped connection", Response::dropped(), 2 * APIClient::kMaxAttempts, Ends::keptSession,
       VornError::Kind::network},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SessionFixture fixture;
    const auto [access, refresh] = fixture.signIn();
    fixture.backend.script("POST", QStringLiteral("/v1/auth/refresh"), row.answer, row.scriptedCount);
    QSignalSpy invalidated(&AuthSessionNotifier::shared(), &AuthSessionNotifier::sessionInvalidated);

    const auto outcome = test::awaitTask(fixture.session->refreshAccessToken());
    ASSERT_TRUE(outcome.errorAs<VornError>().has_value());
    const VornError error = *outcome.errorAs<VornError>();
    EXPECT_EQ(error.kind(), row.thrown);
    if (row.ends == Ends::keptSession) {
      EXPECT_EQ(fixture.store->loadAccessToken(), access);
      EXPECT_EQ(fixture.store->loadRefreshToken(), refresh);
      // The failure was passing: a later renewal starts afresh (once the scripted failures are used up), and the
      // back end still takes the kept refresh token.
      auto retried = test::awaitTask(fixture.session->refreshAccessToken());
      for (int again = 0; again < 2 && !retried.succeeded(); ++again)
        retried = test::awaitTask(fixture.session->refreshAccessToken());
      ASSERT_TRUE(retried.succeeded());
      EXPECT_EQ(fixture.store->loadAccessToken(), *retried.value);
    } else {
      EXPECT_EQ(fixture.store->loadAccessToken(), std::nullopt);
      EXPECT_EQ(fixture.store->loadRefreshToken(), std::nullopt);
    }
    if (row.ends == Ends::signedOutWithNotice) {
      const QString code = row.answer.body.contains("REUSE") ? QStringLiteral("AUTH_REFRESH_REUSE_DETECTED")
                                                             : QStringLiteral("AUTH_REFRESH_INVALID");
      EXPECT_EQ(error.text(), code);
      ASSERT_EQ(invalidated.count(), 1);
      EXPECT_EQ(invalidated.at(0).at(0).toString(), code);
      EXPECT_EQ(fixture.invalidations, QStringList{code});
    } else {
      EXPECT_EQ(invalidated.count(), 0);
      EXPECT_TRUE(fixture.invalidations.isEmpty());
    }
  }
}

TEST(AuthSessionCoordinator, ASpentRefreshTokenShownAgainEndsTheSession) {
  SessionFixture fixture;
  const auto [access, refresh] = fixture.signIn();
  const auto renewed = test::awaitTask(fixture.session->refreshAccessToken());
  ASSERT_TRUE(renewed.succeeded());
  EXPECT_NE(*renewed.value, access);
  // Another copy of the application still holds the first pair and renews with it.
  fixture.session->storeTokens(access, refresh);
  const auto replayed = test::awaitTask(fixture.session->refreshAccessToken());
  ASSERT_TRUE(replayed.errorAs<VornError>().has_value());
  EXPECT_EQ(replayed.errorAs<VornError>()->kind(), VornError::Kind::sessionInvalidated);
  EXPECT_EQ(replayed.errorAs<VornError>()->text(), QStringLiteral("AUTH_REFRESH_REUSE_DETECTED"));
  EXPECT_EQ(fixture.store->loadAccessToken(), std::nullopt);
}

TEST(AuthSessionCoordinator, TheDeviceLabelIsSanitisedBeforeItIsSent) {
  const QString longLabel = QString(150, QLatin1Char('x'));
  const struct {
    const char* name;
    std::optional<QString> label;
    std::optional<QByteArray> header;
  } cases[] = {
      {"only white space", QStringLiteral(" \t\n "), std::nullopt},
      {"none", std::nullopt, std::nullopt},
      {"150 characters", longLabel, longLabel.left(100).toUtf8()},
      {"padded", QStringLiteral("  Studio Mac\n"), QByteArray("Studio Mac")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SessionFixture fixture;
    fixture.deviceLabel = row.label;
    fixture.signIn();
    ASSERT_TRUE(test::awaitTask(fixture.session->refreshAccessToken()).succeeded());
    const auto renewals = fixture.requestsTo(QStringLiteral("/v1/auth/refresh"));
    ASSERT_EQ(renewals.size(), 1);
    EXPECT_EQ(renewals[0].headers.contains("x-device-label"), row.header.has_value());
    if (row.header) {
      EXPECT_EQ(renewals[0].headers.value("x-device-label"), *row.header);
    }
  }
}

TEST(AuthSessionCoordinator, ClientsNeedAStoredTokenAndALiveSession) {
  SessionFixture fixture;
  fixture.signIn();
  const APIClient client = fixture.session->authorizedClient();
  EXPECT_EQ(client.token, fixture.store->loadAccessToken());
  EXPECT_EQ(client.env, fixture.env);

  fixture.session->clearSession();
  EXPECT_THROW(
      {
        try {
          fixture.session->authorizedClient();
        } catch (const VornError& error) {
          EXPECT_EQ(error.kind(), VornError::Kind::notAuthenticated);
          throw;
        }
      },
      VornError);
  // Signed out: a renewal finds no refresh token, sends nothing and expires.
  const auto noRefresh = test::awaitTask(fixture.session->refreshAccessToken());
  ASSERT_TRUE(noRefresh.errorAs<VornError>().has_value());
  EXPECT_EQ(noRefresh.errorAs<VornError>()->kind(), VornError::Kind::authExpired);
  EXPECT_TRUE(fixture.requestsTo(QStringLiteral("/v1/auth/refresh")).isEmpty());

  // A client that outlives its session cannot renew through it.
  fixture.session.reset();
  const auto orphan = test::awaitTask(client.refreshingToken());
  ASSERT_TRUE(orphan.errorAs<VornError>().has_value());
  EXPECT_EQ(orphan.errorAs<VornError>()->kind(), VornError::Kind::authExpired);
}

TEST(AuthSessionCoordinator, ATokenTheStoreRefusesIsReportedAndTheSessionGoesOn) {
  // A store over a keyring that refuses every write.
  class RefusingStore final : public SessionTokenStoring {
   public:
    bool saveAccessToken(const QString&) override { return false; }
    std::optional<QString> loadAccessToken() override { return std::nullopt; }
    bool saveRefreshToken(const QString&) override { return false; }
    std::optional<QString> loadRefreshToken() override { return std::nullopt; }
    std::optional<TokenRefusal> clear() override { return std::nullopt; }
  };
  SessionFixture fixture;
  AuthSessionCoordinator session(fixture.env, std::make_shared<RefusingStore>(), {}, {}, URLSessionTransport::shared());
  QSignalSpy refused(&AuthSessionNotifier::shared(), &AuthSessionNotifier::tokenPersistenceFailed);
  const qint64 before = session.tokenGeneration();
  session.storeTokens(QStringLiteral("a"), QStringLiteral("r"));
  EXPECT_EQ(session.tokenGeneration(), before + 1);
  // The pair is one save: the refused access token is the one report, and the refresh token is not tried.
  EXPECT_EQ(fixture.persistenceFailures, QStringList{QStringLiteral("access")});
  ASSERT_EQ(refused.count(), 1);
  EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("access"));
  EXPECT_FALSE(refused.at(0).at(1).toBool()) << "a keyring that refuses is not said to be locked";
}

TEST(AuthSessionCoordinator, ARefusalByALockedKeyringIsAnnouncedAsLocked) {
  // A store whose keyring stayed locked through the refresh token's prompt.
  class LockedStore final : public SessionTokenStoring {
   public:
    bool saveAccessToken(const QString&) override { return true; }
    std::optional<QString> loadAccessToken() override { return std::nullopt; }
    bool saveRefreshToken(const QString&) override { return false; }
    std::optional<QString> loadRefreshToken() override { return std::nullopt; }
    PairSave saveTokens(const QString&, const QString&) override {
      return TokenRefusal{QStringLiteral("refresh"), true};
    }
    std::optional<TokenRefusal> clear() override { return std::nullopt; }
  };
  SessionFixture fixture;
  AuthSessionCoordinator session(fixture.env, std::make_shared<LockedStore>(), {}, {}, URLSessionTransport::shared());
  QSignalSpy refused(&AuthSessionNotifier::shared(), &AuthSessionNotifier::tokenPersistenceFailed);
  session.storeTokens(QStringLiteral("a"), QStringLiteral("r"));
  EXPECT_EQ(fixture.persistenceFailures, QStringList{QStringLiteral("refresh")});
  ASSERT_EQ(refused.count(), 1);
  EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("refresh"));
  EXPECT_TRUE(refused.at(0).at(1).toBool());
}

// A sign-out whose removal the locked keyring refuses is announced as such, never as a sign-in that will not last;
// the session ends in memory all the same.
TEST(AuthSessionCoordinator, ARemovalTheKeyringRefusesIsAnnouncedAsNotCleared) {
  class KeepingStore final : public SessionTokenStoring {
   public:
    bool saveAccessToken(const QString&) override { return true; }
    std::optional<QString> loadAccessToken() override { return std::nullopt; }
    bool saveRefreshToken(const QString&) override { return true; }
    std::optional<QString> loadRefreshToken() override { return std::nullopt; }
    std::optional<TokenRefusal> clear() override { return TokenRefusal{QStringLiteral("access"), true, true}; }
  };
  SessionFixture fixture;
  AuthSessionCoordinator session(fixture.env, std::make_shared<KeepingStore>(), {}, {}, URLSessionTransport::shared());
  QSignalSpy refusedSave(&AuthSessionNotifier::shared(), &AuthSessionNotifier::tokenPersistenceFailed);
  QSignalSpy notCleared(&AuthSessionNotifier::shared(), &AuthSessionNotifier::tokenRemovalFailed);
  const qint64 before = session.tokenGeneration();
  session.clearSession();
  EXPECT_EQ(session.tokenGeneration(), before + 1);
  ASSERT_EQ(notCleared.count(), 1);
  EXPECT_TRUE(notCleared.at(0).at(0).toBool());
  EXPECT_EQ(refusedSave.count(), 0);
  EXPECT_TRUE(fixture.persistenceFailures.isEmpty());
}

TEST(AuthSessionCoordinator, OnlyAuthenticationFailuresRejectTheSession) {
  const struct {
    const char* name;
    std::exception_ptr error;
    bool rejection;
  } cases[] = {
      {"not authenticated", std::make_exception_ptr(VornError::notAuthenticated()), true},
      {"expired", std::make_exception_ptr(VornError::authExpired()), true},
      {"invalidated", std::make_exception_ptr(VornError::sessionInvalidated("X")), true},
      {"401", std::make_exception_ptr(VornError::http(401)), true},
      {"403", std::make_exception_ptr(VornError::http(403)), true},
      {"404", std::make_exception_ptr(VornError::http(404)), false},
      {"second factor", std::make_exception_ptr(VornError::mfaRequired()), false},
      {"rate limited", std::make_exception_ptr(VornError::rateLimited(5, std::nullopt)), false},
      {"not a back-end error", std::make_exception_ptr(std::runtime_error("x")), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AuthSessionCoordinator::isSessionRejection(row.error), row.rejection);
  }
}

// One keyring in memory that the installs of one computer share, reached from their store threads one call at a
// time; each install's writes can be held back (its store thread waits) until the test lets them through.
class SharedKeyring {
 public:
  std::mutex lock;
  InMemorySecretStore items;
};
class InstallsKeyring final : public SecretStore {
 public:
  explicit InstallsKeyring(std::shared_ptr<SharedKeyring> keyring) : m_keyring(std::move(keyring)) {}
  std::optional<QByteArray> read(const QString& service, const QString& account) override {
    std::lock_guard lock(m_keyring->lock);
    return m_keyring->items.read(service, account);
  }
  Write write(const QString& service, const QString& account, const QByteArray& secret) override {
    {
      std::unique_lock gate(m_gateLock);
      m_opened.wait(gate, [this] { return m_open; });
    }
    std::lock_guard lock(m_keyring->lock);
    return m_keyring->items.write(service, account, secret);
  }
  Removal remove(const QString& service, const QString& account) override {
    Removal removal;
    {
      std::lock_guard lock(m_keyring->lock);
      removal = m_keyring->items.remove(service, account);
    }
    if (const std::function<void()> hook = std::exchange(afterFirstRemoval, {})) hook();
    return removal;
  }
  // Runs once, on the store's thread, after the install's first removal.
  std::function<void()> afterFirstRemoval;
  void holdWrites(bool held) {
    {
      std::lock_guard gate(m_gateLock);
      m_open = !held;
    }
    m_opened.notify_all();
  }

 private:
  std::shared_ptr<SharedKeyring> m_keyring;
  std::mutex m_gateLock;
  std::condition_variable m_opened;
  bool m_open = true;
};

// An install of the application as it keeps its session: the keyring's store behind its own thread, and a session
// whose pauses between the reads of a refused renewal run `onPause` and do not wait.
struct Install {
  Install(const std::shared_ptr<SharedKeyring>& shared, const APIEnvironment& env)
      : keyring(std::make_shared<InstallsKeyring>(shared)),
        store(std::make_shared<BackgroundSessionTokenStore>(std::make_shared<KeychainSessionTokenStore>(keyring),
                                                            [](const SessionTokenStoring::TokenRefusal&) {})),
        session(std::make_unique<AuthSessionCoordinator>(
            env, store, AuthSessionCoordinator::liveRefreshExchange(env, URLSessionTransport::shared(), &noWait),
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, URLSessionTransport::shared())) {
    session->setRenewalRereadSleeper([pause = onPause](double, CancellationToken) -> QCoro::Task<void> {
      if (*pause) (*pause)();
      co_return;
    });
  }
  ~Install() {
    keyring->holdWrites(false);
    session.reset();
    store.reset();
  }
  // The launch's read of the keyring; the pair it restored.
  std::optional<SessionTokenStoring::TokenPair> launch() {
    EXPECT_TRUE(test::awaitTask(store->preload()).finished);
    const std::optional<QString> access = store->loadAccessToken();
    const std::optional<QString> refresh = store->loadRefreshToken();
    if (!access || !refresh) return std::nullopt;
    return SessionTokenStoring::TokenPair{*access, *refresh};
  }
  std::shared_ptr<InstallsKeyring> keyring;
  std::shared_ptr<BackgroundSessionTokenStore> store;
  std::shared_ptr<std::function<void()>> onPause = std::make_shared<std::function<void()>>();
  std::unique_ptr<AuthSessionCoordinator> session;
};

// Two installs of one account on one keyring renew its session at once: the back end rotates the refresh token for
// the first and refuses the second, whose token is spent. The refused install reads the keyring again for the pair
// the other one renewed the session into, whether it landed before the refusal or a moment after it, and goes on
// signed in with it; a pair that lands only after those reads, as the refused install removes the refused pair,
// leaves it signed out for this run, and its next launch signs in with that pair: what it marked as ended is the
// refused token, not the session the other install keeps.
TEST(AuthSessionCoordinator, TheInstallThatLosesARenewalRaceGoesOnWithTheWinnersPair) {
  enum class Lands { beforeTheRefusal, duringTheReads, afterTheReads };
  const struct {
    const char* name;
    Lands lands;
  } cases[] = {
      {"the winner's pair is in the keyring before the refusal", Lands::beforeTheRefusal},
      {"the winner's pair lands while the keyring is read again", Lands::duringTheReads},
      {"the winner's pair lands as the refused pair is removed", Lands::afterTheReads},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    QSettings().clear();
    FakeBackend backend;
    const APIEnvironment env = APIEnvironment::fixed(backend.url());
    const auto shared = std::make_shared<SharedKeyring>();
    // A sign-in on this computer left its pair in the keyring, which both installs restore.
    const auto [access, refresh] = backend.issueTokenPair();
    ASSERT_FALSE(KeychainSessionTokenStore(std::make_shared<InstallsKeyring>(shared)).saveTokens(access, refresh));
    Install winner(shared, env);
    Install loser(shared, env);
    ASSERT_TRUE(winner.launch());
    ASSERT_TRUE(loser.launch());

    // The winner's renewal is answered first; its write to the keyring lands when the case says.
    winner.keyring->holdWrites(row.lands != Lands::beforeTheRefusal);
    const auto won = test::awaitTask(winner.session->refreshAccessToken());
    ASSERT_TRUE(won.succeeded());
    const SessionTokenStoring::TokenPair renewed{*winner.store->loadAccessToken(), *winner.store->loadRefreshToken()};
    ASSERT_NE(renewed.refreshToken, refresh);
    if (row.lands == Lands::beforeTheRefusal) {
      ASSERT_TRUE(winner.store->waitForPersistentStore(test::kHangMilliseconds));
    }
    const auto land = [&winner] {
      winner.keyring->holdWrites(false);
      ASSERT_TRUE(winner.store->waitForPersistentStore(test::kHangMilliseconds));
    };
    if (row.lands == Lands::duringTheReads) *loser.onPause = land;
    if (row.lands == Lands::afterTheReads) loser.keyring->afterFirstRemoval = land;

    const auto lost = test::awaitTask(loser.session->refreshAccessToken());
    ASSERT_TRUE(lost.finished);
    ASSERT_TRUE(backend.spentRefreshTokens().contains(refresh));
    if (row.lands == Lands::afterTheReads) {
      ASSERT_TRUE(lost.errorAs<VornError>().has_value()) << "the refused renewal ends the session for this run";
      EXPECT_EQ(loser.store->loadAccessToken(), std::nullopt);
      ASSERT_TRUE(loser.store->waitForPersistentStore(test::kHangMilliseconds));
      ASSERT_FALSE(loser.keyring->afterFirstRemoval) << "the refused pair was never removed";
    } else {
      ASSERT_TRUE(lost.succeeded()) << "the install that lost the race was signed out";
      EXPECT_EQ(*lost.value, renewed.accessToken);
      EXPECT_EQ(loser.store->loadAccessToken(), renewed.accessToken);
      EXPECT_EQ(loser.store->loadRefreshToken(), renewed.refreshToken);
      // The back end takes the winner's pair from the loser: a request with it goes through.
      EXPECT_TRUE(test::awaitTask(fetchSessions(loser.session->authorizedClient())).succeeded());
      ASSERT_TRUE(loser.store->waitForPersistentStore(test::kHangMilliseconds));
    }

    // The loser's next launch, over its own settings, is signed in with the winner's pair, which the keyring keeps.
    loser.session.reset();
    loser.store.reset();
    Install relaunched(shared, env);
    const std::optional<SessionTokenStoring::TokenPair> restored = relaunched.launch();
    EXPECT_TRUE(restored) << "the relaunch is signed out";
    EXPECT_EQ(restored.value_or(SessionTokenStoring::TokenPair{}).accessToken, renewed.accessToken);
    EXPECT_EQ(restored.value_or(SessionTokenStoring::TokenPair{}).refreshToken, renewed.refreshToken);
  }
}

}  // namespace
}  // namespace vorn
