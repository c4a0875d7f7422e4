#include "backend/auth/AuthSessionCoordinator.h"

#include "backend/DeviceLabel.h"
#include "backend/VornError.h"
#include "backend/auth/BackgroundSessionTokenStore.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "backend/auth/KeychainSessionTokenStore.h"
#include "platform/CancellationToken.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SecretStore.h"
#include "platform/SharedFlight.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

#include <qcoro/qcorofuture.h>

#include <coroutine>
#include <utility>

namespace vorn {

// One renewal in flight; its new access token or its failure reaches every caller that waits for it. Each waiter
// resumes from the event loop, never from inside the renewal's own frame.
struct AuthSessionCoordinator::Renewal : SharedValueFlight<QString> {
  qint64 generation = 0;
  CancellationToken cancel;
};

namespace {

bool s_launchSaysTests = false;
AuthSessionFailureReporter& reporter() {
  static AuthSessionFailureReporter installed;
  return installed;
}

// The refresh-token code of a `http` error, if it carries one of the two that end the session.
std::optional<std::pair<QString, std::optional<ErrorResponseBody>>> refreshRejection(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    if (vornError.kind() != VornError::Kind::http || !vornError.body()) return std::nullopt;
    const QString& code = vornError.body()->error.code;
    if (code == QLatin1String(AuthSessionCoordinator::kRefreshReuseDetected) ||
        code == QLatin1String(AuthSessionCoordinator::kRefreshInvalid)) {
      return std::make_pair(code, vornError.body());
    }
  } catch (...) {
  }
  return std::nullopt;
}

// A token the keyring refused: logged, reported and announced, so the person hears that the sign-in will not last,
// or, for a removal, that the keyring still holds the ended session's tokens.
void reportTokenPersistenceFailure(const SessionTokenStoring::TokenRefusal& refusal) {
  const QString& tokenKind = refusal.tokenKind;
  if (refusal.removal) {
    qCCritical(logAuth).noquote() << (refusal.keyringLocked
                                          ? QStringLiteral("Token removal failed: the keyring is locked")
                                          : QStringLiteral("Token removal failed"));
    Q_EMIT AuthSessionNotifier::shared().tokenRemovalFailed(refusal.keyringLocked);
    return;
  }
  qCCritical(logAuth).noquote() << (tokenKind == QLatin1String("access")
                                        ? QStringLiteral("Access token persistence failed")
                                        : QStringLiteral("Refresh token persistence failed"));
  if (reporter().tokenPersistenceFailed) reporter().tokenPersistenceFailed(tokenKind);
  Q_EMIT AuthSessionNotifier::shared().tokenPersistenceFailed(tokenKind, refusal.keyringLocked);
}

// Clears the store; a removal it refuses is told as a refused save is.
void clearTokens(SessionTokenStoring& store) {
  if (const std::optional<SessionTokenStoring::TokenRefusal> refused = store.clear())
    reportTokenPersistenceFailure(*refused);
}

// Ends the session whose renewal was refused; a refused removal is told as clearTokens tells it.
void endRefusedTokens(SessionTokenStoring& store, const QString& refusedRefreshToken) {
  if (const std::optional<SessionTokenStoring::TokenRefusal> refused = store.endRefusedSession(refusedRefreshToken))
    reportTokenPersistenceFailure(*refused);
}

}  // namespace

QCoro::Task<std::optional<QString>> AuthSessionCoordinator::defaultDeviceLabelProvider() {
  QFuture<QString> label = defaultDeviceLabel();
  const QString value = co_await label;
  co_return value;
}

QCoro::Task<TokenPairResponse> AuthSessionCoordinator::exchangeRefreshToken(QString refreshToken) {
  // The exchange and the label provider are copied: the answer may arrive after this session is gone.
  const RefreshExchange exchange = m_refreshExchange;
  QCoro::Task<std::optional<QString>> labelling = m_deviceLabelProvider();
  const std::optional<QString> label = sanitizeDeviceLabel(co_await labelling);
  HTTPHeaderFields headers;
  if (label) headers.set(kDeviceLabelHeader, label->toUtf8());
  QCoro::Task<TokenPairResponse> sent = exchange(std::move(refreshToken), headers);
  co_return co_await sent;
}

AuthSessionNotifier& AuthSessionNotifier::shared() {
  static AuthSessionNotifier notifier;
  return notifier;
}

AuthSessionCoordinator::AuthSessionCoordinator(APIEnvironment env, std::shared_ptr<SessionTokenStoring> store,
                                               RefreshExchange refreshExchange,
                                               DeviceLabelProvider deviceLabelProvider,
                                               std::shared_ptr<APIClientTransport> transport)
    : m_env(std::move(env)),
      m_store(std::move(store)),
      m_refreshExchange(std::move(refreshExchange)),
      m_deviceLabelProvider(std::move(deviceLabelProvider)),
      m_transport(std::move(transport)) {}

// A renewal still running holds what it needs itself; it is not cancelled here.
AuthSessionCoordinator::~AuthSessionCoordinator() = default;

