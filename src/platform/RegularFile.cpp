#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

FileAtPath fileAtPath(const QString& path) {
  if (path.isEmpty()) return FileAtPath::absent;
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    // A path that cannot be looked at (a folder on the way not searchable) holds nothing this program can read.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? FileAtPath::absent : FileAtPath::notRegular;
  }
  return S_ISREG(info.st_mode) ? FileAtPath::regular : FileAtPath::notRegular;
}

bool isRegularFile(const QString& path) { return fileAtPath(path) == FileAtPath::regular; }

bool openRegularFileForReading(QFile& file) { return openRegularFile(file) == RegularFileOpen::opened; }

RegularFileOpen openRegularFile(QFile& file, int* error) {
  if (error) *error = 0;
  if (file.isOpen()) file.close();
  const QString path = file.fileName();
  if (path.isEmpty()) return RegularFileOpen::absent;
  // O_NONBLOCK keeps the open of a pipe from waiting for its writer; a regular file reads the same either way.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int openError = errno;
    if (error) *error = openError;
    return openError == ENOENT || openError == ENOTDIR ? RegularFileOpen::absent : RegularFileOpen::failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    if (error) *error = errno;
    ::close(fd);
    return RegularFileOpen::failed;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return RegularFileOpen::notRegular;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return RegularFileOpen::failed;
  }
  return RegularFileOpen::opened;
}

}  // namespace vorn
