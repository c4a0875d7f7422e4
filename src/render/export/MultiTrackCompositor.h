#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "platform/image/Image.h"
#include "platform/image/ImageContext.h"
#include "render/color/ExportColorEncoding.h"
#include "render/export/CompositorConfig.h"
#include "render/export/ExportOptions.h"
#include "render/plan/RenderPlanInterpreter.h"

#include <QHash>
#include <QImage>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

class RepeatedFrames;

// One frame asked of the compositor: its composition time and the decoded frames of the tracks the
// covering instruction names, by composition track id.
struct VideoCompositionRequest {
  MediaTime compositionTime = MediaTime::zero();
  QHash<std::int32_t, Image> sourceFrames;

  std::optional<Image> sourceFrame(std::int32_t trackID) const;
};

// The custom compositor of every composition the preview engine builds: the player, the exports
// and still renders all draw through it. For each frame it looks the time up in the render plan,
// resolves each layer's picture itself (decoded frames by composition track, stills, transitions,
// caption lines), holds frames for frame-rate changes, stacks the layers with compositeActiveClips
// and renders the result. A missing source frame is bridged with the last frame of the same clip
// or left out, and the owner hears of it through the starvation callback.
//
// It stands for the serial queue "studio.vorn.compositor": every frame and every change of its
// configuration runs under one mutex, so frames are composed one at a time and in call order.
class MultiTrackCompositor {
 public:
  static constexpr const char* kQueueLabel = "studio.vorn.compositor";

  // The pixels of rendered frames: 32-bit BGRA (premultiplied ARGB32), or 16 bits per channel
  // (premultiplied RGBA64) for exports deeper than 8 bits.
  enum class PixelFormat { bgra32, rgba64 };

  // Settings only an export makes; playback has none. The pixel format belongs to the export's own
  // compositor, so an export never changes what the player or another export draws.
  struct ExportRenderConfig {
    // Frames are stacked on a transparent background (an export that keeps alpha).
    bool includeAlpha = false;
    // Selects the colour rendering of every frame: primaries, and the HDR transfer of Rec. 2020 HLG/PQ.
    ExportColorSpace colorSpace = ExportColorSpace::rec709;
    PixelFormat pixelFormat = PixelFormat::bgra32;
    // A still written with a profile wider than sRGB's (Display P3, Rec. 2020) is drawn in that profile's primaries
    // and sRGB's curve, tagged with it (ImageExporter::profileSpace); sRGB leaves the colour space to say.
    ExportImageColorProfile stillProfile = ExportImageColorProfile::sRGB;
    // Whether the output holds colours outside sRGB's gamut, so its sources keep theirs (picture files, movies).
    bool keepsWideColour() const {
      return ExportColorEncoding::isWideGamut(colorSpace) || stillProfile != ExportImageColorProfile::sRGB;
    }
    friend bool operator==(const ExportRenderConfig&, const ExportRenderConfig&) = default;
  };

  MultiTrackCompositor();
  MultiTrackCompositor(const MultiTrackCompositor&) = delete;
  MultiTrackCompositor& operator=(const MultiTrackCompositor&) = delete;

  // Takes over the configuration (all but the renderable clip ids) and forgets the last delivered
  // frame of every track; frame-rate holds stay.
  void configure(const CompositorConfig& config);
  // Swaps the plan while playing; drops every frame-rate hold. A caption line is drawn from the plan's clip when a
  // frame first shows it, so the new plan's captions need nothing more.
  void updatePlan(const RenderPlan& plan);
  void setExportRenderConfig(const std::optional<ExportRenderConfig>& config);
  // An export's frames drawn lately, shared by its drawing threads: a frame whose stacked picture draws the same
  // pixels as one of them is that frame (renderFrame), drawn once. Null (the default) draws every frame.
  void setRepeatedFrames(std::shared_ptr<RepeatedFrames> frames);
  // Told the time of a delivered frame that lacked source media.
  void setOnFrameStarvation(std::function<void(const MediaTime&)> callback);

