/*
 * Declares the crop and rotate modifier to the editor and turns its stored parameter bag into
 * typed values. The constructor supplies the identity and the control table, and defaultParameters
 * the starting bag. Reading goes through read, which isIdentity and summary both call first, so
 * they judge the same values after the same fallbacks. The keys and defaults are spelled out
 * separately in the table, the default bag and read, and have to agree.
 */
#include "modifiers/visual/CropRotateModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <cmath>

namespace vorn {
namespace {

// The picker offers the stored raw values rather than the labels, in the order of
// allAspectPresets, so that a chosen option is a string aspectPresetFromRawValue can look up.
QStringList aspectOptions() {
  QStringList options;
  for (auto preset : CropRotateGeometry::allAspectPresets()) options.append(CropRotateGeometry::rawValue(preset));
  return options;
}

}  // namespace

// The crop rectangle, the pan and the two flips have no row in this table, so a change to their
// defaults concerns only defaultParameters and read.
CropRotateModifier::CropRotateModifier()
    : BuiltInModifierDescriptor(
          {"image.croprotate", "Crop & Rotate", ModifierCategory::transform,
           {InspectorKind::image, InspectorKind::video}, "crop.rotate", false},
          {sliderSpec("rotationDegrees", "Rotate", -45, 45, 0, 0), sliderSpec("zoom", "Zoom", 1, 4, 0, 1.0),
           {QStringLiteral("orientationSteps"), QStringLiteral("Orientation"), ControlSpec::stepper(0, 3, 1),
            ModifierValue::makeInt(0)},
           {QStringLiteral("aspectPreset"), QStringLiteral("Aspect"), ControlSpec::picker(aspectOptions()),
            ModifierValue::makeString(QStringLiteral("free"))}}) {}

// The local static is built on the first call and shared from then on; C++ makes that first
// construction happen once even with several threads calling.
const CropRotateModifier& CropRotateModifier::shared() {
  static const CropRotateModifier descriptor;
  return descriptor;
}

ModifierParameterBag CropRotateModifier::defaultParameters() const {
  ModifierParameterBag bag;
  bag.setValue(QStringLiteral("cropRect"), ModifierValue::makeRect({0, 0, 1, 1}));
  bag.setValue(QStringLiteral("rotationDegrees"), ModifierValue::makeDouble(0));
  bag.setValue(QStringLiteral("orientationSteps"), ModifierValue::makeInt(0));
  bag.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(1));
  bag.setValue(QStringLiteral("offset"), ModifierValue::makePoint({0, 0}));
  bag.setValue(QStringLiteral("aspectPreset"), ModifierValue::makeString(QStringLiteral("free")));
  bag.setValue(QStringLiteral("flipHorizontal"), ModifierValue::makeBool(false));
  bag.setValue(QStringLiteral("flipVertical"), ModifierValue::makeBool(false));
  return bag;
}

// Starts from the defaults in Parameters and overwrites what the bag can supply. A cropRect or
// offset that is missing or holds another kind of value leaves its default, the full frame or no
// pan. Numbers are passed on without range checks, so callers must cope with a zoom outside 1 to 4
// or large step counts.
CropRotateModifier::Parameters CropRotateModifier::read(const Modifier& modifier) {
  const ModifierParameterBag& bag = modifier.parameters;
  Parameters parameters;
  if (auto value = bag.value(QStringLiteral("cropRect")))
    if (auto rect = value->rectValue()) parameters.cropRect = *rect;
  parameters.rotationDegrees = readDouble(bag, QStringLiteral("rotationDegrees"), 0);
  parameters.orientationSteps = readInt(bag, QStringLiteral("orientationSteps"), 0);
  parameters.zoom = readDouble(bag, QStringLiteral("zoom"), 1);
  if (auto value = bag.value(QStringLiteral("offset")))
    if (auto point = value->pointValue()) parameters.offset = *point;
  // A preset string that matches no known raw value counts as free, so it imposes no ratio.
  parameters.aspectPreset = CropRotateGeometry::aspectPresetFromRawValue(
                                readString(bag, QStringLiteral("aspectPreset"), QStringLiteral("free")))
                                .value_or(CropRotateGeometry::AspectPreset::free);
  parameters.flipHorizontal = readBool(bag, QStringLiteral("flipHorizontal"), false);
  parameters.flipVertical = readBool(bag, QStringLiteral("flipVertical"), false);
  return parameters;
}

// The step count is compared as stored: four quarter turns are not the identity here, although
// they bring the picture back to where it was.
bool CropRotateModifier::isIdentity(const Modifier& modifier) {
  const Parameters p = read(modifier);
  return p.cropRect == CodableRect{0, 0, 1, 1} && p.rotationDegrees == 0 && p.orientationSteps == 0 && p.zoom == 1 &&
         p.offset.x == 0 && p.offset.y == 0 && !p.flipHorizontal && !p.flipVertical;
}

// The angle is the sum of quarter turns and straightening, not reduced to one full turn: 3 steps
// with -10 degrees read 260°, and 5 steps with none read 450°.
std::optional<QString> CropRotateModifier::summary(const Modifier& modifier) const {
  const Parameters p = read(modifier);
  QStringList parts;
  parts.append(CropRotateGeometry::summaryLabel(p.aspectPreset));
  // Quarter turns multiply as integers (wrapping rather than overflowing on absurd stored counts).
  const qint64 quarterDegrees = static_cast<qint64>(static_cast<quint64>(p.orientationSteps) * 90u);
  const double total = p.rotationDegrees + static_cast<double>(quarterDegrees);
  parts.append(formatFixed(total, 0) + QStringLiteral("\u00B0"));
  // A zoom within a hundredth of 1 is left out: 1.004 adds nothing, while 1.5 adds "1.50x".
  if (std::abs(p.zoom - 1) >= 0.01) parts.append(formatFixed(p.zoom, 2) + QLatin1Char('x'));
  if (p.flipHorizontal || p.flipVertical) parts.append(QStringLiteral("Flip"));
  return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace vorn
