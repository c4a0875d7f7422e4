#include "render/color/ExportColorEncoding.h"

#include "platform/media/VideoColorMapper.h"
#include "render/color/ColorGradingPipeline.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

namespace {

using Matrix = std::array<std::array<float, 3>, 3>;

// Linear BT.709 to linear BT.2020 and to linear Display P3 (both D65).
constexpr Matrix kRec709ToRec2020 = {
    {{0.627404f, 0.329283f, 0.043313f}, {0.069097f, 0.919540f, 0.011362f}, {0.016391f, 0.088013f, 0.895595f}}};
constexpr Matrix kRec709ToDisplayP3 = {
    {{0.822462f, 0.177538f, 0.0f}, {0.033194f, 0.966806f, 0.0f}, {0.017083f, 0.072397f, 0.910520f}}};

// Below this luminance (relative to SDR white, some 2e-7 cd/m²) a pixel is black to an HLG display.
constexpr float kDarkestLuminance = 1e-9f;

inline float unitClamp(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

// The sRGB curves as tables read with linear interpolation: exports run them over every pixel of every
// frame, and a table keeps that to a few operations.
class CurveTable {
 public:
  template <typename Curve>
  explicit CurveTable(Curve curve) {
    for (int i = 0; i <= kSize; ++i) m_values[i] = float(curve(double(i) / kSize));
  }
  float operator()(float value) const {
    const float x = unitClamp(value) * kSize;
    const int i = int(x);
    if (i >= kSize) return m_values[kSize];
    const float f = x - float(i);
    return m_values[i] + (m_values[i + 1] - m_values[i]) * f;
  }

 private:
  static constexpr int kSize = 4096;
  std::array<float, kSize + 1> m_values{};
};

const CurveTable& toLinearTable() {
  static const CurveTable table([](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); });
  return table;
}

const CurveTable& toSrgbTable() {
  static const CurveTable table(
      [](double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; });
  return table;
}

// The sRGB curve's inverse carried on past 1, where an HDR source's light above SDR white lies, and mirrored below 0,
// where the negative parts of a wide source's colours outside BT.709's gamut lie (an HDR or wide export's decoders keep
// both there).
inline float extendedToLinear(const CurveTable& toLinear, float value) {
  const float size = std::abs(value);
  return std::copysign(size > 1.0f ? std::pow((size + 0.055f) / 1.055f, 2.4f) : toLinear(size), value);
}

// Linearises, changes primaries and scales; re-encodes with the sRGB curve when asked.
Image convertPrimaries(const Image& image, const char* name, const Matrix& matrix, float scale, bool reencode) {
  const CurveTable& toLinear = toLinearTable();
  const CurveTable& toSrgb = toSrgbTable();
  return image.applyingPixelOperation(
      PixelOperation{QString::fromLatin1(name), PixelOperation::AlphaMode::unpremultiplied,
                     [&toLinear, &toSrgb, matrix, scale, reencode](const PixelSpan& span) {
                       float* p = span.rgba;
                       for (int i = 0; i < span.count; ++i, p += 4) {
                         const float r = extendedToLinear(toLinear, p[0]), g = extendedToLinear(toLinear, p[1]),
                                     b = extendedToLinear(toLinear, p[2]);
                         for (int c = 0; c < 3; ++c) {
                           const float value = (matrix[c][0] * r + matrix[c][1] * g + matrix[c][2] * b) * scale;
                           p[c] = reencode ? toSrgb(value) : value;
                         }
                       }
                     }});
}

// For an HDR export: linear BT.2020 light with SDR white at `referenceWhite`, light above SDR white kept. For HLG,
// every level is taken back through the display's OOTF (BT.2100's inverse OOTF for a 1000 cd/m² display, system gamma
// 1.2, SDR white at the reference level), so the display shows each at the cd/m² it had: HLG's signal is scene light,
// which its display raises to the power 1.2, and scene light taken as display light would come out darker the further
// below SDR white it lies (5 cd/m² shown at 2.4).
Image toHdrLight(const Image& image, const char* name, float referenceWhite, bool hlg) {
  const CurveTable& toLinear = toLinearTable();
  return image.applyingPixelOperation(
      PixelOperation{QString::fromLatin1(name), PixelOperation::AlphaMode::unpremultiplied,
                     [&toLinear, referenceWhite, hlg](const PixelSpan& span) {
                       float* p = span.rgba;
                       for (int i = 0; i < span.count; ++i, p += 4) {
                         const float r = extendedToLinear(toLinear, p[0]), g = extendedToLinear(toLinear, p[1]),
                                     b = extendedToLinear(toLinear, p[2]);
                         float wide[3];
                         for (int c = 0; c < 3; ++c) {
                           const auto& row = kRec709ToRec2020[std::size_t(c)];
                           wide[c] = std::max(row[0] * r + row[1] * g + row[2] * b, 0.0f);
                         }
                         float scale = referenceWhite;
                         if (hlg) {
                           // The display shows scene light E as 1000 cd/m² · Ys^0.2 · E (Ys its luminance), so the
                           // light it is to show is divided by its own luminance to the power 1/6 (the gain at SDR
                           // white is folded into `referenceWhite`). Black stays black, however dark.
                           const float luminance = 0.2627f * wide[0] + 0.6780f * wide[1] + 0.0593f * wide[2];
                           scale *= luminance > kDarkestLuminance ? std::pow(luminance, -1.0f / 6.0f) : 0.0f;
                         }
                         for (int c = 0; c < 3; ++c) p[c] = wide[c] * scale;
                       }
                     }});
}

}  // namespace

