/*
 * Holds a time as a whole number of ticks over a timescale and turns to floating point only when
 * seconds are asked for. The constructor and fromSeconds settle the kind of a time, and the other
 * functions test that kind before they use the ticks. Equality and range ends are worked out in
 * 128-bit integers, so times on different timescales compare and add without rounding on the way.
 */
#include "model/MediaTime.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn {

// A zero or negative timescale makes the time invalid, though both numbers are kept. A valid time
// therefore has a positive divisor, which seconds() and the cross-multiplication in operator==
// rely on.
MediaTime::MediaTime(std::int64_t value, std::int32_t timescale)
    : m_value(value), m_timescale(timescale), m_kind(timescale > 0 ? Kind::valid : Kind::invalid) {}

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t preferredTimescale) {
  MediaTime time;
  if (std::isnan(seconds) || preferredTimescale <= 0) return time;
  if (std::isinf(seconds)) {
    time.m_kind = seconds > 0 ? Kind::positiveInfinity : Kind::negativeInfinity;
    return time;
  }
  const double ticks = std::round(seconds * preferredTimescale);  // half away from zero
  // The limit lies just under 2^63 (about 9.223e18), since casting a larger double to int64 is
  // undefined. A finite but huge input thus becomes infinite.
  if (ticks >= 9.2e18 || ticks <= -9.2e18) {
    time.m_kind = ticks > 0 ? Kind::positiveInfinity : Kind::negativeInfinity;
    return time;
  }
  return MediaTime(static_cast<std::int64_t>(ticks), preferredTimescale);
}

double MediaTime::seconds() const {
  switch (m_kind) {
    case Kind::valid:
      return static_cast<double>(m_value) / m_timescale;
    case Kind::invalid:
      return std::numeric_limits<double>::quiet_NaN();
    case Kind::positiveInfinity:
      return std::numeric_limits<double>::infinity();
    case Kind::negativeInfinity:
      return -std::numeric_limits<double>::infinity();
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Valid times compare by cross-multiplying: 1/2 and 300/600 both give 600. Products of a 64-bit
// and a 32-bit number need the 128-bit type. Two invalid times are equal here, although their
// seconds() are NaN.
bool operator==(const MediaTime& a, const MediaTime& b) {
  if (a.m_kind != b.m_kind) return false;
  if (a.m_kind != MediaTime::Kind::valid) return true;
  return static_cast<__int128>(a.m_value) * b.m_timescale == static_cast<__int128>(b.m_value) * a.m_timescale;
}

double MediaTimeRange::endSeconds() const {
  // Infinite times carry timescale 0, so they must not reach the fraction below. Adding doubles
  // gives infinity or NaN, the latter also for opposite infinities.
  if (start.kind() != MediaTime::Kind::valid || duration.kind() != MediaTime::Kind::valid) {
    return start.seconds() + duration.seconds();
  }
  // The exact sum divided once, as MediaTime::seconds() divides: it gives the very double that a time equal
  // to the sum gives. On one timescale (as composition times are) that is the sum of the ticks.
  std::int64_t ticks = 0;
  // The builtin returns true when the sum overflows 64 bits, and such a sum goes on to the 128-bit
  // path.
  if (start.timescale() == duration.timescale() && !__builtin_add_overflow(start.value(), duration.value(), &ticks)) {
    return MediaTime(ticks, start.timescale()).seconds();
  }
  // Otherwise the sum as a fraction in lowest terms.
  __int128 numerator = static_cast<__int128>(start.value()) * duration.timescale() +
                       static_cast<__int128>(duration.value()) * start.timescale();
  __int128 denominator = static_cast<__int128>(start.timescale()) * duration.timescale();
  __int128 divisor = denominator;
  // Euclid's algorithm: 300/600 + 1/4 gives 1800/2400, the divisor goes 2400, 1800, 600, and the
  // result is 3/4. A zero numerator skips the loop and reduces to 0/1.
  for (__int128 rest = numerator < 0 ? -numerator : numerator; rest != 0;) {
    const __int128 next = divisor % rest;
    divisor = rest;
    rest = next;
  }
  if (divisor > 1) {
    numerator /= divisor;
    denominator /= divisor;
  }
  // Integers below 2^53 convert to double exactly, so the division is the only rounding.
  constexpr __int128 kExact = __int128(1) << 53;
  if (numerator < kExact && -numerator < kExact && denominator < kExact) {
    return static_cast<double>(static_cast<std::int64_t>(numerator)) /
           static_cast<double>(static_cast<std::int64_t>(denominator));
  }
  return static_cast<double>(static_cast<long double>(numerator) / static_cast<long double>(denominator));
}

}  // namespace vorn
