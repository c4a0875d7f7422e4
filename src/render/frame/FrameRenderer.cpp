#include "render/frame/FrameRenderer.h"

#include "platform/FrameTime.h"
#include "render/caption/CaptionFrameComposer.h"
#include "render/export/CompositeActiveClips.h"
#include "render/frame/FrameTransitionRenderer.h"
#include "render/frame/ReducedPicture.h"
#include "render/frame/StillPicture.h"
#include "render/kernels/TierPicture.h"
#include "render/plan/RenderPlanInterpreter.h"
#include "render/preview/PreviewEngine.h"
#include "render/preview/TimelineTextRenderer.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double kMinimumClipDuration = 1e-4;
constexpr double kLastFrameOffset = 1.0 / 600;
const QString kFrameRateKindID = QStringLiteral("video.fps");
const QString kFrameRateParameter = QStringLiteral("fps");

double rateOf(const Clip& clip) { return clip.sourceDuration / std::max(clip.duration, kMinimumClipDuration); }

bool containsTime(const MediaTimeRange& range, const MediaTime& time) {
  const double t = time.seconds();
  return range.start.seconds() <= t && t < range.endSeconds();
}

// The tier's pixels per pixel of the project's frame.
double pixelScaleOf(const QSizeF& renderSize, const QSizeF& fullSize) {
  return renderSize.width() > 0 && fullSize.width() > renderSize.width() ? renderSize.width() / fullSize.width() : 1.0;
}

bool usable(const std::optional<TransitionHandleSegment>& segment, const MediaTime& time) {
  if (!segment || !containsTime(segment->compositionRange, time)) return false;
  return !segment->starvedCompositionRange || !containsTime(*segment->starvedCompositionRange, time);
}

}  // namespace

FrameRenderer::FrameRenderer(AssetProbeCache& probes, SourceFrameDecoder& decoder)
    : m_probes(probes), m_decoder(decoder) {}

ImageContext& FrameRenderer::context() {
  std::call_once(m_contextOnce, [this] { m_context = std::make_unique<ImageContext>(); });
  return *m_context;
}

std::optional<Image> FrameRenderer::render(const RenderPlan& plan, std::int64_t frameIndex, PreviewQuality quality,
                                           const FrameSourceIndex& sources) {
  FrameRenderWork work;
  return render(plan, frameIndex, quality, sources, work);
}

std::optional<Image> FrameRenderer::render(const RenderPlan& plan, std::int64_t frameIndex, PreviewQuality quality,
                                           const FrameSourceIndex& sources, FrameRenderWork& work) {
  const RenderSegment* segment = plan.segment(frameIndex);
  if (!segment || !(plan.fps > 0)) return std::nullopt;
  const QSizeF size = renderSizeAt(plan.renderSize, quality);
  const double t = double(frameIndex) / plan.fps;
  const MediaTime time = MediaTime::fromSeconds(t);
  QList<RenderPlanInterpreter::ResolvedLayer> resolved;
  resolved.reserve(segment->layers.size());
  for (const RenderLayer& layer : segment->layers) {
    resolved.append({layer, resolveLayer(layer, sources, t, size, plan.renderSize, work)});
    if (work.isCancelled()) return std::nullopt;
  }
  const double pixelScale = pixelScaleOf(size, plan.renderSize);
  const QList<ActiveVideoClip> clips = RenderPlanInterpreter::activeVideoClips(resolved, time, size, pixelScale);
  return compositeActiveClips(clips, time, false, size, pixelScale);
}

double FrameRenderer::frameRateQuantizedTime(double t, const Clip& clip) {
  for (const Modifier& modifier : clip.modifiers) {
    if (!modifier.isEnabled || modifier.kindID != kFrameRateKindID) continue;
    const std::optional<ModifierValue> value = modifier.parameters.value(kFrameRateParameter);
    const std::optional<double> fps = value ? value->doubleValue() : std::nullopt;
    if (fps && *fps > 0) return frameFloorTime(t, *fps);
    return t;
  }
  return t;
}

