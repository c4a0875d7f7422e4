/*
 * Climbs from the resolved path towards the root and returns the first folder that passes as a
 * bundle.
 */
#include "storage/ProjectBundlePlace.h"

#include "platform/ApplicationOwnFiles.h"
#include "storage/BundleFiles.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

std::optional<QString> projectBundleHolding(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  QString folder = resolvedPlace(path);
  while (!folder.isEmpty()) {
    const QFileInfo info(folder);
    // A file, or a name not on disk yet, is passed over for its parent.
    if (info.isDir()) {
      // The name alone suffices, even with no readable document inside.
      if (info.suffix().compare(QLatin1String(BundleFiles::kBundleExtension), Qt::CaseInsensitive) == 0) {
        return folder;
      }
      const QFileInfo document(BundleFiles::filePath(folder, BundleFiles::kProjectFileName));
      if (info.isReadable() && document.isFile() && document.isReadable()) return folder;
    }
    const QString parent = info.absolutePath();
    // The root is its own parent: without this the climb would never end.
    if (parent == folder || info.isRoot()) break;
    folder = parent;
  }
  return std::nullopt;
}

}  // namespace vorn
