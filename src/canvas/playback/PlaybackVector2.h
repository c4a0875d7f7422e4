#pragma once

#include <cmath>

namespace vorn {

// A 2-D vector in canvas units (or units per second).
struct PlaybackVector2 {
  double x = 0;
  double y = 0;

  static constexpr PlaybackVector2 zero() { return PlaybackVector2{0, 0}; }
  double length() const { return std::sqrt(x * x + y * y); }

  friend bool operator==(const PlaybackVector2&, const PlaybackVector2&) = default;
};

}  // namespace vorn