std::optional<Image> FrameRenderer::resolveLayer(const RenderLayer& layer, const FrameSourceIndex& sources, double time,
                                                 const QSizeF& renderSize, const QSizeF& fullSize,
                                                 FrameRenderWork& work) {
  const RenderLayerSource& source = layer.source();
  if (const auto* transition = source.asTransition()) {
    return transitionImage(transition->desc, sources, time, renderSize, fullSize, work);
  }
  if (source.sourceCase() == RenderLayerSource::Case::adjustment) return std::nullopt;
  const QUuid clipID = source.clipID().value_or(QUuid());
  const Clip clip = sources.clips.value(clipID, layer.clip());
  switch (clip.kind) {
    case ClipKind::text: {
      const QString text = clip.textOverlay ? clip.textOverlay->string : QString();
      // The export's renderer and scale, so a paused frame shows the title the export writes.
      return TimelineTextRenderer::image(text, TimelineTextRenderer::resolvedTextStyle(clip), renderSize,
                                         TimelineTextRenderer::renderScale(renderSize));
    }
    case ClipKind::caption: {
      // The transcript's words are timed in source seconds.
      const double sourceSeconds = clip.sourceStartTime + (time - clip.startTime) * rateOf(clip);
      // A long transcript's words take seconds to draw the first time: they stop with the frame.
      return CaptionFrameComposer::captionImage(clip, sourceSeconds, renderSize.width(), renderSize.height(),
                                                work.cancelled);
    }
    case ClipKind::media:
    case ClipKind::adjustment:
      break;
  }
  if (clip.kind == ClipKind::media) {
    // Past the end of what its file holds the clip is a gap, black as in playback and the export.
    const auto url = sources.assetURLs.constFind(clip.assetID);
    const std::optional<AssetProbe> probe =
        url != sources.assetURLs.constEnd() ? m_probes.probe(clip.assetID, *url) : std::nullopt;
    if (probe && !probe->isStill && probe->duration > 0) {
      const std::optional<double> end = PreviewEngine::mediaRunsOutAt(clip, probe->duration);
      if (end && time >= *end) return std::nullopt;
    }
  }
  const double q = frameRateQuantizedTime(time, clip);
  const double sourceSeconds = clip.sourceStartTime + (std::max(q, clip.startTime) - clip.startTime) * rateOf(clip);
  return decodeSourceFrame(clip, sourceSeconds, sources, renderSize, fullSize, layer.geometry().conform, work);
}

std::optional<Image> FrameRenderer::decodeSourceFrame(const Clip& clip, double sourceSeconds,
                                                      const FrameSourceIndex& sources, const QSizeF& renderSize,
                                                      const QSizeF& fullSize, SpatialConformMode conform,
                                                      FrameRenderWork& work) {
  const auto url = sources.assetURLs.constFind(clip.assetID);
  if (url == sources.assetURLs.constEnd()) return std::nullopt;
  const std::optional<AssetProbe> probe = m_probes.probe(clip.assetID, *url);
  if (!probe) return std::nullopt;
  const QSizeF natural = probe->naturalSize;
  const auto decodedFor = [&](const QSizeF& frameSize) -> std::optional<QImage> {
    // A still is held to the size the clip shows it at, its zoom included, as the export's copy of it is.
    const QSizeF limit = probe->isStill ? StillPicture::limitFor(clip, natural, frameSize) : frameSize;
    std::optional<QSizeF> maxSize;
    if (natural.width() > 0 && natural.height() > 0 && limit.width() > 0 && limit.height() > 0 &&
        (limit.width() < natural.width() || limit.height() < natural.height())) {
      maxSize = limit;
    }
    std::optional<QImage> picture = m_decoder.frame(clip.assetID, *url, sourceSeconds, maxSize, work);
    if (!picture || picture->isNull()) return std::nullopt;
    return picture;
  };
  // A still scaled down to the frame keeps its own shape, as the export's copy of it does.
  const auto drawn = [&](const QImage& picture) {
    return probe->isStill ? StillPicture::withNaturalShape(picture, natural) : Image::fromQImage(picture);
  };
  const int reduction = renderSize.width() > 0 && fullSize.width() > renderSize.width()
                            ? std::clamp(int(std::lround(fullSize.width() / renderSize.width())), 1, 8)
                            : 1;
  if (reduction <= 1) {
    const std::optional<QImage> picture = decodedFor(renderSize);
    if (!picture) return std::nullopt;
    return drawn(*picture);
  }
  // A reduced tier places the picture the full tier decodes as the full frame does and averages the placed
  // picture down: the tier then shows the full frame scaled, as the export scaled to the tier's size does,
  // fine detail and fractional letterbox rows included, rather than the source filtered a second way.
  const std::optional<QImage> picture = decodedFor(fullSize);
  if (!picture) return std::nullopt;
  const Image full = drawn(*picture);
  const ImageRect extent = full.extent();
  const bool fillsTheFrame = extent.minX() == 0 && extent.minY() == 0 && extent.width == fullSize.width() &&
                             extent.height == fullSize.height() && QSizeF(picture->size()) == fullSize;
  // A picture of the frame's own size is placed where it is: it is averaged as decoded.
  if (fillsTheFrame) {
    return TierPicture::make(Image::fromQImage(ReducedPicture::averaged(*picture, reduction)), *picture, reduction,
                             extent);
  }
  const Image fitted = PreviewEngine::conformImage(full, conform, fullSize);
  const QImage placed = context().createQImage(fitted, {0, 0, fullSize.width(), fullSize.height()},
                                               QImage::Format_RGBA8888_Premultiplied);
  if (placed.isNull()) return std::nullopt;
  // Cut to the whole pixels the fitted picture covers at the tier: the clip's crop, blur and other modifiers
  // then meet the picture's own edges, as they do on the full frame, and not the bars beside it. The picture
  // is centred, so the cut is too, and the tier's own fit leaves it where it is.
  const ImageRect where = fitted.extent();
  const double k = double(reduction);
  constexpr double kSlack = 1e-6;
  const double left = std::floor(where.minX() / k + kSlack), bottom = std::floor(where.minY() / k + kSlack);
  const double right = std::ceil(where.maxX() / k - kSlack), top = std::ceil(where.maxY() / k - kSlack);
  return TierPicture::make(Image::fromQImage(ReducedPicture::averaged(placed, reduction))
                               .cropped({left, bottom, right - left, top - bottom}),
                           placed, reduction, where);
}

