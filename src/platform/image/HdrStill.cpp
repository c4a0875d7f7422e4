#include "platform/image/HdrStill.h"

#include "platform/image/CodedColor.h"
#include "platform/media/VideoColorMapper.h"

#include <QColorSpace>
#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

namespace {

// H.273's PQ transfer; an HLG picture's peak is its display's, whatever it holds.
constexpr int kPqTransfer = 16;

// The share of a PQ still's pixels, its brightest, that its measured peak passes over: a thousandth, some nine hundred
// pixels of a 1280 × 720 picture, six times the samples a lossy HEIF's chroma overshoots with along a bright edge.
constexpr double kPeakFraction = 1e-3;

// Past these a PNG's chunks are not walked further: the cICP chunk comes before the pixels.
constexpr int kMostPngChunks = 4096;
constexpr qint64 kMostPngChunkBytes = 0x7FFFFFFF;

std::uint32_t pngNumber(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | std::uint8_t(bytes[at + i]);
  return value;
}

// The `length` bytes of the chunk of `type` whose data starts where `device` stands, when its checksum (over its type
// and data) holds; none for a damaged chunk, which a PNG reader ignores as libpng does an ancillary one.
std::optional<QByteArray> checkedChunkData(QIODevice& device, const QByteArray& type, qint64 length) {
  const QByteArray data = device.read(length + 4);
  if (data.size() != length + 4) return std::nullopt;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(type.constData()), uInt(type.size()));
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(length));
  if (std::uint32_t(crc) != pngNumber(data, qsizetype(length))) return std::nullopt;
  return data.left(qsizetype(length));
}

}  // namespace

bool HdrStill::isHdr(const CodingTags& tags) { return VideoColorMapper::isHdrTransfer(tags.transfer); }

double HdrStill::signalPeakNits(const QImage& signals, const CodingTags& tags) {
  if (tags.transfer != kPqTransfer) return 0;
  const bool sixteenBits = signals.format() == QImage::Format_RGBA64 || signals.format() == QImage::Format_RGBX64 ||
                           signals.format() == QImage::Format_RGBA64_Premultiplied;
  const QImage deep = sixteenBits ? signals : signals.convertToFormat(QImage::Format_RGBA64);
  if (deep.isNull() || deep.width() <= 0 || deep.height() <= 0) return VideoColorMapper::pqToNits(0);
  // How many pixels there are at each level of their brightest channel, in one pass: the level past which only a
  // sliver of the picture lies is read from it without sorting anything.
  std::vector<std::uint32_t> pixelsAt(65536, 0);
  for (int y = 0; y < deep.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(y));
    for (int x = 0; x < deep.width(); ++x, row += 4) ++pixelsAt[std::max({row[0], row[1], row[2]})];
  }
  // The brightest pixels past kPeakFraction of the picture are passed over: a hot pixel, or the overshoot a lossy
  // codec rings with along an edge, is not the light of the picture, and taken for its peak it would darken every
  // other pixel. Any highlight larger than that is whole within the peak.
  const std::int64_t passedOver = std::int64_t(double(deep.width()) * double(deep.height()) * kPeakFraction);
  std::int64_t brighter = 0;
  int most = 65535;
  for (; most > 0; --most) {
    brighter += pixelsAt[std::size_t(most)];
    if (brighter > passedOver) break;
  }
  double signal = most / 65535.0;
  if (!tags.fullRange) {
    // As fullRange() widens it: black at 16 and white at 235 of 256 steps, scaled to the file's depth.
    const int bits = std::clamp(tags.bitsPerSample, 1, 16);
    const double sample = signal * double((1u << bits) - 1);
    const double black = 16.0 * double(1u << bits) / 256.0, white = 235.0 * double(1u << bits) / 256.0;
    signal = std::clamp((sample - black) / (white - black), 0.0, 1.0);
  }
  return VideoColorMapper::pqToNits(signal);
}

namespace {

// The peak a PQ still is mapped from: the one it states, else the brightest its (full-range) signals hold.
double stillPeakNits(const QImage& deep, int transfer, double statedPeakNits) {
  if (statedPeakNits > 0 || transfer != kPqTransfer) return statedPeakNits;
  return HdrStill::signalPeakNits(deep, {2, transfer});
}

}  // namespace

QImage HdrStill::toneMapped(const QImage& signals, int primaries, int transfer, double peakNits) {
  if (signals.isNull() || !VideoColorMapper::isHdrTransfer(transfer)) return {};
  const QImage deep = signals.convertToFormat(QImage::Format_RGBA64);
  const std::unique_ptr<VideoColorMapper> mapper =
      VideoColorMapper::forTags(primaries, transfer, stillPeakNits(deep, transfer, peakNits));
  QImage mapped(signals.size(), QImage::Format_RGBA8888);
  if (!mapper || deep.isNull() || mapped.isNull()) return {};
  mapper->map(reinterpret_cast<const std::uint16_t*>(deep.constBits()), std::size_t(deep.bytesPerLine() / 2), 4,
              deep.width(), deep.height(), mapped);
  mapped.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return mapped;
}

