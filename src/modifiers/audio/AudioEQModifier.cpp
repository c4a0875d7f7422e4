/*
 * Describes an equalizer with one slider per fixed frequency and turns a stored modifier into five
 * gains for rendering. The slider table, the default bag and the render read take their keys from
 * parameterKey(), so changing its format leaves values stored under the former keys unread. Gains
 * come back in bandFrequencies order, with nothing else to tell them apart.
 */
#include "modifiers/audio/AudioEQModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

namespace vorn {

namespace {

QList<ModifierParameterSpec> bandSpecs() {
  QList<ModifierParameterSpec> specs;
  for (double frequency : AudioEQModifier::bandFrequencies) specs.append(AudioEQModifier::bandSpec(frequency));
  return specs;
}

}  // namespace

AudioEQModifier::AudioEQModifier()
    : BuiltInModifierDescriptor({"audio.eq", "Equalizer", ModifierCategory::audio,
                                 {InspectorKind::audio, InspectorKind::music, InspectorKind::video},
                                 "waveform.path.ecg", true},
                                bandSpecs()) {}

const AudioEQModifier& AudioEQModifier::shared() {
  static const AudioEQModifier descriptor;
  return descriptor;
}

QString AudioEQModifier::parameterKey(double frequency) {
  // The cast drops any fraction: 80 gives "band_80", and two bands with the same whole part would
  // share one key.
  return QStringLiteral("band_") + QString::number(static_cast<qint64>(frequency));
}

ModifierParameterSpec AudioEQModifier::bandSpec(double frequency) {
  // 1000 itself takes the kHz branch and reads "1 kHz", while 250 reads "250 Hz".
  const QString label = frequency >= 1000 ? formatFixed(frequency / 1000, 0) + QStringLiteral(" kHz")
                                          : formatFixed(frequency, 0) + QStringLiteral(" Hz");
  return {parameterKey(frequency), label, ControlSpec::slider(-12, 12, 0), ModifierValue::makeDouble(0)};
}

ModifierParameterBag AudioEQModifier::makeDefaultParameters() {
  ModifierParameterBag bag;
  for (double frequency : bandFrequencies) bag.setValue(parameterKey(frequency), ModifierValue::makeDouble(0));
  return bag;
}

std::array<double, 5> AudioEQModifier::renderBandGains(const Modifier& modifier) {
  std::array<double, 5> gains{};
  for (std::size_t i = 0; i < bandFrequencies.size(); ++i) {
    const double stored = readDouble(modifier.parameters, parameterKey(bandFrequencies[i]), 0);
    // Repeats the slider range of bandSpec(), so the two must change together; a stored 20 renders
    // as 12.
    gains[i] = clampForRendering(stored, -12, 12, 0);
  }
  return gains;
}

}  // namespace vorn
