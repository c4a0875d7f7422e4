#include "platform/UserVideosFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vorn {

QString userVideosFolder() {
  // Qt names a Videos folder under home even where the user has none, so it must exist to be used.
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (!videos.isEmpty() && QFileInfo(videos).isDir()) return videos;
  return QDir::homePath();
}

}  // namespace vorn
