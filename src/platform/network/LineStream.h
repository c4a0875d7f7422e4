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
class LineSplitter {
 public:
  // The lines the bytes complete, in order.
  QList<QString> push(QByteArrayView bytes);
  // The unfinished last line, if the stream ended in the middle of one.
  std::optional<QString> finish();

 private:
  QByteArray m_pending;
  bool m_afterCarriageReturn = false;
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
