#pragma once

#include <QByteArray>

namespace vorn::bridge {

// Reads one HTTP/1.x response from the bytes of a connection as they arrive: the status, and the
// body delimited by its length, by chunks, or by the end of the connection. The bridge's loopback
// exchange uses it; anything that does not start like an HTTP response is told apart at once.
class HttpResponseReader {
 public:
  enum class State { empty, incomplete, complete, notHttp };

  void append(const QByteArray& bytes);
  // The connection ended: a body that runs to the end of the connection is complete now.
  void endOfStream();

  State state() const { return m_state; }
  int status() const { return m_status; }
  const QByteArray& body() const { return m_body; }

 private:
  void advance();
  bool readHead();
  bool readChunks();

  enum class Framing { length, chunked, untilClose };

  State m_state = State::empty;
  QByteArray m_buffer;
  bool m_headRead = false;
  int m_status = 0;
  Framing m_framing = Framing::untilClose;
  qint64 m_length = 0;
  qsizetype m_chunkAt = 0;  // where the next chunk of a chunked body starts in m_buffer
  QByteArray m_body;
};

}  // namespace vorn::bridge
