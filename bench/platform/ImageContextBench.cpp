// A 1080p frame through five per-pixel operations, which the context runs as one pass.
#include "platform/image/ImageContext.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace vorn {
namespace {

// Builds the recipe by chaining; each call works on the image returned by the one before, so the
// order is exposure, contrast, saturation, matrix, opacity. The steps mix premultiplied and
// unpremultiplied modes, so the single pass has to switch between the two forms on its way.
Image fiveOperations(const Image& source) {
  auto op = [](const char* name, PixelOperation::AlphaMode mode, auto body) {
    // The body is captured by value because the operation outlives this call of op. The loop moves
    // four floats at a time, one RGBA pixel.
    return PixelOperation{QString::fromLatin1(name), mode, [body](const PixelSpan& s) {
                            float* p = s.rgba;
                            for (int i = 0; i < s.count; ++i, p += 4) body(p);
                          }};
  };
  using Mode = PixelOperation::AlphaMode;
  return source
      .applyingPixelOperation(
          op("exposure", Mode::premultiplied, [](float* p) { p[0] *= 1.2f, p[1] *= 1.2f, p[2] *= 1.2f; }))
      .applyingPixelOperation(op("contrast", Mode::unpremultiplied,
                                 [](float* p) {
                                   // Scales the distance from middle grey: 0.7 becomes 0.72, and
                                   // 0.5 stays where it is.
                                   for (int c = 0; c < 3; ++c) p[c] = (p[c] - 0.5f) * 1.1f + 0.5f;
                                 }))
      .applyingPixelOperation(op("saturation", Mode::unpremultiplied,
                                 [](float* p) {
                                   // The weights add up to 1, so a grey pixel has its own value as
                                   // luma and the next line leaves it unchanged. Pure red has luma
                                   // 0.2126 and its red rises to about 1.236; nothing is clamped
                                   // here.
                                   const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
                                   for (int c = 0; c < 3; ++c) p[c] = luma + (p[c] - luma) * 1.3f;
                                 }))
      .applyingPixelOperation(op("matrix", Mode::unpremultiplied,
                                 [](float* p) {
                                   // Copied first because every row mixes the old values; writing
                                   // p[0] directly would feed the new red into the green row. Each
                                   // row adds up to 1, so greys stay grey.
                                   const float r = p[0], g = p[1], b = p[2];
                                   p[0] = 0.9f * r + 0.1f * g;
                                   p[1] = 0.05f * r + 0.9f * g + 0.05f * b;
                                   p[2] = 0.1f * g + 0.9f * b;
                                 }))
      .applyingPixelOperation(
          op("opacity", Mode::premultiplied, [](float* p) { p[0] *= 0.8f, p[1] *= 0.8f, p[2] *= 0.8f, p[3] *= 0.8f; }));
}

QImage testFrame() {
  QImage frame(1920, 1080, QImage::Format_RGBA8888);
  for (int y = 0; y < frame.height(); ++y) {
    uchar* line = frame.scanLine(y);
    for (int x = 0; x < frame.width(); ++x) {
      // The cast keeps the low eight bits, so the ramps repeat every 256 pixels: column 300 stores
      // 44.
      line[x * 4 + 0] = uchar(x);
      line[x * 4 + 1] = uchar(y);
      line[x * 4 + 2] = uchar(x + y);
      // Fully opaque, so premultiplied and plain colours are equal in the source; only the opacity
      // step makes them differ.
      line[x * 4 + 3] = 255;
    }
  }
  return frame;
}

// Argument: pool size (0 = the machine's default of up to 8 threads).
void BM_FivePixelOperations1080pToFloat(benchmark::State& state) {
  ImageContext context(int(state.range(0)));
  const Image recipe = fiveOperations(Image::fromQImage(testFrame()));
  ImageRenderStats stats;
  for (auto _ : state) {
    // Cleared for each render, so the counter after the loop tells the passes of one render and
    // not a total.
    stats = {};
    PixelBuffer pixels = context.render(recipe, recipe.extent(), &stats);
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["passes"] = stats.pixelPasses;
}
// MeasureProcessCPUTime adds up the CPU time of all threads, pool workers included, while
// UseRealTime bases the iterations on wall time. Comparing the two for both pool sizes shows what
// the threads gain.
BENCHMARK(BM_FivePixelOperations1080pToFloat)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FivePixelOperations1080pToQImage(benchmark::State& state) {
  ImageContext context;
  const Image recipe = fiveOperations(Image::fromQImage(testFrame()));
  for (auto _ : state) {
    // The same recipe, but ending in a QImage instead of a PixelBuffer.
    QImage image = context.createQImage(recipe, recipe.extent());
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_FivePixelOperations1080pToQImage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_RotateAndScale1080p(benchmark::State& state) {
  ImageContext context;
  const Image source = Image::fromQImage(testFrame());
  // The crop comes last and fixes the rendered area at 1920 by 1080, whatever extent the rotated
  // and scaled picture has.
  const Image recipe = source.transformed(AffineTransform::rotation(0.1))
                           .transformed(AffineTransform::scale(0.9, 0.9))
                           .cropped({0, 0, 1920, 1080});
  for (auto _ : state) {
    PixelBuffer pixels = context.render(recipe, recipe.extent());
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_RotateAndScale1080p)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace vorn
