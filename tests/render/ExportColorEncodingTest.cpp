#include "render/color/ExportColorEncoding.h"

#include "ImageTestSupport.h"
#include "render/color/ColorGradingPipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace vorn {
namespace {

test::Rgba encoded(ExportColorSpace space, test::Rgba colour) {
  const Image result = ExportColorEncoding::render(test::flatImage(2, 2, colour), space);
  return test::straightPixel(test::renderPixels(result, ImageRect{0, 0, 2, 2}), 1, 1);
}

TEST(ExportColorEncodingTest, SdrSpacesKeepThePictureAndP3TakesItsColoursToP3Primaries) {
  const Image image = test::flatImage(2, 2, {1, 0, 0, 1});
  EXPECT_TRUE(ExportColorEncoding::render(image, ExportColorSpace::sRGB).isSameRecipe(image));
  EXPECT_TRUE(ExportColorEncoding::render(image, ExportColorSpace::rec709).isSameRecipe(image));
  EXPECT_TRUE(ExportColorEncoding::encodeHDR(image, ExportColorSpace::displayP3).isSameRecipe(image));

  // sRGB red as Display P3 code values; greys stay grey, and alpha is kept.
  const test::Rgba red = encoded(ExportColorSpace::displayP3, {1, 0, 0, 1});
  EXPECT_NEAR(red[0], 0.9175, 2e-3);
  EXPECT_NEAR(red[1], 0.2003, 2e-3);
  EXPECT_NEAR(red[2], 0.1386, 2e-3);
  const test::Rgba grey = encoded(ExportColorSpace::displayP3, {0.5, 0.5, 0.5, 0.5});
  EXPECT_NEAR(grey[0], 0.5, 2e-3);
  EXPECT_NEAR(grey[1], 0.5, 2e-3);
  EXPECT_NEAR(grey[2], 0.5, 2e-3);
  EXPECT_NEAR(grey[3], 0.5, 1e-6);
}

TEST(ExportColorEncodingTest, HdrSpacesPlaceSdrWhiteAtTheReferenceLevel) {
  struct Case {
    ExportColorSpace space;
    test::Rgba in;
    double level;
  };
  const Case cases[] = {
      {ExportColorSpace::rec2020PQ, {1, 1, 1, 1}, 0.58069},  // 203 cd/m²
      {ExportColorSpace::rec2020PQ, {0, 0, 0, 1}, 7.3e-7},   // the PQ curve's black
      {ExportColorSpace::rec2020HLG, {1, 1, 1, 1}, 0.75},
      {ExportColorSpace::rec2020HLG, {0, 0, 0, 1}, 0.0},
      // Mid grey is linearised first: 0.5 is about 21 % light, 43.4 cd/m², which the HLG display shows at that light
      // (1000 cd/m² times the scene light to the power 1.2: the signal's scene light is 0.0733, not 0.0567).
      {ExportColorSpace::rec2020HLG, {0.5, 0.5, 0.5, 1}, 0.46902},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.space));
    const test::Rgba out = encoded(c.space, c.in);
    EXPECT_NEAR(out[0], c.level, 1e-3);
    EXPECT_NEAR(out[1], c.level, 1e-3);
    EXPECT_NEAR(out[2], c.level, 1e-3);
    EXPECT_EQ(out[3], c.in[3]);
  }
  // BT.709 red lies inside BT.2020: less red, some green and blue once re-expressed.
  const test::Rgba red = encoded(ExportColorSpace::rec2020PQ, {1, 0, 0, 1});
  EXPECT_GT(red[0], red[1]);
  EXPECT_GT(red[1], red[2]);
  EXPECT_GT(red[2], 0.1);
}

TEST(ExportColorEncodingTest, SrgbCurvesInvertEachOther) {
  for (float v : {0.0f, 0.002f, 0.04045f, 0.2f, 0.5f, 0.99f, 1.0f}) {
    EXPECT_NEAR(ExportColorEncoding::linearToSrgb(ExportColorEncoding::srgbToLinear(v)), v, 2e-4) << v;
  }
  EXPECT_NEAR(ExportColorEncoding::srgbToLinear(0.5f), 0.21404, 1e-4);
  EXPECT_EQ(ExportColorEncoding::srgbToLinear(-1.0f), 0.0f);
  EXPECT_NEAR(ExportColorEncoding::srgbToLinear(2.0f), 1.0f, 1e-6);
}

