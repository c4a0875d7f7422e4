#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <optional>

namespace vorn {

// The aspect presets of the crop: the stored raw values, labels and ratios shared by the crop and
// rotate modifier and its dialog.
struct CropRotateGeometry {
  enum class AspectPreset { free, square, landscape16x9, portrait9x16, landscape4x3, portrait3x4 };

  static const QList<AspectPreset>& allAspectPresets();
  static QString rawValue(AspectPreset preset);
  static std::optional<AspectPreset> aspectPresetFromRawValue(QStringView text);
  // "Free", "1:1", "16:9", ...
  static QString label(AspectPreset preset);
  // "Free crop" for free, otherwise the label.
  static QString summaryLabel(AspectPreset preset);
  // Width divided by height; nothing for free.
  static std::optional<double> ratio(AspectPreset preset);

  // The largest rectangle of width ÷ height `aspect` centred in `rect`: the width kept when `aspect` is at least
  // the rectangle's own ratio, else the height. With a width, height or ratio that is not positive (or not a
  // number), `rect` unchanged.
  static QRectF fittedRect(double aspect, const QRectF& rect);
  // fittedRect with the rectangle's sides taken as magnitudes, so a rectangle stored with a negative side is fitted
  // by its absolute size; a side of zero still leaves `rect` as it came.
  static QRectF fit(double aspect, const QRectF& rect);
  // The crop of an aspect preset: `ratio` is meant in source pixels, so in unit coordinates it becomes
  // ratio × height ÷ width of `sourceSize` (taken unchanged when a side is not positive), fitted into `rect`.
  static QRectF presetFit(double ratio, const QRectF& rect, const QSizeF& sourceSize);
};

}  // namespace vorn
