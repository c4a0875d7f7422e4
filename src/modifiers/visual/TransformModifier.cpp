/*
 * Moves the five transform numbers between a modifier's parameter bag and TransformValues, and
 * describes them in a short label. read() and write() use the same keys. isIdentity() and
 * summary() work on what read() returns, while renderValues() first replaces numbers that are not
 * finite.
 */
#include "modifiers/visual/TransformModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <cmath>

namespace vorn {
namespace {

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

TransformModifier::TransformModifier()
    : BuiltInModifierDescriptor(
          {"transform.2d", "Transform", ModifierCategory::transform,
           {InspectorKind::video, InspectorKind::image, InspectorKind::caption}, "skew", false},
          {sliderSpec("scaleX", "Scale X", 0.1, 4.0, 0, 1.0), sliderSpec("scaleY", "Scale Y", 0.1, 4.0, 0, 1.0),
           sliderSpec("rotation", "Rotation", -180, 180, 0, 0), sliderSpec("offsetX", "Offset X", -1, 1, 0, 0),
           sliderSpec("offsetY", "Offset Y", -1, 1, 0, 0)}) {}

const TransformModifier& TransformModifier::shared() {
  static const TransformModifier descriptor;
  return descriptor;
}

TransformModifier::TransformValues TransformModifier::read(const Modifier& modifier) {
  const ModifierParameterBag& bag = modifier.parameters;
  // The values fill TransformValues by position, so this order must follow the order of its
  // fields; all five are doubles, and a swap would still compile.
  return {readDouble(bag, QStringLiteral("scaleX"), 1), readDouble(bag, QStringLiteral("scaleY"), 1),
          readDouble(bag, QStringLiteral("rotation"), 0), readDouble(bag, QStringLiteral("offsetX"), 0),
          readDouble(bag, QStringLiteral("offsetY"), 0)};
}

// Only non-finite numbers are replaced. Slider ranges are not enforced, so a stored scale of 10
// passes through although the slider ends at 4.
TransformModifier::TransformValues TransformModifier::renderValues(const Modifier& modifier) {
  TransformValues values = read(modifier);
  values.scaleX = finiteOr(values.scaleX, 1);
  values.scaleY = finiteOr(values.scaleY, 1);
  values.rotation = finiteOr(values.rotation, 0);
  values.offsetX = finiteOr(values.offsetX, 0);
  values.offsetY = finiteOr(values.offsetY, 0);
  return values;
}

void TransformModifier::write(const TransformValues& values, ModifierParameterBag& bag) {
  bag.setValue(QStringLiteral("scaleX"), ModifierValue::makeDouble(values.scaleX));
  bag.setValue(QStringLiteral("scaleY"), ModifierValue::makeDouble(values.scaleY));
  bag.setValue(QStringLiteral("rotation"), ModifierValue::makeDouble(values.rotation));
  bag.setValue(QStringLiteral("offsetX"), ModifierValue::makeDouble(values.offsetX));
  bag.setValue(QStringLiteral("offsetY"), ModifierValue::makeDouble(values.offsetY));
}

// The comparison is exact, unlike the thresholds in summary(): a scale of 1.0005 is no identity,
// yet it gets no label. A NaN is never equal to anything, so it is no identity either.
bool TransformModifier::isIdentity(const Modifier& modifier) { return read(modifier) == TransformValues{}; }

QString TransformModifier::percentText(double factor) {
  return formatFixed(roundHalfAwayFromZero(factor * 100), 0) + QLatin1Char('%');
}

std::optional<QString> TransformModifier::summary(const Modifier& modifier) const {
  const TransformValues v = read(modifier);
  const bool scaled = std::max(std::abs(v.scaleX - 1), std::abs(v.scaleY - 1)) > 0.001;
  // The label shows whole degrees, so a smaller turn such as 0.4 would read as 0.
  const bool rotated = std::abs(v.rotation) > 0.5;
  const bool moved = std::abs(v.offsetX) > 0.001 || std::abs(v.offsetY) > 0.001;
  if (!scaled && !rotated && !moved) return std::nullopt;
  QStringList parts;
  if (scaled) {
    // Nearly equal scales share one number: 1.2 and 1.2004 give "120%". With 1.5 and 0.8 both are
    // shown, with a single percent sign at the end.
    if (std::abs(v.scaleX - v.scaleY) < 0.001) {
      parts.append(percentText(v.scaleX));
    } else {
      parts.append(formatFixed(roundHalfAwayFromZero(v.scaleX * 100), 0) + QStringLiteral("\u00D7") +
                   formatFixed(roundHalfAwayFromZero(v.scaleY * 100), 0) + QLatin1Char('%'));
    }
  }
  if (rotated) parts.append(formatFixedSigned(v.rotation, 0) + QStringLiteral("\u00B0"));
  // Offsets add no part of their own, so an empty list here means the picture was only moved. A
  // scale of 1.2 with an offset of 0.3 reads just "120%".
  if (parts.isEmpty()) return QStringLiteral("Moved");
  return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace vorn
