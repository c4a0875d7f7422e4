// The optimized evaluation (bands, shortcuts, direct 8-bit copies, vector loops) held to the general
// evaluation, which draws every step over its whole region the plain way.

#include "platform/image/ImageContext.h"
#include "platform/image/ImageNode.h"
#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelLoops.h"
#include "platform/image/SourceImageNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

namespace vorn {
namespace {

// NaN never equals itself, so pixels that may hold it are compared through sameFloat. As a
// background it is a sharp probe: in front + back * (1 - alpha), NaN times 0 is still NaN, so a
// NaN background that was drawn at all would show even under an opaque pixel.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An 8-bit picture whose every pixel differs from its neighbours; `alpha` gives the alpha byte of
// image pixel (x, y), y up.
QImage pattern(int width, int height, const std::function<int(int x, int y)>& alpha,
               QImage::Format format = QImage::Format_RGBA8888) {
  // The loop writes four bytes a pixel in R, G, B, A order, so `format` has to be one of the
  // RGBA8888 or RGBX8888 layouts.
  QImage image(width, height, format);
  for (int line = 0; line < height; ++line) {
    uchar* p = image.scanLine(line);
    const int y = height - 1 - line;
    for (int x = 0; x < width; ++x) {
      const int a = alpha(x, y);
      const bool premultiplied = format == QImage::Format_RGBA8888_Premultiplied;
      // A premultiplied colour may not exceed its alpha, which the modulus by a + 1 ensures: with
      // a = 100 a value of 250 becomes 250 % 101 = 48, and with a = 0 each colour is 0. With a =
      // 255 it gives the same bytes as the straight formats.
      const auto colour = [&](int v) { return uchar(premultiplied ? v % (a + 1) : v % 256); };
      p[x * 4 + 0] = colour(x * 7 + y * 3);
      p[x * 4 + 1] = colour(x * 13 + y * 29 + 5);
      p[x * 4 + 2] = colour(x ^ (y * 11));
      p[x * 4 + 3] = uchar(a);
    }
  }
  return image;
}

Image opaqueSource(int width, int height) {
  // Each alpha byte is 255, but RGBA8888 does not say so. That the picture is opaque can be learnt
  // from its pixels alone, not from its recipe, which is why the cases below count it as not known
  // opaque.
  return Image::fromQImage(pattern(width, height, [](int, int) { return 255; }));
}

// The same pixels in the layout that says they are opaque (RGBX8888), which sources keep as they are.
Image knownOpaqueSource(int width, int height) {
  return Image::fromQImage(pattern(width, height, [](int, int) { return 255; }, QImage::Format_RGBX8888));
}

PixelOperation alphaScale(float factor) {
  // All four channels are scaled together, so the pixel stays validly premultiplied. The operation
  // does not declare that it keeps alpha, so even alphaScale(1.0f), which changes no value, counts
  // as a step that may make a pixel translucent.
  return {QStringLiteral("alpha"), PixelOperation::AlphaMode::premultiplied, [factor](const PixelSpan& s) {
            for (int i = 0; i < s.count * 4; ++i) s.rgba[i] *= factor;
          }};
}

Image overBlack(const Image& image, double width, double height) {
  // A constant colour is infinite; the crop gives the black, and with it the frame, an edge.
  // Inside that rectangle the result is opaque whatever the image's own alpha.
  return image.compositedOver(Image::constantColor(0, 0, 0, 1).cropped({0, 0, width, height}));
}

// A kernel from outside the layer: each pixel from its own input pixel, unknown to the renderer.
class InvertNode final : public ImageNode {
 public:
  // It overrides neither knownOpaque nor inputsReadInPlace, so the renderer is told nothing of how
  // the node reads its input or of whether its pixels are opaque.
  explicit InvertNode(Image input) : m_input(std::move(input)) {}
  ImageRect extent() const override { return m_input.extent(); }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    // The input is drawn over exactly the output's region, so row r and float i mean the same
    // pixel in both buffers. Each call of the lambda writes just the rows from begin up to end, so
    // the threads share no output row.
    const PixelBuffer in = renderer.render(m_input, out.rect());
    renderer.parallelRows(out.rect().height, [&](int begin, int end) {
      for (int r = begin; r < end; ++r) {
        for (int i = 0; i < out.rect().width * 4; i += 4) {
          const float* p = in.row(r) + i;
          float* o = out.row(r) + i;
          // This is inversion in premultiplied form: a colour k stored as a·k becomes a·(1 - k) =
          // a - a·k. With alpha 0.5 a stored 0.2 becomes 0.3, and the result still does not exceed
          // alpha.
          for (int c = 0; c < 3; ++c) o[c] = p[3] - p[c];
          o[3] = p[3];
        }
      }
    });
  }

