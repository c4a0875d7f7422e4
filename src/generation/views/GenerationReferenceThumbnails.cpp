#include "generation/views/GenerationReferenceThumbnails.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "platform/MainThread.h"

#include <QFutureWatcher>

namespace vorn {

ReferenceThumbnailSlot::ReferenceThumbnailSlot(QObject* parent) : QObject(parent) {}

void ReferenceThumbnailSlot::clear() {
  assertMainThread();
  ++m_generation;
  setLoading(false);
  if (!m_image) return;
  m_image.reset();
  Q_EMIT imageChanged();
}

void ReferenceThumbnailSlot::load(QList<ReferenceThumbnailAttempt> attempts) {
  clear();
  attempt(m_generation, std::move(attempts));
}

void ReferenceThumbnailSlot::setLoading(bool loading) {
  if (loading == m_loading) return;
  m_loading = loading;
  Q_EMIT loadingChanged();
}

void ReferenceThumbnailSlot::attempt(std::uint64_t generation, QList<ReferenceThumbnailAttempt> remaining) {
  if (generation != m_generation) return;
  if (remaining.isEmpty()) return setLoading(false);
  setLoading(true);
  const ReferenceThumbnailAttempt next = remaining.takeFirst();
  auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, remaining] {
    watcher->deleteLater();
    if (generation != m_generation) return;
    const QFuture<std::optional<QImage>> future = watcher->future();
    std::optional<QImage> image;
    if (future.isValid() && !future.isCanceled() && future.resultCount() > 0) image = future.result();
    if (image && !image->isNull()) {
      m_image = std::move(image);
      setLoading(false);
      Q_EMIT imageChanged();
      return;
    }
    attempt(generation, remaining);
  });
  watcher->setFuture(next ? next() : QFuture<std::optional<QImage>>());
}

QList<ReferenceThumbnailAttempt> imageFileThumbnailAttempts(const QUrl& url, const QUuid& assetID, int maxPixels,
                                                            ImageThumbnailCache* thumbnails) {
  return {[url, assetID, maxPixels, thumbnails] {
    ImageThumbnailCache& cache = ImageThumbnailCache::orShared(thumbnails);
    return cache.thumbnail(url, assetID, std::nullopt, maxPixels);
  }};
}

QList<ReferenceThumbnailAttempt> recipeReferenceThumbnailAttempts(const Asset& asset, ImageThumbnailCache* thumbnails) {
  switch (asset.type) {
    case Asset::AssetType::video: {
      QList<ReferenceThumbnailAttempt> attempts;
      if (asset.thumbnailURL) {
        attempts += imageFileThumbnailAttempts(*asset.thumbnailURL, asset.id, kReferenceThumbnailMaxPixels, thumbnails);
      }
      if (asset.url) {
        attempts.append([url = *asset.url, id = asset.id] {
          return VideoThumbnailExtractor::shared().thumbnail(url, id, VideoThumbnailTier::standard);
        });
      }
      return attempts;
    }
    case Asset::AssetType::image: {
      const std::optional<QUrl> url = asset.thumbnailURL ? asset.thumbnailURL : asset.url;
      if (!url) return {};
      return imageFileThumbnailAttempts(*url, asset.id, kReferenceThumbnailMaxPixels, thumbnails);
    }
    case Asset::AssetType::audio:
      return {};
  }
  return {};
}

}  // namespace vorn
