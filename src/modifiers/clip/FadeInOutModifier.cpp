/*
 * Reads a clip's stored fade lengths and curve name for the editor, writes edited lengths back,
 * and supplies the easing for the ramps. Lengths pass through one clamp on the way out and on the
 * way in, so a shown fade and a written one obey the same limit. The caller passes that limit in,
 * and maxFade derives one from the clip's duration. Curves are stored as text and turned back into
 * the enum by comparing against the same names that toString produces.
 */
#include "modifiers/clip/FadeInOutModifier.h"

#include "modifiers/ModifierParameterReading.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// The negated test also catches NaN, for which every comparison is false, so NaN and negative
// lengths both become 0.
double clampFade(double value, double maxFade) {
  if (!(value > 0)) return 0;
  return std::min(value, maxFade);
}

}  // namespace

FadeInOutModifier::FadeInOutModifier()
    : BuiltInModifierDescriptor({"transition.fade",
                                 "Fade In / Out",
                                 ModifierCategory::filter,
                                 {InspectorKind::video, InspectorKind::audio, InspectorKind::text},
                                 "circle.lefthalf.filled",
                                 false},
                                {sliderSpec("fadeIn", "Fade In", 0, 5, 0.1, 0.5),
                                 sliderSpec("fadeOut", "Fade Out", 0, 5, 0.1, 0.5),
                                 {QStringLiteral("fadeCurve"), QStringLiteral("Curve"),
                                  ControlSpec::picker({QStringLiteral("linear"), QStringLiteral("easeIn"),
                                                       QStringLiteral("easeOut"), QStringLiteral("easeInOut")}),
                                  ModifierValue::makeString(QStringLiteral("linear"))}}) {}

const FadeInOutModifier& FadeInOutModifier::shared() {
  static const FadeInOutModifier descriptor;
  return descriptor;
}

QString FadeInOutModifier::toString(FadeCurve curve) {
  switch (curve) {
    case FadeCurve::linear:
      return QStringLiteral("linear");
    case FadeCurve::easeIn:
      return QStringLiteral("easeIn");
    case FadeCurve::easeOut:
      return QStringLiteral("easeOut");
    case FadeCurve::easeInOut:
      return QStringLiteral("easeInOut");
  }
  return QStringLiteral("linear");
}

FadeInOutModifier::FadeCurve FadeInOutModifier::fadeCurveFromString(QStringView text) {
  // Each candidate is compared through toString, so the two directions cannot drift apart. A new
  // curve has to be added to this list as well, or its stored name reads back as linear.
  for (FadeCurve curve : {FadeCurve::linear, FadeCurve::easeIn, FadeCurve::easeOut, FadeCurve::easeInOut})
    if (text == toString(curve)) return curve;
  return FadeCurve::linear;
}

double FadeInOutModifier::ease(FadeCurve curve, double t) {
  t = t > 0 ? std::min(t, 1.0) : 0;
  switch (curve) {
    case FadeCurve::linear:
      return t;
    case FadeCurve::easeIn:
      return t * t;
    case FadeCurve::easeOut:
      // Mirror image of easeIn: at t = 0.25 this gives 1 - 0.75 * 0.75 = 0.4375, where easeIn
      // gives 0.0625.
      return 1 - (1 - t) * (1 - t);
    case FadeCurve::easeInOut:
      // The two cubic halves meet at 0.5: just below it 4 * 0.125 = 0.5, and at it 1 - 1 / 2 =
      // 0.5, so the ramp has no jump.
      return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2;
  }
  return t;
}

double FadeInOutModifier::maxFade(std::optional<double> clipDuration) {
  double limit = 5;
  if (clipDuration) limit = std::min(*clipDuration, 5.0);
  // The floor keeps the range 0...limit from being empty or reversed when the duration is zero or
  // negative. A 12 s clip gives 5, a 3 s clip gives 3, a 0 s clip gives 0.1.
  return std::max(limit, 0.1);
}

double FadeInOutModifier::displayedFade(const Modifier& modifier, const QString& key, double maxFade) {
  // The renderer draws no fade for a missing or ill-typed value, so the editor shows none either.
  return clampFade(readDouble(modifier.parameters, key, 0), maxFade);
}

// Works on a copy, so the caller's modifier stays as it was and the change exists only in the
// returned one.
Modifier FadeInOutModifier::settingFade(const Modifier& modifier, const QString& key, double seconds, double maxFade) {
  Modifier changed = modifier;
  changed.parameters.setValue(key, ModifierValue::makeDouble(clampFade(seconds, maxFade)));
  return changed;
}

FadeInOutModifier::FadeCurve FadeInOutModifier::curve(const Modifier& modifier) {
  return fadeCurveFromString(readString(modifier.parameters, QStringLiteral("fadeCurve"), QStringLiteral("linear")));
}

std::optional<QString> FadeInOutModifier::suppressionHint(bool fadeInSuppressed, bool fadeOutSuppressed) {
  // The combined case has to be tested first, otherwise the fade-in branch would answer and the
  // fade-out would go unmentioned.
  if (fadeInSuppressed && fadeOutSuppressed)
    return QStringLiteral("Fade In and Fade Out are controlled by the transitions at this clip's edit points.");
  if (fadeInSuppressed) return QStringLiteral("Fade In is controlled by the transition at this clip's start.");
  if (fadeOutSuppressed) return QStringLiteral("Fade Out is controlled by the transition at this clip's end.");
  return std::nullopt;
}

}  // namespace vorn
