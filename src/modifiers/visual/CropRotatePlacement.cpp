/*
 * Converts crop and rotate parameters into transforms and rectangles, both for a frame with y up
 * and for the screen with y down. frameTransform holds the single turn, mirror, zoom and pan
 * geometry, and inBox wraps it between two vertical mirrors to use it on screen. filledParameters
 * rewrites an edit so that its crop covers the frame, and cropInFrame draws through that result
 * while still reporting where the original box and crop lie. Entry points that compute with stored
 * values pass them through finiteParameters first, since one NaN would spread through a whole
 * matrix.
 */
#include "modifiers/visual/CropRotatePlacement.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

double finiteOrNeutral(double value, double neutral) { return std::isfinite(value) ? value : neutral; }

}  // namespace

// The stored y is the lower edge measured from the bottom, so the top edge from above is 1 - y -
// height: y 0.2 with height 0.3 gives 0.5. A negative side only loses its sign; the origin is not
// moved as QRectF::normalized would do.
QRectF CropRotatePlacement::screenCrop(const QRectF& stored) {
  const double width = std::abs(stored.width()), height = std::abs(stored.height());
  return QRectF(stored.x(), 1 - stored.y() - height, width, height);
}

// The same arithmetic undoes screenCrop: y 0.5 with height 0.3 gives 0.2 again. Signs of the sides
// are not recovered.
QRectF CropRotatePlacement::storedCrop(const QRectF& screen) {
  const double width = std::abs(screen.width()), height = std::abs(screen.height());
  return QRectF(screen.x(), 1 - screen.y() - height, width, height);
}

QPointF CropRotatePlacement::screenOffset(const QPointF& stored) { return QPointF(stored.x(), -stored.y()); }

QPointF CropRotatePlacement::storedOffset(const QPointF& screen) { return QPointF(screen.x(), -screen.y()); }

// Each number is replaced on its own, so a crop with a NaN width keeps its x, y and height. The
// step count, flips and preset cannot be non-finite and pass through unchanged.
CropRotateModifier::Parameters CropRotatePlacement::finiteParameters(const CropRotateModifier::Parameters& p) {
  CropRotateModifier::Parameters finite = p;
  finite.rotationDegrees = finiteOrNeutral(p.rotationDegrees, 0);
  finite.zoom = finiteOrNeutral(p.zoom, 1);
  finite.offset = {finiteOrNeutral(p.offset.x, 0), finiteOrNeutral(p.offset.y, 0)};
  finite.cropRect = {finiteOrNeutral(p.cropRect.x, 0), finiteOrNeutral(p.cropRect.y, 0),
                     finiteOrNeutral(p.cropRect.width, 1), finiteOrNeutral(p.cropRect.height, 1)};
  return finite;
}

QTransform CropRotatePlacement::frameTransform(const CropRotateModifier::Parameters& parameters, const QRectF& extent) {
  const CropRotateModifier::Parameters p = finiteParameters(parameters);
  const QPointF middle = extent.center();
  // The remainder keeps huge stored counts from overflowing and leaves the angle as the kernel turns it. In a
  // y-up frame a negative angle turns clockwise on screen, as positive stored values do.
  const double degrees = double(p.orientationSteps % 4) * 90 + p.rotationDegrees;
  // With 5 steps and 10 degrees the remainder is 1, the sum 100 and the rotation -100. A negative
  // count keeps its sign in the remainder: -1 gives -90, the same turn as three steps forward.
  QTransform turn;
  turn.rotate(-degrees);
  // QTransform products apply from left to right: the centre goes to the origin, then turn, zoom
  // with mirror, and the move back with the pan. Mirroring after the turn flips along the frame's
  // axes, not the turned picture's. The pan comes after the zoom, so it is a fraction of the
  // extent whatever the zoom is.
  return QTransform::fromTranslate(-middle.x(), -middle.y()) * turn *
         QTransform::fromScale(p.flipHorizontal ? -p.zoom : p.zoom, p.flipVertical ? -p.zoom : p.zoom) *
         QTransform::fromTranslate(p.offset.x * extent.width() + middle.x(), p.offset.y * extent.height() + middle.y());
}

// The result stays in the y-up coordinates of `extent`, including its origin: on an extent of 200
// by 100 at (0, 0), the crop (0.25, 0.5, 0.5, 0.5) becomes (50, 50, 100, 50).
QRectF CropRotatePlacement::frameCrop(const CropRotateModifier::Parameters& parameters, const QRectF& extent) {
  const CropRotateModifier::Parameters p = finiteParameters(parameters);
  return QRectF(extent.x() + p.cropRect.x * extent.width(), extent.y() + p.cropRect.y * extent.height(),
                std::abs(p.cropRect.width) * extent.width(), std::abs(p.cropRect.height) * extent.height());
}

namespace {

// How much the crop is enlarged to cover the frame.
double cropCoverScale(const CodableRect& crop) {
  // The larger factor wins, so the smaller side just fills the frame and the other may reach
  // beyond it: a crop of 0.5 by 0.25 gives 4. The floor of 0.001 avoids division by zero and caps
  // the factor at 1000.
  return std::max(1 / std::max(std::abs(crop.width), 0.001), 1 / std::max(std::abs(crop.height), 0.001));
}

}  // namespace

