#pragma once

#include "model/Clip.h"
#include "platform/image/Image.h"
#include "platform/image/ImageContext.h"
#include "render/frame/AssetProbeCache.h"
#include "render/frame/FrameSourceIndex.h"
#include "render/frame/PreviewQuality.h"
#include "render/frame/SourceFrameDecoder.h"
#include "render/plan/RenderPlan.h"
#include "render/plan/RenderTransitionSpec.h"

#include <QHash>
#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// Turns one frame of a render plan into a picture at a preview tier: finds the segment holding the
// frame, works out each layer's source picture (decoded media and stills, text, transitions), fits
// them through the plan interpreter and composites them over opaque black, as playback does. The
// result is a recipe; nothing is drawn until a consumer rasterises it with context(), which the
// renderer makes once and lends to the frame server and the preview services.
//
// One per open editor, sharing the editor's probe cache and source decoder. Holds no per-render
// state, so renders from several threads run side by side; every failure is a missing picture.
class FrameRenderer {
 public:
  FrameRenderer(AssetProbeCache& probes, SourceFrameDecoder& decoder);

  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // The context that rasterises the renderer's recipes, in device RGB; the same one for the
  // renderer's whole life.
  ImageContext& context();

  // The frame as a recipe meant to be read over (0, 0, width, height) of the plan's render size at
  // the tier; nothing when no segment holds the frame or the plan's fps is not above 0.
  std::optional<Image> render(const RenderPlan& plan, std::int64_t frameIndex, PreviewQuality quality,
                              const FrameSourceIndex& sources);
  // The same for the frame server: its movies' decodes stop or hurry as `work` asks, and `work` tells whether a
  // source picture is an earlier frame than the one asked for. Nothing when cancelled.
  std::optional<Image> render(const RenderPlan& plan, std::int64_t frameIndex, PreviewQuality quality,
                              const FrameSourceIndex& sources, FrameRenderWork& work);

  // Lets go of the source pictures the decoder holds (SourceFrameDecoder::removePictures).
  void releaseDecodedPictures() { m_decoder.removePictures(); }

  // t held to the grid of the clip's first enabled "video.fps" modifier, when its "fps" is above 0.
  static double frameRateQuantizedTime(double t, const Clip& clip);

 private:
  // `renderSize` is the tier's, `fullSize` the plan's own.
  std::optional<Image> resolveLayer(const RenderLayer& layer, const FrameSourceIndex& sources, double time,
                                    const QSizeF& renderSize, const QSizeF& fullSize, FrameRenderWork& work);
  std::optional<Image> transitionImage(const RenderTransitionSpec& desc, const FrameSourceIndex& sources, double time,
                                       const QSizeF& renderSize, const QSizeF& fullSize, FrameRenderWork& work);
  double availableSourceEnd(const Clip& clip, const QHash<QUuid, QUrl>& assetURLs);
  // The source picture, fitted by `conform` when the layer draws it; for a reduced tier, the picture the full
  // tier draws, placed in the full frame and averaged down to the tier's.
  std::optional<Image> decodeSourceFrame(const Clip& clip, double sourceSeconds, const FrameSourceIndex& sources,
                                         const QSizeF& renderSize, const QSizeF& fullSize, SpatialConformMode conform,
                                         FrameRenderWork& work);

  AssetProbeCache& m_probes;
  SourceFrameDecoder& m_decoder;
  std::once_flag m_contextOnce;
  std::unique_ptr<ImageContext> m_context;
};

}  // namespace vorn
