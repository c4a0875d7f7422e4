#include "design/foundation/ShapeRasterCache.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vorn::VornFoundation {
namespace {

// A picture below the shape: opaque, half transparent, or nothing, so the compositing meets every kind of pixel.
QImage shapeBackdrop(QSize pixels, double ratio, int kind) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  if (kind == 0) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient wash(0, 0, pixels.width() / ratio, pixels.height() / ratio);
  wash.setColorAt(0, QColor(30, 120, 200, kind == 1 ? 255 : 110));
  wash.setColorAt(1, QColor(220, 90, 40, kind == 1 ? 255 : 60));
  QPainterPath face;
  face.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels) / ratio).adjusted(0.3, 0.3, -0.3, -0.3), 9, 9);
  painter.fillPath(face, wash);
  return image;
}

struct ShapeCase {
  const char* name;
  double ratio;
  QPointF offset;
  std::function<void(QPainter&)> draw;
  QBrush gradient = QBrush();  // the fill's gradient, told to the key
};

// Drawn through the cache three times (in place, then stored, then from the stored pixels), each shape gives
// exactly the pixels of drawing it in place, whatever lies below and wherever it lies on the device.
TEST(ShapeRasterCacheTest, StoredShapeComposesToThePixelsOfDrawingInPlace) {
  const QColor outline(240, 240, 255, 140);
  QLinearGradient washGradient(60, 6, 60, 76);
  washGradient.setColorAt(0, QColor(40, 44, 52));
  washGradient.setColorAt(1, QColor(30, 32, 38, 200));
  const QBrush wash(washGradient);
  const QList<ShapeCase> cases = {
      {"outline",
       1,
       {0, 0},
       [&](QPainter& p) {
         p.setBrush(Qt::NoBrush);
         p.setPen(QPen(outline, 1.5));
         p.drawRoundedRect(QRectF(0.75, 0.75, 118.5, 78.5), 7.25, 7.25);
       }},
      {"outline at ratio 2",
       2,
       {0, 0},
       [&](QPainter& p) {
         p.setBrush(Qt::NoBrush);
         p.setPen(QPen(outline, 1));
         p.drawRoundedRect(QRectF(0.5, 0.5, 119, 79), 6.5, 6.5);
       }},
      {"fill moved by a fraction",
       2,
       {3.25, 1.75},
       [&](QPainter& p) {
         QPainterPath path;
         path.addRoundedRect(QRectF(4, 6, 90, 30), 15, 15);
         p.fillPath(path, QColor(255, 255, 255, 200));
       }},
      {"gradient fill far from the origin",
       2,
       {3, 47},
       [&](QPainter& p) {
         QPainterPath path;
         path.addRoundedRect(QRectF(4, 6, 110, 70), 5, 5);
         p.fillPath(path, wash);
       },
       wash},
      {"thin line",
       1,
       {0.5, 0},
       [&](QPainter& p) {
         p.setPen(QPen(QColor(200, 200, 200, 60), 0.5));
         p.drawLine(QPointF(30, 0), QPointF(30, 80));
       }},
      {"ellipse",
       2,
       {1, 1},
       [&](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(10, 130, 255));
         p.drawEllipse(QPointF(50.3, 40.2), 8, 8);
       }},
      // Stored trimmed to the pixels it covers, far inside its box.
      {"curve whose box is mostly empty",
       1,
       {0.4, 0.7},
       [&](QPainter& p) {
         QPainterPath curve(QPointF(20, 70));
         curve.quadTo(QPointF(110, 75), QPointF(100, 10));
         p.strokePath(curve, QPen(QColor(170, 120, 255, 230), 1.8, Qt::SolidLine, Qt::RoundCap));
       }},
      {"shape that covers nothing",
       1,
       {0, 0},
       [&](QPainter& p) {
         QPainterPath path;
         path.addRoundedRect(QRectF(4, 6, 90, 30), 15, 15);
         p.fillPath(path, QColor(255, 255, 255, 0));
       }},
  };
  for (const ShapeCase& shape : cases) {
    for (int backdrop : {0, 1, 2}) {
      SCOPED_TRACE(std::string(shape.name) + " over backdrop " + std::to_string(backdrop));
      const QSize pixels(QSizeF(120 * shape.ratio, 80 * shape.ratio).toSize());
      QImage direct = shapeBackdrop(pixels, shape.ratio, backdrop);
      {
        QPainter painter(&direct);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(shape.offset);
        shape.draw(painter);
      }
      ShapeRasterCache cache;
      for (int pass = 0; pass < 3; ++pass) {
        QImage cached = shapeBackdrop(pixels, shape.ratio, backdrop);
        {
          QPainter painter(&cached);
          painter.setRenderHint(QPainter::Antialiasing);
          painter.translate(shape.offset);
          ShapeRasterCache::Key key{1};
          if (shape.gradient.style() != Qt::NoBrush) key << shape.gradient;
          cache.paint(painter, QRectF(0, 0, 120, 80), key, shape.draw);
        }
        EXPECT_EQ(cache.size(), pass == 0 ? 0 : 1);
        EXPECT_TRUE(cached == direct) << "pass " << pass;
      }
    }
  }
}