double ExportColorEncoding::outputPeakNits(ExportColorSpace colorSpace) {
  return colorSpace == ExportColorSpace::rec2020HLG ? VideoColorMapper::kHlgDisplayPeakNits : 0;
}

bool ExportColorEncoding::isWideGamut(ExportColorSpace colorSpace) {
  return colorSpace == ExportColorSpace::displayP3 || isHDR(colorSpace);
}

float ExportColorEncoding::srgbToLinear(float value) { return toLinearTable()(value); }
float ExportColorEncoding::linearToSrgb(float value) { return toSrgbTable()(value); }

Image ExportColorEncoding::render(const Image& stacked, ExportColorSpace colorSpace) {
  switch (colorSpace) {
    case ExportColorSpace::sRGB:
    case ExportColorSpace::rec709:
      return stacked;
    case ExportColorSpace::displayP3:
      return convertPrimaries(stacked, "exportColor.displayP3", kRec709ToDisplayP3, 1.0f, true);
    case ExportColorSpace::rec2020HLG:
      return encodeHDR(toHdrLight(stacked, "exportColor.rec2020HLG", float(kHLGReferenceWhite), true), colorSpace);
    case ExportColorSpace::rec2020PQ:
      return encodeHDR(toHdrLight(stacked, "exportColor.rec2020PQ", float(kPQReferenceWhite), false), colorSpace);
  }
  return stacked;
}

Image ExportColorEncoding::inStillProfile(const Image& stacked, ExportImageColorProfile profile) {
  switch (profile) {
    case ExportImageColorProfile::sRGB:
      return stacked;
    case ExportImageColorProfile::displayP3:
      return convertPrimaries(stacked, "exportColor.stillDisplayP3", kRec709ToDisplayP3, 1.0f, true);
    case ExportImageColorProfile::rec2020:
      return convertPrimaries(stacked, "exportColor.stillRec2020", kRec709ToRec2020, 1.0f, true);
  }
  return stacked;
}

Image ExportColorEncoding::encodeHDR(const Image& image, ExportColorSpace colorSpace) {
  switch (colorSpace) {
    case ExportColorSpace::rec2020HLG:
      return ColorGradingPipeline::applyTransfer(image, ColorGradingPipeline::TransferFunction::hlg);
    case ExportColorSpace::rec2020PQ:
      return ColorGradingPipeline::applyTransfer(image, ColorGradingPipeline::TransferFunction::pq);
    case ExportColorSpace::sRGB:
    case ExportColorSpace::rec709:
    case ExportColorSpace::displayP3:
      return image;
  }
  return image;
}

}  // namespace vorn
