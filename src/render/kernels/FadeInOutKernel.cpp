/*
 * Fades a clip in and out by scaling its alpha. opacity fits the two stored lengths into the clip,
 * eases the progress of whichever fade covers the current time, and returns a factor from 0 to 1
 * that apply multiplies in.
 */
#include "modifiers/ModifierParameterReading.h"
#include "render/export/FadeEasing.h"
#include "render/filters/ColorFilters.h"
#include "render/kernels/VideoModifierKernels.h"

#include <algorithm>

namespace vorn {

double FadeInOutKernel::opacity(const Modifier& modifier, const VideoModifierKernelContext& context) {
  const ModifierParameterBag& bag = modifier.parameters;
  const double duration = context.clipDuration;
  double fadeIn = 0, fadeOut = 0;
  if (duration > 0) {
    // Negative and not-a-number lengths count as no fade.
    const double storedIn = readDouble(bag, QStringLiteral("fadeIn"), 0);
    const double storedOut = readDouble(bag, QStringLiteral("fadeOut"), 0);
    fadeIn = storedIn > 0 ? storedIn : 0;
    fadeOut = storedOut > 0 ? storedOut : 0;
    if (fadeIn + fadeOut > duration) {
      // Overlong fades shrink in proportion: 3 s and 3 s in a 4 s clip become 2 s each.
      const double factor = duration / (fadeIn + fadeOut);
      fadeIn *= factor;
      fadeOut *= factor;
    }
  }
  // Done after the fitting, so the remaining fade keeps its shortened length, 2 s in that example.
  if (context.suppressFadeIn) fadeIn = 0;
  if (context.suppressFadeOut) fadeOut = 0;

  const QString curve = readString(bag, QStringLiteral("fadeCurve"), QStringLiteral("linear"));
  const double t = context.time.seconds();
  const double start = context.clipStartTime;
  double m = 1;
  if (fadeIn > 0 && t < start + fadeIn) m = std::min(easedFadeProgress((t - start) / fadeIn, curve), 1.0);
  if (fadeOut > 0 && t > start + duration - fadeOut) {
    // Where both fades cover a time, the lower opacity wins.
    m = std::min(m, easedFadeProgress((start + duration - t) / fadeOut, curve));
  }
  // Progress below zero, as before the clip's start, ends as 0.
  return m > 0 ? std::min(m, 1.0) : 0.0;
}

Image FadeInOutKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  const double m = opacity(modifier, context);
  if (m == 1) return context.image;
  return ColorFilters::colorMatrix(context.image, ColorMatrix::alphaScale(float(m))).cropped(context.image.extent());
}

}  // namespace vorn
