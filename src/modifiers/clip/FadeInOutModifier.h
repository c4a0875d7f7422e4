#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Fades a clip in at its start and out at its end (picture to and from transparent, sound to and
// from silence), with one easing for both ramps.
class FadeInOutModifier final : public BuiltInModifierDescriptor {
 public:
  enum class FadeCurve { linear, easeIn, easeOut, easeInOut };

  static const FadeInOutModifier& shared();

  static QString toString(FadeCurve curve);
  // Unknown names read as linear.
  static FadeCurve fadeCurveFromString(QStringView text);
  // Opacity for ramp progress t (clamped to 0...1; NaN reads as 0).
  static double ease(FadeCurve curve, double t);

  // The longest fade the editor allows: min(clip duration, 5) but at least 0.1; 5 without a clip.
  static double maxFade(std::optional<double> clipDuration);
  // A stored fade for display: the double (0 when missing or another case, as rendered) held to 0...maxFade.
  static double displayedFade(const Modifier& modifier, const QString& key, double maxFade);
  // The modifier after writing a fade, clamped the same way.
  static Modifier settingFade(const Modifier& modifier, const QString& key, double seconds, double maxFade);
  static FadeCurve curve(const Modifier& modifier);

  // The hint shown when transitions control a fade; nothing when neither is suppressed.
  static std::optional<QString> suppressionHint(bool fadeInSuppressed, bool fadeOutSuppressed);

 private:
  FadeInOutModifier();
};

}  // namespace vorn
