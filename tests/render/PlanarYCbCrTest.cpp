// A deep track's planes written from 16-bit frames: every sample of frames of every width and height (odd ones
// included), of greys at every 8-bit level and of colours, opaque and not, against the matrix, range and subsampling
// worked out in double precision.

#include "render/export/PlanarYCbCr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vorn {
namespace {

struct Layout {
  const char* name;
  int shiftX;
  int shiftY;
  bool alpha;
};

constexpr Layout kLayouts[] = {
    {"4:2:0", 1, 1, false}, {"4:2:2", 1, 0, false}, {"4:4:4", 0, 0, false}, {"4:4:4 with alpha", 0, 0, true}};

struct Matrix {
  const char* name;
  double kr;
  double kb;
};
constexpr Matrix kMatrices[] = {{"BT.709", 0.2126, 0.0722}, {"BT.2020", 0.2627, 0.0593}};

// A pixel's straight signals, 0 ... 1.
std::array<double, 3> signalsOf(const std::uint16_t* p, bool premultiplied) {
  std::array<double, 3> e{};
  for (int c = 0; c < 3; ++c) {
    double v = p[c];
    if (premultiplied) v = p[3] > 0 ? std::min(v * 65535.0 / p[3], 65535.0) : 0.0;
    e[std::size_t(c)] = v / 65535.0;
  }
  return e;
}

struct Written {
  std::vector<std::uint16_t> luma, cb, cr, alpha;
  int chromaWidth = 0;
};

Written written(const PlanarYCbCr& coding, const std::vector<std::uint16_t>& pixels, int width, int height,
                bool premultiplied, bool alpha, bool scalar) {
  Written out;
  out.chromaWidth = (width + (1 << coding.chromaShiftX) - 1) >> coding.chromaShiftX;
  const int chromaHeight = (height + (1 << coding.chromaShiftY) - 1) >> coding.chromaShiftY;
  // Rows a few samples wider than the picture, marked, so a store past a row's end shows.
  const int padding = 8;
  out.luma.assign(std::size_t(width + padding) * height, 0xBEEF);
  out.cb.assign(std::size_t(out.chromaWidth + padding) * chromaHeight, 0xBEEF);
  out.cr.assign(out.cb.size(), 0xBEEF);
  if (alpha) out.alpha.assign(out.luma.size(), 0xBEEF);
  PlanarYCbCr::Planes planes{out.luma.data(), width + padding,           out.cb.data(),
                             out.cr.data(),   out.chromaWidth + padding, alpha ? out.alpha.data() : nullptr,
                             width + padding};
  if (scalar) {
    coding.writeScalar(pixels.data(), std::ptrdiff_t(width) * 4, width, height, premultiplied, planes);
  } else {
    coding.write(pixels.data(), std::ptrdiff_t(width) * 4, width, height, premultiplied, planes);
  }
  return out;
}

// Every sample against the formulas: within half a code and a little of the unrounded value (the floats' rounding,
// at most a thousandth of a code here), so only a tie may round either way; the padding untouched.
void expectFormulas(const PlanarYCbCr& coding, const std::vector<std::uint16_t>& pixels, int width, int height,
                    bool premultiplied, const Written& out, int& checked) {
  const double scale = std::ldexp(1.0, coding.depth - 8), top = std::ldexp(1.0, coding.depth) - 1;
  const double kr = coding.kr, kb = coding.kb, kg = 1 - kr - kb;
  const int padding = 8;
  const auto near = [&](int code, double exact, const char* what, int x, int y) {
    ++checked;
    ASSERT_LE(std::abs(code - std::clamp(exact, 0.0, top)), 0.501) << what << " at " << x << ", " << y;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint16_t* p = &pixels[(std::size_t(y) * width + x) * 4];
      const std::array<double, 3> e = signalsOf(p, premultiplied);
      const double luma = kr * e[0] + kg * e[1] + kb * e[2];
      near(out.luma[std::size_t(y) * (width + padding) + x], scale * (16 + 219 * luma), "luma", x, y);
      if (!out.alpha.empty())
        near(out.alpha[std::size_t(y) * (width + padding) + x], p[3] * top / 65535, "alpha", x, y);
    }
    for (int x = width; x < width + padding; ++x) ASSERT_EQ(out.luma[std::size_t(y) * (width + padding) + x], 0xBEEF);
  }
  const int across = 1 << coding.chromaShiftX, down = 1 << coding.chromaShiftY;
  for (int cy = 0; cy * down < height; ++cy) {
    for (int cx = 0; cx < out.chromaWidth; ++cx) {
      std::array<double, 3> mean{};
      int count = 0;
      for (int y = cy * down; y < std::min((cy + 1) * down, height); ++y) {
        for (int x = cx * across; x < std::min((cx + 1) * across, width); ++x, ++count) {
          const std::array<double, 3> e = signalsOf(&pixels[(std::size_t(y) * width + x) * 4], premultiplied);
          for (int c = 0; c < 3; ++c) mean[std::size_t(c)] += e[std::size_t(c)];
        }
      }
      for (double& m : mean) m /= count;
      const double luma = kr * mean[0] + kg * mean[1] + kb * mean[2];
      const std::size_t at = std::size_t(cy) * (out.chromaWidth + padding) + cx;
      near(out.cb[at], scale * (128 + 224 * (mean[2] - luma) / (2 * (1 - kb))), "Cb", cx, cy);
      near(out.cr[at], scale * (128 + 224 * (mean[0] - luma) / (2 * (1 - kr))), "Cr", cx, cy);
    }
    for (int cx = out.chromaWidth; cx < out.chromaWidth + padding; ++cx)
      ASSERT_EQ(out.cb[std::size_t(cy) * (out.chromaWidth + padding) + cx], 0xBEEF);
  }
}

