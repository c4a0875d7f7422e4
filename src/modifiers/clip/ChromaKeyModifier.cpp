/*
 * Describes three strength sliders and reads them, with an optional key colour, into one
 * Parameters value. read() returns what is stored, with defaults for missing numbers, and feeds
 * the summary; renderParameters() builds on it and bounds the strengths. The key colour passes
 * through both untouched and may be empty, so users of either must handle that case.
 */
#include "modifiers/clip/ChromaKeyModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

namespace vorn {

ChromaKeyModifier::ChromaKeyModifier()
    : BuiltInModifierDescriptor({"filter.chromaKey", "Chroma key", ModifierCategory::filter,
                                 {InspectorKind::image, InspectorKind::video}, "eyedropper", true},
                                {sliderSpec("tolerance", "Tolerance", 0, 1, 0.01, 0.25),
                                 sliderSpec("softness", "Edge softness", 0, 1, 0.01, 0.1),
                                 sliderSpec("spill", "Spill suppression", 0, 1, 0.01, 0.3)}) {}

const ChromaKeyModifier& ChromaKeyModifier::shared() {
  static const ChromaKeyModifier descriptor;
  return descriptor;
}

ChromaKeyModifier::Parameters ChromaKeyModifier::read(const Modifier& modifier) {
  const ModifierParameterBag& bag = modifier.parameters;
  Parameters p;
  // Without this key the colour stays empty, which summary() reports as no key colour.
  if (auto value = bag.value(QStringLiteral("keyColor"))) p.keyColor = value->colorValue();
  // These fallbacks repeat the slider defaults and the initial values in Parameters; a new default
  // has to be set in each place, including renderParameters().
  p.tolerance = readDouble(bag, QStringLiteral("tolerance"), 0.25);
  p.softness = readDouble(bag, QStringLiteral("softness"), 0.1);
  p.spill = readDouble(bag, QStringLiteral("spill"), 0.3);
  return p;
}

ChromaKeyModifier::Parameters ChromaKeyModifier::renderParameters(const Modifier& modifier) {
  Parameters p = read(modifier);
  // Acts on the copy from read(), so the stored modifier is untouched; a tolerance of 1.4 becomes
  // 1.
  p.tolerance = clampForRendering(p.tolerance, 0, 1, 0.25);
  p.softness = clampForRendering(p.softness, 0, 1, 0.1);
  p.spill = clampForRendering(p.spill, 0, 1, 0.3);
  return p;
}

std::optional<QString> ChromaKeyModifier::summary(const Modifier& modifier) const {
  const Parameters p = read(modifier);
  if (!p.keyColor) return QStringLiteral("No key color");
  // Shows the stored tolerance, not the bounded one; 0.25 reads as 25%.
  return QStringLiteral("Keyed \u00B7 ") + formatFixed(roundHalfAwayFromZero(p.tolerance * 100), 0) + QLatin1Char('%');
}

}  // namespace vorn