// For the crop (0, 0, 0.5, 0.5) with zoom 1 and no pan, the scale is 2 and the crop's centre 0.25,
// so the zoom becomes 2 and the pan 2 × (0 + 0.5 - 0.25) = 0.5 on both axes.
CropRotateModifier::Parameters CropRotatePlacement::filledParameters(const CropRotateModifier::Parameters& parameters) {
  CropRotateModifier::Parameters p = finiteParameters(parameters);
  const double scale = cropCoverScale(p.cropRect);
  // The crop's centre (the stored sides, not the 0.001 substitutes) moves onto the frame's centre; enlarging about
  // that centre multiplies the zoom and the pan alike.
  const double centreX = p.cropRect.x + std::abs(p.cropRect.width) / 2;
  const double centreY = p.cropRect.y + std::abs(p.cropRect.height) / 2;
  p.zoom *= scale;
  p.offset = {scale * (p.offset.x + 0.5 - centreX), scale * (p.offset.y + 0.5 - centreY)};
  // Replaced last, because the scale and the centre above are taken from the old crop. With the
  // full frame as crop, filling a second time changes nothing beyond rounding.
  p.cropRect = {0, 0, 1, 1};
  return p;
}

// Only these three keys are written. Turn, flips, preset and keys of other writers stay in the
// copy as they were stored.
Modifier CropRotatePlacement::filledModifier(const Modifier& modifier) {
  const CropRotateModifier::Parameters filled = filledParameters(CropRotateModifier::read(modifier));
  Modifier result = modifier;
  result.parameters.setValue(QStringLiteral("cropRect"), ModifierValue::makeRect(filled.cropRect));
  result.parameters.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(filled.zoom));
  result.parameters.setValue(QStringLiteral("offset"), ModifierValue::makePoint(filled.offset));
  return result;
}

CropRotatePlacement CropRotatePlacement::inBox(const CropRotateModifier::Parameters& parameters,
                                               const QSizeF& pictureSize, const QRectF& box, PictureFit pictureFit) {
  const CropRotateModifier::Parameters p = finiteParameters(parameters);
  CropRotatePlacement placement;
  placement.box = box;
  const QRectF crop = screenCrop(QRectF(p.cropRect.x, p.cropRect.y, p.cropRect.width, p.cropRect.height));
  placement.crop = QRectF(box.x() + crop.x() * box.width(), box.y() + crop.y() * box.height(),
                          crop.width() * box.width(), crop.height() * box.height());
  // The negated tests also catch NaN. Box and crop are already set and remain usable, while the
  // picture transform stays the identity, as no scale can be derived.
  if (!(pictureSize.width() > 0) || !(pictureSize.height() > 0)) return placement;

  // For a picture of 400 by 200 in a box of 100 by 100 the ratios are 0.25 and 0.5: fit takes 0.25
  // and leaves bands, fill takes 0.5 and overflows the width.
  const double sx = box.width() / pictureSize.width(), sy = box.height() / pictureSize.height();
  const double scale = pictureFit == PictureFit::fit ? std::min(sx, sy) : std::max(sx, sy);
  // The box read with y up (mirrored about its own middle, so it covers itself), the frame geometry applied there,
  // and mirrored back onto the screen.
  const QTransform upward(1, 0, 0, -1, 0, box.top() + box.bottom());
  // The picture is centred and scaled into the box before the edit applies. With neutral
  // parameters the two mirrors cancel and only that placement remains.
  placement.picture = QTransform::fromTranslate(-pictureSize.width() / 2, -pictureSize.height() / 2) *
                      QTransform::fromScale(scale, scale) *
                      QTransform::fromTranslate(box.center().x(), box.center().y()) * upward * frameTransform(p, box) *
                      upward;
  return placement;
}

// The picture comes from the filled parameters, but the box and crop inBox returns for them are
// just the frame, so both are recomputed from the unfilled crop. In a frame of 100 by 100 at (0,
// 0), the stored crop (0, 0, 0.5, 0.5) gives scale 2, the box (0, -100, 200, 200) and a crop
// exactly on the frame.
CropRotatePlacement CropRotatePlacement::cropInFrame(const CropRotateModifier::Parameters& parameters,
                                                     const QSizeF& pictureSize, const QRectF& frame) {
  const CropRotateModifier::Parameters p = finiteParameters(parameters);
  CropRotatePlacement placement = inBox(filledParameters(p), pictureSize, frame, PictureFit::fit);
  const double scale = cropCoverScale(p.cropRect);
  const QRectF crop = screenCrop(QRectF(p.cropRect.x, p.cropRect.y, p.cropRect.width, p.cropRect.height));
  const QSizeF boxSize = frame.size() * scale;
  const QPointF boxCentre(frame.center().x() + boxSize.width() * (0.5 - crop.center().x()),
                          frame.center().y() + boxSize.height() * (0.5 - crop.center().y()));
  placement.box = QRectF(boxCentre - QPointF(boxSize.width() / 2, boxSize.height() / 2), boxSize);
  placement.crop =
      QRectF(placement.box.x() + crop.x() * boxSize.width(), placement.box.y() + crop.y() * boxSize.height(),
             crop.width() * boxSize.width(), crop.height() * boxSize.height());
  return placement;
}

}  // namespace vorn
