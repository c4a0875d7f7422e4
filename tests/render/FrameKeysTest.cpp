/*
 * Covers the values that identify a preview frame: its quality tier, the pixel size that follows
 * from the tier, and the key whose digest names the frame's file. The tier is chosen from the
 * display width with some memory of the last choice. The key is checked against bytes assembled by
 * hand, so a change in its encoding shows up as a different file name.
 */
#include "render/frame/PersistableRenderFrameKey.h"
#include "render/frame/PreviewQuality.h"
#include "render/plan/SHA256Digest.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Counts steps downwards: too many stop at quarter, and zero or negative steps leave the tier as
// it is. Parsing is case-sensitive.
TEST(PreviewQuality, ReducedStopsAtQuarter) {
  EXPECT_EQ(reduced(PreviewQuality::half, 1), PreviewQuality::quarter);
  EXPECT_EQ(reduced(PreviewQuality::full, 5), PreviewQuality::quarter);
  EXPECT_EQ(reduced(PreviewQuality::half, 0), PreviewQuality::half);
  EXPECT_EQ(reduced(PreviewQuality::half, -1), PreviewQuality::half);
  EXPECT_EQ(previewQualityFromString(u"full"), PreviewQuality::full);
  EXPECT_EQ(previewQualityFromString(u"Full"), std::nullopt);
}

TEST(PreviewQuality, RenderSizeRoundsHalvesAwayFromZero) {
  EXPECT_EQ(renderSizeAt(QSizeF(1920, 1080), PreviewQuality::quarter), QSizeF(480, 270));
  EXPECT_EQ(renderSizeAt(QSizeF(1001, 563), PreviewQuality::quarter), QSizeF(250, 141));
  // 1002 / 4 is 250.5 and must give 251; rounding halves to even would give 250.
  EXPECT_EQ(renderSizeAt(QSizeF(1002, 1080), PreviewQuality::quarter).width(), 251);
}

// The switching points lie a tenth either side of 0.25 and 0.5. At 0.55 the last tier is kept,
// whether half or full, and only 0.56 lifts quarter to full; going down, 0.225 keeps half and
// 0.2249 drops to quarter. This stops the tier from flickering while a surface is resized.
TEST(PreviewQualitySetting, AutomaticTierFollowsTheWidestSurfaceWithHysteresis) {
  using Q = PreviewQuality;
  struct Case {
    Q last;
    double ratio;
    Q expected;
  };
  const Case cases[] = {
      {Q::quarter, 0.3125, Q::half}, {Q::half, 0.3125, Q::half},      {Q::full, 0.3125, Q::half},
      {Q::quarter, 0.55, Q::half},   {Q::half, 0.55, Q::half},        {Q::full, 0.55, Q::full},
      {Q::half, 0.225, Q::half},     {Q::quarter, 0.275, Q::quarter}, {Q::full, 0.45, Q::full},
      {Q::full, 0.2249, Q::quarter}, {Q::quarter, 0.56, Q::full},
  };
  const PreviewQualitySetting automatic = PreviewQualitySetting::automatic();
  for (const Case& c : cases) {
    EXPECT_EQ(automatic.resolved(c.last, c.ratio * 1920, 1920), c.expected)
        << toString(c.last).toStdString() << " " << c.ratio;
  }
  // Without a usable width there is no ratio to judge, so the result is full whatever the last
  // tier was.
  EXPECT_EQ(automatic.resolved(Q::quarter, 0, 1920), Q::full);
  EXPECT_EQ(automatic.resolved(Q::quarter, std::nan(""), 1920), Q::full);
  EXPECT_EQ(PreviewQualitySetting::fixed(Q::quarter).resolved(Q::full, 5000, 1920), Q::quarter);
}

PersistableRenderFrameKey sampleKey() {
  PersistableRenderFrameKey key;
  key.segmentDigest = QStringLiteral("ab").repeated(32);
  key.frameIndex = 45;
  key.fps = 30;
  key.quality = PreviewQuality::half;
  key.renderWidth = 960;
  key.renderHeight = 540;
  key.colorSpaceToken = QStringLiteral("m:1:3");
  return key;
}

// Integers and the double are little-endian, and both texts follow their byte length, 64 and 5
// here, so neighbouring fields cannot run together. Any change in order or width gives existing
// frames new names.
TEST(PersistableRenderFrameKey, FileStemIsTheDigestOfTheCanonicalBytes) {
  const PersistableRenderFrameKey key = sampleKey();
  QByteArray bytes("RFK1", 4);
  const auto u32 = [&](std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    bytes.append(b, 4);
  };
  u32(2);
  u32(64);
  bytes.append(key.segmentDigest.toUtf8());
  char b8[8];
  qToLittleEndian<std::int64_t>(45, b8);
  bytes.append(b8, 8);
  qToLittleEndian<double>(30.0, b8);
  bytes.append(b8, 8);
  // The quality takes a single byte, 2 for half, unlike the 4-byte numbers around it.
  bytes.append(char(2));
  u32(960);
  u32(540);
  u32(5);
  bytes.append("m:1:3");
  EXPECT_EQ(key.fileStem(), SHA256Digest::of(bytes).hexString());
}

TEST(PersistableRenderFrameKey, EveryFieldChangesTheStemExceptTheSignOfZeroFps) {
  const PersistableRenderFrameKey base = sampleKey();
  const QList<std::function<void(PersistableRenderFrameKey&)>> changes = {
      [](auto& k) { k.segmentDigest[0] = QLatin1Char('c'); },
      [](auto& k) { k.frameIndex = 46; },
      [](auto& k) { k.fps = 29.97; },
      [](auto& k) { k.quality = PreviewQuality::full; },
      [](auto& k) { k.renderWidth = 961; },
      [](auto& k) { k.renderHeight = 541; },
      [](auto& k) { k.colorSpaceToken = QStringLiteral("n:sRGB"); },
  };
  for (const auto& change : changes) {
    PersistableRenderFrameKey changed = base;
    change(changed);
    EXPECT_NE(changed.fileStem(), base.fileStem());
  }
  // The two zeros compare equal but differ in their sign bit. Hashing the raw bits would give
  // equal keys different stems and break lookups in a QHash.
  PersistableRenderFrameKey zero = base, negativeZero = base;
  zero.fps = 0.0;
  negativeZero.fps = -0.0;
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(zero.fileStem(), negativeZero.fileStem());
  EXPECT_EQ(qHash(zero), qHash(negativeZero));
}

}  // namespace
}  // namespace vorn
