#pragma once

#include "canvas/cards/CardMediaPicture.h"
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

class HardwareProfile;
class SaveScheduler;

// The thumbnail resolution a surface loads now: pinned to what it loaded last while the canvas pans or zooms, the
// largest at full fidelity, at most standard on a machine that should save media quality, else the zoom's bucket
// with low raised to standard.
ImageZoomBucket effectiveImageBucket(bool isPanning, bool isZooming, ImageZoomBucket lastLoaded,
                                     CanvasCardFidelity fidelity, bool reduceMediaQuality, ImageZoomBucket zoomBucket);
// True on the entry tier, and on any tier while the machine is under thermal, memory or low-power strain.
bool shouldReduceMediaQuality(const HardwareProfile& profile);
// The first enabled crop-and-rotate modifier of the card, skipping disabled ones.
std::optional<Modifier> imageCropRotateModifier(const QList<Modifier>& modifiers);
// 0…119 ms, the same for an asset all through one run: spreads the loads of cards that change bucket together.
int imageLoadStaggerMilliseconds(const QUuid& assetID);

struct ImageCardMediaInputs {
  CanvasCard card;
  std::optional<QImage> snapshotThumbnail;
  std::optional<QImage> snapshotModifierPreviewThumbnail;
  std::function<void(QSizeF)> onNaturalSize;
  bool rendersMediaPixels = true;
};

// The picture of an image card: picks the thumbnail resolution for the canvas zoom, loads it through the shared
// thumbnail cache after a short debounce, reports the image's natural size once, keeps a modifier preview made off
// the main thread, and draws the picture (cropped and rotated when the card asks). It is not a widget of its own:
// `host` is the face (or the canvas's live overlay) that paints it, whose canvas environment it reads and which it
// repaints when its state changes. Main thread.
class ImageCardMediaSurface : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDebounceMilliseconds = 150;

  ImageCardMediaSurface(QWidget* host, ImageCardMediaInputs inputs);
  ~ImageCardMediaSurface() override;

  // The timers of the load debounce and the thread of the modifier preview; Qt's by default.
  void setScheduler(std::shared_ptr<SaveScheduler> scheduler);

  // Re-reads the environment and (re)starts the load or the preview build when what they depend on changed. Hosts
  // call it when shown and whenever they paint.
  void refresh();
  void paint(QPainter& painter, const QRectF& area) const;

  ImageZoomBucket effectiveBucket() const;
  const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
  ImageZoomBucket lastLoadedBucket() const { return m_lastLoadedBucket; }
  // The picture drawn now: the modifier preview, else the caller's preview, else the plain thumbnail.
  std::optional<QImage> displayedImage() const;

 Q_SIGNALS:
  void changed();

 private:
  struct LoadKey {
    QUuid assetID;
    ImageZoomBucket bucket = ImageZoomBucket::low;
    friend bool operator==(const LoadKey&, const LoadKey&) = default;
  };

  void startLoad(const LoadKey& key);
  // The card's file changed on disk (MediaFileWatch): its picture is loaded again, the earlier one shown meanwhile.
  void fileChanged(const QString& path);
  void continueLoad(std::uint64_t token, const QUrl& url, ImageZoomBucket bucket);

  QPointer<QWidget> m_host;
  ImageCardMediaInputs m_inputs;
  CardMediaPicture m_picture;

  std::optional<QImage> m_thumbnail;
  bool m_naturalSizeReported = false;
  ImageZoomBucket m_lastLoadedBucket = ImageZoomBucket::low;

  std::shared_ptr<SaveScheduler> m_scheduler;
  std::optional<std::uint64_t> m_debounceTimer;
  std::optional<LoadKey> m_loadKey;
  std::uint64_t m_loadToken = 0;
};

}  // namespace vorn
