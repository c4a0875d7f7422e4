#pragma once

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

namespace vorn::test {

// The still picture formats the picture tests write, each as a person meets it: TIFF as scanners write it (8 or
// 16 bits), WebP from a web page (lossy, or lossless with alpha), HEIC from a phone (8 or 10 bits) and AVIF.
enum class TestPictureFormat { tiff8, tiff16, webpLossy, webpLosslessAlpha, heic8, heic10, avif, png8, png16 };

// The picture's file name suffix ("tif", "webp", "heic", "avif", "png").
QString testPictureSuffix(TestPictureFormat format);
// Whether the format keeps more than 8 bits a channel, and whether it keeps alpha.
bool testPictureIsDeep(TestPictureFormat format);
bool testPictureHasAlpha(TestPictureFormat format);

// An upright picture that tells its orientation and its depth: smooth ramps a lossy encoder keeps well, red rising
// to the right and green rising downwards (so a turned or mirrored decode is far off), blue in fine steps that only
// a deep format keeps; alpha falls off to the right when `alpha`. 16-bit RGBA.
QImage testPictureReference(QSize size, bool alpha);

// Writes `upright` to `path` in `format` with `orientation` (an Exif orientation, 1 to 8) in the file's own tag
// (Exif in TIFF, WebP and PNG; rotation and mirroring boxes in HEIF): the pixels are stored turned back, so a reader
// that applies the tag shows `upright`. Written with the encoders the project installs: Qt's TIFF, WebP and PNG
// writers and libheif. An empty string on success, else what failed.
QString writeTestPicture(const QString& path, const QImage& upright, TestPictureFormat format, int orientation = 1);

// An Exif block (a little-endian TIFF header and one directory) holding only `orientation`.
QByteArray exifOrientationBlock(int orientation);

// `upright` stored as a file tagged with `orientation` stores it: the inverse of the turn the tag asks for.
QImage storedForOrientation(const QImage& upright, int orientation);

// The distinct 16-bit blue values along a picture's middle row: the reference's blue climbs four 8-bit steps across
// it, so a deep picture keeps a fine ramp of them and one cut to eight bits only those steps.
QSet<int> middleRowBlues(const QImage& picture);

// The first bytes of a file of the format followed by noise: it names the format but holds no picture.
QByteArray damagedTestPicture(TestPictureFormat format);

}  // namespace vorn::test
