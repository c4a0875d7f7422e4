#include "platform/RemoteNotificationCenter.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QWidget>

namespace vorn {

bool RemoteNotificationCenter::isOpenableLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<RemoteNotificationCenter::Authorization> DesktopRemoteNotificationCenter::requestAuthorization() {
  assertMainThread();
  co_return Authorization{true, std::nullopt};
}

void DesktopRemoteNotificationCenter::registerForRemoteNotifications() {
  assertMainThread();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this] {
        if (onRegistrationFailed) onRegistrationFailed(QStringLiteral("Remote notifications are not available on this platform"));
      },
      Qt::QueuedConnection);
}

void DesktopRemoteNotificationCenter::activateApplication() {
  assertMainThread();
  QWidget* window = QApplication::activeWindow();
  if (!window) {
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
      if (candidate->isVisible() && candidate->isWindow()) {
        window = candidate;
        break;
      }
    }
  }
  if (!window) return;
  window->raise();
  window->activateWindow();
}

bool DesktopRemoteNotificationCenter::openLink(const QUrl& url) {
  assertMainThread();
  if (!isOpenableLink(url)) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace vorn
