/*
 * Works out the launcher panel's place from the available size, with fallbacks for unusable sizes.
 */
#include "projects/EntryCanvasGeometry.h"

#include "projects/UniformFlowGrid.h"

#include <algorithm>
#include <cmath>

namespace vorn {

EntryCanvasGeometry EntryCanvasGeometry::forSize(const QSizeF& available) {
  const double w = available.width();
  const double h = available.height();
  const bool heightUsable = std::isfinite(h) && h >= 0;
  EntryCanvasGeometry geometry;
  geometry.headerBand = heightUsable ? std::clamp(h * 0.11, 96.0, 140.0) : 96.0;
  // At width 1000 the panel is 840 wide; at 1600 it stops at 1180; at 400 only 240 would remain,
  // so it takes 280.
  geometry.panelWidth =
      std::isfinite(w) && w >= 0 && w - 160 >= kMinPanelWidth ? std::min(w - 160, kMaxPanelWidth) : kMinPanelWidth;
  geometry.leftMargin = std::max((w - geometry.panelWidth) / 2, kMinLeftMargin);
  // std::max keeps a NaN first argument, so the margin is checked again here.
  if (!std::isfinite(geometry.leftMargin)) geometry.leftMargin = kMinLeftMargin;
  const double h0 = heightUsable ? h : 0;
  geometry.panelHeight = std::max(h0 - geometry.headerBand - 24, kMinPanelHeight);
  return geometry;
}

int EntryCanvasGeometry::columnCount() const {
  return int(UniformFlowGrid::columnCount(panelWidth, kGridMinItemWidth, kGridSpacing));
}

}  // namespace vorn
