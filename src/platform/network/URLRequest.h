#pragma once

#include "platform/network/HTTPHeaderFields.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vorn {

// One HTTP request as the URL-session layer sends it. The time-out is an idle time-out: the exchange fails as
// timed out when nothing moves for that long. Requests use the protocol's default caching (no override).
struct URLRequest {
  static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};
  // What an answer's body may hold unless the request says otherwise: data() keeps the whole body in memory, and
  // the answers read that way (JSON, short texts) are far smaller; download() writes to a file, and 16 GiB is more
  // than any media file the back end hands out.
  static constexpr qint64 kDefaultMaxDataBytes = qint64(64) * 1024 * 1024;
  static constexpr qint64 kDefaultMaxDownloadBytes = qint64(16) * 1024 * 1024 * 1024;

  QUrl url;
  QByteArray method = "GET";
  HTTPHeaderFields headers;
  // Absent sends no body; present but empty sends a body of zero bytes.
  std::optional<QByteArray> body;
  std::chrono::milliseconds timeout = kDefaultTimeout;
  // A cap for a body whose size a record announced: the announced size with room for a record that rounds or
  // lags a little, so a body far longer than announced fails early instead of filling the disk.
  static constexpr qint64 capForAnnouncedSize(qint64 announced) {
    return announced < 0 ? 0 : announced + announced / 16 + 1024 * 1024;
  }

  // The most body bytes the caller takes; a longer answer fails as dataLengthExceedsMaximum. Absent: the default
  // of the kind of exchange (kDefaultMaxDataBytes, kDefaultMaxDownloadBytes).
  std::optional<qint64> maxBodyBytes;

  friend bool operator==(const URLRequest&, const URLRequest&) = default;
};

// What came back for a request: the HTTP status and header fields, or no status for an answer that is not HTTP.
struct URLResponse {
  QUrl url;
  std::optional<int> statusCode;
  HTTPHeaderFields headers;

  bool isHTTP() const { return statusCode.has_value(); }
};

// The body bytes and the response of one finished exchange.
struct URLDataResult {
  QByteArray data;
  URLResponse response;
};

}  // namespace vorn