QImage HdrStill::toneMappedKeepingGamut(const QImage& signals, int primaries, int transfer, double peakNits) {
  if (signals.isNull()) return {};
  if (!VideoColorMapper::isHdrTransfer(transfer) && !CodedColor::toWorkingSpace(primaries, transfer)) return {};
  const QImage deep = signals.convertToFormat(QImage::Format_RGBA64);
  const std::unique_ptr<VideoColorMapper> mapper =
      VideoColorMapper::forTags(primaries, transfer, stillPeakNits(deep, transfer, peakNits));
  QImage mapped(signals.size(), QImage::Format_RGBA32FPx4_Premultiplied);
  if (!mapper || deep.isNull() || mapped.isNull()) return {};
  mapper->mapKeepingGamut(reinterpret_cast<const std::uint16_t*>(deep.constBits()),
                          std::size_t(deep.bytesPerLine() / 2), 4, deep.width(), deep.height(), mapped);
  mapped.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return mapped;
}

bool HdrStill::primariesAreWide(int primaries) {
  // Unnamed primaries of an HDR picture are BT.2020's, as VideoColorMapper takes them.
  const std::optional<CodedColor::Chromaticities> named = CodedColor::primaries(primaries);
  return !named || *named != CodedColor::bt709();
}

QImage HdrStill::withLightKept(const QImage& signals, int primaries, int transfer, double peakNits,
                               double outputPeakNits) {
  if (signals.isNull() || !VideoColorMapper::isHdrTransfer(transfer)) return {};
  const QImage deep = signals.convertToFormat(QImage::Format_RGBA64);
  const std::unique_ptr<VideoColorMapper> mapper =
      VideoColorMapper::forTags(primaries, transfer, stillPeakNits(deep, transfer, peakNits));
  QImage kept(signals.size(), QImage::Format_RGBA32FPx4_Premultiplied);
  if (!mapper || deep.isNull() || kept.isNull()) return {};
  mapper->mapKeepingLight(reinterpret_cast<const std::uint16_t*>(deep.constBits()),
                          std::size_t(deep.bytesPerLine() / 2), 4, deep.width(), deep.height(), kept, outputPeakNits);
  kept.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return kept;
}

std::optional<HdrStill::CodingTags> HdrStill::pngCodingTags(QIODevice& device) {
  if (!device.isOpen() || device.isSequential()) return std::nullopt;
  const qint64 start = device.pos();
  std::optional<CodingTags> found;
  // Whether a whole cICP, cLLi and mDCv chunk came already.
  bool sawTags = false, sawLevels = false, sawVolume = false;
  int bits = 8;
  // Both in 0.0001 cd/m², as the chunks store them.
  double contentLightLevel = 0;
  double masteringPeak = 0;
  qint64 at = 8;
  for (int chunk = 0; chunk < kMostPngChunks && device.seek(at); ++chunk) {
    const QByteArray head = device.read(8);
    if (head.size() != 8) break;
    const qint64 length = pngNumber(head, 0);
    const QByteArray type = head.mid(4, 4);
    if (type == "IDAT" || type == "IEND" || length > kMostPngChunkBytes || length > device.size() - at - 12) break;
    // Of each chunk only the first whole one counts: a second cICP, cLLi or mDCv is ignored, as libpng ignores it.
    if (type == "IHDR" && length == 13) {
      if (const std::optional<QByteArray> header = checkedChunkData(device, type, length))
        bits = std::uint8_t((*header)[8]);
    } else if (type == "cICP" && length == 4 && !sawTags) {
      if (const std::optional<QByteArray> tags = checkedChunkData(device, type, length)) {
        sawTags = true;
        const QByteArray& t = *tags;
        // Only RGB signals (matrix 0) belong in a PNG, full range or narrow.
        if (t[2] == 0 && (t[3] == 0 || t[3] == 1))
          found = CodingTags{std::uint8_t(t[0]), std::uint8_t(t[1]), t[3] == 1, 8};
      }
    } else if (type == "cLLi" && length == 8 && !sawLevels) {
      if (const std::optional<QByteArray> levels = checkedChunkData(device, type, length)) {
        sawLevels = true;
        contentLightLevel = pngNumber(*levels, 0) / 10000.0;
      }
    } else if (type == "mDCv" && length == 24 && !sawVolume) {
      if (const std::optional<QByteArray> volume = checkedChunkData(device, type, length)) {
        sawVolume = true;
        masteringPeak = pngNumber(*volume, 16) / 10000.0;
      }
    }
    at += 12 + length;
  }
  if (found) {
    found->bitsPerSample = std::clamp(bits, 1, 16);
    if (contentLightLevel > 0 || masteringPeak > 0)
      found->peakNits = VideoColorMapper::contentPeakNits(contentLightLevel, masteringPeak);
  }
  device.seek(start);
  return found;
}

QImage HdrStill::fullRange(const QImage& picture, int bitsPerSample) {
  QImage wide = picture.convertToFormat(QImage::Format_RGBA64);
  if (wide.isNull()) return wide;
  // The reader widened each sample v of the file's depth to v · 65535 / (2^bits − 1); black lies at 16 and white at
  // 235 of the range's 256 steps, scaled to that depth.
  const double most = double((1u << bitsPerSample) - 1);
  const double black = 16.0 * double(1u << bitsPerSample) / 256.0;
  const double white = 235.0 * double(1u << bitsPerSample) / 256.0;
  std::vector<std::uint16_t> table(65536);
  for (int level = 0; level < 65536; ++level) {
    const double sample = level / 65535.0 * most;
    table[std::size_t(level)] =
        std::uint16_t(std::lround(std::clamp((sample - black) / (white - black), 0.0, 1.0) * 65535.0));
  }
  for (int y = 0; y < wide.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(wide.scanLine(y));
    for (int x = 0; x < wide.width(); ++x, row += 4) {
      for (int c = 0; c < 3; ++c) row[c] = table[row[c]];
    }
  }
  return wide;
}

}  // namespace vorn
