/*
 * Computes the picture of a transition at a given time by blending, dipping through a colour or
 * wiping between two pictures, and loads the still pictures used at a clip's ends. Progress comes
 * from PreviewEngine, and each kind maps it to its own mix, mostly through blendImages(). On the
 * loading side, endpointSeconds() gives a source time that loadEndpointImage() can decode, and
 * fitImage() centres the result in the frame. No state is kept here; the one thing shared is the
 * still picture cache.
 */
#include "render/preview/TransitionFrameRenderer.h"

#include "platform/media/VideoFrameReader.h"
#include "render/filters/ColorFilters.h"
#include "render/filters/CompositeFilters.h"
#include "render/frame/StillPicture.h"
#include "render/frame/StillPictureCache.h"
#include "render/preview/PreviewEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

// In seconds; the step endpointSeconds() takes back from the end of a clip.
constexpr double kTick = 1.0 / 600.0;
// Leaves each fade of a dip at least a tenth of the transition: (1 - 0.8) / 2 = 0.1.
constexpr double kMaximumHoldFraction = 0.8;
constexpr double kMinimumSide = 0.0001;

}  // namespace

QString transitionKindTitle(TimelineTransitionKind kind) {
  switch (kind) {
    case TimelineTransitionKind::crossDissolve:
      return QStringLiteral("Cross Dissolve");
    case TimelineTransitionKind::filmDissolve:
      return QStringLiteral("Film Dissolve");
    case TimelineTransitionKind::additiveDissolve:
      return QStringLiteral("Additive Dissolve");
    case TimelineTransitionKind::dipToBlack:
      return QStringLiteral("Dip to Black");
    case TimelineTransitionKind::dipToWhite:
      return QStringLiteral("Dip to White");
    case TimelineTransitionKind::wipe:
      return QStringLiteral("Wipe");
  }
  // Reached for a value outside the enumerators. With no default case, compilers can warn when a
  // new kind is not handled.
  return {};
}

Image TransitionFrameRenderer::blendImages(const Image& top, const Image& bottom, double alpha, const ImageRect& rect) {
  // At both ends the input is returned as it is, without the crop to rect, so callers crop their
  // pictures first, as renderTransitionFrame() does.
  if (alpha <= 0) return bottom;
  if (alpha >= 1) return top;
  // A sum of the two premultiplied pictures rather than one over the other: where the top picture
  // is transparent (the bands beside a pillarboxed clip) the bottom one still fades out, instead of
  // staying at full strength and cutting to black at the end.
  const Image faded = ColorFilters::colorMatrix(bottom, ColorMatrix::alphaScale(float(1 - alpha)));
  // The weights add up to 1, so two opaque pictures stay opaque: at alpha 0.25 the sum is 0.25 of
  // top and 0.75 of bottom.
  return CompositeFilters::addition(ColorFilters::colorMatrix(top, ColorMatrix::alphaScale(float(alpha))), faded)
      .cropped(rect);
}

