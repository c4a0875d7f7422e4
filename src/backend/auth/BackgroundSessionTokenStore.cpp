#include "backend/auth/BackgroundSessionTokenStore.h"

#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vorn {
namespace {

constexpr int kShutdownWaitMilliseconds = 5000;
// How long the end of the work lets the queued keyring calls run before it gives up on the keyring.
constexpr std::chrono::milliseconds kEndGrace{3'000};

}  // namespace

// The store's one thread, and how the end of the process's work gives up on a keyring that never answers it. Both go
// together, with the store or, when a call of it still waits as the store goes, at the end of the process: the end
// of the work then still gives up on that call before it joins the pool.
struct BackgroundSessionTokenStore::Worker {
  // One thread: the calls reach the keyring in the order they were made, so a clear after a save wins.
  workpools::OwnPool pool{1};
  // Made after the pool's own work end, so it runs before the pool is joined (the last added ends first); it goes
  // before the pool does.
  std::unique_ptr<processkeeps::WorkEndRegistration> giveUp;
};

BackgroundSessionTokenStore::BackgroundSessionTokenStore(std::shared_ptr<SessionTokenStoring> persistentStore,
                                                         PersistenceFailed onPersistenceFailed)
    : m_persistentStore(std::move(persistentStore)),
      m_onPersistenceFailed(std::move(onPersistenceFailed)),
      m_worker(new Worker) {
  m_worker->pool.setExpiryTimeout(-1);
}

BackgroundSessionTokenStore::~BackgroundSessionTokenStore() {
  m_alive.reset();
  if (waitForPersistentStore(kShutdownWaitMilliseconds)) delete m_worker;
}

void BackgroundSessionTokenStore::endWithTheProcess(std::function<void()> giveUpOnTheStore) {
  m_worker->giveUp = std::make_unique<processkeeps::WorkEndRegistration>(
      [pool = &m_worker->pool, giveUp = std::move(giveUpOnTheStore)](processkeeps::Deadline deadline) {
        const auto grace = std::min(deadline, std::chrono::steady_clock::now() + kEndGrace);
        const auto untilGrace =
            std::chrono::duration_cast<std::chrono::milliseconds>(grace - std::chrono::steady_clock::now());
        if (pool->waitForDone(static_cast<int>(std::max<qint64>(untilGrace.count(), 1)))) return true;
        if (giveUp) giveUp();
        // The pool's own join, which follows, waits for the calls to come back.
        return true;
      });
}

bool BackgroundSessionTokenStore::waitForPersistentStore(int milliseconds) {
  return m_worker->pool.waitForDone(milliseconds);
}

bool BackgroundSessionTokenStore::saveAccessToken(const QString& token) {
  save(m_access, token, QStringLiteral("access"));
  return true;
}

bool BackgroundSessionTokenStore::saveRefreshToken(const QString& token) {
  save(m_refresh, token, QStringLiteral("refresh"));
  return true;
}

SessionTokenStoring::PairSave BackgroundSessionTokenStore::saveTokens(const QString& accessToken,
                                                                      const QString& refreshToken) {
  assertMainThread();
  ++m_generation;
  m_access = Token{true, accessToken};
  m_refresh = Token{true, refreshToken};
  queueWrite(
      [accessToken, refreshToken](SessionTokenStoring& store) { return store.saveTokens(accessToken, refreshToken); });
  return std::nullopt;
}

SessionTokenStoring::PairSave BackgroundSessionTokenStore::saveRenewedTokens(const QString& accessToken,
                                                                             const QString& refreshToken,
                                                                             const QString& renewedRefreshToken) {
  assertMainThread();
  ++m_generation;
  m_access = Token{true, accessToken};
  m_refresh = Token{true, refreshToken};
  queueWrite([accessToken, refreshToken, renewedRefreshToken](SessionTokenStoring& store) {
    return store.saveRenewedTokens(accessToken, refreshToken, renewedRefreshToken);
  });
  return std::nullopt;
}

void BackgroundSessionTokenStore::save(Token& token, const QString& value, const QString& kind) {
  assertMainThread();
  ++m_generation;
  token = Token{true, value};
  const bool isAccess = &token == &m_access;
  queueWrite([isAccess, value, kind](SessionTokenStoring& store) -> PairSave {
    const bool saved = isAccess ? store.saveAccessToken(value) : store.saveRefreshToken(value);
    if (saved) return std::nullopt;
    return TokenRefusal{kind};
  });
}

void BackgroundSessionTokenStore::queueWrite(std::function<PairSave(SessionTokenStoring&)> write) {
  std::weak_ptr<bool> alive = m_alive;
  // Nothing waits on the write: its outcome comes back through the failure report alone.
  (void)QtConcurrent::run(static_cast<QThreadPool*>(&m_worker->pool),
                          [store = m_persistentStore, write = std::move(write), alive, report = m_onPersistenceFailed] {
                            const PairSave refused = write(*store);
                            if (!refused || !report || !QCoreApplication::instance()) return;
                            const TokenRefusal refusal = *refused;
                            QMetaObject::invokeMethod(
                                QCoreApplication::instance(),
                                [alive, report, refusal] {
                                  if (!alive.expired()) report(refusal);
                                },
                                Qt::QueuedConnection);
                          });
}

std::optional<QString> BackgroundSessionTokenStore::loadAccessToken() {
  assertMainThread();
  if (!m_access.known) {
    // The keyring may wait for its start or an unlock prompt: the read goes on in the background.
    startPreload();
    return std::nullopt;
  }
  return m_access.value;
}

std::optional<QString> BackgroundSessionTokenStore::loadRefreshToken() {
  assertMainThread();
  if (!m_refresh.known) {
    startPreload();
    return std::nullopt;
  }
  return m_refresh.value;
}

std::optional<SessionTokenStoring::TokenRefusal> BackgroundSessionTokenStore::clear() {
  endInMemory([](SessionTokenStoring& store, const std::optional<QString>& ended) { return store.endSession(ended); });
  return std::nullopt;
}

std::optional<SessionTokenStoring::TokenRefusal> BackgroundSessionTokenStore::endRefusedSession(
    const QString& refusedRefreshToken) {
  endInMemory([refusedRefreshToken](SessionTokenStoring& store, const std::optional<QString>&) {
    return store.endRefusedSession(refusedRefreshToken);
  });
  return std::nullopt;
}

void BackgroundSessionTokenStore::endInMemory(
    std::function<std::optional<TokenRefusal>(SessionTokenStoring&, const std::optional<QString>&)> end) {
  assertMainThread();
  // The session that ends, so that the keyring's items go only while they still hold it.
  const std::optional<QString> ended = m_refresh.known ? m_refresh.value : std::nullopt;
  const bool nothingToEnd = m_refresh.known && !m_refresh.value;
  ++m_generation;
  m_access = Token{true, std::nullopt};
  m_refresh = Token{true, std::nullopt};
  if (nothingToEnd) return;
  // A removal the keyring refuses is reported as a refused save is, once the keyring has answered.
  queueWrite([ended, end = std::move(end)](SessionTokenStoring& store) { return end(store, ended); });
}

QCoro::Task<std::optional<SessionTokenStoring::TokenPair>> BackgroundSessionTokenStore::reloadRenewalOf(
    QString refusedRefreshToken) {
  assertMainThread();
  const quint64 generation = m_generation;
  const std::weak_ptr<bool> alive = m_alive;
  QFuture<std::optional<TokenPair>> reading = QtConcurrent::run(
      static_cast<QThreadPool*>(&m_worker->pool),
      [store = m_persistentStore, refused = std::move(refusedRefreshToken)] { return store->loadRenewalOf(refused); });
  const std::optional<TokenPair> renewed = co_await reading;
  // A save or a clear made meanwhile is newer than what was read.
  if (alive.expired() || generation != m_generation || !renewed) co_return std::nullopt;
  ++m_generation;
  m_access = Token{true, renewed->accessToken};
  m_refresh = Token{true, renewed->refreshToken};
  co_return renewed;
}

QCoro::Task<void> BackgroundSessionTokenStore::preload() {
  assertMainThread();
  const std::shared_ptr<SharedFlight> flight = startPreload();
  if (!flight) co_return;
  SharedFlightAwaiter reading{flight};
  co_await reading;
}

std::shared_ptr<SharedFlight> BackgroundSessionTokenStore::startPreload() {
  if (isLoaded()) return nullptr;
  if (m_preload) return m_preload;
  auto flight = std::make_shared<SharedFlight>();
  m_preload = flight;
  runPreload(this, m_alive, flight);
  return flight;
}

QCoro::Task<void> BackgroundSessionTokenStore::runPreload(BackgroundSessionTokenStore* self, std::weak_ptr<bool> alive,
                                                          std::shared_ptr<SharedFlight> flight) {
  const quint64 generation = self->m_generation;
  // One job: a keyring that asks to be unlocked asks once, and a cancelled prompt is not followed by another.
  QFuture<SessionLoad> reading = QtConcurrent::run(static_cast<QThreadPool*>(&self->m_worker->pool),
                                                   [store = self->m_persistentStore] { return store->loadSession(); });
  const SessionLoad loaded = co_await reading;
  if (alive.expired()) {
    flight->finish(Resumption::queued);
    co_return;
  }
  if (self->m_preload == flight) self->m_preload.reset();
  // A save or a clear made meanwhile is newer than what was read.
  if (generation == self->m_generation) {
    const std::optional<TokenPair>& tokens = loaded.tokens;
    // Half a pair restores nothing.
    if (!self->m_access.known)
      self->m_access = Token{true, tokens ? std::optional<QString>(tokens->accessToken) : std::nullopt};
    if (!self->m_refresh.known)
      self->m_refresh = Token{true, tokens ? std::optional<QString>(tokens->refreshToken) : std::nullopt};
  }
  // The tokens of a session that ended earlier are still in a keyring that would not let them go.
  if (loaded.removalRefused && self->m_onPersistenceFailed) self->m_onPersistenceFailed(*loaded.removalRefused);
  flight->finish(Resumption::queued);
}

}  // namespace vorn
