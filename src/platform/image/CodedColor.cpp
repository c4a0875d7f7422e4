/*
 * Maps numeric primaries and transfer codes to chromaticities and curves, and converts pictures to
 * BT.709 primaries. toWorkingSpace() decides whether a conversion is needed and bundles its matrix
 * with the source and target curves. converted() then takes each pixel to linear light, through
 * the matrix and back to a coded signal. Matrices and curves are worked out in double and narrowed
 * to float for the pixel loop.
 */
#include "platform/image/CodedColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vorn::CodedColor {

namespace {

const QPointF kD65(0.3127, 0.3290);

// Inverts by cofactors over the determinant. The matrix must not be singular, which holds for
// primaries that do not lie on one line.
Matrix inverted(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix inverse{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Taking the indices cyclically builds the cofactors' signs in, and deriving the rows from j
      // and the columns from i does the transposing.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inverse[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return inverse;
}

// Applied to a column vector, the result performs `b` first and then `a`.
Matrix product(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return out;
}

// The matrix from linear RGB in `c` to CIE XYZ, white at Y = 1.
Matrix rgbToXyz(const Chromaticities& c) {
  // Scales a chromaticity to Y = 1, so its y must not be zero. D65 becomes about (0.9505, 1,
  // 1.0891).
  const auto xyz = [](const QPointF& p) {
    return std::array<double, 3>{p.x() / p.y(), 1.0, (1 - p.x() - p.y()) / p.y()};
  };
  const std::array<double, 3> r = xyz(c.red), g = xyz(c.green), b = xyz(c.blue), w = xyz(c.white);
  const Matrix unscaled = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
  // The primaries' weights that add up to the white.
  const Matrix inverse = inverted(unscaled);
  Matrix scaled{};
  for (int j = 0; j < 3; ++j) {
    const double weight = inverse[j][0] * w[0] + inverse[j][1] * w[1] + inverse[j][2] * w[2];
    // Weighting each column makes RGB (1, 1, 1) land exactly on the white point.
    for (int i = 0; i < 3; ++i) scaled[i][j] = unscaled[i][j] * weight;
  }
  return scaled;
}

// A curve of the form V = a·L^p − (a − 1) above L = b, V = s·L below.
double powerEncode(double light, double a, double b, double p, double s) {
  if (light < b) return s * light;
  return a * std::pow(light, p) - (a - 1);
}

double powerDecode(double signal, double a, double b, double p, double s) {
  // The threshold is b in coded form: for BT.709 it is 4.5 · 0.018 = 0.081, and signals below that
  // are divided by 4.5.
  if (signal < s * b) return signal / s;
  return std::pow((signal + (a - 1)) / a, 1 / p);
}

}  // namespace

Chromaticities bt709() { return {QPointF(0.640, 0.330), QPointF(0.300, 0.600), QPointF(0.150, 0.060), kD65}; }

// Returns none for codes not listed, leaving the fallback to the caller.
std::optional<Chromaticities> primaries(int code) {
  switch (code) {
    case 1:
      return bt709();
    case 5:  // BT.470 System B, G; BT.601 625 lines
      return Chromaticities{QPointF(0.640, 0.330), QPointF(0.290, 0.600), QPointF(0.150, 0.060), kD65};
    case 6:  // SMPTE 170M; BT.601 525 lines
    case 7:  // SMPTE 240M
      return Chromaticities{QPointF(0.630, 0.340), QPointF(0.310, 0.595), QPointF(0.155, 0.070), kD65};
    case 9:  // BT.2020, BT.2100
      return Chromaticities{QPointF(0.708, 0.292), QPointF(0.170, 0.797), QPointF(0.131, 0.046), kD65};
    case 12:  // SMPTE EG 432-1, Display P3
      return Chromaticities{QPointF(0.680, 0.320), QPointF(0.265, 0.690), QPointF(0.150, 0.060), kD65};
    case 22:  // EBU Tech. 3213-E
      return Chromaticities{QPointF(0.630, 0.340), QPointF(0.295, 0.605), QPointF(0.155, 0.077), kD65};
    default:
      return std::nullopt;
  }
}

// Goes from the source's RGB to XYZ and on to BT.709 RGB. The sets from primaries() share the D65
// white, so white stays white without any adaptation step.
Matrix toBt709(const Chromaticities& from) { return product(inverted(rgbToXyz(bt709())), rgbToXyz(from)); }

std::optional<Curve> curve(int transferCode) {
  switch (transferCode) {
    case 1:   // BT.709
    case 6:   // SMPTE 170M
    case 11:  // IEC 61966-2-4
    case 12:  // BT.1361
    case 14:  // BT.2020, 10 bits
    case 15:  // BT.2020, 12 bits
      return Curve::bt709;
    case 4:
      return Curve::gamma22;
    case 5:
      return Curve::gamma28;
    case 7:
      return Curve::smpte240m;
    case 8:
      return Curve::linear;
    case 13:  // IEC 61966-2-1, sRGB
      return Curve::srgb;
    default:
      return std::nullopt;
  }
}

double toLinear(Curve curve, double signal) {
  // A negative base with a fractional exponent would give NaN in pow.
  const double v = std::max(signal, 0.0);
  switch (curve) {
    case Curve::bt709:
      return powerDecode(v, 1.099, 0.018, 0.45, 4.5);
    case Curve::srgb:
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    case Curve::gamma22:
      return std::pow(v, 2.2);
    case Curve::gamma28:
      return std::pow(v, 2.8);
    case Curve::linear:
      return v;
    case Curve::smpte240m:
      return powerDecode(v, 1.1115, 0.0228, 0.45, 4.0);
  }
  return v;
}

// The inverse of toLinear() for the same curve; light above 1 is not limited here, so converted()
// clamps it first.
double fromLinear(Curve curve, double light) {
  const double l = std::max(light, 0.0);
  switch (curve) {
    case Curve::bt709:
      return powerEncode(l, 1.099, 0.018, 0.45, 4.5);
    case Curve::srgb:
      return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    case Curve::gamma22:
      return std::pow(l, 1 / 2.2);
    case Curve::gamma28:
      return std::pow(l, 1 / 2.8);
    case Curve::linear:
      return l;
    case Curve::smpte240m:
      return powerEncode(l, 1.1115, 0.0228, 0.45, 4.0);
  }
  return l;
}

// Picks the curve a picture is coded with after conversion: linear and SMPTE 240M pictures move to
// BT.709's, the others keep their own.
Curve workingCurve(Curve curve) {
  switch (curve) {
    case Curve::linear:
    case Curve::smpte240m:
      return Curve::bt709;
    default:
      return curve;
  }
}

// None means the picture is to be left as it is, either because it already fits or because its
// transfer is PQ or HLG, for which there is no curve here.
std::optional<Conversion> toWorkingSpace(int primariesCode, int transferCode) {
  constexpr int kPqTransfer = 16, kHlgTransfer = 18;
  if (transferCode == kPqTransfer || transferCode == kHlgTransfer) return std::nullopt;
  // Unknown codes count as BT.709, so a picture with neither code recognised needs no conversion.
  const Chromaticities from = primaries(primariesCode).value_or(bt709());
  const Curve own = curve(transferCode).value_or(Curve::bt709);
  const Curve to = workingCurve(own);
  // Primaries 1 with transfer 13 stop here, as sRGB keeps its curve. Primaries 1 with transfer 8
  // go on, since linear is recoded to BT.709.
  if (from == bt709() && own == to) return std::nullopt;
  return Conversion{toBt709(from), own, to};
}

QImage converted(QImage picture, const Conversion& conversion) {
  if (picture.isNull()) return picture;
  const QImage::Format format = picture.format();
  // Decided before the conversion below, so other 8-bit layouts are widened to 16 bits and handled
  // as such from then on.
  const bool eightBit = format == QImage::Format_RGB888 || format == QImage::Format_RGBA8888;
  if (!eightBit && format != QImage::Format_RGBX64 && format != QImage::Format_RGBA64) {
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
  }
  // The step between pixels; a fourth channel, alpha or padding, is passed over unchanged.
  const int channels = picture.format() == QImage::Format_RGB888 ? 3 : 4;
  const int codes = eightBit ? 256 : 65536;
  std::vector<float> toLight(static_cast<std::size_t>(codes));
  // One entry for each possible code saves a pow per sample.
  for (int code = 0; code < codes; ++code) {
    toLight[static_cast<std::size_t>(code)] = float(toLinear(conversion.from, double(code) / (codes - 1)));
  }
  // The curve back as a table read with linear interpolation: its steps are far finer than a 16-bit code.
  constexpr int kSteps = 16384;
  // The extra entry lets full light interpolate: x = 16384 gives i = 16383 and a fraction of 1,
  // which reads entry 16384.
  std::vector<float> toSignal(kSteps + 1);
  for (int i = 0; i <= kSteps; ++i)
    toSignal[static_cast<std::size_t>(i)] = float(fromLinear(conversion.to, double(i) / kSteps));
  const auto encode = [&toSignal](float light) {
    // Colours outside BT.709 leave the matrix below 0 or above 1 and are cut to the range the
    // table covers.
    const float x = std::clamp(light, 0.0f, 1.0f) * kSteps;
    const int i = std::min(int(x), kSteps - 1);
    return toSignal[std::size_t(i)] + (toSignal[std::size_t(i) + 1] - toSignal[std::size_t(i)]) * (x - float(i));
  };
  std::array<std::array<float, 3>, 3> m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = float(conversion.matrix[i][j]);
  for (int y = 0; y < picture.height(); ++y) {
    const auto convertRow = [&](auto* row) {
      for (int x = 0; x < picture.width(); ++x, row += channels) {
        // All three are read before the loop writes any, since each output channel depends on all
        // of them.
        const float r = toLight[row[0]], g = toLight[row[1]], b = toLight[row[2]];
        for (int c = 0; c < 3; ++c) {
          const float signal = encode(m[c][0] * r + m[c][1] * g + m[c][2] * b);
          // The signal stays within 0 to 1, so the rounded code fits the channel: 0.5 in 8 bits is
          // 127.5, stored as 128.
          row[c] = static_cast<std::remove_reference_t<decltype(row[0])>>(std::lround(signal * float(codes - 1)));
        }
      }
    };
    if (eightBit) {
      // scanLine() detaches shared pixel data, so other copies of the picture keep their colours.
      convertRow(picture.scanLine(y));
    } else {
      convertRow(reinterpret_cast<std::uint16_t*>(picture.scanLine(y)));
    }
  }
  return picture;
}

}  // namespace vorn::CodedColor
