/*
 * Asks the desktop's file manager over the session bus to show a local bundle, and opens its
 * parent folder if there is no bus or the call fails.
 */
#include "projects/ProjectBundleReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace vorn {

namespace {

void openContainingFolder(const QUrl& bundleURL) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(bundleURL.toLocalFile()).absolutePath()));
}

}  // namespace

void revealProjectBundle(const QUrl& bundleURL) {
  // Both ways need a local path, so any other URL is ignored.
  if (!bundleURL.isLocalFile()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openContainingFolder(bundleURL);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{bundleURL.toString(QUrl::FullyEncoded)} << QString();
  // The answer comes later, so a slow or absent file manager never holds the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [bundleURL](QDBusPendingCallWatcher* done) {
    // The watcher has no parent, so it frees itself here. The URL was captured by value because
    // revealProjectBundle has long returned.
    done->deleteLater();
    if (done->isError()) openContainingFolder(bundleURL);
  });
}

}  // namespace vorn
