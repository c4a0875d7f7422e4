#include "render/export/CompositeActiveClips.h"

#include "render/filters/ColorFilters.h"
#include "render/kernels/VideoModifierKernelRegistry.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString kOpacityKind = QStringLiteral("video.opacity");

double layerOpacity(const Clip& clip) {
  const Modifier* modifier = Clip::firstEnabledModifier(kOpacityKind, clip.modifiers);
  if (!modifier) return 1;
  const auto value = modifier->parameters.value(QStringLiteral("opacity"));
  if (!value || !value->doubleValue()) return 1;
  const double opacity = *value->doubleValue();
  return std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1;
}

}  // namespace

Image compositeActiveClips(const QList<ActiveVideoClip>& clips, const MediaTime& time, bool transparentBackground,
                           const QSizeF& renderSize) {
  const ImageRect frame{0, 0, renderSize.width(), renderSize.height()};
  Image composite =
      (transparentBackground ? Image::constantColor(0, 0, 0, 0) : Image::constantColor(0, 0, 0, 1)).cropped(frame);
  for (const ActiveVideoClip& active : clips) {
    const bool adjustment = active.clip.kind == ClipKind::adjustment;
    VideoModifierKernelContext context;
    context.image = adjustment ? composite : active.image;
    context.time = time;
    context.renderSize = renderSize;
    context.clipStartTime = active.clip.startTime;
    context.clipDuration = active.clip.duration;
    context.suppressFadeIn = adjustment ? false : active.suppressFadeIn;
    context.suppressFadeOut = adjustment ? false : active.suppressFadeOut;
    for (const Modifier& modifier : active.clip.modifiers) {
      if (!modifier.isEnabled || modifier.kindID == kOpacityKind) continue;
      context.image = VideoModifierKernelRegistry::apply(modifier, context);
    }
    const double opacity = layerOpacity(active.clip);
    const Image working =
        opacity < 1 ? ColorFilters::colorMatrix(context.image, ColorMatrix::alphaScale(float(opacity))) : context.image;
    if (!adjustment) {
      composite = working.compositedOver(composite);
    } else if (opacity < 1) {
      composite = working.compositedOver(composite);
    } else {
      composite = working;
    }
  }
  return composite;
}

}  // namespace vorn
