// Drawing a layer tree of 64 small rounded, bordered, half-transparent layers into a 300 × 300 picture, with Qt's
// global pool idle and with long jobs holding every thread of it: the drawing never waits for that pool.

#include "platform/ManySmallLayers.h"
#include "platform/layers/Layer.h"

#include <QImage>
#include <QSemaphore>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorn {
namespace {

// Argument: 1 = every thread of the global pool held by a long job while drawing.
void BM_PaintManySmallLayers(benchmark::State& state) {
  const std::shared_ptr<Layer> root = test::manySmallLayers();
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
    QImage image = test::paintManySmallLayers(*root);
    benchmark::DoNotOptimize(image);
  }
  release.release(jobs);
  pool->waitForDone();
}
BENCHMARK(BM_PaintManySmallLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorn
