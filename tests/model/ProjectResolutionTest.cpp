/*
 * Checks how frame sizes are worked out, labelled, stored and read back. A preset and a tier give
 * a size; going the other way, a width and height give the nearest tier and the nearest preset,
 * each judged on its own. Texts kept in a project must match exactly, and a stored size beyond the
 * 8192 pixel limit is scaled down while a JsonReadRepairs collects a sentence about it.
 */
#include "model/ProjectResolution.h"
#include "model/SpatialConformMode.h"

#include "support/QtPrinters.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The tier sets the shorter side and the ratio the longer one: 21:9 at 1080 gives 1080 × 21 / 9 =
// 2520. A portrait preset swaps the two sides.
TEST(ProjectResolutionTest, PresetAndTierGiveTheTableOfSizes) {
  // Rows in preset order, columns in tier order: width, height.
  const std::int64_t expected[8][5][2] = {
      {{640, 360}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}},
      {{360, 640}, {720, 1280}, {1080, 1920}, {1440, 2560}, {2160, 3840}},
      {{360, 360}, {720, 720}, {1080, 1080}, {1440, 1440}, {2160, 2160}},
      {{480, 360}, {960, 720}, {1440, 1080}, {1920, 1440}, {2880, 2160}},
      {{360, 480}, {720, 960}, {1080, 1440}, {1440, 1920}, {2160, 2880}},
      {{450, 360}, {900, 720}, {1350, 1080}, {1800, 1440}, {2700, 2160}},
      {{360, 450}, {720, 900}, {1080, 1350}, {1440, 1800}, {2160, 2700}},
      {{840, 360}, {1680, 720}, {2520, 1080}, {3360, 1440}, {5040, 2160}},
  };
  // The loops run over the model's arrays, not over the table, so a new preset or tier needs its
  // own row or column in `expected`, at the same position.
  for (std::size_t p = 0; p < kAllAspectRatioPresets.size(); ++p) {
    for (std::size_t t = 0; t < kAllResolutionTiers.size(); ++t) {
      const ProjectResolution size = ProjectResolution::fromAspect(kAllAspectRatioPresets[p], kAllResolutionTiers[t]);
      EXPECT_EQ(size, (ProjectResolution{expected[p][t][0], expected[p][t][1]})) << "preset " << p << " tier " << t;
    }
  }
}

// Only the shorter side counts, so 1260 × 3000 is judged by 1260. That lies 180 from both 1080 and
// 1440 and goes to 1080; 1800 is 360 from both 1440 and 2160 and goes to 1440, while 1801 already
// tips to 2160.
TEST(ProjectResolutionTest, NearestTierPrefersTheLowerTierOnATie) {
  EXPECT_EQ(nearestResolutionTier(1920, 1080), ResolutionTier::p1080);
  EXPECT_EQ(nearestResolutionTier(1080, 1920), ResolutionTier::p1080);
  EXPECT_EQ(nearestResolutionTier(960, 540), ResolutionTier::p360);
  EXPECT_EQ(nearestResolutionTier(900, 1600), ResolutionTier::p720);
  EXPECT_EQ(nearestResolutionTier(1260, 3000), ResolutionTier::p1080);
  EXPECT_EQ(nearestResolutionTier(1800, 1800), ResolutionTier::p1440);
  EXPECT_EQ(nearestResolutionTier(1801, 5000), ResolutionTier::p2160);
  EXPECT_EQ(nearestResolutionTier(1366, 768), ResolutionTier::p720);
}

// The closest ratio wins: 1500 × 1000 is 1.5, nearer to 4:3 (1.33) than to 16:9 (1.78). The label
// is the reduced fraction, 1366:768 divided by 2 being 683:384. A zero width gives the landscape
// preset, and a zero side shows as 1 in the label.
TEST(ProjectResolutionTest, NearestPresetAndLabel) {
  EXPECT_EQ(nearestAspectRatioPreset(1920, 1080), AspectRatioPreset::landscape);
  EXPECT_EQ(nearestAspectRatioPreset(1080, 1920), AspectRatioPreset::portrait);
  EXPECT_EQ(nearestAspectRatioPreset(1440, 1080), AspectRatioPreset::classic);
  EXPECT_EQ(nearestAspectRatioPreset(1280, 1024), AspectRatioPreset::fiveFour);
  EXPECT_EQ(nearestAspectRatioPreset(1080, 1350), AspectRatioPreset::fourFive);
  EXPECT_EQ(nearestAspectRatioPreset(2560, 1080), AspectRatioPreset::cinematic);
  EXPECT_EQ(nearestAspectRatioPreset(1500, 1000), AspectRatioPreset::classic);
  EXPECT_EQ(nearestAspectRatioPreset(0, 500), AspectRatioPreset::landscape);
  EXPECT_EQ(nearestAspectRatioPreset(1366, 768), AspectRatioPreset::landscape);
  EXPECT_EQ(aspectRatioLabel(1920, 1080), "16:9");
  EXPECT_EQ(aspectRatioLabel(1366, 768), "683:384");
  EXPECT_EQ(aspectRatioLabel(0, 0), "1:1");
  EXPECT_EQ(aspectRatioLabel(7, 0), "7:1");
}

