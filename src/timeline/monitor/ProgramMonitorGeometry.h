#pragma once

#include "render/frame/PreviewSurfaceID.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vorn {

// Margins of the program monitor's picture: 18 points left, right and top, 44 at the bottom (under the picture
// sits the gizmo's frame label).
inline constexpr double kProgramMonitorSideMargin = 18;
inline constexpr double kProgramMonitorBottomMargin = 44;

// The largest rectangle of `aspectRatio` (width over height) inside a `size` surface less the monitor's margins,
// centred in what is left. A ratio of 0 or less (or not a number) gives the empty rectangle at the origin.
QRectF programMonitorFittedRect(const QSizeF& size, double aspectRatio);

// The preview surface of the assembly workspace's program monitor.
inline PreviewSurfaceID workspaceViewerSurfaceID() { return PreviewSurfaceID{QStringLiteral("viewer.workspace")}; }

// The pixel width a preview surface of `size` showing pictures of `aspectRatio` reports to the preview frame
// service: min(height × ratio, width) × max(scale, 1); none while inactive or when any of the values is not
// positive.
std::optional<double> previewSurfaceReportedWidth(const QSizeF& size, double aspectRatio, bool isActive,
                                                  double displayScale);

}  // namespace vorn
