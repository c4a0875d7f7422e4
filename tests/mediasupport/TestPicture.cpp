/*
 * Makes pictures with known pixels and writes them as files of many formats, with an orientation,
 * a colour profile or coding tags where the format takes them. writeTestPicture turns the upright
 * picture into the stored one that its orientation tag undoes, then hands it to libheif for HEIC
 * and AVIF and to Qt for the rest. What Qt's writers leave out is spliced into the encoded bytes
 * before they reach the disk. Beside this stand makers of GIF, SVG and MNG bytes, of damaged files
 * and of reference pictures to compare with. The functions that write return an error text, empty
 * on success.
 */
#include "mediasupport/TestPicture.h"

#include "mediasupport/HdrReference.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <libheif/heif.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vorn::test {

namespace {

// Where pixel (x, y) of the picture shown with `orientation` lies in the stored picture of `stored` size.
QPoint storedPosition(int orientation, int x, int y, QSize stored) {
  // For 5 to 8 the sides are swapped, so y runs along the stored width and x along the stored
  // height. With orientation 6 and a stored picture of 4 by 3, shown (0, 0) comes from stored (0,
  // 2) and shown (2, 0) from stored (0, 0): the left column, read upwards, becomes the top row.
  // Any value outside 2 to 8 leaves the position as it is.
  const int w = stored.width(), h = stored.height();
  switch (orientation) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, h - 1 - x};
    case 7:
      return {w - 1 - y, h - 1 - x};
    case 8:
      return {w - 1 - y, x};
    default:
      return {x, y};
  }
}

