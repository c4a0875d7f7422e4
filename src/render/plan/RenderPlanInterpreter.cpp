/*
 * Brings decoded pictures to the form the compositor draws, by one path: conform to the render
 * size, then transform, then crop. The layers of a frame and the sides of a transition share that
 * path through geometryApplied, so a clip gets the same geometry in both. A frame's layers leave
 * as a list of clips with their pictures, while a transition side continues through
 * activeClipPicture and comes back as one picture.
 */
#include "render/plan/RenderPlanInterpreter.h"

#include "render/export/CompositeActiveClips.h"
#include "render/kernels/VideoModifierKernelRegistry.h"
#include "render/preview/PreviewEngine.h"

namespace vorn {

namespace {

// A media or still picture fitted to the render size by the conform mode, then moved by the
// transform and cropped; the crop is measured on the moved picture.
Image geometryApplied(const Image& raw, const RenderGeometry& geometry, const Clip& clip, const MediaTime& time,
                      const QSizeF& renderSize, double pixelScale) {
  VideoModifierKernelContext context;
  context.image = PreviewEngine::conformImage(raw, geometry.conform, renderSize);
  context.time = time;
  context.renderSize = renderSize;
  context.pixelScale = pixelScale;
  context.clipStartTime = clip.startTime;
  context.clipDuration = clip.duration;
  // Both kernels work on the same context, so the crop receives the transform's result through
  // context.image; swapping the two lines would crop the picture before it is moved.
  if (geometry.transform) context.image = VideoModifierKernelRegistry::apply(*geometry.transform, context);
  if (geometry.crop) context.image = VideoModifierKernelRegistry::apply(*geometry.crop, context);
  return context.image;
}

}  // namespace

Image RenderPlanInterpreter::transitionSidePicture(const RenderTransitionSide& side, const Image& raw,
                                                   const MediaTime& time, const QSizeF& renderSize, double pixelScale,
                                                   bool keepsBeyondSdr) {
  // A side made by RenderTransitionSide::of has its geometry modifiers taken out of the clip, so
  // the geometry is applied once, here, and not again with the remaining modifiers.
  const ActiveVideoClip active{side.clip, geometryApplied(raw, side.geometry, side.clip, time, renderSize, pixelScale),
                               side.suppressFadeIn, side.suppressFadeOut, keepsBeyondSdr};
  return activeClipPicture(active, time, renderSize, pixelScale);
}

QList<ActiveVideoClip> RenderPlanInterpreter::activeVideoClips(const QList<ResolvedLayer>& resolved,
                                                               const MediaTime& time, const QSizeF& renderSize,
                                                               double pixelScale) {
  QList<ActiveVideoClip> clips;
  clips.reserve(resolved.size());
  for (const ResolvedLayer& entry : resolved) {
    const RenderLayer& layer = entry.layer;
    switch (layer.source().sourceCase()) {
      case RenderLayerSource::Case::media:
      case RenderLayerSource::Case::still: {
        // This leaves the switch, not the loop: of three layers whose second has no picture, the
        // first and third are still returned, in that order.
        if (!entry.raw) break;
        const Image image = geometryApplied(*entry.raw, layer.geometry(), layer.clip(), time, renderSize, pixelScale);
        clips.append({layer.clip(), image, layer.suppressFadeIn(), layer.suppressFadeOut()});
        break;
      }
      case RenderLayerSource::Case::adjustment:
        // The compositor knows adjustment clips by their kind and never draws this picture.
        clips.append({layer.clip(), Image::empty(), layer.suppressFadeIn(), layer.suppressFadeOut()});
        break;
      case RenderLayerSource::Case::transition:
        if (!entry.raw) break;
        // No conform, transform or crop runs here; the picture goes on at the size it arrived in.
        clips.append({layer.clip(), *entry.raw, layer.suppressFadeIn(), layer.suppressFadeOut()});
        break;
    }
  }
  return clips;
}

}  // namespace vorn
