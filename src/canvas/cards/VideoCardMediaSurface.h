#pragma once

#include "canvas/cards/CardMediaPicture.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "editor/CanvasCardFidelity.h"
#include "editor/ImageZoomBucket.h"
#include "model/CanvasCard.h"
#include "model/Modifier.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace vorn {

class SaveScheduler;

// The poster tier a video surface loads now: pinned to what it loaded last while the canvas pans or zooms; full at
// full fidelity, and at high fidelity on the full zoom bucket when the machine is not constrained; else standard.
VideoThumbnailTier desiredVideoThumbnailTier(bool isPanning, bool isZooming, VideoThumbnailTier lastLoaded,
                                             CanvasCardFidelity fidelity, ImageZoomBucket zoomBucket, bool constrained);
// 0…159 ms, the same for a card all through one run: spreads the tier changes of cards that cross a zoom threshold
// together.
int videoTierStaggerMilliseconds(const QUuid& cardID);

struct VideoCardMediaInputs {
  CanvasCard card;
  bool isHovered = false;
  std::optional<QImage> snapshotThumbnail;
  std::optional<QImage> snapshotModifierPreviewThumbnail;
  std::function<void(QSizeF)> onNaturalSize;
  bool rendersMediaPixels = true;
};

// The picture of a video card: loads the poster through the shared extractor at the tier the canvas zoom, the
// card fidelity and the machine allow (a tier change of a shown poster waits 150 ms plus the card's stagger),
// reports each loaded poster's pixel size, keeps a modifier preview made off the main thread, and draws the best
// image it has (cropped and rotated when the card asks) or the video glyph. Not a widget: `host` paints it and is
// repainted when it changes. Main thread.
class VideoCardMediaSurface : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTierChangeDelayMilliseconds = 150;

  VideoCardMediaSurface(QWidget* host, VideoCardMediaInputs inputs);
  ~VideoCardMediaSurface() override;

  // The timers of the tier-change wait and the thread of the modifier preview; Qt's by default.
  void setScheduler(std::shared_ptr<SaveScheduler> scheduler);
  // The poster source; the shared extractor by default.
  void setExtractor(std::shared_ptr<VideoThumbnailExtractor> extractor);

  // Re-reads the environment and (re)starts the load or the preview build when what they depend on changed. Hosts
  // call it when shown and whenever they paint.
  void refresh();
  void paint(QPainter& painter, const QRectF& area) const;

  VideoThumbnailTier desiredTier() const;
  VideoThumbnailTier lastLoadedTier() const { return m_lastLoadedTier; }
  const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
  // The picture drawn now: the modifier preview, else the host's preview, else the poster, else the host's poster.
  std::optional<QImage> displayImage() const;

 Q_SIGNALS:
  void changed();

 private:
  struct LoadKey {
    QUuid assetID;
    VideoThumbnailTier tier = VideoThumbnailTier::standard;
    friend bool operator==(const LoadKey&, const LoadKey&) = default;
  };

  void startLoad(const LoadKey& key);
  // The card's file changed on disk (MediaFileWatch): its picture is loaded again, the earlier one shown meanwhile.
  void fileChanged(const QString& path);
  void fetch(std::uint64_t token, const QUrl& url, VideoThumbnailTier tier);

  QPointer<QWidget> m_host;
  VideoCardMediaInputs m_inputs;
  CardMediaPicture m_picture;

  std::optional<QImage> m_thumbnail;
  VideoThumbnailTier m_lastLoadedTier = VideoThumbnailTier::standard;

  std::shared_ptr<SaveScheduler> m_scheduler;
  std::shared_ptr<VideoThumbnailExtractor> m_extractor;
  std::optional<std::uint64_t> m_delayTimer;
  std::optional<LoadKey> m_loadKey;
  std::uint64_t m_loadToken = 0;
};

}  // namespace vorn
