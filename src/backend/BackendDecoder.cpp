/*
 * Reads dates and URLs of back-end answers strictly, refusing doubtful text instead of repairing
 * it. The date parser checks the fixed separators, reads the digit fields between them, then moves
 * one cursor over the optional fraction and the required zone. The JSON layer receives that parser
 * as a rule, paired with its error prefix.
 */
#include "backend/BackendDecoder.h"

namespace vorn {
namespace {

// A position past the end counts as a mismatch, so callers can probe short text without checking
// its length first.
bool isAt(QStringView text, qsizetype pos, char16_t expected) {
  return pos < text.size() && text[pos].unicode() == expected;
}

}  // namespace

std::optional<QDateTime> parseBackendDate(QStringView text) {
  using json_detail::decimalDigits;
  // yyyy-MM-ddTHH:mm:ss
  if (!isAt(text, 4, u'-') || !isAt(text, 7, u'-') || !(isAt(text, 10, u'T') || isAt(text, 10, u't')) ||
      !isAt(text, 13, u':') || !isAt(text, 16, u':')) {
    return std::nullopt;
  }
  const int year = decimalDigits(text, 0, 4), month = decimalDigits(text, 5, 2), day = decimalDigits(text, 8, 2);
  const int hour = decimalDigits(text, 11, 2), minute = decimalDigits(text, 14, 2), second = decimalDigits(text, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  qsizetype pos = 19;
  int milliseconds = 0;
  if (isAt(text, pos, u'.')) {
    ++pos;
    const qsizetype fractionStart = pos;
    int scale = 100;
    // Digits weigh 100, 10, 1 and then 0, so ".25" gives 250 and ".9999" gives 999: further digits
    // are accepted but cut off, and rounding cannot spill into the next second.
    while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
      milliseconds += (text[pos].unicode() - u'0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == fractionStart) return std::nullopt;
  }
  int offsetSeconds = 0;
  if (isAt(text, pos, u'Z') || isAt(text, pos, u'z')) {
    ++pos;
  } else if (isAt(text, pos, u'+') || isAt(text, pos, u'-')) {
    const int sign = text[pos].unicode() == u'-' ? -1 : 1;
    const int offsetHours = decimalDigits(text, pos + 1, 2), offsetMinutes = decimalDigits(text, pos + 4, 2);
    if (offsetHours < 0 || offsetHours > 23 || !isAt(text, pos + 3, u':') || offsetMinutes < 0 || offsetMinutes > 59)
      return std::nullopt;
    // The sign covers hours and minutes alike: "-05:30" gives -19800 seconds, so 12:00 there
    // becomes 17:30 UTC.
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Text left over after the zone refuses the whole date.
  if (pos != text.size()) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, milliseconds);
  // The digit checks do not limit the fields' upper values; this is what refuses month 13, 30
  // February or second 60.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

QUrl JsonCoding<QUrl>::read(const JsonReader& r) {
  const QString text = r.readString();
  const QUrl url(text, QUrl::StrictMode);
  // QUrl counts a relative reference as valid even in strict mode, so the missing scheme needs its
  // own test.
  if (text.isEmpty() || !url.isValid() || url.isRelative())
    r.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
  return url;
}

const JsonDateRule& backendDateDecodingStrategy() {
  static const JsonDateRule rule{&parseBackendDate, "Invalid backend ISO-8601 date: "};
  return rule;
}

}  // namespace vorn
