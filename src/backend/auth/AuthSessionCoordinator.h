#pragma once

#include "backend/APIClient.h"
#include "backend/APIClientTransport.h"
#include "backend/APIEnvironment.h"
#include "backend/auth/SessionTokenStoring.h"
#include "backend/records/AuthRecords.h"
#include "platform/network/HTTPHeaderFields.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The process-wide notice that the back end rejected the session's refresh token and the user has been signed out
// ("VornSessionInvalidated"). The push registration forgets the device when it arrives; the session has already
// been cleared by then. Main thread.
class AuthSessionNotifier final : public QObject {
  Q_OBJECT

 public:
  static constexpr char kSessionInvalidatedNotification[] = "VornSessionInvalidated";
  static constexpr char kReasonKey[] = "reason";

  static AuthSessionNotifier& shared();

 Q_SIGNALS:
  // `reason` is the back end's error code that ended the session.
  void sessionInvalidated(const QString& reason);
  // The keyring refused a token ("access" or "refresh"): the session lives in memory for this run only.
  // `keyringLocked`: the keyring is there but stayed locked (its unlock prompt was cancelled).
  void tokenPersistenceFailed(const QString& tokenKind, bool keyringLocked);
  // The keyring refused to remove the tokens of a session that ended (a sign-out): they stay in it, unused, until a
  // later launch can remove them. `keyringLocked` as above.
  void tokenRemovalFailed(bool keyringLocked);
};

// Where the coordinator reports the failures worth a crash-reporter event. The back-end library knows nothing of
// the reporter: the launch installs one that forwards to the observability facade.
struct AuthSessionFailureReporter {
  // "auth_session_invalidated" with the back end's code.
  std::function<void(const QString& reason)> sessionInvalidated;
  // "auth_token_persistence_failed" with "access" or "refresh".
  std::function<void(const QString& tokenKind)> tokenPersistenceFailed;
};

// The signed-in user's pair of bearer tokens for the whole application, and the only writer of their store. Every
// back-end caller gets its client from authorizedClient(); a client's refresh action comes back here, where one
// renewal at a time is sent and concurrent callers share its outcome. A renewal remembers the token generation it
// started under and drops its answer when the session changed meanwhile (a sign-out or a new sign-in), so a late
// answer can never bring back tokens that were replaced or cleared.
//
// A failed renewal is either a rejection of the session (a refresh-token code, or 401/403, or an authentication
// error: the tokens are wiped) or passing (transport, decoding, rate limiting, other server errors: the tokens are
// kept for a later try). Log lines go to the "auth" category and never hold a token.
//
// Main thread.
class AuthSessionCoordinator final : public AccessTokenProvider {
 public:
  // Sends one renewal request with the refresh token and the extra headers.
  using RefreshExchange = std::function<QCoro::Task<TokenPairResponse>(QString refreshToken, HTTPHeaderFields headers)>;
  // Names this device to the back end during renewal.
  using DeviceLabelProvider = std::function<QCoro::Task<std::optional<QString>>()>;

  static constexpr char kRefreshPath[] = "/v1/auth/refresh";
  static constexpr char kDeviceLabelHeader[] = "X-Device-Label";
  static constexpr char kRefreshReuseDetected[] = "AUTH_REFRESH_REUSE_DETECTED";
  static constexpr char kRefreshInvalid[] = "AUTH_REFRESH_INVALID";
  // A renewal refused with a store shared by other installs: how many times the store is read again for the pair
  // another install renewed the same session into (its write lands a few milliseconds after its answer), and the
  // pause between those reads.
  static constexpr int kRenewalRereads = 5;
  static constexpr double kRenewalRereadPauseSeconds = 0.1;

  AuthSessionCoordinator(APIEnvironment env, std::shared_ptr<SessionTokenStoring> store,
                         RefreshExchange refreshExchange, DeviceLabelProvider deviceLabelProvider,
                         std::shared_ptr<APIClientTransport> transport);
  ~AuthSessionCoordinator() override;
  AuthSessionCoordinator(const AuthSessionCoordinator&) = delete;
  AuthSessionCoordinator& operator=(const AuthSessionCoordinator&) = delete;

