/*
 * Loads what a card face needs, adds a preview of its modifiers and paints the face into an image.
 * Media loading picks a source by card kind and answers through a reply, which may run before the
 * call returns or later. The preview step takes those media and fills in a second thumbnail
 * computed on a worker pool. Rendering then runs on the main thread with the finished media:
 * generation states are painted directly, other faces through a content widget that is never
 * shown. The preview filter and kernel live in one static pair shared by all callers and must be
 * installed before previews can appear.
 */
#include "canvas/layers/CardSnapshotRendering.h"

#include "canvas/cards/CardChrome.h"
#include "canvas/cards/GenerationFaces.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasState.h"
#include "editor/ContentHash.h"
#include "editor/WaveformCache.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "platform/WorkPools.h"

#include <QFuture>
#include <QPainter>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vorn::CardSnapshotRendering {

namespace {

constexpr int kWaveformPeakCount = 360;
// Transparent space left on each side of the face, multiplied by the render scale: at scale 2 it
// is 32 points.
constexpr double kMarginPerScale = 16;

struct PreviewPipeline {
  PreviewableFilter filter;
  PreviewKernel kernel;
};

PreviewPipeline& previewPipeline() {
  static PreviewPipeline pipeline;
  return pipeline;
}

CardSnapshotMedia thumbnailMedia(const QImage& image) {
  CardSnapshotMedia media;
  media.thumbnail = image;
  return media;
}

void replyWithThumbnail(const QFuture<std::optional<QImage>>& future, QObject* replyContext, MediaReply reply) {
  // The continuation holds the reply through a shared pointer, so copies of it refer to the same
  // reply.
  auto shared = std::make_shared<MediaReply>(std::move(reply));
  thenOnMainThread(future, replyContext, [shared](const std::optional<QImage>& image) {
    // A failed load and a null image are reported alike, as no media.
    if (!image || image->isNull()) {
      (*shared)(std::nullopt);
    } else {
      (*shared)(thumbnailMedia(*image));
    }
  });
}

QColor generationHoverColor() { return QColor::fromRgbF(0.275f, 0.255f, 0.239f); }

}  // namespace

void installModifierPreview(PreviewableFilter filter, PreviewKernel kernel) {
  // Filter and kernel are replaced together. Renderers made earlier pick up the new pair, as they
  // read it at each call.
  previewPipeline() = PreviewPipeline{std::move(filter), std::move(kernel)};
}

QList<Modifier> previewableModifiers(const QList<Modifier>& modifiers) {
  const PreviewPipeline& pipeline = previewPipeline();
  // Until a filter is installed nothing is previewable, and applyModifierPreview skips the
  // renderer.
  return pipeline.filter ? pipeline.filter(modifiers) : QList<Modifier>();
}

ModifierPreviewRenderer defaultModifierPreviewRenderer() {
  return [](const QImage& source, const QList<Modifier>& modifiers, const QUuid& cardID, std::uint64_t content,
            QObject* context, std::function<void(QImage)> reply) {
    // The kernel is copied on the calling thread, so the worker does not read the static pair
    // while it might be replaced. Without a kernel the source image comes back unchanged.
    const PreviewKernel kernel = previewPipeline().kernel;
    thenOnMainThread(QtConcurrent::run(&workpools::quickJobs(),
                                       [=] { return kernel ? kernel(source, modifiers, cardID, content) : source; }),
                     context, [reply = std::move(reply)](const QImage& preview) { reply(preview); });
  };
}

int imageThumbnailMaxPixels(CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality) {
  // Either setting at full is enough for the larger size: standard fidelity at full quality gives
  // 2048, high fidelity at standard quality 1024.
  return fidelity == CanvasCardFidelity::full || quality == CardSnapshotMediaQuality::full ? 2048 : 1024;
}

