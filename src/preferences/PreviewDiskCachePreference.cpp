/*
 * Turns the stored string of the cache-size choice into one of the offered sizes and back, and
 * derives the label and the byte cap from it. A string that names no offered size falls back to 5
 * GB. The numbers live in gigabytes(), which the parser, the stored form, the label and the cap
 * all consult; its empty result stands for off.
 */
#include "preferences/PreviewDiskCachePreference.h"

#include <limits>

namespace vorn {
namespace {

constexpr std::int64_t kBytesPerGigabyte = 1073741824;

// A base-10 signed integer of ASCII digits with an optional sign and nothing else, in the 64-bit
// range. Written out because the library readers accept surrounding blanks.
std::optional<std::int64_t> strictDecimal(QStringView text) {
  qsizetype index = 0;
  bool negative = false;
  if (index < text.size() && (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-'))) {
    negative = text[index] == QLatin1Char('-');
    ++index;
  }
  if (index == text.size()) return std::nullopt;
  // Accumulated as a negative number so that the lowest value fits too.
  std::int64_t value = 0;
  for (; index < text.size(); ++index) {
    const char16_t c = text[index].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // Tested before the multiply, since signed overflow is undefined. With -922337203685477580 so
    // far, a digit 8 lands exactly on the minimum and passes, while a 9 raises the bound to
    // -922337203685477579 and is refused.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // 9223372036854775808 without a minus sign has no positive 64-bit value.
  if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return -value;
}

}  // namespace

QList<PreviewDiskCachePreference> PreviewDiskCachePreference::allCases() {
  return {Case::off, Case::gb1, Case::gb2, Case::gb5, Case::gb10, Case::gb20, Case::gb50};
}

PreviewDiskCachePreference PreviewDiskCachePreference::fromStoredRaw(const QString& stored) {
  if (stored == QStringLiteral("off")) return Case::off;
  if (!stored.startsWith(QStringLiteral("gb"))) return Case::gb5;
  // "gb05" and "gb+5" both read as 5 and choose gb5; "gb7" is a valid number but matches no choice
  // and ends at the default.
  const std::optional<std::int64_t> number = strictDecimal(QStringView(stored).mid(2));
  if (!number) return Case::gb5;
  for (const PreviewDiskCachePreference choice : allCases()) {
    if (choice.gigabytes() == number) return choice;
  }
  return Case::gb5;
}

std::optional<int> PreviewDiskCachePreference::gigabytes() const {
  switch (m_case) {
    case Case::off:
      return std::nullopt;
    case Case::gb1:
      return 1;
    case Case::gb2:
      return 2;
    case Case::gb5:
      return 5;
    case Case::gb10:
      return 10;
    case Case::gb20:
      return 20;
    case Case::gb50:
      return 50;
  }
  return 5;
}

QString PreviewDiskCachePreference::storedRaw() const {
  const std::optional<int> count = gigabytes();
  return count ? QStringLiteral("gb") + QString::number(*count) : QStringLiteral("off");
}

QString PreviewDiskCachePreference::label() const {
  const std::optional<int> count = gigabytes();
  return count ? QString::number(*count) + QStringLiteral(" GB") : QStringLiteral("Off");
}

std::int64_t PreviewDiskCachePreference::capBytes() const {
  const std::optional<int> count = gigabytes();
  // The product is 64-bit: 50 GB is 53687091200 bytes, beyond a 32-bit int.
  return count ? *count * kBytesPerGigabyte : 0;
}

}  // namespace vorn
