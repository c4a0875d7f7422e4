/*
 * Turns Library failures into in-app notifications through two callbacks, which the constructor
 * installs and the destructor replaces with empty ones. Both callbacks watch the center through a
 * QPointer, so a failure reported after the center has gone is dropped.
 */
#include "app/LibraryFileNotices.h"

#include "app/AppNotificationCenter.h"
#include "library/views/LibraryItemViewSupport.h"
#include "storage/LibrarySnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

namespace vorn {

AppNotification LibraryFileNotices::unreadableNotification(const QString& keptAt) {
  AppNotification notification(QString::fromLatin1(kUnreadableNotificationID));
  notification.kind = AppNotification::Kind::warning;
  notification.title = QStringLiteral("The Library could not be read");
  // Qt paths use forward slashes; on Windows "C:/Data/old" is shown as "C:\Data\old".
  notification.message = QStringLiteral("The Library opened empty. The old library file was kept at %1.")
                             .arg(QDir::toNativeSeparators(keptAt));
  notification.priority = AppNotification::Priority::high;
  notification.dismissal = AppNotification::Dismissal::persistent();
  return notification;
}

AppNotification LibraryFileNotices::fileActionFailedNotification(const QString& message) {
  AppNotification notification(QString::fromLatin1(kFileActionFailedNotificationID));
  notification.kind = AppNotification::Kind::error;
  notification.message = message;
  return notification;
}

LibraryFileNotices::LibraryFileNotices(AppNotificationCenter* center) {
  QPointer<AppNotificationCenter> target(center);
  LibraryItemFile::setErrorNotice([target](const QString& message) {
    // Posts within the reporting call, with no change of thread, unlike the unreadable-file notice
    // below.
    if (target) target->post(fileActionFailedNotification(message));
  });
  // Told on the thread that read the Library: the center is looked at only on the main thread, where it may go
  // meanwhile, so the notice goes by way of the application object.
  LibrarySnapshot::setUnreadableFileObserver([target](const QString& keptAt) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to carry the notice, so it is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [target, keptAt]() {
          // The center may go between queueing and this call, so it is tested here.
          if (target) target->post(unreadableNotification(keptAt));
        },
        Qt::QueuedConnection);
  });
}

LibraryFileNotices::~LibraryFileNotices() {
  // The setters are static and clear whatever is installed, so two of these objects must not
  // overlap.
  LibrarySnapshot::setUnreadableFileObserver({});
  LibraryItemFile::setErrorNotice({});
}

}  // namespace vorn
