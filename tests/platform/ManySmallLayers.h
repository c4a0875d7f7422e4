#pragma once

#include "platform/layers/Layer.h"
#include "platform/layers/LayerPainter.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <memory>

// The layer tree the painter's test and its benchmark (bench_platform) draw. Header only: the benchmark includes it
// without linking the test support.
namespace vorn::test {

// Many small rounded, bordered, half-transparent layers at fractional places: fills of more than a hundred
// spans each, which Qt's raster engine would hand to its global pool.
inline std::shared_ptr<Layer> manySmallLayers() {
  auto root = std::make_shared<Layer>();
  root->setAnchorPoint(QPointF(0, 0));
  root->setBounds(QRectF(0, 0, 300, 300));
  root->setBackgroundColor(Qt::white);
  for (int i = 0; i < 64; ++i) {
    auto card = std::make_shared<Layer>();
    card->setFrame(QRectF(3.3 + (i % 8) * 36.7, 2.6 + (i / 8) * 36.1, 33.4, 33.7));
    card->setCornerRadius(6);
    card->setBackgroundColor(QColor::fromHsv(i * 5, 200, 220, 200));
    card->setBorderWidth(1.5);
    card->setBorderColor(QColor(20, 20, 20, 160));
    root->addSublayer(card);
  }
  return root;
}

// The tree drawn into a 300 × 300 picture.
inline QImage paintManySmallLayers(Layer& root) {
  QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  LayerPainter::paint(painter, root, 0);
  return image;
}

}  // namespace vorn::test
