/*
 * Turns one boolean setting into a palette, and a palette into fixed opaque colours. A caller
 * picks the palette first, then passes it to the colour functions.
 */
#include "canvas/layers/CanvasAppearancePalette.h"

#include <QSettings>

namespace vorn {

CanvasAppearancePalette currentCanvasAppearancePalette(const QSettings* defaults) {
  const QString key = QString::fromLatin1(kWarmLinenCanvasSettingKey);
  // A null pointer builds a temporary QSettings, which finds its store through the application's
  // organisation and name, so those must be set beforehand.
  const bool warmLinen = defaults ? defaults->value(key, false).toBool() : QSettings().value(key, false).toBool();
  return warmLinen ? CanvasAppearancePalette::warmLinen : CanvasAppearancePalette::studio;
}

const QColor& canvasBackgroundColor(CanvasAppearancePalette palette) {
  // Built once on first use, so the returned reference stays valid between calls.
  static const QColor studio = QColor::fromRgbF(0.094f, 0.09f, 0.086f, 1.0f);
  static const QColor warmLinen = QColor::fromRgbF(0.929f, 0.91f, 0.878f, 1.0f);
  return palette == CanvasAppearancePalette::warmLinen ? warmLinen : studio;
}

const QColor& canvasGridDotColor(CanvasAppearancePalette palette) {
  // The studio dots take the linen background's colour; the linen dots a dark brown.
  static const QColor studio = QColor::fromRgbF(0.929f, 0.91f, 0.878f, 1.0f);
  static const QColor warmLinen = QColor::fromRgbF(0.157f, 0.137f, 0.114f, 1.0f);
  return palette == CanvasAppearancePalette::warmLinen ? warmLinen : studio;
}

}  // namespace vorn
