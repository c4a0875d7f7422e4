#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace vorn::test {

// The opens of the files in some folders, as the kernel reports them (inotify), whoever opens them: this process or
// another, on any thread, by any name. For the tests that see a file is never read: looking at a file (a stat, an
// access check) is no open. The kernel reports an open as the open is made, so what a call opened is known once it
// returns.
class OpenedFiles {
 public:
  explicit OpenedFiles(const QStringList& folders);
  ~OpenedFiles();
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  // Whether the folders are watched.
  bool watching() const { return m_fd >= 0 && !m_folders.empty(); }
  // The files of the folders opened since the watch began or the last call, each path as often as it was opened;
  // "(events lost)" when the kernel dropped some.
  QStringList opened();

 private:
  int m_fd = -1;
  std::map<int, QString> m_folders;
};

}  // namespace vorn::test
