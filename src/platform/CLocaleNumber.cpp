#include "platform/CLocaleNumber.h"

#include <QByteArray>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vorn {
namespace {

locale_t cNumericLocale() {
  // Made once and kept for the life of the process; strtod_l reads through it whatever setlocale says.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

QString nonFiniteText(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

QString charsText(double value, std::chars_format format, int precision) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return QStringLiteral("nan");
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

}  // namespace

std::optional<double> parseCLocaleNumber(QStringView text, OutOfRangeNumbers outOfRange) {
  if (text.isEmpty() || text.front().isSpace()) return std::nullopt;
  // Anything outside ASCII cannot be part of a number; strtod would stop there and the leftover fails below.
  const QByteArray bytes = text.toUtf8();
  if (bytes.contains('\0')) return std::nullopt;
  const locale_t locale = cNumericLocale();
  if (locale == locale_t(nullptr)) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(bytes.constData(), &end, locale);
  const bool outsideRange = errno == ERANGE && (std::isinf(value) || value == 0.0);
  if (end != bytes.constData() + bytes.size()) return std::nullopt;
  if (outsideRange && outOfRange == OutOfRangeNumbers::reject) return std::nullopt;
  return value;
}

QString formatFixed(double value, int decimals) { return charsText(value, std::chars_format::fixed, decimals); }

QString formatGeneral(double value) { return charsText(value, std::chars_format::general, 6); }

std::optional<qint64> exactInt64(double value) {
  // [-2^63, 2^63): both bounds are exact doubles; a NaN fails both comparisons.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
  if (value != std::trunc(value)) return std::nullopt;
  return static_cast<qint64>(value);
}

QString wholeNumberText(double value) {
  if (const std::optional<qint64> whole = exactInt64(value)) return QString::number(*whole);
  return formatGeneral(value);
}

}  // namespace vorn
