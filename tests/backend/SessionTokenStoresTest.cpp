#include "backend/auth/BackgroundSessionTokenStore.h"
#include "backend/auth/CachedSessionTokenStore.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "backend/auth/KeychainSessionTokenStore.h"
#include "platform/ProcessKeeps.h"
#include "platform/SecretStore.h"
#include "support/AwaitTask.h"
#include "support/InMemorySecretStore.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <memory>

namespace vorn {
namespace {

const QString kCurrent = QStringLiteral("Vorn Studio Auth");
const QString kLegacy = QStringLiteral("studio.vorn.vorn-studio-macos");
const QString kAccess = QStringLiteral("access_token");
const QString kRefresh = QStringLiteral("refresh_token");

using Key = InMemorySecretStore::Key;

const QString kSessionID = QStringLiteral("session_id");

// The keyring's items but the session's id, which a sign-in makes at random.
QHash<Key, QByteArray> pairItems(QHash<Key, QByteArray> items) {
  items.remove(Key(kCurrent, kSessionID));
  return items;
}

// The keychain store over two keyrings in memory: the primary and the fallback.
struct KeychainFixture {
  std::shared_ptr<InMemorySecretStore> primary = std::make_shared<InMemorySecretStore>();
  std::shared_ptr<InMemorySecretStore> fallback = std::make_shared<InMemorySecretStore>();
  KeychainSessionTokenStore store{primary, fallback};
};

TEST(KeychainSessionTokenStoreTest, ATokenOnlyInTheLegacyFallbackItemMovesToTheCurrentItemOnFirstLoad) {
  KeychainFixture keychain;
  keychain.fallback->items.insert(Key(kLegacy, kAccess), "legacy-token");
  keychain.primary->items.insert(Key(kLegacy, kAccess), "older-legacy-token");

  EXPECT_EQ(keychain.store.loadAccessToken(), QStringLiteral("legacy-token"));

  EXPECT_EQ(keychain.primary->items, (QHash<Key, QByteArray>{{Key(kCurrent, kAccess), "legacy-token"}}));
  EXPECT_TRUE(keychain.fallback->items.isEmpty());
  // Found in the current item from now on: one read.
  const int readsBefore = keychain.primary->reads + keychain.fallback->reads;
  EXPECT_EQ(keychain.store.loadAccessToken(), QStringLiteral("legacy-token"));
  EXPECT_EQ(keychain.primary->reads + keychain.fallback->reads, readsBefore + 1);
}

TEST(KeychainSessionTokenStoreTest, ThePrimaryItemIsReadFirstAndTheLegacyPrimaryItemNever) {
  KeychainFixture keychain;
  keychain.primary->items.insert(Key(kLegacy, kRefresh), "legacy-primary");
  EXPECT_EQ(keychain.store.loadRefreshToken(), std::nullopt);
  EXPECT_EQ(keychain.primary->items.value(Key(kLegacy, kRefresh)), "legacy-primary");

  keychain.primary->items.insert(Key(kCurrent, kRefresh), "current");
  keychain.fallback->items.insert(Key(kCurrent, kRefresh), "fallback");
  EXPECT_EQ(keychain.store.loadRefreshToken(), QStringLiteral("current"));
  // Nothing migrated when the current item answers.
  EXPECT_EQ(keychain.fallback->items.value(Key(kCurrent, kRefresh)), "fallback");
}

TEST(KeychainSessionTokenStoreTest, APrimaryThatRefusesWritesSavesToTheFallbackAndEveryLoadTriesToMigrate) {
  KeychainFixture keychain;
  keychain.primary->refusesWrites = true;
  keychain.fallback->items.insert(Key(kLegacy, kAccess), "legacy");

  EXPECT_TRUE(keychain.store.saveAccessToken(QStringLiteral("token-1")));
  EXPECT_EQ(keychain.fallback->items, (QHash<Key, QByteArray>{{Key(kCurrent, kAccess), "token-1"}}));
  EXPECT_TRUE(keychain.primary->items.isEmpty());

  for (int load = 1; load <= 2; ++load) {
    const int primaryWrites = keychain.primary->writes;
    EXPECT_EQ(keychain.store.loadAccessToken(), QStringLiteral("token-1"));
    EXPECT_EQ(keychain.primary->writes, primaryWrites + 1) << "load " << load;
    EXPECT_EQ(keychain.fallback->items.value(Key(kCurrent, kAccess)), "token-1");
  }

  // Once the primary takes writes again, the next load moves the token there and the fallback item goes.
  keychain.primary->refusesWrites = false;
  EXPECT_EQ(keychain.store.loadAccessToken(), QStringLiteral("token-1"));
  EXPECT_EQ(keychain.primary->items, (QHash<Key, QByteArray>{{Key(kCurrent, kAccess), "token-1"}}));
  EXPECT_TRUE(keychain.fallback->items.isEmpty());
}

TEST(KeychainSessionTokenStoreTest, ASaveBothKeyringsRefuseReturnsFalseAndDeletesNothing) {
  KeychainFixture keychain;
  keychain.primary->refusesWrites = true;
  keychain.fallback->refusesWrites = true;
  keychain.fallback->items.insert(Key(kLegacy, kAccess), "legacy");
  EXPECT_FALSE(keychain.store.saveAccessToken(QStringLiteral("token")));
  EXPECT_EQ(keychain.primary->removals + keychain.fallback->removals, 0);
  EXPECT_EQ(keychain.fallback->items.value(Key(kLegacy, kAccess)), "legacy");
}

TEST(KeychainSessionTokenStoreTest, SavingTwiceUpdatesTheOneCurrentItem) {
  KeychainFixture keychain;
  EXPECT_TRUE(keychain.store.saveRefreshToken(QStringLiteral("first")));
  EXPECT_TRUE(keychain.store.saveRefreshToken(QStringLiteral("second")));
  EXPECT_EQ(keychain.primary->items, (QHash<Key, QByteArray>{{Key(kCurrent, kRefresh), "second"}}));
  EXPECT_EQ(keychain.store.loadRefreshToken(), QStringLiteral("second"));
}

TEST(KeychainSessionTokenStoreTest, DeleteAnswersWhetherAnyOfTheFourItemsWentAndClearEmptiesBothAccounts) {
  KeychainFixture keychain;
  EXPECT_FALSE(keychain.store.remove(kAccess));
  EXPECT_EQ(keychain.primary->removals + keychain.fallback->removals, 4);

  keychain.fallback->items.insert(Key(kLegacy, kAccess), "legacy");
  EXPECT_TRUE(keychain.store.remove(kAccess));

  keychain.primary->items.insert(Key(kCurrent, kAccess), "a");
  keychain.primary->items.insert(Key(kCurrent, kRefresh), "r");
  keychain.fallback->items.insert(Key(kCurrent, kRefresh), "r-fallback");
  keychain.primary->items.insert(Key(kLegacy, kRefresh), "r-legacy");
  keychain.store.clear();
  EXPECT_TRUE(keychain.primary->items.isEmpty());
  EXPECT_TRUE(keychain.fallback->items.isEmpty());
}

TEST(KeychainSessionTokenStoreTest, UnreadableItemsAndMissingKeyringsReadAsNoToken) {
  KeychainFixture keychain;
  keychain.primary->items.insert(Key(kCurrent, kAccess), QByteArray("\xff\xfe token", 8));
  EXPECT_EQ(keychain.store.loadAccessToken(), std::nullopt);

  keychain.primary->items.insert(Key(kCurrent, kRefresh), "r");
  keychain.primary->refusesReads = true;
  EXPECT_EQ(keychain.store.loadRefreshToken(), std::nullopt);

  // Without a fallback keyring (Linux), a refused write is a failed save.
  auto only = std::make_shared<InMemorySecretStore>();
  only->refusesWrites = true;
  KeychainSessionTokenStore single(only);
  EXPECT_FALSE(single.saveAccessToken(QStringLiteral("t")));
  EXPECT_EQ(single.loadAccessToken(), std::nullopt);
}

// A sign-in's pair goes to the keyring as one: a refused refresh token takes the new access token (and the older
// refresh token beside it) out again, and a refused access token is the only write asked for, so the person sees
// one prompt and the keyring never holds half a session.
TEST(KeychainSessionTokenStoreTest, APairIsStoredWholeOrNotAtAll) {
  const struct {
    const char* name;
    QSet<QString> refused;
    SessionTokenStoring::PairSave answer;
    QHash<Key, QByteArray> left;
    int writes;
  } rows[] = {
      {"both taken",
       {},
       std::nullopt,
       {{Key(kCurrent, kAccess), "access-2"}, {Key(kCurrent, kRefresh), "refresh-2"}},
       3},
      {"access refused",
       {kAccess},
       SessionTokenStoring::TokenRefusal{QStringLiteral("access")},
       {{Key(kCurrent, kAccess), "access-1"}, {Key(kCurrent, kRefresh), "refresh-1"}},
       1},
      {"refresh refused", {kRefresh}, SessionTokenStoring::TokenRefusal{QStringLiteral("refresh")}, {}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto keyring = std::make_shared<InMemorySecretStore>();
    keyring->items.insert(Key(kCurrent, kAccess), "access-1");
    keyring->items.insert(Key(kCurrent, kRefresh), "refresh-1");
    keyring->refusesWritesTo = row.refused;
    KeychainSessionTokenStore store(keyring);
    EXPECT_EQ(store.saveTokens(QStringLiteral("access-2"), QStringLiteral("refresh-2")), row.answer);
    EXPECT_EQ(pairItems(keyring->items), row.left);
    EXPECT_EQ(keyring->items.contains(Key(kCurrent, kSessionID)), !row.answer) << "a kept pair has its session's id";
    EXPECT_EQ(keyring->writes, row.writes);
  }
}

// A keyring that is there but locked, its unlock prompt cancelled, refuses the pair as locked; one that is missing
// or fails refuses it plainly. The notice the person reads tells the two apart.
TEST(KeychainSessionTokenStoreTest, ALockedKeyringRefusesThePairAsLocked) {
  const struct {
    const char* name;
    bool locked;
    bool refuses;
    SessionTokenStoring::PairSave answer;
  } rows[] = {
      {"locked", true, false, SessionTokenStoring::TokenRefusal{QStringLiteral("access"), true}},
      {"missing", false, true, SessionTokenStoring::TokenRefusal{QStringLiteral("access"), false}},
      {"unlocked", false, false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto keyring = std::make_shared<InMemorySecretStore>();
    keyring->isLocked = row.locked;
    keyring->refusesWrites = row.refuses;
    KeychainSessionTokenStore store(keyring);
    EXPECT_EQ(store.saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")), row.answer);
    EXPECT_EQ(keyring->writes, row.answer ? 1 : 3) << "a refused access token is the only write";
  }
  // A locked primary with a fallback that refuses too still says locked: unlocking would have kept the token.
  KeychainFixture keychain;
  keychain.primary->isLocked = true;
  keychain.fallback->refusesWrites = true;
  EXPECT_EQ(keychain.store.save(QStringLiteral("t"), kAccess), SecretStore::Write::locked);
}

// Signing out while the keyring is locked (its unlock prompts cancelled), or while it fails, or while a locked one
// answers that there is nothing to remove, leaves the tokens in it; the session is marked as ended outside the
// keyring, so the next launch restores nothing and removes them once the keyring lets it, and the refusal is told.
TEST(KeychainSessionTokenStoreTest, ASignOutTheKeyringDoesNotCarryOutRestoresNothingAtTheNextLaunch) {
  using Refusal = SessionTokenStoring::TokenRefusal;
  const struct {
    const char* name;
    bool locked;
    bool quietly;
    bool refuses;
    std::optional<Refusal> answer;
  } rows[] = {
      {"locked", true, false, false, Refusal{QStringLiteral("access"), true, true}},
      {"failing", false, false, true, Refusal{QStringLiteral("access"), false, true}},
      {"locked, answering there is nothing", true, true, false, std::nullopt},
      {"unlocked", false, false, false, std::nullopt},
  };
  const auto marked = [] { return QSettings().value(KeychainSessionTokenStore::kSessionEndedKey).toBool(); };
  const QHash<Key, QByteArray> stored{{Key(kCurrent, kAccess), "access-1"}, {Key(kCurrent, kRefresh), "refresh-1"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto keyring = std::make_shared<InMemorySecretStore>();
    {
      KeychainSessionTokenStore store(keyring);
      ASSERT_EQ(store.saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")), std::nullopt);
      keyring->isLocked = row.locked;
      keyring->locksQuietly = row.quietly;
      keyring->refusesWrites = row.refuses;
      EXPECT_EQ(store.clear(), row.answer);
      const bool carriedOut = !row.locked && !row.refuses;
      const QHash<Key, QByteArray> none;
      EXPECT_EQ(pairItems(keyring->items), carriedOut ? none : stored);
      EXPECT_EQ(marked(), !carriedOut) << "the mark stays while the keyring may still hold them";
      EXPECT_EQ(store.loadTokens(), std::nullopt);
    }
    // The next launch, with the keyring unlocked: nothing is restored, and what was left goes.
    keyring->isLocked = false;
    keyring->refusesWrites = false;
    KeychainSessionTokenStore next(keyring);
    EXPECT_EQ(next.loadTokens(), std::nullopt);
    EXPECT_TRUE(keyring->items.isEmpty());
    EXPECT_FALSE(marked());
  }
}

// While the keyring stays locked the ended session stays marked, through later launches and a sign-in the keyring
// refuses too; a sign-in it keeps takes the mark away, and that session is restored as ever.
TEST(KeychainSessionTokenStoreTest, AnEndedSessionStaysMarkedUntilANewPairIsKept) {
  auto keyring = std::make_shared<InMemorySecretStore>();
  KeychainSessionTokenStore store(keyring);
  ASSERT_EQ(store.saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")), std::nullopt);
  keyring->isLocked = true;
  ASSERT_TRUE(store.clear());
  EXPECT_EQ(KeychainSessionTokenStore(keyring).loadTokens(), std::nullopt) << "a launch with the keyring still locked";
  EXPECT_EQ(store.saveTokens(QStringLiteral("access-2"), QStringLiteral("refresh-2")),
            (SessionTokenStoring::TokenRefusal{QStringLiteral("access"), true}));
  keyring->isLocked = false;
  // The old session's tokens are still there, but they sign nobody in.
  EXPECT_EQ(keyring->items.value(Key(kCurrent, kRefresh)), QByteArray("refresh-1"));
  EXPECT_EQ(KeychainSessionTokenStore(keyring).loadRefreshToken(), std::nullopt);
  EXPECT_EQ(store.saveTokens(QStringLiteral("access-3"), QStringLiteral("refresh-3")), std::nullopt);
  EXPECT_EQ(KeychainSessionTokenStore(keyring).loadTokens(),
            (SessionTokenStoring::TokenPair{QStringLiteral("access-3"), QStringLiteral("refresh-3")}));
}

// The keyring is shared by every install of the application, the ended-session mark is one install's: a launch that
// finds the mark removes the keyring's pair only while it is still the session that ended (the mark records its
// refresh token's digest, never the token, and the session's id). A renewal another install made of that session is
// still that session: it is neither restored nor removed from under that install, and the mark stays. Another
// install's sign-in is another session: the mark goes and it is restored. A mark of an earlier version, which names
// no session, removes nothing.
TEST(KeychainSessionTokenStoreTest, AnEndedSessionsMarkRemovesOnlyThatSessionFromTheSharedKeyring) {
  enum class Outcome { removed, keptUnrestored, restored };
  const struct {
    const char* name;
    QByteArray heldSince;
    // Whether what the keyring holds since is the ended session's renewal (its id) or another sign-in's.
    bool sameSession;
    bool earlierVersionsMark;
    Outcome outcome;
  } rows[] = {
      {"the keyring still holds the session that ended", "refresh-1", true, false, Outcome::removed},
      {"another install signed in since", "refresh-2", false, false, Outcome::restored},
      {"another install renewed the session that ended", "refresh-2", true, false, Outcome::keptUnrestored},
      {"an earlier version's mark that names no session", "refresh-2", false, true, Outcome::restored},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QSettings().remove(QLatin1String(KeychainSessionTokenStore::kSessionEndedKey));
    QSettings().remove(QLatin1String(KeychainSessionTokenStore::kEndedSessionIDKey));
    auto keyring = std::make_shared<InMemorySecretStore>();
    KeychainSessionTokenStore store(keyring);
    ASSERT_EQ(store.saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")), std::nullopt);
    const QByteArray endedID = keyring->items.value(Key(kCurrent, kSessionID));
    ASSERT_FALSE(endedID.isEmpty());
    keyring->isLocked = true;
    ASSERT_TRUE(store.endSession(QStringLiteral("refresh-1")));
    const QString mark = QSettings().value(QLatin1String(KeychainSessionTokenStore::kSessionEndedKey)).toString();
    EXPECT_EQ(mark, KeychainSessionTokenStore::sessionDigest(QStringLiteral("refresh-1")));
    EXPECT_FALSE(mark.contains(QStringLiteral("refresh-1")));
    EXPECT_EQ(QSettings().value(QLatin1String(KeychainSessionTokenStore::kEndedSessionIDKey)).toByteArray(), endedID);
    if (row.earlierVersionsMark) {
      QSettings().setValue(QLatin1String(KeychainSessionTokenStore::kSessionEndedKey), true);
      QSettings().remove(QLatin1String(KeychainSessionTokenStore::kEndedSessionIDKey));
    }
    keyring->isLocked = false;
    // What another install left meanwhile.
    const bool renewedHere = row.heldSince == "refresh-1";
    keyring->items.insert(Key(kCurrent, kAccess), renewedHere ? "access-1" : "access-2");
    keyring->items.insert(Key(kCurrent, kRefresh), row.heldSince);
    keyring->items.insert(Key(kCurrent, kSessionID), row.sameSession ? endedID : QByteArray("another-session"));

    const SessionTokenStoring::SessionLoad loaded = KeychainSessionTokenStore(keyring).loadSession();
    EXPECT_EQ(loaded.removalRefused, std::nullopt);
    const SessionTokenStoring::TokenPair since{renewedHere ? QStringLiteral("access-1") : QStringLiteral("access-2"),
                                               QString::fromLatin1(row.heldSince)};
    switch (row.outcome) {
      case Outcome::removed:
        EXPECT_EQ(loaded.tokens, std::nullopt);
        EXPECT_TRUE(keyring->items.isEmpty());
        break;
      case Outcome::keptUnrestored:
        EXPECT_EQ(loaded.tokens, std::nullopt) << "the session this install ended signs nobody in here";
        EXPECT_EQ(keyring->items.value(Key(kCurrent, kRefresh)), row.heldSince) << "the other install keeps it";
        EXPECT_EQ(KeychainSessionTokenStore(keyring).loadTokens(), std::nullopt) << "nor at a later launch";
        break;
      case Outcome::restored:
        EXPECT_EQ(loaded.tokens, since);
        EXPECT_EQ(keyring->items.value(Key(kCurrent, kRefresh)), row.heldSince);
        break;
    }
    EXPECT_EQ(QSettings().contains(QLatin1String(KeychainSessionTokenStore::kSessionEndedKey)),
              row.outcome == Outcome::keptUnrestored);
  }
}

// A session ends once, whatever the road: a second clear of it (a refused renewal, then the sign-out that follows
// it) names no session and marks nothing, so another install's sign-in made since is neither removed nor kept from
// this install's next launch.
TEST(KeychainSessionTokenStoreTest, ASecondEndOfTheSameSessionLeavesAnotherInstallsSignInAlone) {
  QSettings().remove(QLatin1String(KeychainSessionTokenStore::kSessionEndedKey));
  auto keyring = std::make_shared<InMemorySecretStore>();
  auto keychain = std::make_shared<KeychainSessionTokenStore>(keyring);
  ASSERT_EQ(keychain->saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")), std::nullopt);
  {
    BackgroundSessionTokenStore store(keychain, {});
    ASSERT_TRUE(test::awaitTask(store.preload()).succeeded());
    EXPECT_EQ(store.loadRefreshToken(), QStringLiteral("refresh-1"));
    // The refused renewal ends the session; the sign-out after it clears again.
    store.clear();
    store.clear();
    ASSERT_TRUE(store.waitForPersistentStore(10'000));
    EXPECT_TRUE(keyring->items.isEmpty());
    // And a clear straight on the keyring store, which has ended what it knew.
    EXPECT_EQ(keychain->clear(), std::nullopt);
  }
  EXPECT_FALSE(QSettings().contains(QLatin1String(KeychainSessionTokenStore::kSessionEndedKey)));
  // Another install signs in.
  KeychainSessionTokenStore other(keyring);
  ASSERT_EQ(other.saveTokens(QStringLiteral("access-9"), QStringLiteral("refresh-9")), std::nullopt);
  EXPECT_EQ(KeychainSessionTokenStore(keyring).loadTokens(),
            (SessionTokenStoring::TokenPair{QStringLiteral("access-9"), QStringLiteral("refresh-9")}));
  EXPECT_EQ(keyring->items.value(Key(kCurrent, kRefresh)), QByteArray("refresh-9"));
}

// A renewal is written to the shared keyring only while it holds the renewed session (or a renewal of it, under the
// same id, or nothing): an install still signed in with an older session never writes over another install's sign-in.
TEST(KeychainSessionTokenStoreTest, ARenewalNeverWritesOverAnotherInstallsSession) {
  const struct {
    const char* name;
    QByteArray heldRefresh;
    bool sameSession;
    bool written;
  } rows[] = {
      {"the keyring holds the renewed token", "refresh-1", true, true},
      {"another install renewed the same session", "refresh-5", true, true},
      {"another install signed in since", "refresh-9", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto keyring = std::make_shared<InMemorySecretStore>();
    KeychainSessionTokenStore store(keyring);
    ASSERT_EQ(store.saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")), std::nullopt);
    const QByteArray id = keyring->items.value(Key(kCurrent, kSessionID));
    keyring->items.insert(Key(kCurrent, kRefresh), row.heldRefresh);
    if (!row.sameSession) keyring->items.insert(Key(kCurrent, kSessionID), "another-session");
    EXPECT_EQ(
        store.saveRenewedTokens(QStringLiteral("access-2"), QStringLiteral("refresh-2"), QStringLiteral("refresh-1")),
        std::nullopt);
    EXPECT_EQ(keyring->items.value(Key(kCurrent, kRefresh)), row.written ? "refresh-2" : row.heldRefresh);
    EXPECT_EQ(keyring->items.value(Key(kCurrent, kSessionID)), row.sameSession ? id : "another-session")
        << "a renewal keeps its session's id";
  }
}

// A persistent store that counts its calls and answers from fields.
class CountingStore final : public SessionTokenStoring {
 public:
  bool saveAccessToken(const QString& token) override {
    ++saves;
    if (refuses) return false;
    access = token;
    return true;
  }
  std::optional<QString> loadAccessToken() override {
    ++loads;
    return access;
  }
  bool saveRefreshToken(const QString& token) override {
    ++saves;
    if (refuses) return false;
    refresh = token;
    return true;
  }
  std::optional<QString> loadRefreshToken() override {
    ++loads;
    return refresh;
  }
  std::optional<TokenRefusal> clear() override {
    ++clears;
    access.reset();
    refresh.reset();
    return std::nullopt;
  }

  std::optional<QString> access;
  std::optional<QString> refresh;
  bool refuses = false;
  int saves = 0;
  int loads = 0;
  int clears = 0;
};

TEST(CachedSessionTokenStoreTest, AKnownTokenIsServedFromMemoryAndAMissingOneIsLookedUpEveryTime) {
  auto persistent = std::make_shared<CountingStore>();
  persistent->access = QStringLiteral("a");
  CachedSessionTokenStore cached(persistent);

  EXPECT_EQ(cached.loadAccessToken(), QStringLiteral("a"));
  EXPECT_EQ(cached.loadAccessToken(), QStringLiteral("a"));
  EXPECT_EQ(persistent->loads, 1);

  EXPECT_EQ(cached.loadRefreshToken(), std::nullopt);
  EXPECT_EQ(cached.loadRefreshToken(), std::nullopt);
  EXPECT_EQ(persistent->loads, 3);
  EXPECT_EQ(cached.refreshTokenCache(), CachedSessionTokenStore::TokenCache(CachedSessionTokenStore::Unknown{}));
}

TEST(CachedSessionTokenStoreTest, AfterClearNothingIsReadUntilTheNextSave) {
  auto persistent = std::make_shared<CountingStore>();
  CachedSessionTokenStore cached(persistent);
  cached.clear();
  EXPECT_EQ(persistent->clears, 1);
  // Something written behind the cache's back is not looked for.
  persistent->access = QStringLiteral("elsewhere");
  EXPECT_EQ(cached.loadAccessToken(), std::nullopt);
  EXPECT_EQ(cached.loadRefreshToken(), std::nullopt);
  EXPECT_EQ(persistent->loads, 0);

  EXPECT_TRUE(cached.saveAccessToken(QStringLiteral("new")));
  EXPECT_EQ(cached.loadAccessToken(), QStringLiteral("new"));
  EXPECT_EQ(persistent->loads, 0);
}

TEST(CachedSessionTokenStoreTest, ARefusedSaveAnswersFalseButTheTokenIsServedForTheRestOfTheProcess) {
  auto persistent = std::make_shared<CountingStore>();
  persistent->refuses = true;
  CachedSessionTokenStore cached(persistent);
  EXPECT_FALSE(cached.saveRefreshToken(QStringLiteral("r")));
  EXPECT_EQ(cached.loadRefreshToken(), QStringLiteral("r"));
  EXPECT_EQ(persistent->loads, 0);
}

TEST(EphemeralSessionTokenStoreTest, SavesAlwaysSucceedAndClearForgetsBoth) {
  EphemeralSessionTokenStore store;
  EXPECT_EQ(store.loadAccessToken(), std::nullopt);
  EXPECT_TRUE(store.saveAccessToken(QStringLiteral("a")));
  EXPECT_TRUE(store.saveRefreshToken(QStringLiteral("r")));
  EXPECT_EQ(store.loadAccessToken(), QStringLiteral("a"));
  EXPECT_EQ(store.loadRefreshToken(), QStringLiteral("r"));
  store.clear();
  EXPECT_EQ(store.loadAccessToken(), std::nullopt);
  EXPECT_EQ(store.loadRefreshToken(), std::nullopt);
}

// A keyring whose calls wait until the test opens its gate, as one waiting for its unlock prompt does.
class GatedSecretStore final : public SecretStore {
 public:
  std::optional<QByteArray> read(const QString& service, const QString& account) override {
    wait();
    std::lock_guard lock(m_mutex);
    return inner.read(service, account);
  }
  Write write(const QString& service, const QString& account, const QByteArray& secret) override {
    wait();
    std::lock_guard lock(m_mutex);
    return inner.write(service, account, secret);
  }
  Removal remove(const QString& service, const QString& account) override {
    wait();
    std::lock_guard lock(m_mutex);
    return inner.remove(service, account);
  }
  void open() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_opened.notify_all();
  }
  InMemorySecretStore& items() { return inner; }

 private:
  void wait() {
    std::unique_lock lock(m_mutex);
    m_opened.wait(lock, [this] { return m_open; });
  }
  InMemorySecretStore inner;
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = false;
};

struct BackgroundFixture {
  std::shared_ptr<GatedSecretStore> keyring = std::make_shared<GatedSecretStore>();
  QStringList failures;
  // The refusals a locked keyring made, of `failures`.
  int lockedFailures = 0;
  std::unique_ptr<BackgroundSessionTokenStore> store = std::make_unique<BackgroundSessionTokenStore>(
      std::make_shared<KeychainSessionTokenStore>(keyring), [this](const SessionTokenStoring::TokenRefusal& refusal) {
        failures.append(refusal.tokenKind);
        if (refusal.keyringLocked) ++lockedFailures;
      });
  ~BackgroundFixture() {
    keyring->open();
    store.reset();
  }
};

// Signing in while the keyring waits for its prompt: the saves answer at once from memory and the keyring gets
// them, in order, once it answers; nothing is said to have failed.
TEST(BackgroundSessionTokenStoreTest, SavesNeverWaitForTheKeyringAndLandInOrder) {
  BackgroundFixture f;
  EXPECT_TRUE(f.store->saveAccessToken(QStringLiteral("access-1")));
  EXPECT_TRUE(f.store->saveRefreshToken(QStringLiteral("refresh-1")));
  EXPECT_TRUE(f.store->saveAccessToken(QStringLiteral("access-2")));
  EXPECT_EQ(f.store->loadAccessToken(), QStringLiteral("access-2"));
  EXPECT_EQ(f.store->loadRefreshToken(), QStringLiteral("refresh-1"));
  f.keyring->open();
  ASSERT_TRUE(f.store->waitForPersistentStore(10000));
  EXPECT_EQ(f.keyring->items().items.value(Key(kCurrent, kAccess)), QByteArray("access-2"));
  EXPECT_EQ(f.keyring->items().items.value(Key(kCurrent, kRefresh)), QByteArray("refresh-1"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.failures.isEmpty());
  // A sign-out after them empties the keyring too.
  f.store->clear();
  EXPECT_EQ(f.store->loadAccessToken(), std::nullopt);
  ASSERT_TRUE(f.store->waitForPersistentStore(10000));
  EXPECT_TRUE(f.keyring->items().items.isEmpty());
}

// A sign-out's removal that the locked keyring refuses is reported, as a removal, once the keyring has answered;
// the session is gone from memory at once.
TEST(BackgroundSessionTokenStoreTest, ARemovalTheLockedKeyringRefusesIsReportedAsARemoval) {
  std::optional<SessionTokenStoring::TokenRefusal> reported;
  auto keyring = std::make_shared<GatedSecretStore>();
  keyring->open();
  BackgroundSessionTokenStore store(std::make_shared<KeychainSessionTokenStore>(keyring),
                                    [&](const SessionTokenStoring::TokenRefusal& refusal) { reported = refusal; });
  store.saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1"));
  ASSERT_TRUE(store.waitForPersistentStore(10000));
  keyring->items().isLocked = true;
  EXPECT_EQ(store.clear(), std::nullopt) << "answered from memory at once";
  EXPECT_EQ(store.loadAccessToken(), std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(reported, (SessionTokenStoring::TokenRefusal{QStringLiteral("access"), true, true}));
}

TEST(BackgroundSessionTokenStoreTest, ARefusedWriteIsReportedOnceTheKeyringHasAnswered) {
  BackgroundFixture f;
  f.keyring->items().refusesWrites = true;
  EXPECT_TRUE(f.store->saveAccessToken(QStringLiteral("access-1")));
  EXPECT_TRUE(f.store->saveRefreshToken(QStringLiteral("refresh-1")));
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.failures.isEmpty()) << "nothing is known while the keyring has not answered";
  f.keyring->open();
  EXPECT_TRUE(QTest::qWaitFor([&f] { return f.failures.size() == 2; }, test::kHangMilliseconds));
  EXPECT_EQ(f.failures, (QStringList{QStringLiteral("access"), QStringLiteral("refresh")}));
  // The session goes on from memory.
  EXPECT_EQ(f.store->loadAccessToken(), QStringLiteral("access-1"));
}

// A sign-in hands the keyring its pair as one write: while the prompt is up the session runs from memory, and a
// refused refresh token is reported once, with nothing of the pair left in the keyring.
TEST(BackgroundSessionTokenStoreTest, ThePairIsOneWriteReportedOnce) {
  BackgroundFixture f;
  f.keyring->items().refusesWritesTo = {kRefresh};
  EXPECT_EQ(f.store->saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1")), std::nullopt);
  EXPECT_EQ(f.store->loadAccessToken(), QStringLiteral("access-1"));
  EXPECT_EQ(f.store->loadRefreshToken(), QStringLiteral("refresh-1"));
  f.keyring->open();
  ASSERT_TRUE(f.store->waitForPersistentStore(10000));
  EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.failures.isEmpty(); }, test::kHangMilliseconds));
  QCoreApplication::processEvents();
  EXPECT_EQ(f.failures, QStringList{QStringLiteral("refresh")});
  EXPECT_TRUE(f.keyring->items().items.isEmpty());
  EXPECT_EQ(f.store->loadAccessToken(), QStringLiteral("access-1")) << "the session goes on from memory";

  f.keyring->items().refusesWritesTo.clear();
  f.store->saveTokens(QStringLiteral("access-2"), QStringLiteral("refresh-2"));
  ASSERT_TRUE(f.store->waitForPersistentStore(10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(f.failures.size(), 1);
  EXPECT_EQ(f.keyring->items().items.value(Key(kCurrent, kAccess)), QByteArray("access-2"));
  EXPECT_EQ(f.keyring->items().items.value(Key(kCurrent, kRefresh)), QByteArray("refresh-2"));
}

TEST(BackgroundSessionTokenStoreTest, APreloadReadsInTheBackgroundAndLaterLoadsComeFromMemory) {
  BackgroundFixture f;
  f.keyring->items().items.insert(Key(kCurrent, kAccess), "stored-access");
  f.keyring->items().items.insert(Key(kCurrent, kRefresh), "stored-refresh");
  bool preloaded = false;
  auto preloading = [&]() -> QCoro::Task<void> {
    co_await f.store->preload();
    preloaded = true;
  };
  QCoro::Task<void> task = preloading();
  QCoreApplication::processEvents();
  EXPECT_FALSE(preloaded) << "the main thread goes on while the keyring waits";
  f.keyring->open();
  ASSERT_TRUE(QTest::qWaitFor([&preloaded] { return preloaded; }, test::kHangMilliseconds));
  const int reads = f.keyring->items().reads;
  EXPECT_EQ(f.store->loadAccessToken(), QStringLiteral("stored-access"));
  EXPECT_EQ(f.store->loadRefreshToken(), QStringLiteral("stored-refresh"));
  EXPECT_EQ(f.keyring->items().reads, reads) << "later loads come from memory";
}

// A keyring that asks to be unlocked when it is read, and answers as the person does at its prompt.
class PromptingSecretStore final : public SecretStore {
 public:
  enum class Answer { unlock, cancel };
  explicit PromptingSecretStore(Answer answer) : m_answer(answer) { inner.isLocked = true; }
  std::optional<QByteArray> read(const QString& service, const QString& account) override {
    std::lock_guard lock(m_mutex);
    if (inner.isLocked) {
      ++prompts;
      if (m_answer == Answer::unlock) inner.isLocked = false;
    }
    return inner.read(service, account);
  }
  Write write(const QString& service, const QString& account, const QByteArray& secret) override {
    std::lock_guard lock(m_mutex);
    return inner.write(service, account, secret);
  }
  Removal remove(const QString& service, const QString& account) override {
    std::lock_guard lock(m_mutex);
    return inner.remove(service, account);
  }
  InMemorySecretStore inner;
  int prompts = 0;

 private:
  Answer m_answer;
  std::mutex m_mutex;
};

// The launch's read of the session: the pair is one read, so a locked keyring asks once whatever the person answers,
// and a session comes back whole or not at all (half a pair signs nobody in).
TEST(BackgroundSessionTokenStoreTest, APreloadAsksALockedKeyringOnceAndRestoresThePairWholeOrNotAtAll) {
  using Answer = PromptingSecretStore::Answer;
  const struct {
    const char* name;
    Answer answer;
    bool access;
    bool refresh;
    bool restored;
  } rows[] = {
      {"unlocked at the prompt", Answer::unlock, true, true, true},
      {"the prompt cancelled", Answer::cancel, true, true, false},
      {"only the access token", Answer::unlock, true, false, false},
      {"only the refresh token", Answer::unlock, false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto keyring = std::make_shared<PromptingSecretStore>(row.answer);
    if (row.access) keyring->inner.items.insert(Key(kCurrent, kAccess), "stored-access");
    if (row.refresh) keyring->inner.items.insert(Key(kCurrent, kRefresh), "stored-refresh");
    BackgroundSessionTokenStore store(std::make_shared<KeychainSessionTokenStore>(keyring), {});
    bool preloaded = false;
    auto preloading = [&]() -> QCoro::Task<void> {
      co_await store.preload();
      preloaded = true;
    };
    QCoro::Task<void> task = preloading();
    ASSERT_TRUE(QTest::qWaitFor([&preloaded] { return preloaded; }, test::kHangMilliseconds));
    EXPECT_EQ(keyring->prompts, 1);
    EXPECT_EQ(store.loadAccessToken(),
              row.restored ? std::optional<QString>(QStringLiteral("stored-access")) : std::nullopt);
    EXPECT_EQ(store.loadRefreshToken(),
              row.restored ? std::optional<QString>(QStringLiteral("stored-refresh")) : std::nullopt);
    EXPECT_EQ(keyring->prompts, 1) << "nothing is asked again after the preload";
  }
}

// A sign-in refused by a keyring that stayed locked is reported as locked.
TEST(BackgroundSessionTokenStoreTest, ARefusalByALockedKeyringIsReportedAsLocked) {
  BackgroundFixture f;
  f.keyring->items().isLocked = true;
  f.store->saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1"));
  f.keyring->open();
  ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.failures.isEmpty(); }, test::kHangMilliseconds));
  EXPECT_EQ(f.failures, QStringList{QStringLiteral("access")});
  EXPECT_EQ(f.lockedFailures, 1);
}

TEST(BackgroundSessionTokenStoreTest, ASaveDuringAPreloadWinsOverWhatWasRead) {
  BackgroundFixture f;
  f.keyring->items().items.insert(Key(kCurrent, kAccess), "old-access");
  bool preloaded = false;
  auto preloading = [&]() -> QCoro::Task<void> {
    co_await f.store->preload();
    preloaded = true;
  };
  QCoro::Task<void> task = preloading();
  f.store->saveAccessToken(QStringLiteral("new-access"));
  f.keyring->open();
  ASSERT_TRUE(QTest::qWaitFor([&preloaded] { return preloaded; }, test::kHangMilliseconds));
  EXPECT_EQ(f.store->loadAccessToken(), QStringLiteral("new-access"));
}

// The end of the process's work knows the store's keyring thread: it never says the work ended while a keyring call
// still waits there. With the process's give-up, a keyring that never answers holds that end only for the seconds
// it allows, far below the quit's own bound, whether the store is still there or went first, its call still waiting.
TEST(BackgroundSessionTokenStoreTest, TheEndOfTheWorkJoinsItsKeyringThreadAndGivesUpOnAKeyringThatNeverAnswers) {
  using Clock = std::chrono::steady_clock;
  {
    BackgroundFixture f;
    f.store->saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    EXPECT_FALSE(processkeeps::endAllWork(Clock::now() + std::chrono::milliseconds(200)))
        << "the work was said to have ended with a keyring call still waiting";
    f.keyring->open();
    EXPECT_TRUE(processkeeps::endAllWork(Clock::now() + std::chrono::milliseconds(test::kHangMilliseconds)));
    EXPECT_EQ(f.keyring->items().items.value(Key(kCurrent, kAccess)), QByteArray("access-1"));
  }
  for (const bool storeGoesFirst : {false, true}) {
    SCOPED_TRACE(storeGoesFirst ? "the store went first" : "the store is still there");
    // Opened only by the give-up: asked for, this keyring never answers.
    auto keyring = std::make_shared<GatedSecretStore>();
    auto gaveUp = std::make_shared<std::atomic<int>>(0);
    auto store = std::make_unique<BackgroundSessionTokenStore>(std::make_shared<KeychainSessionTokenStore>(keyring),
                                                               BackgroundSessionTokenStore::PersistenceFailed{});
    store->endWithTheProcess([keyring, gaveUp] {
      ++*gaveUp;
      keyring->open();
    });
    store->saveTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    // Its own wait is over with the call still waiting: its thread is left to the end of the process.
    if (storeGoesFirst) store.reset();
    // The quit's own bound: a give-up that went with the store would sit it out and fail.
    EXPECT_TRUE(processkeeps::endAllWork(Clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(gaveUp->load(), 1);
    if (store) {
      EXPECT_TRUE(store->waitForPersistentStore(0));
      store.reset();
    }
    EXPECT_EQ(keyring->items().items.value(Key(kCurrent, kAccess)), QByteArray("access-1"));
  }
}

}  // namespace
}  // namespace vorn
