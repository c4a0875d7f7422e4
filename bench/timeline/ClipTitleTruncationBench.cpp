// Cutting a title of 300,000 characters to 120 points at 9-point type, keeping its start and its end: each step of
// the search measures the whole candidate, so the search has to start close to the answer.

#include "timeline/TimelineClipDrawing.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

void ensureTitleBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_timeline";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

void BM_MiddleTruncationOfAVeryLongTitle(benchmark::State& state) {
  ensureTitleBenchApplication();
  const QString title = QStringLiteral("Start") + QString(300000, QLatin1Char('x')) + QStringLiteral("End");
  for (auto _ : state) {
    QString cut = TimelineClipDrawing::middleTruncated(title, 120, 9);
    benchmark::DoNotOptimize(cut);
  }
}
BENCHMARK(BM_MiddleTruncationOfAVeryLongTitle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
