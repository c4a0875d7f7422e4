/*
 * Adds a plus sign to formatted numbers, rounds halves away from zero and parses text strictly,
 * without using the process locale.
 */
#include "modifiers/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vorn {

QString formatFixedSigned(double value, int decimals) {
  QString text = formatFixed(value, decimals);
  // The sign is judged from the text, and NaN gets none.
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
  // Rejects leftovers and overflow: "12px" stops at the p, and "1e999" is out of range. A leading
  // plus or blank fails as well.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

}  // namespace vorn
