#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace vorn::bench {

// A memory figure of this process from /proc/self/status, in KiB: "VmRSS:" (resident now) or "VmHWM:" (the most it
// has been resident); -1 when it cannot be read.
inline qint64 processStatusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) {
      return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    }
  }
  return -1;
}

}  // namespace vorn::bench