// A hairline pen goes to Qt's cosmetic stroker, which may blend a pixel twice: it is drawn in place each time.
TEST(ShapeRasterCacheTest, HairlinesAreDrawnInPlace) {
  const QSize pixels(120, 80);
  const auto outline = [](QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(240, 240, 255, 140), 0.75));
    p.drawRoundedRect(QRectF(0.375, 0.375, 119.25, 79.25), 7.625, 7.625);
  };
  QImage direct = shapeBackdrop(pixels, 1, 1);
  {
    QPainter painter(&direct);
    painter.setRenderHint(QPainter::Antialiasing);
    outline(painter);
  }
  ShapeRasterCache cache;
  int draws = 0;
  for (int pass = 0; pass < 3; ++pass) {
    QImage cached = shapeBackdrop(pixels, 1, 1);
    QPainter painter(&cached);
    painter.setRenderHint(QPainter::Antialiasing);
    cache.paint(painter, QRectF(0, 0, 120, 80), {1}, [&](QPainter& p) {
      ++draws;
      outline(p);
    });
    painter.end();
    EXPECT_TRUE(cached == direct) << "pass " << pass;
  }
  // In place, once more to learn it is a hairline, then in place on each paint.
  EXPECT_EQ(draws, 4);
}

// A single straight hairline has no joins, so it is stored and still composes to the pixels drawn in place.
TEST(ShapeRasterCacheTest, StraightHairlinesAreStoredAndComposeExactly) {
  const QList<std::pair<double, QLineF>> lines = {{1, QLineF(30, 0, 30, 80)},
                                                  {2, QLineF(0, 20.25, 120, 20.25)},
                                                  {1, QLineF(3.3, 5.1, 110.7, 71.9)},
                                                  {2, QLineF(100.2, 3, 12.8, 77.5)}};
  for (const auto& [ratio, line] : lines) {
    for (int backdrop : {0, 1, 2}) {
      SCOPED_TRACE(QStringLiteral("line %1,%2 %3,%4 at ratio %5 over backdrop %6")
                       .arg(line.x1())
                       .arg(line.y1())
                       .arg(line.x2())
                       .arg(line.y2())
                       .arg(ratio)
                       .arg(backdrop)
                       .toStdString());
      const QPen pen(QColor(200, 210, 220, 90), 0.5);
      const QSize pixels(QSizeF(120 * ratio, 80 * ratio).toSize());
      QImage direct = shapeBackdrop(pixels, ratio, backdrop);
      {
        QPainter painter(&direct);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.drawLine(line);
      }
      ShapeRasterCache cache;
      for (int pass = 0; pass < 3; ++pass) {
        QImage cached = shapeBackdrop(pixels, ratio, backdrop);
        {
          QPainter painter(&cached);
          painter.setRenderHint(QPainter::Antialiasing);
          cache.paintLine(painter, line, pen);
        }
        EXPECT_EQ(cache.size(), pass == 0 ? 0 : 1);
        EXPECT_TRUE(cached == direct) << "pass " << pass;
      }
    }
  }
}

