/*
 * Builds image recipes from small QImages, renders them through an ImageContext and compares
 * single pixels with values worked out by hand. An Image describes work to be done; pixels appear
 * when render() or createQImage() is asked for a region, and the render statistics then show how
 * far steps were merged. The usual source encodes each pixel's own coordinates in its colour, so a
 * rendered pixel tells which source pixel it came from. Buffers hold premultiplied floats and are
 * addressed in image space with y up, while QImage lines run from the top down.
 */
#include "platform/image/ImageContext.h"
#include "platform/image/ImageNode.h"

#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vorn {
namespace {

// A QImage whose pixel (x, y) in image space (y up) has red = x, green = y (in 1/255 steps), blue
// 10 and full alpha, so every pixel says where it came from.
QImage coordinateImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int line = 0; line < height; ++line) {
    uchar* p = image.scanLine(line);
    const int y = height - 1 - line;
    for (int x = 0; x < width; ++x) {
      // One byte holds a coordinate up to 255, so images made here must stay within 256 pixels a
      // side to keep their coordinates distinct.
      p[x * 4 + 0] = uchar(x);
      p[x * 4 + 1] = uchar(y);
      p[x * 4 + 2] = 10;
      p[x * 4 + 3] = 255;
    }
  }
  return image;
}

// Takes image-space coordinates, negative ones included, not offsets from the buffer's corner;
// they must lie inside buffer.rect(). The four floats are copied out, so the result stays valid
// when the buffer is a temporary, and two pixels can be compared in one step.
std::array<float, 4> at(const PixelBuffer& buffer, int x, int y) {
  const float* p = buffer.pixelAt(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Coordinates carried in red and green, back in pixel units.
std::pair<float, float> sourceOf(const PixelBuffer& buffer, int x, int y) {
  // Gives true coordinates just where alpha is 1: the stored colour is premultiplied, so a
  // half-transparent pixel would report half its coordinate.
  const auto p = at(buffer, x, y);
  // Rounded to a thousandth so that whole coordinates compare exactly.
  return {std::round(p[0] * 255000.0f) / 1000.0f, std::round(p[1] * 255000.0f) / 1000.0f};
}

// Compares bit for bit, without a tolerance. The rectangles are checked first because the loops
// walk a's rectangle and read b at the same places. A failed ASSERT leaves this helper but not the
// test that called it.
void expectSameBuffers(const PixelBuffer& a, const PixelBuffer& b) {
  ASSERT_EQ(a.rect(), b.rect());
  for (int y = a.rect().y; y < a.rect().maxY(); ++y) {
    for (int x = a.rect().x; x < a.rect().maxX(); ++x) {
      ASSERT_EQ(at(a, x, y), at(b, x, y)) << "at " << x << "," << y;
    }
  }
}

class ImageTest : public ::testing::Test {
 protected:
  // The argument is the number of threads. With four of them the tests also cover work that is
  // split between threads; googletest builds a new fixture, and so a new context, for each test.
  ImageContext context{4};
};

TEST_F(ImageTest, SourcesOfEveryDepthKeepTheirPixelsAndOrientation) {
  QImage base = coordinateImage(5, 3);
  base.setPixelColor(0, 0, QColor(255, 0, 0, 128));  // top-left, straight alpha in the QImage
  for (QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_RGBA64, QImage::Format_RGBA32FPx4,
                                QImage::Format_RGBA32FPx4_Premultiplied, QImage::Format_RGBA16FPx4,
                                QImage::Format_RGBA16FPx4_Premultiplied}) {
    SCOPED_TRACE(int(format));
    const Image image = Image::fromQImage(base.convertToFormat(format));
    EXPECT_EQ(image.extent(), (ImageRect{0, 0, 5, 3}));
    const PixelBuffer pixels = context.render(image, image.extent());
    // Image space is y up: the QImage's top-left pixel is at (0, 2), premultiplied.
    const auto topLeft = at(pixels, 0, 2);
    // Red 255 at alpha 128 is stored as 1.0 * 128 / 255, about 0.502. The margin of 0.002 is just
    // over half an 8-bit step, which leaves room for formats that round.
    EXPECT_NEAR(topLeft[0], 128 / 255.0, 2e-3);
    EXPECT_NEAR(topLeft[3], 128 / 255.0, 2e-3);
    EXPECT_NEAR(sourceOf(pixels, 4, 0).first, 4, 0.02);
    EXPECT_NEAR(sourceOf(pixels, 3, 1).second, 1, 0.02);

    // The way back has to turn the lines over again. Pixel (4, 2) of the QImage is the bottom
    // right, (4, 0) in image space. Both pixels compared are opaque, so premultiplying and
    // dividing again costs them no precision.
    const QImage back = context.createQImage(image, image.extent(), QImage::Format_RGBA8888);
    EXPECT_EQ(back.size(), QSize(5, 3));
    EXPECT_EQ(back.pixelColor(4, 2), base.pixelColor(4, 2));
    EXPECT_EQ(back.pixelColor(1, 0), base.pixelColor(1, 0));
  }
  EXPECT_TRUE(Image::fromQImage(QImage()).isEmpty());
}

TEST_F(ImageTest, TransformsMoveAndResamplePixels) {
  const Image image = Image::fromQImage(coordinateImage(4, 4));

  const Image moved = image.transformed(AffineTransform::translation(10, -3));
  EXPECT_EQ(moved.extent(), (ImageRect{10, -3, 4, 4}));
  const PixelBuffer m = context.render(moved, moved.extent());
  // Pixel (12, -2) minus the move (10, -3) is source pixel (2, 1).
  EXPECT_EQ(sourceOf(m, 12, -2), std::make_pair(2.0f, 1.0f));

  // A quarter turn counter-clockwise about the origin: (x, y) goes to (-y, x).
  const Image turned = image.transformed(AffineTransform::rotation(M_PI / 2));
  const PixelBuffer t = context.render(turned, turned.extent());
  EXPECT_EQ(t.rect(), (PixelRect{-4, 0, 4, 4}));
  for (auto [x, y] : {std::pair{0, 0}, std::pair{3, 1}, std::pair{2, 3}}) {
    // Source pixel (x, y) has its centre at (x + 0.5, y + 0.5) and lands at (-y - 0.5, x + 0.5).
    const auto [sx, sy] = sourceOf(t, -y - 1, x);
    EXPECT_NEAR(sx, x, 1e-3);
    EXPECT_NEAR(sy, y, 1e-3);
  }

  // Doubling: output centres fall a quarter pixel from the source centres, so values blend 3:1.
  const Image doubled = image.transformed(AffineTransform::scale(2, 2));
  const PixelBuffer d = context.render(doubled, doubled.extent());
  EXPECT_EQ(d.rect(), (PixelRect{0, 0, 8, 8}));
  EXPECT_NEAR(sourceOf(d, 3, 4).first, 1.25, 1e-3);  // centre 3.5 -> source 1.75 -> between 1 and 2
  // Centre 4.5 maps back to 2.25, three quarters of the way from the centre of pixel 1 (at 1.5) to
  // that of pixel 2 (at 2.5), so the value is 1.75.
  EXPECT_NEAR(sourceOf(d, 4, 4).first, 1.75, 1e-3);
  // Centre 0.5 maps back to 0.25, a quarter pixel outside the first source centre. The source
  // weighs 0.75 on each axis, and 0.75 * 0.75 = 0.5625.
  EXPECT_NEAR(at(d, 0, 0)[3], 0.5625, 1e-6);  // the corner blends with the transparent outside
  EXPECT_NEAR(at(d, 4, 4)[3], 1.0, 1e-6);
}

TEST_F(ImageTest, ConsecutiveTransformsAreOneWarpWithTheCombinedMatrix) {
  const Image image = Image::fromQImage(coordinateImage(16, 9));
  const AffineTransform first = AffineTransform::scale(0.75, 1.5);
  const AffineTransform second = AffineTransform::rotation(0.3);
  const AffineTransform third = AffineTransform::translation(2.25, -1.5);
  const Image chained = image.transformed(first).transformed(second).transformed(third);
  const Image single = image.transformed(first.concatenating(second).concatenating(third));

  ImageRenderStats stats;
  // One warp means the three matrices were multiplied before sampling. Resampling three times
  // would blur the picture and could not match the single transform bit for bit.
  const PixelBuffer a = context.render(chained, chained.extent(), &stats);
  EXPECT_EQ(stats.warps, 1);
  // The chained extent is a bounding box of bounding boxes, so compare over the single's extent.
  const PixelBuffer b = context.render(single, chained.extent());
  expectSameBuffers(a, b);

  // Whole-pixel moves copy pixels instead of resampling them.
  const Image shifted =
      image.transformed(AffineTransform::translation(3, 0)).transformed(AffineTransform::translation(0, 2));
  const PixelBuffer s = context.render(shifted, shifted.extent());
  // The two moves add up to (3, 2), so that pixel must equal source pixel (0, 0) exactly, with no
  // blending.
  EXPECT_EQ(at(s, 3, 2), at(context.render(image, image.extent()), 0, 0));
}

TEST_F(ImageTest, CropsKeepPixelsWhoseCentresLieInside) {
  const Image image = Image::fromQImage(coordinateImage(6, 6));
  const Image cropped = image.cropped({1, 2, 3, 2});
  EXPECT_EQ(cropped.extent(), (ImageRect{1, 2, 3, 2}));
  // The region is larger than the crop, so the buffer also has pixels outside it, which must read
  // as transparent. The crop covers x 1 to 4 and y 2 to 4 with the upper edges excluded: (4, 2)
  // and (1, 4) are already outside.
  const PixelBuffer c = context.render(cropped, {0, 0, 6, 6});
  EXPECT_EQ(at(c, 0, 2)[3], 0.0f);
  EXPECT_EQ(at(c, 4, 2)[3], 0.0f);
  EXPECT_EQ(at(c, 1, 4)[3], 0.0f);
  EXPECT_EQ(sourceOf(c, 3, 3), std::make_pair(3.0f, 3.0f));

  // A fractional edge keeps the pixel whose centre (2.5) lies below 2.6.
  const PixelBuffer f = context.render(image.cropped({0, 0, 2.6, 1}), {0, 0, 4, 1});
  EXPECT_EQ(at(f, 2, 0)[3], 1.0f);
  EXPECT_EQ(at(f, 3, 0)[3], 0.0f);

  EXPECT_TRUE(image.cropped({10, 10, 2, 2}).isEmpty());
  // A crop that cuts nothing away returns the same recipe, so needless crops don't lengthen the
  // chain.
  EXPECT_TRUE(image.cropped({-5, -5, 20, 20}).isSameRecipe(image));
}

TEST_F(ImageTest, ClampToExtentRepeatsTheEdges) {
  const Image image = Image::fromQImage(coordinateImage(3, 2));
  const Image clamped = image.clampedToExtent();
  EXPECT_TRUE(clamped.extent().isInfinite());
  const PixelBuffer p = context.render(clamped, {-2, -2, 7, 6});
  EXPECT_EQ(sourceOf(p, -2, -2), std::make_pair(0.0f, 0.0f));
  // Each axis is clamped on its own: (4, 3) lies past both edges and takes the corner (2, 1),
  // while (1, -2) below keeps its x and takes y = 0.
  EXPECT_EQ(sourceOf(p, 4, 3), std::make_pair(2.0f, 1.0f));
  EXPECT_EQ(sourceOf(p, 1, -2), std::make_pair(1.0f, 0.0f));
  EXPECT_EQ(at(p, 4, 3)[3], 1.0f);
  // Clamped and then cropped back, the image has no soft edge after scaling.
  const Image scaled = clamped.transformed(AffineTransform::scale(2, 2)).cropped({0, 0, 6, 4});
  // Without the clamp this corner would have an alpha of 0.5625, as it would blend with the
  // transparent surroundings. The clamp has to come before the scaling and the crop after it.
  EXPECT_EQ(at(context.render(scaled, scaled.extent()), 0, 0)[3], 1.0f);
  EXPECT_TRUE(clamped.clampedToExtent().isSameRecipe(clamped));
}

TEST_F(ImageTest, PixelOperationsRunInOnePassInOrderWithCoordinates) {
  const Image image = Image::fromQImage(coordinateImage(40, 30));
  auto add = [](float amount) {
    return PixelOperation{QStringLiteral("add"), PixelOperation::AlphaMode::premultiplied,
                          [amount](const PixelSpan& s) {
                            for (int i = 0; i < s.count; ++i) s.rgba[i * 4 + 2] += amount;
                          }};
  };
  auto doubleIt =
      PixelOperation{QStringLiteral("double"), PixelOperation::AlphaMode::premultiplied, [](const PixelSpan& s) {
                       for (int i = 0; i < s.count; ++i) s.rgba[i * 4 + 2] *= 2;
                     }};
  auto stampX =
      PixelOperation{QStringLiteral("stamp"), PixelOperation::AlphaMode::premultiplied, [](const PixelSpan& s) {
                       // A span is a piece of one row: s.x and s.y place its first pixel in image
                       // space and i counts from there. Using s.x + i keeps the stamp right
                       // however a row is divided into spans.
                       for (int i = 0; i < s.count; ++i) s.rgba[i * 4 + 0] = float(s.x + i + 1000 * s.y);
                     }};
  const Image chain = image.applyingPixelOperation(add(1))
                          .applyingPixelOperation(doubleIt)
                          .applyingPixelOperation(add(0.5f))
                          .applyingPixelOperation(doubleIt)
                          .applyingPixelOperation(stampX);
  ImageRenderStats stats;
  const PixelBuffer p = context.render(chain, chain.extent(), &stats);
  EXPECT_EQ(stats.pixelPasses, 1);
  EXPECT_EQ(stats.nodesRendered, 2);  // the run of operations and the source it reads
  const float blue = 10 / 255.0f;
  // Adding and doubling don't commute, so this value proves the order. The blue also goes far
  // above 1 on the way, which shows that nothing is clamped between operations.
  EXPECT_FLOAT_EQ(at(p, 7, 5)[2], ((blue + 1) * 2 + 0.5f) * 2);
  // x + 1000 * y at (7, 5) is 5007, a whole number that a float holds exactly.
  EXPECT_EQ(at(p, 7, 5)[0], 7 + 5000);
  EXPECT_EQ(chain.extent(), image.extent());
}

TEST_F(ImageTest, StraightAlphaOperationsSeeUnpremultipliedColour) {
  QImage half(1, 1, QImage::Format_RGBA8888);
  half.setPixelColor(0, 0, QColor(200, 100, 50, 128));
  // Captured by reference and written from inside the operation. The image is a single pixel, so
  // there is one value to record, and it is read after render() has returned.
  float seen = 0;
  const Image image = Image::fromQImage(half).applyingPixelOperation(
      {QStringLiteral("read"), PixelOperation::AlphaMode::unpremultiplied, [&seen](const PixelSpan& s) {
         seen = s.rgba[0];
         s.rgba[0] = 1.0f;  // full red in straight form
       }});
  const PixelBuffer p = context.render(image, image.extent());
  // 200 at alpha 128 is stored as 100 of 255; dividing by the alpha gives 100 / 128 = 0.781
  // instead of 0.784, hence the wider margin.
  EXPECT_NEAR(seen, 200 / 255.0, 0.01);            // after a trip through 8-bit premultiplied
  EXPECT_NEAR(at(p, 0, 0)[0], 128 / 255.0, 1e-4);  // premultiplied again afterwards
}

TEST_F(ImageTest, SourceOverBlendsPremultipliedAndUnitesExtents) {
  QImage redHalf(2, 2, QImage::Format_RGBA8888);
  redHalf.fill(QColor(255, 0, 0, 128));
  const Image front = Image::fromQImage(redHalf).transformed(AffineTransform::translation(1, 1));
  // The crop limits the plain colour to 2 by 2 pixels; the united extent then runs from (0, 0) to
  // (3, 3).
  const Image back = Image::constantColor(0, 0, 1, 1).cropped({0, 0, 2, 2});
  const Image over = front.compositedOver(back);
  EXPECT_EQ(over.extent(), (ImageRect{0, 0, 3, 3}));
  const PixelBuffer p = context.render(over, over.extent());
  const float a = 128 / 255.0f;
  EXPECT_NEAR(at(p, 1, 1)[0], a, 1e-6);
  // Source-over is front + back * (1 - front alpha). With alpha 128 / 255 the opaque blue behind
  // keeps 127 / 255, about 0.498, and the alphas add up to 1.
  EXPECT_NEAR(at(p, 1, 1)[2], 1 - a, 1e-6);
  EXPECT_NEAR(at(p, 1, 1)[3], 1, 1e-6);
  EXPECT_EQ(at(p, 0, 0), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_NEAR(at(p, 2, 2)[3], a, 1e-6);
  // This pixel belongs to the united extent but to neither picture, so it stays transparent.
  EXPECT_EQ(at(p, 0, 2)[3], 0.0f);
}

// A quarter turn cut back to its frame, drawn over a region reaching past it on every side (the rows of the
// clearing and copying are shared among threads): the picture's own pixels where it lies, transparent around.
TEST_F(ImageTest, APictureDrawnPastItsExtentIsTransparentAroundItsOwnPixels) {
  // Turns about the centre (30, 20) of the 60 by 40 frame: (x, y) goes to (50 - y, x - 10). The
  // picture then covers x 10 to 50 and y -10 to 50, and the crop cuts y back to 0 to 40.
  const AffineTransform turn = AffineTransform::translation(-30, -20)
                                   .concatenating(AffineTransform::rotation(M_PI / 2))
                                   .concatenating(AffineTransform::translation(30, 20));
  const Image recipe = Image::fromQImage(coordinateImage(60, 40)).transformed(turn).cropped({0, 0, 60, 40});
  const std::optional<PixelRect> own = PixelRect::covering(recipe.extent());
  ASSERT_TRUE(own);
  // About x 10...50 and y 0...40: the region below leaves room on every side.
  ASSERT_TRUE(own->x >= 9 && own->maxX() <= 51 && own->y == 0 && own->maxY() == 40) << own->x << " " << own->width;
  const PixelBuffer alone = context.render(recipe, own->toImageRect());
  ImageContext oneThread(1);
  // The same comparison with four threads and with one, so a mistake in sharing out the rows shows
  // apart from one in the drawing itself.
  for (ImageContext* drawing : {&context, &oneThread}) {
    const PixelBuffer wide = drawing->render(recipe, {-5, -7, 75, 60});
    for (int y = wide.rect().y; y < wide.rect().maxY(); ++y) {
      for (int x = wide.rect().x; x < wide.rect().maxX(); ++x) {
        const bool inside = x >= own->x && x < own->maxX() && y >= own->y && y < own->maxY();
        ASSERT_EQ(at(wide, x, y), inside ? at(alone, x, y) : (std::array<float, 4>{0, 0, 0, 0}))
            << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(ImageTest, RegionRenderEqualsCropOfTheFullRender) {
  const Image source = Image::fromQImage(coordinateImage(37, 23));
  const Image recipe =
      source.clampedToExtent()
          .transformed(AffineTransform::rotation(0.4).scaledBy(1.3, 0.8))
          .transformed(AffineTransform::translation(5.25, 2.5))
          .cropped({-10.5, -4, 50, 40})
          .applyingPixelOperation({QStringLiteral("tint"), PixelOperation::AlphaMode::unpremultiplied,
                                   [](const PixelSpan& s) {
                                     for (int i = 0; i < s.count; ++i) s.rgba[i * 4 + 1] *= 0.5f;
                                   }})
          .compositedOver(Image::fromQImage(coordinateImage(20, 20)).transformed(AffineTransform::scale(1.7, 1.7)));
  const PixelBuffer full = context.render(recipe, recipe.extent());
  // The fixed seed gives the same 25 regions on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 25; ++i) {
    const PixelRect& f = full.rect();
    const int x = f.x + int(random() % f.width), y = f.y + int(random() % f.height);
    // The width is drawn after x because it depends on it: at least 1 and at most what is left to
    // the right edge. With 50 columns and x at the 48th offset it is 1 or 2. The height follows y
    // likewise.
    const int w = 1 + int(random() % (f.maxX() - x)), h = 1 + int(random() % (f.maxY() - y));
    const PixelBuffer part = context.render(recipe, {double(x), double(y), double(w), double(h)});
    // Takes the part's rectangle and fills it from the full render, so both buffers cover the same
    // pixels. Equality here means that a pixel's value does not depend on the region it was
    // rendered with.
    PixelBuffer expected(part.rect());
    expected.copyFrom(full);
    expectSameBuffers(part, expected);
  }
  // Outside every extent there is nothing to draw.
  const PixelBuffer far = context.render(recipe, {1000, 1000, 3, 3});
  EXPECT_EQ(at(far, 1001, 1001), (std::array<float, 4>{0, 0, 0, 0}));
}

// A kernel added from outside the layer: a large generator that notes every region it is asked for.
class RecordingNode final : public ImageNode {
 public:
  // Mutable because render() is const. There is no lock, so the list relies on render() not
  // running on two threads at once, and on tests reading it after the context's render() has
  // returned.
  mutable std::vector<PixelRect> asked;
  ImageRect extent() const override { return {0, 0, 4000, 3000}; }
  void render(ImageRenderer&, PixelBuffer& out) const override {
    asked.push_back(out.rect());
    EXPECT_EQ(out.pixelAt(out.rect().x, out.rect().y)[3], 0.0f);  // custom nodes start from transparent
    out.pixelAt(out.rect().x, out.rect().y)[3] = 1.0f;
  }
};

TEST_F(ImageTest, NodesAreAskedOnlyForThePixelsNeeded) {
  auto node = std::make_shared<RecordingNode>();
  const Image generated(node);
  const Image recipe = generated.cropped({100, 200, 10, 5}).transformed(AffineTransform::translation(-100, -200));
  const PixelBuffer p = context.render(recipe, recipe.extent());
  ASSERT_EQ(node->asked.size(), 1u);
  // Moving the region (0, 0, 10, 5) back by (100, 200) gives exactly this rectangle. A whole-pixel
  // move needs no margin for blending.
  EXPECT_EQ(node->asked[0], (PixelRect{100, 200, 10, 5}));
  EXPECT_EQ(at(p, 0, 0)[3], 1.0f);

  // Scaled down by half, a region needs about twice its size of input, plus the bilinear margin.
  node->asked.clear();
  const Image half = generated.transformed(AffineTransform::scale(0.5, 0.5));
  context.render(half, {10, 10, 20, 20});
  ASSERT_EQ(node->asked.size(), 1u);
  // Pixels 10 to 30 at half scale come from 20 to 60 in the source; one more pixel on each side
  // gives 19 to 61, a width of 42.
  EXPECT_EQ(node->asked[0], (PixelRect{19, 19, 42, 42}));
}

TEST_F(ImageTest, RasterisingMapsNaNAndOutOfRangeValuesIntoRange) {
  QImage plain(2, 1, QImage::Format_RGBA8888);
  plain.fill(Qt::white);
  const Image broken = Image::fromQImage(plain).applyingPixelOperation(
      {QStringLiteral("break"), PixelOperation::AlphaMode::premultiplied, [](const PixelSpan& s) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         for (int i = 0; i < s.count; ++i) {
           float* p = s.rgba + i * 4;
           // Tests the image's x, not the index in the span, so the NaN lands in the left pixel
           // alone. The right one gets red above and green below the range and keeps blue and
           // alpha at 1.
           if (s.x + i == 0)
             p[0] = p[1] = p[2] = p[3] = nan;
           else
             p[0] = 3.0f, p[1] = -1.0f;
         }
       }});
  const QImage eight = context.createQImage(broken, broken.extent());
  EXPECT_EQ(eight.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_EQ(eight.pixel(0, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(eight.pixel(1, 0), qRgba(255, 0, 255, 255));
  const QImage floats = context.createQImage(broken, broken.extent(), QImage::Format_RGBA32FPx4_Premultiplied);
  EXPECT_EQ(reinterpret_cast<const float*>(floats.constScanLine(0))[0], 0.0f);
  // Index 4 is the red of the second pixel, at four floats a pixel. A float format keeps 3.0 where
  // the 8-bit one stops at 255; NaN becomes 0 in both.
  EXPECT_EQ(reinterpret_cast<const float*>(floats.constScanLine(0))[4], 3.0f);
  // An infinite region has no size in pixels, so the result is a null QImage.
  EXPECT_TRUE(context.createQImage(broken, ImageRect::infinite()).isNull());
  EXPECT_FALSE(context.createQImage(broken, broken.extent(), QImage::Format_ARGB32).isNull());
}

TEST_F(ImageTest, OneContextServesManyThreadsAtOnce) {
  const Image recipe = Image::fromQImage(coordinateImage(64, 48))
                           .transformed(AffineTransform::rotation(0.2))
                           .applyingPixelOperation({QStringLiteral("dim"), PixelOperation::AlphaMode::premultiplied,
                                                    [](const PixelSpan& s) {
                                                      for (int i = 0; i < s.count * 4; ++i) s.rgba[i] *= 0.9f;
                                                    }});
  const QImage reference = context.createQImage(recipe, recipe.extent());
  // Sixteen zeros whose number matters, not their values: each one starts a render.
  // blockingMapped() returns when all are done, so the lambda may capture locals by reference.
  QList<int> runs(16);
  const QList<QImage> images =
      QtConcurrent::blockingMapped(runs, [&](int) { return context.createQImage(recipe, recipe.extent()); });
  for (const QImage& image : images) EXPECT_EQ(image, reference);
}

}  // namespace
}  // namespace vorn
