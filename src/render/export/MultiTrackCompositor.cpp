/*
 * Builds each output frame by finding the plan's segment for the requested time, resolving a
 * picture for each of its layers and stacking them. The picture then goes through the export's
 * colour encoding, if there is one, and is drawn to a bitmap or handed back as the source frame it
 * shows. One mutex guards the configuration, the caches and the last resolved layers, so frames
 * are composed one at a time. The compositor also remembers delivered frames, to bridge a missing
 * one, and the last layers, so that an edited clip can be redrawn without fetching its frames
 * again.
 */
#include "render/export/MultiTrackCompositor.h"

#include "platform/FrameTime.h"
#include "platform/image/SourceImageNode.h"
#include "render/caption/CaptionFrameComposer.h"
#include "render/caption/CaptionFrameState.h"
#include "render/color/ExportColorEncoding.h"
#include "render/export/CompositeActiveClips.h"
#include "render/export/ImageExporter.h"
#include "render/export/RepeatedFrames.h"
#include "render/plan/RenderGeometry.h"
#include "render/preview/PreviewEngine.h"
#include "render/preview/TransitionFrameRenderer.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString kFrameRateKind = QStringLiteral("video.fps");
// Bucket times are doubles, so they are compared with a tolerance rather than for equality.
constexpr double kSameBucket = 1e-9;

// Half open: the start belongs to the range and the end does not, so adjoining ranges never both
// claim a time.
bool containsTime(const MediaTimeRange& range, double seconds) {
  return seconds >= range.start.seconds() && seconds < range.endSeconds();
}

}  // namespace

std::optional<Image> VideoCompositionRequest::sourceFrame(std::int32_t trackID) const {
  const auto it = sourceFrames.constFind(trackID);
  if (it == sourceFrames.constEnd()) return std::nullopt;
  return *it;
}

MultiTrackCompositor::MultiTrackCompositor() = default;

// Frames held for the previous set of tracks are dropped, so none can stand in for a missing frame
// under the new one. The export configuration, the repeated frames and the starvation callback
// have their own setters and stay as they are.
void MultiTrackCompositor::configure(const CompositorConfig& config) {
  std::lock_guard lock(m_queue);
  m_trackEntries = config.trackEntries;
  m_renderSize = config.renderSize;
  m_plan = config.plan;
  m_stillImages = config.stillImages;
  m_transitionResources = config.transitionResources;
  m_mediaEnds = config.mediaEnds;
  m_lastDeliveredFrameByTrack.clear();
}

// The new plan may give a clip another frame rate, so the pictures held per bucket go. Delivered
// frames stay, and a track can still bridge a gap after an edit.
void MultiTrackCompositor::updatePlan(const RenderPlan& plan) {
  std::lock_guard lock(m_queue);
  m_plan = plan;
  m_fpsCache.clear();
}

void MultiTrackCompositor::setExportRenderConfig(const std::optional<ExportRenderConfig>& config) {
  std::lock_guard lock(m_queue);
  m_exportRenderConfig = config;
}

void MultiTrackCompositor::setRepeatedFrames(std::shared_ptr<RepeatedFrames> frames) {
  std::lock_guard lock(m_queue);
  m_repeatedFrames = std::move(frames);
}

void MultiTrackCompositor::setOnFrameStarvation(std::function<void(const MediaTime&)> callback) {
  std::lock_guard lock(m_queue);
  m_onFrameStarvation = std::move(callback);
}

QSizeF MultiTrackCompositor::renderSize() const {
  std::lock_guard lock(m_queue);
  return m_renderSize;
}

std::optional<std::int32_t> MultiTrackCompositor::compositionTrackID(const QUuid& timelineTrackID) const {
  std::lock_guard lock(m_queue);
  return vorn::compositionTrackID(m_trackEntries, timelineTrackID);
}

// Gives the stacked picture before any export colour encoding; starvation is noted while composing
// but not passed to the callback.
Image MultiTrackCompositor::composeFrame(const VideoCompositionRequest& request) {
  std::optional<MediaTime> starvation;
  std::lock_guard lock(m_queue);
  return composeLocked(request, starvation);
}

