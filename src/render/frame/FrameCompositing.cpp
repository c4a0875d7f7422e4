/*
 * Folds one frame's clips, bottom first, onto a running composite that starts as black, opaque or
 * fully transparent. Each clip goes through its modifiers and then has its opacity applied; an
 * ordinary clip starts from its own image, while an adjustment clip starts from the composite
 * built so far, so the order of the list decides what it affects.
 */
#include "render/frame/FrameCompositing.h"

#include "render/filters/ColorFilters.h"
#include "render/kernels/VideoModifierKernelRegistry.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The first enabled opacity modifier decides. No modifier, no number or a non-finite number gives
// 1; the finite test comes before the clamp because clamp would let a NaN through. 1.7 becomes 1
// and -0.2 becomes 0.
double clipOpacity(const Clip& clip) {
  const Modifier* modifier = Clip::firstEnabledModifier(Clip::kOpacityKindID, clip.modifiers);
  if (!modifier) return 1;
  const std::optional<ModifierValue> value = modifier->parameters.value(Clip::kOpacityParameter);
  const std::optional<double> number = value ? value->doubleValue() : std::nullopt;
  if (!number || !std::isfinite(*number)) return 1;
  return std::clamp(*number, 0.0, 1.0);
}

Image applyModifiers(const ActiveVideoClip& clip, const Image& image, const MediaTime& time, const QSizeF& renderSize) {
  VideoModifierKernelContext context;
  context.image = image;
  context.time = time;
  context.renderSize = renderSize;
  context.clipStartTime = clip.clip.startTime;
  context.clipDuration = clip.clip.duration;
  context.suppressFadeIn = clip.suppressFadeIn;
  context.suppressFadeOut = clip.suppressFadeOut;
  for (const Modifier& modifier : clip.clip.modifiers) {
    if (!modifier.isEnabled || modifier.kindID == Clip::kOpacityKindID) continue;
    // Each kernel takes the previous one's result through context.image, so modifiers act in list
    // order.
    context.image = VideoModifierKernelRegistry::apply(modifier, context);
  }
  return context.image;
}

}  // namespace

Image compositeFrameClips(const QList<ActiveVideoClip>& clips, const MediaTime& time, bool transparentBackground,
                          const QSizeF& renderSize) {
  const ImageRect frame{0, 0, renderSize.width(), renderSize.height()};
  Image composite =
      (transparentBackground ? Image::constantColor(0, 0, 0, 0) : Image::constantColor(0, 0, 0, 1)).cropped(frame);
  for (const ActiveVideoClip& clip : clips) {
    const double opacity = clipOpacity(clip.clip);
    if (clip.clip.kind == ClipKind::adjustment) {
      const Image adjusted = applyModifiers(clip, composite, time, renderSize);
      // Below full opacity the adjusted picture is laid over the unadjusted one: on an opaque
      // composite, 0.25 mixes a quarter of the adjusted with three quarters of the original.
      composite =
          opacity >= 1
              ? adjusted
              : ColorFilters::colorMatrix(adjusted, ColorMatrix::alphaScale(float(opacity))).compositedOver(composite);
    } else {
      Image image = applyModifiers(clip, clip.image, time, renderSize);
      if (opacity < 1) image = ColorFilters::colorMatrix(image, ColorMatrix::alphaScale(float(opacity)));
      composite = image.compositedOver(composite);
    }
  }
  return composite;
}

}  // namespace vorn
