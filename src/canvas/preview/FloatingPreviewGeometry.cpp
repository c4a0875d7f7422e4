/*
 * Works out the shapes, sizes and time text of the preview from plain values, with no state kept
 * between calls. floatingPreviewAspectRatio tries its sources in order and ends at the project's
 * ratio, which itself falls back to 16:9.
 */
#include "canvas/preview/FloatingPreviewGeometry.h"

#include "editor/TimecodeText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double kWideRatio = 16.0 / 9.0;

// Decimals pass as well, so "1920.5" is read, while "1920px" gives none. Text such as "inf" can
// also parse, which is why the caller checks that its ratio is finite.
std::optional<double> wholeNumber(const QString& part) {
  bool ok = false;
  const double value = part.trimmed().toDouble(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

double projectAspectRatio(const ProjectResolution& resolution) {
  if (resolution.width <= 0 || resolution.height <= 0) return kWideRatio;
  return static_cast<double>(resolution.width) / static_cast<double>(resolution.height);
}

// "1920 × 1080" gives about 1.78. "1920x1080" has no spaced multiplication sign, stays one part
// and gives none.
std::optional<double> resolutionTextAspectRatio(const QString& text) {
  const QStringList parts = text.split(QStringLiteral(" \u00D7 "));
  if (parts.size() != 2) return std::nullopt;
  const std::optional<double> width = wholeNumber(parts[0]);
  const std::optional<double> height = wholeNumber(parts[1]);
  if (!width || !height || !(*height > 0)) return std::nullopt;
  // A first number of 0, below 0 or not finite would give a frame with no width.
  const double ratio = *width / *height;
  if (!std::isfinite(ratio) || ratio <= 0) return std::nullopt;
  return ratio;
}

double floatingPreviewAspectRatio(const std::optional<CanvasCard>& card, const ProjectResolution& project,
                                  std::optional<QSize> stillSize) {
  if (!card) return projectAspectRatio(project);
  if (card->kind == CardKind::audio || card->kind == CardKind::music) return kWideRatio;
  // A still with a side below 1 is passed over, so an empty image can't cause a division by zero.
  if (card->kind == CardKind::image && stillSize && stillSize->width() >= 1 && stillSize->height() >= 1) {
    return static_cast<double>(stillSize->width()) / static_cast<double>(stillSize->height());
  }
  if (card->metadata.resolution) {
    if (const std::optional<double> ratio = resolutionTextAspectRatio(*card->metadata.resolution)) return *ratio;
  }
  return projectAspectRatio(project);
}

FloatingPreviewTransportLayout floatingPreviewTransportLayout(double width) {
  // A width of 500 gets the full layout, 499 and 360 get speedOnly, and 359 gets minimal.
  if (width >= 500) return FloatingPreviewTransportLayout::full;
  if (width < 360) return FloatingPreviewTransportLayout::minimal;
  return FloatingPreviewTransportLayout::speedOnly;
}

QSizeF fullscreenPreviewSize(const QSizeF& space) {
  const double smaller = std::min(space.width(), space.height());
  // A 1280 × 800 space has a smaller side of 800, so the inset is 68 and the result 1212 × 732. A
  // 300 × 300 space gives 360 × 280, wider than the space itself.
  const double inset = smaller < 560 ? 40 : smaller < 900 ? 68 : 96;
  return {std::max(space.width() - inset, 360.0), std::max(space.height() - inset, 280.0)};
}

QString playbackTimeString(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("00:00");
  // Whole seconds passed, so the readout never runs ahead of the picture.
  return formatMinutesSeconds(std::trunc(seconds));
}

}  // namespace vorn
