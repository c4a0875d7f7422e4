#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

class QIODevice;

namespace vorn {

// A CMYK TIFF's own ink values, as prepress and scanners write them (8 or 16 bits a sample, the samples of a pixel
// together or in planes of their own, in strips or tiles, any compression libtiff decodes), read with libtiff: Qt's
// TIFF reader turns them to RGB by a formula of its own, whatever the file's profile says, and reads no 16-bit
// ones. PictureReader reads a CMYK TIFF's first picture here and converts its inks through its profile
// (PictureProfile).
namespace CmykTiff {

struct Layout {
  QSize size;
  // 8 or 16.
  int bitsPerSample = 8;
  // The file's orientation tag, 1 (upright) to 8.
  int orientation = 1;
};

// The first picture's layout when the TIFF `device` holds is a CMYK one this reads (its directory, not its pixels,
// is read); none for any other. The device is left where it was.
std::optional<Layout> inspect(QIODevice& device);

struct Inks {
  Layout layout;
  // Four samples a pixel, row after row, 0 for no ink; 16-bit ones in the machine's order. An ink picture's
  // further samples (its alpha) are left out.
  QByteArray values;
};

// The first picture's inks; none, with `error` set, when they do not decode. `mostBytes` bounds their memory, and
// every allocation libtiff makes for them, checked before any is decoded.
std::optional<Inks> decode(QIODevice& device, qint64 mostBytes, QString& error);

}  // namespace CmykTiff

}  // namespace vorn