// The standards' curves in double precision, and their inverses, as the references of the curves the exports run.
double pqFormula(double l) {
  constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const double lm = std::pow(l, m1);
  return std::pow((c1 + c2 * lm) / (1 + c3 * lm), m2);
}
double pqInverse(double e) {
  constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const double p = std::pow(e, 1 / m2);
  return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}
double hlgFormula(double v) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  return v <= 1.0 / 12 ? std::sqrt(3 * v) : a * std::log(12 * v - b) + c;
}
double hlgInverse(double e) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}
double srgbFormula(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }
double srgbInverse(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }

// The transfer curves an export runs over every channel of every pixel (PQ's and HLG's encodings, sRGB's both ways)
// against the standards' formulas in double precision: every 10-bit code comes out as the formula's, however close to
// either of its edges the light lies (within 0.45 of a code of them), and a dense sweep of floats over 0...1, evenly
// and from 1e-12 up by ratios, stays within 0.02 of a 10-bit code of the formula (within 5e-5 of it, relatively, for
// the sRGB curve's way to light).
TEST(ExportColorEncodingTest, TransferCurvesGiveTheFormulasCodes) {
  struct Curve {
    const char* name;
    std::function<float(float)> run;
    double (*formula)(double);
    double (*inverse)(double);
    // Whether the curve gives light (relative error counts) rather than a signal (codes count).
    bool givesLight;
  };
  const Curve curves[] = {
      {"PQ", ColorGradingPipeline::pq, pqFormula, pqInverse, false},
      {"HLG", ColorGradingPipeline::hlg, hlgFormula, hlgInverse, false},
      {"sRGB", ExportColorEncoding::linearToSrgb, srgbFormula, srgbInverse, false},
      {"sRGB to light", ExportColorEncoding::srgbToLinear, srgbInverse, srgbFormula, true},
  };
  for (const Curve& curve : curves) {
    SCOPED_TRACE(curve.name);
    int wrongCodes = 0;
    for (int code = 0; code <= 1023; ++code) {
      for (const double edge : {-0.45, 0.0, 0.45}) {
        const double signal = std::clamp((code + edge) / 1023.0, 0.0, 1.0);
        if (curve.givesLight) {
          // The way back: a signal's light, and that light's code once encoded again by the formula.
          const float light = curve.run(float(signal));
          if (std::lround(curve.inverse(light) * 1023) != code) ++wrongCodes;
        } else {
          const float light = float(curve.inverse(signal));
          if (std::lround(double(curve.run(light)) * 1023) != code) ++wrongCodes;
        }
      }
    }
    EXPECT_EQ(wrongCodes, 0);
    double worst = 0, worstAt = 0;
    const auto check = [&](float x) {
      const double wanted = curve.formula(double(x));
      const double got = curve.run(x);
      const double error =
          curve.givesLight ? std::abs(got - wanted) / std::max(wanted, 1e-6) : std::abs(got - wanted) * 1023;
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
    };
    constexpr int kSteps = 1 << 20;
    for (int i = 0; i <= kSteps; ++i) check(float(i) / kSteps);
    for (double x = 1e-12; x < 1; x *= 1.00002) check(float(x));
    EXPECT_LT(worst, curve.givesLight ? 5e-5 : 0.02) << "at " << worstAt;
    RecordProperty(std::string(curve.name) + " worst error", std::to_string(worst));
  }
}

