#pragma once

#include "backend/push/PushNotificationPayload.h"
#include "platform/RemoteNotificationCenter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

class AuthSessionCoordinator;

// Connects the application to remote push notifications and to the back end's device registry: asks for permission
// at launch, turns the device token into the text the back end keeps, registers the device while someone is signed
// in (POST "/v1/devices") and unregisters it at sign-out or when the session is invalidated (DELETE
// "/v1/devices/<id>"), shows notifications that arrive in front as a banner with sound, and hands clicked ones to
// the tap handler the application state installs. The registration is remembered in two settings written and
// removed together: "push.registeredDeviceId" and "push.lastRegisteredToken" (the environment, ":", the token).
// Driven by the application delegate (start, device tokens) and the session flows (registerIfNeeded after a
// sign-in, unregisterDevice first thing at sign-out). Main thread.
class PushNotificationService final : public QObject {
  Q_OBJECT

 public:
  static constexpr char kRegisteredDeviceIdKey[] = "push.registeredDeviceId";
  static constexpr char kLastRegisteredTokenKey[] = "push.lastRegisteredToken";
  static constexpr char kDevicesPath[] = "/v1/devices";

  enum class Presentation { banner = 1, sound = 2, badge = 4, list = 8 };
  Q_DECLARE_FLAGS(PresentationOptions, Presentation)

  // The process's service: the desktop's notification centre, the application's settings and the shared session.
  static PushNotificationService& shared();

  // `defaults` and `coordinator` are borrowed and must outlive the service.
  PushNotificationService(std::shared_ptr<RemoteNotificationCenter> center, QSettings* defaults,
                          AuthSessionCoordinator& coordinator, QObject* parent = nullptr);
  ~PushNotificationService() override;

  // Follows session invalidations and asks for permission; once granted, the centre registers for remote
  // notifications. Later calls do nothing.
  void start();
  // Keeps the token's text for this run (replacing an earlier one) and registers when needed.
  void handleDeviceToken(const QByteArray& deviceToken);
  // Starts a registration when a token is known, someone is signed in, the build names its push environment and the
  // stored registration is not this one. Returns at once.
  void registerIfNeeded();
  // Forgets the stored registration at once and, when there was one, deletes it on the back end with a client of the
  // session as it is now: sign-out clears the tokens right after this call, and the deletion must still go out.
  void unregisterDevice();

  // A notification arriving while the application is in front: always a banner with sound.
  void willPresentNotification(std::function<void(PresentationOptions)> completion);
  // A clicked notification: its payload, if it has one, goes to the tap handler with the application brought to the
  // front; `completion` is called once either way.
  void didReceiveNotificationResponse(const QVariantMap& userInfo, std::function<void()> completion);
  // Opens an announcement's link when it is a web link; false otherwise.
  bool openAnnouncementLink(const PushNotificationPayload& payload);

  std::function<void(const PushNotificationPayload&)> tapHandler;
  const std::optional<QString>& currentDeviceToken() const { return m_currentDeviceToken; }
  RemoteNotificationCenter& center() const { return *m_center; }
  bool isStarted() const { return m_started; }

  // Two lower-case hexadecimal digits a byte, no separators.
  static QString tokenText(const QByteArray& deviceToken);

 Q_SIGNALS:
  // A registration or deletion started here has ended, whatever its outcome.
  void backgroundWorkFinished();

 private:
  std::shared_ptr<RemoteNotificationCenter> m_center;
  QSettings* m_defaults;
  AuthSessionCoordinator& m_coordinator;
  std::optional<QString> m_currentDeviceToken;
  bool m_started = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PushNotificationService::PresentationOptions)

}  // namespace vorn
