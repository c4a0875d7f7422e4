/*
 * Describes a single decibel slider and converts its stored value into the linear factor used for
 * mixing. The summary shows the stored number as it is, while renderAmplitude() bounds it first.
 * Both read a missing gain as 0 dB, which is a factor of 1.
 */
#include "modifiers/audio/AudioGainModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <cmath>

namespace vorn {

AudioGainModifier::AudioGainModifier()
    : BuiltInModifierDescriptor({"audio.gain", "Gain", ModifierCategory::audio,
                                 {InspectorKind::audio, InspectorKind::music, InspectorKind::video}, "speaker.wave.2",
                                 false},
                                {sliderSpec("gain", "Gain", kMinimumDecibels, kMaximumDecibels, 0, 0)}) {}

const AudioGainModifier& AudioGainModifier::shared() {
  static const AudioGainModifier descriptor;
  return descriptor;
}

std::optional<QString> AudioGainModifier::summary(const Modifier& modifier) const {
  const double gain = readDouble(modifier.parameters, QStringLiteral("gain"), 0);
  // Values that would round to zero get no sign; 0.04 would otherwise read "+0.0 dB".
  if (std::abs(gain) < 0.05) return QStringLiteral("0.0 dB");
  return formatFixedSigned(gain, 1) + QStringLiteral(" dB");
}

double AudioGainModifier::renderAmplitude(const Modifier& modifier) {
  const double gain = readDouble(modifier.parameters, QStringLiteral("gain"), 0);
  // Bounding comes before the power because the result grows exponentially: a stored 60 is held to
  // 36, a factor of about 63 instead of 1000.
  return amplitudeFromDecibels(clampForRendering(gain, kMinimumDecibels, kMaximumDecibels, 0));
}

double amplitudeFromDecibels(double decibels) { return std::pow(10.0, decibels / 20.0); }

}  // namespace vorn
