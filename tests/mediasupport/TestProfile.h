#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include <array>

namespace vorn::test {

// ICC profiles of each kind the picture reader converts, made with LittleCMS, and pictures that embed them, for
// the colour tests: LittleCMS's own transform of the same numbers is their reference.

// A grey profile whose curve is a gamma of 1.8 (D50 white), as scanners and older Macs write.
QByteArray greyGamma18Profile();
// A printer's CMYK profile of lookup tables: inks to Lab through a 9-point grid of a press-like model (dot gain,
// inks that are not pure), as a print shop's profile is.
QByteArray lutCmykProfile();
// An RGB profile of lookup tables, no matrix: RGB to Lab through a 17-point grid whose colours are not a matrix's
// (its channels bleed into each other unevenly), as a camera's or a scanner's profile is.
QByteArray lutRgbProfile();

// LittleCMS's own conversion of `picture` (8-bit RGB, or grey as Grayscale8) from `profile` to sRGB, perceptual, in
// RGB32: the reference.
QImage littleCmsToSRgb(const QImage& picture, const QByteArray& profile);
// The same for 8-bit CMYK inks (0 for none, 255 for full), `width` × `height` of them, row after row.
QImage littleCmsCmykToSRgb(const QByteArray& inks, QSize size, const QByteArray& profile);

// A JPEG of `picture` (Qt's writer, at quality 100) with `profile` in its APP2 ICC_PROFILE segments, split over as
// many as it needs.
QByteArray jpegWithProfile(const QImage& picture, const QByteArray& profile);
// A CMYK JPEG of `inks` (four a pixel, 0 for none) as Photoshop writes one: Adobe's APP14 segment and its inverted
// values, with `profile` in its APP2 segments; written with libjpeg at quality 100.
QByteArray cmykJpegWithProfile(const QByteArray& inks, QSize size, const QByteArray& profile);
// Inks in flat blocks of 16 × 16 pixels (whole JPEG blocks, which it keeps), one block per entry of `blocks`, in a
// row.
QByteArray flatInkBlocks(const QList<std::array<int, 4>>& blocks);

}  // namespace vorn::test
