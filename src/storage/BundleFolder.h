#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vorn {

// The folder of an open project's bundle, known by what it is (its device and inode) rather than by its name: the
// file manager may rename or move the folder while the project is open, and a writer that went by the name alone
// would write into (or make) a folder of that name that is not the project's. It keeps the folder open, through
// which a folder moved within its file system is found again. The editor makes one for the bundle it opened and
// asks it where the bundle is before it writes. Immutable once made: any thread.
class BundleFolder {
 public:
  struct Whereabouts {
    enum class Kind {
      // The path still names the folder.
      inPlace,
      // The folder is at `path` now: renamed or moved within its file system.
      moved,
      // Deleted, moved to the Trash, or moved out of sight (to another file system).
      gone,
    };
    Kind kind = Kind::gone;
    QString path;
  };

  // None when `path` is not a folder that can be opened.
  static std::shared_ptr<BundleFolder> open(const QString& path);
  ~BundleFolder();
  BundleFolder(const BundleFolder&) = delete;
  BundleFolder& operator=(const BundleFolder&) = delete;

  // Where the folder is, given where it was last known to be. A folder found again in the Trash counts as gone: the
  // person threw it away. Blocking (a few system calls).
  Whereabouts locate(const QString& lastKnownPath) const;
  // Whether `path` names this very folder.
  bool isAt(const QString& path) const;

 private:
  BundleFolder(int fd, unsigned long long device, unsigned long long inode);

  int m_fd;
  unsigned long long m_device;
  unsigned long long m_inode;
};

}  // namespace vorn
