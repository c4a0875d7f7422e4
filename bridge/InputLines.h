#pragma once

#include <QByteArray>

#include <optional>

namespace vorn::bridge {

// Splits a file descriptor (standard input) into lines ended by LF or CR LF, without using stdio
// buffering, so that a line is handled as soon as its terminator arrives.
class InputLines {
 public:
  explicit InputLines(int fd) : m_fd(fd) {}

  // The next line without its terminator; none at the end of input. A last line without a
  // terminator is still given.
  std::optional<QByteArray> next();

 private:
  int m_fd;
  QByteArray m_buffer;
  bool m_ended = false;
};

}  // namespace vorn::bridge