// Qt numbers its transformations differently from Exif (2 is a mirror in Exif but a flip in Qt),
// so they are matched by name; a cast would turn the pictures wrongly.
QImageIOHandler::Transformations qtTransformation(int orientation) {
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

// Lowest byte first, cut to the width: 399 in three bytes is 8F 01 00.
void appendLE(QByteArray& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Four bytes, highest first, as PNG and MNG chunks and HEIF boxes store their numbers.
void appendBE(QByteArray& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
}

// The caller has to make sure that four bytes are there; the loop in addWebPExif does so by asking
// for a whole chunk header.
std::uint32_t readLE(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | std::uint8_t(bytes[at + i]);
  return value;
}

// The size field leaves out the padding byte that brings an odd payload to an even length: 5 bytes
// are stored with the size 5, in a chunk of 8 + 5 + 1 = 14.
QByteArray riffChunk(const QByteArray& fourcc, const QByteArray& payload) {
  QByteArray chunk = fourcc;
  appendLE(chunk, std::uint32_t(payload.size()), 4);
  chunk.append(payload);
  if (payload.size() % 2) chunk.append('\0');
  return chunk;
}

// Qt's WebP writer writes no Exif: its file is taken apart into chunks and written again as an extended file with
// the Exif chunk last, where the format puts it.
QString addWebPExif(QByteArray& webp, const QImage& picture, int orientation) {
  if (!webp.startsWith("RIFF") || webp.mid(8, 4) != "WEBP") return QStringLiteral("not a WebP file");
  QByteArray body;
  std::uint8_t flags = 0;
  // The chunks start at 12, after RIFF, the file's size and WEBP.
  for (qsizetype at = 12; at + 8 <= webp.size();) {
    const QByteArray fourcc = webp.mid(at, 4);
    const std::uint32_t size = readLE(webp, at + 4);
    const QByteArray payload = webp.mid(at + 8, size);
    if (fourcc == "VP8X") {
      // An extended header that is already there is dropped, since a new one is written below, but
      // its flags are kept: they announce other chunks, such as a colour profile, which are copied
      // to the body.
      flags = std::uint8_t(payload[0]);
    } else {
      body.append(riffChunk(fourcc, payload));
    }
    at += 8 + size + (size & 1);
  }
  constexpr std::uint8_t kAlpha = 0x10, kExif = 0x08;
  if (picture.hasAlphaChannel()) flags |= kAlpha;
  flags |= kExif;
  QByteArray extended;
  extended.append(char(flags));
  extended.append(QByteArray(3, '\0'));
  // The format stores each side less one, in 24 bits.
  appendLE(extended, std::uint32_t(picture.width() - 1), 3);
  appendLE(extended, std::uint32_t(picture.height() - 1), 3);
  QByteArray chunks = riffChunk("VP8X", extended) + body + riffChunk("EXIF", exifOrientationBlock(orientation));
  webp = QByteArray("RIFF");
  // The RIFF size counts all that follows it: the four letters WEBP and the chunks, but not the
  // first 8 bytes.
  appendLE(webp, std::uint32_t(4 + chunks.size()), 4);
  webp.append("WEBP");
  webp.append(chunks);
  return {};
}

// The PNG with an Exif chunk right after its header, before the pixels, where viewers look for it.
QString addPNGExif(QByteArray& png, int orientation) {
  // The signature (8), the length and type of the IHDR chunk (8), its data (13) and its checksum
  // (4): the next chunk starts at byte 33.
  constexpr qsizetype kAfterHeader = 8 + 8 + 13 + 4;
  if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR") return QStringLiteral("not a PNG file");
  const QByteArray exif = exifOrientationBlock(orientation);
  QByteArray chunk;
  appendBE(chunk, std::uint32_t(exif.size()));
  // The checksum covers the type and the data but not the length, so these two are joined first.
  const QByteArray typed = QByteArray("eXIf") + exif;
  chunk.append(typed);
  appendBE(chunk, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
  png.insert(kAfterHeader, chunk);
  return {};
}

// The PNG with a cICP chunk naming its H.273 primaries and transfer (RGB, full range or narrow) right after its
// header, where the chunk belongs.
// With a content light level, a cLLi chunk after it saying so (in 0.0001 cd/m², the average level left unsaid).
QString addPNGCodingTags(QByteArray& png, int primaries, int transfer, bool narrow, int contentLightLevel) {
  constexpr qsizetype kAfterHeader = 8 + 8 + 13 + 4;
  if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR") return QStringLiteral("not a PNG file");
  QByteArray chunk;
  // Takes a chunk's four-letter type with its data behind it. The length written counts the data
  // alone, hence the 4 taken off.
  const auto append = [&chunk](const QByteArray& typed) {
    appendBE(chunk, std::uint32_t(typed.size() - 4));
    chunk.append(typed);
    appendBE(chunk, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
  };
  QByteArray typed("cICP");
  // After primaries and transfer come the matrix, 0 because PNG samples are RGB, and the
  // full-range flag, which is 1 unless the range is narrow.
  typed.append(char(primaries)).append(char(transfer)).append(char(0)).append(char(narrow ? 0 : 1));
  append(typed);
  if (contentLightLevel > 0) {
    QByteArray levels("cLLi");
    // A level of 1000 cd/m² is stored as 10,000,000.
    appendBE(levels, std::uint32_t(contentLightLevel) * 10000u);
    appendBE(levels, 0);
    append(levels);
  }
  // Inserted in one piece, so that cICP stays ahead of cLLi and both come before the pixels.
  png.insert(kAfterHeader, chunk);
  return {};
}

// The JPEG with an Exif segment after its JFIF header, where cameras write it.
QString addJPEGExif(QByteArray& jpeg, int orientation) {
  if (!jpeg.startsWith("\xFF\xD8")) return QStringLiteral("not a JPEG file");
  qsizetype at = 2;
  // The segment's length counts its own two bytes but not the two of the marker. A JFIF header of
  // the usual length 16 moves the place from 2 to 20; without one the Exif segment follows the
  // start marker directly.
  if (jpeg.size() >= 6 && jpeg.mid(2, 2) == "\xFF\xE0") at += 2 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
  // The length 6 is given because the two zero bytes are part of the identifier and would be lost
  // from a plain string.
  const QByteArray payload = QByteArray("Exif\0\0", 6) + exifOrientationBlock(orientation);
  QByteArray segment("\xFF\xE1");
  // Here too the length includes its own two bytes: 6 + 26 bytes of payload are stored as 34.
  const qsizetype length = payload.size() + 2;
  segment.append(char((length >> 8) & 0xFF));
  segment.append(char(length & 0xFF));
  segment.append(payload);
  jpeg.insert(at, segment);
  return {};
}

// A short write counts as a failure too, so a truncated file is not taken for a finished one.
QString writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return file.errorString();
  return {};
}

QString writeWithQt(const QString& path, const QImage& stored, const QImage& upright, TestPictureFormat format,
                    int orientation, const TestPictureColour& colour) {
  // The picture is encoded into memory first, because the coding tags and the Exif data are
  // inserted into the encoded bytes before anything is written to the path.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImage pixels = stored;
  QByteArray kind;
  QImageWriter writer;
  switch (format) {
    case TestPictureFormat::tiff8:
    case TestPictureFormat::tiff16:
      kind = "tiff";
      pixels =
          stored.convertToFormat(format == TestPictureFormat::tiff16 ? QImage::Format_RGBX64 : QImage::Format_RGB888);
      writer.setTransformation(qtTransformation(orientation));
      writer.setCompression(1);  // LZW, as scanners write it
      break;
    case TestPictureFormat::webpLossy:
      kind = "webp";
      pixels = stored.convertToFormat(QImage::Format_RGB32);
      writer.setQuality(95);
      break;
    case TestPictureFormat::webpLosslessAlpha:
      kind = "webp";
      pixels = stored.convertToFormat(QImage::Format_ARGB32);
      writer.setQuality(100);  // Qt's writer goes lossless at 100
      break;
    case TestPictureFormat::png8:
    case TestPictureFormat::png16:
      kind = "png";
      pixels =
          stored.convertToFormat(format == TestPictureFormat::png16 ? QImage::Format_RGBX64 : QImage::Format_RGB32);
      break;
    case TestPictureFormat::jpeg:
    case TestPictureFormat::bmp:
      if (orientation != 1 && format == TestPictureFormat::bmp) return QStringLiteral("BMP has no orientation tag");
      kind = format == TestPictureFormat::jpeg ? "jpeg" : "bmp";
      pixels = stored.convertToFormat(QImage::Format_RGB32);
      writer.setQuality(95);
      break;
    default:
      return QStringLiteral("not a Qt format");
  }
  // Qt's writers embed the picture's colour space as its ICC profile.
  if (colour.icc.isValid()) {
    if (format == TestPictureFormat::bmp) return QStringLiteral("BMP holds no profile here");
    pixels.setColorSpace(colour.icc);
  }
  if (colour.narrowRange) {
    // This also settles the pixel layout for the loop below: the PNG formats have four samples a
    // pixel, while the three-byte pixels of an 8-bit TIFF would not fit its indexing.
    if (kind != "png") return QStringLiteral("a narrow range is told by a PNG's coding tags only");
    // Each full-range sample moved into 16 to 235 of its depth's 256 steps.
    const bool deep = pixels.depth() == 64;
    // In 8 bits 0 becomes 16, 128 becomes 126 and 255 becomes 235; in 16 bits the ends are 4096
    // and 60160, the same steps times 256. The three colours are treated alike, so their order in
    // memory does not matter. The fourth sample is left alone.
    for (int y = 0; y < pixels.height(); ++y) {
      uchar* row = pixels.scanLine(y);
      for (int x = 0; x < pixels.width(); ++x) {
        for (int c = 0; c < 3; ++c) {
          if (deep) {
            auto* sample = reinterpret_cast<std::uint16_t*>(row) + x * 4 + c;
            *sample = std::uint16_t(std::lround(4096.0 + *sample / 65535.0 * (60160.0 - 4096.0)));
          } else {
            uchar* sample = row + x * 4 + c;
            *sample = uchar(std::lround(16.0 + *sample / 255.0 * 219.0));
          }
        }
      }
    }
  }
  writer.setDevice(&buffer);
  writer.setFormat(kind);
  if (!writer.write(pixels)) return writer.errorString();
  buffer.close();
  // The tags go in before the Exif data. Both are inserted right after the PNG's header, so in the
  // file the Exif chunk ends up first.
  if (colour.nclxPrimaries) {
    if (kind != "png") return QStringLiteral("coding tags are HEIF's and PNG's");
    if (QString failed = addPNGCodingTags(bytes, colour.nclxPrimaries, colour.nclxTransfer, colour.narrowRange,
                                          colour.contentLightLevel);
        !failed.isEmpty()) {
      return failed;
    }
  }
  // Orientation 1 needs no tag. A TIFF passes through here untouched, as its writer was given the
  // transformation above.
  if (orientation != 1) {
    if (kind == "webp") {
      if (QString failed = addWebPExif(bytes, pixels, orientation); !failed.isEmpty()) return failed;
    } else if (kind == "png") {
      if (QString failed = addPNGExif(bytes, orientation); !failed.isEmpty()) return failed;
    } else if (kind == "jpeg") {
      if (QString failed = addJPEGExif(bytes, orientation); !failed.isEmpty()) return failed;
    }
  }
  (void)upright;
  return writeBytes(path, bytes);
}

// libheif's handles each have a release function of their own. These deleters let a unique_ptr
// call it on whichever path the function returns.
struct HeifContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifEncoderRelease {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HeifOptionsFree {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct HeifNclxFree {
  void operator()(heif_color_profile_nclx* profile) const { heif_nclx_color_profile_free(profile); }
};

QString writeWithLibheif(const QString& path, const QImage& stored, TestPictureFormat format, int orientation,
                         const TestPictureColour& colour) {
  // The one 10-bit format. Its samples take two bytes each, lowest first, which is why the chroma,
  // the plane's depth and the pixel loop all ask for this flag.
  const bool deep = format == TestPictureFormat::heic10;
  const heif_compression_format compression =
      format == TestPictureFormat::avif ? heif_compression_AV1 : heif_compression_HEVC;
  const std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
  heif_encoder* made = nullptr;
  if (heif_context_get_encoder_for_format(context.get(), compression, &made).code != heif_error_Ok) {
    return QStringLiteral("no encoder");
  }
  const std::unique_ptr<heif_encoder, HeifEncoderRelease> encoder(made);
  heif_encoder_set_lossy_quality(encoder.get(), 95);
  heif_image* created = nullptr;
  if (heif_image_create(stored.width(), stored.height(), heif_colorspace_RGB,
                        deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &created)
          .code != heif_error_Ok) {
    return QStringLiteral("no image");
  }
  const std::unique_ptr<heif_image, HeifImageRelease> image(created);
  heif_image_add_plane(image.get(), heif_channel_interleaved, stored.width(), stored.height(), deep ? 10 : 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  // Both depths are taken from 16-bit samples, so the 10-bit file gets real 10-bit steps and not
  // widened 8-bit ones.
  const QImage pixels = stored.convertToFormat(QImage::Format_RGBX64);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint16_t*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        // Scaled with rounding: half the divisor is added before dividing. 65535 gives 1023 or
        // 255, and 32768 gives 512 or 128. The largest product, 65535 * 1023, still fits 32 bits.
        const std::uint32_t v = in[x * 4 + c];
        if (deep) {
          reinterpret_cast<std::uint16_t*>(plane + std::ptrdiff_t(y) * stride)[x * 3 + c] =
              std::uint16_t((v * 1023 + 32767) / 65535);
        } else {
          plane[std::ptrdiff_t(y) * stride + x * 3 + c] = std::uint8_t((v * 255 + 32767) / 65535);
        }
      }
    }
  }
  const std::unique_ptr<heif_encoding_options, HeifOptionsFree> options(heif_encoding_options_alloc());
  // libheif numbers its orientations 1 to 8 as Exif does, so here a cast is enough.
  options->image_orientation = heif_orientation(orientation);
  if (colour.icc.isValid()) {
    const QByteArray icc = colour.icc.iccProfile();
    if (heif_image_set_raw_color_profile(image.get(), "prof", icc.constData(), std::size_t(icc.size())).code !=
        heif_error_Ok) {
      return QStringLiteral("no profile");
    }
  }
  heif_color_profile_nclx* nclx = nullptr;
  if (colour.nclxPrimaries) {
    nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = heif_color_primaries(colour.nclxPrimaries);
    nclx->transfer_characteristics = heif_transfer_characteristics(colour.nclxTransfer);
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    // The box written is the picture's own; the encoder's converts its pixels alike.
    if (heif_image_set_nclx_color_profile(image.get(), nclx).code != heif_error_Ok) return QStringLiteral("no box");
    if (colour.contentLightLevel > 0) {
      // HEIF holds the level in whole cd/m² and 16 bits, without the factor of 10000 that a PNG
      // needs. The 0 leaves the average level unsaid.
      const heif_content_light_level levels{std::uint16_t(colour.contentLightLevel), 0};
      heif_image_set_content_light_level(image.get(), &levels);
    }
    options->output_nclx_profile = nclx;
    // The colour box itself, as HDR cameras write it, unless asked for the stream's alone: libheif leaves it out of
    // HEIC files by default, for older macOS readers, keeping the tags in the coded stream alone.
    options->macOS_compatibility_workaround_no_nclx_profile = colour.nclxInStreamOnly ? 1 : 0;
  }
  // The options hold just a plain pointer to this profile, so it has to live until the encoding
  // below is done. Without coding tags it is null, and a unique_ptr does not call its deleter for
  // null.
  const std::unique_ptr<heif_color_profile_nclx, HeifNclxFree> nclxKept(nclx);
  if (heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), nullptr).code !=
      heif_error_Ok) {
    return QStringLiteral("encoding failed");
  }
  // libheif takes the path as plain bytes, so it is converted to the platform's file name encoding
  // and kept in a variable while the call reads it.
  const QByteArray name = QFile::encodeName(path);
  const heif_error written = heif_context_write_to_file(context.get(), name.constData());
  if (written.code != heif_error_Ok) return QString::fromUtf8(written.message);
  return {};
}

}  // namespace

