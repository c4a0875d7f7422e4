#include "modifiers/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vorn {

QString formatFixed(double value, int decimals) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return QStringLiteral("nan");
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString formatFixedSigned(double value, int decimals) {
  QString text = formatFixed(value, decimals);
  if (!text.startsWith(QLatin1Char('-')) && text != QLatin1String("nan")) text.prepend(QLatin1Char('+'));
  return text;
}

double roundHalfAwayFromZero(double value) { return std::round(value); }

std::optional<double> parseDecimal(QStringView text) {
  const std::string latin = text.toString().toStdString();
  if (latin.empty()) return std::nullopt;
  double value = 0;
  const char* begin = latin.data();
  const char* end = begin + latin.size();
  const auto result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

}  // namespace vorn