// A Rec. 2020 PQ, a Rec. 2020 HLG and a Display P3 export's pass over a frame give every pixel the standards' signal:
// the sRGB curve's light (carried on past 1 and mirrored below 0), the output's primaries, and for PQ SDR white at
// 203 cd/m² and the PQ curve, for HLG BT.2100's inverse OOTF of a 1000 cd/m² display (the light over its luminance to
// the power 1/6) and the HLG curve, for Display P3 the sRGB curve over 0...1, all in double precision, within 0.03 of
// a 10-bit code; straight
// colour, alpha kept. Rows of colours within 0...1 (drawn eight pixels at a time where the processor can), of HDR
// light and wide colours beyond them, of either beside the other, and of every width up to a few groups, so that every
// pixel of every group and of every span's end is checked.
TEST(ExportColorEncodingTest, AWideOrHdrFrameGivesEveryPixelTheFormulasSignal) {
  using Matrix = std::array<std::array<double, 3>, 3>;
  constexpr Matrix kTo2020 = {
      {{0.627404, 0.329283, 0.043313}, {0.069097, 0.919540, 0.011362}, {0.016391, 0.088013, 0.895595}}};
  constexpr Matrix kToP3 = {{{0.822462, 0.177538, 0.0}, {0.033194, 0.966806, 0.0}, {0.017083, 0.072397, 0.910520}}};
  const struct {
    const char* name;
    ExportColorSpace space;
    const Matrix& matrix;
    // Channel `c`'s signal of a pixel's light in the output's primaries.
    std::function<double(const std::array<double, 3>&, int)> signal;
  } outputs[] = {
      {"Rec. 2020 PQ", ExportColorSpace::rec2020PQ, kTo2020,
       [](const std::array<double, 3>& light, int c) {
         return pqFormula(
             std::clamp(std::max(light[std::size_t(c)], 0.0) * ExportColorEncoding::kPQReferenceWhite, 0.0, 1.0));
       }},
      {"Rec. 2020 HLG", ExportColorSpace::rec2020HLG, kTo2020,
       [](const std::array<double, 3>& light, int c) {
         const double r = std::max(light[0], 0.0), g = std::max(light[1], 0.0), b = std::max(light[2], 0.0);
         const double luminance = 0.2627 * r + 0.6780 * g + 0.0593 * b;
         const double scale =
             luminance > 1e-9 ? ExportColorEncoding::kHLGReferenceWhite * std::pow(luminance, -1.0 / 6.0) : 0.0;
         return hlgFormula(std::clamp(std::max(light[std::size_t(c)], 0.0) * scale, 0.0, 1.0));
       }},
      {"Display P3", ExportColorSpace::displayP3, kToP3,
       [](const std::array<double, 3>& light, int c) {
         return srgbFormula(std::clamp(light[std::size_t(c)], 0.0, 1.0));
       }},
  };
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    const auto wanted = [&](const test::Rgba& colour, int c) {
      double light[3];
      for (int k = 0; k < 3; ++k) {
        const double v = colour[std::size_t(k)], size = std::abs(v);
        light[k] = std::copysign(size <= 1 ? srgbInverse(size) : std::pow((size + 0.055) / 1.055, 2.4), v);
      }
      std::array<double, 3> converted{};
      for (std::size_t k = 0; k < 3; ++k) {
        const auto& row = output.matrix[k];
        converted[k] = row[0] * light[0] + row[1] * light[1] + row[2] * light[2];
      }
      return output.signal(converted, c);
    };
    for (int width = 1; width <= 40; ++width) {
      SCOPED_TRACE(width);
      // Row 0 within 0...1, row 1 with HDR light and wide colours, row 2 with a pixel beyond in every fifth, row 3
      // translucent.
      std::vector<test::Rgba> colours;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < width; ++x) {
          test::Rgba colour{float(next()), float(next()), float(next()), y == 3 ? float(0.25 + 0.75 * next()) : 1.0f};
          if (y == 1 || (y == 2 && x % 5 == 2)) {
            colour[0] = float(4 * next() - 0.5);
            colour[2] = float(-0.3 * next());
          }
          if (x % 7 == 3) colour[1] = 0;
          colours.push_back(colour);
        }
      }
      const Image image = test::makeImage(width, 4, [&](int x, int y) { return colours[std::size_t(y * width + x)]; });
      const PixelBuffer out =
          test::renderPixels(ExportColorEncoding::render(image, output.space), ImageRect{0, 0, double(width), 4});
      double worst = 0;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < width; ++x) {
          const test::Rgba& colour = colours[std::size_t(y * width + x)];
          const test::Rgba got = test::straightPixel(out, x, y);
          EXPECT_NEAR(got[3], colour[3], 1e-6);
          for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[std::size_t(c)] - wanted(colour, c)) * 1023);
        }
      }
      EXPECT_LT(worst, 0.03);
    }
  }
}

}  // namespace
}  // namespace vorn
