#pragma once

#include "canvas/cards/ImageCardMediaSurface.h"
#include "model/CanvasCard.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class CardLayoutFade;

struct ImageCardFaceOptions {
  CanvasCard card;
  bool isSelected = false;
  bool isHovered = false;
  bool drawsSelectionChrome = true;
  std::optional<QColor> selectionColor;
  std::function<void(QSizeF)> onNaturalSize;
  std::optional<QImage> snapshotThumbnail;
  std::optional<QImage> snapshotModifierPreviewThumbnail;
};

// The face of image cards: a header band with the photo symbol and the title above the picture, on the dark green
// card body with its own ring and shadows. One paint routine serves the live canvas and still renderings.
class ImageCardView : public QWidget {
  Q_OBJECT

 public:
  // The face's sizes at a render scale, in points.
  struct Metrics {
    double headerHeight = 0;
    double symbolSize = 0;
    double symbolFrame = 0;
    double titleSize = 0;
    double cornerRadius = 0;
    double ruleHeight = 0;
    double hairlineWidth = 0;
    static Metrics at(double renderScale);
  };

  explicit ImageCardView(ImageCardFaceOptions options, QWidget* parent = nullptr);

  // The card's label, else its asset's name, else nothing.
  QString title() const;
  ImageCardMediaSurface& mediaSurface() { return *m_surface; }

  // The opacity of the header and picture, which eases when captions are turned on or off.
  const CardLayoutFade& layoutFade() const { return *m_fade; }

  // Paints the whole face into `card` (the shadows fall outside it).
  void paintFace(QPainter& painter, const QRectF& card) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  ImageCardFaceOptions m_options;
  ImageCardMediaSurface* m_surface;
  CardLayoutFade* m_fade;
};

}  // namespace vorn
