#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QString>

namespace vorn::test {

// The still picture formats the picture tests write, each as a person meets it: TIFF as scanners write it (8 or
// 16 bits), WebP from a web page (lossy, or lossless with alpha), HEIC from a phone (8 or 10 bits) and AVIF, PNG,
// JPEG from a camera, and BMP.
enum class TestPictureFormat {
  tiff8,
  tiff16,
  webpLossy,
  webpLosslessAlpha,
  heic8,
  heic10,
  avif,
  png8,
  png16,
  jpeg,
  bmp
};

// The colour profile a test picture carries: an ICC profile (in every format but BMP), or for HEIF and AVIF an nclx
// colour box naming H.273 primaries and transfer (for PNG a cICP chunk naming them). None by default: the writers' own (no profile, or for HEIF the
// encoder's sRGB colour box).
struct TestPictureColour {
  QColorSpace icc;
  int nclxPrimaries = 0;
  int nclxTransfer = 0;
  // A PNG's signals in the narrow range (16 to 235, scaled to its depth), as its cICP chunk then says.
  bool narrowRange = false;
  // With nclx tags, the brightest light of the picture in cd/m² (MaxCLL) as its cLLi chunk or clli box says;
  // 0 writes none.
  int contentLightLevel = 0;
  // A HEIC's nclx tags written into its coded HEVC stream alone, without a colour box, as libheif writes HEIC by
  // default (for older macOS readers) and some phones write their HDR pictures.
  bool nclxInStreamOnly = false;
};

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
// (Exif in TIFF, WebP, PNG and JPEG; rotation and mirroring boxes in HEIF; BMP takes 1 only): the pixels are
// stored turned back, so a reader that applies the tag shows `upright`. Written with the encoders the project
// installs: Qt's TIFF, WebP, PNG, JPEG and BMP writers and libheif, with `colour`'s profile. An empty string on
// success, else what failed.
QString writeTestPicture(const QString& path, const QImage& upright, TestPictureFormat format, int orientation = 1,
                         const TestPictureColour& colour = {});

// A GIF of `frames` (one size, at most 256 colours among them all), each shown `delayCentiseconds`, looping: as a
// web page's animation is. Written by hand, Qt having no GIF writer.
QByteArray animatedGif(const QList<QImage>& frames, int delayCentiseconds);

// The colours of a picture in four quarters, from the top left: red, green, blue and yellow.
inline constexpr QRgb kQuarterColours[4] = {0xFFDC1E28, 0xFF1EB43C, 0xFF1E3CDC, 0xFFE6D228};
// A picture of `size` in those quarters.
QImage quarteredPicture(QSize size);
// An SVG drawing of the same quarters that declares itself `declared` in size (its width and height, and its view
// box), as a drawing program exports one.
QByteArray quarteredSvg(QSize declared);
// An MNG of one picture, `frame` (its PNG chunks between an MNG's header and end chunks), as an animation program
// writes a still; its header names `declared` for its frame size, the picture's own when none is given, as a
// damaged or hostile file's may name another. Written by hand, Qt having no MNG writer.
QByteArray oneFrameMng(const QImage& frame, QSize declared = {});

// A 16-bit grey ramp, black at the left to white at the right, in steps no 8-bit picture holds: Grayscale16.
QImage greyRamp16(QSize size);

// Vivid colours in 16 bits, the numbers of a wide-gamut photograph: bands of smooth ramps of saturated red, green
// and blue, and of grey. RGBX64.
QImage vividTestPicture(QSize size);

// `numbers`, colour values meant in the primaries `red`, `green`, `blue` (white D65) and `curve`, as the working
// space shows them: through linear light to BT.709's primaries, clipped, in the same curve. Computed here from the
// primaries alone, the independent reference of the colour tests. RGBX64.
enum class TestCurve { srgb, bt709 };
QImage primariesConverted(const QImage& numbers, QPointF red, QPointF green, QPointF blue, TestCurve curve);
// Display P3's primaries.
inline constexpr QPointF kDisplayP3Red{0.680, 0.320}, kDisplayP3Green{0.265, 0.690}, kDisplayP3Blue{0.150, 0.060};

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