QString testPictureSuffix(TestPictureFormat format) {
  // There is no default case, so a compiler that warns of unhandled enumerators points here when a
  // format is added.
  switch (format) {
    case TestPictureFormat::tiff8:
    case TestPictureFormat::tiff16:
      return QStringLiteral("tif");
    case TestPictureFormat::webpLossy:
    case TestPictureFormat::webpLosslessAlpha:
      return QStringLiteral("webp");
    case TestPictureFormat::heic8:
    case TestPictureFormat::heic10:
      return QStringLiteral("heic");
    case TestPictureFormat::avif:
      return QStringLiteral("avif");
    case TestPictureFormat::png8:
    case TestPictureFormat::png16:
      return QStringLiteral("png");
    case TestPictureFormat::jpeg:
      return QStringLiteral("jpg");
    case TestPictureFormat::bmp:
      return QStringLiteral("bmp");
  }
  return {};
}

// True for the formats written with more than 8 bits a sample, where the blue ramp of
// testPictureReference can stay smooth.
bool testPictureIsDeep(TestPictureFormat format) {
  return format == TestPictureFormat::tiff16 || format == TestPictureFormat::heic10 ||
         format == TestPictureFormat::png16;
}

bool testPictureHasAlpha(TestPictureFormat format) { return format == TestPictureFormat::webpLosslessAlpha; }