Image TransitionFrameRenderer::renderTransitionFrame(const Image& outgoingImage, const Image& incomingImage,
                                                     const TimelineTransition& transition, const MediaTime& time,
                                                     double cutTime, const QSizeF& renderSize) {
  const double width = renderSize.width();
  const double height = renderSize.height();
  const ImageRect frame{0, 0, width, height};
  const Image outgoing = outgoingImage.cropped(frame);
  const Image incoming = incomingImage.cropped(frame);
  const double p = PreviewEngine::transitionProgress(transition, time, cutTime);
  switch (transition.kind) {
    case TimelineTransitionKind::crossDissolve:
      return blendImages(incoming, outgoing, p, frame);
    case TimelineTransitionKind::filmDissolve:
      // An exponent below 1 puts the mix ahead of the cross dissolve in between while keeping the
      // ends: p = 0.5 gives about 0.57, and 0 and 1 stay put.
      return blendImages(incoming, outgoing, std::pow(p, 0.82), frame);
    case TimelineTransitionKind::additiveDissolve: {
      const Image dissolve = blendImages(incoming, outgoing, p, frame);
      // Rises from 0 to 1 at the midpoint and falls back to 0, so the adjustment below fades in
      // and out and the ends match the plain pictures. Its last two arguments go from 0 and 1 to
      // 0.08 and 1.18 halfway.
      const double wave = std::sin(p * std::numbers::pi);
      return ColorFilters::colorControls(dissolve, 1.0f, float(wave * 0.08), float(1 + wave * 0.18)).cropped(frame);
    }
    case TimelineTransitionKind::dipToBlack:
    case TimelineTransitionKind::dipToWhite: {
      const float level = transition.kind == TimelineTransitionKind::dipToWhite ? 1.0f : 0.0f;
      const Image colour = Image::constantColor(level, level, level, 1).cropped(frame);
      double hold = 0;
      if (transition.duration > 0) {
        const double fraction = transition.hold / transition.duration;
        // The hold becomes a fraction of the whole transition, on the same scale as p. A quotient
        // that is not finite counts as no hold, as does a duration of zero or less.
        hold = std::isfinite(fraction) ? std::clamp(fraction, 0.0, kMaximumHoldFraction) : 0;
      }
      // What the hold leaves is split evenly between the two fades. A hold of 0.2 gives sides of
      // 0.4: p = 0.2 is halfway to the colour, 0.4 to 0.6 is the plain colour, and p = 0.8 is
      // halfway to the incoming picture.
      const double side = std::max((1 - hold) / 2, kMinimumSide);
      if (p < side) return blendImages(colour, outgoing, p / side, frame);
      if (p <= hold + side) return colour;
      return blendImages(incoming, colour, (p - hold - side) / side, frame);
    }
    case TimelineTransitionKind::wipe: {
      if (p <= 0) return outgoing;
      if (p >= 1) return incoming;
      // Columns left of the edge show the incoming picture and the rest the outgoing one: p = 0.25
      // at width 1920 puts the edge at 480. The two crops meet there without overlapping.
      const double edge = p * width;
      return incoming.cropped({0, 0, edge, height})
          .compositedOver(outgoing.cropped({edge, 0, width - edge, height}))
          .cropped(frame);
    }
  }
  return incoming;
}

Image TransitionFrameRenderer::fitImage(const Image& image, const QSizeF& renderSize) {
  const ImageRect extent = image.extent();
  // Without a finite, positive size there is no scale to compute, so the picture is returned
  // unfitted and uncropped. The negated comparisons also catch NaN.
  if (extent.isInfinite() || !(extent.width > 0) || !(extent.height > 0)) return image;
  const double width = renderSize.width();
  const double height = renderSize.height();
  // The smaller ratio keeps the whole picture visible, enlarging small ones too. A 1000 × 1000
  // picture in 1920 × 1080 gets s = 1.08 and tx = (1920 - 1080) / 2 = 420.
  const double s = std::min(width / extent.width, height / extent.height);
  // Subtracting the scaled origin keeps a picture centred when its extent does not start at zero.
  const double tx = (width - extent.width * s) / 2 - extent.minX() * s;
  const double ty = (height - extent.height * s) / 2 - extent.minY() * s;
  return image.transformed(AffineTransform{s, 0, 0, s, tx, ty}).cropped({0, 0, width, height});
}

double TransitionFrameRenderer::endpointSeconds(const Clip& clip, bool atStart) {
  // One tick before the end keeps the time inside the clip's range: a start of 2 and a duration of
  // 3 give about 4.998. For a clip shorter than a tick, the maximum keeps it from falling before
  // the start.
  return atStart ? clip.sourceStartTime
                 : std::max(clip.sourceStartTime, clip.sourceStartTime + clip.sourceDuration - kTick);
}

std::optional<Image> TransitionFrameRenderer::loadEndpointImage(const QString& path,
                                                                const std::optional<StillFile>& still,
                                                                double sourceSeconds, const QSizeF& renderSize,
                                                                const Clip& clip) {
  // sourceSeconds plays no part for a still. When the cache returns no picture, control falls
  // through and the path is opened with the video reader.
  if (still) {
    const StillPictureCache::Key key = StillPictureCache::Key::of(
        path, still->file, still->natural, StillPicture::limitFor(clip, still->natural, renderSize));
    if (const std::optional<StillPictureCache::Picture> picture = StillPictureCache::shared().picture(key)) {
      return fitImage(picture->drawn, renderSize);
    }
  }
  auto reader = VideoFrameReader::open(path);
  if (!reader) return std::nullopt;
  // Scaled down by the decoder, as every other frame of the clip is: a held frame filters fine detail as
  // the clip's live frames do.
  const QSize limit(int(std::lround(renderSize.width())), int(std::lround(renderSize.height())));
  auto frame = reader.value()->frame(RationalTime::fromSeconds(sourceSeconds), limit);
  if (!frame || frame.value().image.isNull()) return std::nullopt;
  // Still needed after the decoder's scaling, to centre a frame whose proportions differ from the
  // render size.
  return fitImage(Image::fromQImage(frame.value().image), renderSize);
}

}  // namespace vorn
