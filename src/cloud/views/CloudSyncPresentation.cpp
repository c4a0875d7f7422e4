/*
 * Turns an upload fraction into a whole percentage, ruling out NaN before it compares or casts.
 */
#include "cloud/views/CloudSyncPresentation.h"

#include <algorithm>
#include <cmath>

namespace vorn {

std::optional<int> cloudSyncPercent(double fraction) {
  if (std::isnan(fraction)) return std::nullopt;
  if (fraction <= 0) return 0;
  return static_cast<int>(std::round(std::min(fraction, 1.0) * 100.0));
}

}  // namespace vorn
