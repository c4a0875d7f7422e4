/*
 * Maps the crop aspect presets to stored texts, labels and ratios, and fits a rectangle of a given
 * ratio inside another. presetFit() converts a picture ratio to the crop's own units, fit()
 * straightens the rectangle, and fittedRect() does the sizing around the centre. Input that cannot
 * be fitted comes back unchanged, so callers get a rectangle in every case.
 */
#include "modifiers/visual/CropRotateGeometry.h"

#include <cmath>

namespace vorn {

using AspectPreset = CropRotateGeometry::AspectPreset;

// aspectPresetFromRawValue() searches this list, so a preset left out of it could not be read back
// from its text.
const QList<AspectPreset>& CropRotateGeometry::allAspectPresets() {
  static const QList<AspectPreset> all = {AspectPreset::free,          AspectPreset::square,
                                          AspectPreset::landscape16x9, AspectPreset::portrait9x16,
                                          AspectPreset::landscape4x3,  AspectPreset::portrait3x4};
  return all;
}

QString CropRotateGeometry::rawValue(AspectPreset preset) {
  switch (preset) {
    case AspectPreset::free:
      return QStringLiteral("free");
    case AspectPreset::square:
      return QStringLiteral("square");
    case AspectPreset::landscape16x9:
      return QStringLiteral("landscape16x9");
    case AspectPreset::portrait9x16:
      return QStringLiteral("portrait9x16");
    case AspectPreset::landscape4x3:
      return QStringLiteral("landscape4x3");
    case AspectPreset::portrait3x4:
      return QStringLiteral("portrait3x4");
  }
  return {};
}

std::optional<AspectPreset> CropRotateGeometry::aspectPresetFromRawValue(QStringView text) {
  for (AspectPreset preset : allAspectPresets())
    if (text == rawValue(preset)) return preset;
  return std::nullopt;
}

QString CropRotateGeometry::label(AspectPreset preset) {
  switch (preset) {
    case AspectPreset::free:
      return QStringLiteral("Free");
    case AspectPreset::square:
      return QStringLiteral("1:1");
    case AspectPreset::landscape16x9:
      return QStringLiteral("16:9");
    case AspectPreset::portrait9x16:
      return QStringLiteral("9:16");
    case AspectPreset::landscape4x3:
      return QStringLiteral("4:3");
    case AspectPreset::portrait3x4:
      return QStringLiteral("3:4");
  }
  return {};
}

QString CropRotateGeometry::summaryLabel(AspectPreset preset) {
  return preset == AspectPreset::free ? QStringLiteral("Free crop") : label(preset);
}

// Ratios are width over height. Free has none, so callers must handle the empty result before
// fitting.
std::optional<double> CropRotateGeometry::ratio(AspectPreset preset) {
  switch (preset) {
    case AspectPreset::free:
      return std::nullopt;
    case AspectPreset::square:
      return 1.0;
    case AspectPreset::landscape16x9:
      return 16.0 / 9.0;
    case AspectPreset::portrait9x16:
      return 9.0 / 16.0;
    case AspectPreset::landscape4x3:
      return 4.0 / 3.0;
    case AspectPreset::portrait3x4:
      return 3.0 / 4.0;
  }
  return std::nullopt;
}

QRectF CropRotateGeometry::fittedRect(double aspect, const QRectF& rect) {
  const double width = rect.width();
  const double height = rect.height();
  // The negated tests also catch NaN. An infinite aspect needs the separate check, since it is
  // above zero and would shrink the height to 0.
  if (!(width > 0) || !(height > 0) || !(aspect > 0) || !std::isfinite(aspect)) return rect;
  const QPointF centre = rect.center();
  QSizeF size;
  // A wider target keeps the full width, any other the full height. In a 400 × 300 rectangle, 16:9
  // gives 400 × 225 set 37.5 down, and 1:1 gives 300 × 300 set 50 in.
  if (aspect >= width / height)
    size = QSizeF(width, width / aspect);
  else
    size = QSizeF(aspect * height, height);
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QRectF CropRotateGeometry::fit(double aspect, const QRectF& rect) {
  // A rectangle dragged backwards has a negative width or height, which fittedRect() would return
  // untouched. Normalizing keeps the same area with positive sides.
  const QRectF upright = rect.normalized();
  if (!(upright.width() > 0) || !(upright.height() > 0)) return rect;
  return fittedRect(aspect, upright);
}

QRectF CropRotateGeometry::presetFit(double ratio, const QRectF& rect, const QSizeF& sourceSize) {
  double unitRatio = ratio;
  // The rectangle is measured in fractions of the source, so the ratio is corrected by the
  // source's shape. For a 1920 × 1080 source, 1:1 becomes 0.5625: the full unit square shrinks to
  // 0.5625 × 1, which is 1080 × 1080 pixels. Without a usable source size the ratio applies as
  // given.
  if (sourceSize.width() > 0 && sourceSize.height() > 0) unitRatio = ratio * sourceSize.height() / sourceSize.width();
  return fit(unitRatio, rect);
}

}  // namespace vorn