// Red rises from left to right and green from top to bottom, so a turned or mirrored picture
// differs from the upright one. Neither reaches 0 or full, which leaves room for the errors of
// lossy coding.
QImage testPictureReference(QSize size, bool alpha) {
  QImage picture(size, QImage::Format_RGBA64);
  // At least 1, so that a picture one pixel wide or high does not divide by zero.
  const double w = std::max(1, size.width() - 1), h = std::max(1, size.height() - 1);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const double across = x / w, down = y / h;
      line[x * 4 + 0] = std::uint16_t(0.1 * 65535 + 0.8 * 65535 * across);
      line[x * 4 + 1] = std::uint16_t(0.15 * 65535 + 0.7 * 65535 * down);
      // Four 8-bit steps across the whole width: banded in 8 bits, smooth in 10 or 16.
      line[x * 4 + 2] = std::uint16_t(30000 + 1024 * across);
      // Alpha falls from full to about 0.4 and never to 0, so every pixel keeps a colour that can
      // be compared.
      line[x * 4 + 3] = alpha ? std::uint16_t(65535 - 0.6 * 65535 * across) : 65535;
    }
  }
  return picture;
}

// The inverse of what a viewer does: turning the result as the orientation says gives the upright
// picture again. For 5 to 8 the sides are swapped, so an upright 640 by 480 is stored as 480 by
// 640.
QImage storedForOrientation(const QImage& upright, int orientation) {
  const bool turned = orientation >= 5 && orientation <= 8;
  const QSize storedSize = turned ? upright.size().transposed() : upright.size();
  const QImage source = upright.convertToFormat(QImage::Format_RGBA64);
  QImage stored(storedSize, QImage::Format_RGBA64);
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint64_t*>(source.constScanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      // storedPosition sends each shown pixel to a place of its own, so the loop fills the whole
      // of stored, whose memory starts out unset. A pixel's four 16-bit samples move as one 64-bit
      // value.
      const QPoint at = storedPosition(orientation, x, y, storedSize);
      reinterpret_cast<std::uint64_t*>(stored.scanLine(at.y()))[at.x()] = in[x];
    }
  }
  return stored;
}