 private:
  Image m_input;
};

struct Recipe {
  const char* name;
  // A function rather than an image, so that a recipe's pictures are made when its turn comes and
  // not all at once when the list is built.
  std::function<Image()> make;
  // The region asked for in pixels, y up. It need not match the image's extent: some recipes reach
  // past it on every side, and it may start at negative coordinates.
  ImageRect rect;
  // A step reached along two paths is drawn once for both by the optimized evaluation.
  bool sharesAStep = false;
};

std::vector<Recipe> recipes() {
  constexpr double W = 300, H = 200;
  const ImageRect frame{0, 0, W, H};
  // The result depends on the span's own position, so a band or a piece that passes a wrong x or y
  // to its spans shows up as a difference. At x = 20 red becomes 3/16, and at y = 4 green is
  // multiplied by 0.5 + 4/8 = 1.
  const auto stamp =
      PixelOperation{QStringLiteral("stamp"), PixelOperation::AlphaMode::unpremultiplied, [](const PixelSpan& s) {
                       for (int i = 0; i < s.count; ++i) {
                         s.rgba[i * 4 + 0] = float((s.x + i) % 17) / 16.0f;
                         s.rgba[i * 4 + 1] *= 0.5f + float(s.y % 5) / 8.0f;
                       }
                     }};
  return {
      {"plain opaque copy", [=] { return overBlack(opaqueSource(300, 200), W, H); }, frame},
      {"plain copy, transparent background",
       [=] { return opaqueSource(300, 200).compositedOver(Image::constantColor(0, 0, 0, 0).cropped(frame)); }, frame},
      {"opaque over opaque",
       [=] { return opaqueSource(300, 200).compositedOver(overBlack(opaqueSource(320, 210), W, H)); }, frame},
      {"known opaque source", [=] { return overBlack(knownOpaqueSource(300, 200), W, H); }, frame},
      {"known opaque over a known opaque background, moved",
       [=] {
         // Moved by (5, -2), the picture leaves the frame's first five columns and its top two
         // rows uncovered. The background has to be drawn there, although both pictures are known
         // to be opaque.
         return knownOpaqueSource(300, 200).transformed(AffineTransform::translation(5, -2)).compositedOver(
             overBlack(knownOpaqueSource(320, 210), W, H));
       },
       frame},
      {"translucent over opaque",
       [=] {
         return opaqueSource(300, 200)
             .applyingPixelOperation(alphaScale(0.5f))
             .compositedOver(overBlack(opaqueSource(300, 200), W, H));
       },
       frame},
      {"straight alpha source, translucent in some rows",
       [=] {
         // Just the rows y = 90 to 94 are translucent. A shortcut for opaque rows has to be
         // decided from the rows at hand; taking it for the whole picture would lose the blending
         // in those five.
         const Image image =
             Image::fromQImage(pattern(300, 200, [](int x, int y) { return y >= 90 && y < 95 ? (x * 5) % 256 : 255; }));
         return overBlack(image, W, H);
       },
       frame},
      {"premultiplied 8-bit source",
       [=] {
         // Where x + y is a multiple of 3 the alpha varies, elsewhere it is 255, so opaque and
         // translucent pixels alternate inside a single row and each group of pixels in a vector
         // loop is mixed.
         return overBlack(Image::fromQImage(pattern(
                              300, 200, [](int x, int y) { return (x + y) % 3 ? 255 : (x * y) % 256; },
                              QImage::Format_RGBA8888_Premultiplied)),
                          W, H);
       },
       frame},
      {"whole-pixel shift leaving edges uncovered",
       [=] { return overBlack(opaqueSource(300, 200).transformed(AffineTransform::translation(13, -7)), W, H); },
       frame},
      {"whole-pixel shift of a larger picture",
       [=] { return overBlack(opaqueSource(340, 240).transformed(AffineTransform::translation(-10, -25)), W, H); },
       frame},
      {"scale up to fit with a fractional offset",
       [=] {
         // The scale is applied before the shift, so the picture lies from 0.3 to 290.3 along x
         // and from 3.7 to 177.7 along y. All four edges fall between pixels and inside the frame,
         // where soft edges blend with the black.
         return overBlack(opaqueSource(100, 60)
                              .transformed(AffineTransform::translation(0.3, 3.7).scaledBy(2.9, 2.9))
                              .cropped(frame),
                          W, H);
       },
       frame},
      {"small picture scaled up six times, its rows resampled once for every band",
       [=] { return overBlack(opaqueSource(50, 34).transformed(AffineTransform::scale(6, 6)).cropped(frame), W, H); },
       frame},
      {"scale up turned upside down over part of the frame, narrower than the frame",
       [=] {
         // The negative y scale turns the picture over: its 30 rows become 171 and reach down from
         // 190.2 to 19.2, while x runs from 37.6 to 209.6. Resampled rows are therefore needed in
         // the reverse of their stored order.
         return overBlack(Image::fromQImage(pattern(40, 30, [](int x, int y) { return (x * 31 + y * 17) % 256; }))
                              .transformed(AffineTransform::translation(37.6, 190.2).scaledBy(4.3, -5.7)),
                          W, H);
       },
       frame},
      {"scale up along y and down along x, translucent",
       [=] {
         // Here 700 columns shrink to 287 while 20 rows grow to 176, so one axis skips samples
         // while the other repeats them in the same pass.
         return overBlack(opaqueSource(700, 20)
                              .applyingPixelOperation(alphaScale(0.6f))
                              .transformed(AffineTransform::translation(-3.5, 11.25).scaledBy(0.41, 8.8)),
                          W, H);
       },
       frame},
      {"scale down",
       [=] {
         return overBlack(opaqueSource(640, 400).transformed(AffineTransform::scale(0.45, 0.47)).cropped(frame), W, H);
       },
       frame},
      {"opaque picture fitted to the frame over another, whose edges show through its soft ones",
       [=] {
         return knownOpaqueSource(100, 50)
             .transformed(AffineTransform::scale(3, 4))
             .compositedOver(overBlack(knownOpaqueSource(60, 40).transformed(AffineTransform::scale(5, 5)), W, H));
       },
       frame},
      {"opaque picture scaled down and mirrored over part of the frame",
       [=] {
         // Mirrored by the negative x scale, the picture covers 30.5 to 250.5 along x and 10.25 to
         // 160.25 along y, with the black showing all round it.
         return overBlack(
             knownOpaqueSource(400, 300).transformed(AffineTransform::translation(250.5, 10.25).scaledBy(-0.55, 0.5)),
             W, H);
       },
       frame},
      {"opaque picture scaled with a fractional offset, cropped, under a translucent one",
       [=] {
         // The crop's edges, 10.5 to 260.5 and 20.2 to 170.2, lie inside the scaled picture. The
         // boundary therefore comes from a fractional crop of known opaque pixels and not from the
         // picture's own soft edge.
         const Image cropped = knownOpaqueSource(80, 60)
                                   .transformed(AffineTransform::translation(-7.3, 4.6).scaledBy(3.7, 3.1))
                                   .cropped({10.5, 20.2, 250, 150});
         return opaqueSource(90, 70)
             .applyingPixelOperation(alphaScale(0.5f))
             .transformed(AffineTransform::translation(100, 30))
             .compositedOver(overBlack(cropped, W, H));
       },
       frame},
      {"mirror with non-uniform scale",
       [=] {
         return overBlack(
             opaqueSource(200, 250).transformed(AffineTransform::translation(280.25, -5).scaledBy(-1.5, 0.8)), W, H);
       },
       frame},
      {"rotation under per-pixel steps",
       [=] {
         return overBlack(opaqueSource(300, 200)
                              .transformed(AffineTransform::rotation(0.2))
                              .applyingPixelOperation(alphaScale(0.8f))
                              .applyingPixelOperation(stamp),
                          W, H);
       },
       frame},
      {"quarter turn onto negative coordinates",
       [] {
         // The region for this recipe starts at (-70, -40), so a pixel's coordinates and its
         // offset in the buffer differ on both axes; mixing the two up would show here.
         return opaqueSource(120, 90)
             .transformed(AffineTransform::rotation(M_PI / 2))
             .transformed(AffineTransform::translation(40.5, -20));
       },
       {-70, -40, 130, 150}},
      {"rotation and scale of a float source, read where it lies",
       [=] {
         // The picture is converted to premultiplied floats with four channels a pixel. It is used
         // twice, turned and scaled, so both general warps read a float source.
         const QImage floats = pattern(300, 200, [](int x, int y) {
                                 return (x + 2 * y) % 256;
                               }).convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
         return overBlack(Image::fromQImage(floats)
                              .transformed(AffineTransform::rotation(M_PI / 2))
                              .transformed(AffineTransform::translation(250, -40))
                              .compositedOver(Image::fromQImage(floats).transformed(AffineTransform::scale(1.3, 0.7))),
                          W, H);
       },
       frame},
      {"fractional crop",
       [=] {
         return overBlack(opaqueSource(300, 200).cropped({12.3, 7.7, 200.5, 150.2}), W, H);
       },
       frame},
      {"per-pixel operations on a translucent source",
       [=] {
         const Image image = Image::fromQImage(pattern(300, 200, [](int x, int y) { return (x * 3 + y) % 256; }));
         return overBlack(image.applyingPixelOperation(stamp).applyingPixelOperation(alphaScale(0.9f)), W, H);
       },
       frame},
      {"empty image", [] { return Image::empty(); }, frame},
      {"infinite constant colour", [] { return Image::constantColor(0.2f, 0.4f, 0.6f, 0.8f); }, {-17, -3, 301, 203}},
      {"edges clamped, then scaled",
       [=] {
         // Scaled, the picture is 292 wide and 207 high, so the frame's last eight columns are
         // filled by the clamp's continued edge pixels. The black beneath is not cropped, which
         // leaves the whole image infinite though just the frame is asked for.
         return opaqueSource(40, 30)
             .clampedToExtent()
             .transformed(AffineTransform::scale(7.3, 6.9))
             .cropped(frame)
             .compositedOver(Image::constantColor(0, 0, 0, 1));
       },
       frame},
      {"float source with NaN and values out of range",
       [] {
         QImage q(97, 211, QImage::Format_RGBA32FPx4_Premultiplied);
         for (int line = 0; line < q.height(); ++line) {
           auto* p = reinterpret_cast<float*>(q.scanLine(line));
           for (int x = 0; x < q.width(); ++x) {
             // The seven values move by one with each pixel and channel and by three with each
             // line, so alpha takes every one of them as the colours do. 1e-40 is smaller than the
             // smallest normal float, and a loop that flushed such values to zero would be told
             // apart from one that keeps them.
             const float special[] = {kNaN, kInf, -kInf, -0.5f, 1.7f, 0.25f, 1e-40f};
             for (int c = 0; c < 4; ++c) p[x * 4 + c] = special[(x + line * 3 + c) % 7];
           }
         }
         return Image::fromQImage(q).compositedOver(
             Image::constantColor(0.1f, 0.2f, 0.3f, 0.5f).cropped({0, 0, 97, 211}));
       },
       {0, 0, 97, 211}},
      {"16-bit source",
       [=] {
         const QImage image =
             pattern(300, 200, [](int x, int) { return x % 256; }).convertToFormat(QImage::Format_RGBA64);
         return overBlack(Image::fromQImage(image), W, H);
       },
       frame},
      {"one pixel", [] { return overBlack(opaqueSource(1, 1), 1, 1); }, {0, 0, 1, 1}},
      {"odd narrow size over many rows", [] { return overBlack(opaqueSource(37, 501), 37, 501); }, {0, 0, 37, 501}},
      {"wider than a band", [] { return overBlack(opaqueSource(9001, 3), 9001, 3); }, {0, 0, 9001, 3}},
      {"region reaching past every extent",
       [] { return opaqueSource(50, 40).transformed(AffineTransform::translation(2, 3)); },
       {-31, -17, 120, 90}},
      {"custom kernel used twice",
       [=] {
         // Both uses below hold the same node, the second shifted by 3.5 pixels and so resampled.
         // The optimized evaluation can draw the node once for both, which the last field of this
         // recipe records.
         const Image inverted(
             std::make_shared<InvertNode>(opaqueSource(300, 200).applyingPixelOperation(alphaScale(0.7f))));
         return overBlack(inverted.compositedOver(inverted.transformed(AffineTransform::translation(3.5, 0))), W, H);
       },
       frame, true},
  };
}

// Two NaNs match whatever their bits, and 0 matches -0, since == holds between them. Comparing
// bytes would reject both pairs.
bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A failed ASSERT here returns from this helper and not from the test that called it, so the
// caller goes on to its next check. The rectangles are compared first because the loops index both
// buffers by a's size.
void expectSameBuffers(const PixelBuffer& a, const PixelBuffer& b) {
  ASSERT_EQ(a.rect(), b.rect());
  for (int r = 0; r < a.rect().height; ++r) {
    for (int i = 0; i < a.rect().width * 4; ++i) {
      ASSERT_TRUE(sameFloat(a.row(r)[i], b.row(r)[i]))
          << "pixel " << a.rect().x + i / 4 << "," << a.rect().y + r << " channel " << i % 4 << ": " << a.row(r)[i]
          << " vs " << b.row(r)[i];
    }
  }
}

void expectSameImages(const QImage& a, const QImage& b) {
  ASSERT_EQ(a.format(), b.format());
  ASSERT_EQ(a.size(), b.size());
  // Float pictures are compared value by value through sameFloat, as NaN and signed zero may
  // differ in their bytes. The integer formats have no such values and are compared as raw bytes.
  const bool floats = a.format() == QImage::Format_RGBA32FPx4_Premultiplied;
  for (int line = 0; line < a.height(); ++line) {
    if (floats) {
      const auto* p = reinterpret_cast<const float*>(a.constScanLine(line));
      const auto* q = reinterpret_cast<const float*>(b.constScanLine(line));
      for (int i = 0; i < a.width() * 4; ++i) ASSERT_TRUE(sameFloat(p[i], q[i])) << "line " << line << " at " << i;
    } else {
      // The bytes that hold pixels, without the padding a scan line may end with: 97 pixels of 32
      // bits make 388 bytes. The unused byte of RGB32 is part of the comparison, so both
      // evaluations have to fill it alike.
      const qsizetype bytes = qsizetype(a.width()) * a.depth() / 8;
      ASSERT_EQ(std::memcmp(a.constScanLine(line), b.constScanLine(line), std::size_t(bytes)), 0) << "line " << line;
    }
  }
}

class ImageEvaluationTest : public ::testing::Test {
 protected:
  // Both contexts get the same thread count, so the way of evaluating is what differs between
  // them. The fixture is built anew for each test, and no context is carried from one test to the
  // next.
  ImageContext optimized{4};
  ImageContext general{4, ImageContext::Evaluation::general};
};

TEST_F(ImageEvaluationTest, OptimizedEvaluationGivesTheGeneralPixels) {
  for (const Recipe& recipe : recipes()) {
    SCOPED_TRACE(recipe.name);
    // Both evaluations get this one image, so a difference between their results comes from the
    // drawing and not from how the recipe was built.
    const Image image = recipe.make();
    ImageRenderStats fastStats, plainStats;
    const PixelBuffer fast = optimized.render(image, recipe.rect, &fastStats);
    const PixelBuffer plain = general.render(image, recipe.rect, &plainStats);
    expectSameBuffers(fast, plain);
    // Steps are counted once per step, not once per band.
    if (recipe.sharesAStep) {
      // The general evaluation draws the shared step once for each path that reaches it. The count
      // of nodes therefore has to be strictly smaller here, and equality would mean that the
      // sharing was lost.
      EXPECT_LT(fastStats.nodesRendered, plainStats.nodesRendered);
    } else {
      EXPECT_EQ(fastStats.nodesRendered, plainStats.nodesRendered);
      EXPECT_EQ(fastStats.warps, plainStats.warps);
      EXPECT_EQ(fastStats.pixelPasses, plainStats.pixelPasses);
    }

    // The formats take the result out in different ways: 8-bit in two channel orders, 16-bit,
    // float, straight alpha and no alpha. Shortcuts that write a format's bytes directly are
    // exercised here and not by the float buffers above.
    for (QImage::Format format : {QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32_Premultiplied,
                                  QImage::Format_RGBA64_Premultiplied, QImage::Format_RGBA32FPx4_Premultiplied,
                                  QImage::Format_ARGB32, QImage::Format_RGB32}) {
      SCOPED_TRACE(int(format));
      expectSameImages(optimized.createQImage(image, recipe.rect, format),
                       general.createQImage(image, recipe.rect, format));
    }
  }
}

TEST_F(ImageEvaluationTest, OpaqueForegroundHidesABackgroundItCovers) {
  // Over an opaque foreground even a background of NaN changes nothing; a foreground that is
  // translucent anywhere in the band lets it through.
  const Image nan = Image::constantColor(kNaN, kNaN, kNaN, kNaN);
  const Image opaque = opaqueSource(64, 64);
  // This source's format does not tell that it is opaque, so the background can be left out just
  // because the pixels read turn out to be opaque.
  const QImage shown = optimized.createQImage(opaque.compositedOver(nan), opaque.extent());
  EXPECT_EQ(shown, optimized.createQImage(opaque, opaque.extent()));
  // The general evaluation is asked for the foreground alone: it would blend the NaN background
  // even where it is covered, and NaN times a weight of 0 is not 0.
  EXPECT_EQ(shown.pixel(5, 5), general.createQImage(opaque, opaque.extent()).pixel(5, 5));

  // The one transparent pixel is at x = 3, y = 60 counted upwards. In QImage's lines that is 64 -
  // 1 - 60 = 3, hence pixel(3, 3) below.
  const Image translucent =
      Image::fromQImage(pattern(64, 64, [](int x, int y) { return x == 3 && y == 60 ? 0 : 255; }));
  const QImage mixed = optimized.createQImage(translucent.compositedOver(nan), translucent.extent());
  EXPECT_EQ(mixed.pixel(3, 3), 0u);  // NaN drawn as transparent black
}

TEST_F(ImageEvaluationTest, AFrameThatIsOneKnownOpaquePictureIsThatPictureItself) {
  constexpr double W = 300, H = 200;
  const ImageRect frame{0, 0, W, H};
  const Image picture = knownOpaqueSource(300, 200);
  // `shared` says whether the frame is, pixel for pixel, the whole stored picture. A larger
  // picture cropped to the frame fails because its stored image has another size, and a step that
  // multiplies by 1 fails because what a step does to the pixels is not examined.
  const struct {
    const char* name;
    Image image;
    bool shared;
  } cases[] = {
      {"alone", picture, true},
      {"over black", overBlack(picture, W, H), true},
      {"cropped to itself", overBlack(picture.cropped(frame), W, H), true},
      {"alpha unknown", overBlack(opaqueSource(300, 200), W, H), false},
      {"larger, cropped to the frame", overBlack(knownOpaqueSource(320, 210).cropped(frame), W, H), false},
      {"moved a pixel", overBlack(picture.transformed(AffineTransform::translation(1, 0)), W, H), false},
      {"changed", overBlack(picture.applyingPixelOperation(alphaScale(1.0f)), W, H), false},
      {"under another picture", knownOpaqueSource(300, 100).compositedOver(overBlack(picture, W, H)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage shared = optimized.sharedOpaqueSource(c.image, frame);
    ASSERT_EQ(!shared.isNull(), c.shared);
    // For the cases not shared the null image is the whole expectation; there are no bytes to
    // compare.
    if (!c.shared) continue;
    // The bytes the frame would have been drawn with, and no copy of them.
    const QImage drawn = general.createQImage(c.image, frame);
    // Size and bytes are compared but not the formats, as the shared image may keep its own
    // layout. The bytes agree because both store R, G, B and then 255 for each pixel.
    ASSERT_EQ(shared.size(), drawn.size());
    for (int line = 0; line < drawn.height(); ++line) {
      ASSERT_EQ(std::memcmp(shared.constScanLine(line), drawn.constScanLine(line), std::size_t(drawn.width()) * 4), 0)
          << "line " << line;
    }
    // Equal addresses prove that the image handed back shares the source's storage. constBits is
    // used since, unlike bits, it does not detach a shared QImage. The static cast relies on
    // `picture` having come straight from fromQImage.
    EXPECT_EQ(shared.constBits(), std::static_pointer_cast<const SourceImageNode>(picture.node())->image().constBits());
  }
}

// A picture made when first read is told apart as the frame, and as opaque, from its recipe alone; its pixels are
// made once, however many bands and threads read it at once, and draw as the same picture made beforehand would.
// One whose pixels cannot be made draws black and says so.
TEST_F(ImageEvaluationTest, APictureMadeWhenReadIsMadeOnceByItsFirstReaderAndDrawsAsItsPixels) {
  constexpr int W = 300, H = 200;
  const ImageRect frame{0, 0, W, H};
  const QImage pixels = pattern(
      W, H, [](int, int) { return 255; }, QImage::Format_RGBX8888);
  // Atomic because whichever drawing thread reads the picture first runs the function that counts.
  std::atomic<int> made{0};
  const auto later = [&] {
    // The function holds references to `made` and `pixels`, so both have to outlive every image
    // made from it. Each call of later() gives a new image whose pixels have not been made yet.
    return Image::madeWhenRead(QSize(W, H), [&] {
      ++made;
      return pixels;
    });
  };

  const Image shown = later();
  EXPECT_EQ(shown.extent(), frame);
  // The answer is the source's node itself, so its address identifies the picture without its
  // pixels being touched. With a pixel step in between there is no such source and the answer is
  // null.
  EXPECT_EQ(optimized.sourceShownWhole(overBlack(shown, W, H), frame), shown.node().get());
  EXPECT_EQ(optimized.sourceShownWhole(overBlack(shown.applyingPixelOperation(alphaScale(1.0f)), W, H), frame),
            nullptr);
  EXPECT_EQ(ImageRenderer::knownOpaque(shown, PixelRect{0, 0, W, H}), (PixelRect{0, 0, W, H}));
  EXPECT_EQ(made, 0) << "told from the recipe alone";
  // Unlike the questions above, this one hands out pixels and so has to make them. The count goes
  // from 0 to 1 here, and the order of these checks matters for that reason.
  EXPECT_EQ(optimized.sharedOpaqueSource(shown, frame), pixels);
  EXPECT_EQ(made, 1);

  const Image source = Image::fromQImage(pixels);
  const struct {
    const char* name;
    std::function<Image(const Image&)> recipe;
  } cases[] = {
      {"alone", [](const Image& p) { return p; }},
      {"changed", [](const Image& p) { return p.applyingPixelOperation(alphaScale(0.5f)); }},
      {"moved half a pixel over black",
       [&](const Image& p) { return overBlack(p.transformed(AffineTransform::translation(0.5, 0)), W, H); }},
      {"under another picture",
       [&](const Image& p) { return knownOpaqueSource(W, H / 2).compositedOver(overBlack(p, W, H)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const ImageContext* context : {&optimized, &general}) {
      // The count is reset for each context because later() is called anew for each drawing.
      // `source` holds finished pixels and does not add to it, so 1 means a single making for one
      // whole frame drawn by several threads.
      made = 0;
      EXPECT_EQ(context->createQImage(c.recipe(later()), frame), context->createQImage(c.recipe(source), frame));
      EXPECT_EQ(made, 1);
    }
  }

  // A null QImage is how the function reports failure. The size was given beforehand, so the image
  // still has its extent and the frame can still be drawn.
  const Image failed = Image::madeWhenRead(QSize(W, H), [] { return QImage(); });
  const auto* failing = static_cast<const SourceImageNode*>(failed.node().get());
  // Not yet failed: the function has not run, and the failure is known once something has tried to
  // read the pixels. It is read again after the drawing below.
  EXPECT_FALSE(failing->pixelsFailed());
  const QImage black = optimized.createQImage(failed, frame);
  EXPECT_TRUE(failing->pixelsFailed());
  // QColor's comparison includes alpha, so this asks for opaque black and not for transparent
  // pixels.
  EXPECT_EQ(black.pixelColor(W / 2, H / 2), QColor(Qt::black));
}

// A kernel that knows from its input's recipe that it is opaque wherever the input is, as a blur does; it
// writes the input's colours with alpha 1.
class OpaqueKernelNode final : public ImageNode {
 public:
  explicit OpaqueKernelNode(Image input) : m_input(std::move(input)) {}
  ImageRect extent() const override { return m_input.extent(); }
  // All or nothing: the region is returned if the input is known opaque over all of it, and
  // otherwise an empty rectangle, even where part of the input is opaque. Saying less than is true
  // costs a shortcut; saying more would let a visible background be left out.
  PixelRect knownOpaque(const PixelRect& region) const override {
    return ImageRenderer::knownOpaque(m_input, region) == region ? region : PixelRect{};
  }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelBuffer in = renderer.render(m_input, out.rect());
    for (int r = 0; r < out.rect().height; ++r) {
      for (int i = 0; i < out.rect().width * 4; i += 4) {
        for (int c = 0; c < 3; ++c) out.row(r)[i + c] = in.row(r)[i + c];
        out.row(r)[i + 3] = 1;
      }
    }
  }

 private:
  Image m_input;
};

// What a picture is known to be from its recipe, seen through the steps that cannot make an opaque pixel
// translucent: clamps of an opaque picture, pixel steps that leave alpha as it is, kernels that say so. A
// background it covers is never drawn, and the frame has the pixels the general evaluation draws.
TEST_F(ImageEvaluationTest, ABackgroundUnderAPictureKnownOpaqueThroughItsStepsIsNeverDrawn) {
  constexpr double W = 300, H = 200;
  const ImageRect frame{0, 0, W, H};
  // The last member, true, is the promise that alpha is left as it is, and the function keeps it
  // by looping over the three colour channels alone. The renderer relies on that promise to see
  // through the step to an opaque picture.
  const PixelOperation keepsAlpha{QStringLiteral("halve colour"), PixelOperation::AlphaMode::unpremultiplied,
                                  [](const PixelSpan& s) {
                                    for (int i = 0; i < s.count; ++i)
                                      for (int c = 0; c < 3; ++c) s.rgba[i * 4 + c] *= 0.5f;
                                  },
                                  true};
  const Image picture = knownOpaqueSource(300, 200);
  // Smaller than the frame, so on its own it could not hide the background; clamped, its opaque
  // edge pixels carry on over the rest of the frame.
  const Image smaller = knownOpaqueSource(200, 120);
  const struct {
    const char* name;
    Image foreground;
    bool hides;
  } cases[] = {
      {"a clamped picture cropped to the frame", smaller.clampedToExtent().cropped(frame), true},
      {"a step that keeps alpha", picture.applyingPixelOperation(keepsAlpha), true},
      {"two steps that keep alpha, clamped",
       smaller.applyingPixelOperation(keepsAlpha).applyingPixelOperation(keepsAlpha).clampedToExtent().cropped(frame),
       true},
      {"a kernel opaque where its input is", Image(std::make_shared<OpaqueKernelNode>(picture)), true},
      {"a step that may change alpha", picture.applyingPixelOperation(alphaScale(1.0f)), false},
      {"a step that keeps alpha after one that may not",
       picture.applyingPixelOperation(alphaScale(1.0f)).applyingPixelOperation(keepsAlpha), false},
      {"a clamp of a picture not known opaque", opaqueSource(200, 120).clampedToExtent().cropped(frame), false},
      {"a kernel that says nothing", Image(std::make_shared<InvertNode>(picture)), false},
      {"a kernel over a picture not known opaque", Image(std::make_shared<OpaqueKernelNode>(opaqueSource(300, 200))),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageRenderer::knownOpaque(c.foreground, {0, 0, 300, 200}).isEmpty(), !c.hides);
    // Held by a shared pointer because the pixel operation keeps its own copy of it, and atomic
    // because several threads may draw spans at once. It adds up the pixels of the background that
    // were drawn.
    auto drawn = std::make_shared<std::atomic<int>>(0);
    const Image background =
        Image::constantColor(0.2f, 0.4f, 0.6f, 1)
            .applyingPixelOperation({QStringLiteral("count"), PixelOperation::AlphaMode::premultiplied,
                                     [drawn](const PixelSpan& s) { *drawn += s.count; }})
            .cropped(frame);
    const Image frameImage = c.foreground.compositedOver(background);
    const QImage fast = optimized.createQImage(frameImage, frame);
    if (c.hides) {
      // This has to be checked before the general evaluation below runs, since that one draws the
      // background too and would raise the count. The cases that do not hide it assert no count,
      // just equal pixels.
      EXPECT_EQ(*drawn, 0);
    }
    expectSameImages(fast, general.createQImage(frameImage, frame));
  }
}

// A generator that notes every region it is asked for.
class RecordingNode final : public ImageNode {
 public:
  // Mutable because render is const. It is written without a lock, so this node suits tests where
  // it is drawn by one call at a time.
  mutable std::vector<PixelRect> asked;
  ImageRect extent() const override { return {0, 0, 4000, 3000}; }
  void render(ImageRenderer&, PixelBuffer& out) const override {
    asked.push_back(out.rect());
    // One pixel at the region's corner is marked. The picture therefore depends on the region
    // asked for, and two evaluations that asked for different ones would differ in their images as
    // well.
    out.pixelAt(out.rect().x, out.rect().y)[3] = 1.0f;
  }
};

TEST_F(ImageEvaluationTest, KernelsOutsideTheLayerAreDrawnOnceForAllBands) {
  auto node = std::make_shared<RecordingNode>();
  const Image scaled = Image(node).transformed(AffineTransform::scale(0.5, 0.5));
  QList<QImage> images;
  for (const ImageContext* context : {&optimized, &general}) {
    // The notes are cleared for each context so that each is held to a single call of its own.
    node->asked.clear();
    images.append(context->createQImage(scaled.compositedOver(Image::constantColor(0, 0, 1, 1)), {0, 0, 900, 700}));
    ASSERT_EQ(node->asked.size(), 1u);
    // At half size, a frame of 900 by 700 reads 1800 by 1400 source pixels, and the region has one
    // more column and row at the far side. Nothing is asked for below zero, where the node's
    // extent begins.
    EXPECT_EQ(node->asked[0], (PixelRect{0, 0, 1801, 1401}));
  }
  EXPECT_EQ(images[0], images[1]);
}

// A small picture fitted to a large frame, as a small clip plays on a 1080p timeline: its rows are resampled along x
// about once for the whole frame, not once in each band that reads them, on one thread as on several.
TEST_F(ImageEvaluationTest, ASmallPictureScaledUpToTheFrameIsResampledAboutOncePerFrame) {
  const ImageRect frame{0, 0, 1920, 1080};
  // 320 by 180 scaled six times fills the frame of 1920 by 1080 exactly. Every source row serves
  // about six output rows, so it is easily needed by more than one band.
  const Image fitted = overBlack(opaqueSource(320, 180).transformed(AffineTransform::scale(6, 6)), 1920, 1080);
  const QImage expected = general.createQImage(fitted, frame, QImage::Format_ARGB32_Premultiplied);
  // Each of the 180 rows and the transparent row beyond each edge, at the frame's 1920 columns.
  constexpr std::int64_t kOnce = 182 * 1920;
  for (const int threads : {1, 4, 8}) {
    SCOPED_TRACE(threads);
    const ImageContext context(threads);
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA64_Premultiplied}) {
      SCOPED_TRACE(int(format));
      // A fresh count for each drawing. The general picture was drawn before any count existed, so
      // its work is not included.
      ResamplingCount count;
      const QImage drawn = context.createQImage(fitted, frame, format);
      // On one thread every row once; on several, a row where two threads' runs of bands meet twice.
      if (threads == 1) {
        EXPECT_EQ(count.pixels(), kOnce);
      } else {
        // The limit is 524,160 pixels against 349,440 for one pass, that is, up to 91 of the 182
        // rows done a second time. How the bands fall to the threads varies from run to run, so an
        // exact number cannot be asked for.
        EXPECT_LE(count.pixels(), kOnce * 3 / 2);
      }
      // The 16-bit drawing is brought down to 8 bits first, so that one expected picture serves
      // both formats.
      expectSameImages(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }
  }
}

// A picture the frame shows alone, as a clip fitted to a 1080p timeline over the clips under it: its pixels go from
// its resampled rows straight to the frame's bytes, and only its soft edges, where what lies under it shows through,
// are drawn in floats and converted, on one thread as on several, with the general evaluation's bytes. Under a
// translucent picture, or into 16-bit pixels, the whole frame is drawn in floats.
TEST_F(ImageEvaluationTest, APictureTheFrameShowsAloneGoesStraightToItsBytes) {
  const ImageRect frame{0, 0, 1920, 1080};
  constexpr std::int64_t kFrame = 1920 * 1080;
  const Image fitted = knownOpaqueSource(320, 180).transformed(AffineTransform::scale(6, 6));
  // The picture beneath is shifted by half a pixel and lies over black, so what shows through the
  // soft edges of the upper one differs from the upper picture itself. An edge that was not
  // blended would be seen.
  const Image stack = fitted.compositedOver(overBlack(
      knownOpaqueSource(320, 180).transformed(AffineTransform::translation(0.5, 0).scaledBy(6, 6)), 1920, 1080));
  const Image translucent =
      opaqueSource(320, 180).applyingPixelOperation(alphaScale(0.5f)).transformed(AffineTransform::scale(6, 6));
  struct Case {
    const char* name;
    Image image;
    QImage::Format format;
    // The pixels the picture shows alone: 1920 - 6 by 1080 - 6 fitted six times over, as the three output pixels
    // nearest each edge sample the transparent beyond it; the rest is drawn in floats.
    std::int64_t alone;
    bool atLeast = false;  // at least that many
  };
  const Case cases[] = {
      {"fitted over another", stack, QImage::Format_ARGB32_Premultiplied, 1914 * 1074},
      {"fitted over another, into RGBA bytes", stack, QImage::Format_RGBA8888_Premultiplied, 1914 * 1074},
      {"scaled down and mirrored over part of the frame",
       overBlack(
           knownOpaqueSource(1280, 720).transformed(AffineTransform::translation(1700.5, 100.25).scaledBy(-0.9, 0.8)),
           1920, 1080),
       QImage::Format_ARGB32_Premultiplied, 1150 * 574, true},
      {"under a translucent picture", translucent.compositedOver(stack), QImage::Format_ARGB32_Premultiplied, 0},
      {"into 16-bit pixels", stack, QImage::Format_RGBA64_Premultiplied, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage expected = general.createQImage(c.image, frame, c.format);
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      const ImageContext context(threads);
      ResamplingCount count;
      const QImage drawn = context.createQImage(c.image, frame, c.format);
      if (c.atLeast) {
        // Mirrored and scaled, the picture spans 1152 by 576 at fractional positions, of which at
        // least 1150 by 574 = 660,100 pixels show it alone. So at most 2,073,600 - 660,100 =
        // 1,413,500 may go through floats.
        EXPECT_LE(count.convertedPixels(), kFrame - c.alone);
      } else {
        // For the fitted stack this is 2,073,600 - 2,055,636 = 17,964 pixels, the border three
        // pixels wide. Where `alone` is 0 it asks that every pixel of the frame be converted
        // exactly once.
        EXPECT_EQ(count.convertedPixels(), kFrame - c.alone);
      }
      expectSameImages(drawn, expected);
    }
  }
}

// A blend of its inputs pixel by pixel (their mean), noting every region it is asked for. Bands are drawn on
// several threads at once, so the notes are taken under a lock.
class MeanNode final : public ImageNode {
 public:
  // At least one input is needed: the mean divides by their number, and with none the extent stays
  // null.
  explicit MeanNode(std::vector<Image> inputs) : m_inputs(std::move(inputs)) {}
  mutable std::mutex askedLock;
  mutable std::vector<PixelRect> asked;
  ImageRect extent() const override {
    ImageRect extent = ImageRect::null();
    for (const Image& input : m_inputs) extent = extent.united(input.extent());
    return extent;
  }
  // The promise that each input is read at the same place as the output, which lets the node be
  // drawn one band at a time. render keeps it by asking every input for out.rect() and nothing
  // around it.
  const std::vector<Image>* inputsReadInPlace() const override { return &m_inputs; }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    {
      // The lock is held for the note alone and released before the inputs are rendered; held
      // longer, it would make the bands wait for one another.
      const std::lock_guard<std::mutex> noting(askedLock);
      asked.push_back(out.rect());
    }
    std::vector<PixelBuffer> buffers;
    for (const Image& input : m_inputs) buffers.push_back(renderer.render(input, out.rect()));
    for (int r = 0; r < out.rect().height; ++r) {
      for (int i = 0; i < out.rect().width * 4; ++i) {
        // The buffers are summed in the order of the inputs for every pixel. Float addition
        // depends on order, so this is needed for both evaluations to agree to the bit. Alpha is
        // averaged like the colours, which keeps the pixels premultiplied.
        float sum = 0;
        for (const PixelBuffer& buffer : buffers) sum += buffer.row(r)[i];
        out.row(r)[i] = sum / float(buffers.size());
      }
    }
  }

 private:
  std::vector<Image> m_inputs;
};

// A blend of frame-sized pictures at the same place is drawn band by band with the rest of the recipe, as
// a layer is, rather than whole beforehand with a whole copy of every picture it blends; its pixels are
// the general evaluation's.
TEST_F(ImageEvaluationTest, ABlendOfPicturesAtTheSamePlaceIsDrawnBandByBand) {
  constexpr double W = 900, H = 700;
  const ImageRect frame{0, 0, W, H};
  const Image scaled = opaqueSource(300, 200).transformed(AffineTransform::scale(3, 3.5));
  const Image moved = Image::fromQImage(pattern(450, 350, [](int x, int) { return x % 256; }))
                          .transformed(AffineTransform::scale(2, 2))
                          .applyingPixelOperation(alphaScale(0.5f));
  auto mean = std::make_shared<MeanNode>(std::vector<Image>{overBlack(scaled, W, H), overBlack(moved, W, H)});
  const Image blended = overBlack(Image(mean), W, H);

  const PixelBuffer plain = general.render(blended, frame);
  // The general evaluation draws the blend in one piece. The note is then cleared, so that the
  // bands counted below are the optimized evaluation's own.
  ASSERT_EQ(mean->asked.size(), 1u);
  mean->asked.clear();
  const PixelBuffer fast = optimized.render(blended, frame);
  expectSameBuffers(fast, plain);
  ASSERT_GT(mean->asked.size(), 1u);
  qint64 pixels = 0;
  for (const PixelRect& rect : mean->asked) {
    // No band may be 175 rows or higher, which rules out drawing the blend nearly whole.
    EXPECT_LT(rect.height, H / 4);
    pixels += rect.pixelCount();
  }
  // The bands add up to 900 * 700 = 630,000 pixels, the size of the frame, so none of the work is
  // done twice where bands meet.
  EXPECT_EQ(pixels, qint64(W * H));
}

// A picture passed through unchanged, band by band, noting how many of its pixels were drawn.
class CountingNode final : public ImageNode {
 public:
  explicit CountingNode(Image input) : m_inputs{std::move(input)} {}
  // Bands are drawn on several threads, so the sum is atomic.
  mutable std::atomic<qint64> drawn{0};
  ImageRect extent() const override { return m_inputs[0].extent(); }
  const std::vector<Image>* inputsReadInPlace() const override { return &m_inputs; }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    drawn += out.rect().pixelCount();
    // The rendered input replaces the buffer, and no row is copied by hand. It covers the same
    // rectangle, as `out` is expected to.
    out = renderer.render(m_inputs[0], out.rect());
  }

 private:
  std::vector<Image> m_inputs;
};

// A layer fitted or placed on the frame is drawn straight into it: where the recipe says the layer is
// opaque the layers below are not drawn at all, and the frame is the general evaluation's to the bit.
// Anything whose opacity the recipe cannot tell (a rotation, an opacity, a translucent picture) draws
// the layers below over the whole frame as before.
TEST_F(ImageEvaluationTest, LayersPlacedOnTheFrameHideOnlyWhatTheyCover) {
  constexpr double W = 480, H = 270;
  const ImageRect frame{0, 0, W, H};
  // The crop keeps the layer's extent within the frame, also when the scaled picture reaches past
  // it, as 1000 * 0.48 by 563 * 0.48 does by a fraction of a row.
  const auto placed = [&](const Image& picture, const AffineTransform& transform) {
    return picture.transformed(transform).cropped(frame);
  };
  const AffineTransform fit6 = AffineTransform::scale(6, 6);
  const struct {
    const char* name;
    Image layer;
    double belowAtMost;  // of the frame's pixels, drawn for the layer below
  } cases[] = {
      {"scaled up to fill the frame", placed(knownOpaqueSource(80, 45), fit6), 0.05},
      {"scaled down to fill the frame", placed(knownOpaqueSource(1000, 563), AffineTransform::scale(0.48, 0.48)),
       0.02},
      {"fractional offset and scale",
       placed(knownOpaqueSource(203, 117), AffineTransform::translation(-3.3, 1.7).scaledBy(2.41, 2.37)), 0.07},
      {"partly off the frame",
       placed(knownOpaqueSource(160, 90), AffineTransform::translation(190.25, -60.5).scaledBy(2, 2)), 0.8},
      {"flipped", placed(knownOpaqueSource(80, 45), AffineTransform::translation(W, 0).scaledBy(-6, 6)), 0.05},
      {"picture in picture", placed(knownOpaqueSource(320, 180), AffineTransform::translation(300.5, 20).scaledBy(0.5, 0.5)),
       0.95},
      {"whole-pixel move", placed(knownOpaqueSource(480, 270), AffineTransform::translation(7, -3)), 0.06},
      {"opacity below 1", placed(knownOpaqueSource(80, 45), fit6).applyingPixelOperation(alphaScale(0.6f)), 1},
      {"translucent picture", placed(Image::fromQImage(pattern(80, 45, [](int x, int) { return 128 + x; })), fit6),
       1},
      {"alpha unknown", placed(opaqueSource(80, 45), fit6), 1},
      {"rotated", placed(knownOpaqueSource(80, 45), fit6.rotatedBy(0.2)), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scaled, this picture is 485 by 274.5 and so reaches across the whole frame. The counter sits
    // outside the transform and counts frame pixels rather than source pixels.
    auto below = std::make_shared<CountingNode>(placed(knownOpaqueSource(97, 61), AffineTransform::scale(5, 4.5)));
    const Image stack = c.layer.compositedOver(overBlack(Image(below), W, H));
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA64_Premultiplied,
                                  QImage::Format_RGBA32FPx4_Premultiplied}) {
      SCOPED_TRACE(int(format));
      const QImage plain = general.createQImage(stack, frame, format);
      // Reset after the general drawing, which also goes through this node and would otherwise be
      // counted.
      below->drawn = 0;
      expectSameImages(optimized.createQImage(stack, frame, format), plain);
      const double drawn = double(below->drawn) / (W * H);
      // The limits leave room for soft edges and for whole bands. The picture in picture covers
      // 160 by 90 of 480 by 270, or 11%, so at least 89% has to be drawn below it and 95% is
      // allowed; the move by (7, -3) uncovers 2.6% and is allowed 6%.
      EXPECT_LE(drawn, c.belowAtMost);
      if (c.belowAtMost == 1) {
        // Exactly 1 also means that no pixel of the layer below was drawn twice, as overlapping
        // bands would raise the share above it.
        EXPECT_EQ(drawn, 1);
      }
    }
    // The same region drawn in pieces gives the same pixels.
    expectSameBuffers(optimized.render(stack, {37, 11, 201, 133}), general.render(stack, {37, 11, 201, 133}));
  }
}