double FrameRenderer::availableSourceEnd(const Clip& clip, const QHash<QUuid, QUrl>& assetURLs) {
  const double outPoint = clip.sourceStartTime + clip.sourceDuration;
  const auto url = assetURLs.constFind(clip.assetID);
  if (url == assetURLs.constEnd()) return outPoint;
  const std::optional<AssetProbe> probe = m_probes.probe(clip.assetID, *url);
  if (!probe || probe->isStill) return outPoint;
  return probe->duration;
}

std::optional<Image> FrameRenderer::transitionImage(const RenderTransitionSpec& desc, const FrameSourceIndex& sources,
                                                    double time, const QSizeF& renderSize, const QSizeF& fullSize,
                                                    FrameRenderWork& work) {
  const auto outgoingIt = sources.clips.constFind(desc.transition.fromClipID);
  const auto incomingIt = sources.clips.constFind(desc.transition.toClipID);
  if (outgoingIt == sources.clips.constEnd() || incomingIt == sources.clips.constEnd()) return std::nullopt;
  const Clip& outgoing = *outgoingIt;
  const Clip& incoming = *incomingIt;
  const double cut = desc.cutTime;
  const MediaTime mediaTime = MediaTime::fromSeconds(time);
  // A plan made without the sides draws them from the clips themselves.
  const RenderTransitionSide outgoingSide =
      desc.outgoing ? *desc.outgoing : RenderTransitionSide::of(outgoing, false, true);
  const RenderTransitionSide incomingSide =
      desc.incoming ? *desc.incoming : RenderTransitionSide::of(incoming, true, false);

  // Each side is the picture its clip's own layer draws, modifiers included.
  const auto decodeAt = [&](const Clip& clip, double seconds) -> std::optional<Image> {
    const RenderTransitionSide& side = &clip == &outgoing ? outgoingSide : incomingSide;
    const std::optional<Image> image =
        decodeSourceFrame(clip, seconds, sources, renderSize, fullSize, side.geometry.conform, work);
    if (!image) return std::nullopt;
    return RenderPlanInterpreter::transitionSidePicture(side, *image, mediaTime, renderSize,
                                                        pixelScaleOf(renderSize, fullSize));
  };
  const auto liveFrame = [&](const Clip& c) {
    const double s = c.startTime;
    const double held = std::min(std::max(time, s), std::max(s, s + c.duration - kLastFrameOffset));
    return c.sourceStartTime + rateOf(c) * (held - s);
  };
  const double incomingHeld = incoming.sourceStartTime;
  const double outgoingHeld =
      std::max(outgoing.sourceStartTime, outgoing.sourceStartTime + outgoing.sourceDuration - kLastFrameOffset);
  const auto handleFrame = [&](const Clip& c, const TransitionHandleSegment& g) {
    return g.sourceRange.start.seconds() + rateOf(c) * (time - g.compositionRange.start.seconds());
  };

  if (desc.usesLiveMainFrame) {
    const bool before = time < cut;
    const Clip& c = before ? outgoing : incoming;
    std::optional<Image> image = decodeAt(c, liveFrame(c));
    if (!image) image = decodeAt(c, before ? outgoingHeld : incomingHeld);
    if (!image) return std::nullopt;
    return FrameTransitionRenderer::renderTransitionFrame(*image, *image, desc.transition, mediaTime, cut, renderSize);
  }

  const double end = availableSourceEnd(outgoing, sources.assetURLs);
  const TransitionHandlePlan plan = FrameTransitionRenderer::handlePlan(desc.transition, outgoing, incoming, end, cut);
  std::optional<Image> outgoingImage;
  std::optional<Image> incomingImage;
  if (time < cut) {
    outgoingImage = decodeAt(outgoing, liveFrame(outgoing));
    if (!outgoingImage) outgoingImage = decodeAt(outgoing, outgoingHeld);
    if (usable(plan.incoming, mediaTime)) incomingImage = decodeAt(incoming, handleFrame(incoming, *plan.incoming));
    if (!incomingImage) incomingImage = decodeAt(incoming, incomingHeld);
  } else {
    if (usable(plan.outgoing, mediaTime)) outgoingImage = decodeAt(outgoing, handleFrame(outgoing, *plan.outgoing));
    if (!outgoingImage) outgoingImage = decodeAt(outgoing, outgoingHeld);
    incomingImage = decodeAt(incoming, liveFrame(incoming));
    if (!incomingImage) incomingImage = decodeAt(incoming, incomingHeld);
  }
  if (outgoingImage && incomingImage) {
    return FrameTransitionRenderer::renderTransitionFrame(*outgoingImage, *incomingImage, desc.transition, mediaTime,
                                                          cut, renderSize);
  }
  if (outgoingImage) return outgoingImage;
  return incomingImage;
}

}  // namespace vorn