// A TIFF structure of 26 bytes: a header of 8, the entry count of 2, one entry of 12 and the next
// directory's offset of 4. The WebP, PNG and JPEG writers wrap the same block in their own ways.
QByteArray exifOrientationBlock(int orientation) {
  // II says that the numbers are little-endian, so everything after it goes through appendLE. The
  // length is given to keep the zero byte.
  QByteArray exif("II*\0", 4);
  appendLE(exif, 8, 4);  // the first directory follows the header
  appendLE(exif, 1, 2);  // one entry
  // The orientation tag.
  appendLE(exif, 0x0112, 2);
  appendLE(exif, 3, 2);  // SHORT
  appendLE(exif, 1, 4);
  // The value field has four bytes; a SHORT fills the first two and the next line pads the rest.
  appendLE(exif, std::uint32_t(orientation), 2);
  appendLE(exif, 0, 2);
  appendLE(exif, 0, 4);  // no next directory
  return exif;
}

QString writeTestPicture(const QString& path, const QImage& upright, TestPictureFormat format, int orientation,
                         const TestPictureColour& colour) {
  // The picture is turned before the format is chosen, so each writer gets stored pixels and just
  // has to add the tag.
  const QImage stored = storedForOrientation(upright, orientation);
  switch (format) {
    case TestPictureFormat::heic8:
    case TestPictureFormat::heic10:
    case TestPictureFormat::avif:
      return writeWithLibheif(path, stored, format, orientation, colour);
    default:
      return writeWithQt(path, stored, upright, format, orientation, colour);
  }
}

