/*
 * Checks the look previews drawn from a source picture: the size they come out at, the built-in
 * picture that stands in for a null source, and how finished previews are cached. The cache is
 * static state shared by the tests, so entries from one may still be there when the next starts.
 * It goes by look name and source key, not by the pixels handed in.
 */
#include "render/export/LUTLookPreview.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

QImage solid(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(120, 90, 60));
  return image;
}

TEST(LUTLookPreviewTest, SizesAndTheReferencePicture) {
  // 1920 × 1080 is divided by 6 with its shape kept, while 200 × 100 is small enough to stay as it
  // is.
  EXPECT_EQ(LUTLookPreview::render(QStringLiteral("Warm Shift"), solid(1920, 1080)).size(), QSize(320, 180));
  EXPECT_EQ(LUTLookPreview::render(QStringLiteral("Warm Shift"), solid(200, 100)).size(), QSize(200, 100));
  EXPECT_EQ(LUTLookPreview::render(QStringLiteral("Warm Shift"), QImage()).size(), QSize(132, 74));
  const QImage reference = LUTLookPreview::image(QStringLiteral("Rich Print"), QImage(), QStringLiteral("reference"));
  EXPECT_EQ(reference.size(), QSize(264, 148));
  // Sky at the top, earth at the bottom.
  const QImage picture = LUTLookPreview::referenceImage();
  EXPECT_GT(picture.pixelColor(5, 2).blueF(), picture.pixelColor(5, 145).blueF());
  // "None" gives the source back, scaled only.
  const QImage none = LUTLookPreview::render(QStringLiteral("None"), solid(10, 10));
  EXPECT_EQ(none.pixelColor(3, 3), QColor(120, 90, 60));
}

TEST(LUTLookPreviewTest, CacheHoldsOneSourceAtATime) {
  const QImage first = LUTLookPreview::image(QStringLiteral("Cool Print"), solid(40, 20), QStringLiteral("clip-a"));
  EXPECT_EQ(LUTLookPreview::cachedCount(), 1);
  // Same key: served from the cache, even with another picture handed in.
  EXPECT_EQ(LUTLookPreview::image(QStringLiteral("Cool Print"), solid(80, 20), QStringLiteral("clip-a")).size(),
            first.size());
  LUTLookPreview::image(QStringLiteral("Clean Print"), solid(40, 20), QStringLiteral("clip-a"));
  EXPECT_EQ(LUTLookPreview::cachedCount(), 2);
  LUTLookPreview::image(QStringLiteral("Cool Print"), solid(80, 20), QStringLiteral("clip-b"));
  EXPECT_EQ(LUTLookPreview::cachedCount(), 1);
  // The clip-b request dropped the clip-a entries, so this one is drawn anew; a surviving entry
  // would answer 40 × 20.
  EXPECT_EQ(LUTLookPreview::image(QStringLiteral("Cool Print"), solid(80, 20), QStringLiteral("clip-a")).size(),
            QSize(80, 20));
}

}  // namespace
}  // namespace vorn
