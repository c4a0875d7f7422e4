#pragma once

#include <QString>

namespace vorn {

// Moves files and folders to the desktop's Trash the freedesktop.org way, so the file manager can
// show and restore them: the item goes to "files/" of the trash of its own file system (the home trash
// at $XDG_DATA_HOME/Trash, or the ".Trash/$uid" or ".Trash-$uid" folder at the top of another mount),
// next to an "info/<name>.trashinfo" record of where it came from and when.
class Trash {
 public:
  // Throws FileError when the item is missing or cannot be moved; nothing is left behind then.
  static void moveToTrash(const QString& path);
  // The home trash folder.
  static QString homeTrashPath();
  // Whether `path` lies among the thrown-away items of a trash: the home trash's, or a mount's ".Trash/$uid" or
  // ".Trash-$uid".
  static bool holds(const QString& path);
};

}  // namespace vorn
