#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

#include <optional>

namespace vorn {

// A CMYK JPEG's own ink values, as print shops and Photoshop write them, decoded with libjpeg: Qt's reader turns
// them to RGB by a formula of its own (which takes every file's inks for Adobe's inverted ones) and drops them, so
// PictureReader decodes every JPEG of four colours here and converts its inks through its profile, or as untagged
// CMYK is shown where it has none (PictureProfile).
namespace CmykJpeg {

struct Inks {
  int width = 0;
  int height = 0;
  // Four bytes a pixel, row after row.
  QByteArray values;
  // Adobe's writers (which mark the file with their APP14 segment) store 255 for no ink.
  bool inverted = false;
};

// Whether the JPEG `device` holds codes four colours (CMYK, or YCCK), read from its frame header without its pixels.
// The device is left where it was.
bool holdsInks(QIODevice& device);

// The inks of the CMYK or YCCK JPEG `bytes` holds; none, with `error` set, for a JPEG of other colours or one that
// does not decode. `mostBytes` bounds the inks' memory, read from the header before any is decoded.
std::optional<Inks> decode(const QByteArray& bytes, qint64 mostBytes, QString& error);

}  // namespace CmykJpeg

}  // namespace vorn
