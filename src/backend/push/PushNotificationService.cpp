/*
 * Keeps this device's push registration in step with the signed-in session and passes clicked
 * notifications to the application. After start(), a granted permission makes the centre register;
 * a device token given to handleDeviceToken() is posted to the back end unless the settings
 * already show that registration. unregisterDevice() undoes this, also when the session is
 * invalidated. Permission and network work runs in detached coroutines that hold the service by
 * QPointer, as it may be destroyed while they wait.
 */
#include "backend/push/PushNotificationService.h"

#include "backend/APIClient.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/records/DeviceRecords.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

namespace vorn {
namespace {

// Nobody is signed in, or the session has just ended: expected, and not worth a log line.
bool isQuietFailure(const std::exception_ptr& error) {
  // An exception_ptr can only be inspected by rethrowing it. It must not be null, which holds
  // because the callers pass it from inside a catch.
  try {
    std::rethrow_exception(error);
  } catch (const VornError& vornError) {
    return vornError.kind() == VornError::Kind::notAuthenticated || vornError.kind() == VornError::Kind::authExpired;
  } catch (...) {
  }
  return false;
}

void logFailure(const QString& message, const std::exception_ptr& error) {
  if (isQuietFailure(error)) return;
  logNonFatal(logNetwork(), message, describeError(error));
}

QCoro::Task<void> requestPermission(QPointer<PushNotificationService> service) {
  if (!service) co_return;
  QCoro::Task<RemoteNotificationCenter::Authorization> asking = service->center().requestAuthorization();
  const RemoteNotificationCenter::Authorization answer = co_await asking;
  if (!service) co_return;
  if (answer.error) {
    logNonFatal(logNetwork(), QStringLiteral("Push authorization request failed"), *answer.error);
  } else if (answer.granted) {
    service->center().registerForRemoteNotifications();
  } else {
    qCInfo(logNetwork).noquote() << QStringLiteral("Push authorization denied by user");
  }
}

QCoro::Task<void> sendRegistration(QPointer<PushNotificationService> service, AuthSessionCoordinator* coordinator,
                                   QSettings* defaults, RegisterDeviceBody body, QString signature) {
  try {
    if (!coordinator->accessToken()) throw VornError::notAuthenticated();
    const APIClient client = coordinator->authorizedClient();
    QCoro::Task<DeviceDTO> request = client.post<DeviceDTO>(QLatin1String(PushNotificationService::kDevicesPath), body);
    const DeviceDTO device = co_await request;
    // The settings are touched only while the service lives, and only once the back end has
    // answered: a failed attempt must not pass for a registration, or registerIfNeeded() would not
    // try again.
    if (service) {
      defaults->setValue(QLatin1String(PushNotificationService::kLastRegisteredTokenKey), signature);
      defaults->setValue(QLatin1String(PushNotificationService::kRegisteredDeviceIdKey), device.id);
      defaults->sync();
    }
    qCInfo(logNetwork).noquote() << QStringLiteral("Registered push device");
  } catch (...) {
    logFailure(QStringLiteral("Device registration failed"), std::current_exception());
  }
  // Sent after success and failure alike. A failure before the first suspension sends it while
  // registerIfNeeded() is still running.
  if (service) Q_EMIT service->backgroundWorkFinished();
}

QCoro::Task<void> sendDeregistration(QPointer<PushNotificationService> service, APIClient client, QString deviceID) {
  try {
    QCoro::Task<void> request =
        client.deleteResource(QLatin1String(PushNotificationService::kDevicesPath) + QLatin1Char('/') +
                              APIClient::pathSegment(deviceID));
    co_await request;
  } catch (...) {
    // Nothing is retried and nothing goes back into the settings: the local registration is already gone.
    logFailure(QStringLiteral("Device deregistration failed"), std::current_exception());
  }
  if (service) Q_EMIT service->backgroundWorkFinished();
}

}  // namespace

PushNotificationService& PushNotificationService::shared() {
  assertMainThread();
  // The settings and the service are children of the application object. It must exist, with the
  // names QSettings relies on already set, before the first call, and the returned reference is
  // good only while it lives.
  static PushNotificationService* const service = new PushNotificationService(
      std::make_shared<DesktopRemoteNotificationCenter>(), new QSettings(QCoreApplication::instance()),
      AuthSessionCoordinator::shared(), QCoreApplication::instance());
  return *service;
}

// The settings and the coordinator are not owned and must outlive the service.
PushNotificationService::PushNotificationService(std::shared_ptr<RemoteNotificationCenter> center,
                                                 QSettings* defaults, AuthSessionCoordinator& coordinator,
                                                 QObject* parent)
    : QObject(parent), m_center(std::move(center)), m_defaults(defaults), m_coordinator(coordinator) {}

PushNotificationService::~PushNotificationService() = default;

QString PushNotificationService::tokenText(const QByteArray& deviceToken) {
  // Lower-case hex, two digits a byte: the bytes 0A FF give "0aff".
  return QString::fromLatin1(deviceToken.toHex());
}

void PushNotificationService::start() {
  assertMainThread();
  // A second connection would run unregisterDevice() twice for one invalidated session.
  if (m_started) return;
  m_started = true;
  connect(&AuthSessionNotifier::shared(), &AuthSessionNotifier::sessionInvalidated, this,
          [this] { unregisterDevice(); });
  requestPermission(QPointer<PushNotificationService>(this));
}

void PushNotificationService::handleDeviceToken(const QByteArray& deviceToken) {
  assertMainThread();
  // Kept even when nobody is signed in, so that registerIfNeeded() can use it after a sign-in.
  m_currentDeviceToken = tokenText(deviceToken);
  registerIfNeeded();
}

void PushNotificationService::registerIfNeeded() {
  assertMainThread();
  if (!m_currentDeviceToken || m_currentDeviceToken->isEmpty()) return;
  if (!m_coordinator.accessToken()) return;
  const std::optional<APNSEnvironment> environment = currentAPNSEnvironment();
  if (!environment) {
    qCInfo(logNetwork).noquote()
        << QStringLiteral("Push registration skipped: the build names no VornAPNSEnvironment");
    return;
  }
  // The environment is part of the signature, so the same token under another one registers again.
  // The account is not, so unregisterDevice() has to clear the signature, or the next account's
  // registration would be skipped.
  const QString signature =
      JsonEnumTraits<APNSEnvironment>::toText(*environment) + QLatin1Char(':') + *m_currentDeviceToken;
  const QString storedSignature = m_defaults->value(QLatin1String(kLastRegisteredTokenKey)).toString();
  const QString storedID = m_defaults->value(QLatin1String(kRegisteredDeviceIdKey)).toString();
  // A matching signature alone is not enough: without the stored identifier unregisterDevice()
  // could not name the device to the back end.
  if (storedSignature == signature && !storedID.isEmpty()) return;
  const QString version = QCoreApplication::applicationVersion();
  RegisterDeviceBody body;
  body.apnsToken = *m_currentDeviceToken;
  body.apnsEnvironment = *environment;
  if (!version.isEmpty()) body.appVersion = version;
  sendRegistration(QPointer<PushNotificationService>(this), &m_coordinator, m_defaults, std::move(body), signature);
}

void PushNotificationService::unregisterDevice() {
  assertMainThread();
  // Read before the keys are removed. They go before the request is sent, so its failure cannot
  // keep the next registerIfNeeded() from registering anew.
  const QString deviceID = m_defaults->value(QLatin1String(kRegisteredDeviceIdKey)).toString();
  m_defaults->remove(QLatin1String(kRegisteredDeviceIdKey));
  m_defaults->remove(QLatin1String(kLastRegisteredTokenKey));
  m_defaults->sync();
  if (deviceID.isEmpty()) return;
  std::optional<APIClient> client;
  try {
    // Throws once nobody is signed in, so a sign-out has to call this method before its tokens go
    // if the back end is to hear of it.
    client = m_coordinator.authorizedClient();
  } catch (...) {
    // Nobody is signed in any more (an invalidated session is already cleared): only the local keys go.
    logFailure(QStringLiteral("Device deregistration failed"), std::current_exception());
    return;
  }
  sendDeregistration(QPointer<PushNotificationService>(this), std::move(*client), deviceID);
}

void PushNotificationService::willPresentNotification(std::function<void(PresentationOptions)> completion) {
  // Answers from the event loop, after this method has returned. If the service is destroyed
  // first, Qt drops the call.
  QMetaObject::invokeMethod(
      this, [completion = std::move(completion)] { completion(Presentation::banner | Presentation::sound); },
      Qt::QueuedConnection);
}

void PushNotificationService::didReceiveNotificationResponse(const QVariantMap& userInfo,
                                                             std::function<void()> completion) {
  const std::optional<PushNotificationPayload> payload = PushNotificationPayload::fromUserInfo(userInfo);
  QMetaObject::invokeMethod(
      this,
      [this, payload, completion = std::move(completion)] {
        // An unusable payload opens nothing, yet completion still runs. The application comes
        // forward before tapHandler acts; tapHandler may be unset, but completion must be
        // callable.
        if (payload) {
          m_center->activateApplication();
          if (tapHandler) tapHandler(*payload);
        }
        completion();
      },
      Qt::QueuedConnection);
}

bool PushNotificationService::openAnnouncementLink(const PushNotificationPayload& payload) {
  assertMainThread();
  // fromUserInfo() only checks that the link parses, so whether it may be opened is decided here.
  if (!payload.url || !RemoteNotificationCenter::isOpenableLink(*payload.url)) return false;
  return m_center->openLink(*payload.url);
}

}  // namespace vorn
