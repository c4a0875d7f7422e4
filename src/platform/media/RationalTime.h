#pragma once

#include <compare>
#include <cstdint>

namespace vorn {

// A media time as value / timescale seconds, so times on the timeline (1/600 s) and a stream's own
// time base compare exactly instead of through rounded doubles. A non-positive timescale is invalid.
struct RationalTime {
  static constexpr std::int32_t kDefaultTimescale = 600;

  std::int64_t value = 0;
  std::int32_t timescale = kDefaultTimescale;

  constexpr RationalTime() = default;
  constexpr RationalTime(std::int64_t value, std::int32_t timescale) : value(value), timescale(timescale) {}

  // Rounds to the nearest tick of `timescale`, halves away from zero; a non-finite number of seconds
  // gives an invalid time.
  static RationalTime fromSeconds(double seconds, std::int32_t timescale = kDefaultTimescale);
  static constexpr RationalTime invalid() { return RationalTime(0, 0); }

  constexpr bool isValid() const { return timescale > 0; }
  double seconds() const;

  // Exact comparison of the rational values (1/2 == 300/600); an invalid time orders before any
  // valid one and equals only another invalid time.
  friend std::strong_ordering operator<=>(const RationalTime& a, const RationalTime& b);
  friend bool operator==(const RationalTime& a, const RationalTime& b) { return (a <=> b) == 0; }
};

}  // namespace vorn
