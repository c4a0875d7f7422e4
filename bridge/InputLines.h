#pragma once

#include "MessageIdScanner.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <deque>
#include <optional>

namespace vorn::bridge {

// Splits a file descriptor (standard input) into lines ended by LF or CR LF, without using stdio
// buffering, so that a line is handled as soon as its terminator arrives. It can also be read
// ahead while a line's handling waits on the network, so that the end of input is noticed then.
class InputLines {
 public:
  // The application's endpoint refuses a request larger than this, so a longer line can never be
  // forwarded; it is dropped as it arrives instead of being held.
  static constexpr qsizetype kMaxLineBytes = 1048576;

  struct Line {
    QByteArray bytes;       // without the terminator; empty when `overlong`
    bool overlong = false;  // the line was longer than kMaxLineBytes and its bytes were dropped
    // Of an overlong line: how long it was, whether it began as a JSON object, and the id of the request it
    // held as its JSON text (MessageIdScanner; empty when it had none), so that its refusal can name the request.
    qint64 length = 0;
    bool beganAsObject = false;
    QByteArray id;
  };

  // `wakeFd`, when not -1, ends the input as soon as it becomes readable (a signal handler writes
  // to it): the input counts as terminated. Lines already complete are still given.
  explicit InputLines(int fd, int wakeFd = -1) : m_fd(fd), m_wakeFd(wakeFd) {}

  // The next line; none at the end of input. A last line without a terminator is still given.
  // Blocks until a line is complete.
  std::optional<Line> next();

  // Reads what is ready now without blocking. Reading pauses while complete lines worth
  // kMaxQueuedBytes wait; a closed pipe is still noticed then, and the wake descriptor is watched
  // also after the input has ended.
  void readReady();

  int fd() const { return m_fd; }
  int wakeFd() const { return m_wakeFd; }
  // True while nothing more should be read until queued lines are taken.
  bool isFull() const { return m_queuedBytes >= kMaxQueuedBytes; }
  // True once the input has ended or its writer has gone, even if lines are still queued or unread.
  bool endIsKnown() const { return m_endSeen.isValid(); }
  // True once the wake descriptor has ended the input: the program is asked to stop, not just to finish.
  bool isTerminated() const { return m_terminatedAt.isValid(); }
  qint64 msSinceTerminated() const { return m_terminatedAt.isValid() ? m_terminatedAt.elapsed() : 0; }

 private:
  static constexpr qsizetype kMaxQueuedBytes = 4 * kMaxLineBytes;

  // One read of whichever of the two descriptors is ready, waiting for one when `block`.
  void readOnce(bool block);
  void append(const char* data, qsizetype size);
  void endLine();
  void endOverlongLine();
  void finish();
  void terminate();

  int m_fd;
  int m_wakeFd;
  std::deque<Line> m_lines;
  qsizetype m_queuedBytes = 0;
  QByteArray m_partial;
  bool m_discarding = false;  // dropping the rest of an overlong line up to its terminator
  // While discarding: what the dropped line held, and its length so far.
  MessageIdScanner m_overlong;
  qint64 m_overlongLength = 0;
  bool m_overlongEndsInCR = false;
  bool m_ended = false;
  QElapsedTimer m_endSeen;
  QElapsedTimer m_terminatedAt;
};

}  // namespace vorn::bridge
