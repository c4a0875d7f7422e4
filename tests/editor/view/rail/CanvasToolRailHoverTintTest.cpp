/*
 * Checks how a pointer near a rail becomes a tint strength, a pull and a point inside the frame,
 * and how an accent colour is found for an item. The strength falls from 1 inside the frame to 0
 * at the reach, eased by smoothstep. The pull points from the frame's centre to the pointer and
 * scales with that strength, and the local point is the pointer held within the frame, or the
 * centre when inactive.
 */
#include "editor/view/rail/CanvasToolRailHoverTint.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <optional>

namespace vorn {
namespace {

constexpr double kTolerance = 1e-9;
// The centre is (22, 150) and the right edge lies at 44; the expected values below follow from
// these.
const QRectF kRailFrame(0, 0, 44, 300);

struct HoverTintCase {
  const char* name;
  std::optional<QPointF> pointer;
  bool active;
  double intensity;
  QSizeF pull;
  QSizeF sheenPull;
  QPointF localPoint;
};

TEST(CanvasToolRailHoverTint, ResolvesStrengthPullAndLocalPointAroundTheFrame) {
  // With a reach of 60, x = 74 is 30 past the edge: 1 - 30/60 = 0.5, which smoothstep leaves at
  // 0.5, so the pull is 0.5 * 5.5 = 2.75. The sheen pull is 0.42 of the pull, here 1.155. Very
  // close to the centre there is no usable direction, so the pull is zero at full strength.
  const HoverTintCase cases[] = {
      {"centre: no direction, no pull", QPointF(22, 150), true, 1, {0, 0}, {0, 0}, {22, 150}},
      {"inside near the top", QPointF(22, 10), true, 1, {0, -5.5}, {0, -2.31}, {22, 10}},
      {"30 outside: half strength", QPointF(74, 150), true, 0.5, {2.75, 0}, {1.155, 0}, {44, 150}},
      {"at the reach: active, no strength", QPointF(104, 150), true, 0, {0, 0}, {0, 0}, {44, 150}},
      {"past the reach", QPointF(105, 150), false, 0, {0, 0}, {0, 0}, {22, 150}},
      {"no pointer", std::nullopt, false, 0, {0, 0}, {0, 0}, {22, 150}},
      {"within the centre guard", QPointF(22.00005, 150), true, 1, {0, 0}, {0, 0}, {22.00005, 150}},
  };
  for (const HoverTintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = CanvasToolRailHoverTint::resolve(c.pointer, kRailFrame, 60, 5.5);
    EXPECT_EQ(result.isActive, c.active);
    EXPECT_NEAR(result.intensity, c.intensity, kTolerance);
    EXPECT_NEAR(result.pull.width(), c.pull.width(), kTolerance);
    EXPECT_NEAR(result.pull.height(), c.pull.height(), kTolerance);
    EXPECT_NEAR(result.sheenPull.width(), c.sheenPull.width(), kTolerance);
    EXPECT_NEAR(result.sheenPull.height(), c.sheenPull.height(), kTolerance);
    EXPECT_NEAR(result.localPoint.x(), c.localPoint.x(), kTolerance);
    EXPECT_NEAR(result.localPoint.y(), c.localPoint.y(), kTolerance);
  }
}

TEST(CanvasToolRailHoverTint, EasesWithSmoothstepAndMeasuresDistanceToTheNearestEdgeOrCorner) {
  // 15 outside the right edge of a frame at (100, 50): proximity 0.75.
  const QRectF frame(100, 50, 44, 300);
  const auto side = CanvasToolRailHoverTint::resolve(QPointF(159, 200), frame, 60, 5.5);
  EXPECT_NEAR(side.intensity, 0.75 * 0.75 * (3 - 1.5), kTolerance);
  // The local point counts from the frame's own corner: x is held at 144 - 100 = 44, y is 200 - 50
  // = 150.
  EXPECT_NEAR(side.localPoint.x(), 44, kTolerance);
  EXPECT_NEAR(side.localPoint.y(), 150, kTolerance);
  // Beyond a corner the distance is diagonal: 36 right and 48 above is 60 away, the very edge of the reach.
  const auto corner = CanvasToolRailHoverTint::resolve(QPointF(180, 2), frame, 60, 5.5);
  EXPECT_TRUE(corner.isActive);
  EXPECT_NEAR(corner.intensity, 0, kTolerance);
  EXPECT_NEAR(corner.localPoint.x(), 44, kTolerance);
  EXPECT_NEAR(corner.localPoint.y(), 0, kTolerance);
}

TEST(CanvasToolRailHoverTint, IsNeverActiveForAnEmptyFrameOrNoReach) {
  const struct {
    const char* name;
    QRectF frame;
    double extent;
  } cases[] = {
      {"zero width", QRectF(0, 0, 0, 300), 60}, {"zero height", QRectF(0, 0, 44, 0), 60}, {"zero frame", QRectF(), 60},
      {"zero extent", kRailFrame, 0},           {"negative extent", kRailFrame, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer lies inside kRailFrame, so in the last two rows the extent alone makes the
    // result inactive.
    const auto result = CanvasToolRailHoverTint::resolve(QPointF(22, 150), c.frame, c.extent, 5.5);
    EXPECT_FALSE(result.isActive);
    EXPECT_EQ(result.intensity, 0);
    EXPECT_EQ(result.pull, QSizeF(0, 0));
    // Still half the size for an empty frame: zero width gives (0, 150).
    EXPECT_EQ(result.localPoint, QPointF(c.frame.width() / 2, c.frame.height() / 2));
  }
}

TEST(CanvasToolRailHoverTint, LooksUpTheAccentOfTheFirstMatchingItem) {
  using Item = CanvasToolRailHoverTint::Item<QString, QColor>;
  // The id "b" occurs twice with different colours, so blue shows that the earlier item wins.
  const QList<Item> items{
      {QStringLiteral("a"), Qt::red}, {QStringLiteral("b"), Qt::blue}, {QStringLiteral("b"), Qt::green}};
  EXPECT_EQ(CanvasToolRailHoverTint::accentFor(items, std::optional<QString>(QStringLiteral("b"))), QColor(Qt::blue));
  EXPECT_EQ(CanvasToolRailHoverTint::accentFor(items, std::optional<QString>(QStringLiteral("c"))), std::nullopt);
  EXPECT_EQ(CanvasToolRailHoverTint::accentFor(items, std::optional<QString>()), std::nullopt);
}

}  // namespace
}  // namespace vorn
