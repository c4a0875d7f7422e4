/*
 * Loads the picture of an image card at a resolution that follows the canvas zoom, and paints it
 * through the shared card picture. Refreshing compares the asset and the wanted bucket with the
 * last load, starts a new one when they differ, and then updates the modifier preview. A load
 * reports the image's natural size first and fetches the thumbnail second, after a delay if the
 * resolution changes. Results arrive asynchronously and carry a token, so an outdated one cannot
 * replace a newer picture.
 */
#include "canvas/cards/ImageCardMediaSurface.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "editor/CanvasEnvironment.h"
#include "media/HardwareProfile.h"
#include "platform/FutureHandOff.h"
#include "platform/MediaFileWatch.h"
#include "storage/SaveScheduler.h"

#include <QColor>
#include <QFuture>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace vorn {

namespace {

constexpr auto kCropRotateKind = "image.croprotate";

}  // namespace

// The order of the tests matters: movement comes first, so panning or zooming keeps the resolution
// already loaded even at full fidelity. Reduced quality then caps the result, turning a zoom
// bucket of full into standard, and low is raised to standard.
ImageZoomBucket effectiveImageBucket(bool isPanning, bool isZooming, ImageZoomBucket lastLoaded,
                                     CanvasCardFidelity fidelity, bool reduceMediaQuality, ImageZoomBucket zoomBucket) {
  if (isPanning || isZooming) return lastLoaded;
  if (fidelity == CanvasCardFidelity::full) return ImageZoomBucket::full;
  if (reduceMediaQuality) return ImageZoomBucket::standard;
  return zoomBucket == ImageZoomBucket::low ? ImageZoomBucket::standard : zoomBucket;
}

bool shouldReduceMediaQuality(const HardwareProfile& profile) {
  return profile.tier() == HardwareProfile::HardwareTier::entry || !profile.isUnconstrained();
}

// The first enabled match wins; a disabled one is passed over and the search goes on.
std::optional<Modifier> imageCropRotateModifier(const QList<Modifier>& modifiers) {
  for (const Modifier& modifier : modifiers) {
    if (modifier.kindID == QLatin1String(kCropRotateKind) && modifier.isEnabled) return modifier;
  }
  return std::nullopt;
}

// Spreads cards over 0 to 119 ms by asset, so a hash of 250 gives 10. The same asset gets the same
// delay on repeated calls.
int imageLoadStaggerMilliseconds(const QUuid& assetID) {
  const std::size_t h = qHash(assetID.toString(QUuid::WithoutBraces).toUpper());
  return static_cast<int>(h % 120);
}

ImageCardMediaSurface::ImageCardMediaSurface(QWidget* host, ImageCardMediaInputs inputs)
    : QObject(host),
      m_host(host),
      m_inputs(std::move(inputs)),
      m_picture(m_inputs.card, m_inputs.snapshotThumbnail, m_inputs.snapshotModifierPreviewThumbnail,
                [this] { Q_EMIT changed(); }),
      m_scheduler(std::make_shared<QtSaveScheduler>()) {
  if (m_host) connect(this, &ImageCardMediaSurface::changed, m_host, qOverload<>(&QWidget::update));
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &ImageCardMediaSurface::fileChanged);
}

void ImageCardMediaSurface::fileChanged(const QString& path) {
  // Without a key no load has been started, so there is nothing to renew.
  if (!m_loadKey) return;
  const std::optional<QUrl> url = CanvasEnvironment::of(m_host).assetURLResolver(m_inputs.card.assetID);
  if (!url || MediaFileWatch::pathOf(*url) != path) return;
  // Asset and bucket are unchanged, so refresh would see no difference unless the key is cleared.
  // The old thumbnail stays on show until the new one arrives.
  m_loadKey.reset();
  refresh();
}

ImageCardMediaSurface::~ImageCardMediaSurface() {
  // A pending load would call back into this surface.
  if (m_debounceTimer) m_scheduler->cancelTimer(*m_debounceTimer);
}

void ImageCardMediaSurface::setScheduler(std::shared_ptr<SaveScheduler> scheduler) {
  if (!scheduler) return;
  // The timer id belongs to the old scheduler and has to be cancelled there before the swap.
  if (m_debounceTimer) m_scheduler->cancelTimer(*m_debounceTimer);
  m_debounceTimer.reset();
  m_scheduler = std::move(scheduler);
}

