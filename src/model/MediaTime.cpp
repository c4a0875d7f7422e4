#include "model/MediaTime.h"

#include <cmath>
#include <limits>

namespace vorn {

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

bool operator==(const MediaTime& a, const MediaTime& b) {
  if (a.m_kind != b.m_kind) return false;
  if (a.m_kind != MediaTime::Kind::valid) return true;
  return static_cast<__int128>(a.m_value) * b.m_timescale == static_cast<__int128>(b.m_value) * a.m_timescale;
}

}  // namespace vorn