// A clip, an opacity or a rotation would not compose exactly: the shape is drawn in place and nothing is stored.
TEST(ShapeRasterCacheTest, PaintsInPlaceWhereStoredPixelsWouldNotMatch) {
  const QList<std::pair<const char*, std::function<void(QPainter&)>>> setups = {
      {"clip", [](QPainter& p) { p.setClipRect(QRectF(10, 10, 50, 50)); }},
      {"opacity", [](QPainter& p) { p.setOpacity(0.5); }},
      {"rotation", [](QPainter& p) { p.rotate(10); }},
      {"composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
  };
  for (const auto& [name, setup] : setups) {
    SCOPED_TRACE(name);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    setup(painter);
    ShapeRasterCache cache;
    bool drew = false;
    cache.paint(painter, QRectF(0, 0, 100, 100), {1}, [&](QPainter& p) {
      drew = true;
      p.fillRect(QRectF(20, 20, 30, 30), Qt::red);
    });
    painter.end();
    EXPECT_TRUE(drew);
    EXPECT_EQ(cache.size(), 0);
    EXPECT_NE(image.pixel(30, 30), 0u);
  }
  // Stores are the main thread's: a worker painting its own image draws in place.
  ShapeRasterCache cache;
  int draws = 0;
  std::thread worker([&] {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int i = 0; i < 3; ++i) {
      cache.paint(painter, QRectF(0, 0, 100, 100), {1}, [&](QPainter& p) {
        ++draws;
        p.fillRect(QRectF(20, 20, 30, 30), Qt::red);
      });
    }
  });
  worker.join();
  EXPECT_EQ(draws, 3);
  EXPECT_EQ(cache.size(), 0);
}

// A widget that paints what it is given.
class ShapePaintingWidget final : public QWidget {
 public:
  ShapePaintingWidget(QWidget* parent, std::function<void(QPainter&)> paint)
      : QWidget(parent), m_paint(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter);
  }

 private:
  std::function<void(QPainter&)> m_paint;
};

// A child widget's painter carries the child's offset in the window: its stored shape is composited there, to the
// pixels of drawing it in place, instead of being drawn again.
TEST(ShapeRasterCacheTest, ChildWidgetsCompositeTheirStoredShapes) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    ShapeRasterCache cache;
    bool cached = false;
    int draws = 0;
    const auto shape = [&](QPainter& p) {
      ++draws;
      QPainterPath path;
      path.addRoundedRect(QRectF(2, 2, 56, 36), 6, 6);
      p.fillPath(path, QColor(20, 140, 230, 180));
    };
    QWidget window;
    window.resize(120, 80);
    auto* child = new ShapePaintingWidget(&window, [&](QPainter& p) {
      if (cached) {
        cache.paint(p, QRectF(0, 0, 60, 40), {1}, shape);
      } else {
        shape(p);
      }
    });
    child->setGeometry(17, 11, 60, 40);
    const auto rendered = [&] {
      QImage image = shapeBackdrop(QSize(120 * ratio, 80 * ratio), ratio, 2);
      window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      return image;
    };
    const QImage direct = rendered();
    cached = true;
    draws = 0;
    for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(rendered() == direct) << "pass " << pass;
    // In place, then stored, then composited.
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(cache.size(), 1);
  }
}

// A shape is stored on its second paint and drawn from the store after; a changed input is another shape, and
// the least recently used goes past the capacity.
TEST(ShapeRasterCacheTest, KeysSeparateShapesAndCapacityDropsTheOldest) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ShapeRasterCache cache(2);
  int draws = 0;
  const auto paintKey = [&](const ShapeRasterCache::Key& key) {
    cache.paint(painter, QRectF(0, 0, 40, 40), key, [&](QPainter& p) {
      ++draws;
      p.fillRect(QRectF(1, 1, 5, 5), Qt::blue);
    });
  };
  const ShapeRasterCache::Key red = ShapeRasterCache::Key{1} << QColor(255, 0, 0);
  for (int i = 0; i < 4; ++i) paintKey(red);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(cache.size(), 1);
  // Colours apart only in their low bits stay apart.
  const ShapeRasterCache::Key nearlyRed = ShapeRasterCache::Key{1} << QColor::fromRgba64(65535, 0, 1);
  for (int i = 0; i < 3; ++i) paintKey(nearlyRed);
  EXPECT_EQ(draws, 4);
  EXPECT_EQ(cache.size(), 2);
  for (int i = 0; i < 2; ++i) paintKey(ShapeRasterCache::Key{2});
  EXPECT_EQ(cache.size(), 2);
  draws = 0;
  paintKey(red);
  paintKey(red);
  paintKey(red);
  EXPECT_EQ(draws, 2);
  // A brush the key cannot describe never matches.
  draws = 0;
  for (int i = 0; i < 3; ++i) paintKey(ShapeRasterCache::Key{3} << QBrush(Qt::red, Qt::Dense4Pattern));
  EXPECT_EQ(draws, 3);
}

}  // namespace
}  // namespace vorn::VornFoundation
