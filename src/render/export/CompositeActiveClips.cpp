/*
 * Builds a frame by folding its clips, bottom to top, into one image. activeClipPicture runs a
 * clip's enabled modifiers in list order, each on the output of the one before.
 * compositeActiveClips lays that result over the stack, or, for an adjustment clip, sends the
 * stack itself through the same steps.
 */
#include "render/export/CompositeActiveClips.h"

#include "render/filters/ColorFilters.h"
#include "render/kernels/VideoModifierKernelRegistry.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString kOpacityKind = QStringLiteral("video.opacity");

// A missing, non-numeric or non-finite value counts as opaque, so a broken parameter does not hide
// the clip. Finite values are clamped: 1.5 draws as 1.
double layerOpacity(const Clip& clip) {
  const Modifier* modifier = Clip::firstEnabledModifier(kOpacityKind, clip.modifiers);
  if (!modifier) return 1;
  const auto value = modifier->parameters.value(QStringLiteral("opacity"));
  if (!value || !value->doubleValue()) return 1;
  const double opacity = *value->doubleValue();
  return std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1;
}

}  // namespace

Image activeClipPicture(const ActiveVideoClip& active, const MediaTime& time, const QSizeF& renderSize,
                        double pixelScale) {
  VideoModifierKernelContext context;
  context.image = active.image;
  context.time = time;
  context.renderSize = renderSize;
  context.pixelScale = pixelScale;
  context.clipStartTime = active.clip.startTime;
  context.clipDuration = active.clip.duration;
  context.suppressFadeIn = active.suppressFadeIn;
  context.suppressFadeOut = active.suppressFadeOut;
  context.keepsBeyondSdr = active.keepsBeyondSdr;
  for (const Modifier& modifier : active.clip.modifiers) {
    // Opacity is left out here so that it applies once, after the other modifiers, wherever it
    // stands in the list.
    if (!modifier.isEnabled || modifier.kindID == kOpacityKind) continue;
    context.image = VideoModifierKernelRegistry::apply(modifier, context);
  }
  const double opacity = layerOpacity(active.clip);
  return opacity < 1 ? ColorFilters::colorMatrix(context.image, ColorMatrix::alphaScale(float(opacity)))
                     : context.image;
}

Image compositeActiveClips(const QList<ActiveVideoClip>& clips, const MediaTime& time, bool transparentBackground,
                           const QSizeF& renderSize, double pixelScale) {
  const ImageRect frame{0, 0, renderSize.width(), renderSize.height()};
  Image composite =
      (transparentBackground ? Image::constantColor(0, 0, 0, 0) : Image::constantColor(0, 0, 0, 1)).cropped(frame);
  for (const ActiveVideoClip& active : clips) {
    if (active.clip.kind != ClipKind::adjustment) {
      composite = activeClipPicture(active, time, renderSize, pixelScale).compositedOver(composite);
      continue;
    }
    // An adjustment clip works on everything below it, and its fades are its own.
    const ActiveVideoClip below{active.clip, composite, false, false, active.keepsBeyondSdr};
    const Image working = activeClipPicture(below, time, renderSize, pixelScale);
    // Below full opacity the modified stack is mixed over the unmodified one. At full opacity it
    // replaces the stack; laying it over would let the old picture show through wherever a
    // modifier made the new one transparent.
    composite = layerOpacity(active.clip) < 1 ? working.compositedOver(composite) : working;
  }
  return composite;
}

}  // namespace vorn
