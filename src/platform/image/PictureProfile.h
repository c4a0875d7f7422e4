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

// Whether `profile`, an RGB or a CMYK one, describes colours outside sRGB's gamut, which the working space's 8- and
// 16-bit pictures cut into it: a wide-gamut photograph's (Display P3, Adobe RGB, ProPhoto), or a press's whose inks
// print colours sRGB cannot show (its cyan, as most do). False for any other profile.
bool holdsWideColours(const QByteArray& profile);

// `picture`, whose numbers are meant in `profile`'s colours (RGB), taken to the working space's primaries with nothing
// cut, for an output wider than sRGB to take to its own primaries: RGBA32FPx4_Premultiplied tagged sRGB, in BT.709's
// primaries and the sRGB curve carried on past 1 and mirrored below 0, where the parts of colours outside sRGB's
// gamut lie; alpha kept. Converted by LittleCMS's unbounded float transform. Null for a profile that is no RGB one or
// when out of memory.
QImage toWideWorkingSpace(const QImage& picture, const QByteArray& profile);

// Rows of CMYK inks, 8 or 16 bits a sample (`bitsPerSample`; 16-bit ones in the machine's order), four samples a
// pixel, 0 for no ink (`inverted` as Adobe's JPEG writers store them, 0 for full ink), in `profile`'s colours, in the
// working space tagged sRGB: RGB888 from 8 bits, RGBX64 from 16. Inks with no CMYK profile to print them through
// (none, or one of another kind) are turned into RGB as photo viewers turn untagged CMYK, each ink taking its share
// of its opposite primary: R = (1 − C)(1 − K), G = (1 − M)(1 − K), B = (1 − Y)(1 − K). Null when out of memory.
QImage cmykToWorkingSpace(const uchar* cmyk, int width, int height, qsizetype rowBytes, int bitsPerSample,
                          bool inverted, const QByteArray& profile);
// The same inks through their CMYK `profile` with nothing cut, for an output wider than sRGB, as toWideWorkingSpace()
// takes an RGB picture: RGBA32FPx4_Premultiplied tagged sRGB, opaque. Null without a CMYK profile or when out of
// memory.
QImage cmykToWideWorkingSpace(const uchar* cmyk, int width, int height, qsizetype rowBytes, int bitsPerSample,
                              bool inverted, const QByteArray& profile);

}  // namespace PictureProfile

}  // namespace vorn
