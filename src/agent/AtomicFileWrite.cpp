/*
 * Replaces a file in one step: the bytes go to a hidden, uniquely named sibling, are forced to
 * disk, and only then take over the target's name. Each failure after the sibling exists unlinks
 * it and returns a text built from errno, leaving the target as it was.
 */
#include "agent/AtomicFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

// Reads errno, so it has to run before any cleanup call that could overwrite it.
QString errnoText(const QString& what, const QString& path) {
  return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode) {
  const QFileInfo target(path);
  // The sibling shares the target's folder because rename cannot cross file systems. For
  // "/a/mcp.json" it is "/a/.mcp.json.<UUID>.tmp".
  const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
  const QByteArray temporaryNative = QFile::encodeName(temporary);
  const int fd = ::open(temporaryNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        mode ? (*mode & 07777) : 0666);
  if (fd < 0) return errnoText(QStringLiteral("could not create"), temporary);
  auto fail = [&](const QString& what) {
    const QString error = errnoText(what, temporary);
    ::close(fd);
    ::unlink(temporaryNative.constData());
    return error;
  };
  // The umask may have taken bits away from the mode asked for.
  if (mode && ::fchmod(fd, *mode & 07777) != 0) return fail(QStringLiteral("could not set the mode of"));
  // A write may take only part of the bytes, so the loop goes on from `written`. Zero counts as
  // failure, or the loop could spin forever.
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(QStringLiteral("could not write"));
    written += n;
  }
  if (::fsync(fd) != 0) return fail(QStringLiteral("could not write"));
  // `fail` is not used from here on, because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const QString error = errnoText(QStringLiteral("could not write"), temporary);
    ::unlink(temporaryNative.constData());
    return error;
  }
  if (::rename(temporaryNative.constData(), QFile::encodeName(path).constData()) != 0) {
    const QString error = errnoText(QStringLiteral("could not replace"), path);
    ::unlink(temporaryNative.constData());
    return error;
  }
  return std::nullopt;
}

}  // namespace vorn