// Pictures of `width` × `height`: greys at every 8-bit level (as 16-bit codes), in turn across the picture, then
// random colours; with `transparent`, premultiplied with random alphas, some of them 0 and some whole.
std::vector<std::uint16_t> pictureOf(int width, int height, bool greys, bool transparent, std::mt19937& random) {
  std::vector<std::uint16_t> pixels(std::size_t(width) * height * 4);
  std::uniform_int_distribution<int> sample(0, 65535);
  for (int i = 0; i < width * height; ++i) {
    std::uint16_t* p = &pixels[std::size_t(i) * 4];
    int alpha = 65535;
    if (transparent) {
      const int kind = i % 5;
      alpha = kind == 0 ? 0 : kind == 1 ? 65535 : sample(random);
    }
    for (int c = 0; c < 3; ++c) {
      const int straight = greys ? (i % 256) * 257 : sample(random);
      p[c] = std::uint16_t(std::lround(straight * double(alpha) / 65535.0));
    }
    p[3] = std::uint16_t(alpha);
  }
  return pixels;
}

// Every layout and matrix, widths from 1 to 41 and a 1080p row's, heights 1 to 4 (odd ones leave a chroma row of one
// luma row), greys and colours, opaque and premultiplied, by the loops the machine takes and the scalar ones alike.
TEST(PlanarYCbCr, EverySampleIsTheFormulasOfItsPixels) {
  std::mt19937 random(20270103);
  std::vector<int> widths;
  for (int w = 1; w <= 41; ++w) widths.push_back(w);
  widths.push_back(1920);
  int checked = 0;
  for (const Layout& layout : kLayouts) {
    for (const Matrix& matrix : kMatrices) {
      PlanarYCbCr coding;
      coding.kr = matrix.kr;
      coding.kb = matrix.kb;
      coding.depth = 10;
      coding.chromaShiftX = layout.shiftX;
      coding.chromaShiftY = layout.shiftY;
      for (const int width : widths) {
        for (const int height : {1, 2, 3, 4}) {
          for (const bool greys : {true, false}) {
            for (const bool transparent : {false, true}) {
              const std::vector<std::uint16_t> pixels = pictureOf(width, height, greys, transparent, random);
              for (const bool scalar : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << layout.name << ", " << matrix.name << ", " << width << " × " << height
                             << (greys ? ", greys" : ", colours") << (transparent ? ", premultiplied" : "")
                             << (scalar ? ", scalar" : ""));
                const Written out = written(coding, pixels, width, height, transparent, layout.alpha, scalar);
                expectFormulas(coding, pixels, width, height, transparent, out, checked);
                if (HasFatalFailure()) return;
              }
            }
          }
        }
      }
    }
  }
  RecordProperty("samples checked", checked);
}

// Narrow range's ends: black and white at 64 and 940, neutral chroma at 512, a primary's chroma at its end, whatever
// the width.
TEST(PlanarYCbCr, BlackWhiteAndPrimariesLandOnTheirCodes) {
  const struct {
    std::array<std::uint16_t, 3> rgb;
    int luma, cb, cr;
  } cases[] = {
      {{0, 0, 0}, 64, 512, 512},
      {{65535, 65535, 65535}, 940, 512, 512},
      {{0, 0, 65535}, 64 + int(std::lround(876 * 0.0722)), 960, 512 - int(std::lround(448 * 0.0722 / (1 - 0.2126)))},
  };
  PlanarYCbCr coding;
  for (const auto& c : cases) {
    for (const int width : {1, 7, 8, 9, 16, 17}) {
      std::vector<std::uint16_t> pixels(std::size_t(width) * 2 * 4);
      for (int i = 0; i < width * 2; ++i) {
        std::copy(c.rgb.begin(), c.rgb.end(), pixels.begin() + std::ptrdiff_t(i) * 4);
        pixels[std::size_t(i) * 4 + 3] = 65535;
      }
      const Written out = written(coding, pixels, width, 2, false, false, false);
      for (int x = 0; x < width; ++x) EXPECT_EQ(out.luma[std::size_t(x)], c.luma) << width << " wide, column " << x;
      for (int x = 0; x < out.chromaWidth; ++x) {
        EXPECT_EQ(out.cb[std::size_t(x)], c.cb) << width << " wide, column " << x;
        EXPECT_EQ(out.cr[std::size_t(x)], c.cr) << width << " wide, column " << x;
      }
    }
  }
}

}  // namespace
}  // namespace vorn
