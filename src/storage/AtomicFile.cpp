/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target. The
 * write overloads differ in how the bytes arrive, as one array, a list of parts or a source still
 * producing them, and all end in replaceWithTemporary, which syncs, closes and renames in that
 * order. Until the rename, a failure that is thrown here closes the descriptor and unlinks the
 * temporary file, leaving the target untouched. The observer is called at each step on the writing
 * thread, between the system calls.
 */
#include "storage/AtomicFile.h"

#include "storage/StorageError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

// Takes the error number as an argument because the cleanup calls made before throwing can
// overwrite errno.
[[noreturn]] void throwWriteError(const QString& what, const QString& path, int err) {
  throw FileError(FileError::kFileWriteUnknown,
                  QStringLiteral("%1 failed for %2: errno %3 (%4)").arg(what, path).arg(err).arg(systemErrorText(err)),
                  err);
}

// write() may take fewer bytes than asked, so this loops until none are left. On false, errno
// still holds the cause and part of the data may already be in the file.
bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Only an interrupted call is repeated. Any other error goes straight back, since on Linux a
// second fsync after an I/O error can report success although the data was lost.
int fsyncRetrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

void AtomicFile::write(const QString& folder, const QString& targetName, const QString& tempName,
                       const QByteArray& bytes, const StepObserver& observer) {
  // The view does not copy the bytes; it only has to last for this call, which `bytes` outlives.
  write(folder, targetName, tempName, QList<QByteArrayView>{QByteArrayView(bytes)}, observer);
}

void AtomicFile::write(const QString& folder, const QString& targetName, const QString& tempName,
                       const QList<QByteArrayView>& parts, const StepObserver& observer, FolderSync folderSync) {
  const auto notify = [&](Step step) {
    if (observer) observer(step);
  };
  const QString tempPath = QDir(folder).filePath(tempName);
  const QString targetPath = QDir(folder).filePath(targetName);
  const QByteArray tempNative = QFile::encodeName(tempPath);
  const QByteArray targetNative = QFile::encodeName(targetPath);

  // O_EXCL refuses a name that already exists, so the caller needs a temporary name not in use. A
  // failure here throws without unlinking, because the file at that path was not made by this
  // call.
  int fd = ::open(tempNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throwWriteError(QStringLiteral("open"), tempPath, errno);

  const auto fail = [&](const QString& what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tempNative.constData());
    throwWriteError(what, tempPath, err);
  };

  notify(Step::tempCreated);
  qint64 size = 0;
  for (const QByteArrayView part : parts) size += part.size();
  // The half-way point falls where it would in the joined bytes, inside a part if need be.
  const qint64 half = size / 2;
  qint64 written = 0;
  bool halfNotified = false;
  const auto notifyHalf = [&] {
    if (halfNotified || written < half) return;
    halfNotified = true;
    notify(Step::tempHalfWritten);
  };
  // With no bytes or a single one, half is 0 and the step is passed before anything is written.
  notifyHalf();
  for (const QByteArrayView part : parts) {
    qint64 at = 0;
    // Splits the part that crosses the half-way point. Parts of 3 and 5 bytes give half = 4: the
    // first is written whole, the second as 1 byte, the notification, then 4 bytes. A part ending
    // exactly on the half is not split; the call after its write notifies.
    if (!halfNotified && written + part.size() > half) {
      at = half - written;
      if (!writeAll(fd, part.data(), at)) fail(QStringLiteral("write"), errno);
      written += at;
      notifyHalf();
    }
    if (!writeAll(fd, part.data() + at, part.size() - at)) fail(QStringLiteral("write"), errno);
    written += part.size() - at;
    notifyHalf();
  }
  replaceWithTemporary(folder, fd, tempNative, targetNative, observer, folderSync);
}

