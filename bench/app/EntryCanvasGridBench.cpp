// One frame of the entry canvas's dot grid at 2560 × 1440 with the pointer in the middle, next to its
// floor: the same number of plain circles filled with one brush in one loop. The goal is at most 1.3
// times the floor and under 8 ms. Run: bench_app --benchmark_filter=EntryCanvasGrid
#include "app/shell/EntryCanvasShell.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr QSize kFrame(2560, 1440);

// Text and fonts need a GUI application; the benchmark main makes none.
void ensureEntryBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_app";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QGuiApplication(argc, argv);
}

EntryCanvasGrid benchGrid() {
  return {QColor::fromRgbF(0.929f, 0.910f, 0.878f, 0.12f), 2.2, QPointF(1280, 720), 1, {0, 0}};
}

void EntryCanvasGridFrame(benchmark::State& state) {
  ensureEntryBenchApplication();
  QImage frame(kFrame, QImage::Format_ARGB32_Premultiplied);
  const EntryCanvasGrid grid = benchGrid();
  for (auto _ : state) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    paintEntryCanvasGrid(painter, grid, QSizeF(kFrame));
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(EntryCanvasGridFrame)->Unit(benchmark::kMillisecond);

void EntryCanvasGridFloor(benchmark::State& state) {
  ensureEntryBenchApplication();
  QImage frame(kFrame, QImage::Format_ARGB32_Premultiplied);
  int dots = 0;
  forEachEntryCanvasDot(benchGrid(), QSizeF(kFrame), [&](QPointF, double) { ++dots; });
  const int columns = kFrame.width() / 30 + 3;
  for (auto _ : state) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(benchGrid().dotColor);
    for (int k = 0; k < dots; ++k) {
      painter.drawEllipse(QRectF((k % columns) * 30.0 - 30, (k / columns) * 30.0 - 30, 2.2, 2.2));
    }
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["dots"] = dots;
}
BENCHMARK(EntryCanvasGridFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
