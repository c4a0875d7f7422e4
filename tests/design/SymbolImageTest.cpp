#include "design/SymbolImage.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vorn {
namespace {

QImage drawSymbol(const QString& name, const QColor& color, qreal ratio, QRectF rect = QRectF(4, 4, 20, 20)) {
  QImage image(QSize(28, 28) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  EXPECT_TRUE(SymbolImage::draw(painter, name, rect, color));
  return image;
}

int inkedPixels(const QImage& image, const QColor& color) {
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) != 255) continue;
      EXPECT_EQ(QColor(pixel), color) << x << "," << y;
      ++inked;
    }
  }
  return inked;
}

// Glyphs are kept once drawn: a kept picture must be the one that would be drawn afresh, for each colour, size and
// pixel ratio, and never another colour's or size's.
TEST(SymbolImage, DrawingAgainGivesTheSamePictureForEachColourSizeAndRatio) {
  const QColor red(220, 40, 40), blue(40, 80, 220);
  for (const QString& name : {QStringLiteral("info.circle"), QStringLiteral("gobackward.5")}) {
    SCOPED_TRACE(name.toStdString());
    const QImage redFirst = drawSymbol(name, red, 1);
    const QImage blueFirst = drawSymbol(name, blue, 1);
    const QImage redRetina = drawSymbol(name, red, 2);
    EXPECT_EQ(drawSymbol(name, red, 1), redFirst);
    EXPECT_EQ(drawSymbol(name, blue, 1), blueFirst);
    EXPECT_EQ(drawSymbol(name, red, 2), redRetina);
    EXPECT_GT(inkedPixels(redFirst, red), 0);
    EXPECT_GT(inkedPixels(blueFirst, blue), 0);
    // Twice the pixels each way: drawn at the device's resolution, not a scaled-up copy of the 1x picture.
    EXPECT_GT(inkedPixels(redRetina, red), 3 * inkedPixels(redFirst, red));
    // The same box elsewhere is the same picture moved.
    const QImage moved = drawSymbol(name, red, 1, QRectF(8, 6, 20, 20));
    EXPECT_EQ(moved.copy(8, 6, 20, 20), redFirst.copy(4, 4, 20, 20));
  }
  QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  EXPECT_FALSE(SymbolImage::draw(painter, QStringLiteral("no.such.symbol"), QRectF(0, 0, 8, 8), red));
  EXPECT_FALSE(SymbolImage::draw(painter, QStringLiteral("info.circle"), QRectF(0, 0, 0, 8), red));
}

}  // namespace
}  // namespace vorn
