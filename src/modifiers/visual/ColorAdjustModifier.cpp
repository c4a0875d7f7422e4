/*
 * Describes the colour adjustment sliders and sums up their values in a short text. Five of the
 * nine parameters form the grade, which summary() reports as the single word "Graded" through
 * hasGrade(). Brightness and contrast appear as numbers, while saturation and hue only decide
 * whether there is anything to report.
 */
#include "modifiers/visual/ColorAdjustModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <cmath>

namespace vorn {

// Contrast is neutral at 1, the other values at 0; the fallbacks in summary() and hasGrade() rely
// on the same neutral values.
ColorAdjustModifier::ColorAdjustModifier()
    : BuiltInModifierDescriptor(
          {"image.brightnessContrast", "Adjust", ModifierCategory::color, {InspectorKind::video, InspectorKind::image},
           "dial.medium", true},
          {sliderSpec("brightness", "Brightness", -1, 1, 0, 0), sliderSpec("contrast", "Contrast", 0.5, 2, 0, 1),
           sliderSpec("saturation", "Saturation", -1, 1, 0, 0), sliderSpec("hue", "Hue", -180, 180, 0, 0),
           sliderSpec("temperature", "Temperature", -100, 100, 0, 0), sliderSpec("tint", "Tint", -100, 100, 0, 0),
           sliderSpec("shadows", "Shadows", -100, 100, 0, 0), sliderSpec("midtones", "Midtones", -100, 100, 0, 0),
           sliderSpec("highlights", "Highlights", -100, 100, 0, 0)}) {}

const ColorAdjustModifier& ColorAdjustModifier::shared() {
  static const ColorAdjustModifier descriptor;
  return descriptor;
}

// hasGrade() checks just these keys, so they must match the slider keys above, and a new grade
// slider has to be added here too.
const QStringList& ColorAdjustModifier::gradeKeys() {
  static const QStringList keys = {QStringLiteral("temperature"), QStringLiteral("tint"), QStringLiteral("shadows"),
                                   QStringLiteral("midtones"), QStringLiteral("highlights")};
  return keys;
}

bool ColorAdjustModifier::hasGrade(const Modifier& modifier) {
  for (const QString& key : gradeKeys())
    if (std::abs(readDouble(modifier.parameters, key, 0)) > 0.0001) return true;
  return false;
}

std::optional<QString> ColorAdjustModifier::summary(const Modifier& modifier) const {
  const ModifierParameterBag& bag = modifier.parameters;
  const double brightness = readDouble(bag, QStringLiteral("brightness"), 0);
  const double contrast = readDouble(bag, QStringLiteral("contrast"), 1);
  const double saturation = readDouble(bag, QStringLiteral("saturation"), 0);
  const double hue = readDouble(bag, QStringLiteral("hue"), 0);
  const bool graded = hasGrade(modifier);

  // Works in whole percent: 0.124 shows as "+12%", while 0.004 rounds to 0 and counts as no change
  // in brightness.
  const double percent = roundHalfAwayFromZero(brightness * 100);
  QString head;
  if (percent != 0 || std::isnan(percent)) {
    head = formatFixedSigned(percent, 0) + QLatin1Char('%');
  } else {
    // Reached only when the rounded brightness is 0. The small tolerance treats a contrast of
    // 1.0005 as neutral.
    if (std::abs(contrast - 1) <= 0.001 && std::abs(saturation) <= 0.001 && std::abs(hue) <= 0.001) {
      if (graded) return QStringLiteral("Graded");
      return std::nullopt;
    }
    // Another value is off neutral, so brightness is still written out and contrast keeps its
    // place. A hue of 30 alone gives "0% · 1.0×".
    head = QStringLiteral("0%");
  }
  QString text = head + QStringLiteral(" \u00B7 ") + formatFixed(contrast, 1) + QStringLiteral("\u00D7");
  if (graded) text += QStringLiteral(" \u00B7 Graded");
  return text;
}

}  // namespace vorn
