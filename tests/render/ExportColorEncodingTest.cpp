#include "render/color/ExportColorEncoding.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

test::Rgba encoded(ExportColorSpace space, test::Rgba colour) {
  const Image result = ExportColorEncoding::render(test::flatImage(2, 2, colour), space);
  return test::straightPixel(test::renderPixels(result, ImageRect{0, 0, 2, 2}), 1, 1);
}

TEST(ExportColorEncodingTest, SdrSpacesKeepThePictureAndP3TakesItsColoursToP3Primaries) {
  const Image image = test::flatImage(2, 2, {1, 0, 0, 1});
  EXPECT_TRUE(ExportColorEncoding::render(image, ExportColorSpace::sRGB).isSameRecipe(image));
  EXPECT_TRUE(ExportColorEncoding::render(image, ExportColorSpace::rec709).isSameRecipe(image));
  EXPECT_TRUE(ExportColorEncoding::encodeHDR(image, ExportColorSpace::displayP3).isSameRecipe(image));

  // sRGB red as Display P3 code values; greys stay grey, and alpha is kept.
  const test::Rgba red = encoded(ExportColorSpace::displayP3, {1, 0, 0, 1});
  EXPECT_NEAR(red[0], 0.9175, 2e-3);
  EXPECT_NEAR(red[1], 0.2003, 2e-3);
  EXPECT_NEAR(red[2], 0.1386, 2e-3);
  const test::Rgba grey = encoded(ExportColorSpace::displayP3, {0.5, 0.5, 0.5, 0.5});
  EXPECT_NEAR(grey[0], 0.5, 2e-3);
  EXPECT_NEAR(grey[1], 0.5, 2e-3);
  EXPECT_NEAR(grey[2], 0.5, 2e-3);
  EXPECT_NEAR(grey[3], 0.5, 1e-6);
}

TEST(ExportColorEncodingTest, HdrSpacesPlaceSdrWhiteAtTheReferenceLevel) {
  struct Case {
    ExportColorSpace space;
    test::Rgba in;
    double level;
  };
  const Case cases[] = {
      {ExportColorSpace::rec2020PQ, {1, 1, 1, 1}, 0.58069},  // 203 cd/m²
      {ExportColorSpace::rec2020PQ, {0, 0, 0, 1}, 7.3e-7},   // the PQ curve's black
      {ExportColorSpace::rec2020HLG, {1, 1, 1, 1}, 0.75},
      {ExportColorSpace::rec2020HLG, {0, 0, 0, 1}, 0.0},
      // Mid grey is linearised first: 0.5 is about 21 % light, 43.4 cd/m², which the HLG display shows at that light
      // (1000 cd/m² times the scene light to the power 1.2: the signal's scene light is 0.0733, not 0.0567).
      {ExportColorSpace::rec2020HLG, {0.5, 0.5, 0.5, 1}, 0.46902},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.space));
    const test::Rgba out = encoded(c.space, c.in);
    EXPECT_NEAR(out[0], c.level, 1e-3);
    EXPECT_NEAR(out[1], c.level, 1e-3);
    EXPECT_NEAR(out[2], c.level, 1e-3);
    EXPECT_EQ(out[3], c.in[3]);
  }
  // BT.709 red lies inside BT.2020: less red, some green and blue once re-expressed.
  const test::Rgba red = encoded(ExportColorSpace::rec2020PQ, {1, 0, 0, 1});
  EXPECT_GT(red[0], red[1]);
  EXPECT_GT(red[1], red[2]);
  EXPECT_GT(red[2], 0.1);
}

TEST(ExportColorEncodingTest, SrgbCurvesInvertEachOther) {
  for (float v : {0.0f, 0.002f, 0.04045f, 0.2f, 0.5f, 0.99f, 1.0f}) {
    EXPECT_NEAR(ExportColorEncoding::linearToSrgb(ExportColorEncoding::srgbToLinear(v)), v, 2e-4) << v;
  }
  EXPECT_NEAR(ExportColorEncoding::srgbToLinear(0.5f), 0.21404, 1e-4);
  EXPECT_EQ(ExportColorEncoding::srgbToLinear(-1.0f), 0.0f);
  EXPECT_NEAR(ExportColorEncoding::srgbToLinear(2.0f), 1.0f, 1e-6);
}

}  // namespace
}  // namespace vorn
