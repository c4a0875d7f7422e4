#pragma once

#include "platform/network/URLRequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vorn {

// Cuts a byte stream into text lines as the bytes arrive, for the server-sent event readers (account, project and
// generation job events). A line ends at LF, CRLF or a lone CR (a CR that ends one chunk and an LF that begins the
// next are one break); the line is handed on without its break, decoded as UTF-8 (a malformed sequence becomes
// U+FFFD). A last line without a break is handed on by finish().
// A line is held until its break arrives, so its length is capped: the events these streams carry are a few
// kilobytes at most, and a line over the cap (a broken or hostile server, a proxy that mangles the stream) ends the
// stream instead of growing without bound.
class LineSplitter {
 public:
  static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

  explicit LineSplitter(qsizetype maxLineBytes = kMaxLineBytes) : m_maxLineBytes(maxLineBytes) {}

  // The lines the bytes complete, in order. Once a line grows past the cap, the lines before it and nothing more:
  // overflowed() says so and every later push gives nothing.
  QList<QString> push(QByteArrayView bytes);
  // The unfinished last line, if the stream ended in the middle of one (none after an overflow).
  std::optional<QString> finish();
  bool overflowed() const { return m_overflowed; }
  qsizetype maxLineBytes() const { return m_maxLineBytes; }

 private:
  QByteArray m_pending;
  qsizetype m_maxLineBytes;
  bool m_afterCarriageReturn = false;
  bool m_overflowed = false;
};

// Text lines that arrive over time and end, or fail. Main thread.
class LineStream {
 public:
  virtual ~LineStream() = default;
  // The next line without its break; none once the stream has ended. Throws the transport's failure
  // (NetworkFailure) when reading breaks off.
  virtual QCoro::Task<std::optional<QString>> next() = 0;
};

// An opened stream: the answer's head, and its body as lines. Dropping the lines stops the transfer.
struct OpenedLineStream {
  URLResponse response;
  std::unique_ptr<LineStream> lines;
};

}  // namespace vorn