// A result can hold a null image: that means the frame is exactly one of the request's source
// frames and `shownSource` has been set to it, so the caller has to read that instead. This
// happens only when the caller passes `shownSource`. Nothing at all is returned when the render
// size is not positive or the drawing fails.
std::optional<QImage> MultiTrackCompositor::renderFrame(const VideoCompositionRequest& request, Image* shownSource) {
  std::optional<MediaTime> starvation;
  std::function<void(const MediaTime&)> onStarvation;
  QImage frame;
  bool showsSource = false;
  {
    std::lock_guard lock(m_queue);
    const Image stacked = composeLocked(request, starvation);
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(m_renderSize.width() > 0) || !(m_renderSize.height() > 0)) return std::nullopt;
    Image output = stacked;
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    const ImageRect rect{0, 0, m_renderSize.width(), m_renderSize.height()};
    const bool inStillProfile =
        m_exportRenderConfig && m_exportRenderConfig->stillProfile != ExportImageColorProfile::sRGB;
    if (m_exportRenderConfig) {
      output = inStillProfile ? ExportColorEncoding::inStillProfile(stacked, m_exportRenderConfig->stillProfile)
                              : ExportColorEncoding::render(stacked, m_exportRenderConfig->colorSpace);
      // The 16-bit format also rules out the shortcut below, which serves the 8-bit format alone.
      if (m_exportRenderConfig->pixelFormat == PixelFormat::rgba64) format = QImage::Format_RGBA64_Premultiplied;
      // Most frames of a movie show one decoded picture as it is: the encoder reads that picture itself.
      if (format == QImage::Format_ARGB32_Premultiplied) {
        if (const SourceImageNode* shown = m_context.sourceShownWhole(output, rect)) {
          // The request's frames are matched by node identity, not by pixels. Without a match, as
          // with a picture that did not come from the request, or without a `shownSource` to fill,
          // the node's own image becomes the frame and nothing is drawn.
          for (auto it = request.sourceFrames.cbegin(); shownSource && it != request.sourceFrames.cend(); ++it) {
            if (it->node().get() != shown) continue;
            *shownSource = *it;
            showsSource = true;
            break;
          }
          if (!showsSource) frame = shown->image();
        }
      }
    }
    if (!showsSource) {
      // A still frame (no still export, whose one frame is tagged below) is drawn once for every frame showing it.
      const bool reused = !inStillProfile && m_exportRenderConfig && m_repeatedFrames;
      // The lookup uses the stacked picture from before colour encoding. A null picture found
      // there counts as a miss, and the frame is drawn below.
      if (frame.isNull() && reused) {
        if (std::optional<QImage> repeated = m_repeatedFrames->find(stacked)) frame = std::move(*repeated);
      }
      if (frame.isNull() && reused) {
        // The threads waiting for this frame hear of it however its drawing ends.
        try {
          frame = m_context.createQImage(output, rect, format);
        } catch (...) {
          m_repeatedFrames->keep(stacked, QImage());
          throw;
        }
        m_repeatedFrames->keep(stacked, frame);
      }
      // Serves still-profile frames and compositors without repeated frames; it is also a second
      // attempt when the drawing above gave a null image.
      if (frame.isNull()) frame = m_context.createQImage(output, rect, format);
      if (frame.isNull()) return std::nullopt;
      // Its numbers are the profile's: the still's writer tags them, without converting them again.
      if (inStillProfile) frame.setColorSpace(ImageExporter::profileSpace(m_exportRenderConfig->stillProfile));
    }
    // Copied while the lock is held, because the setter may replace the callback as soon as it is
    // released.
    onStarvation = m_onFrameStarvation;
  }
  // Told after the frame is delivered and outside the lock, so an owner may call back in.
  if (starvation && onStarvation) onStarvation(*starvation);
  return frame;
}

