/*
 * Parses an HTTP response incrementally from pieces of any size. Incoming bytes collect in one
 * buffer; the head is removed from it once whole, and its headers choose the framing by which the
 * body is then recognised. Each append resumes from the saved state, and the complete and notHttp
 * states are final, so later bytes are ignored. The caller must report the end of the connection,
 * since a body without declared framing completes only then.
 */
#include "HttpResponseReader.h"

#include <QList>

namespace vorn::bridge {
namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// "HTTP/1.0 200" or "HTTP/1.1 200 OK": the status, or 0 for anything else.
int statusOf(const QByteArray& line) {
  // Nine characters of version and space plus three digits make 12, so a line may end right after
  // the status.
  if (line.size() < 12 || !(line.startsWith("HTTP/1.0 ") || line.startsWith("HTTP/1.1 "))) return 0;
  if (line.size() > 12 && line[12] != ' ') return 0;
  int status = 0;
  for (qsizetype i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status >= 100 ? status : 0;
}

}  // namespace

void HttpResponseReader::append(const QByteArray& bytes) {
  if (m_state == State::complete || m_state == State::notHttp || bytes.isEmpty()) return;
  m_buffer += bytes;
  m_state = State::incomplete;
  advance();
}

void HttpResponseReader::endOfStream() {
  // A body framed by length or chunks that was cut short stays incomplete, which tells the caller
  // that it was truncated.
  if (m_state != State::incomplete) return;
  if (!m_headRead) {
    m_state = State::notHttp;
  } else if (m_framing == Framing::untilClose) {
    m_body = std::move(m_buffer);
    m_buffer.clear();
    m_state = State::complete;
  }
}

void HttpResponseReader::advance() {
  if (!m_headRead && !readHead()) return;
  switch (m_framing) {
    case Framing::length:
      // The head is already gone from the buffer, so its size counts body bytes alone. Anything
      // beyond the declared length is left out of the body.
      if (m_buffer.size() < m_length) return;
      m_body = m_buffer.left(m_length);
      m_state = State::complete;
      return;
    case Framing::chunked:
      if (readChunks()) m_state = State::complete;
      return;
    case Framing::untilClose:
      return;
  }
}

bool HttpResponseReader::readHead() {
  while (true) {
    // Bytes that cannot begin a status line tell at once that the peer does not speak HTTP.
    const QByteArray start = QByteArrayLiteral("HTTP/1.").left(m_buffer.size());
    const qsizetype lineEnd = m_buffer.indexOf("\r\n");
    // The expected prefix is cut to what has arrived, so "HTT" still passes while "HTX" fails. A
    // full first line is checked without waiting for the rest of the head.
    if (!m_buffer.startsWith(start) || (lineEnd >= 0 && statusOf(m_buffer.left(lineEnd)) == 0)) {
      m_state = State::notHttp;
      return false;
    }
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
      if (m_buffer.size() > kMaxHeadBytes) m_state = State::notHttp;
      return false;
    }
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const int status = statusOf(lines[0].trimmed());
    bool chunked = false;
    // -1 means that no length was declared, which must stay distinct from a declared length of 0.
    qint64 length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon <= 0) {
        m_state = State::notHttp;
        return false;
      }
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      if (name == "transfer-encoding") {
        chunked = value.toLower().endsWith("chunked");
      } else if (name == "content-length") {
        bool ok = false;
        const qint64 parsed = value.toLongLong(&ok);
        // toLongLong() accepts a leading plus sign, so that is refused separately. Repeated
        // headers are tolerated while they agree.
        if (!ok || parsed < 0 || value.startsWith('+') || (length >= 0 && parsed != length)) {
          m_state = State::notHttp;
          return false;
        }
        length = parsed;
      }
    }
    // The loop may go round again for a final head that arrived together with the interim one.
    m_buffer.remove(0, headEnd + 4);
    if (status < 200) continue;  // an interim answer; the real one follows

    m_status = status;
    m_headRead = true;
    // These statuses carry no body whatever their headers say, so a zero length completes them at
    // once.
    if (status == 204 || status == 304) {
      m_framing = Framing::length;
      m_length = 0;
    } else if (chunked) {
      // Chunked framing takes precedence over a declared length. With neither, the framing stays
      // untilClose.
      m_framing = Framing::chunked;
    } else if (length >= 0) {
      m_framing = Framing::length;
      m_length = length;
    }
    return true;
  }
}

// Returns true once the last chunk and its trailer are in. False means either that more bytes are
// needed or that the data is malformed, and the state tells which.
bool HttpResponseReader::readChunks() {
  while (true) {
    const qsizetype lineEnd = m_buffer.indexOf("\r\n", m_chunkAt);
    if (lineEnd < 0) return false;
    QByteArray sizeText = m_buffer.mid(m_chunkAt, lineEnd - m_chunkAt);
    if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0) sizeText.truncate(extension);
    bool ok = false;
    const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0) {
      m_state = State::notHttp;
      return false;
    }
    const qsizetype dataStart = lineEnd + 2;
    // The search starts at the size line's own CR LF, so trailer fields are covered too. Until the
    // end arrives m_chunkAt stays put, and this chunk is examined again.
    if (size == 0) {
      // Trailer fields, if any, end with an empty line.
      return m_buffer.mid(dataStart, 2) == "\r\n" || m_buffer.indexOf("\r\n\r\n", lineEnd) >= 0;
    }
    if (m_buffer.size() - dataStart < size + 2) return false;
    if (m_buffer.mid(dataStart + size, 2) != "\r\n") {
      m_state = State::notHttp;
      return false;
    }
    m_body += m_buffer.mid(dataStart, size);
    // Moves only past whole chunks, so no data is appended twice. For "5\r\nhello\r\n" at 0, the
    // data starts at 3 and the next chunk at 10.
    m_chunkAt = dataStart + size + 2;
  }
}

}  // namespace vorn::bridge
