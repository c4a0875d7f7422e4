/*
 * Shapes progress by matching the curve name, with squares for the one-sided curves and a split
 * cubic for the two-sided one.
 */
#include "render/export/FadeEasing.h"

#include <algorithm>
#include <cmath>

namespace vorn {

double easedFadeProgress(double x, const QString& curve) {
  // NaN falls to 0 rather than travelling into opacities.
  const double p = x > 0 ? std::min(x, 1.0) : 0.0;
  if (curve == QLatin1String("easeIn")) return p * p;
  if (curve == QLatin1String("easeOut")) return 1 - (1 - p) * (1 - p);
  if (curve == QLatin1String("easeInOut")) {
    // Halves meet: 4·0.5³ = 0.5.
    if (p < 0.5) return 4 * p * p * p;
    const double q = 2 - 2 * p;
    return 1 - q * q * q / 2;
  }
  return p;
}

}  // namespace vorn