// The caller holds `m_queue`. Besides composing, this records the layers and the time that
// `rerenderLastFrame` starts from, and reports through `starvation` that a track had neither a
// fresh nor a usable held frame.
Image MultiTrackCompositor::composeLocked(const VideoCompositionRequest& request,
                                          std::optional<MediaTime>& starvation) {
  const MediaTime t = request.compositionTime;
  const bool transparent = m_exportRenderConfig && m_exportRenderConfig->includeAlpha;
  const RenderSegment* segment = m_plan.segmentAtTime(t.seconds());
  if (!segment) {
    // Outside all segments there is nothing to redraw, so the old layers go and a later rerender
    // returns nothing instead of a stale frame.
    m_lastResolvedLayers.clear();
    m_lastCompositionTime = t;
    return compositeActiveClips({}, t, transparent, m_renderSize);
  }

  // The first media or still layer of each track names the clip whose frames that track delivers.
  QHash<QUuid, QUuid> expectedClips;
  for (const RenderLayer& layer : segment->layers) {
    const RenderLayerSource& source = layer.source();
    if (source.sourceCase() != RenderLayerSource::Case::media && source.sourceCase() != RenderLayerSource::Case::still)
      continue;
    // Both values are dereferenced unchecked: a media or still source has to carry a track and a
    // clip.
    const QUuid track = *source.timelineTrackID();
    if (!expectedClips.contains(track)) expectedClips.insert(track, *source.clipID());
  }

  // Lives for this one frame. Layers on the same track share one lookup, and a track found to have
  // no frame is remembered as well.
  QHash<QUuid, std::optional<Image>> sourceByTrack;
  QList<RenderPlanInterpreter::ResolvedLayer> resolved;
  resolved.reserve(segment->layers.size());
  for (const RenderLayer& layer : segment->layers) {
    resolved.append({layer, resolveLayerImage(layer, request, sourceByTrack, expectedClips, starvation)});
  }
  m_lastResolvedLayers = resolved;
  m_lastCompositionTime = t;
  QList<ActiveVideoClip> clips = RenderPlanInterpreter::activeVideoClips(resolved, t, m_renderSize);
  // Set on the finished list, so that one frame treats all its clips alike.
  if (keepsBeyondSdr()) {
    for (ActiveVideoClip& clip : clips) clip.keepsBeyondSdr = true;
  }
  return compositeActiveClips(clips, t, transparent, m_renderSize);
}

// The order of the checks matters: captions are drawn from their transcript before the source is
// looked at, transitions have their own path, and a clip with a still picture never reaches the
// track's frames. Only what remains uses the track's frame or the held one. An empty result means
// that the layer has no picture of its own.
std::optional<Image> MultiTrackCompositor::resolveLayerImage(const RenderLayer& layer,
                                                             const VideoCompositionRequest& request,
                                                             QHash<QUuid, std::optional<Image>>& sourceByTrack,
                                                             const QHash<QUuid, QUuid>& expectedClips,
                                                             std::optional<MediaTime>& starvation) {
  const double seconds = request.compositionTime.seconds();
  const Clip& clip = layer.clip();
  const RenderLayerSource& source = layer.source();

  if (clip.kind == ClipKind::caption) {
    if (!clip.captionTranscript) return std::nullopt;
    // Maps timeline time to source time. A clip at 10 s lasting 4 s, with 8 s of source from 2 s,
    // is at 2 + 1 · 8 / 4 = 4 s when the timeline reads 11 s. The lower bound on the duration
    // avoids a division by zero.
    const double sourceTime =
        clip.sourceStartTime + (seconds - clip.startTime) * clip.sourceDuration / std::max(clip.duration, 0.0001);
    // Only the line spoken now is drawn, the first time a frame shows it.
    return CaptionFrameComposer::captionImage(clip, sourceTime, m_renderSize.width(), m_renderSize.height());
  }

  switch (source.sourceCase()) {
    case RenderLayerSource::Case::adjustment:
      return std::nullopt;
    case RenderLayerSource::Case::transition: {
      const RenderLayerSource::Transition* transition = source.asTransition();
      const auto interval = m_transitionResources.constFind(transition->desc.transitionID);
      // A transition without prepared resources draws nothing.
      if (interval == m_transitionResources.constEnd()) return std::nullopt;
      return transitionImage(*interval, transition->desc, transition->timelineTrackID, request);
    }
    case RenderLayerSource::Case::media:
    case RenderLayerSource::Case::still:
      break;
  }

  if (const auto still = m_stillImages.constFind(clip.id); still != m_stillImages.constEnd()) {
    // A picture file that does not decode draws nothing.
    Image picture = still->image(keepsHdrLight(), hdrOutputPeakNits(), keepsWideColour());
    if (picture.isEmpty()) return std::nullopt;
    return picture;
  }
  // Past the end of what its file holds the clip is a gap, told as missing media: black, not a held frame.
  if (const auto end = m_mediaEnds.constFind(clip.id); end != m_mediaEnds.constEnd() && seconds >= *end) {
    return std::nullopt;
  }
  const QUuid track = *source.timelineTrackID();
  std::optional<Image> image;
  if (const auto cached = sourceByTrack.constFind(track); cached != sourceByTrack.constEnd()) {
    image = *cached;
  } else {
    // A track without a composition track is treated like one whose frame did not arrive.
    const std::optional<std::int32_t> compositionTrack = vorn::compositionTrackID(m_trackEntries, track);
    const std::optional<Image> fresh = compositionTrack ? request.sourceFrame(*compositionTrack) : std::nullopt;
    const auto expected = expectedClips.constFind(track);
    const bool hasExpected = expected != expectedClips.constEnd();
    if (fresh) {
      image = fresh;
      // Stored under the track's expected clip, which need not be the clip of the layer being
      // resolved.
      if (hasExpected) m_lastDeliveredFrameByTrack.insert(track, {*expected, *fresh});
    } else if (hasExpected) {
      const auto held = m_lastDeliveredFrameByTrack.constFind(track);
      // A held frame may bridge a gap only within its own clip. When clip A is followed by B and
      // B's first frame is missing, the held frame still belongs to A; showing it would carry A
      // past the cut, so starvation is recorded instead.
      if (held != m_lastDeliveredFrameByTrack.constEnd() && held->clipID == *expected) {
        image = held->image;
      } else {
        starvation = request.compositionTime;
      }
    }
    sourceByTrack.insert(track, image);
  }
  if (!image) return std::nullopt;
  return heldFrame(clip, *image, seconds);
}

