#pragma once

#include "modifiers/visual/CropRotateState.h"

#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// What the crop preview shows and which title the crop dialog bears: a still image or a video (whose poster
// frame is fetched by its asset id), each with an optional file URL.
struct CropPreviewSource {
  enum class Kind { image, video };
  Kind kind = Kind::image;
  std::optional<QUrl> url;
  QUuid assetID;  // videos only

  static CropPreviewSource image(std::optional<QUrl> url) { return {Kind::image, std::move(url), {}}; }
  static CropPreviewSource video(std::optional<QUrl> url, QUuid assetID) {
    return {Kind::video, std::move(url), assetID};
  }
};

// The interactive picture of the crop dialog: the source transformed as the state says, the area outside the
// crop dimmed, the crop framed with a border and a thirds grid, corner handles while the preset is free. A drag
// on a handle resizes the crop, a drag elsewhere on the picture pans it; both start after 10 points. It writes
// only the state's crop and offset. The picture is decoded once and scaled once per size; every edit is a
// transform at paint time. Screen terms (y down) are converted to the stored parameters in one place.
class CropPreviewBody final : public QWidget {
  Q_OBJECT

 public:
  enum class Corner { topLeading, topTrailing, bottomLeading, bottomTrailing };

  // Loads the picture of a source: the still image, or a video's poster at the full tier. Nothing (or a future
  // that ends without a picture) leaves the placeholder.
  using PictureLoader = std::function<QFuture<std::optional<QImage>>(const CropPreviewSource& source)>;

  static constexpr double kInset = 20;
  static constexpr double kMinimumCropSide = 0.05;
  static constexpr double kDragThreshold = 10;
  static constexpr double kHandleSide = 32;

  // `loader` defaults to a file read for images and the shared poster extractor for videos.
  CropPreviewBody(CropRotateState* state, CropPreviewSource source, QWidget* parent = nullptr,
                  PictureLoader loader = {});

  // The rectangle standing for the whole source inside an offered area: the area inset by 20 points, fitted to
  // the source's proportions (a height of 1 or less counts as 1).
  static QRectF imageRect(const QSizeF& area, const QSizeF& sourceSize);
  // A corner drag in screen units of the image (y down) from the crop `start`: the dragged edges move by the
  // translation, stopping at the image's edges and 0.05 short of the opposite edges, which stay where they were
  // (kept inside the image themselves).
  static QRectF draggedCrop(const QRectF& start, Corner corner, const QPointF& translation, const QSizeF& imageSize);
  // A pan from the screen offset `start` by the translation, clamped to ±1 on each axis.
  static QPointF pannedOffset(const QPointF& start, const QPointF& translation, const QSizeF& imageSize);
  // A handle's centre in image-local points: the corner of `cropInImage`, kept 16 points inside the image.
  static QPointF handleCenter(Corner corner, const QRectF& cropInImage, const QSizeF& imageSize);
  static QString accessibleLabel(Corner corner);

  QRectF currentImageRect() const;
  // The crop rectangle in widget coordinates.
  QRectF cropRectInView() const;
  bool handlesShown() const;
  bool hasPicture() const { return !m_picture.isNull(); }
  // Handle squares in widget coordinates, in corner order; empty while the preset is not free.
  QList<QRectF> handleRects() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class DragKind { none, corner, pan };

  void startLoading(const PictureLoader& loader);
  void placeHandleElements();
  void paintPicture(QPainter& painter, const QRectF& imageRect);
  void paintHandles(QPainter& painter, const QRectF& imageRect, const QRectF& crop) const;

  QPointer<CropRotateState> m_state;
  // One accessibility element per handle, placed over its square; the body itself takes the drags.
  QList<QWidget*> m_handleElements;
  CropPreviewSource m_source;
  QImage m_picture;
  QPixmap m_scaled;  // m_picture fitted to the image rectangle's size, made again only when that size changes
  QSizeF m_scaledFor;

  DragKind m_pressKind = DragKind::none;
  Corner m_pressCorner = Corner::topLeading;
  QPointF m_pressPoint;
  bool m_dragging = false;
  std::optional<QRectF> m_dragStartCrop;     // screen terms
  std::optional<QPointF> m_dragStartOffset;  // screen terms
};

}  // namespace vorn