  // The process's session: the production back end, defaultTokenStore(), the live renewal exchange and the default
  // device label over the application's URL session. Made on first use.
  static AuthSessionCoordinator& shared();
  // `given`, or the process's session when none is given.
  static AuthSessionCoordinator& orShared(AuthSessionCoordinator* given) { return given ? *given : shared(); }

  // What the launch passes down before shared() is first used: whether this process runs as a test host (its
  // tokens then never reach the keyring) and the reporter of failure events. A test host stays one: a later false
  // does not bring the keyring back.
  static void configureLaunch(bool isRunningTests, AuthSessionFailureReporter reporter);
  // True when the launch said so or the process environment holds "XCTestConfigurationFilePath" or
  // "XCTestBundlePath" (any value).
  static bool isRunningTests();
  // An ephemeral store for a test host, else the cached store over the keyring store. Decided once.
  static const std::shared_ptr<SessionTokenStoring>& defaultTokenStore();

  // A client for the current session: this session's back end and transport, the stored access token and a refresh
  // action that comes back to this session while it exists (VornError::authExpired once it is gone). Throws
  // VornError::notAuthenticated when no access token is stored.
  APIClient authorizedClient();
  // The stored access token (AccessTokenProvider).
  std::optional<QString> accessToken() const override;

  // A new access token. Concurrent callers share one renewal request and its outcome. Throws
  // VornError::authExpired when there is no refresh token or the session changed while the renewal ran,
  // VornError::sessionInvalidated for a refresh-token code, else the renewal's own error (see above).
  QCoro::Task<QString> refreshAccessToken();

  // One renewal of a pair that is not stored (a sign-in's pair whose first use was refused): sent with this
  // session's exchange and device label, the answer returned as it is; the store and a renewal in flight are not
  // touched.
  QCoro::Task<TokenPairResponse> exchangeRefreshToken(QString refreshToken);

  // Saves both tokens of a sign-in or a renewal; a token the store refuses is logged and reported, never thrown.
  void storeTokens(const QString& accessToken, const QString& refreshToken);
  // Signs out: forgets the renewal in flight (its answer will be dropped) and clears the store.
  void clearSession();

  // Paces the reads again of a refused renewal (tests pass a clock of their own).
  void setRenewalRereadSleeper(APIClient::RetrySleeper sleeper) { m_rereadSleeper = std::move(sleeper); }

  SessionTokenStoring& store() const { return *m_store; }
  const APIEnvironment& env() const { return m_env; }
  qint64 tokenGeneration() const { return m_tokenGeneration; }

  // True for the errors that say the session itself is no longer accepted: notAuthenticated, authExpired,
  // sessionInvalidated, and `http` with status 401 or 403.
  static bool isSessionRejection(const std::exception_ptr& error);

  // This computer's default label, as the renewal and the sign-in exchanges send it.
  static QCoro::Task<std::optional<QString>> defaultDeviceLabelProvider();

  // The renewal request of the application: a POST of RefreshBody to "/v1/auth/refresh" on a client with no token
  // and no refresh action (no "Authorization" header; a 401 comes back as an error), answered by a TokenPairResponse.
  // `sleeper` paces the pipeline's retries (tests pass one that does not wait).
  static RefreshExchange liveRefreshExchange(APIEnvironment env, std::shared_ptr<APIClientTransport> transport,
                                             APIClient::RetrySleeper sleeper = &APIClient::retrySleep);

 private:
  struct Renewal;
  static QCoro::Task<void> performRefresh(std::weak_ptr<bool> alive, AuthSessionCoordinator* self,
                                          std::shared_ptr<Renewal> renewal);
  // The error a failed renewal ends in, with its log line, report, clearing and notice.
  std::exception_ptr resolveRefreshFailure(const std::exception_ptr& error, const QString& refusedRefreshToken);

  const APIEnvironment m_env;
  const std::shared_ptr<SessionTokenStoring> m_store;
  const RefreshExchange m_refreshExchange;
  const DeviceLabelProvider m_deviceLabelProvider;
  const std::shared_ptr<APIClientTransport> m_transport;
  std::shared_ptr<Renewal> m_refreshTask;
  APIClient::RetrySleeper m_rereadSleeper = &APIClient::retrySleep;
  qint64 m_tokenGeneration = 0;
  // The clients' refresh actions hold this weakly: a client that outlives its session gets authExpired.
  const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vorn
