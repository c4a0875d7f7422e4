/*
 * Checks how a retime curve turns clip time into source time, and how the retime cache writes its
 * header and finds its folder. Source time is the curve's start offset plus the integral of speed
 * from time zero, so the expected values are areas that can be worked out by hand. Speeds are
 * limited when a keyframe or constant curve is made, and the later arithmetic relies on that. The
 * cache tests cover the header's byte layout and the creation of folders on disk.
 */
#include "render/retime/RetimeCache.h"
#include "render/retime/RetimeCurve.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Keyframe = RetimeCurve::Keyframe;

TEST(RetimeCurveTest, SpeedsAreClampedWhereTheyEnterACurve) {
  const double inf = std::numeric_limits<double>::infinity();
  // Finite speeds are pulled into 0.05..20, but NaN and infinity become the normal speed 1 and not
  // the nearest bound.
  const std::pair<double, double> cases[] = {{0, 0.05},  {100, 20.0},  {-3, 0.05},   {std::nan(""), 1.0},
                                             {inf, 1.0}, {0.05, 0.05}, {20.0, 20.0}, {1.5, 1.5}};
  for (const auto& [given, stored] : cases) {
    EXPECT_EQ(Keyframe(1, given).speed, stored) << given;
    EXPECT_EQ(std::get<RetimeCurve::Constant>(RetimeCurve::constantSpeed(given, 0).mode).speed, stored) << given;
  }
  // Infinity was stored as 1, so this is 4 + 1 * 2 = 6. The next line gives 4 + 2 * -1 = 2: times
  // before zero run backwards from the offset and are not cut off.
  EXPECT_DOUBLE_EQ(RetimeCurve::constantSpeed(inf, 4).sourceTime(2), 6);
  EXPECT_DOUBLE_EQ(RetimeCurve::constantSpeed(2, 4).sourceTime(-1), 2);
}

TEST(RetimeCurveTest, KeyframedSpeedIntegratesPiecewiseLinearly) {
  const RetimeCurve ramp = RetimeCurve::keyframed({Keyframe(0, 1), Keyframe(2, 3)}, 10);
  EXPECT_DOUBLE_EQ(ramp.speed(1), 2.0);
  // Speed rises from 1 to 2 in the first second, a mean of 1.5, added to the offset 10.
  EXPECT_DOUBLE_EQ(ramp.sourceTime(1), 11.5);
  EXPECT_DOUBLE_EQ(ramp.sourceTime(2), 14.0);
  EXPECT_DOUBLE_EQ(ramp.sourceTime(3), 17.0);  // 10 + 4 over the ramp + 3 at the last speed
  EXPECT_DOUBLE_EQ(ramp.speed(5), 3.0);

  // The offset belongs to time zero, not to the first keyframe. The first speed also holds before
  // its keyframe, so 0.5 s gives 7 + 2 * 0.5 = 8.
  const RetimeCurve late = RetimeCurve::keyframed({Keyframe(1, 2), Keyframe(3, 2)}, 7);
  EXPECT_DOUBLE_EQ(late.sourceTime(0.5), 8.0);
  EXPECT_DOUBLE_EQ(late.sourceTime(-1), 5.0);

  const RetimeCurve none = RetimeCurve::keyframed({}, 3);
  EXPECT_DOUBLE_EQ(none.sourceTime(2), 5);
  EXPECT_DOUBLE_EQ(none.speed(2), 1);
  // A lone keyframe acts as a constant speed on both sides of its time.
  const RetimeCurve one = RetimeCurve::keyframed({Keyframe(5, 4)}, 0);
  EXPECT_DOUBLE_EQ(one.sourceTime(2), 8);
  EXPECT_DOUBLE_EQ(one.speed(9), 4);

  // Integral and speed agree on a curve with several keyframes (midpoint sums of the speed).
  const RetimeCurve wavy =
      RetimeCurve::keyframed({Keyframe(3, 0.5), Keyframe(0.5, 2), Keyframe(1.5, 6), Keyframe(2, 1)}, 0);
  // Lies beyond the last keyframe at 3, so the held speed is part of the sum too.
  const double t = 3.7;
  double sum = 0;
  const int steps = 37000;
  // Steps are 0.0001 s and the keyframes fall on step edges. Speed is linear within a step, where
  // a midpoint sum is exact, so just rounding remains. The areas are 1 + 4 + 1.75 + 0.75 + 0.35 =
  // 7.85.
  for (int i = 0; i < steps; ++i) sum += wavy.speed((i + 0.5) * t / steps) * t / steps;
  EXPECT_NEAR(wavy.sourceTime(t), sum, 1e-5);
}

