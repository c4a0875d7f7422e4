/*
 * Shows a picture with its crop, rotation, zoom and pan applied, and lets the mouse resize the
 * crop or pan the picture. CropRotateState holds the edit: mouse moves write a new crop or offset
 * into it, and its change signals bring a repaint and move the accessible handle elements.
 * Painting, hit testing and handle placement work out their geometry from the widget's size and
 * the state through the same functions. The picture loads asynchronously, with a placeholder drawn
 * until it arrives. A drag runs press, move, release, and the release clears the start values so
 * that the next drag captures its own.
 */
#include "export/crop/CropPreviewBody.h"

#include "canvas/cards/VideoThumbnailExtractor.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "modifiers/visual/CropRotateGeometry.h"
#include "modifiers/visual/CropRotatePlacement.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QResizeEvent>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {
namespace {

QColor nearBlack(double opacity) { return Palette::withOpacity(Palette::backgroundDeep(), opacity); }
QColor nearWhite(double opacity) { return Palette::withOpacity(Palette::paper(), opacity); }

// The default loader. Without a url it returns a default-constructed future, which Qt treats as
// canceled, and startLoading() stops there. Videos go to the shared thumbnail extractor; other
// kinds are read on a worker pool.
QFuture<std::optional<QImage>> loadPreviewPicture(const CropPreviewSource& source) {
  if (!source.url) return {};
  if (source.kind == CropPreviewSource::Kind::video)
    return VideoThumbnailExtractor::shared().thumbnail(*source.url, source.assetID, VideoThumbnailTier::full);
  // QPromise can be moved but not copied, so a shared pointer lets the job's closure be copied and
  // keeps the promise alive until the job has run.
  auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
  QFuture<std::optional<QImage>> future = promise->future();
  promise->start();
  // The path is copied out because the job may run after the `source` reference has gone.
  const QString path = source.url->toLocalFile();
  workpools::quickJobs().start([promise, path] {
    PictureReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // An unreadable picture still delivers a result, an empty one, and the future finishes either
    // way; the placeholder then stays.
    promise->addResult(image.isNull() ? std::nullopt : std::optional<QImage>(image));
    promise->finish();
  });
  return future;
}

CropRotateModifier::Parameters parametersOf(const CropRotateState& state) {
  CropRotateModifier::Parameters p;
  const QRectF crop = state.cropRect();
  p.cropRect = {crop.x(), crop.y(), crop.width(), crop.height()};
  p.rotationDegrees = state.rotationDegrees();
  p.orientationSteps = state.orientationSteps();
  p.zoom = state.zoom();
  p.offset = {state.offset().x(), state.offset().y()};
  p.aspectPreset = state.aspectPreset();
  p.flipHorizontal = state.flipHorizontal();
  p.flipVertical = state.flipVertical();
  return p;
}

bool isLeading(CropPreviewBody::Corner corner) {
  return corner == CropPreviewBody::Corner::topLeading || corner == CropPreviewBody::Corner::bottomLeading;
}

bool isTop(CropPreviewBody::Corner corner) {
  return corner == CropPreviewBody::Corner::topLeading || corner == CropPreviewBody::Corner::topTrailing;
}

// This order ties three lists together: handleRects() builds its rectangles in it, the handle
// elements are created in it, and a press turns a rectangle's index back into a corner through it.
constexpr CropPreviewBody::Corner kCorners[] = {
    CropPreviewBody::Corner::topLeading, CropPreviewBody::Corner::topTrailing, CropPreviewBody::Corner::bottomLeading,
    CropPreviewBody::Corner::bottomTrailing};

// One axis of a corner drag: the moving edge follows the drag between the image edge and the minimum side,
// the fixed edge stays (brought inside the image when a stored crop left it outside).
std::pair<double, double> draggedSpan(double start, double length, double delta, bool movesLowEdge) {
  const double minimum = CropPreviewBody::kMinimumCropSide;
  if (movesLowEdge) {
    // With a minimum of 0.1, a span from 0.2 to 0.7 whose low edge is dragged by 0.6 keeps 0.7 as
    // its high edge; the low edge would reach 0.8, is held at 0.6, and the length is 0.1.
    const double high = std::clamp(start + length, minimum, 1.0);
    const double low = std::max(std::min(start + delta, high - minimum), 0.0);
    return {low, high - low};
  }
  // The fixed low edge is held far enough from 1 to leave room for the minimum side. A span from
  // 0.2 to 0.7 dragged by 0.6 would end at 1.3 and is cut to 1, giving a length of 0.8.
  const double low = std::clamp(start, 0.0, 1.0 - minimum);
  const double high = std::min(std::max(start + length + delta, low + minimum), 1.0);
  return {low, high - low};
}

}  // namespace

