/*
 * Checks how a rectangle of a given aspect ratio is placed, centred and as large as possible,
 * inside another rectangle. The two entry points differ on negative sides: fittedRect returns such
 * input unchanged, while fit first reads it as the same area with positive sides.
 */
#include "modifiers/visual/CropRotateGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

// For 16:9 in a unit square the height is 1 / (16/9) = 0.5625 and the top margin (1 - 0.5625) / 2
// = 0.21875. Unusable ratios and empty rectangles come back as given.
TEST(CropRotateGeometryTest, FittedRectIsTheLargestCentredRectangleOfTheRatio) {
  const struct {
    const char* name;
    double aspect;
    QRectF in;
    QRectF out;
  } cases[] = {
      {"wide in square keeps the width", 16.0 / 9.0, {0, 0, 1, 1}, {0, 0.21875, 1, 0.5625}},
      {"square in wide keeps the height", 1, {0, 0.21875, 1, 0.5625}, {0.21875, 0.21875, 0.5625, 0.5625}},
      {"equal ratio is unchanged", 2, {10, 20, 40, 20}, {10, 20, 40, 20}},
      {"tall in offset rectangle", 0.5, {2, 2, 4, 4}, {3, 2, 2, 4}},
      {"zero ratio", 0, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"negative ratio", -1, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"not a number", std::nan(""), {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"empty width", 1, {0.5, 0, 0, 1}, {0.5, 0, 0, 1}},
      {"negative height", 1, {0, 0, 1, -1}, {0, 0, 1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRectF fitted = CropRotateGeometry::fittedRect(c.aspect, c.in);
    EXPECT_NEAR(fitted.x(), c.out.x(), 1e-12);
    EXPECT_NEAR(fitted.y(), c.out.y(), 1e-12);
    EXPECT_NEAR(fitted.width(), c.out.width(), 1e-12);
    EXPECT_NEAR(fitted.height(), c.out.height(), 1e-12);
  }
}

TEST(CropRotateGeometryTest, FitTakesTheSidesAsMagnitudes) {
  // A rectangle starting at x = 2 with width -2 covers 0 to 2, so the centred unit square starts
  // at 0.5.
  const struct {
    const char* name;
    QRectF in;
    QRectF out;
  } cases[] = {
      {"upright rectangle", {0, 0, 2, 1}, {0.5, 0, 1, 1}},
      {"negative width fits by its size", {2, 0, -2, 1}, {0.5, 0, 1, 1}},
      {"negative height fits by its size", {0, 1, 1, -2}, {0, -0.5, 1, 1}},
      {"zero width stays as it came", {0.5, 0, 0, 1}, {0.5, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CropRotateGeometry::fit(1, c.in), c.out);
  }
}

}  // namespace
}  // namespace vorn
