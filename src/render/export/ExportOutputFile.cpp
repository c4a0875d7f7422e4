/*
 * Writes an export to disk by way of a locked temporary file beside the target. The constructor
 * sweeps the folder for abandoned temporaries, then creates and locks its own; writers fill it
 * through temporaryPath(), and commit() flushes it and renames it over the target. m_done marks
 * the end of that life: commit() and discard() both set it, and the destructor's discard() then
 * does nothing. The checks on the target are static and separate, so a caller has to run
 * checkTarget() itself before it makes the object.
 */
#include "render/export/ExportOutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

// Compares device and inode, so a symbolic link or a second hard link to the same file counts as
// the same. A path that cannot be read counts as different.
bool sameFile(const QString& a, const QString& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(QFile::encodeName(a).constData(), &first) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Opens a descriptor of its own, since the writers' descriptors are not known here; fsync works on
// the file, whoever wrote its bytes.
bool syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int ExportOutputFile::nameLimit(const QString& folder) {
  constexpr int kUsualLimit = 255;
  // pathconf gives -1 on an error or when there is no limit, so both fall back to 255, and a
  // larger answer is capped there too.
  const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
  return limit > 0 && limit < kUsualLimit ? static_cast<int>(limit) : kUsualLimit;
}

std::optional<int> ExportOutputFile::nameTooLong(const QString& targetPath) {
  const QFileInfo target(targetPath);
  const int limit = nameLimit(target.absolutePath());
  // The limit counts bytes, not characters: an "é" is one QChar but takes at least two bytes in
  // UTF-8.
  if (QFile::encodeName(target.fileName()).size() <= limit) return std::nullopt;
  return limit;
}

QString ExportOutputFile::temporaryName(const QString& targetName, const QString& tag, int nameLimit) {
  const QString affix = QStringLiteral(".%1.part").arg(tag);
  // With a limit of 255 and an 8-digit tag the affix takes 14 bytes and the leading dot 1, which
  // leaves 240 for the name.
  const qsizetype room = nameLimit - 1 - QFile::encodeName(affix).size();
  // A name the file system takes leaves too little room for the temporary's own dot and ending: its start is kept,
  // whole characters only, so that the temporary still reads as the movie's.
  QString kept = targetName;
  while (!kept.isEmpty() && QFile::encodeName(kept).size() > room) {
    // A character outside the basic plane is two QChars; dropping just one would leave half a
    // surrogate pair.
    kept.chop(kept.size() >= 2 && kept.at(kept.size() - 1).isLowSurrogate() && kept.at(kept.size() - 2).isHighSurrogate()
                  ? 2
                  : 1);
  }
  // isTemporaryName() wants at least one character between the leading dot and the tag, so an
  // empty name would make a leftover the sweep never recognizes.
  if (kept.isEmpty()) kept = QStringLiteral("export");
  return QLatin1Char('.') + kept + affix;
}

std::optional<QString> ExportOutputFile::checkTarget(const QString& targetPath, const QStringList& sourcePaths) {
  const QFileInfo target(targetPath);
  if (target.isDir()) return QStringLiteral("the output path is a folder: %1").arg(targetPath);
  if (!target.absoluteDir().exists()) {
    return QStringLiteral("the output folder does not exist: %1").arg(target.absolutePath());
  }
  if (const std::optional<int> limit = nameTooLong(targetPath)) {
    return QStringLiteral("the output file name is longer than its folder takes (at most %1 bytes)").arg(*limit);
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
  removeLeftovers(target.absolutePath());
  // The first 8 characters of a UUID are its first group, lower-case hex digits only, as
  // isTemporaryName() expects; a longer tag would run into the dash.
  m_temporaryPath = target.absoluteDir().filePath(temporaryName(
      target.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).left(8), nameLimit(target.absolutePath())));
  // Made here, empty, and locked before anything is written to it: the writers open it again by its name, and
  // the lock stays with the file for as long as this descriptor is open.
  m_lockFd = ::open(QFile::encodeName(m_temporaryPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (m_lockFd >= 0) {
    // Another export's sweep may hold the lock for a moment while it looks at the new file, so
    // this waits; a signal can break the wait, which is then started again.
    while (::flock(m_lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

ExportOutputFile::~ExportOutputFile() { discard(); }

bool ExportOutputFile::isTemporaryName(const QString& fileName) {
  static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.part$"));
  return pattern.match(fileName).hasMatch();
}

void ExportOutputFile::removeLeftovers(const QString& folder) {
  // Dot files are left out of a listing unless QDir::Hidden is given. The wildcard is only a rough
  // filter; isTemporaryName() decides.
  const QStringList names =
      QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    if (!isTemporaryName(name)) continue;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    struct stat named {};
    // lstat looks at the name itself, so a symbolic link is skipped and not followed.
    if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() ||
        named.st_nlink != 1) {
      continue;
    }
    // O_NOFOLLOW and the device and inode comparison below catch a name that came to mean
    // something else after lstat; O_NONBLOCK keeps the open from hanging on a pipe. The lock
    // belongs to this separate open, so it also conflicts with an export in the same process.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // A running export holds the lock; one that was killed let go of it with its process.
    const bool free = ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // An empty file made a moment ago may be one whose export has yet to lock it.
    constexpr time_t kJustMadeSeconds = 60;
    // An empty file 20 seconds old stays; one that already has bytes gets no such grace.
    const bool justMade = opened.st_size == 0 && opened.st_ctime > ::time(nullptr) - kJustMadeSeconds;
    if (free && !justMade) ::unlink(path.constData());
    ::close(fd);
  }
}

std::optional<QString> ExportOutputFile::commit() {
  if (m_done) return QStringLiteral("the export file was already closed");
  // The flush comes before the rename, so that the target's name does not point at data that is
  // not yet on disk.
  if (!syncPath(m_temporaryPath, O_RDONLY)) {
    // The text is taken before discard(), whose unlink and close can overwrite errno.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    discard();
    return QStringLiteral("could not flush %1 to disk: %2").arg(QFileInfo(m_targetPath).fileName(), reason);
  }
  if (::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    discard();
    return QStringLiteral("could not replace %1: %2").arg(m_targetPath, reason);
  }
  // From here the temporary's name is gone, and the destructor must not try to unlink it.
  m_done = true;
  releaseLock();
  // The rename itself only lasts once the folder is flushed too.
  syncPath(QFileInfo(m_targetPath).absolutePath(), O_RDONLY | O_DIRECTORY);
  return std::nullopt;
}

void ExportOutputFile::discard() {
  if (m_done) return;
  // The unlink below runs while the lock is still held, so another export's sweep does not take
  // the file for a leftover in between.
  m_done = true;
  ::unlink(QFile::encodeName(m_temporaryPath).constData());
  releaseLock();
}

void ExportOutputFile::releaseLock() {
  if (m_lockFd < 0) return;
  ::close(m_lockFd);
  // Resetting to -1 makes a second call harmless; the system may already have given the old number
  // to another file.
  m_lockFd = -1;
}

}  // namespace vorn
