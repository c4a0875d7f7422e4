#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vorn::test {

// A temporary folder removed at the end of the test; `path("a/b")` names a file inside it.
class TempDir {
 public:
  TempDir();
  QString path() const { return m_dir.path(); }
  QString path(const QString& relative) const { return m_dir.filePath(relative); }
  // Writes `bytes` to `relative`, creating folders on the way; returns the absolute path.
  QString write(const QString& relative, const QByteArray& bytes) const;

 private:
  QTemporaryDir m_dir;
};

}  // namespace vorn::test