  // The stacked picture of one frame (a recipe over (0, 0, render size)); records the frame as the
  // last composed one.
  Image composeFrame(const VideoCompositionRequest& request);
  // The frame rendered into a pixel buffer of the render size; nothing when the render size is empty.
  // Premultiplied 32-bit ARGB (BGRA in memory), or what the export render configuration asks for, in its
  // colour space. An 8-bit export frame that is one opaque decoded picture unchanged is that picture,
  // shared (RGBX8888). With `shownSource`, such a frame comes back null instead and the request's source
  // picture it is goes there, its pixels not made here if they are made when read (Image::madeWhenRead).
  std::optional<QImage> renderFrame(const VideoCompositionRequest& request, Image* shownSource = nullptr);
  // The last composed frame drawn again with newer versions of some clips, keeping each layer's
  // source picture; nothing before any frame was composed.
  std::optional<QImage> rerenderLastFrame(const QHash<QUuid, Clip>& updatedClips, const ImageContext& context);

  QSizeF renderSize() const;
  std::optional<std::int32_t> compositionTrackID(const QUuid& timelineTrackID) const;

 private:
  // An HDR export's picture files keep their HDR light (their movies' decoders are told so by their reader).
  bool keepsHdrLight() const { return m_exportRenderConfig && isHDR(m_exportRenderConfig->colorSpace); }
  double hdrOutputPeakNits() const {
    return m_exportRenderConfig ? ExportColorEncoding::outputPeakNits(m_exportRenderConfig->colorSpace) : 0;
  }
  // An export wider than sRGB keeps its picture files' colours outside sRGB's gamut.
  bool keepsWideColour() const { return m_exportRenderConfig && m_exportRenderConfig->keepsWideColour(); }
  // Such an export's gradings carry its sources' colours beyond SDR's range on (VideoModifierKernelContext).
  bool keepsBeyondSdr() const { return keepsWideColour() || keepsHdrLight(); }
  struct HeldFrame {
    double bucketTime = 0;
    Image image;
  };
  struct DeliveredFrame {
    QUuid clipID;
    Image image;
  };

  Image composeLocked(const VideoCompositionRequest& request, std::optional<MediaTime>& starvation);
  std::optional<Image> resolveLayerImage(const RenderLayer& layer, const VideoCompositionRequest& request,
                                         QHash<QUuid, std::optional<Image>>& sourceByTrack,
                                         const QHash<QUuid, QUuid>& expectedClips,
                                         std::optional<MediaTime>& starvation);
  Image transitionImage(const TimelineTransitionRenderInterval& interval, const RenderTransitionSpec& desc,
                        const QUuid& timelineTrackID, const VideoCompositionRequest& request) const;
  Image heldFrame(const Clip& clip, const Image& image, double seconds);

  mutable std::mutex m_queue;
  QList<TrackEntry> m_trackEntries;
  QSizeF m_renderSize{0, 0};
  RenderPlan m_plan = RenderPlan::empty();
  QHash<QUuid, CompositionStill> m_stillImages;
  QHash<QUuid, TimelineTransitionRenderInterval> m_transitionResources;
  QHash<QUuid, double> m_mediaEnds;
  QList<RenderPlanInterpreter::ResolvedLayer> m_lastResolvedLayers;
  MediaTime m_lastCompositionTime = MediaTime::zero();
  QHash<QUuid, HeldFrame> m_fpsCache;
  QHash<QUuid, DeliveredFrame> m_lastDeliveredFrameByTrack;
  std::function<void(const MediaTime&)> m_onFrameStarvation;
  std::optional<ExportRenderConfig> m_exportRenderConfig;
  std::shared_ptr<RepeatedFrames> m_repeatedFrames;
  ImageContext m_context;
};

}  // namespace vorn