AuthSessionCoordinator& AuthSessionCoordinator::shared() {
  assertMainThread();
  static AuthSessionCoordinator session(
      APIEnvironment::production(), defaultTokenStore(),
      liveRefreshExchange(APIEnvironment::production(), URLSessionTransport::shared()), &defaultDeviceLabelProvider,
      URLSessionTransport::shared());
  return session;
}

void AuthSessionCoordinator::configureLaunch(bool isRunningTests, AuthSessionFailureReporter installed) {
  assertMainThread();
  s_launchSaysTests = s_launchSaysTests || isRunningTests;
  reporter() = std::move(installed);
}

bool AuthSessionCoordinator::isRunningTests() {
  return s_launchSaysTests || qEnvironmentVariableIsSet("XCTestConfigurationFilePath") ||
         qEnvironmentVariableIsSet("XCTestBundlePath");
}

const std::shared_ptr<SessionTokenStoring>& AuthSessionCoordinator::defaultTokenStore() {
  static const std::shared_ptr<SessionTokenStoring> store = []() -> std::shared_ptr<SessionTokenStoring> {
    if (isRunningTests()) return std::make_shared<EphemeralSessionTokenStore>();
    auto background = std::make_shared<BackgroundSessionTokenStore>(KeychainSessionTokenStore::shared(),
                                                                    &reportTokenPersistenceFailure);
    background->endWithTheProcess([] { KeychainSecretStore::shared()->abandonWaits(); });
    return background;
  }();
  return store;
}

std::optional<QString> AuthSessionCoordinator::accessToken() const {
  assertMainThread();
  return m_store->loadAccessToken();
}

APIClient AuthSessionCoordinator::authorizedClient() {
  assertMainThread();
  std::optional<QString> token = m_store->loadAccessToken();
  if (!token) throw VornError::notAuthenticated();
  const std::weak_ptr<bool> alive = m_alive;
  auto refresh = [alive, self = this]() -> QCoro::Task<QString> {
    if (alive.expired()) throw VornError::authExpired();
    return self->refreshAccessToken();
  };
  return APIClient(m_env, std::move(token), m_transport, std::move(refresh));
}

QCoro::Task<QString> AuthSessionCoordinator::refreshAccessToken() {
  assertMainThread();
  // The awaiters are named: GCC 12 can destroy a temporary of a co_await expression twice when it suspends.
  if (std::shared_ptr<Renewal> running = m_refreshTask) {
    SharedValueFlightAwaiter<QString> joining{running};
    const QString token = co_await joining;
    co_return token;
  }
  auto renewal = std::make_shared<Renewal>();
  renewal->generation = m_tokenGeneration;
  m_refreshTask = renewal;
  const std::weak_ptr<bool> alive = m_alive;
  performRefresh(alive, this, renewal);
  std::exception_ptr failure;
  QString token;
  try {
    SharedValueFlightAwaiter<QString> waiting{renewal};
    token = co_await waiting;
  } catch (...) {
    failure = std::current_exception();
  }
  // The starter forgets the renewal, unless a sign-out already did and perhaps another one started.
  if (!alive.expired() && m_refreshTask == renewal) m_refreshTask.reset();
  if (failure) std::rethrow_exception(failure);
  co_return token;
}

