#pragma once

#include "canvas/cards/VideoCardMediaSurface.h"
#include "model/CanvasCard.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class CardLayoutFade;

struct VideoCardFaceOptions {
  CanvasCard card;
  bool isHovered = false;
  bool isSelected = false;
  bool drawsSelectionChrome = true;
  std::optional<QColor> selectionColor;
  std::function<void(QSizeF)> onNaturalSize;
  std::optional<QImage> snapshotThumbnail;
  std::optional<QImage> snapshotModifierPreviewThumbnail;
};

// The face of video cards: a header with the video symbol, the title and the duration above the poster, on the
// dark violet card body with its own ring and shadows. One paint routine serves the live canvas and still
// renderings.
class VideoCardView : public QWidget {
  Q_OBJECT

 public:
  explicit VideoCardView(VideoCardFaceOptions options, QWidget* parent = nullptr);

  // The card's label (untrimmed), else its asset's name, else nothing.
  QString title() const;
  // The value of the "Duration" detail row; none without one.
  std::optional<QString> durationText() const;
  VideoCardMediaSurface& mediaSurface() { return *m_surface; }
  const CardLayoutFade& layoutFade() const { return *m_fade; }

  // Paints the whole face into `card` (the shadows fall outside it).
  void paintFace(QPainter& painter, const QRectF& card) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  VideoCardFaceOptions m_options;
  VideoCardMediaSurface* m_surface;
  CardLayoutFade* m_fade;
};

}  // namespace vorn