void loadMedia(const CanvasCard& card, CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality,
               const CardSnapshotRenderContext& context, QObject* replyContext, MediaReply reply) {
  assertMainThread();
  const std::optional<QUrl> url = context.assetURLResolver ? context.assetURLResolver(card.assetID) : std::nullopt;
  // Without an address for the asset the reply runs at once, inside this call, so callers must be
  // ready for both immediate and later replies.
  if (!url) {
    reply(std::nullopt);
    return;
  }
  switch (card.kind) {
    case CardKind::audio:
    case CardKind::music: {
      // The context holds the waveform cache weakly; it may be gone by the time a queued render
      // gets here.
      const std::shared_ptr<WaveformCache> waveforms = context.waveformCache.lock();
      if (!waveforms) {
        reply(std::nullopt);
        return;
      }
      waveforms->envelope(*url, kWaveformPeakCount, replyContext,
                          [reply = std::move(reply)](std::optional<WaveformEnvelope> envelope) {
                            CardSnapshotMedia media;
                            // An absent envelope still yields a media value, just an empty one,
                            // unlike a failed thumbnail, which yields none.
                            media.waveformEnvelope = std::move(envelope);
                            reply(media);
                          });
      return;
    }
    case CardKind::video: {
      // Video looks at the fidelity alone; the media quality does not change the tier.
      const VideoThumbnailTier tier =
          fidelity == CanvasCardFidelity::full ? VideoThumbnailTier::full : VideoThumbnailTier::standard;
      replyWithThumbnail(VideoThumbnailExtractor::shared().thumbnail(*url, card.assetID, tier), replyContext,
                         std::move(reply));
      return;
    }
    case CardKind::image: {
      ImageThumbnailCache& thumbnails = ImageThumbnailCache::orShared(context.imageThumbnails);
      replyWithThumbnail(
          thumbnails.thumbnail(*url, card.assetID, std::nullopt, imageThumbnailMaxPixels(fidelity, quality)),
          replyContext, std::move(reply));
      return;
    }
    default:
      reply(std::nullopt);
      return;
  }
}

void applyModifierPreview(std::optional<CardSnapshotMedia> media, const CanvasCard& card,
                          const ModifierPreviewRenderer& renderer, QObject* replyContext, MediaReply reply) {
  const bool visual = card.kind == CardKind::image || card.kind == CardKind::video;
  // Only images and videos with a thumbnail can have a preview; other media pass through
  // untouched, in the same call.
  if (!visual || !media || !media->thumbnail) {
    reply(std::move(media));
    return;
  }
  const QList<Modifier> previewable = previewableModifiers(card.modifiers);
  if (previewable.isEmpty() || !renderer) {
    // Clears any earlier preview, so the face does not show modifiers that no longer apply.
    media->modifierPreviewThumbnail.reset();
    reply(std::move(media));
    return;
  }
  // Taken out beforehand because the media are moved into the continuation in the same call that
  // passes the source.
  const QImage source = *media->thumbnail;
  // The content hash goes along with the card's id, giving the renderer a value that follows the
  // card's content.
  renderer(source, previewable, card.id, static_cast<std::uint64_t>(qHash(ContentHash(card))), replyContext,
           [media = std::move(media), reply = std::move(reply)](QImage preview) mutable {
             media->modifierPreviewThumbnail = std::move(preview);
             reply(std::move(media));
           });
}

RasterGeometry rasterGeometry(const CanvasCard& card, CanvasCardFidelity fidelity, double backingScale) {
  RasterGeometry geometry;
  geometry.renderScale = renderScale(fidelity);
  const double s = geometry.renderScale;
  // A card 400 × 300 at render scale 2 measures 864 × 664 points: 800 × 600 plus 32 on each side.
  const double widthPoints = card.worldSize.width * s + 2 * kMarginPerScale * s;
  const double heightPoints = card.worldSize.height * s + 2 * kMarginPerScale * s;
  // The negated comparisons also catch NaN, which a plain test for zero or less would let through.
  // Such a card returns before its pixel size is set, and renderImage gives a null image when that
  // size is empty.
  if (!(card.worldSize.width > 0) || !(card.worldSize.height > 0) || !std::isfinite(widthPoints) ||
      !std::isfinite(heightPoints)) {
    return geometry;
  }
  // The screen's scale counts only at full fidelity, and never below 1. The 864 × 664 points above
  // become 1728 × 1328 pixels at a backing scale of 2, if the side limit allows it.
  double scale =
      fidelity == CanvasCardFidelity::full && std::isfinite(backingScale) ? std::max(backingScale, 1.0) : 1.0;
  const double longest = std::max(widthPoints, heightPoints) * scale;
  // Both sides shrink by the same factor, which keeps the proportions: a longest side 1.25 times
  // the limit divides the scale by 1.25.
  if (longest > kMaxRasterSide) scale *= kMaxRasterSide / longest;
  geometry.pointScale = scale;
  // The lower bound keeps a very thin card at one pixel instead of rounding to an empty image.
  geometry.pixels = QSize(std::clamp(static_cast<int>(std::lround(widthPoints * scale)), 1, kMaxRasterSide),
                          std::clamp(static_cast<int>(std::lround(heightPoints * scale)), 1, kMaxRasterSide));
  return geometry;
}

