#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vorn::test {

// A temporary folder removed at the end of the test; `path("a/b")` names a file inside it.
class TempDir {
 public:
  enum class Place {
    // In the run's own temporary folder.
    runFolder,
    // Right under /tmp whatever TMPDIR says, for sockets: a Unix socket's path fits in 107 bytes, which the run's
    // nested folders may take already when TMPDIR is long (as a CI runner's may be).
    shortPath,
  };
  explicit TempDir(Place place = Place::runFolder);
  QString path() const { return m_dir.path(); }
  QString path(const QString& relative) const { return m_dir.filePath(relative); }
  // Writes `bytes` to `relative`, creating folders on the way; returns the absolute path.
  QString write(const QString& relative, const QByteArray& bytes) const;

 private:
  QTemporaryDir m_dir;
};

}  // namespace vorn::test
