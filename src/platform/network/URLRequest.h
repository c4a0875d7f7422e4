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

  QUrl url;
  QByteArray method = "GET";
  HTTPHeaderFields headers;
  // Absent sends no body; present but empty sends a body of zero bytes.
  std::optional<QByteArray> body;
  std::chrono::milliseconds timeout = kDefaultTimeout;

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
