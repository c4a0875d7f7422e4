#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace vorn::test {

// The value of header `name` (any case) in an HTTP head, trimmed; nothing when the head has no such header.
inline std::optional<QByteArray> httpHeaderValue(const QByteArray& head, const QByteArray& name) {
  const QList<QByteArray> lines = head.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines.at(i);
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
      return line.mid(colon + 1).trimmed();
    }
  }
  return std::nullopt;
}

// The body of the HTTP answer at the start of `received` once all of it is in: as many bytes as its
// Content-Length says, or its chunks joined when it is sent chunked (a long agent call starts its answer
// that way and keeps the line alive with white-space chunks). Nothing while part of it is still to come, or
// when its framing is broken (no length, a chunk size that is not hexadecimal).
inline std::optional<QByteArray> httpAnswerBody(const QByteArray& received) {
  const qsizetype headEnd = received.indexOf("\r\n\r\n");
  if (headEnd < 0) return std::nullopt;
  const QByteArray head = received.left(headEnd);
  const qsizetype bodyStart = headEnd + 4;
  const std::optional<QByteArray> encoding = httpHeaderValue(head, "Transfer-Encoding");
  if (encoding && encoding->compare("chunked", Qt::CaseInsensitive) == 0) {
    QByteArray body;
    qsizetype at = bodyStart;
    while (true) {
      const qsizetype lineEnd = received.indexOf("\r\n", at);
      if (lineEnd < 0) return std::nullopt;
      // A chunk size may carry extensions after a semicolon.
      QByteArray sizeText = received.mid(at, lineEnd - at);
      if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0) sizeText.truncate(semicolon);
      bool ok = false;
      const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) return std::nullopt;
      if (size == 0) {
        // The last chunk, then (with no trailers) an empty line.
        return received.indexOf("\r\n", lineEnd + 2) >= 0 ? std::optional<QByteArray>(body) : std::nullopt;
      }
      if (received.size() < lineEnd + 2 + size + 2) return std::nullopt;
      body += received.mid(lineEnd + 2, size);
      at = lineEnd + 2 + size + 2;
    }
  }
  const std::optional<QByteArray> lengthText = httpHeaderValue(head, "Content-Length");
  if (!lengthText) return std::nullopt;
  bool ok = false;
  const qsizetype length = lengthText->toLongLong(&ok);
  if (!ok || length < 0 || received.size() < bodyStart + length) return std::nullopt;
  return received.mid(bodyStart, length);
}

}  // namespace vorn::test
