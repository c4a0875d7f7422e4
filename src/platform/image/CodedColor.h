#pragma once

#include <QImage>
#include <QPointF>

#include <array>
#include <optional>

namespace vorn {

// The colour tags a coded picture carries as ITU-T H.273 code points, as video streams and HEIF's colour box give
// them (FFmpeg's and libheif's numbers are H.273's), read for the working space: sRGB-encoded values with BT.709
// primaries and white D65. The video reader and the HEIF reader take pictures tagged with other primaries there
// with it. Transfers are the SDR curves: a picture's signal stays in its own curve where the working space takes
// that curve's values as they are (BT.709's family, sRGB's, the CRT gammas of BT.470), which only linearises it
// for a change of primaries; linear light and SMPTE 240M are encoded again with BT.709's curve.
namespace CodedColor {

struct Chromaticities {
  QPointF red, green, blue, white;
  bool operator==(const Chromaticities&) const = default;
};

using Matrix = std::array<std::array<double, 3>, 3>;

// BT.709's primaries and white.
Chromaticities bt709();
// The primaries a code names, for those whose white is D65, the working space's: BT.709, BT.470 B/G (625 lines),
// SMPTE 170M and 240M (525 lines), BT.2020, Display P3 (SMPTE EG 432) and EBU 3213. None for an unspecified or
// reserved code and for primaries of another white (BT.470 M, film, DCI, XYZ), which are taken as BT.709's.
std::optional<Chromaticities> primaries(int code);

// Linear light in `from` to linear light in BT.709's primaries (the white being the same).
Matrix toBt709(const Chromaticities& from);

enum class Curve { bt709, srgb, gamma22, gamma28, linear, smpte240m };

// The SDR curve of a transfer code; none for PQ and HLG and codes without a curve of their own (unspecified,
// logarithmic), which are taken as BT.709's.
std::optional<Curve> curve(int transferCode);
double toLinear(Curve curve, double signal);
double fromLinear(Curve curve, double light);
// The curve a signal in `curve` has in the working space.
Curve workingCurve(Curve curve);

// The change a picture tagged with `primariesCode` and the SDR `transferCode` needs to reach the working space:
// its primaries to BT.709's in linear light, from its curve to the working one. None when its values are already
// the working space's, and for a PQ or HLG picture, which is tone-mapped instead where it is (VideoColorMapper).
struct Conversion {
  Matrix matrix;
  Curve from = Curve::bt709;
  Curve to = Curve::bt709;
};
std::optional<Conversion> toWorkingSpace(int primariesCode, int transferCode);

// `picture` changed as `conversion` says, at its depth: 8-bit RGB and RGBA stay so, any other layout comes as
// 16-bit RGBX64 or RGBA64 (alpha straight, and kept). For still pictures; video frames are mapped as they are
// converted from their coded layout (VideoColorMapper).
QImage converted(QImage picture, const Conversion& conversion);

}  // namespace CodedColor

}  // namespace vorn
