/*
 * Reads one picture at a time by trying a list of asynchronous sources in order until one gives an
 * image. A generation number ties each result to the request that started it: clearing, loading or
 * a file change raises it, and late results are dropped. The free functions build the source lists
 * for assets, with the paths whose changes start the list again.
 */
#include "generation/views/GenerationReferenceThumbnails.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"

#include <QFutureWatcher>

namespace vorn {

ReferenceThumbnailSlot::ReferenceThumbnailSlot(QObject* parent) : QObject(parent) {
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &ReferenceThumbnailSlot::fileChanged);
}

void ReferenceThumbnailSlot::clear() {
  assertMainThread();
  ++m_generation;
  // Forgetting the files as well keeps a later change on disk from refilling a cleared slot.
  m_load = {};
  setLoading(false);
  if (!m_image) return;
  m_image.reset();
  Q_EMIT imageChanged();
}

void ReferenceThumbnailSlot::load(ReferenceThumbnailAttempts attempts) {
  clear();
  m_load = std::move(attempts);
  // The list is passed as a copy, so m_load keeps every attempt for a repeat after a file change.
  attempt(m_generation, m_load.attempts, false);
}

void ReferenceThumbnailSlot::load(QList<ReferenceThumbnailAttempt> attempts) {
  // No files are listed, so a picture loaded this way is not read again when one changes.
  load(ReferenceThumbnailAttempts{std::move(attempts), {}});
}

void ReferenceThumbnailSlot::fileChanged(const QString& path) {
  if (!m_load.files.contains(path)) return;
  // The shared caches have let go of the file's earlier state: the attempts give it as it is now.
  ++m_generation;
  attempt(m_generation, m_load.attempts, true);
}

void ReferenceThumbnailSlot::setLoading(bool loading) {
  if (loading == m_loading) return;
  m_loading = loading;
  Q_EMIT loadingChanged();
}

// Takes the first attempt and calls itself with the rest if that gives no image. For a video with
// both URLs, a failed thumbnail file leads on to a frame of the video.
void ReferenceThumbnailSlot::attempt(std::uint64_t generation, QList<ReferenceThumbnailAttempt> remaining, bool again) {
  if (generation != m_generation) return;
  if (remaining.isEmpty()) {
    setLoading(false);
    // The file no longer gives a picture: the earlier one goes too.
    if (again && m_image) {
      m_image.reset();
      Q_EMIT imageChanged();
    }
    return;
  }
  // Again after a change, the earlier picture stands for the new one, with nothing shown as under way.
  if (!again) setLoading(true);
  const ReferenceThumbnailAttempt next = remaining.takeFirst();
  auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
  // Connected before setFuture, so a future that has already finished is still noticed.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, remaining, again] {
    watcher->deleteLater();
    // Checked again because the slot may have been cleared or reloaded while the read ran.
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
    attempt(generation, remaining, again);
  });
  // An empty attempt becomes a default QFuture, which counts as cancelled and finished, so the
  // next attempt follows.
  watcher->setFuture(next ? next() : QFuture<std::optional<QImage>>());
}

ReferenceThumbnailAttempts imageFileThumbnailAttempts(const QUrl& url, const QUuid& assetID, int maxPixels,
                                                      ImageThumbnailCache* thumbnails) {
  ReferenceThumbnailAttempts attempts;
  // The cache is looked up when the attempt runs, and again on each repeat, so a non-null
  // `thumbnails` must outlive the slot's use of the list.
  attempts.attempts.append([url, assetID, maxPixels, thumbnails] {
    ImageThumbnailCache& cache = ImageThumbnailCache::orShared(thumbnails);
    return cache.thumbnail(url, assetID, std::nullopt, maxPixels);
  });
  if (const QString path = MediaFileWatch::pathOf(url); !path.isEmpty()) attempts.files.append(path);
  return attempts;
}

ReferenceThumbnailAttempts recipeReferenceThumbnailAttempts(const Asset& asset, ImageThumbnailCache* thumbnails) {
  switch (asset.type) {
    case Asset::AssetType::video: {
      ReferenceThumbnailAttempts attempts;
      if (asset.thumbnailURL) {
        attempts = imageFileThumbnailAttempts(*asset.thumbnailURL, asset.id, kReferenceThumbnailMaxPixels, thumbnails);
      }
      if (asset.url) {
        attempts.attempts.append([url = *asset.url, id = asset.id] {
          return VideoThumbnailExtractor::shared().thumbnail(url, id, VideoThumbnailTier::standard);
        });
        if (const QString path = MediaFileWatch::pathOf(*asset.url); !path.isEmpty()) attempts.files.append(path);
      }
      return attempts;
    }
    case Asset::AssetType::image: {
      // The thumbnail stands in for the full image when there is one; the other URL is not a
      // fallback if reading it fails.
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
