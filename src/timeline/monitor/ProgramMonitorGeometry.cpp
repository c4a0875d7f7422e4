/*
 * Computes where the monitor's picture lies and how many pixels wide a preview surface shows its
 * pictures, as pure functions without state.
 */
#include "timeline/monitor/ProgramMonitorGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorn {

QRectF programMonitorFittedRect(const QSizeF& size, double aspectRatio) {
  if (!(aspectRatio > 0) || !std::isfinite(aspectRatio)) return QRectF(0, 0, 0, 0);
  // The floor of 1 keeps the rectangle from turning negative on a surface smaller than its
  // margins.
  const double usableWidth = std::max(size.width() - 2 * kProgramMonitorSideMargin, 1.0);
  const double usableHeight = std::max(size.height() - kProgramMonitorSideMargin - kProgramMonitorBottomMargin, 1.0);
  double width = usableWidth;
  double height = usableWidth / aspectRatio;
  // The full width is tried first, then the height limits it. A 1036 by 362 surface leaves 1000 by
  // 300; at ratio 2 the height would be 500, so the picture becomes 600 by 300 at (218, 18).
  if (usableHeight < usableWidth / aspectRatio) {
    width = aspectRatio * usableHeight;
    height = usableHeight;
  }
  return QRectF((usableWidth - width) / 2 + kProgramMonitorSideMargin,
                (usableHeight - height) / 2 + kProgramMonitorSideMargin, width, height);
}

std::optional<double> previewSurfaceReportedWidth(const QSizeF& size, double aspectRatio, bool isActive,
                                                  double displayScale) {
  if (!isActive || !(size.width() > 0) || !(size.height() > 0) || !(aspectRatio > 0)) return std::nullopt;
  const double width = std::min(size.height() * aspectRatio, size.width());
  if (!(width > 0) || !std::isfinite(width)) return std::nullopt;
  // A 400 by 300 surface at ratio 2 shows 400 wide, which at scale 2 reports 800.
  return width * std::max(displayScale, 1.0);
}

}  // namespace vorn