namespace {

// LZW codes of `width` bits, packed from the lowest bit as GIF packs them.
class GifCodeWriter {
 public:
  void write(int code, int width) {
    // Fewer than 8 bits wait between calls, so a 9-bit code makes at most 16 and the 32-bit store
    // cannot overflow. Writing 256 puts out the byte 00 and keeps a single 1 bit; 5 after it puts
    // out 0B and keeps two 0 bits.
    m_bits |= std::uint32_t(code) << m_count;
    m_count += width;
    while (m_count >= 8) {
      m_bytes.append(char(m_bits & 0xFF));
      m_bits >>= 8;
      m_count -= 8;
    }
  }
  // Puts out the last, partly filled byte with zeros above its bits. It does not clear them, so it
  // is to be called once, after the last code.
  QByteArray finished() {
    if (m_count > 0) m_bytes.append(char(m_bits & 0xFF));
    return m_bytes;
  }

 private:
  QByteArray m_bytes;
  std::uint32_t m_bits = 0;
  int m_count = 0;
};

}  // namespace

// Every frame is read at the first one's size, so all have to be of that size. No frames, or more
// than 256 colours over all of them, give an empty result.
QByteArray animatedGif(const QList<QImage>& frames, int delayCentiseconds) {
  if (frames.isEmpty()) return {};
  const QSize size = frames.first().size();
  // One palette serves all frames. Alpha is forced to opaque here and again in the look-up below,
  // so that the two agree on what counts as the same colour.
  QList<QRgb> palette;
  for (const QImage& frame : frames) {
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        if (!palette.contains(frame.pixel(x, y) | 0xFF000000u)) palette.append(frame.pixel(x, y) | 0xFF000000u);
  }
  if (palette.size() > 256) return {};
  while (palette.size() < 256) palette.append(0xFF000000u);
  QByteArray gif("GIF89a");
  appendLE(gif, std::uint32_t(size.width()), 2);
  appendLE(gif, std::uint32_t(size.height()), 2);
  gif.append(char(0xF7));  // a global table of 256 colours
  gif.append('\0');
  gif.append('\0');
  for (const QRgb colour : palette) {
    gif.append(char(qRed(colour)));
    gif.append(char(qGreen(colour)));
    gif.append(char(qBlue(colour)));
  }
  // Looping for ever.
  gif.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
  for (const QImage& frame : frames) {
    // The graphic control extension: four bytes of data, of which the first, 04, tells a viewer to
    // leave the frame standing and that no colour is transparent. The delay follows, in hundredths
    // of a second, then the unused transparent index and the block's end.
    gif.append(QByteArray("\x21\xF9\x04\x04", 4));
    appendLE(gif, std::uint32_t(delayCentiseconds), 2);
    gif.append(QByteArray("\x00\x00", 2));
    // The image descriptor: the frame starts at (0, 0), covers the whole picture and, by its last
    // byte of 0, has no colour table of its own.
    gif.append(char(0x2C));
    appendLE(gif, 0, 2);
    appendLE(gif, 0, 2);
    appendLE(gif, std::uint32_t(size.width()), 2);
    appendLE(gif, std::uint32_t(size.height()), 2);
    gif.append('\0');
    // Eight-bit codes, each a pixel, 9 bits wide: a clear code often enough that the table never grows wider.
    gif.append(char(8));
    GifCodeWriter codes;
    // With 8-bit pixels the codes 0 to 255 are the colours themselves and these two come right
    // after them.
    constexpr int kClear = 256, kEnd = 257;
    int sinceClear = 0;
    codes.write(kClear, 9);
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        // A decoder adds a table entry, from 258 on, for each code after the first behind a clear.
        // 250 codes add 249 entries, up to 506, which stays below the 512 where codes would grow
        // to 10 bits.
        if (sinceClear == 250) {
          codes.write(kClear, 9);
          sinceClear = 0;
        }
        // The first match is taken, so the black that fills up the palette does not change any
        // pixel's colour.
        codes.write(int(palette.indexOf(frame.pixel(x, y) | 0xFF000000u)), 9);
        ++sinceClear;
      }
    }
    codes.write(kEnd, 9);
    const QByteArray data = codes.finished();
    // GIF data come in blocks of at most 255 bytes, each led by its length: 600 bytes make blocks
    // of 255, 255 and 90. The zero after the loop ends them.
    for (qsizetype at = 0; at < data.size(); at += 255) {
      const QByteArray block = data.mid(at, 255);
      gif.append(char(block.size()));
      gif.append(block);
    }
    gif.append('\0');
  }
  gif.append(char(0x3B));
  return gif;
}