CropPreviewBody::CropPreviewBody(CropRotateState* state, CropPreviewSource source, QWidget* parent,
                                 PictureLoader loader)
    : QWidget(parent), m_state(state), m_source(std::move(source)) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setMouseTracking(false);
  // The state may be null: nothing is then painted, no handle has a rectangle and the mouse
  // handlers fall through to QWidget.
  if (m_state) {
    for (auto signal : {&CropRotateState::cropRectChanged, &CropRotateState::rotationDegreesChanged,
                        &CropRotateState::orientationStepsChanged, &CropRotateState::zoomChanged,
                        &CropRotateState::offsetChanged, &CropRotateState::aspectPresetChanged,
                        &CropRotateState::flipHorizontalChanged, &CropRotateState::flipVerticalChanged})
      connect(m_state, signal, this, qOverload<>(&QWidget::update));
  }
  for (Corner corner : kCorners) {
    auto* element = new QWidget(this);
    // The elements exist for assistive technology, and paintHandles() draws what is seen. They let
    // the mouse through so that presses on a corner reach this widget's own hit test.
    element->setAttribute(Qt::WA_TransparentForMouseEvents);
    element->setAccessibleName(accessibleLabel(corner));
    element->setAccessibleDescription(QStringLiteral("Drag to resize the crop"));
    m_handleElements.append(element);
  }
  if (m_state) {
    // The crop rectangle decides where the handles stand and the preset whether they show, so
    // these two signals also move the elements; a change of widget size does so through
    // resizeEvent().
    connect(m_state, &CropRotateState::cropRectChanged, this, &CropPreviewBody::placeHandleElements);
    connect(m_state, &CropRotateState::aspectPresetChanged, this, &CropPreviewBody::placeHandleElements);
  }
  placeHandleElements();
  startLoading(loader ? loader : PictureLoader(&loadPreviewPicture));
}

void CropPreviewBody::placeHandleElements() {
  const QList<QRectF> rects = handleRects();
  for (qsizetype i = 0; i < m_handleElements.size(); ++i) {
    // With a preset other than free, or no room for the image, the list is empty and this hides
    // the elements.
    m_handleElements[i]->setVisible(i < rects.size());
    if (i < rects.size()) m_handleElements[i]->setGeometry(rects[i].toAlignedRect());
  }
}

void CropPreviewBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHandleElements();
}

void CropPreviewBody::startLoading(const PictureLoader& loader) {
  if (!m_source.url) return;
  QFuture<std::optional<QImage>> future = loader(m_source);
  if (future.isCanceled()) return;
  // As a child of this widget the watcher is destroyed with it, so a load that ends later cannot
  // call back into a deleted preview.
  auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    // A future canceled on the way also reports finished but may hold no result, and result() must
    // not be called then.
    if (watcher->future().resultCount() == 0) return;
    const std::optional<QImage> picture = watcher->future().result();
    if (!picture || picture->isNull()) return;
    m_picture = *picture;
    // The scaled copy is keyed by size alone, so it must be dropped here or a copy made from an
    // earlier picture would go on being drawn at the same size.
    m_scaled = QPixmap();
    update();
  });
  watcher->setFuture(future);
}

QRectF CropPreviewBody::imageRect(const QSizeF& area, const QSizeF& sourceSize) {
  const QRectF usable = QRectF(QPointF(0, 0), area).adjusted(kInset, kInset, -kInset, -kInset);
  // Written as a negated test so that NaN fails it too. A widget no larger than its insets gives
  // an empty rectangle, which callers take as nothing to show.
  if (!(usable.width() > 0) || !(usable.height() > 0)) return {};
  // The divisor is at least 1, which avoids dividing by zero for an unknown size: 0 x 0 gives a
  // ratio of 0 and the whole usable area, 1920 x 1080 gives about 1.78.
  const double divisor = sourceSize.height() > 1 ? sourceSize.height() : 1;
  const double ratio = sourceSize.width() / divisor;
  if (!(ratio > 0)) return usable;
  return CropRotateGeometry::fit(ratio, usable);
}

