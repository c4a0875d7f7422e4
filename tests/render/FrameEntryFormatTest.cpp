/*
 * Turns small images into the bytes of a frame entry and back, then damages those bytes field by
 * field to see that decoding refuses them. An image becomes a DiskFrameRawImage first, then
 * encodeFrameEntry() writes it, and decodeFrameEntry() needs both the bytes and the size the
 * caller expects. The offsets used for the damage are tied to the layout, so a change of format
 * has to be repeated here.
 */
#include "render/frame/FrameEntryFormat.h"
#include "render/frame/FrameEntryReader.h"
#include "render/plan/SHA256Digest.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Wraps each channel at 256 and keeps alpha at 255, where premultiplied and plain colours are
// equal, so no rounding can blur the round trip. The size must be positive, because a null image
// yields no value to dereference.
DiskFrameRawImage gradient(int width, int height, const QString& token = QStringLiteral("m:1:3")) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 7 % 256, y * 5 % 256, (x + y) % 256, 255));
  }
  return *DiskFrameRawImage::fromImage(image, token);
}

void putU32(QByteArray& bytes, qsizetype offset, std::uint32_t value) { qToLittleEndian(value, bytes.data() + offset); }

TEST(FrameEntryFormat, RoundTripsPixelsAndStoresTheChecksumLittleEndian) {
  for (const QSize size : {QSize(1, 1), QSize(37, 21)}) {
    const DiskFrameRawImage raw = gradient(size.width(), size.height());
    const auto bytes = encodeFrameEntry(raw);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->left(4), QByteArray("VFP1"));
    const auto image = decodeFrameEntry(*bytes, {size.width(), size.height()});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), size);
    // Wraps the decoded image with the same token again, so pixels, dimensions and token are
    // compared together.
    EXPECT_EQ(*DiskFrameRawImage::fromImage(*image, raw.colorSpaceToken), raw);

    // The stored checksum is the first eight digest bytes, reversed.
    const SHA256Digest digest = SHA256Digest::of(raw.pixels);
    const qsizetype checksumAt = 32 + raw.colorSpaceToken.size() + 4;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::uint8_t(bytes->at(checksumAt + i)), digest.bytes[std::size_t(7 - i)]);
  }
  EXPECT_FALSE(encodeFrameEntry(DiskFrameRawImage{}));
  EXPECT_FALSE(DiskFrameRawImage::fromImage(QImage(), {}));
}

TEST(FrameEntryFormat, RejectsDamagedForeignAndMismatchedEntries) {
  const DiskFrameRawImage raw = gradient(16, 8);
  const QByteArray good = *encodeFrameEntry(raw);
  // The token has a variable length, so later fields move with it. For the five characters of
  // "m:1:3" the checksum starts at 32 + 5 + 4 = 41 and the pixels at 49; the cut to 44 bytes below
  // therefore ends inside the checksum.
  const qsizetype checksumAt = 32 + raw.colorSpaceToken.size() + 4;
  const qsizetype payloadAt = checksumAt + 8;
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
  };
  const Case cases[] = {
      {"header only", [](QByteArray& b) { b.truncate(44); }},
      {"no payload", [&](QByteArray& b) { b.truncate(payloadAt); }},
      {"truncated payload", [](QByteArray& b) { b.chop(3); }},
      {"magic", [](QByteArray& b) { b[3] = '2'; }},
      {"version 2", [](QByteArray& b) { putU32(b, 4, 2); }},
      {"variant 0", [](QByteArray& b) { putU32(b, 8, 0); }},
      {"bytes per row", [](QByteArray& b) { putU32(b, 20, 16 * 4 + 4); }},
      {"checksum byte", [&](QByteArray& b) { b[checksumAt] = char(b[checksumAt] ^ 1); }},
      {"payload byte", [&](QByteArray& b) { b[b.size() - 1] = char(b[b.size() - 1] ^ 0x40); }},
      {"token length past the end", [](QByteArray& b) { putU32(b, 28, 0xFFFFFFF0u); }},
      // A header naming a huge frame (and a matching pixel count) must be refused before the
      // pixels are allocated.
      {"absurd size",
       [&](QByteArray& b) {
         putU32(b, 12, 60000);
         putU32(b, 16, 60000);
         // Matches 60000 × 4, so the row length agrees with the width and cannot be what gives the
         // entry away.
         putU32(b, 20, 240000);
         putU32(b, 32 + raw.colorSpaceToken.size(), 0);
       }},
      {"other size than expected",
       [](QByteArray& b) {
         putU32(b, 12, 8);
         putU32(b, 20, 32);
       }},
  };
  // The undamaged entry has to decode first; otherwise every rejection below could pass for an
  // unrelated reason.
  ASSERT_TRUE(decodeFrameEntry(good, {16, 8}));
  for (const Case& c : cases) {
    QByteArray bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(decodeFrameEntry(bytes, {16, 8})) << c.name;
  }
  EXPECT_FALSE(decodeFrameEntry(good, {16, 9}));
}

// A failed read must not consume anything: with one byte left, the 4-byte read fails, the offset
// stays at 4 and the last byte can still be read.
TEST(FrameEntryFormat, ReaderLeavesTheOffsetOnShortReads) {
  const QByteArray bytes("\x01\x02\x03\x04\x05", 5);
  FrameEntryReader reader(bytes);
  EXPECT_EQ(reader.readUInt32(), 0x04030201u);
  EXPECT_FALSE(reader.readUInt32());
  EXPECT_FALSE(reader.readBytes(-1));
  EXPECT_EQ(reader.offset(), 4);
  EXPECT_EQ(reader.readBytes(1), QByteArray("\x05", 1));
}

}  // namespace
}  // namespace vorn
