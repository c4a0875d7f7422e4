#include "render/export/ExportOutputFile.h"

#include <QDir>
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

bool sameFile(const QString& a, const QString& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(QFile::encodeName(a).constData(), &first) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::optional<QString> ExportOutputFile::checkTarget(const QString& targetPath, const QStringList& sourcePaths) {
  const QFileInfo target(targetPath);
  if (target.isDir()) return QStringLiteral("the output path is a folder: %1").arg(targetPath);
  if (!target.absoluteDir().exists()) {
    return QStringLiteral("the output folder does not exist: %1").arg(target.absolutePath());
  }
  if (sourceAt(targetPath, sourcePaths)) {
    return QStringLiteral("the output would overwrite a source file of the timeline: %1").arg(targetPath);
  }
  return std::nullopt;
}

std::optional<QString> ExportOutputFile::sourceAt(const QString& targetPath, const QStringList& sourcePaths) {
  if (!QFileInfo::exists(targetPath)) return std::nullopt;
  for (const QString& source : sourcePaths) {
    if (sameFile(targetPath, source)) return source;
  }
  return std::nullopt;
}

ExportOutputFile::ExportOutputFile(QString targetPath) : m_targetPath(std::move(targetPath)) {
  const QFileInfo target(m_targetPath);
  m_temporaryPath = target.absoluteDir().filePath(
      QStringLiteral(".%1.%2.part").arg(target.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)));
}

ExportOutputFile::~ExportOutputFile() { discard(); }

std::optional<QString> ExportOutputFile::commit() {
  if (m_done) return QStringLiteral("the export file was already closed");
  if (!syncPath(m_temporaryPath, O_RDONLY)) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    discard();
    return QStringLiteral("could not flush %1 to disk: %2").arg(QFileInfo(m_targetPath).fileName(), reason);
  }
  if (::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    discard();
    return QStringLiteral("could not replace %1: %2").arg(m_targetPath, reason);
  }
  m_done = true;
  // The rename itself only lasts once the folder is flushed too.
  syncPath(QFileInfo(m_targetPath).absolutePath(), O_RDONLY | O_DIRECTORY);
  return std::nullopt;
}

void ExportOutputFile::discard() {
  if (m_done) return;
  m_done = true;
  ::unlink(QFile::encodeName(m_temporaryPath).constData());
}

}  // namespace vorn
