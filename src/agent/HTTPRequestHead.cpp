/*
 * Reads HTTP requests from raw bytes and builds the replies, without touching a socket.
 * parseRequestHead splits off the head and records where the body starts; contentLength and
 * requestBody then work from that head, and requestBody needs the same buffer the head was parsed
 * from. The reply builders share one formatter that counts the body's bytes for its length header.
 */
#include "agent/HTTPRequestHead.h"

#include <QStringConverter>
#include <QStringDecoder>

#include <limits>

namespace vorn {
namespace {

// Strips just the two blanks HTTP allows around a header value, where QString::trimmed would take
// other white space as well.
QString trimSpacesAndTabs(QStringView text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && blank(text.at(start))) ++start;
  while (end > start && blank(text.at(end - 1))) --end;
  return text.mid(start, end - start).toString();
}

}  // namespace

std::optional<HTTPRequestHead> parseRequestHead(const QByteArray& buffer) {
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) return std::nullopt;
  // Only the head is decoded, so the body may hold any bytes. Stateless makes a character cut off
  // at the head's end an error instead of being held back for more input.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = decoder(QByteArrayView(buffer.constData(), end));
  // Decoding happens when the result is converted to a QString, so the error flag means something
  // only after that line.
  if (decoder.hasError()) return std::nullopt;

  const QStringList lines = text.split(QStringLiteral("\r\n"));
  // "POST /mcp?x=1 HTTP/1.1" gives the method "POST" and the path "/mcp". The version is neither
  // required nor checked.
  const QStringList requestLine = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (requestLine.size() < 2) return std::nullopt;

  HTTPRequestHead head;
  head.method = requestLine.at(0);
  const QString& target = requestLine.at(1);
  const qsizetype query = target.indexOf(QLatin1Char('?'));
  head.path = query < 0 ? target : target.left(query);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    // Splits at the first colon only, so "Host: localhost:80" keeps "localhost:80" as its value.
    // Lines without a colon or a name are skipped, not refused.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString name = trimSpacesAndTabs(QStringView(line).left(colon)).toLower();
    if (name.isEmpty()) continue;
    // A repeated header replaces the earlier one, so the last value counts.
    head.headers.insert(name, trimSpacesAndTabs(QStringView(line).mid(colon + 1)));
  }
  head.bodyOffset = end + 4;
  return head;
}

// Takes an optional sign and decimal digits: "+12" is 12, while "-5", "12a" and an empty value are
// invalid.
ContentLengthHeader contentLength(const HTTPRequestHead& head) {
  using Kind = ContentLengthHeader::Kind;
  const auto it = head.headers.constFind(QStringLiteral("content-length"));
  if (it == head.headers.constEnd()) return {Kind::absent, 0};
  QStringView text(*it);
  bool negative = false;
  if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
    negative = text.front() == QLatin1Char('-');
    text = text.mid(1);
  }
  if (text.isEmpty()) return {Kind::invalid, 0};
  std::int64_t value = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {Kind::invalid, 0};
    const int digit = c.unicode() - '0';
    // Tests before multiplying, as signed overflow is undefined. With value 922337203685477580 the
    // digit 7 still fits and gives the largest 64-bit number; for 8 the limit drops to
    // 922337203685477579 and the header is invalid.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return {Kind::invalid, 0};
    value = value * 10 + digit;
  }
  // "-0" is zero, which is not negative.
  if (negative && value != 0) return {Kind::invalid, 0};
  return {Kind::value, value};
}

QByteArray requestBody(const QByteArray& buffer, const HTTPRequestHead& head) {
  const ContentLengthHeader length = contentLength(head);
  if (length.kind != ContentLengthHeader::Kind::value) return {};
  const qsizetype available = buffer.size() - head.bodyOffset;
  // Bytes beyond the declared length are left out. If 10 are declared and 4 have arrived, those 4
  // are returned, so the caller has to check that the body is complete.
  return buffer.mid(head.bodyOffset, static_cast<qsizetype>(std::min<std::int64_t>(length.length, available)));
}

bool tokensMatch(const QString& a, const QString& b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  if (x.size() != y.size()) return false;
  unsigned char difference = 0;
  // Collects the differing bits of all bytes instead of stopping at the first mismatch, which
  // would show in the timing.
  for (qsizetype i = 0; i < x.size(); ++i) difference |= static_cast<unsigned char>(x[i] ^ y[i]);
  return difference == 0;
}

namespace {

QByteArray response(int status, const QByteArray& reason, const QByteArray& contentType, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

QByteArray statusResponse(int status, const QByteArray& reason) {
  return response(status, reason, "text/plain; charset=utf-8", reason);
}

QByteArray jsonResponse(const QByteArray& body) { return response(200, "OK", "application/json", body); }

}  // namespace vorn
