#include "render/plan/RenderPlanInterpreter.h"

#include "render/kernels/VideoModifierKernelRegistry.h"
#include "render/preview/PreviewEngine.h"

namespace vorn {

QList<ActiveVideoClip> RenderPlanInterpreter::activeVideoClips(const QList<ResolvedLayer>& resolved,
                                                               const MediaTime& time, const QSizeF& renderSize) {
  QList<ActiveVideoClip> clips;
  clips.reserve(resolved.size());
  for (const ResolvedLayer& entry : resolved) {
    const RenderLayer& layer = entry.layer;
    switch (layer.source().sourceCase()) {
      case RenderLayerSource::Case::media:
      case RenderLayerSource::Case::still: {
        if (!entry.raw) break;
        const RenderGeometry& geometry = layer.geometry();
        VideoModifierKernelContext context;
        context.image = PreviewEngine::conformImage(*entry.raw, geometry.conform, renderSize);
        context.time = time;
        context.renderSize = renderSize;
        context.clipStartTime = layer.clip().startTime;
        context.clipDuration = layer.clip().duration;
        // The transform moves the fitted picture; the crop is then measured on the moved picture.
        if (geometry.transform) context.image = VideoModifierKernelRegistry::apply(*geometry.transform, context);
        if (geometry.crop) context.image = VideoModifierKernelRegistry::apply(*geometry.crop, context);
        clips.append({layer.clip(), context.image, layer.suppressFadeIn(), layer.suppressFadeOut()});
        break;
      }
      case RenderLayerSource::Case::adjustment:
        // The compositor knows adjustment clips by their kind and never draws this picture.
        clips.append({layer.clip(), Image::empty(), layer.suppressFadeIn(), layer.suppressFadeOut()});
        break;
      case RenderLayerSource::Case::transition:
        if (!entry.raw) break;
        clips.append({layer.clip(), *entry.raw, layer.suppressFadeIn(), layer.suppressFadeOut()});
        break;
    }
  }
  return clips;
}

}  // namespace vorn
