/*
 * Publishes and withdraws the small JSON file that tells a client where this process listens and
 * with which token. The path comes from an override or the environment, and writing first prepares
 * an owner-only folder, then replaces the file atomically. Both removal functions read the file
 * back and judge it by its pid, one asking whether it is still ours, the other whether its owner
 * is gone. Stale removal belongs before this process writes its file, since it also deletes a file
 * carrying our own pid.
 */
#include "agent/DiscoveryFile.h"

#include "agent/AtomicFileWrite.h"
#include "agent/HTTPRequestHead.h"
#include "agent/MCPMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::discovery {
namespace {

constexpr char kApplicationFolder[] = "Vorn Studio";
// Upper limit on the bytes read back. A longer file is cut here, and if the cut text no longer
// parses it counts as unreadable.
constexpr qint64 kMaxFileSize = 1 << 20;

// Guards the slot below; both accessors take it, so the override can be set and read from
// different threads.
QMutex& overrideLock() {
  static QMutex lock;
  return lock;
}

std::optional<QString>& overrideSlot() {
  static std::optional<QString> folder;
  return folder;
}

QString errnoText(const QString& what, const QString& path) {
  return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Makes `folder` and any missing parents, each new one owner-only.
std::optional<QString> makeFolders(const QString& folder) {
  // Expects an absolute path, which the caller ensures. "/a/b" splits into "", "a" and "b", so
  // `partial` runs through "/", "/a" and "/a/b".
  const QString clean = QDir::cleanPath(folder);
  QString partial;
  const QStringList parts = clean.split(QLatin1Char('/'));
  for (int i = 0; i < parts.size(); ++i) {
    if (i == 0 && parts[i].isEmpty()) {
      partial = QStringLiteral("/");
      continue;
    }
    partial = partial.endsWith(QLatin1Char('/')) ? partial + parts[i] : partial + QLatin1Char('/') + parts[i];
    const QByteArray native = QFile::encodeName(partial);
    // EEXIST is fine for folders already there, but it is also reported for a plain file of that
    // name, hence the S_ISDIR check on the final path.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
      return errnoText(QStringLiteral("could not create"), partial);
  }
  const QByteArray native = QFile::encodeName(clean);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) return errnoText(QStringLiteral("could not read"), clean);
  if (!S_ISDIR(info.st_mode)) return QStringLiteral("not a folder: ") + clean;
  // Applies to the last folder even when it existed before; existing parents keep their modes.
  if (::chmod(native.constData(), 0700) != 0) return errnoText(QStringLiteral("could not protect"), clean);
  return std::nullopt;
}

// Gives nullopt alike for a file that is missing, cannot be opened, does not parse or holds
// something other than an object. Callers that care about the difference must test for existence
// themselves.
std::optional<QJsonObject> readDiscoveryObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(kMaxFileSize);
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  if (!document.isObject()) return std::nullopt;
  return document.object();
}

// JSON numbers are read as doubles, so the pid is compared as one. A missing pid or one stored as
// text is not ours.
bool pidIsOurs(const QJsonObject& object) {
  const QJsonValue pid = object.value(QStringLiteral("pid"));
  return pid.isDouble() && pid.toDouble() == static_cast<double>(QCoreApplication::applicationPid());
}

}  // namespace

void setDiscoveryBaseOverride(const std::optional<QString>& folder) {
  QMutexLocker locker(&overrideLock());
  overrideSlot() = folder;
}

std::optional<QString> discoveryBaseOverride() {
  QMutexLocker locker(&overrideLock());
  return overrideSlot();
}

// The environment is consulted only without an override, and an empty variable counts as unset.
// With HOME=/home/user and no XDG_DATA_HOME the result is "/home/user/.local/share/Vorn
// Studio/agent/mcp.json".
std::optional<QString> defaultDiscoveryFileURL() {
  QString base;
  if (const std::optional<QString> folder = discoveryBaseOverride()) {
    base = *folder;
  } else {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome)) {
      base = dataHome;
    } else {
      const QString home = qEnvironmentVariable("HOME");
      if (home.isEmpty() || !QDir::isAbsolutePath(home)) return std::nullopt;
      base = home + QStringLiteral("/.local/share");
    }
  }
  return QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(kApplicationFolder) +
                         QStringLiteral("/agent/mcp.json"));
}

std::optional<QString> writeDiscoveryFile(quint16 port, const QString& token, const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (std::optional<QString> error = makeFolders(folder)) return error;

  const QJsonObject object{{QStringLiteral("instructions"), mcp::serverInstructions()},
                           {QStringLiteral("path"), QStringLiteral("/mcp")},
                           {QStringLiteral("pid"), static_cast<double>(QCoreApplication::applicationPid())},
                           {QStringLiteral("port"), static_cast<int>(port)},
                           {QStringLiteral("token"), token},
                           {QStringLiteral("transport"), QStringLiteral("http")}};
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

  // The temporary file is created owner-only, so the token is never readable by others, even briefly.
  if (std::optional<QString> error = writeFileAtomically(path, bytes, 0600)) return error;
  const QByteArray targetNative = QFile::encodeName(path);
  // An error from here comes after the new file is already in place, so a failure result does not
  // prove that nothing was written.
  if (::chmod(targetNative.constData(), 0600) != 0) return errnoText(QStringLiteral("could not protect"), path);
  return std::nullopt;
}

// The pid alone would not do: a pid can be reused, and one process may write the file again with
// another token. Both must match before anything is deleted.
bool removeIfOwned(const QString& path, const QString& token) {
  const std::optional<QJsonObject> object = readDiscoveryObject(path);
  if (!object || !pidIsOurs(*object)) return false;
  const QJsonValue written = object->value(QStringLiteral("token"));
  if (!written.isString() || !tokensMatch(written.toString(), token)) return false;
  return QFile::remove(path);
}

bool removeIfStale(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  const std::optional<QJsonObject> object = readDiscoveryObject(path);
  // Our own pid skips the liveness test, which would report this running process and so keep a
  // leftover whose pid happens to have been given to us.
  if (object && !pidIsOurs(*object)) {
    const QJsonValue pid = object->value(QStringLiteral("pid"));
    const double value = pid.toDouble(-1);
    // Zero and negative pids address process groups in kill, so they must not reach it. The range
    // test also comes before the cast, which is undefined for doubles too large for qint64. A
    // fractional pid such as 12.5 fails the last comparison (12 against 12.5), and the file is
    // then deleted as unusable.
    if (pid.isDouble() && value > 0 && value < 4194305 && value == static_cast<qint64>(value)) {
      const pid_t owner = static_cast<pid_t>(value);
      // EPERM means the process exists under another user: not stale.
      if (::kill(owner, 0) == 0 || errno != ESRCH) return false;
    }
  }
  return QFile::remove(path);
}

}  // namespace vorn::discovery
