#include "platform/TemporaryFiles.h"

#include "platform/ProcessKeeps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>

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

}  // namespace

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