ImageZoomBucket ImageCardMediaSurface::effectiveBucket() const {
  const CanvasEnvironment environment = CanvasEnvironment::of(m_host);
  const HardwareProfile& hardware = HardwareProfile::orShared(environment.hardwareProfile);
  return effectiveImageBucket(environment.canvasIsPanning, environment.canvasIsZooming, m_lastLoadedBucket,
                              environment.canvasCardFidelity, shouldReduceMediaQuality(hardware),
                              environment.canvasImageZoomBucket);
}

void ImageCardMediaSurface::refresh() {
  const LoadKey load{m_inputs.card.assetID, effectiveBucket()};
  if (!m_loadKey || !(*m_loadKey == load)) startLoad(load);
  m_picture.refresh(m_thumbnail, m_inputs.rendersMediaPixels, *m_scheduler, this);
}

void ImageCardMediaSurface::startLoad(const LoadKey& key) {
  // Set before the early returns, so a card whose URL cannot be resolved is not tried again on
  // each refresh. Raising the token makes callbacks of earlier loads give up.
  m_loadKey = key;
  const std::uint64_t token = ++m_loadToken;
  if (m_debounceTimer) m_scheduler->cancelTimer(*m_debounceTimer);
  m_debounceTimer.reset();
  // A surface that draws no pixels still goes on when someone wants the natural size.
  if (!m_inputs.rendersMediaPixels && !m_inputs.onNaturalSize) return;
  const std::optional<QUrl> url = CanvasEnvironment::of(m_host).assetURLResolver(m_inputs.card.assetID);
  if (!url) return;
  if (m_naturalSizeReported) {
    continueLoad(token, *url, key.bucket);
    return;
  }
  thenOnMainThread(ImageThumbnailCache::naturalSize(*url), this, [this, token, url = *url](std::optional<QSize> size) {
    // The size is reported even when the load was superseded meanwhile.
    if (!m_naturalSizeReported && size && size->width() > 0 && size->height() > 0) {
      if (m_inputs.onNaturalSize) m_inputs.onNaturalSize(QSizeF(*size));
      m_naturalSizeReported = true;
    }
    if (token != m_loadToken) return;
    // The canvas may have zoomed while the size was being read, so the bucket is worked out again.
    continueLoad(token, url, effectiveBucket());
  });
}

void ImageCardMediaSurface::continueLoad(std::uint64_t token, const QUrl& url, ImageZoomBucket bucket) {
  const auto fetch = [this, token, url, bucket] {
    if (token != m_loadToken) return;
    thenOnMainThread(ImageThumbnailCache::orShared(CanvasEnvironment::of(m_host).imageThumbnails)
                         .thumbnail(url, m_inputs.card.assetID, std::nullopt, imageZoomBucketMaxPixels(bucket)),
                     this, [this, token, bucket](std::optional<QImage> image) {
                       // A failed load leaves the previous thumbnail and bucket in place.
                       if (token != m_loadToken || !image) return;
                       m_thumbnail = std::move(image);
                       // Stored before refresh, which reads it to choose the bucket while the
                       // canvas moves.
                       m_lastLoadedBucket = bucket;
                       refresh();
                       Q_EMIT changed();
                     });
  };
  // Reloading at the same resolution, as after a file change, skips the delay.
  if (bucket == m_lastLoadedBucket) {
    fetch();
    return;
  }
  // A change of resolution waits, and cards that change together spread their loads.
  if (m_debounceTimer) m_scheduler->cancelTimer(*m_debounceTimer);
  const std::chrono::milliseconds delay(kDebounceMilliseconds + imageLoadStaggerMilliseconds(m_inputs.card.assetID));
  m_debounceTimer = m_scheduler->startTimer(delay, [this, fetch] {
    // The timer has fired, so its id is forgotten before anything could try to cancel it.
    m_debounceTimer.reset();
    fetch();
  });
}

std::optional<QImage> ImageCardMediaSurface::displayedImage() const { return m_picture.displayedImage(m_thumbnail); }

void ImageCardMediaSurface::paint(QPainter& painter, const QRectF& area) const {
  // Not even the placeholder is drawn in this case.
  if (!m_inputs.rendersMediaPixels) return;
  const double renderScale = CanvasEnvironment::of(m_host).canvasCardRenderScale;
  static const QColor placeholder = QColor::fromRgbF(0.706f, 0.918f, 0.749f, 0.72f);
  paintCardPicture(painter, area, displayedImage(), m_inputs.card.modifiers, QStringLiteral("photo"), 22 * renderScale,
                   placeholder, true);
}

}  // namespace vorn
