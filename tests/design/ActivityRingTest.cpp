/*
 * Renders the progress ring into an image and reads colours along its stroke to see how far the
 * arc reaches, and compares the value it reports to accessibility with the same input. A further
 * test follows the spinning state through show, option changes and hide. The last one looks for
 * the small pip beside the ring, using the same drawing and colour helpers.
 */
#include "design/controls/ActivityRing.h"
#include "design/tokens/Palette.h"

#include <QAccessible>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::VornFoundation::Surface {
namespace {

// Four device pixels per point keep samples on the thin stroke away from its smoothed edges.
// Passing only DrawChildren leaves out the window background, so whatever the ring does not paint
// stays transparent.
QImage drawRing(ActivityRing& ring) {
  QImage image(ring.size() * 4, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(4);
  image.fill(Qt::transparent);
  ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The colour on the ring's stroke at a clock angle (0 at twelve, clockwise, in degrees).
QColor onRing(const QImage& image, const ActivityRingOptions& options, double degrees) {
  // The radius runs along the middle of the stroke: a diameter of 40 and a line of 4 give 18, so
  // 90 degrees lands at (38, 20) in points, or device pixel (152, 80).
  const double radius = (options.diameter - options.lineWidth) / 2;
  const double radians = degrees * M_PI / 180.0;
  const double x = options.diameter / 2 + radius * std::sin(radians);
  const double y = options.diameter / 2 - radius * std::cos(radians);
  return image.pixelColor(int(x * 4), int(y * 4));
}

// The alpha bound matters as much as the colour: a translucent pixel with a similar red must not
// pass as arc.
bool isArc(const QColor& c) { return std::abs(c.redF() - Palette::textSecondary().redF()) < 0.03 && c.alphaF() > 0.9; }

TEST(ActivityRing, DeterminateArcGrowsClockwiseFromTwelve) {
  const struct {
    double value;
    double drawnTo;  // degrees
    const char* reads;
  } cases[] = {
      {-0.5, 0, "0 percent"},     {std::nan(""), 0, "0 percent"}, {0.0, 0, "0 percent"},
      {0.426, 153, "42 percent"}, {0.25, 90, "25 percent"},       {1.7, 360, "100 percent"},
  };
  for (const auto& c : cases) {
    const ActivityRingOptions options{c.value, false, 40, 4, false};
    ActivityRing ring(options);
    EXPECT_EQ(ring.size(), QSize(40, 40));
    const QImage image = drawRing(ring);
    // Samples run from 20 to 320 degrees. Those within 8 degrees of the arc's end are left
    // unchecked, as the edge may fall on either side. For 0.426 the end is near 153, so 20 to 140
    // must be arc and 170 onwards must not.
    for (double degrees = 20; degrees < 350; degrees += 30) {
      const bool drawn = degrees < c.drawnTo - 8;
      const bool undrawn = degrees > c.drawnTo + 8;
      if (drawn) {
        EXPECT_TRUE(isArc(onRing(image, options, degrees))) << c.value << " at " << degrees;
      }
      if (undrawn) {
        EXPECT_FALSE(isArc(onRing(image, options, degrees))) << c.value << " at " << degrees;
      }
    }
    EXPECT_GT(onRing(image, options, 200).alphaF(), 0.1) << "the track is always drawn";
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&ring);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Progress"));
    // The spoken percentage is cut down, not rounded: 0.426 reads as 42.
    EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromLatin1(c.reads));
  }
}

TEST(ActivityRing, SpinsWhileShownAndIndeterminate) {
  ActivityRing ring({0.3, true, 14, 1.5, false});
  EXPECT_EQ(ring.accessibilityValue(), QStringLiteral("In progress"));
  // Being indeterminate is not enough to spin; the ring must also be shown.
  EXPECT_FALSE(ring.isSpinning());
  ring.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ring));
  EXPECT_TRUE(ring.isSpinning()) << "a ring made indeterminate spins as soon as it is shown";
  ring.setOptions({0.5, false, 14, 1.5, false});
  EXPECT_FALSE(ring.isSpinning());
  EXPECT_EQ(ring.accessibilityValue(), QStringLiteral("50 percent"));
  ring.setOptions({0.5, true, 14, 1.5, false});
  EXPECT_TRUE(ring.isSpinning());
  ring.hide();
  EXPECT_FALSE(ring.isSpinning());
}

// A value of 0 draws no arc, so arc colour at the sampled point can come only from the pip. With a
// diameter of 40 the offset is 12.8, which puts the sample at device pixel (28, 28).
TEST(ActivityRing, PipSitsAtTenThirtyOnlyWhenAsked) {
  for (bool pip : {false, true}) {
    const ActivityRingOptions options{0.0, false, 40, 4, pip};
    ActivityRing ring(options);
    const QImage image = drawRing(ring);
    // The pip's centre: 0.32 of the diameter up and left of the ring's centre.
    const QColor centre = image.pixelColor(int((20 - 12.8) * 4), int((20 - 12.8) * 4));
    EXPECT_EQ(isArc(centre), pip);
    EXPECT_EQ(ring.size(), QSize(40, 40));
  }
}

}  // namespace
}  // namespace vorn::VornFoundation::Surface
