#include "storage/BundleFolder.h"

#include "storage/Trash.h"

#include <QByteArray>
#include <QFile>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

std::shared_ptr<BundleFolder> BundleFolder::open(const QString& path) {
  // O_PATH: the descriptor only names the folder; it reads nothing and holds no lock.
  const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<BundleFolder>(
      new BundleFolder(fd, static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)));
}

BundleFolder::BundleFolder(int fd, unsigned long long device, unsigned long long inode)
    : m_fd(fd), m_device(device), m_inode(inode) {}

BundleFolder::~BundleFolder() { ::close(m_fd); }

bool BundleFolder::isAt(const QString& path) const {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return static_cast<unsigned long long>(info.st_dev) == m_device &&
         static_cast<unsigned long long>(info.st_ino) == m_inode;
}

BundleFolder::Whereabouts BundleFolder::locate(const QString& lastKnownPath) const {
  if (isAt(lastKnownPath)) return {Whereabouts::Kind::inPlace, lastKnownPath};
  // The kernel keeps the name of what the descriptor holds as the folder moves; a deleted folder has no name.
  struct stat info {};
  if (::fstat(m_fd, &info) != 0 || info.st_nlink == 0) return {};
  QByteArray target(PATH_MAX, Qt::Uninitialized);
  const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(m_fd);
  const ssize_t length = ::readlink(link.constData(), target.data(), static_cast<size_t>(target.size()));
  if (length <= 0 || length >= target.size()) return {};
  target.truncate(length);
  const QString path = QFile::decodeName(target);
  // The name must lead back to the folder itself (it does not once the folder left the mount this process sees).
  if (!path.startsWith(QLatin1Char('/')) || !isAt(path) || Trash::holds(path)) return {};
  return {Whereabouts::Kind::moved, path};
}

}  // namespace vorn