TEST(RetimeCurveTest, KeyframesSortStablyAndEqualTimesDoNotDivideByZero) {
  // Keyframes with equal times make a jump in speed and must keep the order given, since the first
  // ends the ramp before and the last starts the one after.
  const RetimeCurve curve = RetimeCurve::keyframed({Keyframe(2, 3), Keyframe(1, 1), Keyframe(2, 5), Keyframe(1, 2)}, 0);
  const auto& keys = std::get<RetimeCurve::Variable>(curve.mode).keyframes;
  ASSERT_EQ(keys.size(), 4);
  EXPECT_EQ(keys[0], Keyframe(1, 1));
  EXPECT_EQ(keys[1], Keyframe(1, 2));
  EXPECT_EQ(keys[2], Keyframe(2, 3));
  EXPECT_EQ(keys[3], Keyframe(2, 5));
  EXPECT_TRUE(std::isfinite(curve.sourceTime(1.5)));
  // Time 1 falls on a pair with no width between them, where plain interpolation would divide by
  // zero.
  EXPECT_TRUE(std::isfinite(curve.speed(1)));
  // Speed 1 up to the first pair gives 1, the ramp from 2 to 3 gives 2.5, and the last speed 5
  // held for a second gives 5.
  EXPECT_DOUBLE_EQ(curve.sourceTime(3), 1 + 2.5 + 5);

  EXPECT_EQ(RetimeCurve::constantSpeed(2, 1), RetimeCurve::constantSpeed(2, 1));
  // Both curves give the same source time everywhere, yet they are unequal: equality compares how
  // a curve is stored, not what it yields.
  EXPECT_NE(RetimeCurve::constantSpeed(2, 1), RetimeCurve::keyframed({Keyframe(0, 2)}, 1));
  EXPECT_NE(RetimeCurve::constantSpeed(2, 1), RetimeCurve::constantSpeed(2, 1.5));
}

TEST(RetimeCacheTest, HeaderRoundTripsAndRejectsOtherData) {
  const QByteArray header = RetimeCache::encodeHeader(1, 0x0123456789abcdefull, 7, 1700000000);
  ASSERT_EQ(header.size(), 28);
  EXPECT_EQ(header.left(4), QByteArray::fromHex("4e524f56"));
  // The 64-bit value is stored lowest byte first, whatever the machine's own byte order, so files
  // stay readable across machines.
  EXPECT_EQ(header.mid(8, 8), QByteArray::fromHex("efcdab8967452301"));
  EXPECT_FALSE(RetimeCache::decodeHeader(header).has_value());  // a header alone is no cache file

  // Four bytes after the header are enough for it to be accepted; their content is not part of the
  // decoded result.
  const QByteArray file = header + QByteArray(4, '\0');
  const auto decoded = RetimeCache::decodeHeader(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, (RetimeCache::Header{1, 0x0123456789abcdefull, 7, 1700000000}));
  QByteArray wrong = file;
  wrong[0] = 'X';
  EXPECT_FALSE(RetimeCache::decodeHeader(wrong).has_value());
}

TEST(RetimeCacheTest, FolderLocationAndCreation) {
  // An empty base falls back to the temporary folder. The returned root ends in a slash, so a file
  // name can be appended directly.
  EXPECT_TRUE(RetimeCache::rootPathIn(QString()).startsWith(QDir::tempPath()));
  EXPECT_TRUE(RetimeCache::rootPathIn(QString()).endsWith(QStringLiteral("RazoVadodo/RetimeCache/")));
  EXPECT_EQ(RetimeCache::rootPathIn(QStringLiteral("/c")), QStringLiteral("/c/RazoVadodo/RetimeCache/"));
  EXPECT_TRUE(RetimeCache::defaultRootPath().endsWith(QStringLiteral("RazoVadodo/RetimeCache/")));

  test::TempDir dir;
  const QString target = dir.path(QStringLiteral("a/b/RetimeCache"));
  // Missing parents a and b are created as well, and the path comes back as given. A second call
  // must also succeed, since callers need not check for the folder first.
  EXPECT_EQ(RetimeCache::ensureDirectory(target), target);
  EXPECT_EQ(RetimeCache::ensureDirectory(target), target);  // already there
  EXPECT_TRUE(QDir(target).exists());

  // A plain file stands where a parent folder is needed, so creation has to fail. The error text
  // is optional, as the calls above show.
  dir.write(QStringLiteral("blocked"), "file");
  QString error;
  EXPECT_FALSE(RetimeCache::ensureDirectory(dir.path(QStringLiteral("blocked/inner")), &error).has_value());
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace vorn
