/*
 * Converts seconds to whole ticks and back, and orders times by integer cross-multiplication;
 * unusable input becomes an invalid time or NaN.
 */
#include "platform/media/RationalTime.h"

#include <cmath>
#include <limits>

namespace vorn {

RationalTime RationalTime::fromSeconds(double seconds, std::int32_t timescale) {
  if (!std::isfinite(seconds) || timescale <= 0) return invalid();
  const double ticks = std::round(seconds * timescale);
  // The bound sits just under 2^63 (about 9.223e18), so the cast below cannot overflow.
  if (std::fabs(ticks) >= 9.2e18) return invalid();
  return RationalTime(static_cast<std::int64_t>(ticks), timescale);
}

double RationalTime::seconds() const {
  if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(value) / timescale;
}

std::strong_ordering operator<=>(const RationalTime& a, const RationalTime& b) {
  if (!a.isValid() || !b.isValid()) return a.isValid() <=> b.isValid();
  // 128 bits hold any 64-bit by 32-bit product; 1/24 against 26/600 compares 600 with 624.
  const __int128 left = static_cast<__int128>(a.value) * b.timescale;
  const __int128 right = static_cast<__int128>(b.value) * a.timescale;
  return left <=> right;
}

}  // namespace vorn
