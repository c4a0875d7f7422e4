#pragma once

#include "backend/auth/SessionTokenStoring.h"
#include "platform/SharedFlight.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The session's tokens in memory, written to and read from a slow persistent store (the keyring, whose calls can
// wait for an unlock prompt) on a thread of its own, one call at a time in the order they were made, so the main
// thread never waits for the keyring. A save or a clear takes effect in memory at once and answers that it did; a
// write or removal the persistent store then refuses is reported through `onPersistenceFailed` on the main thread
// (the token, whether a locked keyring refused it, and whether it was a removal), once its real outcome is known.
// `preload()` reads the pair in one background call, which every caller that asks meanwhile shares, after which
// every load is answered from memory. A load before that never waits for the keyring: it starts the read and answers
// none for now, and what depends on the account follows when the read has arrived. Main thread.
class BackgroundSessionTokenStore final : public SessionTokenStoring {
 public:
  using PersistenceFailed = std::function<void(const TokenRefusal& refusal)>;

  BackgroundSessionTokenStore(std::shared_ptr<SessionTokenStoring> persistentStore,
                              PersistenceFailed onPersistenceFailed);
  // Gives the queued calls a few seconds to finish; a keyring still waiting for its prompt after that is left to
  // the end of the process.
  ~BackgroundSessionTokenStore() override;

  bool saveAccessToken(const QString& token) override;
  std::optional<QString> loadAccessToken() override;
  bool saveRefreshToken(const QString& token) override;
  std::optional<QString> loadRefreshToken() override;
  // One write of the pair, so the keyring asks once and keeps both or neither; a refusal is reported once, naming
  // the token that was refused. Answers at once that both are kept (in memory).
  PairSave saveTokens(const QString& accessToken, const QString& refreshToken) override;
  // The same for a renewal's pair, which the persistent store keeps only while it holds the renewed session.
  PairSave saveRenewedTokens(const QString& accessToken, const QString& refreshToken,
                             const QString& renewedRefreshToken) override;
  // Ends the session in memory at once; the persistent store is told which one ended (its refresh token, or, before
  // the launch's read has arrived, the one it holds). A session already ended here (a second clear of it) or never
  // signed in tells it nothing: whatever the keyring holds now is another install's.
  std::optional<TokenRefusal> clear() override;
  // As clear(), telling the persistent store that the back end refused the renewal of `refusedRefreshToken`.
  std::optional<TokenRefusal> endRefusedSession(const QString& refusedRefreshToken) override;
  bool isSharedWithOtherInstalls() const override { return m_persistentStore->isSharedWithOtherInstalls(); }
  // One background read of the persistent store; the renewal it finds is the pair in memory from then on, unless a
  // save or a clear came meanwhile (then none).
  QCoro::Task<std::optional<TokenPair>> reloadRenewalOf(QString refusedRefreshToken) override;
  // The pair as one read of the persistent store (one unlock prompt), restored whole or not at all; a removal of an
  // ended session it tried again and had refused is reported as a refused removal is.
  QCoro::Task<void> preload() override;
  // Whether the pair is known in memory (read, saved or cleared).
  bool isLoaded() const { return m_access.known && m_refresh.known; }

  // Blocks until every queued call has run; true when they did within `milliseconds`. For tests and the quit.
  bool waitForPersistentStore(int milliseconds);
  // The worker is an own pool of the process's work (workpools::OwnPool): the end of the process's work
  // (processkeeps::endAllWork) joins it, also after the store has gone with a call still waiting. With this, that end
  // lets the writes queued before reach the keyring for a few seconds, and then has `giveUpOnTheStore` make the
  // persistent store's calls answer (as failures), so that a keyring that never answers holds no quit for longer.
  // Call it as the store is made.
  void endWithTheProcess(std::function<void()> giveUpOnTheStore);

 private:
  struct Worker;
  struct Token {
    bool known = false;
    std::optional<QString> value;
  };
  void save(Token& token, const QString& value, const QString& kind);
  // Queues `write` on the worker; the token it names as refused is reported on the main thread.
  void queueWrite(std::function<PairSave(SessionTokenStoring&)> write);
  // Ends the session in memory and queues `end` for the persistent store, unless nothing was signed in here.
  void endInMemory(std::function<std::optional<TokenRefusal>(SessionTokenStoring&, const std::optional<QString>&)> end);
  // Starts the background read unless one runs or the pair is known; the flight every caller of preload() joins.
  std::shared_ptr<SharedFlight> startPreload();
  static QCoro::Task<void> runPreload(BackgroundSessionTokenStore* self, std::weak_ptr<bool> alive,
                                      std::shared_ptr<SharedFlight> flight);

  std::shared_ptr<SessionTokenStoring> m_persistentStore;
  PersistenceFailed m_onPersistenceFailed;
  // Left to the end of the process when the store goes while a keyring call still waits.
  Worker* m_worker;
  Token m_access;
  Token m_refresh;
  // Moves with every save and clear, so a background read that finishes after one of them changes nothing.
  quint64 m_generation = 0;
  // The background read under way.
  std::shared_ptr<SharedFlight> m_preload;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vorn
