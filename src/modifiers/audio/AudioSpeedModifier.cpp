/*
 * Holds a playback rate, limits it to the allowed range and maps it to and from a short list of
 * presets. Reads go through currentRate() and writes through settingRate(), both of which use
 * clampAudioRate(). The chosen preset is not stored; selectedPreset() works it out again from the
 * rate.
 */
#include "modifiers/audio/AudioSpeedModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <cmath>

namespace vorn {

AudioSpeedModifier::AudioSpeedModifier()
    : BuiltInModifierDescriptor({"audio.speed", "Audio Speed", ModifierCategory::audio,
                                 {InspectorKind::audio, InspectorKind::music}, "gauge.with.dots.needle.67percent", false},
                                {sliderSpec("speed", "Speed", kMinimumRate, kMaximumRate, 0.05, 1.0)}) {}

const AudioSpeedModifier& AudioSpeedModifier::shared() {
  static const AudioSpeedModifier descriptor;
  return descriptor;
}

const QList<AudioSpeedModifier::PresetOption>& AudioSpeedModifier::presetOptions() {
  // The value strings are both the identity of a choice and the text parsed into a rate, so a new
  // entry needs a plain decimal here.
  static const QList<PresetOption> options = {
      {QStringLiteral("0.25"), QStringLiteral("1/4\u00D7"), QStringLiteral("Slow")},
      {QStringLiteral("0.50"), QStringLiteral("1/2\u00D7"), QStringLiteral("Slow")},
      {QStringLiteral("1.00"), QStringLiteral("1\u00D7"), QStringLiteral("Normal")},
      {QStringLiteral("2.00"), QStringLiteral("2\u00D7"), QStringLiteral("Fast")},
      {QStringLiteral("4.00"), QStringLiteral("4\u00D7"), QStringLiteral("Fast")},
      {QStringLiteral("custom"), QStringLiteral("Custom"), std::nullopt},
  };
  return options;
}

double clampAudioRate(double rate) {
  // NaN needs its own test because std::clamp would hand it back unchanged. Infinities are ordered
  // normally and end at 8 or 0.05.
  if (std::isnan(rate)) return AudioSpeedModifier::kMinimumRate;
  return std::clamp(rate, AudioSpeedModifier::kMinimumRate, AudioSpeedModifier::kMaximumRate);
}

double AudioSpeedModifier::currentRate(const Modifier& modifier) {
  return clampAudioRate(readDouble(modifier.parameters, QStringLiteral("speed"), 1.0));
}

QString AudioSpeedModifier::selectedPreset(const Modifier& modifier) {
  const double rate = currentRate(modifier);
  for (const PresetOption& option : presetOptions()) {
    const auto value = parseDecimal(option.value);
    // A stored 0.5004 still selects "0.50", while 0.6 selects "custom". That last option does not
    // parse, so it is skipped here and returned only after the loop.
    if (value && std::abs(*value - rate) < 0.001) return option.value;
  }
  return QStringLiteral("custom");
}

Modifier AudioSpeedModifier::choosingPreset(const Modifier& modifier, const QString& value) {
  const auto rate = parseDecimal(value);
  // Choosing "custom" keeps the present rate, so an editor can start adjusting from it.
  if (!rate) return modifier;
  return settingRate(modifier, *rate);
}

Modifier AudioSpeedModifier::settingRate(const Modifier& modifier, double rate) {
  // Works on a copy, so the caller's modifier and the copy's other parameters stay as they were.
  Modifier changed = modifier;
  changed.parameters.setValue(QStringLiteral("speed"), ModifierValue::makeDouble(clampAudioRate(rate)));
  return changed;
}

QString AudioSpeedModifier::readout(double rate) { return formatFixed(rate, 2) + QStringLiteral("\u00D7"); }

}  // namespace vorn
