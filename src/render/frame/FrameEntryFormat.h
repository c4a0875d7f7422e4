#pragma once

#include "render/frame/DiskFrameRawImage.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>

namespace vorn {

// The bytes of one disk frame cache entry (".vfp"): a little-endian header ("VFP1", version,
// variant, width, height, bytes per row, bitmap info, colour-space token, pixel byte count, the
// first eight bytes of the pixels' SHA-256) followed by the LZ4-compressed pixels. Pure functions;
// every failure is simply nothing.

inline constexpr char kFrameEntryMagic[4] = {'V', 'F', 'P', '1'};
// No entry is larger than this on a side, whatever its header says; a header is checked against it
// (and against the size the caller expects) before any pixel memory is allocated.
inline constexpr std::int64_t kFrameEntryMaxSide = 16384;

// The size an entry must have to be accepted: the frame's render size at its tier.
struct FrameEntryExpectation {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

std::optional<QByteArray> encodeFrameEntry(const DiskFrameRawImage& raw);
// The picture of an entry (premultiplied ARGB32), or nothing for anything that is not an intact
// entry of the expected size.
std::optional<QImage> decodeFrameEntry(const QByteArray& bytes, const FrameEntryExpectation& expected);
// The most bytes an intact entry of that size can take on disk, token included; the cache reads no
// larger file.
std::int64_t frameEntryMaxFileSize(const FrameEntryExpectation& expected, std::int64_t tokenBytes);

std::uint64_t frameEntryChecksum(const QByteArray& pixels);
std::optional<QByteArray> compressFramePixels(const QByteArray& pixels);
std::optional<QByteArray> decompressFramePixels(const QByteArray& payload, std::int64_t expectedCount);

}  // namespace vorn
