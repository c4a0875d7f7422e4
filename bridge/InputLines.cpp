/*
 * Waits on the input and an optional wake descriptor, cuts the bytes read into lines and queues
 * them for the caller. The blocking and non-blocking entry points share one read step, which feeds
 * the splitter. A line past the limit switches the splitter to discarding, where a scanner keeps
 * just enough to describe it. Ending the input flushes an unfinished line into the queue, and
 * queued lines can still be taken afterwards.
 */
#include "InputLines.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace vorn::bridge {

std::optional<InputLines::Line> InputLines::next() {
  while (m_lines.empty() && !m_ended) readOnce(true);
  if (m_lines.empty()) return std::nullopt;
  Line line = std::move(m_lines.front());
  m_lines.pop_front();
  // Must mirror what was added on queueing. The extra 1 makes empty and overlong lines count too,
  // so a flood of them also fills the queue.
  m_queuedBytes -= line.bytes.size() + 1;
  return line;
}

void InputLines::readReady() {
  if (m_ended || isFull()) {
    // Nothing is read, but a writer that has gone (the agent closed the pipe) shows as a hang-up
    // without reading, and the wake descriptor still terminates the input.
    pollfd fds[2] = {{m_fd, 0, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, m_wakeFd >= 0 ? 2 : 1, 0) <= 0) return;
    if (m_wakeFd >= 0 && fds[1].revents != 0) {
      terminate();
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !m_endSeen.isValid()) {
      // Only the time is noted; m_ended stays false, so data still in the pipe is read once the
      // queue has room.
      m_endSeen.start();
    }
    return;
  }
  readOnce(false);
}

void InputLines::readOnce(bool block) {
  pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
  const int ready = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, block ? -1 : 0);
  if (ready < 0 && errno == EINTR) return;
  // The wake descriptor is checked first, so it wins over input that is ready at the same moment.
  if (m_wakeFd >= 0 && ready > 0 && fds[1].revents != 0) {
    terminate();
    return;
  }
  if (ready < 0 || (fds[0].revents & POLLNVAL) != 0) {
    finish();
    return;
  }
  // A hang-up alone still goes on to read(), which drains the remaining data before it reports the
  // end with 0.
  if (fds[0].revents == 0) return;
  char chunk[64 * 1024];
  const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    finish();
    return;
  }
  append(chunk, got);
}

void InputLines::append(const char* data, qsizetype size) {
  const char* const end = data + size;
  while (data != end) {
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
    const char* stop = newline ? newline : end;
    if (m_discarding) {
      m_overlong.feed(data, stop - data);
      m_overlongLength += stop - data;
      // The CR and its LF may arrive in separate reads. When the LF comes first in a chunk, the
      // flag from the previous one must survive.
      if (stop != data) m_overlongEndsInCR = stop[-1] == '\r';
    } else {
      m_partial.append(data, stop - data);
      // One byte of room for the CR of a CR LF terminator.
      if (m_partial.size() > kMaxLineBytes + 1) {
        m_overlong = MessageIdScanner();
        // The scanner has to see the line from its start, so the held bytes are replayed before
        // they are released.
        m_overlong.feed(m_partial);
        m_overlongLength = m_partial.size();
        m_overlongEndsInCR = m_partial.endsWith('\r');
        m_partial = QByteArray();  // gives the memory back, not just the length
        m_discarding = true;
      }
    }
    if (!newline) return;
    if (m_discarding) {
      endOverlongLine();
    } else {
      endLine();
    }
    data = newline + 1;
  }
}

void InputLines::endLine() {
  if (m_partial.endsWith('\r')) m_partial.chop(1);
  Line line;
  // Reached by a line of 1048577 bytes without a CR: it fitted the allowance for one, yet exceeds
  // the limit.
  if (m_partial.size() > kMaxLineBytes) {
    MessageIdScanner scanner;
    scanner.feed(m_partial);
    line.overlong = true;
    line.length = m_partial.size();
    line.beganAsObject = scanner.beganAsObject();
    line.id = scanner.id().value_or(QByteArray());
  } else {
    line.bytes = std::move(m_partial);
  }
  m_partial = QByteArray();
  m_queuedBytes += line.bytes.size() + 1;
  m_lines.push_back(std::move(line));
}

void InputLines::endOverlongLine() {
  Line line;
  line.overlong = true;
  line.length = m_overlongLength - (m_overlongEndsInCR ? 1 : 0);
  line.beganAsObject = m_overlong.beganAsObject();
  line.id = m_overlong.id().value_or(QByteArray());
  m_lines.push_back(std::move(line));
  m_queuedBytes += 1;
  m_overlong = MessageIdScanner();
  m_overlongLength = 0;
  m_overlongEndsInCR = false;
  m_discarding = false;
}

void InputLines::terminate() {
  // The first time is kept. This also runs after an ordinary end of input, when finish() does
  // nothing more.
  if (!m_terminatedAt.isValid()) m_terminatedAt.start();
  finish();
}

void InputLines::finish() {
  if (m_ended) return;
  m_ended = true;
  // A hang-up noticed earlier keeps its time.
  if (!m_endSeen.isValid()) m_endSeen.start();
  if (m_discarding) {
    endOverlongLine();
  } else if (!m_partial.isEmpty()) {
    endLine();
  }
  m_partial = QByteArray();
  m_discarding = false;
}

}  // namespace vorn::bridge
