#pragma once

#include "model/Modifier.h"
#include "render/preview/AudioEffectTapConfiguration.h"

#include <QList>

#include <optional>

namespace vorn {

// Turns the environment and equaliser modifiers that act on one clip into the processing of its
// composition audio track. The composition build asks for every clip it places; the audio mix
// reader runs the result (AudioEffectProcessor).
class AudioEnvironmentTap {
 public:
  static constexpr double kLowShelfFrequency = 120;
  static constexpr double kMidFrequency = 1000;
  static constexpr double kHighShelfFrequency = 6500;
  static constexpr double kShelfQ = 0.707;
  static constexpr double kPeakQ = 1.0;
  // Stage gains closer to 0 dB than this add no stage.
  static constexpr double kMinimumStageGain = 1e-4;

  // From the clip's own modifiers and those of the adjustment clips covering it (in lane order):
  // nothing when there is no enabled environment and no audible equaliser band. An environment on an
  // adjustment clip wins over the clip's own; every enabled equaliser contributes, the clip's first.
  static std::optional<AudioEffectTapConfiguration> tapConfiguration(const QList<Modifier>& clipModifiers,
                                                                     const QList<QList<Modifier>>& adjustmentModifiers);
};

}  // namespace vorn
