/*
 * Finds the Exif orientation of a WebP or PNG picture and turns the decoded image to match. ofFile
 * picks the container by its first twelve bytes, and the walker for it hops from chunk header to
 * chunk header by seeking, loading only an Exif block, which fromExif parses as a small TIFF. The
 * number found goes through transformation to Qt's flags, which applied carries out on the pixels.
 * Nothing is kept between calls, and malformed or truncated input gives no orientation rather than
 * an error.
 */
#include "platform/image/PictureOrientation.h"

#include <QColorSpace>
#include <QIODevice>
#include <QTransform>

#include <cstdint>

namespace vorn {

namespace {

// Past these a file is not walked further: no real picture has that many chunks before its pixels or so large an
// Exif block.
constexpr int kMostChunksWalked = 10000;
constexpr std::uint32_t kMostExifBytes = 1 << 20;

// Takes bytes from the most significant down, whichever end that is: little-endian 12 01 is read
// from index 1 back, giving 0x0112. It checks no bounds, so callers make sure `at + width` lies
// within `bytes`.
std::uint32_t readUnsigned(const QByteArray& bytes, qsizetype at, int width, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const std::uint32_t byte = std::uint8_t(bytes[at + (bigEndian ? i : width - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

// A short read counts as none, so callers may index the result up to `count`.
std::optional<QByteArray> readExactly(QIODevice& device, qint64 count) {
  const QByteArray bytes = device.read(count);
  if (bytes.size() != count) return std::nullopt;
  return bytes;
}

// Expects the device just past the 12-byte RIFF header, where ofFile's read leaves it.
std::optional<int> ofWebP(QIODevice& device) {
  // The chunks after "RIFF", its size and "WEBP"; only an extended file (its first chunk "VP8X") has room for Exif,
  // and its flags say whether it holds any.
  const auto first = readExactly(device, 8 + 10);
  if (!first || !first->startsWith("VP8X")) return std::nullopt;
  constexpr std::uint8_t kExifFlag = 0x08;
  if (!(std::uint8_t(first->at(8)) & kExifFlag)) return std::nullopt;
  // The RIFF header, then VP8X's own header and 10-byte payload: the walk starts at byte 30.
  qint64 at = 12 + 8 + 10;
  for (int chunk = 0; chunk < kMostChunksWalked; ++chunk) {
    if (!device.seek(at)) return std::nullopt;
    const auto head = readExactly(device, 8);
    if (!head) return std::nullopt;
    const std::uint32_t size = readUnsigned(*head, 4, 4, false);
    if (head->startsWith("EXIF")) {
      // Checked before reading, as the size comes from the file and would set how much is read
      // into memory.
      if (size > kMostExifBytes) return std::nullopt;
      const auto exif = readExactly(device, size);
      return exif ? PictureOrientation::fromExif(*exif) : std::nullopt;
    }
    // RIFF pads odd payloads to an even length, so a 5-byte chunk moves on by 8 + 5 + 1 = 14. The
    // sum is 64-bit so that a size near 4 GB does not wrap back.
    at += 8 + qint64(size) + (size & 1);
  }
  return std::nullopt;
}

std::optional<int> ofPNG(QIODevice& device) {
  // A viewer reads the Exif chunk only before the pixels, so the walk stops at the first pixel chunk.
  qint64 at = 8;
  for (int chunk = 0; chunk < kMostChunksWalked; ++chunk) {
    if (!device.seek(at)) return std::nullopt;
    const auto head = readExactly(device, 8);
    if (!head) return std::nullopt;
    const std::uint32_t size = readUnsigned(*head, 0, 4, true);
    const QByteArray type = head->mid(4, 4);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "eXIf") {
      if (size > kMostExifBytes) return std::nullopt;
      const auto exif = readExactly(device, size);
      return exif ? PictureOrientation::fromExif(*exif) : std::nullopt;
    }
    // The last 4 bytes are the chunk's CRC, which is not checked: a 13-byte IHDR at 8 leads to 33.
    at += 8 + qint64(size) + 4;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> PictureOrientation::fromExif(const QByteArray& exif) {
  const QByteArray tiff = exif.startsWith(QByteArray("Exif\0\0", 6)) ? exif.mid(6) : exif;
  if (tiff.size() < 8) return std::nullopt;
  bool bigEndian = false;
  if (tiff.startsWith("MM")) {
    bigEndian = true;
  } else if (!tiff.startsWith("II")) {
    return std::nullopt;
  }
  if (readUnsigned(tiff, 2, 2, bigEndian) != 42) return std::nullopt;
  const qsizetype directory = readUnsigned(tiff, 4, 4, bigEndian);
  // The first 8 bytes are the TIFF header, so no directory starts within them; the other bound
  // covers the 2-byte entry count.
  if (directory < 8 || directory + 2 > tiff.size()) return std::nullopt;
  const std::uint32_t count = readUnsigned(tiff, directory, 2, bigEndian);
  constexpr std::uint32_t kOrientationTag = 0x0112;
  constexpr std::uint32_t kShortType = 3;
  for (std::uint32_t i = 0; i < count; ++i) {
    const qsizetype entry = directory + 2 + qsizetype(i) * 12;
    // The count is the file's own claim, so each 12-byte entry is checked against the block's real
    // end.
    if (entry + 12 > tiff.size()) return std::nullopt;
    if (readUnsigned(tiff, entry, 2, bigEndian) != kOrientationTag) continue;
    if (readUnsigned(tiff, entry + 2, 2, bigEndian) != kShortType || readUnsigned(tiff, entry + 4, 4, bigEndian) != 1) {
      return std::nullopt;
    }
    // A short sits in the first 2 bytes of the 4-byte value field in either byte order.
    const std::uint32_t value = readUnsigned(tiff, entry + 8, 2, bigEndian);
    if (value < 1 || value > 8) return std::nullopt;
    return int(value);
  }
  return std::nullopt;
}

std::optional<int> PictureOrientation::ofFile(QIODevice& device) {
  // The walkers need to seek, which a sequential device cannot do.
  if (!device.isOpen() || device.isSequential()) return std::nullopt;
  const qint64 start = device.pos();
  std::optional<int> orientation;
  if (device.seek(0)) {
    const QByteArray head = device.read(12);
    if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
      orientation = ofWebP(device);
    } else if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
      orientation = ofPNG(device);
    }
  }
  device.seek(start);
  return orientation;
}

// 1, and any number outside 1 to 8, means no turn.
QImageIOHandler::Transformations PictureOrientation::transformation(int orientation) {
  switch (orientation) {
    case 2:
      return QImageIOHandler::TransformationMirror;
    case 3:
      return QImageIOHandler::TransformationRotate180;
    case 4:
      return QImageIOHandler::TransformationFlip;
    case 5:
      return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
      return QImageIOHandler::TransformationRotate90;
    case 7:
      return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
      return QImageIOHandler::TransformationRotate270;
    default:
      return QImageIOHandler::TransformationNone;
  }
}

QImage PictureOrientation::applied(QImage image, QImageIOHandler::Transformations transformation) {
  if (image.isNull() || transformation == QImageIOHandler::TransformationNone) return image;
  // A quarter turn through QImage::transformed comes back without the picture's colour space (as does the turn
  // Qt's readers apply themselves): the turned picture is tagged with it again, so that it is still converted.
  const QColorSpace space = image.colorSpace();
  // Qt's 270 flag is mirror, flip and quarter turn together, so it is caught before the single
  // flags are tested; one rotation does the work of three steps.
  if (transformation == QImageIOHandler::TransformationRotate270) {
    image = image.transformed(QTransform().rotate(270));
  } else {
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip) image = std::move(image).mirrored(mirror, flip);
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90)) {
      image = image.transformed(QTransform().rotate(90));
    }
  }
  if (space.isValid() && image.colorSpace() != space) image.setColorSpace(space);
  return image;
}

}  // namespace vorn
