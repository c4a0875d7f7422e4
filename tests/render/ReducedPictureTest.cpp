// A reduced preview tier averages the full tier's picture down: every output pixel is the premultiplied mean of
// the block it covers, blocks cut short at the right and bottom edges included, in each layout the decoder and
// the renderer hand over.

#include "render/frame/ReducedPicture.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace vorn {
namespace {

// The pattern is always painted in straight-alpha ARGB32 and converted last, so every layout
// starts from the same colours.
QImage patterned(QSize size, QImage::Format format, bool translucent) {
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      // The alpha varies from pixel to pixel and wraps at 256: 0 at (0, 0), 53 at (1, 0), 9 at (5,
      // 0). Averaging straight colours instead of premultiplied ones would therefore give
      // different results.
      const int alpha = translucent ? (x * 53 + y * 31) % 256 : 255;
      image.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 7 + y * 71) % 256, (x * y * 13) % 256, alpha));
    }
  }
  return image.convertToFormat(format);
}

TEST(ReducedPictureTest, EachPixelIsThePremultipliedMeanOfItsBlock) {
  // Only the first case divides evenly; the others leave partial blocks at an edge. The layouts
  // without an alpha channel are painted opaque.
  const struct {
    QSize size;
    int factor;
    QImage::Format format;
    bool translucent;
  } cases[] = {
      {{8, 6}, 2, QImage::Format_RGBX8888, false},
      {{7, 5}, 2, QImage::Format_RGBA8888, true},
      {{9, 7}, 4, QImage::Format_RGBA8888, true},
      {{9, 7}, 4, QImage::Format_ARGB32_Premultiplied, true},
      {{10, 7}, 3, QImage::Format_RGBA8888_Premultiplied, true},
      {{5, 9}, 2, QImage::Format_RGBA64, true},
      {{6, 6}, 4, QImage::Format_Grayscale8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " by " << c.factor << " format "
                                    << int(c.format));
    const QImage source = patterned(c.size, c.format, c.translucent);
    const QImage reduced = ReducedPicture::averaged(source, c.factor);
    // The size rounds up, so leftover pixels get a block of their own: 9 × 7 by 4 gives 3 × 2.
    // Stopping here on a mismatch also keeps the loops below from meeting an empty block and
    // dividing by a zero count.
    ASSERT_EQ(reduced.size(), QSize((c.size.width() + c.factor - 1) / c.factor,
                                    (c.size.height() + c.factor - 1) / c.factor));
    // Both pictures go to one premultiplied 64-bit layout, so a single pixel type reads every case
    // and a plain sum already weighs colour by alpha.
    const QImage expectedFrom = source.convertToFormat(QImage::Format_RGBA64_Premultiplied);
    const QImage got = reduced.convertToFormat(QImage::Format_RGBA64_Premultiplied);
    for (int oy = 0; oy < got.height(); ++oy) {
      for (int ox = 0; ox < got.width(); ++ox) {
        double sums[4] = {0, 0, 0, 0};
        int count = 0;
        // The bounds stop at the picture's edge. For 9 × 7 by 4, the block at (2, 1) covers x 8
        // and y 4 to 6, so its mean is over 3 pixels, not 16.
        for (int y = oy * c.factor; y < std::min(c.size.height(), (oy + 1) * c.factor); ++y) {
          for (int x = ox * c.factor; x < std::min(c.size.width(), (ox + 1) * c.factor); ++x) {
            const QRgba64 p = reinterpret_cast<const QRgba64*>(expectedFrom.constScanLine(y))[x];
            sums[0] += p.red8();
            sums[1] += p.green8();
            sums[2] += p.blue8();
            sums[3] += p.alpha8();
            ++count;
          }
        }
        const QRgba64 g = reinterpret_cast<const QRgba64*>(got.constScanLine(oy))[ox];
        const int actual[4] = {g.red8(), g.green8(), g.blue8(), g.alpha8()};
        for (int k = 0; k < 4; ++k) {
          // Eight-bit premultiplication and a quarter made as two halvings each round once more.
          ASSERT_LE(std::abs(actual[k] - sums[k] / count), 2.0) << "pixel " << ox << "," << oy << " channel " << k;
        }
      }
    }
  }
}

TEST(ReducedPictureTest, AFactorOfOneOrLessKeepsThePicture) {
  const QImage source = patterned({5, 4}, QImage::Format_RGBA8888, true);
  EXPECT_EQ(ReducedPicture::averaged(source, 1), source);
  // Zero must return the source too, never reach a division by the factor.
  EXPECT_EQ(ReducedPicture::averaged(source, 0), source);
  // A null picture stays null even with a factor that would reduce it.
  EXPECT_TRUE(ReducedPicture::averaged(QImage(), 2).isNull());
}

}  // namespace
}  // namespace vorn
