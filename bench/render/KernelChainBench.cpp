// One 1080p layer through the kernels of a typical clip, rendered on two threads: colour adjust,
// transform and opacity; and chroma key followed by a blur.
#include "platform/image/ImageContext.h"
#include "render/kernels/VideoModifierKernelRegistry.h"

#include <QImage>

#include <ctime>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

// Draws one synthetic frame through two modifier chains and times only the drawing. The source
// frame and its chain are built once, before the benchmark loop starts, so their cost stays out of
// the figures. Each iteration then renders the same finished image into a new QImage.
constexpr int kWidth = 1920, kHeight = 1080;

// With greenScreen, a disc of radius 300 around the frame's centre keeps the gradient and the rest
// is flat (40, 200, 50), the colour the chroma key benchmark passes as its key; change both
// together.
Image sourceFrame(bool greenScreen) {
  QImage image(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < kHeight; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const bool subject = greenScreen && (x - 960) * (x - 960) + (y - 540) * (y - 540) < 300 * 300;
      // The products are divided as integers and stay below 255: x = 1919 gives 254, so nothing
      // wraps in the uchar.
      line[4 * x] = uchar(greenScreen && !subject ? 40 : (x * 255) / kWidth);
      line[4 * x + 1] = uchar(greenScreen && !subject ? 200 : (y * 255) / kHeight);
      line[4 * x + 2] = uchar(greenScreen && !subject ? 50 : ((x + y) * 255) / (kWidth + kHeight));
      // At full alpha, premultiplied and straight colours are equal, so the values above need no
      // scaling.
      line[4 * x + 3] = 255;
    }
  }
  return Image::fromQImage(image);
}

Modifier modifier(const char* kind, std::initializer_list<std::pair<const char*, ModifierValue>> values) {
  Modifier m{QUuid::createUuid(), QString::fromLatin1(kind), true, {}};
  for (const auto& [key, value] : values) m.parameters.setValue(QString::fromLatin1(key), value);
  return m;
}

Image applyAll(const Image& image, const QList<Modifier>& modifiers) {
  VideoModifierKernelContext context;
  context.image = image;
  context.time = MediaTime::fromSeconds(1);
  context.renderSize = QSizeF(kWidth, kHeight);
  context.clipDuration = 10;
  // Each modifier reads the image the one before it returned, so list order is chain order; an
  // empty list returns the source unchanged.
  for (const Modifier& m : modifiers) context.image = VideoModifierKernelRegistry::apply(m, context);
  return context.image;
}

double processCpuMilliseconds() {
  timespec now{};
  // This clock sums the CPU time of all the process's threads, so only the difference between two
  // readings is useful.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time depends on how busy the machine is; "cpu_ms_per_2_cores" (all threads' CPU time per
// frame, halved) is what two otherwise idle cores would take.
void runChain(benchmark::State& state, const Image& image) {
  const ImageContext context(2);
  const ImageRect frame{0, 0, kWidth, kHeight};
  // Read after the context is constructed, to leave its setup out of the count.
  const double start = processCpuMilliseconds();
  for (auto _ : state) {
    QImage out = context.createQImage(image, frame);
    benchmark::DoNotOptimize(out.constBits());
  }
  // For example, 3000 ms of CPU time over 100 iterations is 30 ms a frame, reported as 15.
  state.counters["cpu_ms_per_2_cores"] = (processCpuMilliseconds() - start) / double(state.iterations()) / 2;
}

void BM_ColorAdjustTransformOpacity1080p(benchmark::State& state) {
  auto d = [](double v) { return ModifierValue::makeDouble(v); };
  const Image image = applyAll(
      sourceFrame(false),
      {
          modifier("image.brightnessContrast", {{"brightness", d(0.05)},
                                                {"contrast", d(1.2)},
                                                {"saturation", d(0.2)},
                                                {"hue", d(8)},
                                                {"temperature", d(25)},
                                                {"shadows", d(10)},
                                                {"midtones", d(-5)}}),
          modifier("transform.2d", {{"scaleX", d(1.1)}, {"scaleY", d(1.1)}, {"rotation", d(3)}, {"offsetX", d(0.02)}}),
          modifier("video.opacity", {{"opacity", d(0.8)}}),
      });
  runChain(state, image);
}
// Wall time sets the iteration count here; the default, the calling thread's CPU time, would miss
// work done on other threads.
BENCHMARK(BM_ColorAdjustTransformOpacity1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChromaKeyBlur1080p(benchmark::State& state) {
  auto d = [](double v) { return ModifierValue::makeDouble(v); };
  const Image image =
      applyAll(sourceFrame(true),
               {
                   modifier("filter.chromaKey",
                            {{"keyColor", ModifierValue::makeColor({40 / 255.0, 200 / 255.0, 50 / 255.0, 1})}}),
                   modifier("filter.blur", {{"radius", d(5)}}),
               });
  runChain(state, image);
}
BENCHMARK(BM_ChromaKeyBlur1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorn
