/*
 * Reads the ink samples of a CMYK TIFF through libtiff, which does its file access by callbacks on
 * a QIODevice. inspect() and decode() both open the file with openTiff() and vet its directory
 * with inkDirectory(). decode() then reads tiles or scanlines into a scratch buffer, from which
 * copyInks() gathers the inks into one packed picture. The TiffDevice must outlive the TIFF
 * handle, since libtiff keeps a pointer to it for reading and for its error text.
 */
#include "platform/image/CmykTiff.h"

#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

namespace {

// The most samples a pixel of an ink picture may hold: four inks and a few more (alpha, spot colours).
constexpr int kMostInkSamples = 16;

// libtiff reads the file through the device; it never writes and maps nothing.
struct TiffDevice {
  // Borrowed from the caller: close() leaves it open.
  QIODevice* device = nullptr;
  // libtiff's last error, for the caller.
  char message[256] = {};

  static tmsize_t read(thandle_t handle, void* data, tmsize_t size) {
    return tmsize_t(static_cast<TiffDevice*>(handle)->device->read(static_cast<char*>(data), qint64(size)));
  }
  static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t seek(thandle_t handle, toff_t offset, int whence) {
    QIODevice* device = static_cast<TiffDevice*>(handle)->device;
    // The offset arrives unsigned, so a backward move is a huge number until this cast restores
    // its sign: -8 from the end of a 1000-byte file leads to 992.
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR) to += device->pos();
    if (whence == SEEK_END) to += device->size();
    if (to < 0 || !device->seek(to)) return toff_t(-1);
    return toff_t(to);
  }
  static int close(thandle_t) { return 0; }
  static toff_t size(thandle_t handle) { return toff_t(static_cast<TiffDevice*>(handle)->device->size()); }
  // Returning 0 reports that mapping failed, so libtiff falls back to read() and seek().
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}
  // Kept per file, so that no message reaches the standard error or another thread's reader.
  static int error(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    // Each error overwrites the one before, and a text longer than the buffer is cut short but
    // still terminated.
    std::vsnprintf(static_cast<TiffDevice*>(user)->message, sizeof message, format, arguments);
    // A nonzero result tells libtiff the message is dealt with, which keeps its global handler
    // from being called.
    return 1;
  }
  static int warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

// Lets a TiffFile close itself on each return path, the failing ones included.
struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffClose>;

// Opens the TIFF for reading, or returns null when libtiff refuses it. A `mostBytes` of 0 leaves
// libtiff's single allocations unbounded, as inspect() asks for.
TiffFile openTiff(TiffDevice& source, qint64 mostBytes) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffDevice::error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffDevice::warning, &source);
  if (mostBytes > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(mostBytes));
  // The caller's device may stand anywhere, while the TIFF header is at byte 0.
  source.device->seek(0);
  TiffFile tiff(TIFFClientOpenExt("picture", "rm", &source, &TiffDevice::read, &TiffDevice::write, &TiffDevice::seek,
                                  &TiffDevice::close, &TiffDevice::size, &TiffDevice::map, &TiffDevice::unmap,
                                  options));
  // Libtiff takes over the settings while opening, so the options are freed whether or not that
  // succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

// The public layout plus what decode() needs to step through the samples: how many a pixel has,
// and whether each ink lies in a plane of its own.
struct InkDirectory {
  CmykTiff::Layout layout;
  int samplesPerPixel = 4;
  bool planar = false;
};

// Reads the current directory's tags and returns none unless they describe a picture that decode()
// can unpack.
std::optional<InkDirectory> inkDirectory(TIFF* tiff) {
  // TIFFGetField is variadic and writes through bare pointers, so these widths must match the
  // tags: 32 bits for the picture's size, 16 for the others.
  std::uint16_t photometric = 0, inkSet = INKSET_CMYK, samples = 0, bits = 0, format = SAMPLEFORMAT_UINT;
  std::uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED) {
    return std::nullopt;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  // A missing size tag leaves its zero and is refused here too. The upper bound keeps both sides
  // within the int that QSize holds.
  if (inkSet != INKSET_CMYK || samples < 4 || samples > kMostInkSamples || (bits != 8 && bits != 16) ||
      format != SAMPLEFORMAT_UINT || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    return std::nullopt;
  }
  InkDirectory directory;
  directory.layout.size = QSize(int(width), int(height));
  directory.layout.bitsPerSample = bits;
  directory.layout.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  directory.samplesPerPixel = samples;
  directory.planar = planar == PLANARCONFIG_SEPARATE;
  return directory;
}

// Copies the first four samples of each of `count` pixels of a decoded line or tile row (`stride` samples a pixel,
// or one plane's when `plane` is one of the inks) into the inks' row.
void copyInks(const std::uint8_t* from, int count, int stride, int plane, int sampleBytes, std::uint8_t* to) {
  for (int x = 0; x < count; ++x) {
    // A negative plane means the samples are interleaved. With 8-bit samples and a stride of 5,
    // pixel 2 is copied from bytes 10 to 13 into bytes 8 to 11, leaving the fifth sample behind.
    if (plane < 0) {
      std::memcpy(to + std::size_t(x) * 4 * sampleBytes, from + std::size_t(x) * stride * sampleBytes,
                  std::size_t(4 * sampleBytes));
    } else {
      // One plane fills every fourth sample of the row, so four passes complete it: at 16 bits,
      // pixel 3 of plane 2 goes from byte 6 to byte (3 · 4 + 2) · 2 = 28.
      std::memcpy(to + (std::size_t(x) * 4 + plane) * sampleBytes, from + std::size_t(x) * sampleBytes,
                  std::size_t(sampleBytes));
    }
  }
}

}  // namespace

