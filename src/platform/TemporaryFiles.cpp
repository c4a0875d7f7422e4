#include "platform/TemporaryFiles.h"

#include "platform/ProcessKeeps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <array>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::temporaryfiles {
namespace {

struct Held {
  std::mutex mutex;
  QSet<QString> paths;
};

bool removeNow(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return true;
  if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
  return QFile::remove(path);
}

void removeAll();

Held& held() {
  // Never destroyed: the end of the work removes what it holds while the process exits.
  static Held* const made = [] {
    auto* kept = new Held;
    // At each end of the process's work, which runs every end twice: the second time after every pool has been
    // joined, so that a file a job wrote as the end began goes too.
    processkeeps::addWorkEnd([](processkeeps::Deadline) {
      removeAll();
      return true;
    });
    processkeeps::add(&removeAll);
    return kept;
  }();
  return *made;
}

void removeAll() {
  QSet<QString> paths;
  {
    Held& files = held();
    std::lock_guard lock(files.mutex);
    paths.swap(files.paths);
  }
  for (const QString& path : paths) removeNow(path);
}

struct Naming {
  Kind kind;
  QLatin1String stem;
  QLatin1String suffix;
};

constexpr std::array kNamings{
    Naming{Kind::agentFrame, QLatin1String("vorn-agent-render-frame-"), QLatin1String(".png")},
    Naming{Kind::generationDownload, QLatin1String("vorn-download-"), QLatin1String(".part")},
    Naming{Kind::assetPackDownload, QLatin1String("vorn-pack-dl-"), QLatin1String(".zip")},
    Naming{Kind::blankFiller, QLatin1String("vorn-blank-filler-"), QLatin1String(".mov")},
};

// A folder of the system's temporary files is read no further than this many entries in one sweep.
constexpr int kMostEntriesSwept = 200'000;

// The process id of a name newPath gives, exactly; none for any other name.
std::optional<pid_t> processOfName(const QString& name) {
  static const QRegularExpression middle(QStringLiteral(
      "^([1-9][0-9]{0,9})-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  for (const Naming& naming : kNamings) {
    if (!name.startsWith(naming.stem) || !name.endsWith(naming.suffix)) continue;
    const QString between = name.mid(naming.stem.size(), name.size() - naming.stem.size() - naming.suffix.size());
    const QRegularExpressionMatch match = middle.match(between);
    if (!match.hasMatch()) continue;
    bool ok = false;
    const qlonglong pid = match.captured(1).toLongLong(&ok);
    if (ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max()) return static_cast<pid_t>(pid);
  }
  return std::nullopt;
}

// Whether a process has that id now. One that cannot be asked about (another user's) is there.
bool processIsThere(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

QString newPath(Kind kind, const QString& folder) {
  QString name;
  for (const Naming& naming : kNamings) {
    if (naming.kind != kind) continue;
    name = naming.stem + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + naming.suffix;
  }
  return QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(name);
}

int sweepLeftovers(const QString& folder) {
  const QByteArray where = QFile::encodeName(folder.isEmpty() ? QDir::tempPath() : folder);
  const int descriptor = ::open(where.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  DIR* listing = ::fdopendir(descriptor);
  if (!listing) {
    ::close(descriptor);
    return 0;
  }
  int swept = 0;
  int read = 0;
  // Each entry is judged by what it is itself, never by what a link points at, and goes by its name in the folder
  // held open: a file swapped for a link meanwhile is a link removed, never its target.
  while (const dirent* entry = ::readdir(listing)) {
    if (++read > kMostEntriesSwept) break;
    const std::optional<pid_t> pid = processOfName(QFile::decodeName(entry->d_name));
    if (!pid || processIsThere(*pid)) continue;
    struct stat found = {};
    if (::fstatat(descriptor, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(found.st_mode) || found.st_uid != ::geteuid()) continue;
    if (::unlinkat(descriptor, entry->d_name, 0) == 0) ++swept;
  }
  ::closedir(listing);
  return swept;
}

void hold(const QString& path) {
  if (path.isEmpty()) return;
  Held& files = held();
  std::lock_guard lock(files.mutex);
  files.paths.insert(path);
}

bool remove(const QString& path) {
  if (path.isEmpty()) return true;
  {
    Held& files = held();
    std::lock_guard lock(files.mutex);
    files.paths.remove(path);
  }
  return removeNow(path);
}

}  // namespace vorn::temporaryfiles
