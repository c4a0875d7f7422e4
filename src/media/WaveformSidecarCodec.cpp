/*
 * Converts a waveform summary to and from one contiguous block of bytes. encode writes the header,
 * then an index whose offsets it computes in advance, then the sample pairs in the same order.
 * decode checks the header first and then follows each index entry to its data, returning either a
 * complete summary or the first error it meets, not a partial result. The literal offsets in
 * decode mirror the order of the appends in encode, so the two must change together.
 */
#include "media/WaveformSidecarCodec.h"

#include <QtEndian>

#include <bit>
#include <cstring>
#include <limits>

namespace vorn {

namespace {

// Four characters without a terminating zero, so sizeof is exactly the number of bytes to write
// and compare.
constexpr char kMagic[4] = {'V', 'W', 'A', 'V'};
constexpr qsizetype kHashSize = 32;

template <typename T>
void appendLittleEndian(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

// The caller must have checked that sizeof(T) bytes are available at this position; the pointer
// need not be aligned.
template <typename T>
T readLittleEndian(const char* at) {
  return qFromLittleEndian<T>(at);
}

// Copies the bit pattern and does not convert the number, so every binary16 value, signed zeros
// included, survives a round trip.
std::uint16_t halfBits(qfloat16 value) { return std::bit_cast<std::uint16_t>(value); }

qfloat16 halfFromBits(std::uint16_t bits) { return std::bit_cast<qfloat16>(bits); }

}  // namespace

QString WaveformSidecarError::description() const {
  switch (kind) {
    case Kind::unsupportedVersion:
      return QStringLiteral("unsupported waveform sidecar version %1").arg(version);
    case Kind::truncated:
      return QStringLiteral("the waveform sidecar is truncated");
    case Kind::badMagic:
      return QStringLiteral("the file is not a waveform sidecar");
    case Kind::corruptIndex:
      return QStringLiteral("the waveform sidecar's index points outside the file");
  }
  // Reached only when kind holds none of the enumerators. With no default label, compilers can
  // warn about a newly added kind that lacks a text.
  return {};
}

QByteArray WaveformSidecarCodec::encode(const WaveformSummary& summary) {
  Q_ASSERT(summary.levels.size() <= 255);
  const auto levelCount = static_cast<std::uint8_t>(summary.levels.size());
  QByteArray out;
  out.reserve(2048);
  out.append(kMagic, sizeof kMagic);
  appendLittleEndian<std::uint16_t>(out, kVersion);
  // The flags field is 1 for more than one channel and 0 otherwise; decode skips it and relies on
  // the channel count.
  appendLittleEndian<std::uint16_t>(out, summary.channelCount > 1 ? 1 : 0);
  appendLittleEndian<std::uint32_t>(out, summary.sampleRate);
  appendLittleEndian<std::uint8_t>(out, summary.channelCount);
  appendLittleEndian<std::uint8_t>(out, levelCount);
  std::uint64_t durationBits;
  std::memcpy(&durationBits, &summary.durationSeconds, sizeof durationBits);
  appendLittleEndian<std::uint64_t>(out, durationBits);
  // The field has a fixed width, so a hash of another length is replaced by 32 zero bytes. That
  // keeps the header at 4 + 2 + 2 + 4 + 1 + 1 + 8 + 32 = 54 bytes.
  if (summary.contentHash.size() == kHashSize) {
    out.append(summary.contentHash);
  } else {
    out.append(kHashSize, '\0');
  }

  QByteArray index;
  index.reserve(kIndexEntrySize * levelCount);
  // Data begins right after the index: with two levels at 54 + 32 = 86. If level 0 has 1000
  // buckets in 2 channels it takes 4 × 1000 × 2 = 8000 bytes, so level 1 starts at 8086.
  std::uint64_t offset = static_cast<std::uint64_t>(kHeaderSize + kIndexEntrySize * levelCount);
  for (std::size_t i = 0; i < levelCount; ++i) {
    const WaveformSummary::Level& level = summary.levels[i];
    Q_ASSERT(level.bucketCount() <= std::numeric_limits<std::uint32_t>::max());
    const auto bucketCount = static_cast<std::uint32_t>(level.bucketCount());
    appendLittleEndian<std::uint32_t>(index, level.bucketSize);
    appendLittleEndian<std::uint32_t>(index, bucketCount);
    appendLittleEndian<std::uint64_t>(index, offset);
    offset += 4ull * bucketCount * summary.channelCount;
  }
  out.append(index);

  // Writes the channels actually held, while the offsets above come from channelCount and
  // bucketCount(). Each level must therefore have channelCount channels of equal length, or later
  // offsets miss their data.
  for (std::size_t i = 0; i < levelCount; ++i) {
    for (const auto& channel : summary.levels[i].channels) {
      const qsizetype start = out.size();
      out.resize(start + static_cast<qsizetype>(channel.size()) * 2);
      // Taken after the resize, which may have moved the buffer.
      char* at = out.data() + start;
      for (const qfloat16 value : channel) {
        qToLittleEndian(halfBits(value), at);
        at += 2;
      }
    }
  }
  return out;
}

std::variant<WaveformSummary, WaveformSidecarError> WaveformSidecarCodec::decode(QByteArrayView bytes) {
  using Kind = WaveformSidecarError::Kind;
  const qsizetype size = bytes.size();
  const char* data = bytes.data();
  // Comes before any read, as the magic and the fixed header fields all lie within these 54 bytes.
  if (size < kHeaderSize) return WaveformSidecarError{Kind::truncated};
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return WaveformSidecarError{Kind::badMagic};
  const auto version = readLittleEndian<std::uint16_t>(data + 4);
  if (version != kVersion) return WaveformSidecarError{Kind::unsupportedVersion, version};

  WaveformSummary summary;
  summary.sampleRate = readLittleEndian<std::uint32_t>(data + 8);
  summary.channelCount = readLittleEndian<std::uint8_t>(data + 12);
  const int levelCount = readLittleEndian<std::uint8_t>(data + 13);
  const auto durationBits = readLittleEndian<std::uint64_t>(data + 14);
  std::memcpy(&summary.durationSeconds, &durationBits, sizeof durationBits);
  // Makes its own copy of the bytes, so the summary does not depend on the lifetime of the view.
  summary.contentHash = QByteArray(data + 22, kHashSize);

  // The subtraction cannot go negative after the first size check, and the level count is at most
  // 255, so the product stays small.
  if (size - kHeaderSize < kIndexEntrySize * levelCount) return WaveformSidecarError{Kind::truncated};
  summary.levels.reserve(static_cast<std::size_t>(levelCount));
  for (int i = 0; i < levelCount; ++i) {
    const char* entry = data + kHeaderSize + kIndexEntrySize * i;
    const auto bucketSize = readLittleEndian<std::uint32_t>(entry);
    const auto bucketCount = readLittleEndian<std::uint32_t>(entry + 4);
    const auto dataOffset = readLittleEndian<std::uint64_t>(entry + 8);
    // Every comparison is made on what is left of the file, so no offset or length sum can overflow.
    const std::uint64_t channelBytes = 4ull * bucketCount;
    std::uint64_t position = dataOffset;
    WaveformSummary::Level level;
    level.bucketSize = bucketSize;
    level.channels.reserve(summary.channelCount);
    for (int channel = 0; channel < summary.channelCount; ++channel) {
      // The position is compared with the size before the unsigned subtraction, which would
      // otherwise wrap round to a huge remainder.
      if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
          position > static_cast<std::uint64_t>(size) || static_cast<std::uint64_t>(size) - position < channelBytes) {
        return WaveformSidecarError{Kind::corruptIndex};
      }
      // Allocated only once the bytes are known to exist, so a large bucket count in a short file
      // ends in corruptIndex and not in a huge allocation.
      std::vector<qfloat16> values(static_cast<std::size_t>(bucketCount) * 2);
      const char* at = data + position;
      for (qfloat16& value : values) {
        value = halfFromBits(readLittleEndian<std::uint16_t>(at));
        at += 2;
      }
      level.channels.push_back(std::move(values));
      position += channelBytes;
    }
    summary.levels.push_back(std::move(level));
  }
  return summary;
}

}  // namespace vorn