QRectF CropPreviewBody::draggedCrop(const QRectF& start, Corner corner, const QPointF& translation,
                                    const QSizeF& imageSize) {
  // The translation is the whole way since the press, in view pixels, turned into a fraction of
  // the image: 50 pixels on an image 200 wide are 0.25. `start` must therefore be the crop as the
  // drag began, not the current one.
  const double dx = imageSize.width() > 0 ? translation.x() / imageSize.width() : 0;
  const double dy = imageSize.height() > 0 ? translation.y() / imageSize.height() : 0;
  const QRectF s = start.normalized();
  const auto [x, w] = draggedSpan(s.x(), s.width(), dx, isLeading(corner));
  const auto [y, h] = draggedSpan(s.y(), s.height(), dy, isTop(corner));
  return QRectF(x, y, w, h);
}

QPointF CropPreviewBody::pannedOffset(const QPointF& start, const QPointF& translation, const QSizeF& imageSize) {
  const double dx = imageSize.width() > 0 ? translation.x() / imageSize.width() : 0;
  const double dy = imageSize.height() > 0 ? translation.y() / imageSize.height() : 0;
  // The offset is held within one image size per axis: from 0.5, a drag of 300 pixels on a width
  // of 400 would give 1.25 and stops at 1.
  return QPointF(std::clamp(start.x() + dx, -1.0, 1.0), std::clamp(start.y() + dy, -1.0, 1.0));
}

// Works in coordinates whose origin is the image's top left corner. With a handle side of 20 and
// an image 300 wide, a crop edge at 0 puts the centre at 10 and one at 300 puts it at 290.
QPointF CropPreviewBody::handleCenter(Corner corner, const QRectF& cropInImage, const QSizeF& imageSize) {
  const QRectF crop = cropInImage.normalized();
  const QPointF p(isLeading(corner) ? crop.left() : crop.right(), isTop(corner) ? crop.top() : crop.bottom());
  const double half = kHandleSide / 2;
  // On an image smaller than a handle the lower bound exceeds the upper one, which std::clamp does
  // not allow; with this nesting the upper bound wins.
  return QPointF(std::min(std::max(p.x(), half), imageSize.width() - half),
                 std::min(std::max(p.y(), half), imageSize.height() - half));
}

QString CropPreviewBody::accessibleLabel(Corner corner) {
  switch (corner) {
    case Corner::topLeading:
      return QStringLiteral("Top left crop handle");
    case Corner::topTrailing:
      return QStringLiteral("Top right crop handle");
    case Corner::bottomLeading:
      return QStringLiteral("Bottom left crop handle");
    case Corner::bottomTrailing:
      return QStringLiteral("Bottom right crop handle");
  }
  return {};
}

QRectF CropPreviewBody::currentImageRect() const {
  return m_state ? imageRect(QSizeF(size()), m_state->sourceSize()) : QRectF();
}

QRectF CropPreviewBody::cropRectInView() const {
  const QRectF image = currentImageRect();
  if (!m_state || image.isEmpty()) return {};
  // The state's crop passes through screenCrop() when read and storedCrop() when written by a
  // drag, so view code must not use cropRect() directly. A screen crop starting at 0.25 on an
  // image at x 20, 400 wide, begins at 120.
  const QRectF crop = CropRotatePlacement::screenCrop(m_state->cropRect());
  return QRectF(image.x() + crop.x() * image.width(), image.y() + crop.y() * image.height(),
                crop.width() * image.width(), crop.height() * image.height());
}

bool CropPreviewBody::handlesShown() const {
  return m_state && m_state->aspectPreset() == CropRotateGeometry::AspectPreset::free;
}