// Lowers a clip's frame rate by showing one picture for all times in the same bucket. The first
// picture composed in a bucket is the one kept, so which picture is seen depends on the order in
// which frames are requested. Moving to another bucket, forwards or backwards, replaces it.
Image MultiTrackCompositor::heldFrame(const Clip& clip, const Image& image, double seconds) {
  const Modifier* modifier = Clip::firstEnabledModifier(kFrameRateKind, clip.modifiers);
  std::optional<double> fps;
  if (modifier) {
    const auto value = modifier->parameters.value(QStringLiteral("fps"));
    // A value that is absent, not a number, zero or negative leaves the rate unset, and the
    // picture passes through.
    if (value && value->doubleValue() && *value->doubleValue() > 0) fps = *value->doubleValue();
  }
  if (!fps) {
    // Forgotten here so that a rate switched on again later starts from a current picture.
    m_fpsCache.remove(clip.id);
    return image;
  }
  const double bucket = frameFloorTime(seconds, *fps);
  if (const auto held = m_fpsCache.constFind(clip.id);
      held != m_fpsCache.constEnd() && std::abs(held->bucketTime - bucket) < kSameBucket) {
    return held->image;
  }
  m_fpsCache.insert(clip.id, {bucket, image});
  return image;
}

// Finds a picture for each side of the cut, draws it as its clip's layer would and blends the two.
// The track's own frame serves the side that is playing at this time, the other side comes from
// its handle track, and the endpoint stills stand in wherever a frame is lacking.
Image MultiTrackCompositor::transitionImage(const TimelineTransitionRenderInterval& interval,
                                            const RenderTransitionSpec& desc, const QUuid& timelineTrackID,
                                            const VideoCompositionRequest& request) const {
  const double seconds = request.compositionTime.seconds();
  // The cut itself belongs to the incoming side: with a cut at 5 s, 4.99 s is before it and 5 s is
  // not.
  const bool beforeCut = seconds < interval.cutTime;
  // A picture clip is drawn from its own picture on either side, as its own layer draws it (from its endpoint still
  // should the picture not decode). The track's frame is a side's only when that side is a movie: under a picture
  // the track carries the blank filler, or nothing.
  const auto pictureOf = [&](const QUuid& clipID, const DeferredImage& endpoint) -> std::optional<Image> {
    // No entry means that the clip is not a picture, and the caller goes on to the track frames;
    // an entry always yields an image here.
    const auto still = m_stillImages.constFind(clipID);
    if (still == m_stillImages.constEnd()) return std::nullopt;
    Image picture = still->image(keepsHdrLight(), hdrOutputPeakNits(), keepsWideColour());
    return picture.isEmpty() ? endpoint.image() : picture;
  };
  const std::optional<Image> outgoingPicture = pictureOf(interval.transition.fromClipID, interval.outgoing);
  const std::optional<Image> incomingPicture = pictureOf(interval.transition.toClipID, interval.incoming);
  const std::optional<Image>& shownPicture = beforeCut ? outgoingPicture : incomingPicture;
  const std::optional<std::int32_t> mainTrack = vorn::compositionTrackID(m_trackEntries, timelineTrackID);
  const std::optional<Image> main =
      shownPicture ? shownPicture : (mainTrack ? request.sourceFrame(*mainTrack) : std::nullopt);
  // Each side is the picture its clip's own layer draws, modifiers included; a plan made without
  // the sides shows the plain fitted pictures.
  const RenderTransitionSide outgoingSide = desc.outgoing.value_or(RenderTransitionSide{});
  const RenderTransitionSide incomingSide = desc.incoming.value_or(RenderTransitionSide{});
  const auto drawn = [&](const RenderTransitionSide& side, const Image& picture) {
    return RenderPlanInterpreter::transitionSidePicture(side, picture, request.compositionTime, m_renderSize, 1,
                                                        keepsBeyondSdr());
  };

  // The endpoint stills are decoded only when a frame falls back to them.
  if (interval.usesLiveMainFrame) {
    // With a live main frame, both sides of the transition get the same picture: the one playing
    // at this time.
    const Image live = drawn(beforeCut ? outgoingSide : incomingSide,
                             main ? *main : (beforeCut ? interval.outgoing : interval.incoming).image());
    return TransitionFrameRenderer::renderTransitionFrame(live, live, interval.transition, request.compositionTime,
                                                          interval.cutTime, m_renderSize);
  }

  // The endpoint still is used in three cases: the side has no handle, the time lies in the range
  // marked as starved, or the request brought no frame for the handle track.
  const auto handleFrame = [&](const std::optional<std::int32_t>& trackID,
                               const std::optional<TransitionHandleSegment>& segment, const DeferredImage& still) {
    if (!trackID || !segment) return still.image();
    if (segment->starvedCompositionRange && containsTime(*segment->starvedCompositionRange, seconds)) {
      return still.image();
    }
    if (std::optional<Image> frame = request.sourceFrame(*trackID)) return *frame;
    return still.image();
  };
  Image outgoing;
  Image incoming;
  // The roles swap at the cut. Before it `main` is the outgoing side and the handle supplies the
  // incoming one; from the cut on it is the other way round. If the playing side is a picture
  // clip, `main` already holds that picture.
  if (beforeCut) {
    outgoing = main ? *main : interval.outgoing.image();
    incoming = incomingPicture
                   ? *incomingPicture
                   : handleFrame(interval.incomingHandleTrackID, interval.incomingHandle, interval.incoming);
  } else {
    outgoing = outgoingPicture
                   ? *outgoingPicture
                   : handleFrame(interval.outgoingHandleTrackID, interval.outgoingHandle, interval.outgoing);
    incoming = main ? *main : interval.incoming.image();
  }
  return TransitionFrameRenderer::renderTransitionFrame(drawn(outgoingSide, outgoing), drawn(incomingSide, incoming),
                                                        interval.transition, request.compositionTime, interval.cutTime,
                                                        m_renderSize);
}