QImage quarteredPicture(QSize size) {
  QImage picture(size, QImage::Format_RGB32);
  // With an odd side the right or lower quarters get the extra pixel: a width of 5 splits into 2
  // and 3. quarteredSvg divides in the same way, so the two can be compared. The colours run top
  // left, top right, bottom left, bottom right.
  const int halfWidth = size.width() / 2, halfHeight = size.height() / 2;
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < size.width(); ++x)
      line[x] = kQuarterColours[(y < halfHeight ? 0 : 2) + (x < halfWidth ? 0 : 1)];
  }
  return picture;
}

QByteArray quarteredSvg(QSize declared) {
  const int w = declared.width(), h = declared.height();
  // arg replaces every occurrence of a marker, so two values fill both the declared size and the
  // viewBox.
  QByteArray svg = QStringLiteral(
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                       "viewBox=\"0 0 %1 %2\">\n")
                       .arg(w)
                       .arg(h)
                       .toUtf8();
  for (int quarter = 0; quarter < 4; ++quarter) {
    const QRgb colour = kQuarterColours[quarter];
    svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"rgb(%5,%6,%7)\"/>\n")
               .arg(quarter % 2 ? w / 2 : 0)
               .arg(quarter / 2 ? h / 2 : 0)
               .arg(quarter % 2 ? w - w / 2 : w / 2)
               .arg(quarter / 2 ? h - h / 2 : h / 2)
               .arg(qRed(colour))
               .arg(qGreen(colour))
               .arg(qBlue(colour))
               .toUtf8();
  }
  return svg + "</svg>\n";
}

// The declared size goes into the MNG header alone and may differ from the frame's, whose own size
// stays in its PNG header. Left invalid, it becomes the frame's size. A frame that cannot be saved
// as PNG gives an empty result.
QByteArray oneFrameMng(const QImage& frame, QSize declared) {
  if (!declared.isValid()) declared = frame.size();
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !frame.save(&buffer, "PNG")) return {};
  // MNG uses PNG's chunk layout, with the length counting the data alone and the checksum covering
  // type and data, so the PNG's chunks can be taken over as they are.
  const auto chunk = [](const QByteArray& type, const QByteArray& data) {
    QByteArray out;
    appendBE(out, std::uint32_t(data.size()));
    const QByteArray typed = type + data;
    out.append(typed);
    appendBE(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
    return out;
  };
  // Frame width and height, ticks a second, one layer, one frame, no play time, and the simplest profile.
  QByteArray header;
  for (const std::uint32_t field :
       {std::uint32_t(declared.width()), std::uint32_t(declared.height()), 1u, 1u, 1u, 0u, 1u}) {
    appendBE(header, field);
  }
  QByteArray mng("\x8aMNG\r\n\x1a\n", 8);
  mng += chunk("MHDR", header);
  // The PNG's own chunks, its header to its end, without its signature.
  mng += png.mid(8);
  mng += chunk("MEND", {});
  return mng;
}

QImage greyRamp16(QSize size) {
  QImage ramp(size, QImage::Format_Grayscale16);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<std::uint16_t*>(ramp.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // The ends are exactly 0 and 65535: 256 pixels across give steps of 257. A single column is
      // 0, since the divisor is kept at 1 or more.
      line[x] = std::uint16_t(std::lround(65535.0 * x / std::max(1, size.width() - 1)));
    }
  }
  return ramp;
}

// The count of distinct values tells the depth a picture has kept. The blue of
// testPictureReference rises by 1024 over the width, which leaves about five values after 8 bits
// and many more in 10 or 16, if the picture is wide enough.
QSet<int> middleRowBlues(const QImage& picture) {
  const QImage deep = picture.convertToFormat(QImage::Format_RGBA64);
  QSet<int> blues;
  const auto* line = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(deep.height() / 2));
  for (int x = 0; x < deep.width(); ++x) blues.insert(line[x * 4 + 2]);
  return blues;
}

