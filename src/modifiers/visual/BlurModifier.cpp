/*
 * Describes the blur modifier, reads its parameters and sums them up in a short text. read()
 * returns the stored values with defaults filled in but no limits applied. summary() works from
 * those values, while renderParameters() bounds them further for the kernel. A stored radius of 80
 * therefore reads as 80 and renders as 50.
 */
#include "modifiers/visual/BlurModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

namespace vorn {

// The slider ranges describe the controls and do not limit what a bag may hold. The defaults match
// the fallbacks in read().
BlurModifier::BlurModifier()
    : BuiltInModifierDescriptor(
          {"filter.blur", "Blur", ModifierCategory::filter, {InspectorKind::video, InspectorKind::image},
           "camera.filters", true},
          {{QStringLiteral("type"), QStringLiteral("Type"),
            ControlSpec::picker({QStringLiteral("gaussian"), QStringLiteral("box"), QStringLiteral("motion"),
                                 QStringLiteral("zoom")}),
            ModifierValue::makeString(QStringLiteral("gaussian"))},
           sliderSpec("radius", "Radius", 0, 50, 0.5, 5), sliderSpec("angle", "Angle", -180, 180, 1, 0),
           sliderSpec("centerX", "Center X", 0, 1, 0.01, 0.5), sliderSpec("centerY", "Center Y", 0, 1, 0.01, 0.5)}) {}

const BlurModifier& BlurModifier::shared() {
  static const BlurModifier descriptor;
  return descriptor;
}

QString BlurModifier::displayName(BlurType type) {
  switch (type) {
    case BlurType::gaussian: return QStringLiteral("Gaussian");
    case BlurType::box: return QStringLiteral("Box");
    case BlurType::motion: return QStringLiteral("Motion");
    case BlurType::zoom: return QStringLiteral("Zoom");
  }
  return {};
}

// These are the stored texts, which must stay equal to the picker's choices above; displayName()
// holds the ones meant for people.
QString BlurModifier::toString(BlurType type) {
  switch (type) {
    case BlurType::gaussian: return QStringLiteral("gaussian");
    case BlurType::box: return QStringLiteral("box");
    case BlurType::motion: return QStringLiteral("motion");
    case BlurType::zoom: return QStringLiteral("zoom");
  }
  return {};
}

// Goes through toString(), so a new type must be added to this loop before its stored text can be
// read back.
std::optional<BlurModifier::BlurType> BlurModifier::blurTypeFromString(QStringView text) {
  for (BlurType type : {BlurType::gaussian, BlurType::box, BlurType::motion, BlurType::zoom})
    if (text == toString(type)) return type;
  return std::nullopt;
}

BlurModifier::Parameters BlurModifier::read(const Modifier& modifier) {
  const ModifierParameterBag& bag = modifier.parameters;
  Parameters parameters;
  parameters.type = blurTypeFromString(readString(bag, QStringLiteral("type"), QString())).value_or(BlurType::gaussian);
  parameters.radius = readDouble(bag, QStringLiteral("radius"), 5);
  parameters.angle = readDouble(bag, QStringLiteral("angle"), 0);
  parameters.centerX = readDouble(bag, QStringLiteral("centerX"), 0.5);
  parameters.centerY = readDouble(bag, QStringLiteral("centerY"), 0.5);
  return parameters;
}

BlurModifier::Parameters BlurModifier::renderParameters(const Modifier& modifier) {
  Parameters parameters = read(modifier);
  // Not greater than zero (NaN included) means "no blur"; the kernel checks radius > 0.
  parameters.radius = parameters.radius > 0 ? clampForRendering(parameters.radius, 0, 50, 0) : 0;
  // The bounds are far wider than the sliders, so an angle of 540 or a centre of 1.5 passes
  // unchanged. The last argument repeats the default that read() uses for the field.
  parameters.angle = clampForRendering(parameters.angle, -1e6, 1e6, 0);
  parameters.centerX = clampForRendering(parameters.centerX, -1e6, 1e6, 0.5);
  parameters.centerY = clampForRendering(parameters.centerY, -1e6, 1e6, 0.5);
  return parameters;
}

std::optional<QString> BlurModifier::summary(const Modifier& modifier) const {
  const Parameters parameters = read(modifier);
  // The negated test also drops a NaN radius, which a plain "at most 0.001" comparison would let
  // through.
  if (!(parameters.radius > 0.001)) return std::nullopt;
  // Rounding first settles halves before the text is made: 12.5 becomes 13, giving "13 px" for
  // gaussian and "Motion · 13 px" for motion.
  const double rounded = roundHalfAwayFromZero(parameters.radius);
  const QString radiusText = formatFixed(rounded, 0) + QStringLiteral(" px");
  if (parameters.type == BlurType::gaussian) return radiusText;
  return displayName(parameters.type) + QStringLiteral(" \u00B7 ") + radiusText;
}

}  // namespace vorn