std::optional<CmykTiff::Layout> CmykTiff::inspect(QIODevice& device) {
  // Libtiff jumps about in the file, which a sequential device cannot do.
  if (!device.isOpen() || device.isSequential()) return std::nullopt;
  const qint64 start = device.pos();
  TiffDevice source{&device};
  std::optional<Layout> layout;
  if (const TiffFile tiff = openTiff(source, 0)) {
    if (const std::optional<InkDirectory> directory = inkDirectory(tiff.get())) layout = directory->layout;
  }
  device.seek(start);
  return layout;
}

// Expects an open device that can seek; unlike inspect(), it does not test for that.
std::optional<CmykTiff::Inks> CmykTiff::decode(QIODevice& device, qint64 mostBytes, QString& error) {
  const qint64 start = device.pos();
  TiffDevice source{&device};
  const auto failed = [&](const QString& why) -> std::optional<Inks> {
    // Libtiff's own message, when there is one, says more than the general reason and takes its
    // place.
    error = source.message[0] ? QString::fromLocal8Bit(source.message) : why;
    device.seek(start);
    return std::nullopt;
  };
  const TiffFile tiff = openTiff(source, mostBytes);
  if (!tiff) return failed(QStringLiteral("the TIFF could not be read"));
  const std::optional<InkDirectory> directory = inkDirectory(tiff.get());
  if (!directory) return failed(QStringLiteral("the TIFF holds no inks"));
  const int width = directory->layout.size.width();
  const int height = directory->layout.size.height();
  const int sampleBytes = directory->layout.bitsPerSample / 8;
  const qint64 rowBytes = qint64(width) * 4 * sampleBytes;
  // Does not go through failed(), because a message left by libtiff would hide that the limit was
  // the cause.
  if (rowBytes * height > mostBytes) {
    error = QStringLiteral("the picture exceeds the allocation limit");
    device.seek(start);
    return std::nullopt;
  }
  Inks inks;
  inks.layout = directory->layout;
  inks.values.resize(qsizetype(rowBytes * height));
  auto* out = reinterpret_cast<std::uint8_t*>(inks.values.data());
  // A decoded plane holds a single ink, so its pixels lie one sample apart.
  const int stride = directory->planar ? 1 : directory->samplesPerPixel;
  // Contiguous samples are read once, all four inks together; planes one ink at a time.
  const int planes = directory->planar ? 4 : 1;
  if (TIFFIsTiled(tiff.get())) {
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t tileBytes = TIFFTileSize64(tiff.get());
    const std::uint64_t tileRowBytes = TIFFTileRowSize64(tiff.get());
    // These checks keep copyInks() inside the tile buffer: a row must hold tileWidth pixels, and
    // tileHeight rows must fit in the tile. A 256 by 256 tile of four 8-bit samples needs rows of
    // 1024 bytes and 262144 bytes in all.
    if (tileWidth == 0 || tileHeight == 0 || tileBytes == 0 || tileBytes > std::uint64_t(mostBytes) ||
        tileRowBytes < std::uint64_t(tileWidth) * std::uint64_t(stride * sampleBytes) ||
        tileRowBytes * tileHeight > tileBytes) {
      return failed(QStringLiteral("the TIFF's tiles are not laid out as its picture"));
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
    for (int plane = 0; plane < planes; ++plane) {
      for (std::uint32_t y = 0; y < std::uint32_t(height); y += tileHeight) {
        for (std::uint32_t x = 0; x < std::uint32_t(width); x += tileWidth) {
          if (TIFFReadTile(tiff.get(), tile.data(), x, y, 0, std::uint16_t(plane)) < 0) {
            return failed(QStringLiteral("the TIFF's tiles could not be decoded"));
          }
          // Tiles at the right and bottom are stored whole, with padding past the picture. At a
          // width of 1000 and tiles of 256, the last one starts at 768 and gives 232 columns.
          const int across = int(std::min<std::uint32_t>(tileWidth, std::uint32_t(width) - x));
          const int down = int(std::min<std::uint32_t>(tileHeight, std::uint32_t(height) - y));
          for (int row = 0; row < down; ++row) {
            copyInks(tile.data() + std::size_t(row) * tileRowBytes, across, stride, directory->planar ? plane : -1,
                     sampleBytes, out + (qint64(y) + row) * rowBytes + qint64(x) * 4 * sampleBytes);
          }
        }
      }
    }
  } else {
    const std::uint64_t lineBytes = TIFFScanlineSize64(tiff.get());
    // As with tiles, a line shorter than the picture's width would make copyInks() read past the
    // buffer.
    if (lineBytes < std::uint64_t(width) * std::uint64_t(stride * sampleBytes) || lineBytes > std::uint64_t(mostBytes)) {
      return failed(QStringLiteral("the TIFF's lines are not laid out as its picture"));
    }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
    for (int plane = 0; plane < planes; ++plane) {
      // Rows go top to bottom within one plane because compressed strips decode forwards; stepping
      // back makes libtiff start the strip again.
      for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff.get(), line.data(), std::uint32_t(y), std::uint16_t(plane)) < 0) {
          return failed(QStringLiteral("the TIFF's lines could not be decoded"));
        }
        copyInks(line.data(), width, stride, directory->planar ? plane : -1, sampleBytes, out + qint64(y) * rowBytes);
      }
    }
  }
  device.seek(start);
  return inks;
}

}  // namespace vorn
