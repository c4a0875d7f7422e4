/*
 * Takes and drops an exclusive flock on a lock file in the library folder: the returned object
 * owns the descriptor opened here, and destroying it lets the next waiting writer in.
 */
#include "storage/LibraryLock.h"

#include "storage/AtomicFile.h"
#include "storage/StorageError.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

std::unique_ptr<LibraryLock> LibraryLock::acquire(const QString& folder) {
  AtomicFile::createFolders(folder);
  const QString path = QDir(folder).filePath(QString::fromLatin1(kLockFileName));
  const auto failure = [&path](const char* what, int err) {
    return FileError(FileError::kFileWriteUnknown,
                     QStringLiteral("%1 failed for %2: errno %3 (%4)")
                         .arg(QString::fromLatin1(what), path)
                         .arg(err)
                         .arg(systemErrorText(err)),
                     err);
  };
  // As for the bundle lock: nothing planted at the name (a link, a FIFO, a second hard link) is used.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) throw failure("open", errno);
  struct stat info {};
  // The error number is taken before close, which may change errno; it stays 0 when fstat
  // succeeded and only the file's type or link count is wrong.
  const int statError = ::fstat(fd, &info) != 0 ? errno : 0;
  if (statError != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(fd);
    throw failure("open", statError != 0 ? statError : (S_ISREG(info.st_mode) ? EMLINK : EINVAL));
  }
  // A signal that interrupts the wait gives EINTR and the wait starts over; O_NONBLOCK at the open
  // does not shorten it.
  while (::flock(fd, LOCK_EX) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    throw failure("flock", err);
  }
  return std::unique_ptr<LibraryLock>(new LibraryLock(fd));
}

LibraryLock::~LibraryLock() {
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
}

}  // namespace vorn
