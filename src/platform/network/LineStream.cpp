/*
 * Splits bytes into lines, carrying the unfinished line and a trailing CR from one push() to the
 * next. Decoding waits for the whole line, so a UTF-8 character cut between two chunks survives.
 */
#include "platform/network/LineStream.h"

namespace vorn {

QList<QString> LineSplitter::push(QByteArrayView bytes) {
  QList<QString> lines;
  if (m_overflowed) return lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') {
      m_afterCarriageReturn = false;
      continue;
    }
    if (c == '\n' && m_afterCarriageReturn && i == start) {
      // The LF of a CRLF whose CR ended the line already.
      m_afterCarriageReturn = false;
      start = i + 1;
      continue;
    }
    // Pending never exceeds the cap, so the subtraction cannot go negative: with a cap of 10 and 4
    // bytes pending, 6 more fit and 7 overflow.
    if (i - start > m_maxLineBytes - m_pending.size()) {
      m_overflowed = true;
      m_pending.clear();
      return lines;
    }
    m_pending.append(bytes.sliced(start, i - start));
    lines.append(QString::fromUtf8(m_pending));
    m_pending.clear();
    m_afterCarriageReturn = c == '\r';
    start = i + 1;
  }
  // The unfinished rest is held to the cap too, without waiting for its break.
  if (bytes.size() - start > m_maxLineBytes - m_pending.size()) {
    m_overflowed = true;
    m_pending.clear();
    return lines;
  }
  m_pending.append(bytes.sliced(start));
  return lines;
}

std::optional<QString> LineSplitter::finish() {
  m_afterCarriageReturn = false;
  if (m_pending.isEmpty()) return std::nullopt;
  QString last = QString::fromUtf8(m_pending);
  m_pending.clear();
  return last;
}

}  // namespace vorn
