// Drawing a layer tree of 64 small rounded, bordered, half-transparent layers into a 300 × 300 picture, with Qt's
// global pool idle and with long jobs holding every thread of it: the drawing never waits for that pool.

#include "platform/layers/Layer.h"
#include "platform/layers/LayerPainter.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorn {
namespace {

std::shared_ptr<Layer> manySmallLayers() {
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

QImage paint(Layer& root) {
  QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  LayerPainter::paint(painter, root, 0);
  return image;
}

// Argument: 1 = every thread of the global pool held by a long job while drawing.
void BM_PaintManySmallLayers(benchmark::State& state) {
  const std::shared_ptr<Layer> root = manySmallLayers();
  const bool busy = state.range(0) != 0;
  QThreadPool* pool = QThreadPool::globalInstance();
  QSemaphore started, release;
  const int jobs = busy ? pool->maxThreadCount() : 0;
  for (int i = 0; i < jobs; ++i) {
    pool->start([&] {
      started.release();
      release.acquire();
    });
  }
  started.acquire(jobs);
  for (auto _ : state) {
    QImage image = paint(*root);
    benchmark::DoNotOptimize(image);
  }
  release.release(jobs);
  pool->waitForDone();
}
BENCHMARK(BM_PaintManySmallLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorn
