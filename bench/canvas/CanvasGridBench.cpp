// The cost of one frame of an empty canvas with its dot grid at 1920 × 1080, panning 7 points a frame
// and then zooming, next to its floor: a plain fill plus one tiled blit of a dot tile over the same
// area. Run: bench_canvas --benchmark_filter=CanvasGrid
#include "canvas/layers/CanvasAppearancePalette.h"
#include "canvas/layers/CanvasMetalGridLayer.h"
#include "platform/layers/LayerPainter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace vorn {
namespace {

constexpr QSize kFrame(1920, 1080);

// Pixmaps need a GUI application; the benchmark main makes none.
void ensureGuiApplication() {
  static int argc = 1;
  static char name[] = "bench_canvas";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit. A widget application, since the benchmarks of the
  // overlay and the board pointer run in the same process after these and need one.
  new QApplication(argc, argv);
}

struct EmptyCanvas {
  std::shared_ptr<Layer> root = std::make_shared<Layer>();
  std::shared_ptr<CanvasMetalGridLayer> grid = std::make_shared<CanvasMetalGridLayer>();
  QImage frame{kFrame, QImage::Format_ARGB32_Premultiplied};

  EmptyCanvas() {
    root->setAnchorPoint(QPointF(0, 0));
    root->setBounds(QRectF(QPointF(0, 0), QSizeF(kFrame)));
    root->setBackgroundColor(canvasBackgroundColor(CanvasAppearancePalette::studio));
    root->addSublayer(grid);
  }

  void draw(double zoom, const QPointF& offset) {
    grid->update(zoom, offset, QSizeF(kFrame), 1, CanvasAppearancePalette::studio, false, std::nullopt);
    QPainter painter(&frame);
    LayerPainter::paint(painter, *root, 0);
  }
};

void CanvasGridPanFrame(benchmark::State& state) {
  ensureGuiApplication();
  EmptyCanvas canvas;
  double x = 0;
  for (auto _ : state) {
    x += 7;
    canvas.draw(1, QPointF(x, x / 2));
    benchmark::DoNotOptimize(canvas.frame.constBits());
  }
}
BENCHMARK(CanvasGridPanFrame)->Unit(benchmark::kMillisecond);

void CanvasGridZoomFrame(benchmark::State& state) {
  ensureGuiApplication();
  EmptyCanvas canvas;
  double zoom = 0.3;
  double direction = 1.01;
  for (auto _ : state) {
    zoom *= direction;
    if (zoom > 2 || zoom < 0.3) direction = 1 / direction;
    canvas.draw(zoom, QPointF(960 - 960 * zoom, 540 - 540 * zoom));
    benchmark::DoNotOptimize(canvas.frame.constBits());
  }
}
BENCHMARK(CanvasGridZoomFrame)->Unit(benchmark::kMillisecond);

// The floor both frames are measured against.
void CanvasGridFloorFrame(benchmark::State& state) {
  ensureGuiApplication();
  QImage frame(kFrame, QImage::Format_ARGB32_Premultiplied);
  QImage tile(40, 40, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::transparent);
  {
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(237, 232, 224, 56));
    painter.drawEllipse(QPointF(20, 20), 1.15, 1.15);
  }
  const QPixmap dots = QPixmap::fromImage(tile);
  const QColor background = canvasBackgroundColor(CanvasAppearancePalette::studio);
  double x = 0;
  for (auto _ : state) {
    x += 7;
    frame.fill(background);
    QPainter painter(&frame);
    painter.drawTiledPixmap(QRectF(QPointF(0, 0), QSizeF(kFrame)), dots, QPointF(std::fmod(x, 40.0), 0));
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(CanvasGridFloorFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
