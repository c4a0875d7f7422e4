/*
 * Turns a frame key into a file name and into a hash for in-memory tables. fileStem() writes the
 * fields in a fixed order and byte order, with texts length-prefixed, and hashes the result; any
 * change to that layout gives existing keys other names, so their stored entries are no longer
 * found.
 */
#include "render/frame/PersistableRenderFrameKey.h"

#include "model/Hasher.h"
#include "render/plan/SHA256Digest.h"

#include <QtEndian>

#include <bit>
#include <cmath>

namespace vorn {

namespace {

// Part of the hashed bytes, so raising it renames every key at once.
constexpr std::uint32_t kKeyLayoutVersion = 2;

// Gives numbers that count as the same one bit pattern: -0 differs from 0 in its sign bit, and NaN
// has many encodings.
std::uint64_t canonicalBits(double value) {
  if (std::isnan(value)) return 0x7FF8000000000000ull;
  if (value == 0) return 0;
  return std::bit_cast<std::uint64_t>(value);
}

template <typename T>
void appendLittle(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

void appendText(QByteArray& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  appendLittle<std::uint32_t>(out, std::uint32_t(utf8.size()));
  out.append(utf8);
}

// Explicit bytes keep file names independent of the order of the enumerators.
std::uint8_t qualityByte(PreviewQuality quality) {
  switch (quality) {
    case PreviewQuality::quarter:
      return 1;
    case PreviewQuality::half:
      return 2;
    case PreviewQuality::full:
      return 3;
  }
  return 2;
}

}  // namespace

QString PersistableRenderFrameKey::fileStem() const {
  QByteArray bytes;
  bytes.append("RFK1", 4);
  appendLittle<std::uint32_t>(bytes, kKeyLayoutVersion);
  appendText(bytes, segmentDigest);
  appendLittle<std::int64_t>(bytes, frameIndex);
  appendLittle<std::uint64_t>(bytes, canonicalBits(fps));
  bytes.append(char(qualityByte(quality)));
  appendLittle<std::int32_t>(bytes, renderWidth);
  appendLittle<std::int32_t>(bytes, renderHeight);
  appendText(bytes, colorSpaceToken);
  return SHA256Digest::of(bytes).hexString();
}

std::size_t qHash(const PersistableRenderFrameKey& key, std::size_t seed) {
  Hasher hasher(seed);
  hasher.addString(key.segmentDigest);
  hasher.addInt64(key.frameIndex);
  // Keys with fps 0 and -0 compare equal, so they must also hash alike.
  hasher.addWord(key.fps == 0 ? 0 : std::bit_cast<std::uint64_t>(key.fps));
  hasher.addString(toString(key.quality));
  hasher.addInt64(key.renderWidth);
  hasher.addInt64(key.renderHeight);
  hasher.addString(key.colorSpaceToken);
  return hasher.finalize();
}

}  // namespace vorn
