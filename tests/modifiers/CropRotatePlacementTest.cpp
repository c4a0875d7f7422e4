/*
 * Checks how stored crop settings become a transform that places a picture in a frame, and how the
 * canvas layer paints with those settings. Stored values measure y upwards from the bottom, while
 * screen values measure it downwards, so conversion between the two comes first. The placement
 * tests map known picture points through the transform; the layer test reads painted pixels to
 * confirm that nothing spills over the frame.
 */
#include "ModifierTestSupport.h"
#include "modifiers/visual/CropRotateCanvasLayer.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CropRotatePlacement.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Parameters = CropRotateModifier::Parameters;

void expectPoint(const QPointF& actual, const QPointF& expected, const char* what) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

TEST(CropRotatePlacementTest, StoredCropAndOffsetAreMeasuredFromTheBottom) {
  const QRectF screen = CropRotatePlacement::screenCrop(QRectF(0.1, 0.2, 0.3, 0.4));
  // Flipping the vertical axis gives y = 1 - 0.2 - 0.4 = 0.4, and the same step turns it back into
  // 0.2.
  EXPECT_NEAR(screen.y(), 0.4, 1e-12);
  // Negative sides count by their size and the origin stays put. The rectangle is not normalised,
  // which would move x from 0.1 to -0.2.
  EXPECT_EQ(CropRotatePlacement::screenCrop(QRectF(0.1, 0.2, -0.3, -0.4)), screen);
  const QRectF back = CropRotatePlacement::storedCrop(screen);
  EXPECT_NEAR(back.y(), 0.2, 1e-12);
  EXPECT_NEAR(back.x(), 0.1, 1e-12);
  EXPECT_EQ(CropRotatePlacement::screenOffset(QPointF(0.1, 0.25)), QPointF(0.1, -0.25));
  EXPECT_EQ(CropRotatePlacement::storedOffset(QPointF(0.1, -0.25)), QPointF(0.1, 0.25));
}

// Where the picture's corners and centre land in a 100 × 50 frame for a 200 × 100 picture.
TEST(CropRotatePlacementTest, CanvasPlacementOfThePictureCorners) {
  const QRectF frame(0, 0, 100, 50);
  const QSizeF picture(200, 100);
  const struct {
    const char* name;
    Parameters parameters;
    // Parameters is filled by position in the rows below: quarter turns come third, zoom fourth
    // and offset fifth, followed by the preset and the two flips. Reordering its fields would
    // silently change what these rows test.
    QPointF topLeft, bottomRight, centre;
  } cases[] = {
      {"full crop fills the frame", {}, {0, 0}, {100, 50}, {50, 25}},
      {"central half enlarged", {{0.25, 0.25, 0.5, 0.5}}, {-50, -25}, {150, 75}, {50, 25}},
      {"crop stored from the bottom", {{0, 0, 0.5, 0.5}}, {0, -50}, {200, 50}, {100, 0}},
      {"quarter turn is clockwise", {{0, 0, 1, 1}, 0, 1}, {75, -25}, {25, 75}, {50, 25}},
      {"negative steps turn the other way", {{0, 0, 1, 1}, 0, -1}, {25, 75}, {75, -25}, {50, 25}},
      {"flip after turning mirrors on screen",
       {{0, 0, 1, 1}, 0, 1, 1, {0, 0}, CropRotateGeometry::AspectPreset::free, true, false},
       {25, -25},
       {75, 75},
       {50, 25}},
      {"zoom 2 with a horizontal flip",
       {{0, 0, 1, 1}, 0, 0, 2, {0, 0}, CropRotateGeometry::AspectPreset::free, true, false},
       {150, -25},
       {-50, 75},
       {50, 25}},
      {"offset moves right and up", {{0, 0, 1, 1}, 0, 0, 1, {0.1, 0.2}}, {10, -10}, {110, 40}, {60, 15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the full crop the scale is 100 / 200 = 0.5. A quarter turn keeps that scale instead of
    // refitting, so the 100 × 50 picture reaches from y = -25 to 75. Offsets are fractions of the
    // frame: 0.2 × 50 moves the picture up by 10.
    const CropRotatePlacement placement = CropRotatePlacement::cropInFrame(c.parameters, picture, frame);
    expectPoint(placement.picture.map(QPointF(0, 0)), c.topLeft, "top left");
    expectPoint(placement.picture.map(QPointF(200, 100)), c.bottomRight, "bottom right");
    expectPoint(placement.picture.map(QPointF(100, 50)), c.centre, "centre");
  }
}

TEST(CropRotatePlacementTest, TinyCropsAndNonFiniteValuesStayDrawable) {
  const QRectF frame(0, 0, 100, 50);
  Parameters zeroWidth;
  zeroWidth.cropRect = {0.5, 0, 0, 1};
  const CropRotatePlacement tiny = CropRotatePlacement::cropInFrame(zeroWidth, QSizeF(200, 100), frame);
  // A zero crop width is treated as 0.001 for scaling, giving 100 / 0.001 = 100000. Using that
  // width for the pan as well would shift the crop's centre by 0.0005, or 50 units at this scale.
  EXPECT_NEAR(tiny.box.width(), 100000, 1e-6);
  // The pan keeps the stored width: the crop's centre (0.5) lands on the frame's centre.
  EXPECT_NEAR(tiny.box.center().x(), 50, 1e-6);

  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each non-finite entry falls back to its neutral value, so the result must equal that of
  // default parameters.
  Parameters broken;
  broken.zoom = nan;
  broken.rotationDegrees = inf;
  broken.offset = {inf, -inf};
  broken.cropRect = {nan, 0, inf, 1};
  const CropRotatePlacement drawn = CropRotatePlacement::cropInFrame(broken, QSizeF(200, 100), frame);
  const CropRotatePlacement neutral = CropRotatePlacement::cropInFrame(Parameters{}, QSizeF(200, 100), frame);
  EXPECT_EQ(drawn.picture, neutral.picture);
  EXPECT_EQ(drawn.box, neutral.box);
}

TEST(CropRotateCanvasLayerTest, DrawsOnlyInsideItsFrameWhateverTheModifierSays) {
  QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  Modifier modifier;
  // At zoom 3 the 20-unit picture becomes 60 units wide, which covers the whole frame even when
  // turned by 30 degrees. Without clipping it would also paint the outside points checked below.
  modifier.parameters.setValue("zoom", ModifierValue::makeDouble(3));
  modifier.parameters.setValue("rotationDegrees", ModifierValue::makeDouble(30));
  modifier.isEnabled = false;  // applied all the same: whether to use the layer is the card's choice
  const CropRotateCanvasLayer layer(picture, QStringLiteral("Card"), modifier);
  EXPECT_EQ(layer.label(), QStringLiteral("Card"));

  QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&target);
    layer.paint(painter, QRectF(10, 10, 20, 20));
  }
  // The frame covers pixels 10 through 29, so 29 is the last one inside and 30 the first one
  // outside.
  for (const QPoint inside : {QPoint(10, 10), QPoint(20, 20), QPoint(29, 29)})
    EXPECT_EQ(target.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();
  for (const QPoint outside : {QPoint(9, 20), QPoint(30, 20), QPoint(20, 9), QPoint(20, 30)})
    EXPECT_EQ(target.pixelColor(outside).alpha(), 0) << outside.x() << "," << outside.y();
}

}  // namespace
}  // namespace vorn
