#include "InputLines.h"

#include <cerrno>

#include <unistd.h>

namespace vorn::bridge {

std::optional<QByteArray> InputLines::next() {
  qsizetype searchFrom = 0;
  while (true) {
    const qsizetype end = m_buffer.indexOf('\n', searchFrom);
    if (end >= 0) {
      QByteArray line = m_buffer.left(end);
      m_buffer.remove(0, end + 1);
      if (line.endsWith('\r')) line.chop(1);
      return line;
    }
    if (m_ended) {
      if (m_buffer.isEmpty()) return std::nullopt;
      QByteArray line = std::move(m_buffer);
      m_buffer.clear();
      if (line.endsWith('\r')) line.chop(1);
      return line;
    }
    searchFrom = m_buffer.size();
    char chunk[64 * 1024];
    const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      m_ended = true;
      continue;
    }
    m_buffer.append(chunk, got);
  }
}

}  // namespace vorn::bridge
