/*
 * Stores a colour look by name together with a mixing strength and reads both back. The picker's
 * options come from looks(), so that list alone decides what the editor offers. The editor sees
 * the strength as stored, and grading takes the bounded form.
 */
#include "modifiers/clip/LUTModifier.h"

#include "modifiers/ModifierParameterReading.h"

namespace vorn {

LUTModifier::LUTModifier()
    : BuiltInModifierDescriptor({"video.lut", "LUT", ModifierCategory::color, {InspectorKind::video},
                                 "slider.horizontal.below.rectangle", true},
                                {{QStringLiteral("lutName"), QStringLiteral("Look"), ControlSpec::picker(looks()),
                                  ModifierValue::makeString(QStringLiteral("None"))},
                                 sliderSpec("strength", "Strength", 0, 1, 0, 1.0)}) {}

const LUTModifier& LUTModifier::shared() {
  static const LUTModifier descriptor;
  return descriptor;
}

// A function-local static is built on first use, so the list is ready when the constructor asks
// for it.
const QStringList& LUTModifier::looks() {
  static const QStringList names = {QStringLiteral("None"),          QStringLiteral("Clean Print"),
                                    QStringLiteral("Rich Print"),    QStringLiteral("Cool Print"),
                                    QStringLiteral("Bleach Bypass"), QStringLiteral("Warm Shift")};
  return names;
}

QString LUTModifier::lutName(const Modifier& modifier) {
  return readString(modifier.parameters, QStringLiteral("lutName"), QStringLiteral("None"));
}

double LUTModifier::strength(const Modifier& modifier) {
  return readDouble(modifier.parameters, QStringLiteral("strength"), 1.0);
}

// A missing strength has already become 1 in strength(), so the fallback of 0 here concerns only
// unusable stored numbers.
double LUTModifier::renderStrength(const Modifier& modifier) { return clampForRendering(strength(modifier), 0, 1, 0); }

std::optional<QString> LUTModifier::summary(const Modifier& modifier) const {
  const QString name = lutName(modifier);
  // The name is not checked against looks(), so an unknown stored name appears in the summary as
  // it is.
  if (name == QLatin1String("None")) return std::nullopt;
  return name;
}

}  // namespace vorn
