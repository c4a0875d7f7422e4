/*
 * Translates between the fit mode stored as text in a modifier and the SpatialConformMode value
 * the program uses. mode() reads it, settingMode() writes it into a copy, and summary() passes
 * what mode() finds through label().
 */
#include "modifiers/visual/SpatialConformModifier.h"

#include "modifiers/ModifierParameterReading.h"

namespace vorn {

SpatialConformModifier::SpatialConformModifier()
    : BuiltInModifierDescriptor(
          {"video.spatialConform", "Fit", ModifierCategory::transform, {InspectorKind::video, InspectorKind::image},
           "rectangle.arrowtriangle.2.inward", false},
          {{QStringLiteral("mode"), QStringLiteral("Fit"),
            ControlSpec::picker({QStringLiteral("fit"), QStringLiteral("fill"), QStringLiteral("stretch")}),
            ModifierValue::makeString(QStringLiteral("fit"))}}) {}

const SpatialConformModifier& SpatialConformModifier::shared() {
  static const SpatialConformModifier descriptor;
  return descriptor;
}

SpatialConformMode SpatialConformModifier::mode(const Modifier& modifier) {
  const QString stored = readString(modifier.parameters, QStringLiteral("mode"), QStringLiteral("fit"));
  // Two fallbacks work together: readString() is given "fit" as its default, and value_or() covers
  // text that names no mode.
  return spatialConformModeFromStoredText(stored).value_or(SpatialConformMode::fit);
}

Modifier SpatialConformModifier::settingMode(const Modifier& modifier, SpatialConformMode mode) {
  // The edit is made on a copy, so the caller's modifier is untouched and the change takes effect
  // only where the returned one is used.
  Modifier changed = modifier;
  changed.parameters.setValue(QStringLiteral("mode"), ModifierValue::makeString(toStoredText(mode)));
  return changed;
}

QString SpatialConformModifier::label(SpatialConformMode mode) {
  switch (mode) {
    case SpatialConformMode::fit: return QStringLiteral("Fit");
    case SpatialConformMode::fill: return QStringLiteral("Fill");
    case SpatialConformMode::stretch: return QStringLiteral("Stretch");
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return QStringLiteral("Fit");
}

std::optional<QString> SpatialConformModifier::summary(const Modifier& modifier) const { return label(mode(modifier)); }

}  // namespace vorn
