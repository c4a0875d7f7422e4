#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

// What the push registration needs of the desktop: permission to show notifications, registration for remote
// notifications (whose outcome comes back through onDeviceToken or onRegistrationFailed, installed by the
// application delegate), bringing the application to the front for a clicked notification, and opening an
// announcement's link. Main thread.
class RemoteNotificationCenter {
 public:
  struct Authorization {
    bool granted = false;
    // The request itself failed.
    std::optional<QString> error;
  };

  virtual ~RemoteNotificationCenter() = default;

  // Asks for alerts, badges and sounds.
  virtual QCoro::Task<Authorization> requestAuthorization() = 0;
  // Starts the registration; the outcome arrives later through one of the two callbacks.
  virtual void registerForRemoteNotifications() = 0;
  virtual void activateApplication() = 0;
  // Opens `url` in the default browser. Only web links (http and https) are opened: a notification's link comes from
  // outside, and another scheme could start any program the desktop associates with it. False when refused.
  virtual bool openLink(const QUrl& url) = 0;

  // The device token bytes the push service hands out.
  std::function<void(const QByteArray& deviceToken)> onDeviceToken;
  std::function<void(const QString& error)> onRegistrationFailed;

  // True for the links openLink() accepts.
  static bool isOpenableLink(const QUrl& url);
};

// The desktop's notification centre on Linux. Showing notifications needs no permission here, but there is no
// remote push service: every registration is reported as unavailable (asynchronously, as a real one answers), so
// no device token ever arrives.
class DesktopRemoteNotificationCenter final : public RemoteNotificationCenter {
 public:
  QCoro::Task<Authorization> requestAuthorization() override;
  void registerForRemoteNotifications() override;
  void activateApplication() override;
  bool openLink(const QUrl& url) override;
};

}  // namespace vorn
