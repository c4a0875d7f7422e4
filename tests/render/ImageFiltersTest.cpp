#include "ImageTestSupport.h"
#include "platform/image/ImageNode.h"
#include "platform/image/ImageRenderer.h"
#include "render/filters/BlurFilters.h"
#include "render/filters/ColorCubeFilter.h"
#include "render/filters/ColorFilters.h"
#include "render/filters/CompositeFilters.h"
#include "render/filters/RandomGenerator.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

using test::Rgba;

// A small picture with varied colours and alpha, so property checks see more than one value.
Image patterned() {
  return test::makeImage(6, 5, [](int x, int y) {
    return Rgba{0.1f + 0.15f * x, 0.9f - 0.17f * y, 0.5f + 0.05f * (x - y), y == 0 ? 0.0f : 0.4f + 0.12f * y};
  });
}

TEST(ColorFiltersTest, NeutralParametersReturnTheVeryInput) {
  const Image image = patterned();
  EXPECT_TRUE(ColorFilters::colorMatrix(image, ColorMatrix{}).isSameRecipe(image));
  EXPECT_TRUE(ColorFilters::colorControls(image, 1, 0, 1).isSameRecipe(image));
  EXPECT_TRUE(ColorFilters::hueAdjust(image, 0).isSameRecipe(image));
  EXPECT_TRUE(ColorFilters::temperatureAndTint(image, 6500, 0, 6500, 0).isSameRecipe(image));
  const auto id = ColorFilters::kIdentityPolynomial;
  EXPECT_TRUE(ColorFilters::colorPolynomial(image, id, id, id).isSameRecipe(image));
}

TEST(ColorFiltersTest, ZeroSaturationGivesGreyAndKeepsAlpha) {
  const Image image = patterned();
  const PixelBuffer in = test::renderPixels(image);
  const PixelBuffer out = test::renderPixels(ColorFilters::colorControls(image, 0, 0, 1));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const Rgba p = test::pixel(out, x, y);
      EXPECT_FLOAT_EQ(p[0], p[1]);
      EXPECT_FLOAT_EQ(p[1], p[2]);
      EXPECT_FLOAT_EQ(p[3], test::pixel(in, x, y)[3]);
    }
  }
}

TEST(ColorFiltersTest, ColourControlsWorkOnStraightColoursOfOpaqueAndTranslucentPixels) {
  // Opaque, translucent and transparent pixels side by side, as a frame with a soft matte has them.
  const Image image = test::makeImage(7, 3, [](int x, int y) {
    const float alphas[3] = {1.0f, 0.35f + 0.1f * float(x % 3), 0.0f};
    return Rgba{0.05f + 0.13f * float(x), 0.9f - 0.11f * float(x), 0.3f + 0.2f * float(y), alphas[y]};
  });
  const PixelBuffer in = test::renderPixels(image);
  struct Case {
    float saturation, brightness, contrast;
  };
  for (const Case& k : {Case{1.2f, 0.05f, 1.2f}, Case{0, -0.1f, 0.8f}, Case{2.5f, 0.3f, 1}, Case{1, 0, 1.7f}}) {
    SCOPED_TRACE(testing::Message() << k.saturation << " " << k.brightness << " " << k.contrast);
    const PixelBuffer out = test::renderPixels(ColorFilters::colorControls(image, k.saturation, k.brightness, k.contrast));
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 7; ++x) {
        const Rgba straight = test::straightPixel(in, x, y);
        const float a = straight[3];
        const double luma = 0.2126 * straight[0] + 0.7152 * straight[1] + 0.0722 * straight[2];
        const Rgba got = test::pixel(out, x, y);
        for (int c = 0; c < 3; ++c) {
          const double v = luma + (straight[c] - luma) * k.saturation + k.brightness;
          EXPECT_NEAR(got[c], ((v - 0.5) * k.contrast + 0.5) * a, 2e-6) << x << "," << y << " channel " << c;
        }
        EXPECT_EQ(got[3], a) << x << "," << y;
      }
    }
  }
}

