#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// The head of one HTTP/1.1 request as the MCP endpoint reads it. Only what the endpoint checks is
// kept: the method, the path without its query, and the headers by lower-cased name.
struct HTTPRequestHead {
  QString method;
  QString path;
  QHash<QString, QString> headers;
  qsizetype bodyOffset = 0;
};

// What the "content-length" header says.
struct ContentLengthHeader {
  enum class Kind { absent, invalid, value };
  Kind kind = Kind::absent;
  std::int64_t length = 0;
};

// The head at the start of `buffer`, or nullopt while it is incomplete or unusable (no blank line yet,
// not UTF-8, a request line of one word): the endpoint then waits for more bytes.
std::optional<HTTPRequestHead> parseRequestHead(const QByteArray& buffer);
ContentLengthHeader contentLength(const HTTPRequestHead& head);

// The body bytes of a complete request: at most the declared length, nothing when none is declared.
QByteArray requestBody(const QByteArray& buffer, const HTTPRequestHead& head);

// Compares two tokens in time that depends only on their length.
bool tokensMatch(const QString& a, const QString& b);

// The whole bytes of a plain-text status response and of a 200 JSON response; both close the connection.
QByteArray statusResponse(int status, const QByteArray& reason);
QByteArray jsonResponse(const QByteArray& body);

}  // namespace vorn
