// The gain and volume editors' waveform strips, 300 × 58 points at two device pixels per point, with 400 columns
// and both passes (faint unscaled bars behind the scaled ones), next to their floor: one fillRect per column.
// Run: bench_inspector --benchmark_filter=WaveformStrip
#include "inspector/modifiers/audio/ClipWaveform.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace vorn::inspector {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 58;
constexpr double kScale = 2.0;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_inspector";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

WaveformEnvelope benchEnvelope() {
  WaveformEnvelope envelope;
  for (int i = 0; i < 2000; ++i) {
    const float peak = static_cast<float>(0.2 + 0.7 * std::abs(std::sin(i * 0.05)));
    envelope.maxPeaks.append(peak);
    envelope.minPeaks.append(peak * 0.8f);
  }
  envelope.duration = 20;
  return envelope;
}

QImage canvas() {
  QImage image(int(kWidth * kScale), int(kHeight * kScale), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kScale);
  return image;
}

void stripFrame(benchmark::State& state, AudioWaveformStrip::Style style, double factor) {
  ensureApplication();
  AudioWaveformStrip strip(style);
  strip.resize(kWidth, kHeight);
  strip.setEnvelope(benchEnvelope());
  strip.setFactor(factor);
  QImage image = canvas();
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    strip.paint(painter, QSizeF(kWidth, kHeight));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_WaveformStripGain(benchmark::State& state) { stripFrame(state, AudioWaveformStrip::Style::gain, 2.0); }
void BM_WaveformStripVolume(benchmark::State& state) { stripFrame(state, AudioWaveformStrip::Style::volume, 0.5); }

// The floor: 400 columns, one fillRect each, into the same image.
void BM_WaveformStripFloor(benchmark::State& state) {
  ensureApplication();
  QImage image = canvas();
  const double barWidth = double(kWidth) / 400;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int i = 0; i < 400; ++i) {
      const double height = 10 + 30 * std::abs(std::sin(i * 0.05));
      painter.fillRect(QRectF(i * barWidth, (kHeight - height) / 2, barWidth, height), QColor(90, 138, 181, 230));
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The geometry alone (columns and bars, no painting), to tell computing from filling.
void BM_WaveformStripBarsOnly(benchmark::State& state) {
  AudioWaveformStrip strip(AudioWaveformStrip::Style::gain);
  strip.setEnvelope(benchEnvelope());
  strip.setFactor(2.0);
  for (auto _ : state) benchmark::DoNotOptimize(strip.bars(QSizeF(kWidth, kHeight)).size());
}

BENCHMARK(BM_WaveformStripFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveformStripGain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveformStripVolume)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveformStripBarsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn::inspector
