/*
 * Checks rectangle and matrix arithmetic with small figures worked out by hand. Floating-point
 * rectangles have two special values, null and infinite, which act as nothing and as the whole
 * plane under intersection and union. Neither has a form in whole pixels, so covering() hands back
 * an optional that is empty for both. Results that binary fractions hold exactly are compared with
 * equality, rotated and inverted ones within 1e-12.
 */
#include "platform/image/ImageRect.h"
#include "platform/image/PixelBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

TEST(ImageRectTest, InfiniteAndNullFollowTheirAlgebra) {
  const ImageRect r{1, 2, 3, 4};
  EXPECT_EQ(ImageRect::infinite().intersected(r), r);
  EXPECT_EQ(r.intersected(ImageRect::infinite()), r);
  EXPECT_TRUE(ImageRect::null().intersected(r).isNull());
  EXPECT_EQ(ImageRect::null().united(r), r);
  EXPECT_TRUE(ImageRect::infinite().united(r).isInfinite());
  EXPECT_TRUE(r.intersected({10, 10, 1, 1}).isNull());
  EXPECT_TRUE(ImageRect::null().isEmpty());
  EXPECT_FALSE(ImageRect::infinite().isEmpty());
  EXPECT_TRUE(ImageRect::infinite().applying(AffineTransform::scale(2, 2)).isInfinite());
  EXPECT_TRUE(ImageRect::null().applying(AffineTransform::translation(5, 5)).isNull());
}

TEST(ImageRectTest, IntersectionUnionIntegralAndNegativeSizes) {
  const ImageRect a{0, 0, 10, 10};
  // The overlap runs from 5 to 10 in x and 0 to 5 in y; the union spans 0 to 15 and -5 to 10.
  EXPECT_EQ(a.intersected({5, -5, 10, 10}), (ImageRect{5, 0, 5, 5}));
  EXPECT_EQ(a.united({5, -5, 10, 10}), (ImageRect{0, -5, 15, 15}));
  EXPECT_EQ((ImageRect{10, 10, -4, -2}).standardized(), (ImageRect{6, 8, 4, 2}));
  EXPECT_EQ((ImageRect{0.5, -0.25, 2, 1}).integral(), (ImageRect{0, -1, 3, 2}));
  // Touching edges leave an empty, not a null, intersection.
  EXPECT_TRUE(a.intersected({10, 0, 5, 5}).isEmpty());
}

TEST(ImageRectTest, ApplyingATransformGivesTheBoundingBox) {
  const ImageRect r{0, 0, 4, 2};
  const ImageRect turned = r.applying(AffineTransform::rotation(M_PI / 2));
  EXPECT_NEAR(turned.minX(), -2, 1e-12);
  EXPECT_NEAR(turned.maxX(), 0, 1e-12);
  EXPECT_NEAR(turned.minY(), 0, 1e-12);
  EXPECT_NEAR(turned.maxY(), 4, 1e-12);
  // The later translatedBy() acts first: the corner (0, 0) moves to (1, 1) and is then scaled to
  // (2, 3).
  EXPECT_EQ(r.applying(AffineTransform::scale(2, 3).translatedBy(1, 1)), (ImageRect{2, 3, 8, 6}));
}

TEST(ImageRectTest, AffineConcatenationAppliesLeftThenRight) {
  const AffineTransform t = AffineTransform::translation(1, 0).concatenating(AffineTransform::scale(2, 2));
  EXPECT_DOUBLE_EQ(t.mapX(1, 1), 4);
  EXPECT_DOUBLE_EQ(t.mapY(1, 1), 2);
  // The determinant is 1 * 5 - 2 * 3 = -1, so an inverse exists and the optional may be
  // dereferenced.
  const AffineTransform m{1, 2, 3, 5, 7, 11};
  const AffineTransform round = m.concatenating(*m.inverted());
  EXPECT_NEAR(round.a, 1, 1e-12);
  EXPECT_NEAR(round.b, 0, 1e-12);
  EXPECT_NEAR(round.tx, 0, 1e-12);
  EXPECT_NEAR(round.ty, 0, 1e-12);
  EXPECT_FALSE(AffineTransform::scale(0, 1).inverted().has_value());
}

TEST(PixelRectTest, CoveringAndCentres) {
  EXPECT_EQ(PixelRect::covering({0.5, 0.5, 1, 1}), (PixelRect{0, 0, 2, 2}));
  EXPECT_FALSE(PixelRect::covering(ImageRect::infinite()).has_value());
  EXPECT_FALSE(PixelRect::covering(ImageRect::null()).has_value());
  EXPECT_FALSE(PixelRect::covering({0, 0, 1e300, 1}).has_value());
  // Pixel centres at 0.5 and 1.5 lie inside [0.4, 1.6); 2.5 does not.
  EXPECT_EQ(PixelRect::centresInside({0.4, 0, 1.2, 1}, {0, 0, 4, 1}), (PixelRect{0, 0, 2, 1}));
  EXPECT_EQ(PixelRect::centresInside({0, 0, 10, 10}, {2, 2, 3, 3}), (PixelRect{2, 2, 3, 3}));
  // The span 0.6 to 1.4 falls between the centres 0.5 and 1.5, so no pixel is kept although the
  // rectangle has an area.
  EXPECT_TRUE(PixelRect::centresInside({0.6, 0, 0.8, 1}, {0, 0, 4, 1}).isEmpty());
}

}  // namespace
}  // namespace vorn
