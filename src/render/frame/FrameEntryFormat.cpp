/*
 * Turns raw rasters into cache entry bytes and back into pictures. Encoding compresses the pixels
 * first, then writes the header and the payload; decoding reads the same fields in the same order,
 * checks each before relying on it, and accepts the pixels only once their checksum matches. The
 * two functions must change together, since the layout is held nowhere else than in their order of
 * calls.
 */
#include "render/frame/FrameEntryFormat.h"

#include "render/frame/FrameEntryReader.h"
#include "render/plan/SHA256Digest.h"

#include <QStringDecoder>

#include <lz4.h>

#include <climits>
#include <cstring>

namespace vorn {

namespace {

constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kVariant = 1;
constexpr int kCompressionAttempts = 6;
constexpr qsizetype kSmallestCapacity = 64;
// Magic and the seven 32-bit header words, then the pixel count and the checksum.
constexpr std::int64_t kFixedHeaderBytes = 4 + 7 * 4 + 4 + 8;

// Converting through a byte buffer fixes the stored order whatever the machine's own: the 32-bit
// value 1 is appended as 01 00 00 00.
template <typename T>
void appendLittle(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

}  // namespace

// The digest covers the uncompressed pixels, so a check with it also catches a payload that
// unpacks to the right length but the wrong content.
std::uint64_t frameEntryChecksum(const QByteArray& pixels) {
  const SHA256Digest digest = SHA256Digest::of(pixels);
  std::uint64_t value = 0;
  // The first digest byte ends up highest: bytes 01 02 03 04 05 06 07 08 give 0x0102030405060708.
  for (int i = 0; i < 8; ++i) value = (value << 8) | digest.bytes[std::size_t(i)];
  return value;
}

std::optional<QByteArray> compressFramePixels(const QByteArray& pixels) {
  if (pixels.isEmpty() || pixels.size() > LZ4_MAX_INPUT_SIZE) return std::nullopt;
  // The first try allows no growth, which is enough for pixels that compress at all well. Tiny
  // inputs may grow, so they start at 64 bytes.
  const qsizetype first = pixels.size() <= kSmallestCapacity ? kSmallestCapacity : pixels.size();
  for (int attempt = 0; attempt < kCompressionAttempts; ++attempt) {
    // The room doubles with each try: 10 bytes of input get 64, then 128, up to 2048 on the sixth;
    // 1000 bytes get 1000, then 2000.
    const qsizetype capacity = first << attempt;
    // LZ4 takes the capacity as an int, so a larger one could not be passed on.
    if (capacity > INT_MAX) break;
    QByteArray out(capacity, '\0');
    const int written = LZ4_compress_default(pixels.constData(), out.data(), int(pixels.size()), int(capacity));
    // LZ4 returns 0 when the output does not fit, which leads to the next, larger try.
    if (written > 0) {
      out.truncate(written);
      return out;
    }
  }
  return std::nullopt;
}

std::optional<QByteArray> decompressFramePixels(const QByteArray& payload, std::int64_t expectedCount) {
  // Both sizes are narrowed to int for LZ4 below, so larger ones are refused first.
  if (expectedCount <= 0 || payload.isEmpty() || expectedCount > INT_MAX || payload.size() > INT_MAX) {
    return std::nullopt;
  }
  QByteArray out(qsizetype(expectedCount), '\0');
  const int decoded = LZ4_decompress_safe(payload.constData(), out.data(), int(payload.size()), int(expectedCount));
  // A malformed payload gives a negative result and a short one a smaller count; only exactly the
  // expected number of bytes is accepted.
  if (decoded != expectedCount) return std::nullopt;
  return out;
}

std::int64_t frameEntryMaxFileSize(const FrameEntryExpectation& expected, std::int64_t tokenBytes) {
  // A result of 0 means that no entry of this size is acceptable. Checking the sides first also
  // keeps the product below within range.
  if (expected.width < 1 || expected.height < 1 || expected.width > kFrameEntryMaxSide ||
      expected.height > kFrameEntryMaxSide || tokenBytes < 0) {
    return 0;
  }
  const std::int64_t pixelBytes = expected.width * expected.height * 4;
  if (pixelBytes > LZ4_MAX_INPUT_SIZE) return 0;
  // LZ4_compressBound gives the worst case, where the pixels do not shrink. For 1920 by 1080 with
  // a 4-byte token this is 44 + 4 + 8,326,943 = 8,326,991 bytes.
  return kFixedHeaderBytes + tokenBytes + LZ4_compressBound(int(pixelBytes));
}

std::optional<QByteArray> encodeFrameEntry(const DiskFrameRawImage& raw) {
  if (raw.width < 1 || raw.height < 1 || raw.pixels.isEmpty()) return std::nullopt;
  const std::optional<QByteArray> payload = compressFramePixels(raw.pixels);
  if (!payload) return std::nullopt;
  const QByteArray token = raw.colorSpaceToken.toUtf8();
  QByteArray out;
  out.reserve(qsizetype(kFixedHeaderBytes) + token.size() + payload->size());
  out.append(kFrameEntryMagic, 4);
  appendLittle<std::uint32_t>(out, kVersion);
  appendLittle<std::uint32_t>(out, kVariant);
  appendLittle<std::uint32_t>(out, std::uint32_t(raw.width));
  appendLittle<std::uint32_t>(out, std::uint32_t(raw.height));
  appendLittle<std::uint32_t>(out, std::uint32_t(raw.bytesPerRow));
  appendLittle<std::uint32_t>(out, raw.bitmapInfoRaw);
  // The length counts UTF-8 bytes, not the characters of the QString, because the reader takes
  // that many bytes.
  appendLittle<std::uint32_t>(out, std::uint32_t(token.size()));
  out.append(token);
  appendLittle<std::uint32_t>(out, std::uint32_t(raw.pixels.size()));
  appendLittle<std::uint64_t>(out, frameEntryChecksum(raw.pixels));
  out.append(*payload);
  return out;
}

std::optional<QImage> decodeFrameEntry(const QByteArray& bytes, const FrameEntryExpectation& expected) {
  FrameEntryReader reader(bytes);
  const auto magic = reader.readBytes(4);
  if (!magic || std::memcmp(magic->constData(), kFrameEntryMagic, 4) != 0) return std::nullopt;
  // An empty optional never equals a value, so an entry that ends here is refused along with one
  // of another version or variant.
  if (reader.readUInt32() != kVersion || reader.readUInt32() != kVariant) return std::nullopt;
  const auto width = reader.readUInt32();
  const auto height = reader.readUInt32();
  const auto bytesPerRow = reader.readUInt32();
  if (!width || !height || !bytesPerRow || *width == 0 || *height == 0) return std::nullopt;
  // Rows carry no padding. The product is taken in 64 bits so that a huge width cannot wrap round
  // to a matching value.
  if (std::uint64_t(*bytesPerRow) != std::uint64_t(*width) * 4) return std::nullopt;
  // The header alone decides how much memory the pixels take, so it must name the frame the caller
  // asked for, within the largest size an entry may have, before anything is allocated for them.
  if (*width > kFrameEntryMaxSide || *height > kFrameEntryMaxSide || std::int64_t(*width) != expected.width ||
      std::int64_t(*height) != expected.height) {
    return std::nullopt;
  }
  const auto bitmapInfo = reader.readUInt32();
  // The only pixel layout this platform writes and can wrap without conversion.
  if (bitmapInfo != DiskFrameRawImage::kBitmapInfo) return std::nullopt;
  const auto tokenLength = reader.readUInt32();
  if (!tokenLength) return std::nullopt;
  const auto token = reader.readBytes(*tokenLength);
  if (!token) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString tokenText = utf8.decode(*token);
  if (utf8.hasError()) return std::nullopt;
  const auto pixelCount = reader.readUInt32();
  // The count must agree with the dimensions already checked, since it sets the size of the buffer
  // for decompression.
  if (!pixelCount || *pixelCount == 0 || std::uint64_t(*pixelCount) != std::uint64_t(*height) * *bytesPerRow) {
    return std::nullopt;
  }
  const auto checksum = reader.readUInt64();
  if (!checksum) return std::nullopt;
  // The payload has no length field: it is whatever follows the checksum.
  const auto payload = reader.readBytes(reader.remaining());
  if (!payload || payload->isEmpty()) return std::nullopt;
  const std::optional<QByteArray> pixels = decompressFramePixels(*payload, *pixelCount);
  if (!pixels || frameEntryChecksum(*pixels) != *checksum) return std::nullopt;
  // Every token stands for device RGB here: the render context works in device RGB alone.
  QImage image(int(*width), int(*height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < image.height(); ++y) {
    // Copying row by row through scanLine leaves the stride to QImage and gives the picture its
    // own pixels, independent of the local buffer.
    std::memcpy(image.scanLine(y), pixels->constData() + qsizetype(*bytesPerRow) * y, *bytesPerRow);
  }
  return image;
}

}  // namespace vorn
