#pragma once

#include "model/CanvasCard.h"
#include "model/Modifier.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

class QColor;
class QPainter;

namespace vorn {

class SaveScheduler;

// What the image and video card surfaces share about the picture they draw: which image the card's previewable
// modifiers are applied to, the modifier preview kept for it (made off the main thread, its result kept until the
// source or the modifiers change), and which image is shown while the loaded one is missing. The loaded image
// itself belongs to the surface, which passes it in. Main thread.
class CardMediaPicture {
 public:
  // `onChanged` is called whenever the preview shown changes.
  CardMediaPicture(const CanvasCard& card, std::optional<QImage> snapshotThumbnail,
                   std::optional<QImage> snapshotModifierPreviewThumbnail, std::function<void()> onChanged);

  // The image the modifiers apply to: the loaded one, else none while the host's modifier preview stands in, else
  // the host's still.
  std::optional<QImage> sourceImage(const std::optional<QImage>& loaded) const;
  // The modifier preview, else the host's preview, else the loaded image, else the host's still.
  std::optional<QImage> displayedImage(const std::optional<QImage>& loaded) const;
  // (Re)starts the preview build when the source image or the modifiers changed since the last call. Its result
  // is dropped once `owner` is gone; `owner` must outlive this object.
  void refresh(const std::optional<QImage>& loaded, bool rendersMediaPixels, SaveScheduler& scheduler, QObject* owner);

 private:
  struct RebuildKey {
    qint64 sourceToken = 0;
    QList<Modifier> modifiers;
    friend bool operator==(const RebuildKey&, const RebuildKey&) = default;
  };
  struct PreviewKey {
    std::uint64_t content = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
  };

  std::optional<QImage> filteredImage(const QImage& source) const;
  PreviewKey previewKey(const QImage& source) const;
  void startRebuild(const RebuildKey& key, const std::optional<QImage>& source, bool rendersMediaPixels,
                    SaveScheduler& scheduler, QObject* owner);

  QUuid m_cardID;
  QList<Modifier> m_previewable;
  std::uint64_t m_content = 0;
  std::optional<QImage> m_snapshotThumbnail;
  std::optional<QImage> m_snapshotModifierPreviewThumbnail;
  std::function<void()> m_onChanged;

  std::optional<QImage> m_filteredThumbnail;
  std::optional<PreviewKey> m_lastFilterKey;
  std::optional<RebuildKey> m_rebuildKey;
  std::uint64_t m_rebuildToken = 0;
};

// Draws a card's picture into `area`: the symbol in `placeholder` when there is no image, through the card's
// crop-and-rotate modifier when it has one, else filling the area with the aspect ratio kept. `clipToArea` cuts the
// excess here rather than leaving it to the caller's clip.
void paintCardPicture(QPainter& painter, const QRectF& area, const std::optional<QImage>& image,
                      const QList<Modifier>& modifiers, const QString& symbol, double symbolSize,
                      const QColor& placeholder, bool clipToArea);

}  // namespace vorn
