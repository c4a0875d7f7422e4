#pragma once

#include <QRectF>
#include <QSizeF>

namespace vorn {

// Where the launcher panel sits over the entry canvas for the space the launcher was given: below a header
// band that grows with the height, a centred column at most 1180 wide with at least 80 on the left. A small
// window keeps the panel's minimum size (280 × 260), so the panel may reach past its right or bottom edge.
struct EntryCanvasGeometry {
  static constexpr double kMinPanelWidth = 280;
  static constexpr double kMaxPanelWidth = 1180;
  static constexpr double kMinPanelHeight = 260;
  static constexpr double kMinLeftMargin = 80;
  static constexpr double kGridMinItemWidth = 280;
  static constexpr double kGridSpacing = 16;

  double headerBand = 96;
  double panelWidth = kMinPanelWidth;
  double leftMargin = kMinLeftMargin;
  double panelHeight = kMinPanelHeight;

  static EntryCanvasGeometry forSize(const QSizeF& available);

  QRectF panel() const { return QRectF(leftMargin, headerBand, panelWidth, panelHeight); }
  // The card grid's columns in the panel: the step of the up and down keys.
  int columnCount() const;
};

}  // namespace vorn
