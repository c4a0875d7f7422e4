/*
 * Moves an item into a Trash folder with a rename, which works only inside one file system, so the
 * trash is chosen by comparing device numbers. The home trash is tried first, then one at the top
 * of the item's mount. A name is reserved by creating its record, and the item moves only after
 * that; if the move fails, the record is removed again. Failures leave through one helper that
 * throws a FileError.
 */
#include "storage/Trash.h"

#include "storage/StorageError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

// lstat looks at a symbolic link itself, not at its target, because the link is what gets moved.
// `device` is not set on failure.
bool deviceOf(const QString& path, dev_t& device) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  device = info.st_dev;
  return true;
}

// The top folder of the mount that holds `path`.
QString mountTop(const QString& path) {
  // Climbs until the parent lies on another device or the root is reached. With a disk mounted at
  // /mnt/usb, /mnt/usb/a/b.txt climbs from a to usb and stops there, as /mnt is on another device.
  dev_t device;
  if (!deviceOf(path, device)) return {};
  QString current = QFileInfo(path).absolutePath();
  for (;;) {
    const QString parent = QFileInfo(current).absolutePath();
    dev_t parentDevice;
    if (parent == current || !deviceOf(parent, parentDevice) || parentDevice != device) return current;
    current = parent;
  }
}

// mkpath also succeeds for folders that already exist, so this can run before every move.
bool ensureTrashFolders(const QString& trash) {
  return QDir().mkpath(trash + QStringLiteral("/files")) && QDir().mkpath(trash + QStringLiteral("/info"));
}

// The trash for an item on another mount than the home trash, and the path its record stores.
QString topTrash(const QString& top) {
  const QByteArray shared = QFile::encodeName(top + QStringLiteral("/.Trash"));
  struct stat info {};
  const QString uid = QString::number(::getuid());
  // A shared ".Trash" counts only when it is a real, sticky folder: anything else could be a trap set by
  // another user of the mount.
  if (::lstat(shared.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
    const QString trash = top + QStringLiteral("/.Trash/") + uid;
    if (ensureTrashFolders(trash)) return trash;
  }
  // Also reached when the shared folder is fine but the user's own folder cannot be made inside
  // it.
  const QString trash = top + QStringLiteral("/.Trash-") + uid;
  if (ensureTrashFolders(trash)) {
    ::chmod(QFile::encodeName(trash).constData(), 0700);
    return trash;
  }
  return {};
}

[[noreturn]] void throwTrashError(const QString& path, const QString& why, int err = 0) {
  // Both texts go in through one arg call; with chained calls a "%2" inside the path would be
  // taken for the second placeholder.
  throw FileError(FileError::kFileWriteUnknown, QStringLiteral("Could not move %1 to the Trash: %2").arg(path, why),
                  err);
}

}  // namespace

QString Trash::homeTrashPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Trash"));
}

bool Trash::holds(const QString& path) {
  // Judges by the path's text alone, so the item need not exist. The "files" folder itself does
  // not count, only what lies below it.
  const QString clean = QDir::cleanPath(path);
  const QString home = QDir::cleanPath(homeTrashPath()) + QStringLiteral("/files/");
  if (clean.startsWith(home)) return true;
  const QString uid = QString::number(::getuid());
  return clean.contains(QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/")) ||
         clean.contains(QStringLiteral("/.Trash-") + uid + QStringLiteral("/files/"));
}

void Trash::moveToTrash(const QString& itemPath) {
  // Cleaning drops a trailing slash, which would otherwise leave the file name below empty. Links
  // are not resolved, so a link is trashed as a link.
  const QString path = QDir::cleanPath(QFileInfo(itemPath).absoluteFilePath());
  dev_t itemDevice;
  if (!deviceOf(path, itemDevice)) throwTrashError(path, QStringLiteral("it does not exist"), ENOENT);

  QString trash = homeTrashPath();
  // The folders must exist before the device check, which reads the home trash from disk.
  if (!ensureTrashFolders(trash)) throwTrashError(path, QStringLiteral("the Trash folder cannot be made"));
  QString recordedPath = path;
  dev_t trashDevice;
  if (!deviceOf(trash, trashDevice) || trashDevice != itemDevice) {
    const QString top = mountTop(path);
    trash = top.isEmpty() ? QString() : topTrash(top);
    if (trash.isEmpty()) throwTrashError(path, QStringLiteral("its disk has no usable Trash"));
    // Relative to the mount's top, so the record still fits when the disk is mounted elsewhere:
    // a/b.txt for /mnt/usb/a/b.txt.
    recordedPath = QDir(top).relativeFilePath(path);
  }

  // Reserve a free name by creating its record exclusively, then move the item under that name.
  const QString baseName = QFileInfo(path).fileName();
  // Percent-encoding keeps a line break in a file name from splitting the record; "my clip.mov"
  // becomes "my%20clip.mov".
  const QString record = QStringLiteral("[Trash Info]\nPath=%1\nDeletionDate=%2\n")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(recordedPath, "/")),
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
  // Names run clip.mov, clip.mov.2, clip.mov.3 and so on, up to 9999 tries.
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const QString name = attempt == 1 ? baseName : QStringLiteral("%1.%2").arg(baseName).arg(attempt);
    const QString infoPath = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    const QString target = trash + QStringLiteral("/files/") + name;
    // O_EXCL lets just one process create a given record, so two running at once cannot reserve
    // the same name.
    const int fd = ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throwTrashError(path, QStringLiteral("its record cannot be written"), errno);
    }
    const QByteArray bytes = record.toUtf8();
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    struct stat existing {};
    // rename silently replaces an existing file, so a target that is already there, even one
    // without a record, must stop the move.
    if (written && ::lstat(QFile::encodeName(target).constData(), &existing) != 0 &&
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
      return;
    }
    // Kept now, because the calls that follow may overwrite errno.
    const int err = errno;
    ::unlink(QFile::encodeName(infoPath).constData());
    // The name was taken by an item without a record, so the next name is tried. Other failures
    // would not be cured by a new name.
    if (written && ::lstat(QFile::encodeName(target).constData(), &existing) == 0) continue;
    throwTrashError(path, QString::fromLocal8Bit(strerror(err)), err);
  }
  throwTrashError(path, QStringLiteral("no free name in the Trash"));
}

}  // namespace vorn
