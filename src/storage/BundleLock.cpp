#include "storage/BundleLock.h"

#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

// Lock files held by this process, by device and inode. flock already makes two descriptors of one
// process exclude each other, but keeping our own register means the rule does not rest on that
// (a descriptor inherited across fork, or a file system whose flock is emulated, would share a lock).
std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::pair<unsigned long long, unsigned long long>>& heldLocks() {
  static std::set<std::pair<unsigned long long, unsigned long long>> held;
  return held;
}

}  // namespace

BundleLock::LockError::LockError(int pid)
    : StorageError(pid > 0 ? QStringLiteral("Project bundle is locked by another writer (pid %1).").arg(pid)
                           : QStringLiteral("Project bundle is locked by another writer (owner unknown).")),
      m_pid(pid) {}

BundleLock::BundleLock(QString fileURL, int fd, unsigned long long device, unsigned long long inode)
    : m_fileURL(std::move(fileURL)), m_fd(fd), m_device(device), m_inode(inode) {}

BundleLock::~BundleLock() { release(); }

std::unique_ptr<BundleLock> BundleLock::acquire(const QString& bundlePath, MissingFolder missing) {
  if (missing == MissingFolder::refuse && !QFileInfo(bundlePath).isDir()) {
    throw FileError(FileError::kFileNoSuchFile,
                    QStringLiteral("The project folder %1 is not there any more.").arg(bundlePath), ENOENT);
  }
  AtomicFile::createFolders(bundlePath);
  const QString path = QDir(bundlePath).filePath(QString::fromLatin1(kLockFileName));
  const auto openFailure = [&path](int err) {
    return FileError(FileError::kFileWriteUnknown,
                     QStringLiteral("open failed for %1: errno %2 (%3)").arg(path).arg(err).arg(systemErrorText(err)),
                     err);
  };
  // The owner record is written into whatever the name opens, so a link planted at the name (symbolic,
  // or a second hard link to a file elsewhere) must not be followed, nor anything but a plain file used.
  // O_NONBLOCK keeps the open of a planted FIFO from waiting.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) throw openFailure(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    throw openFailure(err);
  }
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(fd);
    throw openFailure(S_ISREG(info.st_mode) ? EMLINK : EINVAL);
  }
  const auto key = std::make_pair(static_cast<unsigned long long>(info.st_dev),
                                  static_cast<unsigned long long>(info.st_ino));

  std::unique_lock guard(registryMutex());
  if (heldLocks().count(key) != 0) {
    const int pid = readOwnerPID(fd);
    ::close(fd);
    throw LockError(pid);
  }
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) {
      const int pid = readOwnerPID(fd);
      ::close(fd);
      throw LockError(pid);
    }
    ::close(fd);
    throw FileError(FileError::kFileWriteUnknown,
                    QStringLiteral("flock failed for %1: errno %2 (%3)").arg(path).arg(err).arg(systemErrorText(err)),
                    err);
  }
  heldLocks().insert(key);
  guard.unlock();

  writeOwnerRecord(fd);
  auto lock = std::unique_ptr<BundleLock>(new BundleLock(path, fd, key.first, key.second));
  // Only now may no other writer be using a temporary of project.json: saves killed half-way leave theirs.
  BundleFiles::removeStaleTemporaries(bundlePath, QDateTime::currentDateTimeUtc());
  return lock;
}

void BundleLock::release() {
  if (m_released) return;
  m_released = true;
  std::lock_guard guard(registryMutex());
  heldLocks().erase(std::make_pair(m_device, m_inode));
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
}

int BundleLock::readOwnerPID(int fd) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return -1;
  QByteArray buffer(4096, Qt::Uninitialized);
  const ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
  if (n <= 0) return -1;
  buffer.truncate(n);
  const QJsonDocument doc = QJsonDocument::fromJson(buffer);
  if (!doc.isObject()) return -1;
  const QJsonValue pid = doc.object().value(QStringLiteral("pid"));
  if (!pid.isDouble()) return -1;
  // Only a process id names a holder: a positive whole number. Anything else leaves the owner unknown.
  const double value = pid.toDouble();
  if (!(value >= 1 && value <= std::numeric_limits<int>::max()) || std::trunc(value) != value) return -1;
  return static_cast<int>(value);
}

void BundleLock::writeOwnerRecord(int fd) {
  QJsonObject record;
  record.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
  record.insert(QStringLiteral("acquiredAt"), static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
  if (::ftruncate(fd, 0) != 0) return;
  if (::lseek(fd, 0, SEEK_SET) < 0) return;
  [[maybe_unused]] const ssize_t ignored = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace vorn
