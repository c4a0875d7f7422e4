#pragma once

#include "model/Modifier.h"
#include "modifiers/visual/CropRotateModifier.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace vorn {

// Where a crop-and-rotate picture lands on screen (points, y down). The stored parameters keep the render
// kernel's meaning (crop and offset measured with y up from the bottom edge; turns clockwise on screen for
// positive values; mirroring after the turn), so every view that draws them goes through this one conversion
// and shows what the export shows.
struct CropRotatePlacement {
  // How the decoded picture fills the box standing for the whole source frame.
  enum class PictureFit { fit, fill };

  // Maps the decoded picture's pixel coordinates (top-left origin, y down) onto the screen.
  QTransform picture;
  // The rectangle standing for the whole, untransformed source frame.
  QRectF box;
  // The crop rectangle on screen.
  QRectF crop;

  // Stored crop (y up, from the bottom) to screen units of the frame (y down, from the top), sides taken as
  // magnitudes as the kernel takes them; and back.
  static QRectF screenCrop(const QRectF& stored);
  static QRectF storedCrop(const QRectF& screen);
  // The pan as a screen offset in fractions of the frame (y down), and back.
  static QPointF screenOffset(const QPointF& stored);
  static QPointF storedOffset(const QPointF& screen);

  // Values that are not finite read as their neutral ones (zoom 1, no turn, no pan, the full crop), as the
  // kernel reads them.
  static CropRotateModifier::Parameters finiteParameters(const CropRotateModifier::Parameters& parameters);

  // The one geometry of the stored parameters, in the coordinates of the frame being drawn (y up, as image
  // extents are): the turn, mirror, zoom and pan about the centre of `extent`, and the crop rectangle on it.
  // The render kernel draws with these; the views below conjugate them onto the screen.
  static QTransform frameTransform(const CropRotateModifier::Parameters& parameters, const QRectF& extent);
  static QRectF frameCrop(const CropRotateModifier::Parameters& parameters, const QRectF& extent);

  // The parameters that keep the same part of the picture but let it fill the frame: the crop is enlarged
  // evenly until it covers the frame, its centre on the frame's centre (a side of 0.001 or less counts as
  // 0.001), and the frame itself becomes the crop. A canvas card and its export are drawn through these, so
  // neither leaves part of its frame outside the crop.
  static CropRotateModifier::Parameters filledParameters(const CropRotateModifier::Parameters& parameters);
  // `modifier` with its crop, zoom and pan rewritten as `filledParameters` gives them.
  static Modifier filledModifier(const Modifier& modifier);

  // The picture in `box`, which stands for the whole source frame (the crop preview's image rectangle).
  static CropRotatePlacement inBox(const CropRotateModifier::Parameters& parameters, const QSizeF& pictureSize,
                                   const QRectF& box, PictureFit pictureFit);
  // The picture as a card's export draws it in a frame like `frame` (a canvas card): the picture fitted to the
  // frame, then drawn through `filledParameters`. The box is the whole fitted frame at the scale at which the
  // crop covers `frame`.
  static CropRotatePlacement cropInFrame(const CropRotateModifier::Parameters& parameters, const QSizeF& pictureSize,
                                         const QRectF& frame);
};

}  // namespace vorn
