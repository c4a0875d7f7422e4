/*
 * Loads a video card's poster image at a quality that follows the canvas state, and paints it.
 * refresh() compares the wanted asset and tier with the last request and calls startLoad() when
 * they differ, which fetches at once or after a delay. When fetch() delivers an image, it becomes
 * the shown poster, refresh() passes it on to m_picture, and changed() repaints the host. A load
 * token, raised with each new load, lets late results be recognised and dropped.
 */
#include "canvas/cards/VideoCardMediaSurface.h"

#include "canvas/cards/ImageCardMediaSurface.h"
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
#include <utility>

namespace vorn {

VideoThumbnailTier desiredVideoThumbnailTier(bool isPanning, bool isZooming, VideoThumbnailTier lastLoaded,
                                             CanvasCardFidelity fidelity, ImageZoomBucket zoomBucket,
                                             bool constrained) {
  // While the canvas moves, the tier already shown stays wanted, so movement asks for no new
  // quality. A tier change still waiting for its delay is cancelled too, because the wanted tier
  // falls back to the loaded one.
  if (isPanning || isZooming) return lastLoaded;
  switch (fidelity) {
    case CanvasCardFidelity::full:
      return VideoThumbnailTier::full;
    case CanvasCardFidelity::high:
      // High fidelity earns the full tier only at the full zoom bucket on hardware that is not
      // constrained. On constrained hardware the same card gets the standard tier.
      return zoomBucket == ImageZoomBucket::full && !constrained ? VideoThumbnailTier::full
                                                                 : VideoThumbnailTier::standard;
    case CanvasCardFidelity::standard:
      break;
  }
  return VideoThumbnailTier::standard;
}

// The delay, 0 to 159 ms, depends only on the card's ID, so a card keeps its place in the spread
// while different cards tend to start apart.
int videoTierStaggerMilliseconds(const QUuid& cardID) {
  const std::size_t h = qHash(cardID.toString(QUuid::WithoutBraces).toUpper());
  return static_cast<int>(h % 160);
}

// m_picture is built from m_inputs, so m_inputs must stay declared ahead of it in the class.
VideoCardMediaSurface::VideoCardMediaSurface(QWidget* host, VideoCardMediaInputs inputs)
    : QObject(host),
      m_host(host),
      m_inputs(std::move(inputs)),
      m_picture(m_inputs.card, m_inputs.snapshotThumbnail, m_inputs.snapshotModifierPreviewThumbnail,
                [this] { Q_EMIT changed(); }),
      m_scheduler(std::make_shared<QtSaveScheduler>()),
      m_extractor(VideoThumbnailExtractor::sharedPointer()) {
  if (m_host) connect(this, &VideoCardMediaSurface::changed, m_host, qOverload<>(&QWidget::update));
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &VideoCardMediaSurface::fileChanged);
}

void VideoCardMediaSurface::fileChanged(const QString& path) {
  // Without a load key nothing has been requested yet, so there is nothing to renew.
  if (!m_loadKey) return;
  const std::optional<QUrl> url = CanvasEnvironment::of(m_host).assetURLResolver(m_inputs.card.assetID);
  if (!url || MediaFileWatch::pathOf(*url) != path) return;
  // The asset and tier are unchanged, so refresh() would see nothing to do unless the key is
  // cleared. The old poster stays on view until the new image arrives.
  m_loadKey.reset();
  refresh();
}

VideoCardMediaSurface::~VideoCardMediaSurface() {
  // A pending tier change would call back into this surface.
  if (m_delayTimer) m_scheduler->cancelTimer(*m_delayTimer);
}

void VideoCardMediaSurface::setScheduler(std::shared_ptr<SaveScheduler> scheduler) {
  if (!scheduler) return;
  // The timer belongs to the current scheduler, so it must be cancelled there before that
  // scheduler is replaced.
  if (m_delayTimer) m_scheduler->cancelTimer(*m_delayTimer);
  m_delayTimer.reset();
  m_scheduler = std::move(scheduler);
}

void VideoCardMediaSurface::setExtractor(std::shared_ptr<VideoThumbnailExtractor> extractor) {
  if (extractor) m_extractor = std::move(extractor);
}

