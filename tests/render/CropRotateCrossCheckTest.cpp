/*
 * Puts one four-colour picture through both the export kernel and the canvas layer for several
 * crop, turn, flip, offset and zoom settings, and checks that the two show the same colours. The
 * kernel's images count rows from the bottom and Qt's from the top, so one colour function feeds
 * both pictures and the rows are converted where the two meet. The comparison runs over a grid of
 * sample points inside the crop frame.
 */
#include "ImageTestSupport.h"
#include "modifiers/visual/CropRotateCanvasLayer.h"
#include "render/kernels/VideoModifierKernels.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::Rgba;

// Four quadrants as seen on screen (y down): red top left, green top right, blue bottom left, yellow bottom right.
Rgba quadrantColour(int x, int yDown, int width, int height) {
  const bool right = x >= width / 2, bottom = yDown >= height / 2;
  if (!bottom) return right ? Rgba{0, 1, 0, 1} : Rgba{1, 0, 0, 1};
  return right ? Rgba{1, 1, 0, 1} : Rgba{0, 0, 1, 1};
}

// Width and height differ so that swapped axes show, and the crops used below fall on whole
// pixels: 0.125 of 96 is 12 and 0.25 of 64 is 16.
constexpr int kPictureWidth = 96;
constexpr int kPictureHeight = 64;

QImage quadrantQImage() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      const Rgba c = quadrantColour(x, y, kPictureWidth, kPictureHeight);
      image.setPixelColor(x, y, QColor::fromRgbF(c[0], c[1], c[2], c[3]));
    }
  return image;
}

Image quadrantKernelImage() {
  // Row 0 is the bottom row here: yUp 0 becomes yDown 63, which is blue and yellow.
  return test::makeImage(kPictureWidth, kPictureHeight, [](int x, int yUp) {
    return quadrantColour(x, kPictureHeight - 1 - yUp, kPictureWidth, kPictureHeight);
  });
}

// 0.08 is about 20 steps of an 8-bit channel: room for rounding and blending, yet far below the
// full 0 to 1 step that separates the quadrant colours.
bool close(const Rgba& a, const Rgba& b) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(a[c] - b[c]) > 0.08f) return false;
  return true;
}

// The kernel's output is the reference; sample points whose neighbourhood there is not one flat colour sit on
// an edge, where resampling legitimately differs, and are left out.
TEST(CropRotateCrossCheckTest, CanvasLayerShowsWhatTheKernelExports) {
  const struct {
    const char* name;
    std::initializer_list<std::pair<const char*, ModifierValue>> values;
  } cases[] = {
      {"off-centre crop", {{"cropRect", ModifierValue::makeRect({0.125, 0.25, 0.5, 0.5})}}},
      {"one quarter turn", {{"orientationSteps", ModifierValue::makeInt(1)}}},
      {"flip with a turn",
       {{"orientationSteps", ModifierValue::makeInt(1)}, {"flipHorizontal", ModifierValue::makeBool(true)}}},
      {"vertical offset", {{"offset", ModifierValue::makePoint({0, 0.25})}}},
      {"straightened", {{"rotationDegrees", ModifierValue::makeDouble(10)}}},
      {"zoom 2 off centre",
       {{"zoom", ModifierValue::makeDouble(2)}, {"cropRect", ModifierValue::makeRect({0.5, 0, 0.5, 0.5})}}},
  };
  const QImage picture = quadrantQImage();
  const Image kernelPicture = quadrantKernelImage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier;
    modifier.kindID = QStringLiteral("image.croprotate");
    for (const auto& [key, value] : c.values) modifier.parameters.setValue(QString::fromLatin1(key), value);

    VideoModifierKernelContext context;
    context.image = kernelPicture;
    context.renderSize = QSizeF(kPictureWidth, kPictureHeight);
    const Image exported = CropRotateKernel().apply(modifier, context);
    // The frame the crop asks for; the output's own extent can be smaller where the moved picture left it empty.
    const CodableRect stored =
        modifier.parameters.value("cropRect").value_or(ModifierValue::makeRect({0, 0, 1, 1})).rectValue().value();
    const ImageRect crop{stored.x * kPictureWidth, stored.y * kPictureHeight, stored.width * kPictureWidth,
                         stored.height * kPictureHeight};
    const int width = int(std::lround(crop.width)), height = int(std::lround(crop.height));
    ASSERT_GT(width, 8);
    ASSERT_GT(height, 8);
    const PixelBuffer reference = test::renderPixels(exported, crop);
    ASSERT_FALSE(exported.isEmpty());

    QImage drawn(width, height, QImage::Format_ARGB32_Premultiplied);
    // Pixels the layer leaves unpainted stay at alpha 0, so they can match the empty parts of the
    // kernel's render.
    drawn.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixels are read back.
      QPainter painter(&drawn);
      CropRotateCanvasLayer(picture, QStringLiteral("Quadrants"), modifier).paint(painter, QRectF(0, 0, width, height));
    }

    int compared = 0;
    // Samples sit on the inner eighths of the frame. With the quadrants centred in 96 by 64,
    // column 4 is x = 48, right on a colour edge; that column and row 4 cost 13 of the 49 points
    // and leave 36.
    for (int sy = 1; sy < 8; ++sy)
      for (int sx = 1; sx < 8; ++sx) {
        const int x = sx * width / 8, yDown = sy * height / 8;
        // The crop's y counts from the bottom. For the off-centre crop at (12, 16), 48 by 32, the
        // first sample (6, 4) reads the reference at (18, 43).
        const int refX = int(crop.x) + x, refY = int(crop.y) + height - 1 - yDown;
        const Rgba expected = test::pixel(reference, refX, refY);
        bool flat = true;
        for (int dy = -2; dy <= 2 && flat; ++dy)
          for (int dx = -2; dx <= 2 && flat; ++dx) flat = close(test::pixel(reference, refX + dx, refY + dy), expected);
        if (!flat) continue;
        const QColor got = drawn.pixelColor(x, yDown);
        // pixelColor gives straight colour, so alpha is multiplied back in before comparing with
        // the premultiplied reference.
        const Rgba actual{float(got.redF() * got.alphaF()), float(got.greenF() * got.alphaF()),
                          float(got.blueF() * got.alphaF()), float(got.alphaF())};
        EXPECT_TRUE(close(actual, expected))
            << "at (" << x << ", " << yDown << ") layer " << actual[0] << "," << actual[1] << "," << actual[2] << ","
            << actual[3] << " kernel " << expected[0] << "," << expected[1] << "," << expected[2] << "," << expected[3];
        ++compared;
      }
    // Most sample points lie inside a quadrant; a handful on its edges are skipped.
    EXPECT_GE(compared, 30);
  }
}

}  // namespace
}  // namespace vorn