// The vector loops against their scalar formulas over values that catch sign, NaN and rounding slips.
TEST(PixelLoopsTest, VectorLoopsGiveTheScalarFormulaBitForBit) {
  // The seed is fixed, so each run tests the same values and a failure can be repeated.
  std::mt19937 random(11);
  // Some values sit at the edges of rounding: 0.001957 * 255 is just below 0.5 and packs to 0,
  // while 254.5 / 255 lies on the border between 254 and 255. Others are just below and above 1,
  // where the clamps take effect.
  const float specials[] = {0.0f,  -0.0f, 1.0f, 0.5f, 1.0f / 255, 254.5f / 255, 0.99999f, 1.00001f,
                            -1.0f, 2.0f,  kNaN, kInf, -kInf,      1e-40f,       0.001957f};
  // Up to several runs of the widest loop (eight pixels) with every remainder after them.
  for (int pixels = 0; pixels <= 41; ++pixels) {
    SCOPED_TRACE(pixels);
    std::vector<float> front(std::size_t(pixels) * 4), back(front.size());
    std::vector<std::uint8_t> bytes(front.size());
    for (std::size_t i = 0; i < front.size(); ++i) {
      // Two values in three are ordinary, from 0 to 999 / 997, slightly above 1; the rest are
      // special. Any channel may get either, so alpha is at times NaN, infinite or negative.
      front[i] = random() % 3 ? float(random() % 1000) / 997.0f : specials[random() % std::size(specials)];
      back[i] = random() % 3 ? float(random() % 1000) / 997.0f : specials[random() % std::size(specials)];
      // At least a quarter of the bytes are 255, so that opaque alphas turn up among the
      // translucent ones.
      bytes[i] = std::uint8_t(random() % 4 ? random() : 255);
    }

    for (bool premultiply : {false, true}) {
      std::vector<float> out(front.size());
      pixelloops::unpackRgba8(bytes.data(), pixels, out.data(), premultiply);
      for (int p = 0; p < pixels; ++p) {
        // The scalar form multiplies by the rounded reciprocal instead of dividing by 255. The two
        // can differ in the last bit and the comparison is exact, so the loop and this formula
        // have to change together.
        const float a = float(bytes[p * 4 + 3]) * (1.0f / 255.0f);
        for (int c = 0; c < 4; ++c) {
          float v = float(bytes[p * 4 + c]) * (1.0f / 255.0f);
          if (premultiply && c < 3) v *= a;
          ASSERT_EQ(out[p * 4 + c], v) << p << "," << c;
        }
      }
    }

    // sourceOver writes its result over the back pixels, so it works on a copy; `back` is needed
    // unchanged for the formula and for the second form below.
    std::vector<float> blended = back;
    pixelloops::sourceOver(front.data(), blended.data(), pixels);
    for (int p = 0; p < pixels; ++p) {
      const float keep = 1.0f - front[p * 4 + 3];
      for (int c = 0; c < 4; ++c) ASSERT_TRUE(sameFloat(blended[p * 4 + c], front[p * 4 + c] + back[p * 4 + c] * keep));
    }

    std::vector<float> intoFront = front;
    // The same blend with the result left in the front buffer. It is held to `blended`, which has
    // just been checked against the formula.
    pixelloops::sourceOverIntoFront(intoFront.data(), back.data(), pixels);
    for (std::size_t i = 0; i < front.size(); ++i) ASSERT_TRUE(sameFloat(intoFront[i], blended[i]));

    std::vector<float> scaled = front;
    // The count here is of floats, not of pixels as in the calls above: alpha is scaled like the
    // colours.
    pixelloops::scale(scaled.data(), scaled.size(), 0.37f);
    for (std::size_t i = 0; i < front.size(); ++i) ASSERT_TRUE(sameFloat(scaled[i], front[i] * 0.37f));

    // 16-bit samples to a 10-bit narrow range about its black, to 10-bit alpha, and over the whole 16-bit range.
    std::vector<std::uint16_t> samples(front.size());
    for (std::uint16_t& v : samples) v = std::uint16_t(random() % 4 ? random() : (random() % 2 ? 65535 : 0));
    for (const auto& [factor, offset] : {std::pair{4.0f / 257, 0.749f}, std::pair{1023.0f / 65535, 0.5f},
                                         std::pair{1.0f, 0.25f}, std::pair{0.9999f, 1.0f}}) {
      // The cast drops the fraction, so the offset decides the rounding: with 1023 / 65535 and 0.5
      // a sample of 65535 gives 1023.5 and then 1023. Each pair keeps its largest result below
      // 65536, as converting a larger float to 16 bits is undefined; the last pair gives about
      // 65529.4.
      std::vector<std::uint16_t> rescaled = samples;
      pixelloops::scaleSamples16(rescaled.data(), rescaled.size(), factor, offset);
      for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(rescaled[i], std::uint16_t(float(samples[i]) * factor + offset)) << factor << " of " << samples[i];
    }

    for (bool bgra : {false, true}) {
      std::vector<std::uint8_t> packed(front.size());
      pixelloops::packRgba8(front.data(), pixels, packed.data(), bgra);
      for (int p = 0; p < pixels; ++p) {
        const float* in = front.data() + p * 4;
        // The comparisons are written so that NaN fails the first one and becomes 0; turned round,
        // they would let it through. Infinity becomes 1.
        const float a = in[3] > 0 ? (in[3] < 1 ? in[3] : 1.0f) : 0.0f;
        float v[4];
        // Colours are limited to the clamped alpha and not to 1, which keeps the bytes
        // premultiplied: with alpha 0.5 a colour of 0.9 is stored as 0.5. NaN again gives 0.
        for (int c = 0; c < 3; ++c) v[c] = in[c] > 0 ? (in[c] < a ? in[c] : a) : 0.0f;
        v[3] = a;
        const int order[4] = {bgra ? 2 : 0, 1, bgra ? 0 : 2, 3};
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(packed[p * 4 + c], std::uint8_t(v[order[c]] * 255.0f + 0.5f)) << p << "," << c;
      }

      std::vector<std::uint8_t> copied(bytes.size());
      bool opaque = true;
      for (int p = 0; p < pixels; ++p) opaque = opaque && bytes[p * 4 + 3] == 255;
      // The answer tells whether every alpha was 255, but the bytes are copied either way, as the
      // loop below checks also for rows that are not opaque. A row of no pixels counts as opaque.
      EXPECT_EQ(pixelloops::copyOpaqueRgba8(bytes.data(), pixels, copied.data(), bgra), opaque);
      for (int p = 0; p < pixels; ++p) {
        EXPECT_EQ(copied[p * 4 + 0], bytes[p * 4 + (bgra ? 2 : 0)]);
        EXPECT_EQ(copied[p * 4 + 2], bytes[p * 4 + (bgra ? 0 : 2)]);
        EXPECT_EQ(copied[p * 4 + 1], bytes[p * 4 + 1]);
        EXPECT_EQ(copied[p * 4 + 3], bytes[p * 4 + 3]);
      }
    }

    std::vector<std::uint16_t> deep(front.size());
    pixelloops::packRgba64(front.data(), pixels, deep.data());
    for (int p = 0; p < pixels; ++p) {
      const float* in = front.data() + p * 4;
      const float a = in[3] > 0 ? (in[3] < 1 ? in[3] : 1.0f) : 0.0f;
      for (int c = 0; c < 4; ++c) {
        // The same clamping as for 8 bits, so both depths agree on NaN and on colours above alpha;
        // just the scale of 65535 differs.
        const float v = c == 3 ? a : in[c] > 0 ? (in[c] < a ? in[c] : a) : 0.0f;
        ASSERT_EQ(deep[std::size_t(p * 4 + c)], std::uint16_t(int(v * 65535.0f + 0.5f))) << p << "," << c;
      }
    }

    for (const bool alpha : {false, true}) {
      std::vector<std::uint16_t> planes(samples.size()), interleaved(samples.size());
      for (std::uint16_t& v : planes) v = std::uint16_t(random());
      const std::uint16_t* p = planes.data();
      // The planes lie one after another, each `pixels` long. Without an alpha plane the output
      // has three samples a pixel, so for 10 pixels, channel 2 of pixel 3 comes from planes[23]
      // and goes to index 11, or to 14 when alpha is present.
      pixelloops::interleaveRgb16(p, p + pixels, p + 2 * pixels, alpha ? p + 3 * pixels : nullptr, pixels,
                                  interleaved.data());
      const int channels = alpha ? 4 : 3;
      for (int i = 0; i < pixels; ++i) {
        for (int c = 0; c < channels; ++c)
          ASSERT_EQ(interleaved[std::size_t(i * channels + c)], p[c * pixels + i]) << i << "," << c;
      }
    }

    for (const bool alpha : {false, true}) {
      std::vector<std::uint8_t> planes(bytes.size()), interleaved(bytes.size());
      for (std::size_t i = 0; i < bytes.size(); ++i) planes[i] = std::uint8_t(random());
      const std::uint8_t* p = planes.data();
      // Unlike the 16-bit form, this one writes four bytes a pixel even without an alpha plane,
      // and fills the fourth with 255.
      pixelloops::interleaveRgba8(p, p + pixels, p + 2 * pixels, alpha ? p + 3 * pixels : nullptr, pixels,
                                  interleaved.data());
      for (int i = 0; i < pixels; ++i) {
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(interleaved[std::size_t(i * 4 + c)], c < 3 || alpha ? p[c * pixels + i] : 255) << i << "," << c;
        }
      }
    }

    bool opaque = true;
    // Opaque means exactly 1: NaN, 0.99999 and 1.00001 all fail it. With no pixels the answer is
    // true.
    for (int p = 0; p < pixels; ++p) opaque = opaque && front[p * 4 + 3] == 1.0f;
    EXPECT_EQ(pixelloops::allOpaque(front.data(), pixels), opaque);
  }
  // An opaque 8-bit alpha reads as exactly 1, which the opaque shortcuts rely on.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  float read[4];
  pixelloops::unpackRgba8(white, 1, read, true);
  // 1 / 255 has no exact float, so it is not self-evident that 255 times it rounds to exactly 1.
  // Were it one bit off, the exact test in allOpaque would fail for every opaque 8-bit picture.
  EXPECT_EQ(read[3], 1.0f);
  EXPECT_TRUE(pixelloops::allOpaque(read, 1));
}

}  // namespace
}  // namespace vorn