void AtomicFile::write(const QString& folder, const QString& targetName, const QString& tempName,
                       PartSource& source, const StepObserver& observer, FolderSync folderSync) {
  const auto notify = [&](Step step) {
    if (observer) observer(step);
  };
  const QString tempPath = QDir(folder).filePath(tempName);
  const QByteArray tempNative = QFile::encodeName(tempPath);
  const QByteArray targetNative = QFile::encodeName(QDir(folder).filePath(targetName));

  int fd = ::open(tempNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throwWriteError(QStringLiteral("open"), tempPath, errno);
  // Shared by failed system calls and by exceptions from the source. Resetting fd keeps a second
  // call from closing a descriptor number that may by then belong to another file.
  const auto removeTemporary = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(tempNative.constData());
  };
  const auto fail = [&](const QString& what, int err) {
    removeTemporary();
    throwWriteError(what, tempPath, err);
  };

  notify(Step::tempCreated);
  // Written parts are handed to the disk in runs of this many bytes, so the sync at the end has little left.
  constexpr qint64 kWritebackRun = 4 * 1024 * 1024;
  qint64 written = 0;
  qint64 handedToDisk = 0;
  // Each pass takes one part and writes it before asking for the next, since a part is valid only
  // until then. Running out of parts ends the loop unless the source wants to start over.
  for (;;) {
    std::optional<QByteArrayView> part;
    try {
      part = source.next();
    } catch (...) {
      removeTemporary();
      throw;
    }
    if (!part) {
      bool restarts = false;
      try {
        restarts = source.restarts();
      } catch (...) {
        removeTemporary();
        throw;
      }
      if (!restarts) break;
      // Both calls are needed. Without the truncation a shorter second text would keep the tail of
      // the first; without the seek, writing would go on at the old offset and leave a gap of
      // zeros at the start.
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) fail(QStringLiteral("write"), errno);
      // The counters are file offsets as well, so they go back to 0 along with the file position.
      written = 0;
      handedToDisk = 0;
      continue;
    }
    if (!writeAll(fd, part->data(), part->size())) fail(QStringLiteral("write"), errno);
    written += part->size();
    // Runs end on part boundaries, so they can be longer than the limit: with parts of 1.5 MiB the
    // third one reaches 4.5 MiB, and all of it is handed over at once.
    if (written - handedToDisk >= kWritebackRun) {
      // Only a start: the sync below is what makes the bytes safe. A failure here leaves it to that sync.
      ::sync_file_range(fd, handedToDisk, written - handedToDisk, SYNC_FILE_RANGE_WRITE);
      handedToDisk = written;
    }
  }
  notify(Step::tempHalfWritten);
  replaceWithTemporary(folder, fd, tempNative, targetNative, observer, folderSync);
}

// Takes over `fd`: it is closed here whether the replacement succeeds or throws, and the callers
// do not touch it afterwards.
void AtomicFile::replaceWithTemporary(const QString& folder, int fd, const QByteArray& tempNative,
                                      const QByteArray& targetNative, const StepObserver& observer,
                                      FolderSync folderSync) {
  const auto notify = [&](Step step) {
    if (observer) observer(step);
  };
  const QString tempPath = QFile::decodeName(tempNative);
  const auto fail = [&](const QString& what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tempNative.constData());
    throwWriteError(what, tempPath, err);
  };
  notify(Step::tempWritten);
  // Has to precede the rename. Otherwise a power cut could leave the target name pointing at a
  // file whose bytes never reached the disk.
  if (fsyncRetrying(fd) != 0) fail(QStringLiteral("fsync"), errno);
  notify(Step::tempSynced);
  if (::close(fd) != 0) {
    const int err = errno;
    // Linux releases the descriptor even when close reports an error, so closing it again in fail
    // could hit a file another thread has just opened.
    fd = -1;
    fail(QStringLiteral("close"), err);
  }
  fd = -1;
  // rename swaps the name in one step within a file system, which is why the temporary file lives
  // in the target's folder. Once it succeeds, nothing below throws for a failed sync.
  if (::rename(tempNative.constData(), targetNative.constData()) != 0) fail(QStringLiteral("rename"), errno);
  notify(Step::replaced);
  // The new content is in place, but its name is not yet durable; the caller has to run syncFolder
  // after its last rename.
  if (folderSync == FolderSync::byCaller) return;
  syncFolder(folder);
  notify(Step::folderSynced);
}

// Works from the root down: for "/a/b/c" it tries "/a", "/a/b" and "/a/b/c". Levels made before a
// failure stay. The mode 0777 is narrowed by the process's umask.
void AtomicFile::createFolders(const QString& path) {
  if (QFileInfo(path).isDir()) return;
  // One level at a time, so that a failure is known by the system's error for the level that could not be made.
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString made;
  for (const QString& level : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    made += QLatin1Char('/') + level;
    if (::mkdir(QFile::encodeName(made).constData(), 0777) == 0) continue;
    int err = errno;
    if (err == EEXIST) {
      // EEXIST also covers levels that were there before or that another process has just made.
      // Only something other than a folder counts as an error, and it is then reported as ENOTDIR.
      if (QFileInfo(made).isDir()) continue;
      err = ENOTDIR;
    }
    if (err == ENOTDIR) {
      // The level that is in the way is named: the path asked for may be several levels below it.
      throw FileError(FileError::kFileWriteUnknown,
                      QStringLiteral("Could not create the folder %1: %2 is a file, not a folder").arg(path, made), err,
                      made);
    }
    throw FileError(
        FileError::kFileWriteUnknown,
        QStringLiteral("Could not create the folder %1: errno %2 (%3)").arg(path).arg(err).arg(systemErrorText(err)),
        err, made);
  }
}

void AtomicFile::syncFolder(const QString& path) {
  // A read-only descriptor is enough for fsync on a folder, and O_DIRECTORY makes the open fail if
  // the path is anything else.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsyncRetrying(fd);
  ::close(fd);
}

}  // namespace vorn
