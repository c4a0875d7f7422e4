#pragma once

#include <QByteArray>
#include <QImage>

class QIODevice;

namespace vorn {

// The ICC profile a picture embeds, and its colours taken to the working space (sRGB) through LittleCMS, whatever
// kind the profile is: an RGB matrix or lookup-table profile, a grey one, or a CMYK one. PictureReader converts
// every picture it reads here, and only here; a picture without a profile, or with sRGB's, is left as it is.
namespace PictureProfile {

// Past this a profile is taken for none: no real one is this large.
inline constexpr qsizetype kMostProfileBytes = 8 << 20;

enum class Kind { none, rgb, grey, cmyk };

// The profile embedded in the picture `device` holds, read from the file's header without its pixels: a JPEG's
// ICC_PROFILE segments joined in their order, a PNG's iCCP chunk inflated, a TIFF's first directory's ICC tag, a
// WebP's ICCP chunk. Empty when it names none (or a broken one). The device is left where it was.
QByteArray embeddedIn(QIODevice& device);

// What colours a profile describes; none for what LittleCMS cannot open.
Kind kindOf(const QByteArray& profile);
// Whether the profile is sRGB's, so that a picture tagged with it needs no conversion.
bool isSRgb(const QByteArray& profile);

// `picture`, whose numbers are meant in `profile`'s colours (RGB or grey), in the working space, tagged sRGB: an
// 8-bit picture stays 8-bit (RGB32 or ARGB32, grey as Grayscale8), a deeper one 16-bit (RGBX64 or RGBA64,
// Grayscale16), alpha straight and kept. A profile that does not describe the picture's colours leaves it as it is.
QImage toWorkingSpace(QImage picture, const QByteArray& profile);

// Rows of 8-bit CMYK (`inverted` as Adobe's writers store them, 0 for full ink) in `profile`'s colours, in the
// working space as RGB888 tagged sRGB; null when the profile is no CMYK one.
QImage cmykToWorkingSpace(const uchar* cmyk, int width, int height, qsizetype rowBytes, bool inverted,
                          const QByteArray& profile);

}  // namespace PictureProfile

}  // namespace vorn
