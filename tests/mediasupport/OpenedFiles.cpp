/*
 * Reports which files in a set of folders get opened, using one non-blocking inotify descriptor.
 * The constructor adds a watch per folder and maps its number to the folder's path; later calls
 * drain the queued events and join that path to the event's file name.
 */
#include "mediasupport/OpenedFiles.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace vorn::test {

OpenedFiles::OpenedFiles(const QStringList& folders) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (m_fd < 0) return;
  for (const QString& folder : folders) {
    const int watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ONLYDIR);
    // One folder that cannot be watched empties the map, so watching() says false rather than
    // passing off partial cover as full.
    if (watch < 0) {
      m_folders.clear();
      return;
    }
    m_folders[watch] = folder;
  }
}

OpenedFiles::~OpenedFiles() {
  if (m_fd >= 0) ::close(m_fd);
}

QStringList OpenedFiles::opened() {
  QStringList opened;
  if (m_fd < 0) return opened;
  alignas(inotify_event) char buffer[16384];
  for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW) opened.append(QStringLiteral("(events lost)"));
      // An event without a name is the folder's own open, to list it.
      const auto folder = m_folders.find(event->wd);
      if ((event->mask & IN_OPEN) && event->len > 0 && folder != m_folders.end()) {
        opened.append(folder->second + QLatin1Char('/') + QFile::decodeName(event->name));
      }
      // Records vary in length: the padded name follows the fixed header.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened;
}

}  // namespace vorn::test
