/*
 * Answers notification requests locally: permission is granted at once, while registration ends in
 * a queued failure callback.
 */
#include "platform/RemoteNotificationCenter.h"

#include "platform/MainThread.h"
#include "platform/SystemBrowser.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace vorn {

bool RemoteNotificationCenter::isOpenableLink(const QUrl& url) { return isWebLink(url); }

QCoro::Task<RemoteNotificationCenter::Authorization> DesktopRemoteNotificationCenter::requestAuthorization() {
  assertMainThread();
  co_return Authorization{true, std::nullopt};
}

void DesktopRemoteNotificationCenter::registerForRemoteNotifications() {
  assertMainThread();
  // Queued so that the callback runs from the event loop, after this method has returned to its
  // caller.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this] {
        // Tested when the queued call runs, so a handler installed after registering is still
        // told.
        if (onRegistrationFailed) onRegistrationFailed(QStringLiteral("Remote notifications are not available on this platform"));
      },
      Qt::QueuedConnection);
}

void DesktopRemoteNotificationCenter::activateApplication() {
  assertMainThread();
  QWidget* window = QApplication::activeWindow();
  if (!window) {
    // No window is active while another program has the focus; the first visible top-level window
    // then stands in.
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

bool DesktopRemoteNotificationCenter::openLink(const QUrl& url) { return openInSystemBrowser(url); }

}  // namespace vorn