// Redraws the last composed frame with edited clips, reusing the pictures resolved then. An edit
// that calls for another source picture, such as a shifted source time, therefore shows only once
// a new frame is composed. The caller's context does the drawing while the lock is held.
std::optional<QImage> MultiTrackCompositor::rerenderLastFrame(const QHash<QUuid, Clip>& updatedClips,
                                                              const ImageContext& context) {
  std::lock_guard lock(m_queue);
  if (m_lastResolvedLayers.isEmpty()) return std::nullopt;
  // Edits go into a copy, so each call starts from the layers as they were composed and not from
  // an earlier edit.
  QList<RenderPlanInterpreter::ResolvedLayer> layers = m_lastResolvedLayers;
  for (RenderPlanInterpreter::ResolvedLayer& resolved : layers) {
    const std::optional<QUuid> clipID = resolved.layer.source().clipID();
    if (!clipID) continue;
    const auto updated = updatedClips.constFind(*clipID);
    if (updated == updatedClips.constEnd()) continue;
    switch (resolved.layer.source().sourceCase()) {
      case RenderLayerSource::Case::media:
      case RenderLayerSource::Case::still: {
        // The clip is split into geometry and remaining modifiers, and both halves have to be set
        // together; otherwise the layer would mix the old placement with the new modifiers.
        RenderGeometry::Extraction split = RenderGeometry::extract(*updated);
        Clip clip = *updated;
        clip.modifiers = split.remainingModifiers;
        resolved.layer.setClip(clip);
        resolved.layer.setGeometry(split.geometry);
        break;
      }
      case RenderLayerSource::Case::adjustment:
        // An adjustment takes the clip whole, with its modifier list unsplit.
        resolved.layer.setClip(*updated);
        break;
      case RenderLayerSource::Case::transition:
        break;
    }
  }
  const QList<ActiveVideoClip> clips =
      RenderPlanInterpreter::activeVideoClips(layers, m_lastCompositionTime, m_renderSize);
  // Composited without transparency and drawn without the export's colour encoding, whatever the
  // export configuration holds.
  const Image stacked = compositeActiveClips(clips, m_lastCompositionTime, false, m_renderSize);
  QImage frame = context.createQImage(stacked, {0, 0, m_renderSize.width(), m_renderSize.height()});
  if (frame.isNull()) return std::nullopt;
  return frame;
}

}  // namespace vorn