QByteArray damagedTestPicture(TestPictureFormat format) {
  QByteArray noise;
  // The same bytes on every run. As 97 is odd, all 256 values come up before the sequence repeats.
  for (int i = 0; i < 600; ++i) noise.append(char((i * 97 + 13) & 0xFF));
  switch (format) {
    case TestPictureFormat::tiff8:
    case TestPictureFormat::tiff16:
      // The header is valid and puts the first directory at byte 8, where the noise starts. Its
      // first bytes, 0D 6E, then read as a count of 28173 entries, far more than the file holds.
      return QByteArray("II*\0\x08\0\0\0", 8) + noise;
    case TestPictureFormat::webpLossy:
    case TestPictureFormat::webpLosslessAlpha: {
      QByteArray riff("RIFF");
      // The sizes are right, with 4 for WEBP, 8 for the chunk's header and the 600 bytes of noise,
      // so it is the coded picture itself that fails and not its container.
      appendLE(riff, std::uint32_t(4 + 8 + noise.size()), 4);
      return riff + "WEBP" + riffChunk(format == TestPictureFormat::webpLossy ? "VP8 " : "VP8L", noise);
    }
    case TestPictureFormat::heic8:
    case TestPictureFormat::heic10:
    case TestPictureFormat::avif: {
      const QByteArray brand = format == TestPictureFormat::avif ? "avif" : "heic";
      QByteArray box;
      // The ftyp box is whole and its 24 bytes add up: a header of 8, the brand, a version of 4
      // and two compatible brands. The meta box after it has a true size as well, but noise for
      // content.
      appendBE(box, 24);
      box.append("ftyp" + brand);
      appendBE(box, 0);
      box.append("mif1" + brand);
      QByteArray meta;
      appendBE(meta, std::uint32_t(8 + noise.size()));
      meta.append("meta");
      return box + meta + noise;
    }
    case TestPictureFormat::png8:
    case TestPictureFormat::png16:
      return QByteArray("\x89PNG\r\n\x1a\n", 8) + noise;
    case TestPictureFormat::jpeg:
      return QByteArray("\xFF\xD8\xFF", 3) + noise;
    case TestPictureFormat::bmp:
      return QByteArray("BM", 2) + noise;
  }
  return noise;
}

// Three bands of strongly coloured ramps, red, green and blue, over one of neutral grey, with
// values up to full.
QImage vividTestPicture(QSize size) {
  QImage picture(size, QImage::Format_RGBX64);
  const double w = std::max(1, size.width() - 1);
  // At least one row to a band, so that pictures under four rows do not divide by zero. Rows left
  // over fall to the grey band through the min below: a height of 10 gives bands of 2, 2, 2 and 4.
  const int band = std::max(1, size.height() / 4);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const double t = x / w;
      std::array<double, 3> c{};
      switch (std::min(y / band, 3)) {
        case 0:
          c = {0.2 + 0.8 * t, 0.05 + 0.1 * t, 0.1};
          break;
        case 1:
          c = {0.1, 0.2 + 0.8 * t, 0.15 * (1 - t)};
          break;
        case 2:
          c = {0.1 + 0.15 * t, 0.1, 0.2 + 0.8 * t};
          break;
        default:
          c = {t, t, t};
          break;
      }
      for (int i = 0; i < 3; ++i) line[x * 4 + i] = std::uint16_t(std::lround(c[i] * 65535));
      line[x * 4 + 3] = 65535;
    }
  }
  return picture;
}

namespace {

// From a coded value to linear light. Any curve but sRGB's is taken as BT.709's, whose straight
// part ends at 0.081 = 4.5 * 0.018; a coded 0.5 gives about 0.26.
double decoded(TestCurve curve, double v) {
  if (curve == TestCurve::srgb) return srgbToLinear(v);
  return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
}

// The inverse of decoded: the straight part ends at 0.018 in linear light, which is 0.081 coded.
double encoded(TestCurve curve, double l) {
  if (curve == TestCurve::srgb) return srgbFromLinear(l);
  return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
}

}  // namespace

QImage primariesConverted(const QImage& numbers, QPointF red, QPointF green, QPointF blue, TestCurve curve) {
  const Matrix3 m = primariesMatrix({red.x(), red.y(), green.x(), green.y(), blue.x(), blue.y()}, kBt709Primaries);
  const QImage source = numbers.convertToFormat(QImage::Format_RGBX64);
  QImage out(source.size(), QImage::Format_RGBX64);
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
    auto* line = reinterpret_cast<std::uint16_t*>(out.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      std::array<double, 3> linear{};
      // All three samples are made linear before any is mixed, since each result needs all three
      // and the matrix holds for linear light, not for coded values.
      for (int c = 0; c < 3; ++c) linear[c] = decoded(curve, in[x * 4 + c] / 65535.0);
      for (int c = 0; c < 3; ++c) {
        // A colour the target primaries cannot show comes out below 0 or above 1. It is clipped
        // here, because a value outside that range would not fit the 16-bit sample.
        const double l = std::clamp(m[c][0] * linear[0] + m[c][1] * linear[1] + m[c][2] * linear[2], 0.0, 1.0);
        line[x * 4 + c] = std::uint16_t(std::lround(encoded(curve, l) * 65535));
      }
      line[x * 4 + 3] = 65535;
    }
  }
  return out;
}

}  // namespace vorn::test