// Case and separators matter when a text is read. Square has no portrait form, so asking for one
// gives square again.
TEST(ProjectResolutionTest, StoredTextsAreExact) {
  EXPECT_EQ(toStoredText(ResolutionTier::p1440), "2K");
  EXPECT_EQ(toStoredText(ResolutionTier::p2160), "4K");
  EXPECT_EQ(resolutionTierFromStoredText(u"4K"), ResolutionTier::p2160);
  EXPECT_FALSE(resolutionTierFromStoredText(u"4k"));
  EXPECT_FALSE(resolutionTierFromStoredText(u"2160p"));
  EXPECT_EQ(aspectRatioPresetFromStoredText(u"21:9"), AspectRatioPreset::cinematic);
  EXPECT_FALSE(aspectRatioPresetFromStoredText(u"16/9"));
  EXPECT_EQ(spatialConformModeFromStoredText(u"stretch"), SpatialConformMode::stretch);
  EXPECT_FALSE(spatialConformModeFromStoredText(u"Fill"));
  EXPECT_TRUE(hasOrientation(RatioFamily::fiveFour));
  EXPECT_FALSE(hasOrientation(RatioFamily::cinematic));
  EXPECT_EQ(preset(RatioFamily::fourThree, true), AspectRatioPreset::portraitClassic);
  EXPECT_EQ(preset(RatioFamily::square, true), AspectRatioPreset::square);
}

// A stored frame size is read as it is within the largest side a frame can have; a larger one is fitted to it,
// keeping its shape, and the repair is told; a side of no pixels fails the read at its key.
TEST(ProjectResolutionTest, AStoredSizeLargerThanAFrameCanBeIsReadFittedAndTold) {
  struct Case {
    qint64 width;
    qint64 height;
    ProjectResolution read;
    QString repair;
  };
  // Both sides are scaled by the same factor: for 1080 × 19200 the width becomes 1080 × 8192 /
  // 19200 = 460.8, rounded to 461. For 1000000 × 1 the height would be about 0.008 and is held at
  // 1. An empty `repair` means that no sentence may be told.
  const Case cases[] = {
      {7681, 4321, {7681, 4321}, QString()},
      {8192, 8192, {8192, 8192}, QString()},
      {100000,
       100000,
       {8192, 8192},
       QStringLiteral("The project\u2019s frame size, 100000 \u00D7 100000, was larger than the 8192 pixels a side a "
                      "frame can have and is now 8192 \u00D7 8192.")},
      {1000000,
       1,
       {8192, 1},
       QStringLiteral("The project\u2019s frame size, 1000000 \u00D7 1, was larger than the 8192 pixels a side a "
                      "frame can have and is now 8192 \u00D7 1.")},
      {1080,
       19200,
       {461, 8192},
       QStringLiteral("The project\u2019s frame size, 1080 \u00D7 19200, was larger than the 8192 pixels a side a "
                      "frame can have and is now 461 \u00D7 8192.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    JsonReadRepairs repairs;
    const QJsonObject stored{{"width", double(c.width)}, {"height", double(c.height)}};
    EXPECT_EQ(decodeJson<ProjectResolution>(stored, &repairs), c.read);
    EXPECT_EQ(repairs.sentences(), c.repair.isEmpty() ? QStringList() : QStringList{c.repair});
  }
  EXPECT_THROW(decodeJson<ProjectResolution>(QJsonObject{{"width", 0}, {"height", 1080}}), JsonDecodingError);
}

}  // namespace
}  // namespace vorn
