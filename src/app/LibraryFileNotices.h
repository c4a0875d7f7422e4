#pragma once

#include "app/AppNotification.h"

#include <QString>

namespace vorn {

class AppNotificationCenter;

// Tells the user when the media library file could not be read: the library then opens empty, and the
// notice says where the old file was kept so it can be recovered. While one exists it is the media
// library's observer of unreadable files, and shows the failures of the Library views' file actions (saving a
// copy); the application keeps one for its whole run.
class LibraryFileNotices {
 public:
  static constexpr const char* kUnreadableNotificationID = "library.unreadable";

  static constexpr const char* kFileActionFailedNotificationID = "library.fileActionFailed";

  static AppNotification unreadableNotification(const QString& keptAt);
  static AppNotification fileActionFailedNotification(const QString& message);

  // Posts to `center` on the main thread, whichever thread loaded the library.
  explicit LibraryFileNotices(AppNotificationCenter* center);
  ~LibraryFileNotices();
  LibraryFileNotices(const LibraryFileNotices&) = delete;
  LibraryFileNotices& operator=(const LibraryFileNotices&) = delete;
};

}  // namespace vorn