QImage renderImage(const CanvasCard& card, CanvasCardFidelity fidelity, const CardSnapshotRenderContext& context,
                   const std::optional<CardSnapshotMedia>& media) {
  assertMainThread();
  const RasterGeometry geometry = rasterGeometry(card, fidelity, context.backingScale);
  if (geometry.pixels.isEmpty()) return {};
  const double s = geometry.renderScale;
  // The face in points, inset by the margin; the painter's scale turns points into pixels.
  const QRectF face(kMarginPerScale * s, kMarginPerScale * s, card.worldSize.width * s, card.worldSize.height * s);

  QImage image(geometry.pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, and the margin around the face must end up clear.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(geometry.pointScale, geometry.pointScale);

  using Phase = CanvasCardMetadata::GenerationPhase::Kind;
  const auto& phase = card.metadata.generationPhase;
  // A failed phase without a message is not painted here; that card falls through to its ordinary
  // face.
  if (phase && (phase->kind == Phase::generating || (phase->kind == Phase::failed && !phase->message.isEmpty()))) {
    CardChrome chrome;
    chrome.isGenerating = phase->kind == Phase::generating;
    chrome.cornerRadius = 16;
    chrome.hoverColor = generationHoverColor();
    if (chrome.isGenerating) {
      GenerationContentView view(card.metadata.prompt, card.metadata.estimatedGenerationCredits);
      chrome.paint(painter, face, s, false, std::nullopt, [&](QPainter& p) {
        view.paintFace(p, QRectF(QPointF(0, 0), face.size()).translated(face.topLeft()));
      });
    } else {
      GenerationFailedView view(phase->message);
      chrome.paint(painter, face, s, false, std::nullopt, [&](QPainter& p) {
        view.paintFace(p, QRectF(QPointF(0, 0), face.size()).translated(face.topLeft()));
      });
    }
    painter.end();
    return image;
  }

  // The face is a widget: host it off screen under the snapshot environment and paint it through the
  // painter's scale, so the raster's scale and the face's own render scale stay apart.
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  CanvasEnvironment environment;
  environment.canvasCardFidelity = fidelity;
  environment.canvasCardRenderScale = s;
  environment.canvasZoom = 1.0;
  environment.canvasLOD = context.lod;
  environment.canvasImageZoomBucket =
      fidelity == CanvasCardFidelity::full ? ImageZoomBucket::full : ImageZoomBucket::standard;
  environment.canvasShowCaptions = false;
  environment.canvasIsPanning = false;
  environment.canvasSuppressSnapshotChrome = false;
  // Resolvers are replaced only when the context has them; otherwise the environment keeps the
  // ones it was constructed with.
  if (context.assetURLResolver) environment.assetURLResolver = context.assetURLResolver;
  if (context.assetResolver) environment.assetResolver = context.assetResolver;
  environment.hardwareProfile = context.hardwareProfile;
  environment.imageThumbnails = context.imageThumbnails;
  // Installed before the content view is made, so the environment is already on the host when the
  // view is built under it.
  CanvasEnvironment::install(&host, environment);

  CardContentContext content;
  content.card = card;
  content.canvasState = context.canvasState;
  content.drawsSelectionChrome = false;
  content.snapshotMedia = media;
  QWidget* view = CardKindRegistry::descriptor(card.kind).makeContentView(content, &host);
  const QRect faceRect = face.toAlignedRect();
  // QRect::right() is left + width - 1, so this is the width plus the left margin twice. With left
  // 16 and width 400 it is 415 + 16 + 1 = 432.
  host.resize(faceRect.right() + faceRect.left() + 1, faceRect.bottom() + faceRect.top() + 1);
  if (view) {
    view->setGeometry(faceRect);
    // A widget that was never shown has not been polished yet, so its style is applied explicitly
    // before painting.
    view->ensurePolished();
    // DrawChildren without the window background flag leaves the pixels behind the face
    // transparent. The view is a child of the host and is destroyed with it. If no view was made,
    // the result is a clear image, not a null one.
    view->render(&painter, faceRect.topLeft(), QRegion(), QWidget::DrawChildren);
  }
  painter.end();
  return image;
}

}  // namespace vorn::CardSnapshotRendering
