/*
 * Finds the one speed factor that applies to a clip and converts source length to timeline length
 * with it. Picture and sound speed modifiers share the "speed" key and are searched as one list.
 */
#include "modifiers/clip/SpeedChangeModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/audio/AudioSpeedModifier.h"

#include <cmath>

namespace vorn {

SpeedChangeModifier::SpeedChangeModifier()
    : BuiltInModifierDescriptor({"video.speed", "Speed", ModifierCategory::filter, {InspectorKind::video},
                                 "gauge.with.dots.needle.67percent", false},
                                {sliderSpec("speed", "Speed", 0.05, 8.0, 0.05, 1.0)}) {}

const SpeedChangeModifier& SpeedChangeModifier::shared() {
  static const SpeedChangeModifier descriptor;
  return descriptor;
}

double SpeedChangeModifier::displayedSpeed(const Modifier& modifier) {
  return clampAudioRate(readDouble(modifier.parameters, QStringLiteral("speed"), 1.0));
}

double SpeedChangeModifier::retimeFactor(const QList<Modifier>& modifiers) {
  for (const Modifier& modifier : modifiers) {
    // A disabled modifier is passed over and the search goes on. The first enabled match returns
    // at once, so speeds do not multiply: 2 followed by 4 gives 2.
    if (!modifier.isEnabled) continue;
    if (modifier.kindID != QLatin1String("video.speed") && modifier.kindID != QLatin1String("audio.speed")) continue;
    // Bounded to the kind's range: a stored 0 or negative speed (agents, old files) would otherwise
    // stretch the clip a thousandfold or more.
    return clampForRendering(readDouble(modifier.parameters, QStringLiteral("speed"), 1.0), 0.05, 8.0, 1.0);
  }
  return 1.0;
}

double SpeedChangeModifier::retimedDuration(double sourceDuration, double factor) {
  // The floor prevents division by zero: 10 s at factor 2 lasts 5 s, and at factor 0 it lasts
  // 10000 s.
  return sourceDuration / std::max(factor, 0.001);
}

}  // namespace vorn
