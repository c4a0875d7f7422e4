/*
 * Asks the desktop over D-Bus to show a file, and falls back to opening its folder: at once when
 * the bus is not connected, or later when the asynchronous call ends in an error.
 */
#include "platform/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace vorn {

namespace {

void openContainingFolder(const QUrl& file) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

}  // namespace

void revealInFileManager(const QUrl& file) { revealInFileManager(file, QDBusConnection::sessionBus()); }

void revealInFileManager(const QUrl& file, const QDBusConnection& bus) {
  if (!file.isLocalFile()) return;
  if (!bus.isConnected()) {
    openContainingFolder(file);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes an array of URI strings and then a startup id string, so both arguments are
  // sent even for one file.
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  // The answer comes later, so a slow or absent file manager never holds the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  // The watcher deletes itself once finished. The URL is captured by copy because the caller's
  // reference may be gone by then.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [file](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (done->isError()) openContainingFolder(file);
  });
}

}  // namespace vorn