// A row of pixels is worked several at a time where the machine has wide registers: each pixel comes out bit for
// bit as it does alone, whatever its place in the row.
TEST(ColorFiltersTest, ColourControlsGiveEveryPixelOfARowAsItWouldBeAlone) {
  const auto colour = [](int x, int y) {
    const float alpha = x % 5 == 0 ? 1.0f : 0.2f + 0.03f * float(x % 7);
    return Rgba{float((x * 7 + y) % 19) / 18, float((x * 3) % 11) / 10 - 0.05f, 1.1f - float(x % 13) / 12, alpha};
  };
  constexpr int W = 37;
  const PixelBuffer row = test::renderPixels(ColorFilters::colorControls(test::makeImage(W, 2, colour), 1.3f, 0.07f,
                                                                         1.25f));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < W; ++x) {
      const Rgba alone = test::pixel(
          test::renderPixels(ColorFilters::colorControls(test::flatImage(1, 1, colour(x, y)), 1.3f, 0.07f, 1.25f)),
          0, 0);
      ASSERT_EQ(test::pixel(row, x, y), alone) << x << "," << y;
    }
  }
}

TEST(ColorFiltersTest, BrightnessLeavesTransparentPixelsTransparent) {
  const PixelBuffer out =
      test::renderPixels(ColorFilters::colorControls(test::flatImage(2, 2, {0.2f, 0.2f, 0.2f, 0}), 1, 0.5f, 1.2f));
  EXPECT_EQ(test::pixel(out, 0, 0), (Rgba{0, 0, 0, 0}));
}

TEST(ColorFiltersTest, HueRotationKeepsGreysAndTheChannelSum) {
  const Image grey = test::flatImage(1, 1, {0.4f, 0.4f, 0.4f, 1});
  const Rgba g = test::pixel(test::renderPixels(ColorFilters::hueAdjust(grey, 1.3f)), 0, 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[c], 0.4f, 1e-6);

  const Image red = test::flatImage(1, 1, {0.9f, 0.2f, 0.1f, 1});
  const Rgba third =
      test::pixel(test::renderPixels(ColorFilters::hueAdjust(red, float(2 * std::numbers::pi / 3))), 0, 0);
  // A third of a turn moves red to green.
  EXPECT_NEAR(third[1], 0.9f, 1e-5);
  EXPECT_NEAR(third[0] + third[1] + third[2], 1.2f, 1e-5);
}

TEST(ColorFiltersTest, WarmerTargetTemperatureWarmsAndKeepsLuma) {
  const auto warm = ColorFilters::whiteBalanceGains(6500, 0, 8500, 0);
  EXPECT_GT(warm[0], 1.0);
  EXPECT_LT(warm[2], 1.0);
  EXPECT_NEAR(0.2126 * warm[0] + 0.7152 * warm[1] + 0.0722 * warm[2], 1.0, 1e-12);
  const auto cool = ColorFilters::whiteBalanceGains(6500, 0, 4500, 0);
  EXPECT_LT(cool[0], 1.0);
  EXPECT_GT(cool[2], 1.0);
  const auto magenta = ColorFilters::whiteBalanceGains(6500, 0, 6500, 150);
  EXPECT_LT(magenta[1], 1.0);
}

TEST(ColorFiltersTest, AlphaScaleMatrixScalesPremultipliedPixels) {
  const Image image = test::flatImage(1, 1, {0.8f, 0.4f, 0.2f, 0.5f});
  const Rgba p = test::pixel(test::renderPixels(ColorFilters::colorMatrix(image, ColorMatrix::alphaScale(0.5f))), 0, 0);
  EXPECT_FLOAT_EQ(p[3], 0.25f);
  EXPECT_FLOAT_EQ(p[0], 0.8f * 0.25f);
}

