#include "backend/auth/BackgroundSessionTokenStore.h"

#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace vorn {
namespace {

constexpr int kShutdownWaitMilliseconds = 5000;

}  // namespace

BackgroundSessionTokenStore::BackgroundSessionTokenStore(std::shared_ptr<SessionTokenStoring> persistentStore,
                                                         PersistenceFailed onPersistenceFailed)
    : m_persistentStore(std::move(persistentStore)),
      m_onPersistenceFailed(std::move(onPersistenceFailed)),
      m_worker(new QThreadPool) {
  // One thread: the calls reach the keyring in the order they were made, so a clear after a save wins.
  m_worker->setMaxThreadCount(1);
  m_worker->setExpiryTimeout(-1);
}

BackgroundSessionTokenStore::~BackgroundSessionTokenStore() {
  m_alive.reset();
  if (waitForPersistentStore(kShutdownWaitMilliseconds)) delete m_worker;
}

void BackgroundSessionTokenStore::endWithTheProcess() { processkeeps::addPool(*m_worker); }

bool BackgroundSessionTokenStore::waitForPersistentStore(int milliseconds) {
  return m_worker->waitForDone(milliseconds);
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
  (void)QtConcurrent::run(m_worker,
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
  if (!m_access.known) m_access = Token{true, m_persistentStore->loadAccessToken()};
  return m_access.value;
}

std::optional<QString> BackgroundSessionTokenStore::loadRefreshToken() {
  assertMainThread();
  if (!m_refresh.known) m_refresh = Token{true, m_persistentStore->loadRefreshToken()};
  return m_refresh.value;
}

std::optional<SessionTokenStoring::TokenRefusal> BackgroundSessionTokenStore::clear() {
  assertMainThread();
  ++m_generation;
  m_access = Token{true, std::nullopt};
  m_refresh = Token{true, std::nullopt};
  // A removal the keyring refuses is reported as a refused save is, once the keyring has answered.
  queueWrite([](SessionTokenStoring& store) { return store.clear(); });
  return std::nullopt;
}

QCoro::Task<void> BackgroundSessionTokenStore::preload() {
  assertMainThread();
  if (m_access.known && m_refresh.known) co_return;
  const quint64 generation = m_generation;
  std::weak_ptr<bool> alive = m_alive;
  // One job: a keyring that asks to be unlocked asks once, and a cancelled prompt is not followed by another.
  QFuture<std::optional<TokenPair>> reading =
      QtConcurrent::run(m_worker, [store = m_persistentStore] { return store->loadTokens(); });
  const std::optional<TokenPair> tokens = co_await reading;
  // A save or a clear made meanwhile is newer than what was read.
  if (alive.expired() || generation != m_generation) co_return;
  // Half a pair restores nothing.
  if (!m_access.known) m_access = Token{true, tokens ? std::optional<QString>(tokens->accessToken) : std::nullopt};
  if (!m_refresh.known) m_refresh = Token{true, tokens ? std::optional<QString>(tokens->refreshToken) : std::nullopt};
}

}  // namespace vorn
