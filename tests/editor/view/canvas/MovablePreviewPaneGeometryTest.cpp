/*
 * Checks the arithmetic that sizes and places the floating preview pane inside its host. A
 * geometry value holds the host's size, the insets and the pane's measurements, and its methods
 * derive the large preset, a resize, a clamped offset and the final rectangle. Offsets are
 * relative to an anchor at the top trailing corner, 12 in from the edges, so moves towards the
 * leading side are negative. The pane's height is the content's height at its aspect ratio plus a
 * fixed chrome height, which is why both are passed to the sizing calls.
 */
#include "editor/view/canvas/MovablePreviewPaneGeometry.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using Geometry = MovablePreviewPaneGeometry;
constexpr double kWide = 16.0 / 9.0;

Geometry previewHostOf(double width, double height, double trailing = 0, double bottom = 0) {
  Geometry geometry;
  geometry.host = QSizeF(width, height);
  geometry.trailingInset = trailing;
  geometry.bottomInset = bottom;
  return geometry;
}

// Worked through for the first case: 1000 less two margins of 12 is 976, and 976 × 9/16 + 36 is
// 585. A 1600 host would leave 1576, but the width stops at 1180, giving 663.75 + 36 = 699.75. A
// trailing inset is taken off the width first: 1000 - 300 - 24 = 676.
TEST(MovablePreviewPaneGeometryTest, TheLargePresetTakesTheLargestPaneTheHostAffords) {
  struct Case {
    const char* name;
    Geometry host;
    double chrome;
    double width;
    double height;
  };
  const Case cases[] = {
      {"1000 × 700, composition", previewHostOf(1000, 700), 36, 976, 585},
      {"1600 × 1000, composition", previewHostOf(1600, 1000), 36, 1180, 699.75},
      {"1600 × 1000, video card", previewHostOf(1600, 1000), 82, 1180, 745.75},
      {"trailing inset 300", previewHostOf(1000, 700, 300), 36, 676, 416.25},
      {"400 × 300", previewHostOf(400, 300), 36, 376, 247.5},
      {"negative bottom inset counts as 0", previewHostOf(1000, 700, 0, -80), 36, 976, 585},
  };
  for (const Case& c : cases) {
    const auto size = c.host.largePreset(kWide, c.chrome);
    EXPECT_DOUBLE_EQ(size.width, c.width) << c.name;
    EXPECT_DOUBLE_EQ(size.height, c.height) << c.name;
  }
}

TEST(MovablePreviewPaneGeometryTest, AResizeFollowsTheAxisThatChangesTheWidthMore) {
  // A composition pane of 320 × 216 sized by its content: the session keeps 216 as its floor.
  const Geometry host = previewHostOf(1000, 700);
  const auto session = Geometry::beginResize({320, 216}, false, kWide, 36);
  EXPECT_EQ(session.minimumHeight, 216);
  struct Case {
    // Negative x widens the pane because the drag is on its leading side; positive y makes it
    // taller.
    QSizeF drag;
    double width;
    double height;
  };
  // By width, -100 gives 320 + 100 = 420 and 420 × 9/16 + 36 = 272.25. By height, 60 gives 276 and
  // (276 - 36) × 16/9 = 426.67. In the third case the height would add about 178 to the width and
  // the horizontal drag only 10, so the height decides. The last would shrink the pane below its
  // floor of 216, so it keeps its size.
  const Case cases[] = {
      {{-100, 0}, 420, 272.25},
      {{0, 60}, 426.66666666666669, 276},
      {{-10, 100}, 497.77777777777777, 316},
      {{50, 0}, 320, 216},
  };
  for (const Case& c : cases) {
    const auto size = host.resized(session, c.drag);
    EXPECT_NEAR(size.width, c.width, 1e-9) << c.drag.width() << ", " << c.drag.height();
    EXPECT_NEAR(size.height, c.height, 1e-9) << c.drag.width() << ", " << c.drag.height();
  }
  EXPECT_EQ(Geometry::beginResize({320, 216}, true, kWide, 36).minimumHeight, 240) << "an explicit height";
  // A pane sized by its content takes the smaller of 240 and its current height as its floor: 216
  // stays 216, and 300 becomes 240.
  EXPECT_EQ(Geometry::beginResize({500, 300}, false, kWide, 36).minimumHeight, 240);
}

