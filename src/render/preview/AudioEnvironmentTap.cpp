/*
 * Merges a clip's audio modifiers with those of the adjustments over it into one effect
 * configuration. One environment modifier at most is used, and it sets the reverb, the stereo
 * width and the first equaliser stages. Equaliser modifiers add up instead: the enabled ones of
 * the clip come next, then those of each adjustment list in the order given.
 */
#include "render/preview/AudioEnvironmentTap.h"

#include "modifiers/audio/AudioEQModifier.h"
#include "modifiers/audio/AudioEnvironmentModifier.h"

#include <cmath>

namespace vorn {

namespace {

const QString kEnvironmentKind = QStringLiteral("audio.environment");
const QString kEqualiserKind = QStringLiteral("audio.eq");

// The result points into the given list, so it holds only while that list lives unchanged; null
// when no enabled modifier of the kind is found.
const Modifier* firstEnabled(const QString& kindID, const QList<Modifier>& modifiers) {
  for (const Modifier& modifier : modifiers) {
    if (modifier.isEnabled && modifier.kindID == kindID) return &modifier;
  }
  return nullptr;
}

void appendStage(QList<AudioEffectTapConfiguration::EQStage>& stages, AudioEffectTapConfiguration::EQStage::Kind kind,
                 double frequency, double gain, double q) {
  // The size of the gain decides, so cuts pass as boosts do; the negated test also drops a NaN
  // gain.
  if (!(std::abs(gain) >= AudioEnvironmentTap::kMinimumStageGain)) return;
  stages.append(AudioEffectTapConfiguration::EQStage{kind, frequency, gain, q});
}

void appendEqualiser(QList<AudioEffectTapConfiguration::EQStage>& stages, const QList<Modifier>& modifiers) {
  for (const Modifier& modifier : modifiers) {
    if (!modifier.isEnabled || modifier.kindID != kEqualiserKind) continue;
    const auto gains = AudioEQModifier::renderBandGains(modifier);
    for (std::size_t band = 0; band < gains.size(); ++band) {
      appendStage(stages, AudioEffectTapConfiguration::EQStage::Kind::peak, AudioEQModifier::bandFrequencies[band],
                  gains[band], AudioEnvironmentTap::kPeakQ);
    }
  }
}

}  // namespace

std::optional<AudioEffectTapConfiguration> AudioEnvironmentTap::tapConfiguration(
    const QList<Modifier>& clipModifiers, const QList<QList<Modifier>>& adjustmentModifiers) {
  const Modifier* environment = nullptr;
  // The first adjustment list with an enabled environment wins, and the clip's own is looked up
  // only when none has one. The two are never blended.
  for (const QList<Modifier>& list : adjustmentModifiers) {
    if ((environment = firstEnabled(kEnvironmentKind, list))) break;
  }
  if (!environment) environment = firstEnabled(kEnvironmentKind, clipModifiers);

  AudioEffectTapConfiguration configuration;
  if (environment) {
    const AudioEnvironmentModifier::Settings settings =
        AudioEnvironmentModifier::renderSettings(environment->parameters);
    configuration.reverb =
        AudioEffectTapConfiguration::Reverb{settings.preDelay, settings.decay, settings.diffusion, settings.wetDry};
    configuration.stereoWidth = settings.stereoWidth;
    using Kind = AudioEffectTapConfiguration::EQStage::Kind;
    appendStage(configuration.eqStages, Kind::lowShelf, kLowShelfFrequency, settings.eqLowShelf, kShelfQ);
    appendStage(configuration.eqStages, Kind::peak, kMidFrequency, settings.eqMid, kPeakQ);
    appendStage(configuration.eqStages, Kind::highShelf, kHighShelfFrequency, settings.eqHighShelf, kShelfQ);
  }
  appendEqualiser(configuration.eqStages, clipModifiers);
  for (const QList<Modifier>& list : adjustmentModifiers) appendEqualiser(configuration.eqStages, list);

  // An environment gives a configuration even when all its shelf and mid gains were too small for
  // a stage, since reverb and width still apply. Without one, equaliser stages alone suffice, with
  // no reverb and the default width of 100.
  if (!environment && configuration.eqStages.isEmpty()) return std::nullopt;
  return configuration;
}

}  // namespace vorn
