#include "canvas/cards/VideoCardMediaSurface.h"

#include "canvas/cards/CardFaceText.h"
#include "canvas/cards/ImageCardMediaSurface.h"
#include "editor/CanvasEnvironment.h"
#include "editor/ContentHash.h"
#include "media/HardwareProfile.h"
#include "model/Hasher.h"
#include "render/export/ModifierPreviewPipeline.h"
#include "storage/SaveScheduler.h"

#include <QFuture>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdlib>

namespace vorn {

VideoThumbnailTier desiredVideoThumbnailTier(bool isPanning, bool isZooming, VideoThumbnailTier lastLoaded,
                                             CanvasCardFidelity fidelity, ImageZoomBucket zoomBucket,
                                             bool constrained) {
  if (isPanning || isZooming) return lastLoaded;
  switch (fidelity) {
    case CanvasCardFidelity::full:
      return VideoThumbnailTier::full;
    case CanvasCardFidelity::high:
      return zoomBucket == ImageZoomBucket::full && !constrained ? VideoThumbnailTier::full
                                                                 : VideoThumbnailTier::standard;
    case CanvasCardFidelity::standard:
      break;
  }
  return VideoThumbnailTier::standard;
}

int videoTierStaggerMilliseconds(const QUuid& cardID) {
  const std::size_t h = qHash(cardID.toString(QUuid::WithoutBraces).toUpper());
  return static_cast<int>(h % 160);
}

VideoCardMediaSurface::VideoCardMediaSurface(QWidget* host, VideoCardMediaInputs inputs)
    : QObject(host),
      m_host(host),
      m_inputs(std::move(inputs)),
      m_scheduler(std::make_shared<QtSaveScheduler>()),
      m_extractor(VideoThumbnailExtractor::sharedPointer()) {
  m_previewable = ModifierPreviewPipeline::previewableModifiers(m_inputs.card.modifiers);
  Hasher hasher;
  ContentHash(m_inputs.card).hash(hasher);
  m_content = hasher.finalize();
  if (m_host) connect(this, &VideoCardMediaSurface::changed, m_host, qOverload<>(&QWidget::update));
}

VideoCardMediaSurface::~VideoCardMediaSurface() {
  // A pending tier change would call back into this surface.
  if (m_delayTimer) m_scheduler->cancelTimer(*m_delayTimer);
}

void VideoCardMediaSurface::setScheduler(std::shared_ptr<SaveScheduler> scheduler) {
  if (!scheduler) return;
  if (m_delayTimer) m_scheduler->cancelTimer(*m_delayTimer);
  m_delayTimer.reset();
  m_scheduler = std::move(scheduler);
}

void VideoCardMediaSurface::setExtractor(std::shared_ptr<VideoThumbnailExtractor> extractor) {
  if (extractor) m_extractor = std::move(extractor);
}

VideoThumbnailTier VideoCardMediaSurface::desiredTier() const {
  const CanvasEnvironment environment = CanvasEnvironment::of(m_host);
  return desiredVideoThumbnailTier(environment.canvasIsPanning, environment.canvasIsZooming, m_lastLoadedTier,
                                   environment.canvasCardFidelity, environment.canvasImageZoomBucket,
                                   shouldReduceMediaQuality(HardwareProfile::shared()));
}

void VideoCardMediaSurface::refresh() {
  const LoadKey load{m_inputs.card.assetID, desiredTier()};
  if (!m_loadKey || !(*m_loadKey == load)) startLoad(load);
  const std::optional<QImage> base = filterBaseImage();
  FilterRebuildKey filter{base ? base->cacheKey() : 0, m_previewable};
  if (!m_filterKey || !(*m_filterKey == filter)) startFilterRebuild(filter);
}

void VideoCardMediaSurface::startLoad(const LoadKey& key) {
  m_loadKey = key;
  const std::uint64_t token = ++m_loadToken;
  if (m_delayTimer) m_scheduler->cancelTimer(*m_delayTimer);
  m_delayTimer.reset();
  if (!m_inputs.rendersMediaPixels) return;
  const std::optional<QUrl> url = CanvasEnvironment::of(m_host).assetURLResolver(m_inputs.card.assetID);
  if (!url) return;
  const VideoThumbnailTier tier = desiredTier();
  if (!m_thumbnail || tier == m_lastLoadedTier) {
    fetch(token, *url, tier);
    return;
  }
  // A shown poster changing tier waits, so quick zoom changes start no extraction and cards that cross a
  // threshold together spread their loads.
  const std::chrono::milliseconds delay(kTierChangeDelayMilliseconds + videoTierStaggerMilliseconds(m_inputs.card.id));
  m_delayTimer = m_scheduler->startTimer(delay, [this, token, url = *url, tier] {
    m_delayTimer.reset();
    fetch(token, url, tier);
  });
}

void VideoCardMediaSurface::fetch(std::uint64_t token, const QUrl& url, VideoThumbnailTier tier) {
  if (token != m_loadToken) return;
  m_extractor->thumbnail(url, m_inputs.card.assetID, tier).then(this, [this, token, tier](std::optional<QImage> image) {
    // A superseded load, or an extraction that gave nothing, leaves the shown poster and its tier as they are.
    if (token != m_loadToken || !image) return;
    m_thumbnail = std::move(image);
    m_lastLoadedTier = tier;
    if (m_thumbnail->width() >= 1 && m_thumbnail->height() >= 1 && m_inputs.onNaturalSize) {
      m_inputs.onNaturalSize(QSizeF(m_thumbnail->size()));
    }
    refresh();
    Q_EMIT changed();
  });
}

std::optional<QImage> VideoCardMediaSurface::filterBaseImage() const {
  if (m_thumbnail) return m_thumbnail;
  if (!m_previewable.isEmpty() && m_inputs.snapshotModifierPreviewThumbnail) return std::nullopt;
  return m_inputs.snapshotThumbnail;
}

VideoCardMediaSurface::PreviewKey VideoCardMediaSurface::previewKey(const QImage& base) const {
  return PreviewKey{m_content, base.width(), base.height()};
}

std::optional<QImage> VideoCardMediaSurface::cachedFilteredImage() const {
  const std::optional<QImage> base = filterBaseImage();
  if (!base || m_previewable.isEmpty()) return std::nullopt;
  if (m_filteredThumbnail && m_lastFilterKey == previewKey(*base)) return m_filteredThumbnail;
  return ModifierPreviewPipeline::cachedPreview(*base, m_previewable, m_inputs.card.id, m_content);
}

std::optional<QImage> VideoCardMediaSurface::displayImage() const {
  if (std::optional<QImage> filtered = cachedFilteredImage()) return filtered;
  if (!m_previewable.isEmpty() && m_inputs.snapshotModifierPreviewThumbnail) {
    return m_inputs.snapshotModifierPreviewThumbnail;
  }
  if (m_thumbnail) return m_thumbnail;
  return m_inputs.snapshotThumbnail;
}

void VideoCardMediaSurface::startFilterRebuild(const FilterRebuildKey& key) {
  m_filterKey = key;
  const std::uint64_t token = ++m_filterToken;
  if (!m_inputs.rendersMediaPixels) return;
  const std::optional<QImage> base = filterBaseImage();
  if (!base) return;
  if (m_previewable.isEmpty()) {
    if (m_filteredThumbnail) {
      m_filteredThumbnail.reset();
      m_lastFilterKey.reset();
      Q_EMIT changed();
    }
    return;
  }
  const PreviewKey previewKeyNow = previewKey(*base);
  if (m_lastFilterKey == previewKeyNow && m_filteredThumbnail) return;
  const QImage image = *base;
  const QList<Modifier> modifiers = m_previewable;
  const QUuid cardID = m_inputs.card.id;
  const std::uint64_t content = m_content;
  // The render runs to its end even when superseded; its result stays in the pipeline's shared cache.
  auto preview = std::make_shared<QImage>();
  const QPointer<VideoCardMediaSurface> self(this);
  m_scheduler->runInBackground(
      [preview, image, modifiers, cardID, content] {
        *preview = ModifierPreviewPipeline::render(image, modifiers, cardID, content);
      },
      [self, preview, token, previewKeyNow] {
        if (!self || token != self->m_filterToken) return;
        self->m_filteredThumbnail = std::move(*preview);
        self->m_lastFilterKey = previewKeyNow;
        Q_EMIT self->changed();
      });
}

void VideoCardMediaSurface::paint(QPainter& painter, const QRectF& area) const {
  if (!m_inputs.rendersMediaPixels) return;
  const double renderScale = CanvasEnvironment::of(m_host).canvasCardRenderScale;
  const std::optional<QImage> image = displayImage();
  if (!image || image->isNull()) {
    static const QColor placeholder = QColor::fromRgbF(0.82f, 0.78f, 0.957f, 0.72f);
    drawCardSymbol(painter, QStringLiteral("video"), 18 * renderScale, placeholder, area.center());
    return;
  }
  if (const std::optional<Modifier> cropRotate = imageCropRotateModifier(m_inputs.card.modifiers)) {
    paintCropRotatedImage(painter, area, *image, *cropRotate);
    return;
  }
  // Fill the area keeping the aspect ratio; the host's clip cuts the excess.
  const QSizeF fitted = QSizeF(image->size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, *image);
  painter.restore();
}

}  // namespace vorn