TEST(MovablePreviewPaneGeometryTest, MovesStayBetweenTheAnchorAndTheMargins) {
  Geometry host = previewHostOf(1000, 700);
  host.paneWidth = 320;
  host.measuredHeight = 216;
  // The anchor's left edge is 1000 - 12 - 320 = 668, so reaching the leading margin at 12 takes
  // -656. Downwards the room is 700 - 216 - 24 = 460.
  EXPECT_EQ(host.clampedPosition({-2000, 2000}), QSizeF(-656, 460));
  EXPECT_EQ(host.clampedPosition({300, -300}), QSizeF(0, 0));
  EXPECT_EQ(host.clampedPosition({-100, 50}), QSizeF(-100, 50));
  EXPECT_EQ(host.paneRect({-656, 460}), QRectF(12, 472, 320, 216)) << "at the leading and bottom margins";
  EXPECT_EQ(host.paneRect({0, 0}), QRectF(668, 12, 320, 216)) << "the anchor";

  host.measuredHeight = 0;
  EXPECT_EQ(host.paneRect({0, 0}).height(), 263) << "unmeasured";

  Geometry narrow = previewHostOf(600, 700, 300);
  narrow.paneWidth = 320;
  // The room is 600 - 300 - 24 - 320, which is negative. It has to count as 0, or the clamp's
  // lower bound would lie above its upper one.
  EXPECT_EQ(narrow.clampedPosition({-50, 0}), QSizeF(0, 0)) << "no room to move sideways";
}

// A negative trailing inset must not carry the pane past the host's trailing edge, nor a large one past its
// leading edge while the pane fits in the host.
TEST(MovablePreviewPaneGeometryTest, InsetsNeverPushThePaneOutOfTheHost) {
  const QRectF hostRect(0, 0, 1000, 700);
  // Taken literally, an inset of 900 would put the pane's left edge at 1000 - 900 - 12 - 320 =
  // -232, and -300 would put its right edge at 1288. Both the anchor and the farthest drag are
  // tried for each inset.
  for (const double inset : {-300.0, -12.0, 0.0, 300.0, 900.0}) {
    Geometry host = previewHostOf(1000, 700, inset);
    host.paneWidth = 320;
    host.measuredHeight = 216;
    for (const QSizeF offset : {QSizeF(0, 0), QSizeF(-5000, 5000)}) {
      const QRectF pane = host.paneRect(host.clampedPosition(offset));
      EXPECT_TRUE(hostRect.contains(pane)) << "inset " << inset << " offset " << offset.width();
    }
    const auto large = host.largePreset(kWide, 36);
    EXPECT_LE(large.width, 976) << "inset " << inset;
  }
  Geometry host = previewHostOf(1000, 700, -300);
  host.paneWidth = 320;
  EXPECT_EQ(host.paneRect({0, 0}).right(), 988) << "the anchor stays 12 in from the host's edge";
}

TEST(MovablePreviewPaneGeometryTest, ContentShapeAndChrome) {
  // Its ratio equals kWide, so the rows that expect kWide show the fallback to the project's
  // shape. Only a number pair split by a multiplication sign with a space on each side gives the
  // card its own ratio, as in 1080 / 1920 = 0.5625.
  const ProjectResolution project{1920, 1080};
  CanvasCard card;
  card.kind = CardKind::video;
  struct Case {
    const char* name;
    CardKind kind;
    std::optional<QString> resolution;
    double ratio;
  };
  const Case cases[] = {
      {"portrait text", CardKind::video, QStringLiteral("1080 \u00D7 1920"), 0.5625},
      {"spaces and tabs around the numbers", CardKind::video, QStringLiteral(" \t1080 \u00D7 1920\t"), 0.5625},
      {"letter x does not split", CardKind::video, QStringLiteral("1920x1080"), kWide},
      {"no spaces around the sign", CardKind::video, QStringLiteral("1080\u00D71920"), kWide},
      {"three parts", CardKind::video, QStringLiteral("1 \u00D7 2 \u00D7 3"), kWide},
      {"not a number", CardKind::video, QStringLiteral("wide \u00D7 1080"), kWide},
      {"zero height", CardKind::video, QStringLiteral("1080 \u00D7 0"), kWide},
      {"no text", CardKind::image, std::nullopt, kWide},
      {"audio ignores its text", CardKind::audio, QStringLiteral("1080 \u00D7 1920"), kWide},
      {"music ignores its text", CardKind::music, QStringLiteral("1080 \u00D7 1920"), kWide},
  };
  for (const Case& c : cases) {
    card.kind = c.kind;
    card.metadata.resolution = c.resolution;
    EXPECT_DOUBLE_EQ(Geometry::contentAspectRatio(card, project), c.ratio) << c.name;
  }
  EXPECT_DOUBLE_EQ(Geometry::contentAspectRatio(std::nullopt, {1000, 1000}), 1);
  EXPECT_DOUBLE_EQ(Geometry::contentAspectRatio(std::nullopt, {1000, 0}), kWide) << "a project without a height";

  EXPECT_EQ(Geometry::chromeHeight(std::nullopt), 36);
  // Video, audio and music cards need 46 more than an image or a composition, which share 36.
  for (const auto& [kind, chrome] : {std::pair{CardKind::image, 36.0}, std::pair{CardKind::video, 82.0},
                                     std::pair{CardKind::audio, 82.0}, std::pair{CardKind::music, 82.0}}) {
    card.kind = kind;
    EXPECT_EQ(Geometry::chromeHeight(card), chrome);
  }
}

}  // namespace
}  // namespace vorn::test
