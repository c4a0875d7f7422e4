#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Plays a video clip faster or slower. The timeline retimes the clip: its length becomes its
// source length divided by the factor.
class SpeedChangeModifier final : public BuiltInModifierDescriptor {
 public:
  static const SpeedChangeModifier& shared();

  // The speed the editor shows: the stored double (1 when absent) held to 0.05...8.
  static double displayedSpeed(const Modifier& modifier);
  // The retime factor of a modifier list: "speed" of the first enabled "video.speed" or
  // "audio.speed" modifier, else 1; held to 0.05...8 (non-finite reads as 1).
  static double retimeFactor(const QList<Modifier>& modifiers);
  // Timeline length of a clip of the given source length at factor f: source / max(f, 0.001).
  static double retimedDuration(double sourceDuration, double factor);

 private:
  SpeedChangeModifier();
};

}  // namespace vorn
