/*
 * Checks how a picture is placed in a frame of another shape, and how fade progress is eased. The
 * conform tests compare the extent that conformImage returns with rectangles worked out by hand,
 * and one also renders the result to see which pixels are really covered. They take in pictures
 * whose rectangle does not start at the origin and ones with no area. The fade test runs a table
 * of curve names and positions, including out-of-range ones.
 */
#include "render/export/FadeEasing.h"
#include "render/preview/PreviewEngine.h"

#include "platform/image/ImageContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

// Opaque white all over, so after rendering, alpha alone tells the picture from the empty frame
// around it.
Image solid(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(Qt::white);
  return Image::fromQImage(image);
}

// The picture's opaque area inside the frame, as rendered.
ImageRect opaqueArea(const ImageContext& context, const Image& image, const QSizeF& frame) {
  const PixelBuffer pixels = context.render(image, {0, 0, frame.width(), frame.height()});
  // The bounds start inside out, so the first opaque pixel sets all four. The upper ones are kept
  // one past the last pixel, which makes the differences below widths and heights.
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int y = pixels.rect().y; y < pixels.rect().maxY(); ++y) {
    for (int x = pixels.rect().x; x < pixels.rect().maxX(); ++x) {
      if (pixels.pixelAt(x, y)[3] > 0.99f) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
      }
    }
  }
  // With no opaque pixel the bounds are still inside out, and subtracting them would overflow an
  // int.
  if (x1 < x0) return ImageRect::null();
  return {double(x0), double(y0), double(x1 - x0), double(y1 - y0)};
}

TEST(PreviewEngineConformTest, FitFillAndStretchPlaceTheImageCentred) {
  const QSizeF portrait(108, 192);
  const Image landscape = solid(192, 108);
  struct Case {
    SpatialConformMode mode;
    ImageRect extent;
  } cases[] = {
      {SpatialConformMode::fit, {0, 65.625, 108, 60.75}},  // scale 0.5625, bands above and below
      {SpatialConformMode::fill, {0, 0, 108, 192}},        // scale 1.777..., sides cut
      {SpatialConformMode::stretch, {0, 0, 108, 192}},
  };
  ImageContext context(2);
  for (const Case& c : cases) {
    const Image conformed = PreviewEngine::conformImage(landscape, c.mode, portrait);
    const ImageRect extent = conformed.extent();
    EXPECT_NEAR(extent.minX(), c.extent.minX(), 1e-9);
    EXPECT_NEAR(extent.minY(), c.extent.minY(), 1e-9);
    EXPECT_NEAR(extent.width, c.extent.width, 1e-9);
    EXPECT_NEAR(extent.height, c.extent.height, 1e-9);
  }
  // Fit leaves transparent bands; the picture itself fills the middle rows.
  const ImageRect fitted =
      opaqueArea(context, PreviewEngine::conformImage(landscape, SpatialConformMode::fit, portrait), portrait);
  // The extent runs from 65.625 to 126.375, so rows 65 and 126 are only partly covered and miss
  // the 0.99 alpha threshold. Rows 66 to 125 remain, 60 in all.
  EXPECT_EQ(fitted, (ImageRect{0, 66, 108, 60}));
}

TEST(PreviewEngineConformTest, AnOffsetImageIsCentredOnItsOwnRectangle) {
  // The crop is 200 × 100 with its corner at (100, 50). Fitting it into 400 × 400 doubles it to
  // 400 × 200, leaving 100 above and below; a corner left in the sum would push it off centre.
  const Image cropped = solid(400, 300).cropped({100, 50, 200, 100});
  const Image conformed = PreviewEngine::conformImage(cropped, SpatialConformMode::fit, QSizeF(400, 400));
  const ImageRect extent = conformed.extent();
  EXPECT_NEAR(extent.minX(), 0, 1e-9);
  EXPECT_NEAR(extent.minY(), 100, 1e-9);
  EXPECT_NEAR(extent.maxX(), 400, 1e-9);
  EXPECT_NEAR(extent.maxY(), 300, 1e-9);

  // Never beyond the frame.
  const Image huge = PreviewEngine::conformImage(solid(10, 10), SpatialConformMode::fill, QSizeF(64, 36));
  // Filling scales the square by 6.4 to 64 × 64, which overhangs the 36 rows by 14 at each end
  // until it is cut.
  EXPECT_EQ(huge.extent(), (ImageRect{0, 0, 64, 36}));
}

TEST(PreviewEngineConformTest, AnImageWithoutAreaComesBackClamped) {
  EXPECT_TRUE(PreviewEngine::conformImage(Image(), SpatialConformMode::fit, QSizeF(10, 10)).isEmpty());
  // A crop of zero height has a width but no area, and a scale taken from its height would divide
  // by zero.
  const Image line = solid(10, 10).cropped({0, 0, 10, 0});
  EXPECT_TRUE(PreviewEngine::conformImage(line, SpatialConformMode::fill, QSizeF(10, 10)).isEmpty());
}

TEST(FadeEasingTest, CurvesAndClamping) {
  struct Case {
    const char* curve;
    double x;
    double expected;
  } cases[] = {
      {"easeIn", 0.5, 0.25},       {"easeOut", 0.5, 0.75},      {"easeInOut", 0.25, 0.0625}, {"easeInOut", 0.5, 0.5},
      {"easeInOut", 0.75, 0.9375}, {"linear", 0.3, 0.3},        {"whatever", 0.3, 0.3},      {"easeIn", -1, 0},
      {"easeOut", 2, 1},           {"easeIn", std::nan(""), 0},
  };
  // An unknown curve name gives the linear value. Positions outside 0 to 1 end at the nearer
  // limit, and NaN, which an ordinary clamp would let through, gives 0.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(easedFadeProgress(c.x, QString::fromLatin1(c.curve)), c.expected) << c.curve << " " << c.x;
  }
}

}  // namespace
}  // namespace vorn
