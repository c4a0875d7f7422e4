#pragma once

#include <QList>

#include <variant>

namespace vorn {

// Maps a time on the output (seconds from a retimed clip's start) to a time in its source media: the
// start offset plus the integral of the speed, which is constant or varies linearly between
// keyframes. The retime renderer asks it which source frames make each output frame.
struct RetimeCurve {
  static constexpr double minimumSpeed = 0.05;
  static constexpr double maximumSpeed = 20.0;

  struct Keyframe {
    double time = 0;   // output seconds from the clip's start
    double speed = 1;  // source seconds per output second

    Keyframe() = default;
    // The speed is clamped into the allowed range; NaN and infinities become 1.
    Keyframe(double time, double speed);

    bool operator==(const Keyframe&) const = default;
  };

  struct Constant {
    double speed = 1;
    bool operator==(const Constant&) const = default;
  };
  struct Variable {
    QList<Keyframe> keyframes;  // sorted by time
    bool operator==(const Variable&) const = default;
  };
  using Mode = std::variant<Constant, Variable>;

  Mode mode = Constant{};
  double sourceStart = 0;

  // The speed goes through the same clamp as a keyframe's.
  static RetimeCurve constantSpeed(double speed, double sourceStart);
  // Keyframes are sorted by time, keeping the given order of equal times; speeds are taken as given.
  static RetimeCurve keyframed(QList<Keyframe> keyframes, double sourceStart);

  // NaN and infinities give 1; at most the minimum gives the minimum; above the maximum gives the maximum.
  static double clampSpeed(double speed);

  double sourceTime(double outputTime) const;
  double speed(double outputTime) const;

  bool operator==(const RetimeCurve&) const = default;
};

}  // namespace vorn