VideoThumbnailTier VideoCardMediaSurface::desiredTier() const {
  const CanvasEnvironment environment = CanvasEnvironment::of(m_host);
  const HardwareProfile& hardware = HardwareProfile::orShared(environment.hardwareProfile);
  // The last loaded tier is fed back in, which is how a moving canvas keeps its present quality.
  return desiredVideoThumbnailTier(environment.canvasIsPanning, environment.canvasIsZooming, m_lastLoadedTier,
                                   environment.canvasCardFidelity, environment.canvasImageZoomBucket,
                                   shouldReduceMediaQuality(hardware));
}

void VideoCardMediaSurface::refresh() {
  const LoadKey load{m_inputs.card.assetID, desiredTier()};
  if (!m_loadKey || !(*m_loadKey == load)) startLoad(load);
  // Runs on each refresh, even when no load starts, so m_picture follows the current thumbnail and
  // inputs.
  m_picture.refresh(m_thumbnail, m_inputs.rendersMediaPixels, *m_scheduler, this);
}

void VideoCardMediaSurface::startLoad(const LoadKey& key) {
  // Recorded before the early returns, so repeated refresh() calls with the same asset and tier
  // start nothing, even if no URL resolved or the extraction gave no image.
  m_loadKey = key;
  // Raising the token makes results of earlier loads stale, including those already under way that
  // cannot be cancelled here.
  const std::uint64_t token = ++m_loadToken;
  if (m_delayTimer) m_scheduler->cancelTimer(*m_delayTimer);
  m_delayTimer.reset();
  if (!m_inputs.rendersMediaPixels) return;
  const std::optional<QUrl> url = CanvasEnvironment::of(m_host).assetURLResolver(m_inputs.card.assetID);
  if (!url) return;
  const VideoThumbnailTier tier = desiredTier();
  // The first poster, or a reload at the tier already shown, is fetched without delay. Going from
  // a shown standard poster to full waits instead.
  if (!m_thumbnail || tier == m_lastLoadedTier) {
    fetch(token, *url, tier);
    return;
  }
  // A shown poster changing tier waits, so quick zoom changes start no extraction and cards that cross a
  // threshold together spread their loads.
  const std::chrono::milliseconds delay(kTierChangeDelayMilliseconds + videoTierStaggerMilliseconds(m_inputs.card.id));
  m_delayTimer = m_scheduler->startTimer(delay, [this, token, url = *url, tier] {
    // Cleared first, so later code does not try to cancel a timer that has already fired.
    m_delayTimer.reset();
    fetch(token, url, tier);
  });
}

void VideoCardMediaSurface::fetch(std::uint64_t token, const QUrl& url, VideoThumbnailTier tier) {
  if (token != m_loadToken) return;
  thenOnMainThread(m_extractor->thumbnail(url, m_inputs.card.assetID, tier), this,
                   [this, token, tier](std::optional<QImage> image) {
                     // A superseded load, or an extraction that gave nothing, leaves the shown poster and its tier as
                     // they are.
                     if (token != m_loadToken || !image) return;
                     // Image and tier are replaced together, because m_lastLoadedTier must
                     // describe the poster on view. After a failed load both keep their old
                     // values.
                     m_thumbnail = std::move(image);
                     m_lastLoadedTier = tier;
                     // An image without pixels is not reported, so the listener never receives an
                     // empty size.
                     if (m_thumbnail->width() >= 1 && m_thumbnail->height() >= 1 && m_inputs.onNaturalSize) {
                       m_inputs.onNaturalSize(QSizeF(m_thumbnail->size()));
                     }
                     // Hands the new thumbnail to m_picture before the repaint is requested. If
                     // the wanted tier changed in the meantime, this also starts the next load.
                     refresh();
                     Q_EMIT changed();
                   });
}

std::optional<QImage> VideoCardMediaSurface::displayImage() const { return m_picture.displayedImage(m_thumbnail); }

void VideoCardMediaSurface::paint(QPainter& painter, const QRectF& area) const {
  // With media pixels turned off nothing is drawn, not even the placeholder.
  if (!m_inputs.rendersMediaPixels) return;
  const double renderScale = CanvasEnvironment::of(m_host).canvasCardRenderScale;
  static const QColor placeholder = QColor::fromRgbF(0.82f, 0.78f, 0.957f, 0.72f);
  // The host's clip cuts the excess.
  paintCardPicture(painter, area, displayImage(), m_inputs.card.modifiers, QStringLiteral("video"), 18 * renderScale,
                   placeholder, false);
}

}  // namespace vorn
