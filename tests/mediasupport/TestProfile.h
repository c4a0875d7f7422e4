#pragma once

#include "mediasupport/HdrReference.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vorn::test {

// ICC profiles of each kind the picture reader converts, made with LittleCMS, and pictures that embed them, for
// the colour tests: LittleCMS's own transform of the same numbers is their reference.

// A grey profile whose curve is a gamma of 1.8 (D50 white), as scanners and older Macs write.
QByteArray greyGamma18Profile();
// A printer's CMYK profile of lookup tables: inks to Lab through a 9-point grid of a press-like model (dot gain,
// inks that are not pure), as a print shop's profile is.
QByteArray lutCmykProfile();
// The same press whose inks print brighter, purer colours, some of them outside sRGB's gamut (its cyan, its greens):
// its model's numbers are Display P3's.
QByteArray wideLutCmykProfile();
// An RGB profile of lookup tables, no matrix: RGB to Lab through a 17-point grid whose colours are not a matrix's
// (its channels bleed into each other unevenly), as a camera's or a scanner's profile is.
QByteArray lutRgbProfile();

// LittleCMS's own conversion of `picture` (8-bit RGB, or grey as Grayscale8) from `profile` to sRGB, perceptual, in
// RGB32: the reference.
QImage littleCmsToSRgb(const QImage& picture, const QByteArray& profile);
// The same for 8-bit CMYK inks (0 for none, 255 for full), `width` × `height` of them, row after row.
QImage littleCmsCmykToSRgb(const QByteArray& inks, QSize size, const QByteArray& profile);
// LittleCMS's conversion of one pixel's 8-bit CMYK inks through `profile`, perceptual, to linear light in `primaries`
// (white D65), nothing cut, in cd/m² with white at HDR reference white: the reference of a wide output's inks.
Light littleCmsInksLight(const std::array<int, 4>& inks, const QByteArray& profile, const Primaries& primaries);

// A JPEG of `picture` (Qt's writer, at quality 100) with `profile` in its APP2 ICC_PROFILE segments, split over as
// many as it needs.
QByteArray jpegWithProfile(const QImage& picture, const QByteArray& profile);
// A JPEG of `size` in vertical bands of `bands`' colours, left to right, at quality 100 with every pixel's own chroma,
// with `profile` in its APP2 segments: written row by row with libjpeg, so that a picture of many millions of pixels
// is made without holding them.
QByteArray bandedJpegWithProfile(QSize size, const QList<QRgb>& bands, const QByteArray& profile);
// A CMYK JPEG of `inks` (four a pixel, 0 for none) as Photoshop writes one: Adobe's APP14 segment and its inverted
// values, with `profile` in its APP2 segments; written with libjpeg at quality 100.
QByteArray cmykJpegWithProfile(const QByteArray& inks, QSize size, const QByteArray& profile);
// A CMYK JPEG of `inks` (four a pixel, 0 for none), at quality 100 with libjpeg: as Photoshop writes one (Adobe's
// APP14 segment and its inverted values) when `adobe`, else as other writers do (no APP14 segment, 0 for no ink);
// with `profile` in its APP2 segments unless it is empty.
QByteArray cmykJpeg(const QByteArray& inks, QSize size, const QByteArray& profile, bool adobe);

// How a CMYK TIFF lays its samples out.
struct CmykTiffLayout {
  // 8 or 16.
  int bitsPerSample = 8;
  // Each ink in a plane of its own rather than a pixel's four together.
  bool planar = false;
  // In tiles of 16 × 16 rather than strips.
  bool tiled = false;
  // The Exif orientation tag, 1 to 8.
  int orientation = 1;
  // Deflate-compressed with a horizontal predictor, as prepress tools write, else uncompressed.
  bool compressed = true;
};
// Writes a CMYK TIFF of `inks` (four 16-bit values a pixel, 0 for none; an 8-bit file keeps their high bytes) with
// libtiff, with `profile` in its ICC tag unless it is empty. An empty string on success, else what failed.
QString writeCmykTiff(const QString& path, const std::vector<std::uint16_t>& inks, QSize size,
                      const CmykTiffLayout& layout, const QByteArray& profile);
// A CMYK TIFF's directory alone, naming `size` and no pixels, as a damaged or hostile file would.
QString writeCmykTiffHeaderOnly(const QString& path, QSize size);
// LittleCMS's conversion of 16-bit inks, as writeCmykTiff takes them, to sRGB, perceptual, through the profile's
// own tables without a precomputed grid: RGBX64.
QImage littleCmsCmyk16ToSRgb(const std::vector<std::uint16_t>& inks, QSize size, const QByteArray& profile);
// 16-bit inks in flat blocks of 16 × 16 pixels, one block per entry, in a row; each block's inks rise by one 16-bit
// step a pixel to the right, steps no 8-bit file holds.
std::vector<std::uint16_t> flatInkBlocks16(const QList<std::array<int, 4>>& blocks);

// Inks in flat blocks of 16 × 16 pixels (whole JPEG blocks, which it keeps), one block per entry of `blocks`, in a
// row.
QByteArray flatInkBlocks(const QList<std::array<int, 4>>& blocks);

}  // namespace vorn::test
