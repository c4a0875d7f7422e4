/*
 * Stores a linear level beside a separate mute flag and converts between level, percent and
 * decibels for display. The bag holds a level from 0 to 1, whereas the editor's conversions take
 * percent, so callers must keep the two scales apart. Muting does not alter the level, and level()
 * does not take the flag into account.
 */
#include "modifiers/audio/AudioVolumeModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <algorithm>
#include <cmath>

namespace vorn {

AudioVolumeModifier::AudioVolumeModifier()
    : BuiltInModifierDescriptor({"audio.volume", "Volume", ModifierCategory::audio,
                                 {InspectorKind::audio, InspectorKind::music, InspectorKind::video}, "speaker.wave.2",
                                 false},
                                {sliderSpec("volume", "Volume", 0, 1, 0.01, 1.0),
                                 {QStringLiteral("muted"), QStringLiteral("Mute"), ControlSpec::toggle(),
                                  ModifierValue::makeBool(false)}}) {}

const AudioVolumeModifier& AudioVolumeModifier::shared() {
  static const AudioVolumeModifier descriptor;
  return descriptor;
}

double AudioVolumeModifier::level(const ModifierParameterBag& parameters) {
  return readDouble(parameters, QStringLiteral("volume"), 1.0);
}

bool AudioVolumeModifier::isMuted(const ModifierParameterBag& parameters) {
  return readBool(parameters, QStringLiteral("muted"), false);
}

std::optional<QString> AudioVolumeModifier::summary(const Modifier& modifier) const {
  // Mute is tested first, so the text hides the stored level while the flag is on.
  if (isMuted(modifier.parameters)) return QStringLiteral("Muted");
  const double v = level(modifier.parameters);
  // A NaN level (never written by the editor) reads as silence rather than an undefined cast.
  const double n = (v <= 0 || std::isnan(v)) ? 0 : roundHalfAwayFromZero(std::min(v, 1.0) * 100);
  // The value lies between 0 and 100 by now, so it fits the int cast; a level of 0.256 gives
  // "26%".
  return QString::number(static_cast<int>(n)) + QLatin1Char('%');
}

double AudioVolumeModifier::levelFromPercent(double percent) {
  const double v = percent / 100;
  // Written as a negated test so that NaN lands here too, along with zero and negatives. An input
  // of 150 passes and is capped at 1.
  if (!(v > 0)) return 0;
  return std::min(v, 1.0);
}

double AudioVolumeModifier::decibelsFromPercent(double percent) { return 20 * std::log10(percent / 100); }

QString AudioVolumeModifier::readout(double percent) {
  static const QString separator = QStringLiteral("% \u00B7 ");
  const double r = roundHalfAwayFromZero(percent);
  // Tests the rounded figure, so 0.4 reads as 0 with minus infinity beside it. The early return
  // also keeps zero, negatives and NaN away from the logarithm.
  if (!(r >= 1)) return QStringLiteral("0") + separator + QStringLiteral("\u2212\u221E dB");
  // Uses the unrounded percent: 0.5 shows as "1%" but with −46.0 dB, not the −40.0 dB of a full
  // percent.
  const double dB = decibelsFromPercent(percent);
  QString decibelText;
  if (std::abs(dB) < 0.05) {
    decibelText = QStringLiteral("0.0 dB");
  } else {
    // The sign is added by hand to get a typographic minus, which is why the magnitude is
    // formatted below. 50 gives "−6.0 dB".
    const QString sign = dB >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    decibelText = sign + formatFixed(std::abs(dB), 1) + QStringLiteral(" dB");
  }
  return formatFixed(r, 0) + separator + decibelText;
}

}  // namespace vorn
