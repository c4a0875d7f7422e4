/*
 * Reads, bounds and writes a single opacity value. The raw stored number is kept apart from the
 * bounded one, and both the renderer's value and the summary use the bounded form.
 */
#include "modifiers/clip/OpacityModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// NaN fails both comparisons and would come out unchanged, so callers test for it first.
double clampUnitOpacity(double value) {
  if (value <= 0) return 0;
  if (value > 1) return 1;
  return value;
}

}  // namespace

OpacityModifier::OpacityModifier()
    : BuiltInModifierDescriptor({"video.opacity", "Opacity", ModifierCategory::filter,
                                 {InspectorKind::video, InspectorKind::adjustment}, "circle.lefthalf.filled", false},
                                {sliderSpec("opacity", "Opacity", 0, 1, 0.01, 1.0)}) {}

const OpacityModifier& OpacityModifier::shared() {
  static const OpacityModifier descriptor;
  return descriptor;
}

double OpacityModifier::opacity(const Modifier& modifier) {
  return readDouble(modifier.parameters, QStringLiteral("opacity"), 1.0);
}

double OpacityModifier::renderOpacity(const Modifier& modifier) {
  const double value = opacity(modifier);
  return std::isnan(value) ? 1.0 : clampUnitOpacity(value);
}

Modifier OpacityModifier::settingOpacity(const Modifier& modifier, double value) {
  Modifier changed = modifier;
  // Bounded before storing, so a write of 1.7 or NaN is stored as 1 and a write of -0.2 as 0.
  const double stored = std::isnan(value) ? 1.0 : clampUnitOpacity(value);
  changed.parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(stored));
  return changed;
}

std::optional<QString> OpacityModifier::summary(const Modifier& modifier) const {
  const double value = renderOpacity(modifier);
  // Built from the rendered value, so a stored 1.7 reads "100%"; 0.256 becomes 25.6 and reads
  // "26%".
  return formatFixed(roundHalfAwayFromZero(value * 100), 0) + QLatin1Char('%');
}

}  // namespace vorn
