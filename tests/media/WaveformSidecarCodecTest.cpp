/*
 * Checks that a waveform summary survives being written to and read back from its binary sidecar,
 * and that its coarser levels are folded correctly. The helpers build summaries from predictable
 * ramps through WaveformMipmap::build. The tests then compare encoded bytes field by field, patch
 * valid bytes to provoke refusals, and send generated summaries through encode() and decode().
 * Bucket values are half floats kept as minimum and maximum pairs, so results can be compared
 * exactly once the expected values are rounded to halves as well.
 */
#include "media/AudioWaveformGenerator.h"
#include "media/WaveformMipmap.h"
#include "media/WaveformSidecarCodec.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <variant>
#include <vector>

namespace vorn {
namespace {

using Kind = WaveformSidecarError::Kind;

// Rounds to half precision up front, because a value such as 0.9 has no exact half and would
// differ from what a level stores.
std::vector<qfloat16> halves(std::initializer_list<float> values) {
  std::vector<qfloat16> out;
  for (const float value : values) out.push_back(qfloat16(value));
  return out;
}

// `buckets` min/max pairs of a ramp, so every bucket differs from its neighbours.
std::vector<qfloat16> ramp(int buckets, float offset = 0) {
  std::vector<qfloat16> out;
  for (int i = 0; i < buckets; ++i) {
    // The minimum goes first in a pair. With 4 buckets and an offset of 0.25, bucket 1 becomes 0
    // and 0.5.
    out.push_back(qfloat16(offset - float(i) / float(buckets)));
    out.push_back(qfloat16(offset + float(i) / float(buckets)));
  }
  return out;
}

// The second channel's ramp is shifted by 0.25, so swapped channels would not compare equal. Six
// levels are the upper limit; folding ends sooner for small counts, so 4 buckets give levels of 4
// and 1.
WaveformSummary stereoSummary(int buckets) {
  WaveformSummary summary;
  summary.sampleRate = 48000;
  summary.channelCount = 2;
  summary.durationSeconds = buckets * 256 / 48000.0;
  summary.contentHash = QByteArray(32, '\x5a');
  summary.levels = WaveformMipmap::build(256, {ramp(buckets), ramp(buckets, 0.25f)}, 6);
  return summary;
}

// These helpers overwrite in place: the bytes from `at` onwards must already exist, since nothing
// here grows the array.
void putU16(QByteArray& bytes, qsizetype at, std::uint16_t value) { qToLittleEndian(value, bytes.data() + at); }
void putU32(QByteArray& bytes, qsizetype at, std::uint32_t value) { qToLittleEndian(value, bytes.data() + at); }
void putU64(QByteArray& bytes, qsizetype at, std::uint64_t value) { qToLittleEndian(value, bytes.data() + at); }

TEST(WaveformSidecarCodec, LaysOutHeaderIndexAndDataLittleEndian) {
  WaveformSummary summary;
  summary.sampleRate = 48000;
  summary.channelCount = 1;
  summary.durationSeconds = 2.5;
  summary.contentHash = QByteArray(32, '\x01');
  summary.levels = {{256, {halves({-0.5f, 0.5f, -0.25f, 1.0f})}}};
  const QByteArray bytes = WaveformSidecarCodec::encode(summary);

  // A 54-byte header, one 16-byte index entry, then two buckets of two 2-byte halves.
  ASSERT_EQ(bytes.size(), 54 + 16 + 8);
  EXPECT_EQ(bytes.left(4), QByteArray("VWAV"));
  EXPECT_EQ(bytes.mid(4, 2), QByteArray::fromHex("0100"));               // version
  EXPECT_EQ(bytes.mid(6, 2), QByteArray::fromHex("0000"));               // flags: mono
  EXPECT_EQ(bytes.mid(8, 4), QByteArray::fromHex("80bb0000"));           // 48000
  EXPECT_EQ(bytes.mid(12, 2), QByteArray::fromHex("0101"));              // one channel, one level
  EXPECT_EQ(bytes.mid(14, 8), QByteArray::fromHex("0000000000000440"));  // 2.5
  EXPECT_EQ(bytes.mid(22, 32), QByteArray(32, '\x01'));
  // The entry holds bucket size 256, bucket count 2 and the data's position counted from the start
  // of the bytes: 54 + 16 = 70, or 0x46.
  EXPECT_EQ(bytes.mid(54, 16), QByteArray::fromHex("00010000"
                                                   "02000000"
                                                   "4600000000000000"));
  EXPECT_EQ(bytes.mid(70, 8), QByteArray::fromHex("00b8"
                                                  "0038"
                                                  "00b4"
                                                  "003c"));  // -0.5 0.5 -0.25 1.0
}

TEST(WaveformSidecarCodec, EncodesEdgeSummaries) {
  struct Case {
    const char* name;
    WaveformSummary summary;
    qsizetype size;
    QByteArray flags;
    QByteArray decodedHash;
  };
  WaveformSummary empty;
  empty.sampleRate = 44100;
  empty.channelCount = 2;
  empty.contentHash = QByteArray(32, '\x07');
  WaveformSummary shortHash = stereoSummary(4);
  shortHash.contentHash = QByteArray(16, '\x09');
  // A stereo bucket takes 8 bytes, two halves for each channel, so 1000 buckets take 8000. The
  // short-hash summary has levels of 4 and 1 buckets: 54 + 32 + 32 + 8 = 126 bytes.
  const Case cases[] = {
      {"no levels", empty, 54, QByteArray::fromHex("0100"), QByteArray(32, '\x07')},
      {"one stereo level of 1000 buckets",
       [] {
         WaveformSummary s = stereoSummary(1000);
         s.levels.resize(1);
         return s;
       }(),
       54 + 16 + 8000, QByteArray::fromHex("0100"), QByteArray(32, '\x5a')},
      {"a hash that is not 32 bytes", shortHash, 54 + 2 * 16 + 4 * 4 * 2 + 4 * 1 * 2, QByteArray::fromHex("0100"),
       QByteArray(32, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = WaveformSidecarCodec::encode(c.summary);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes.mid(6, 2), c.flags);
    auto decoded = WaveformSidecarCodec::decode(bytes);
    ASSERT_TRUE(std::holds_alternative<WaveformSummary>(decoded));
    WaveformSummary expected = c.summary;
    // A hash of the wrong length is written as 32 zero bytes, not padded, so the input's own hash
    // cannot be expected back.
    expected.contentHash = c.decodedHash;
    EXPECT_EQ(std::get<WaveformSummary>(decoded), expected);
  }
}

// The length is checked before the magic: the eight bytes RIFF1234 are truncated, not badMagic.
// The edits return changed copies of header or valid, so one case cannot affect the next.
TEST(WaveformSidecarCodec, DecodesOrRefusesByTheFirstCheckThatFails) {
  const QByteArray valid = WaveformSidecarCodec::encode(stereoSummary(16));  // levels of 16, 4 and 1 buckets
  QByteArray header(54, '\0');
  header.replace(0, 4, "VWAV");
  putU16(header, 4, 1);
  using Edit = std::function<QByteArray()>;
  struct Case {
    const char* name;
    Edit bytes;
    std::optional<WaveformSidecarError> error;  // nothing: decodes
  };
  const Case cases[] = {
      {"53 bytes", [&] { return header.left(53); }, WaveformSidecarError{Kind::truncated}},
      {"short bytes with a wrong magic", [] { return QByteArray("RIFF1234"); }, WaveformSidecarError{Kind::truncated}},
      {"54 bytes and no levels", [&] { return header; }, std::nullopt},
      {"RIFF", [&] { return QByteArray(header).replace(0, 4, "RIFF"); }, WaveformSidecarError{Kind::badMagic}},
      {"version 2",
       [&] {
         QByteArray b = header;
         putU16(b, 4, 2);
         return b;
       },
       WaveformSidecarError{Kind::unsupportedVersion, 2}},
      {"flags are ignored",
       [&] {
         QByteArray b = valid;
         putU16(b, 6, 0xffff);
         return b;
       },
       std::nullopt},
      {"three levels, two index entries",
       [&] {
         QByteArray b = header;
         // Byte 13 is the level count. Three levels need 48 index bytes after the header, and only
         // 32 follow.
         b[13] = 3;
         return b + QByteArray(32, '\0');
       },
       WaveformSidecarError{Kind::truncated}},
      {"data one byte past the end", [&] { return valid.left(valid.size() - 1); },
       WaveformSidecarError{Kind::corruptIndex}},
      {"an offset past the end",
       [&] {
         QByteArray b = valid;
         // Position 62 is the data offset of the first index entry, behind its two 4-byte fields.
         putU64(b, 54 + 8, std::uint64_t(valid.size()) + 1);
         return b;
       },
       WaveformSidecarError{Kind::corruptIndex}},
      {"an offset beyond a signed 64-bit position",
       [&] {
         QByteArray b = valid;
         // Turned into a signed position this would be negative, and would slip under a plain
         // upper bound.
         putU64(b, 54 + 8, 0x8000000000000000ull);
         return b;
       },
       WaveformSidecarError{Kind::corruptIndex}},
      {"a bucket count whose bytes would overflow 32 bits",
       [&] {
         QByteArray b = valid;
         // At 8 bytes per stereo bucket this claims 34359738360 bytes, so the range needs
         // arithmetic wider than 32 bits.
         putU32(b, 54 + 4, 0xffffffffu);
         return b;
       },
       WaveformSidecarError{Kind::corruptIndex}},
      {"levels out of order and overlapping",
       [&] {
         QByteArray b = valid;
         putU64(b, 54 + 16 + 8, 54 + 3 * 16);  // level 1 reads level 0's first bytes
         return b;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = WaveformSidecarCodec::decode(c.bytes());
    if (c.error) {
      ASSERT_TRUE(std::holds_alternative<WaveformSidecarError>(decoded));
      // Compares the whole error, so the version reported for unsupportedVersion has to match too.
      EXPECT_EQ(std::get<WaveformSidecarError>(decoded), *c.error);
    } else {
      EXPECT_TRUE(std::holds_alternative<WaveformSummary>(decoded));
    }
  }
}

TEST(WaveformMipmap, FoldsWholeGroupsOfFourAndStopsBelowFourBuckets) {
  struct Case {
    const char* name;
    int buckets;
    int levelCount;
    std::vector<std::size_t> bucketsPerLevel;
  };
  // A fold divides the count by four and drops the remainder, as in 7 / 4 = 1. The last case ends
  // at 10 buckets only because six levels were asked for; another fold would still be possible.
  const Case cases[] = {
      {"7 buckets", 7, 6, {7, 1}},
      {"3 buckets", 3, 6, {3}},
      {"one level asked", 64, 1, {64}},
      {"the system's six levels", 11250, 6, {11250, 2812, 703, 175, 43, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto levels = WaveformMipmap::build(256, {ramp(c.buckets), ramp(c.buckets, 0.5f)}, c.levelCount);
    ASSERT_EQ(levels.size(), c.bucketsPerLevel.size());
    std::uint32_t bucketSize = 256;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(levels[i].bucketSize, bucketSize);
      EXPECT_EQ(levels[i].bucketCount(), c.bucketsPerLevel[i]);
      EXPECT_EQ(levels[i].channels[1].size(), levels[i].channels[0].size());
      bucketSize *= 4;
    }
  }
}

TEST(WaveformMipmap, ACoarseBucketHoldsTheExtremesOfItsFourFineOnes) {
  // The minimum comes from the second pair and the maximum from the third, so copying any single
  // pair would fail.
  const auto levels = WaveformMipmap::build(256, {halves({-0.1f, 0.2f, -0.7f, 0.1f, -0.2f, 0.9f, 0.0f, 0.3f})}, 2);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1].channels[0], halves({-0.7f, 0.9f}));
}

TEST(WaveformSidecarCodec, GeneratorSummariesRoundTrip) {
  // The 77 extra samples leave a short last bucket: 187 full buckets cover 47872 of 48077 samples,
  // and 205 remain.
  std::vector<float> left(48000 + 77), right(48000 + 77);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = 0.8f * float(std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
    right[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 97 * double(i) / 48000));
  }
  const std::vector<std::vector<float>> layouts[] = {{left, right}, {left}, {std::vector<float>(100, 0.25f)}};
  for (const auto& channels : layouts) {
    const WaveformSummary summary = AudioWaveformGenerator::summary(channels, 256, 6, 48000);
    // The codec keeps only a 32-byte hash; another length would come back as zeros and break the
    // equality below.
    EXPECT_EQ(summary.contentHash.size(), 32);
    const auto decoded = WaveformSidecarCodec::decode(WaveformSidecarCodec::encode(summary));
    ASSERT_TRUE(std::holds_alternative<WaveformSummary>(decoded));
    EXPECT_EQ(std::get<WaveformSummary>(decoded), summary);
  }
}

}  // namespace
}  // namespace vorn
