#pragma once

namespace vorn {

// One second-order filter section in transposed direct form II, coefficients normalised so a0 = 1,
// with its running state.
struct Biquad {
  double b0 = 1;
  double b1 = 0;
  double b2 = 0;
  double a1 = 0;
  double a2 = 0;
  double z1 = 0;
  double z2 = 0;

  double process(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  void reset() { z1 = z2 = 0; }
};

}  // namespace vorn
