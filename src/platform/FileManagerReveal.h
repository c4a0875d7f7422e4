#pragma once

#include <QUrl>

class QDBusConnection;

namespace vorn {

// Shows a file (a project bundle, an exported movie) in the desktop's file manager with the file selected,
// through the freedesktop FileManager1 service; where no file manager answers, opens the folder that holds the
// file instead. The file's URL travels as one typed message argument, so no name can change what is run. The
// project list and the export progress card reveal files this way.
void revealInFileManager(const QUrl& file);
// The same over a given connection (tests use a private peer).
void revealInFileManager(const QUrl& file, const QDBusConnection& bus);

}  // namespace vorn