TEST(ColorFiltersTest, PolynomialActsOnStraightColour) {
  const Image image = test::flatImage(1, 1, {0.5f, 0.5f, 0.5f, 0.5f});
  const std::array<float, 4> square{0, 0, 1, 0};
  const Rgba p =
      test::straightPixel(test::renderPixels(ColorFilters::colorPolynomial(image, square, square, square)), 0, 0);
  EXPECT_FLOAT_EQ(p[0], 0.25f);
  EXPECT_FLOAT_EQ(p[3], 0.5f);
}

std::shared_ptr<const std::vector<float>> cube(int n, const std::function<Rgba(float, float, float)>& map) {
  auto data = std::make_shared<std::vector<float>>();
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const Rgba v = map(r / float(n - 1), g / float(n - 1), b / float(n - 1));
        data->insert(data->end(), v.begin(), v.end());
      }
  return data;
}

TEST(ColorCubeFilterTest, IdentityCubeKeepsColoursAndSwapCubeSwapsRedAndBlue) {
  const Image image = patterned();
  const PixelBuffer in = test::renderPixels(image);
  const PixelBuffer same = test::renderPixels(ColorCubeFilter::apply(image, 5, cube(5, [](float r, float g, float b) {
                                                                       return Rgba{r, g, b, 1};
                                                                     })));
  const PixelBuffer swapped =
      test::renderPixels(ColorCubeFilter::apply(image, 5, cube(5, [](float r, float g, float b) {
                                                  return Rgba{b, g, r, 1};
                                                })));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const Rgba a = test::pixel(in, x, y), s = test::pixel(same, x, y), w = test::pixel(swapped, x, y);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(s[c], a[c], 1e-6);
      EXPECT_NEAR(w[0], a[2], 1e-6);
      EXPECT_NEAR(w[2], a[0], 1e-6);
      EXPECT_NEAR(w[3], a[3], 1e-6);
    }
  }
}

