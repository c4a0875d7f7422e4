#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace vorn::test {

// The most this process has been resident since resetPeakResident(), in bytes; -1 when it cannot be told.
inline std::int64_t peakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return -1;
}

// Starts the peak again from what is resident now (Linux's own high-water mark, which no sampling can miss).
inline bool resetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace vorn::test