QCoro::Task<void> AuthSessionCoordinator::performRefresh(std::weak_ptr<bool> alive, AuthSessionCoordinator* self,
                                                         std::shared_ptr<Renewal> renewal) {
  // The session outlives its renewals in the application (it is process-wide); a test's session that goes first
  // leaves its renewal to fail as expired.
  auto gone = [&alive] { return alive.expired(); };
  auto changed = [&] { return gone() || renewal->cancel.isCancelled() || self->m_tokenGeneration != renewal->generation; };
  try {
    // A renewal asked for while the launch still reads the keyring waits for that read, rather than take the
    // session for absent.
    {
      QCoro::Task<void> reading = self->m_store->preload();
      co_await reading;
    }
    if (changed()) throw VornError::authExpired();
    const std::optional<QString> refreshToken = self->m_store->loadRefreshToken();
    if (!refreshToken) {
      clearTokens(*self->m_store);
      throw VornError::authExpired();
    }
    QCoro::Task<std::optional<QString>> labelling = self->m_deviceLabelProvider();
    const std::optional<QString> label = sanitizeDeviceLabel(co_await labelling);
    if (gone()) throw VornError::authExpired();
    HTTPHeaderFields headers;
    if (label) headers.set(kDeviceLabelHeader, label->toUtf8());
    std::optional<TokenPairResponse> pair;
    std::exception_ptr failure;
    try {
      QCoro::Task<TokenPairResponse> exchange = self->m_refreshExchange(*refreshToken, headers);
      pair = co_await exchange;
    } catch (...) {
      failure = std::current_exception();
    }
    // The answer belongs to tokens that have since been replaced or cleared: dropped without a trace.
    if (changed()) throw VornError::authExpired();
    // Another install of the account on the same keyring may have renewed the same token a moment before, which
    // spent it: its pair, once it lands in the keyring, is this session's too.
    if (failure && (refreshRejection(failure) || isSessionRejection(failure)) &&
        self->m_store->isSharedWithOtherInstalls()) {
      const APIClient::RetrySleeper pause = self->m_rereadSleeper;
      for (int read = 0; read < kRenewalRereads; ++read) {
        if (read > 0) {
          bool paused = true;
          try {
            QCoro::Task<void> pausing = pause(kRenewalRereadPauseSeconds, renewal->cancel);
            co_await pausing;
          } catch (...) {
            // Cancelled by a sign-out: the session changed.
            paused = false;
          }
          if (!paused) throw VornError::authExpired();
        }
        if (changed()) throw VornError::authExpired();
        QCoro::Task<std::optional<SessionTokenStoring::TokenPair>> reading =
            self->m_store->reloadRenewalOf(*refreshToken);
        const std::optional<SessionTokenStoring::TokenPair> renewed = co_await reading;
        if (changed()) throw VornError::authExpired();
        if (renewed) {
          ++self->m_tokenGeneration;
          qCInfo(logAuth).noquote() << QStringLiteral(
              "Renewal refused after another install renewed the session; continuing with its pair");
          renewal->succeed(renewed->accessToken, Resumption::queued);
          co_return;
        }
      }
    }
    if (failure) std::rethrow_exception(self->resolveRefreshFailure(failure, *refreshToken));
    // A renewal, not a sign-in: the keyring shared with other installs keeps it only while it holds this session.
    ++self->m_tokenGeneration;
    if (const SessionTokenStoring::PairSave refused =
            self->m_store->saveRenewedTokens(pair->accessToken, pair->refreshToken, *refreshToken))
      reportTokenPersistenceFailure(*refused);
    qCInfo(logAuth).noquote() << QStringLiteral("Token refreshed successfully");
    renewal->succeed(pair->accessToken, Resumption::queued);
  } catch (...) {
    renewal->fail(std::current_exception(), Resumption::queued);
  }
}

std::exception_ptr AuthSessionCoordinator::resolveRefreshFailure(const std::exception_ptr& error,
                                                                 const QString& refusedRefreshToken) {
  if (const auto rejection = refreshRejection(error)) {
    const QString& code = rejection->first;
    qCCritical(logAuth).noquote() << QStringLiteral("Refresh rejected, forcing logout: %1").arg(code);
    if (reporter().sessionInvalidated) reporter().sessionInvalidated(code);
    endRefusedTokens(*m_store, refusedRefreshToken);
    Q_EMIT AuthSessionNotifier::shared().sessionInvalidated(code);
    return std::make_exception_ptr(VornError::sessionInvalidated(code, rejection->second));
  }
  if (isSessionRejection(error)) {
    qCCritical(logAuth).noquote() << QStringLiteral("Token refresh rejected: %1").arg(describeError(error));
    endRefusedTokens(*m_store, refusedRefreshToken);
    return std::make_exception_ptr(VornError::authExpired());
  }
  qCInfo(logAuth).noquote() << QStringLiteral("Token refresh failed transiently, keeping stored session: %1")
                                   .arg(describeError(error));
  return error;
}

void AuthSessionCoordinator::storeTokens(const QString& accessToken, const QString& refreshToken) {
  assertMainThread();
  // First, so that a renewal already in flight drops its answer.
  ++m_tokenGeneration;
  // The application's store answers at once and reports a refusal itself when the keyring has answered.
  // As one pair: the keyring is asked once per sign-in and keeps both tokens or neither.
  if (const SessionTokenStoring::PairSave refused = m_store->saveTokens(accessToken, refreshToken))
    reportTokenPersistenceFailure(*refused);
}

void AuthSessionCoordinator::clearSession() {
  assertMainThread();
  ++m_tokenGeneration;
  if (const std::shared_ptr<Renewal> running = std::exchange(m_refreshTask, nullptr)) running->cancel.cancel();
  clearTokens(*m_store);
}

bool AuthSessionCoordinator::isSessionRejection(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    switch (vornError.kind()) {
      case VornError::Kind::notAuthenticated:
      case VornError::Kind::authExpired:
      case VornError::Kind::sessionInvalidated:
        return true;
      case VornError::Kind::http:
        return vornError.statusCode() == 401 || vornError.statusCode() == 403;
      default:
        return false;
    }
  } catch (...) {
  }
  return false;
}

AuthSessionCoordinator::RefreshExchange AuthSessionCoordinator::liveRefreshExchange(
    APIEnvironment env, std::shared_ptr<APIClientTransport> transport, APIClient::RetrySleeper sleeper) {
  return [env = std::move(env), transport = std::move(transport), sleeper = std::move(sleeper)](
             QString refreshToken, HTTPHeaderFields headers) -> QCoro::Task<TokenPairResponse> {
    APIClient client(env, std::nullopt, transport);
    client.sleep = sleeper;
    return client.post<TokenPairResponse>(QLatin1String(kRefreshPath), RefreshBody{std::move(refreshToken)}, headers);
  };
}

}  // namespace vorn