TEST(ColorCubeFilterTest, OpaqueLatticeNeverMakesTransparentPixelsOpaque) {
  // A lattice that maps everything to opaque white: coverage must still come from the picture.
  const auto white = cube(2, [](float, float, float) { return Rgba{1, 1, 1, 1}; });
  const Image image = test::makeImage(2, 1, [](int x, int) { return Rgba{0.3f, 0.3f, 0.3f, x == 0 ? 0.0f : 0.5f}; });
  const PixelBuffer out = test::renderPixels(ColorCubeFilter::apply(image, 2, white));
  EXPECT_EQ(test::pixel(out, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(test::pixel(out, 1, 0), (Rgba{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(ColorCubeFilterTest, RefusesMalformedLatticesAndNeverPassesNaN) {
  const Image image = test::makeImage(1, 1, [](int, int) { return Rgba{std::nanf(""), 0.5f, 2.0f, 1}; });
  EXPECT_TRUE(ColorCubeFilter::apply(image, 3,
                                     cube(2,
                                          [](float r, float g, float b) {
                                            return Rgba{r, g, b, 1};
                                          }))
                  .isSameRecipe(image));
  EXPECT_TRUE(ColorCubeFilter::apply(image, 1, std::make_shared<const std::vector<float>>(4, 0.f)).isSameRecipe(image));
  const auto identity2 = cube(2, [](float r, float g, float b) { return Rgba{r, g, b, 1}; });
  for (const ColorCubeFilter::Domain& domain :
       {ColorCubeFilter::Domain{{0, 0, 0}, {1, 0, 1}}, ColorCubeFilter::Domain{{0, 0, std::nanf("")}, {1, 1, 1}},
        ColorCubeFilter::Domain{{0, 0, 0}, {1, 1e-45f, 1}}}) {
    EXPECT_TRUE(ColorCubeFilter::apply(image, 2, identity2, domain).isSameRecipe(image));
  }
  const PixelBuffer out = test::renderPixels(ColorCubeFilter::apply(image, 2, cube(2, [](float r, float g, float b) {
                                                                      return Rgba{r, g, b, 1};
                                                                    })));
  EXPECT_FALSE(test::anyNaN(out));
  EXPECT_EQ(test::pixel(out, 0, 0), (Rgba{0, 0.5f, 1, 1}));
}

TEST(BlurFiltersTest, FlatFieldStaysFlatToTheEdgesForEveryBlur) {
  const Rgba colour{0.3f, 0.6f, 0.9f, 1};
  const Image flat = test::flatImage(24, 16, colour);
  const ImageRect e = flat.extent();
  const Image clamped = flat.clampedToExtent();
  const std::vector<std::pair<const char*, Image>> blurs = {
      {"gaussian", BlurFilters::gaussian(clamped, 3.5)},
      {"box", BlurFilters::box(clamped, 2.5)},
      {"motion", BlurFilters::motion(clamped, 4, 0.7)},
      {"zoom", BlurFilters::zoom(clamped, 6, 5, 30)},
  };
  for (const auto& [name, blurred] : blurs) {
    SCOPED_TRACE(name);
    const PixelBuffer out = test::renderPixels(blurred.cropped(e));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(test::pixel(out, x, y)[c], colour[c], 2e-6) << x << "," << y;
  }
}

TEST(BlurFiltersTest, BlursKeepTheTotalOfAnImpulseAndSpreadItSymmetrically) {
  const Image dot = test::makeImage(1, 1, [](int, int) {
                      return Rgba{1, 1, 1, 1};
                    }).transformed(AffineTransform::translation(20, 20));
  for (const Image& blurred : {BlurFilters::gaussian(dot, 2), BlurFilters::box(dot, 1.5)}) {
    const PixelBuffer out = test::renderPixels(blurred, ImageRect{0, 0, 41, 41});
    double total = 0;
    for (int y = 0; y < 41; ++y)
      for (int x = 0; x < 41; ++x) total += test::pixel(out, x, y)[3];
    EXPECT_NEAR(total, 1.0, 1e-5);
    EXPECT_FLOAT_EQ(test::pixel(out, 18, 20)[3], test::pixel(out, 22, 20)[3]);
    EXPECT_FLOAT_EQ(test::pixel(out, 20, 18)[3], test::pixel(out, 20, 22)[3]);
  }
  EXPECT_TRUE(BlurFilters::gaussian(dot, 0).isSameRecipe(dot));
  EXPECT_TRUE(BlurFilters::box(dot, std::nan("")).isSameRecipe(dot));
}

// The same pattern held as the renderer's floats and as the 8-bit layouts decoded frames and pictures come in
// (premultiplied, opaque and straight), so that each way of reading a picture into a blur is checked.
QImage blurBytePattern(int width, int height, QImage::Format format) {
  QImage q(width, height, format);
  for (int y = 0; y < height; ++y) {
    uchar* line = q.scanLine(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const int alpha = format == QImage::Format_RGBX8888 ? 255 : 64 + 60 * ((x + 2 * y) % 4);
      const int colour[3] = {(x * 7 + y * 3) % 17 * 15, (x * 13 + y * 29) % 23 * 11, (x ^ y) * 4 % 256};
      // Premultiplied bytes never exceed their alpha.
      const bool premultiplied = format != QImage::Format_RGBA8888;
      for (int c = 0; c < 3; ++c) line[4 * x + c] = uchar(premultiplied ? colour[c] * alpha / 255 : colour[c]);
      line[4 * x + 3] = uchar(alpha);
    }
  }
  return q;
}

// A decoded 8-bit frame is blurred in 16-bit fixed point: within a quarter of a byte step of the exact sums, which
// no 8-bit picture shows (a step is 1/255); float pictures are summed in floats.
constexpr double kFixedPointBlurTolerance = 0.25 / 255;

TEST(BlurFiltersTest, GaussianIsTheClampedConvolutionOnOneThreadAndOnMany) {
  // Wider than a strip of the down pass (128 pixels) and than a vector, not a whole number of either, and taller than
  // a band of rows, with every value different.
  constexpr int W = 141, H = 41;
  const std::vector<std::pair<const char*, Image>> pictures = {
      {"float", test::makeImage(W, H,
                                [](int x, int y) {
                                  return Rgba{float((x * 7 + y * 3) % 17) / 16, float((x * 13 + y * 29) % 23) / 22,
                                              float(x ^ y) / 64, 0.25f + float((x + 2 * y) % 4) / 4};
                                })},
      {"8-bit premultiplied", Image::fromQImage(blurBytePattern(W, H, QImage::Format_RGBA8888_Premultiplied))},
      {"8-bit opaque", Image::fromQImage(blurBytePattern(W, H, QImage::Format_RGBX8888))},
      {"8-bit straight", Image::fromQImage(blurBytePattern(W, H, QImage::Format_RGBA8888))},
  };
  for (const auto& [name, image] : pictures) {
    const PixelBuffer in = test::renderPixels(image);
    const bool bytes = std::string_view(name) != "float";
    // 8-bit straight colours are premultiplied into floats before the blur, which then sums them in floats.
    const double tolerance = bytes && std::string_view(name) != "8-bit straight" ? kFixedPointBlurTolerance : 1e-6;
    // Small and large reaches (one pass and two), over the picture, a part inside it and past its edges.
    for (const double radius : {0.3, 0.8, 2.5, 5.0, 10.0, 12.0}) {
      SCOPED_TRACE(testing::Message() << name << ", radius " << radius);
      // Within the picture, as the blur modifier draws it, and over a region reaching past its edges.
      const Image blurred = BlurFilters::gaussian(image.clampedToExtent(), radius);
      const ImageRect beyond{-5, -3, W + 9, H + 7};
      const ImageRect inner{11, 7, 29, 23};
      const PixelBuffer one = ImageContext(1).render(blurred.cropped(image.extent()), image.extent());
      const PixelBuffer many = ImageContext(4).render(blurred.cropped(image.extent()), image.extent());
      const PixelBuffer wider = ImageContext(4).render(blurred, beyond);
      const PixelBuffer part = ImageContext(4).render(blurred.cropped(inner), inner);
      // A blur of an opaque picture is known opaque from its recipe, and its alpha is drawn as exactly 1, so that
      // what it is drawn over stays hidden; a translucent picture's blur is known nothing of.
      const bool opaque = image.extent() == ImageRect{0, 0, W, H} &&
                          ImageRenderer::knownOpaque(image, {0, 0, W, H}) == PixelRect{0, 0, W, H};
      const PixelRect asked{-5, -3, W + 9, H + 7};
      EXPECT_EQ(ImageRenderer::knownOpaque(blurred, asked), opaque ? asked : PixelRect{});
      EXPECT_EQ(ImageRenderer::knownOpaque(BlurFilters::gaussian(image, radius), {0, 0, W, H}), PixelRect{})
          << "an unclamped blur reads transparent pixels past the edges";
      // The sums worked out in double: weights exp(-k² / 2r²) to three deviations, normalised, with
      // the edge pixels repeated outwards.
      const int reach = int(std::ceil(3 * radius));
      std::vector<double> w(std::size_t(2 * reach + 1));
      double total = 0;
      for (int k = -reach; k <= reach; ++k)
        total += w[std::size_t(k + reach)] = std::exp(-0.5 * k * k / (radius * radius));
      for (double& v : w) v /= total;
      // Σ_j Σ_k w_j w_k in(x + k, y + j), summed across first: across[y][x + 5] for the picture's rows.
      std::vector<std::vector<std::array<double, 4>>> across(std::size_t(H), std::vector<std::array<double, 4>>(W + 9));
      for (int y = 0; y < H; ++y)
        for (int x = -5; x < W + 4; ++x)
          for (int k = -reach; k <= reach; ++k)
            for (int c = 0; c < 4; ++c)
              across[std::size_t(y)][std::size_t(x + 5)][std::size_t(c)] +=
                  w[std::size_t(k + reach)] * in.pixelAt(std::clamp(x + k, 0, W - 1), y)[c];
      for (int y = -3; y < H + 4; ++y) {
        for (int x = -5; x < W + 4; ++x) {
          const bool inside = x >= 0 && x < W && y >= 0 && y < H;
          const bool inPart = x >= 11 && x < 40 && y >= 7 && y < 30;
          for (int c = 0; c < 4; ++c) {
            double expected = 0;
            for (int j = -reach; j <= reach; ++j)
              expected += w[std::size_t(j + reach)] *
                          across[std::size_t(std::clamp(y + j, 0, H - 1))][std::size_t(x + 5)][std::size_t(c)];
            ASSERT_NEAR(wider.pixelAt(x, y)[c], expected, tolerance) << x << "," << y << " channel " << c;
            if (opaque && c == 3) {
              ASSERT_EQ(wider.pixelAt(x, y)[c], 1.0f) << x << "," << y;
            }
            if (!inside) continue;
            ASSERT_NEAR(one.pixelAt(x, y)[c], expected, tolerance) << x << "," << y << " channel " << c;
            ASSERT_EQ(one.pixelAt(x, y)[c], many.pixelAt(x, y)[c]) << x << "," << y << " channel " << c;
            if (inPart) {
              ASSERT_NEAR(part.pixelAt(x, y)[c], expected, tolerance) << x << "," << y << " channel " << c;
            }
          }
        }
      }
    }
  }
}

TEST(BlurFiltersTest, MotionBlurSpreadsOnlyAlongItsDirection) {
  const Image dot = test::makeImage(1, 1, [](int, int) {
                      return Rgba{1, 1, 1, 1};
                    }).transformed(AffineTransform::translation(10, 10));
  const PixelBuffer out = test::renderPixels(BlurFilters::motion(dot, 3, 0), ImageRect{0, 0, 21, 21});
  EXPECT_GT(test::pixel(out, 12, 10)[3], 0.1f);
  EXPECT_FLOAT_EQ(test::pixel(out, 10, 12)[3], 0.0f);
}

TEST(RandomGeneratorTest, FieldIsFixedPerCellUniformAndOpaque) {
  const PixelBuffer a = test::renderPixels(RandomGenerator::field(), ImageRect{-8, -8, 64, 64});
  const PixelBuffer b = test::renderPixels(RandomGenerator::field(), ImageRect{-8, -8, 64, 64});
  double sum = 0;
  for (int y = -8; y < 56; ++y) {
    for (int x = -8; x < 56; ++x) {
      const Rgba p = test::pixel(a, x, y);
      ASSERT_EQ(p, test::pixel(b, x, y));
      ASSERT_EQ(p[3], 1.0f);
      for (int c = 0; c < 3; ++c) {
        ASSERT_GE(p[c], 0.0f);
        ASSERT_LT(p[c], 1.0f);
        sum += p[c];
      }
    }
  }
  EXPECT_NEAR(sum / (64 * 64 * 3), 0.5, 0.02);
  // Scale 2 shows each cell over 2 × 2 pixels; a whole-pixel offset moves the field.
  const PixelBuffer scaled = test::renderPixels(RandomGenerator::field(2, 4, 0), ImageRect{0, 0, 8, 8});
  EXPECT_EQ(test::pixel(scaled, 4, 0), test::pixel(scaled, 5, 1));
  EXPECT_EQ(test::pixel(scaled, 4, 0), test::pixel(a, 0, 0));
}

// The field seen smaller by a whole factor is the full field averaged over the pixels each pixel stands for, as a
// reduced preview tier averages the export's frame: at any cell size and offset, on either side of the origin.
TEST(RandomGeneratorTest, AReducedFieldIsTheFullFieldAveraged) {
  const struct {
    double scale, offsetX, offsetY;
    int reduction;
  } cases[] = {{1, 0, 0, 2}, {2, 4, 0, 2}, {2.2, 1.5, 3, 4}, {0.5, 0, 7, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " by " << c.reduction);
    const ImageRect small{-3, -2, 12, 10};
    const PixelBuffer reduced =
        test::renderPixels(RandomGenerator::field(c.scale, c.offsetX, c.offsetY, c.reduction), small);
    const ImageRect large{small.x * c.reduction, small.y * c.reduction, small.width * c.reduction,
                          small.height * c.reduction};
    const PixelBuffer full = test::renderPixels(RandomGenerator::field(c.scale, c.offsetX, c.offsetY), large);
    for (int y = -2; y < 8; ++y) {
      for (int x = -3; x < 9; ++x) {
        Rgba mean{0, 0, 0, 0};
        for (int j = 0; j < c.reduction; ++j)
          for (int i = 0; i < c.reduction; ++i) {
            const Rgba p = test::pixel(full, x * c.reduction + i, y * c.reduction + j);
            for (int ch = 0; ch < 4; ++ch) mean[ch] += p[ch] / float(c.reduction * c.reduction);
          }
        const Rgba got = test::pixel(reduced, x, y);
        for (int ch = 0; ch < 4; ++ch) ASSERT_NEAR(got[ch], mean[ch], 1e-5) << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(test::pixel(test::renderPixels(RandomGenerator::field(2, 4, 0, 1), ImageRect{0, 0, 4, 4}), 3, 2),
            test::pixel(test::renderPixels(RandomGenerator::field(2, 4, 0), ImageRect{0, 0, 4, 4}), 3, 2));
}

TEST(CompositeFiltersTest, AdditionMultiplyAndMaskBlend) {
  const Image a = test::flatImage(1, 1, {0.2f, 0.4f, 0.6f, 1});
  const Image b = test::flatImage(1, 1, {0.5f, 0.5f, 0.5f, 0.5f});
  const Rgba sum = test::pixel(test::renderPixels(CompositeFilters::addition(a, b)), 0, 0);
  const Rgba expected{0.45f, 0.65f, 0.85f, 1.5f};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(sum[c], expected[c], 1e-6);
  EXPECT_EQ(
      test::pixel(test::renderPixels(CompositeFilters::addition(a, b, CompositeFilters::AdditionAlpha::background)), 0,
                  0)[3],
      0.5f);
  const Image opaque = test::flatImage(1, 1, {0.5f, 0.5f, 0.5f, 1});
  const Rgba product = test::pixel(test::renderPixels(CompositeFilters::multiply(a, opaque)), 0, 0);
  EXPECT_FLOAT_EQ(product[0], 0.1f);
  EXPECT_FLOAT_EQ(product[3], 1.0f);
  const Image halfMask = test::flatImage(1, 1, {0.5f, 0.5f, 0.5f, 1});
  const Rgba mixed = test::pixel(test::renderPixels(CompositeFilters::blendWithMask(a, opaque, halfMask)), 0, 0);
  EXPECT_NEAR(mixed[0], 0.35f, 1e-6);
  EXPECT_NEAR(mixed[2], 0.55f, 1e-6);
}

// The blends read their inputs at the same place alone, so a render draws them band by band with the
// layers they blend instead of whole beforehand (a dissolve of two frame-sized stacks would otherwise hold
// a whole copy of each).
TEST(CompositeFiltersTest, BlendsNameTheInputsTheyReadInPlace) {
  const Image a = test::flatImage(4, 4, {0.2f, 0.4f, 0.6f, 1});
  const Image b = test::flatImage(4, 4, {0.5f, 0.5f, 0.5f, 0.5f});
  const struct {
    const char* name;
    Image blend;
    std::size_t inputs;
  } cases[] = {
      {"addition", CompositeFilters::addition(a, b), 2},
      {"multiply", CompositeFilters::multiply(a, b), 2},
      {"mask", CompositeFilters::blendWithMask(a, b, a), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Image>* inputs = c.blend.node()->inputsReadInPlace();
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->size(), c.inputs);
    EXPECT_TRUE(c.blend.node()->writesEveryPixel());
  }
}

}  // namespace
}  // namespace vorn