QList<QRectF> CropPreviewBody::handleRects() const {
  QList<QRectF> rects;
  const QRectF image = currentImageRect();
  if (!handlesShown() || image.isEmpty()) return rects;
  // handleCenter() limits against 0 and the image size, so the crop is made relative to the image
  // first and the image's origin is added back afterwards.
  const QRectF crop = cropRectInView().translated(-image.topLeft());
  for (Corner corner : kCorners) {
    const QPointF centre = handleCenter(corner, crop, image.size()) + image.topLeft();
    rects.append(QRectF(centre.x() - kHandleSide / 2, centre.y() - kHandleSide / 2, kHandleSide, kHandleSide));
  }
  return rects;
}

// Dereferences the state and sets no clip itself, so the caller must have checked the state and
// clipped to the image.
void CropPreviewBody::paintPicture(QPainter& painter, const QRectF& image) {
  const CropRotateModifier::Parameters parameters = parametersOf(*m_state);
  if (m_picture.isNull()) {
    // The placeholder stands in the picture's place, transformed with it.
    const CropRotatePlacement placement =
        CropRotatePlacement::inBox(parameters, image.size(), image, CropRotatePlacement::PictureFit::fit);
    painter.save();
    painter.setTransform(placement.picture, true);
    painter.fillRect(QRectF(QPointF(0, 0), image.size()), Palette::surfaceRaised());
    painter.restore();
    // Drawn after the restore, so the symbol stays upright and centred while the plate beneath it
    // turns.
    if (m_source.kind == CropPreviewSource::Kind::video)
      VornIcon(QStringLiteral("video"), 22, Palette::textTertiary()).paint(painter, image.center());
    return;
  }
  // One scaled copy per image-rectangle size; zoom, turns, flips and pans are transforms of that copy.
  if (m_scaled.isNull() || m_scaledFor != image.size()) {
    // The copy is made in device pixels and then tagged with the ratio: an image area of 400 x 225
    // at ratio 2 gets up to 800 x 450 pixels, drawn as 400 x 225 units.
    const qreal ratio = devicePixelRatioF();
    const QSize target = (image.size() * ratio).toSize();
    m_scaled = QPixmap::fromImage(m_picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_scaled.setDevicePixelRatio(ratio);
    m_scaledFor = image.size();
  }
  // Keeping the aspect ratio can leave the copy smaller than the image rectangle, so the placement
  // is computed from the copy's real size.
  const QSizeF scaledSize = m_scaled.deviceIndependentSize();
  const CropRotatePlacement placement =
      CropRotatePlacement::inBox(parameters, scaledSize, image, CropRotatePlacement::PictureFit::fit);
  painter.save();
  // Smooth sampling, but no antialiased edges: Qt draws a turned picture with antialiasing as a path fill, many
  // times slower, and the picture's own edges are all that would change.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setTransform(placement.picture, true);
  painter.drawPixmap(QPointF(0, 0), m_scaled);
  painter.restore();
}

void CropPreviewBody::paintHandles(QPainter& painter, const QRectF& image, const QRectF& crop) const {
  const QRectF local = crop.translated(-image.topLeft());
  for (Corner corner : kCorners) {
    // The vertex stays on the crop's corner even where the handle's square is held inside the image.
    const QRectF normal = local.normalized();
    const QPointF p =
        QPointF(isLeading(corner) ? normal.left() : normal.right(), isTop(corner) ? normal.top() : normal.bottom()) +
        image.topLeft();
    // The signs make both arms run inward from the corner, 14 units along the crop's edges.
    const double across = isLeading(corner) ? 14 : -14, down = isTop(corner) ? 14 : -14;
    QPainterPath glyph;
    glyph.moveTo(p + QPointF(across, 0));
    glyph.lineTo(p);
    glyph.lineTo(p + QPointF(0, down));
    // The wide dark stroke comes first and the narrow light one over it, leaving a dark rim of (4
    // - 2.25) / 2 = 0.875 on either side for contrast on bright pictures.
    for (const auto& [colour, width] : {std::pair{nearBlack(0.86), 4.0}, std::pair{nearWhite(1), 2.25}}) {
      QPen pen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
      pen.setMiterLimit(10);
      painter.strokePath(glyph, pen);
    }
  }
}

void CropPreviewBody::paintEvent(QPaintEvent*) {
  const QRectF image = currentImageRect();
  if (!m_state || image.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Backdrop plate.
  painter.fillRect(image, nearBlack(0.52));
  painter.setPen(QPen(nearWhite(0.08), 1));
  painter.drawRect(image);

  painter.save();
  // Zoomed, turned or panned pictures can reach past the image area, and this clip cuts them off.
  // The plate's outline is drawn before it, as the clip would cut away the outer half of that
  // line.
  painter.setClipRect(image);
  painter.fillRect(image, nearBlack(0.36));
  paintPicture(painter, image);

  const QRectF crop = cropRectInView();
  QPainterPath dimming;
  // With odd-even filling the crop, covered by both rectangles, stays clear and the rest of the
  // image is dimmed.
  dimming.setFillRule(Qt::OddEvenFill);
  dimming.addRect(image);
  dimming.addRect(crop);
  painter.fillPath(dimming, nearBlack(0.56));

  QPen border(nearWhite(0.92), 1);
  border.setMiterLimit(10);
  painter.setPen(border);
  painter.setBrush(Qt::NoBrush);
  // The half-unit inset keeps the line inside the crop: for a left edge at 100 the pen is centred
  // on 100.5 and covers 100 to 101.
  painter.drawRect(crop.normalized().adjusted(0.5, 0.5, -0.5, -0.5));

  painter.setPen(QPen(nearWhite(0.34), 0.5));
  const QRectF grid = crop.normalized();
  for (double k : {1.0 / 3, 2.0 / 3}) {
    painter.drawLine(QPointF(grid.left() + k * grid.width(), grid.top()),
                     QPointF(grid.left() + k * grid.width(), grid.bottom()));
    painter.drawLine(QPointF(grid.left(), grid.top() + k * grid.height()),
                     QPointF(grid.right(), grid.top() + k * grid.height()));
  }
  if (handlesShown()) paintHandles(painter, image, crop);
  painter.restore();
}

void CropPreviewBody::mousePressEvent(QMouseEvent* event) {
  m_pressKind = DragKind::none;
  m_dragging = false;
  if (event->button() != Qt::LeftButton || !m_state) return QWidget::mousePressEvent(event);
  const QPointF point = event->position();
  const QList<QRectF> handles = handleRects();
  // Handles of a small crop can overlap; the first match in corner order wins, and a corner goes
  // before panning.
  for (int index = 0; index < handles.size(); ++index)
    if (handles[index].contains(point)) {
      m_pressKind = DragKind::corner;
      m_pressCorner = kCorners[index];
      break;
    }
  if (m_pressKind == DragKind::none && currentImageRect().contains(point)) m_pressKind = DragKind::pan;
  m_pressPoint = point;
  event->accept();
}

void CropPreviewBody::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressKind == DragKind::none || !m_state) return QWidget::mouseMoveEvent(event);
  const QPointF translation = event->position() - m_pressPoint;
  // Small movements count as a click and change nothing. Once the threshold is passed the flag
  // stays set, so moving back near the press point still updates the crop or offset.
  if (!m_dragging && std::hypot(translation.x(), translation.y()) < kDragThreshold) return;
  m_dragging = true;
  const QSizeF imageSize = currentImageRect().size();
  if (m_pressKind == DragKind::corner) {
    // Captured at the first real movement and kept for the whole drag. Since later moves start
    // from this value with the full translation, clamping does not add up: dragging past the
    // image's edge and back returns to the same crop.
    if (!m_dragStartCrop) m_dragStartCrop = CropRotatePlacement::screenCrop(m_state->cropRect());
    m_state->setCropRect(
        CropRotatePlacement::storedCrop(draggedCrop(*m_dragStartCrop, m_pressCorner, translation, imageSize)));
  } else {
    if (!m_dragStartOffset) m_dragStartOffset = CropRotatePlacement::screenOffset(m_state->offset());
    m_state->setOffset(CropRotatePlacement::storedOffset(pannedOffset(*m_dragStartOffset, translation, imageSize)));
  }
  event->accept();
}

void CropPreviewBody::mouseReleaseEvent(QMouseEvent* event) {
  m_pressKind = DragKind::none;
  m_dragging = false;
  // Both start values must go, because mouseMoveEvent() captures them only when empty; a leftover
  // one would make the next drag jump back to the old crop or offset.
  m_dragStartCrop.reset();
  m_dragStartOffset.reset();
  event->accept();
}

}  // namespace vorn
