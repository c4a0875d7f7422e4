#pragma once

#include <QtGlobal>

#include <cstdint>

namespace vorn {

// A rational media time: value / timescale seconds. Times made from seconds round to the nearest
// tick of the timescale (half away from zero); a non-finite number of seconds gives an invalid or
// infinite time. Equality is by the rational value, so 1/2 equals 300/600.
class MediaTime {
 public:
  enum class Kind { valid, invalid, positiveInfinity, negativeInfinity };

  static constexpr std::int32_t kDefaultTimescale = 600;

  MediaTime() = default;
  MediaTime(std::int64_t value, std::int32_t timescale);

  static MediaTime fromSeconds(double seconds, std::int32_t preferredTimescale = kDefaultTimescale);
  static MediaTime zero() { return MediaTime(0, 1); }
  static MediaTime invalid() { return MediaTime(); }

  Kind kind() const { return m_kind; }
  bool isValid() const { return m_kind != Kind::invalid; }
  std::int64_t value() const { return m_value; }
  std::int32_t timescale() const { return m_timescale; }
  // NaN for an invalid time, +/-infinity for the infinite ones.
  double seconds() const;

  friend bool operator==(const MediaTime& a, const MediaTime& b);

 private:
  std::int64_t m_value = 0;
  std::int32_t m_timescale = 0;
  Kind m_kind = Kind::invalid;
};

// A start and a duration.
struct MediaTimeRange {
  MediaTime start;
  MediaTime duration;

  static MediaTimeRange fromSeconds(double start, double duration,
                                    std::int32_t preferredTimescale = MediaTime::kDefaultTimescale) {
    return MediaTimeRange{MediaTime::fromSeconds(start, preferredTimescale),
                          MediaTime::fromSeconds(duration, preferredTimescale)};
  }
  // start + duration, in seconds: the sum of the two rational times, rounded once, so that a range ends
  // exactly where the range laid after it starts (1080 ticks after 11460 end at the 12540 that is 20.9 s,
  // where 19.1 s + 1.8 s in doubles lands a hair past it).
  double endSeconds() const;

  friend bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

}  // namespace vorn
