#include "modifiers/visual/CropRotatePlacement.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

double finiteOrNeutral(double value, double neutral) { return std::isfinite(value) ? value : neutral; }

}  // namespace

QRectF CropRotatePlacement::screenCrop(const QRectF& stored) {
  const double width = std::abs(stored.width()), height = std::abs(stored.height());
  return QRectF(stored.x(), 1 - stored.y() - height, width, height);
}

QRectF CropRotatePlacement::storedCrop(const QRectF& screen) {
  const double width = std::abs(screen.width()), height = std::abs(screen.height());
  return QRectF(screen.x(), 1 - screen.y() - height, width, height);
}

QPointF CropRotatePlacement::screenOffset(const QPointF& stored) { return QPointF(stored.x(), -stored.y()); }

QPointF CropRotatePlacement::storedOffset(const QPointF& screen) { return QPointF(screen.x(), -screen.y()); }

CropRotateModifier::Parameters CropRotatePlacement::finiteParameters(const CropRotateModifier::Parameters& p) {
  CropRotateModifier::Parameters finite = p;
  finite.rotationDegrees = finiteOrNeutral(p.rotationDegrees, 0);
  finite.zoom = finiteOrNeutral(p.zoom, 1);
  finite.offset = {finiteOrNeutral(p.offset.x, 0), finiteOrNeutral(p.offset.y, 0)};
  finite.cropRect = {finiteOrNeutral(p.cropRect.x, 0), finiteOrNeutral(p.cropRect.y, 0),
                     finiteOrNeutral(p.cropRect.width, 1), finiteOrNeutral(p.cropRect.height, 1)};
  return finite;
}

CropRotatePlacement CropRotatePlacement::inBox(const CropRotateModifier::Parameters& parameters,
                                               const QSizeF& pictureSize, const QRectF& box, PictureFit pictureFit) {
  const CropRotateModifier::Parameters p = finiteParameters(parameters);
  CropRotatePlacement placement;
  placement.box = box;
  const QRectF crop = screenCrop(QRectF(p.cropRect.x, p.cropRect.y, p.cropRect.width, p.cropRect.height));
  placement.crop = QRectF(box.x() + crop.x() * box.width(), box.y() + crop.y() * box.height(),
                          crop.width() * box.width(), crop.height() * box.height());
  if (!(pictureSize.width() > 0) || !(pictureSize.height() > 0)) return placement;

  const double sx = box.width() / pictureSize.width(), sy = box.height() / pictureSize.height();
  const double scale = pictureFit == PictureFit::fit ? std::min(sx, sy) : std::max(sx, sy);
  // The remainder keeps huge stored counts from overflowing and leaves the angle as the kernel turns it.
  const double degrees = double(p.orientationSteps % 4) * 90 + p.rotationDegrees;
  const QPointF pan = screenOffset(QPointF(p.offset.x, p.offset.y));
  QTransform turn;
  turn.rotate(degrees);
  placement.picture =
      QTransform::fromTranslate(-pictureSize.width() / 2, -pictureSize.height() / 2) *
      QTransform::fromScale(scale, scale) * turn *
      QTransform::fromScale(p.flipHorizontal ? -p.zoom : p.zoom, p.flipVertical ? -p.zoom : p.zoom) *
      QTransform::fromTranslate(box.center().x() + pan.x() * box.width(), box.center().y() + pan.y() * box.height());
  return placement;
}

CropRotatePlacement CropRotatePlacement::cropInFrame(const CropRotateModifier::Parameters& parameters,
                                                     const QSizeF& pictureSize, const QRectF& frame) {
  const CropRotateModifier::Parameters p = finiteParameters(parameters);
  const QRectF crop = screenCrop(QRectF(p.cropRect.x, p.cropRect.y, p.cropRect.width, p.cropRect.height));
  const double boxWidth = frame.width() / std::max(crop.width(), 0.001);
  const double boxHeight = frame.height() / std::max(crop.height(), 0.001);
  const QPointF cropCentre(crop.x() + crop.width() / 2, crop.y() + crop.height() / 2);
  const QPointF boxCentre(frame.center().x() + boxWidth * (0.5 - cropCentre.x()),
                          frame.center().y() + boxHeight * (0.5 - cropCentre.y()));
  const QRectF box(boxCentre.x() - boxWidth / 2, boxCentre.y() - boxHeight / 2, boxWidth, boxHeight);
  return inBox(p, pictureSize, box, PictureFit::fill);
}

}  // namespace vorn
