// One 1080p frame of a deep export on its way to the encoder: the compositor's float pixels packed to premultiplied
// RGBA64 (ImageContext's conversion of a frame), then written to the 10-bit 4:2:0 planes of the track (the export's
// video converter), against the road the frames took before: swscale from RGBA64 to 16-bit 4:2:0 with its accurate
// rounding, the samples then taken to 10 bits. The machine may be shared: compare CPU time over repetitions, e.g.
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.

#include "platform/image/PixelLoops.h"
#include "render/export/PlanarYCbCr.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace vorn {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Smooth colours with detail everywhere, opaque, as a graded movie's frame.
std::vector<float> floatFrame() {
  std::vector<float> pixels(std::size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float* p = &pixels[(std::size_t(y) * kWidth + x) * 4];
      p[0] = 0.5f + 0.5f * std::sin(x * 0.013f + y * 0.007f);
      p[1] = 0.5f + 0.5f * std::sin(x * 0.005f - y * 0.011f);
      p[2] = 0.5f + 0.5f * std::cos(x * 0.009f + y * 0.003f);
      p[3] = 1.0f;
    }
  }
  return pixels;
}

struct Planes {
  std::vector<std::uint16_t> luma = std::vector<std::uint16_t>(std::size_t(kWidth) * kHeight);
  std::vector<std::uint16_t> cb = std::vector<std::uint16_t>(std::size_t(kWidth / 2) * (kHeight / 2));
  std::vector<std::uint16_t> cr = std::vector<std::uint16_t>(cb.size());
};

void packedToPlanes(benchmark::State& state) {
  const std::vector<float> frame = floatFrame();
  std::vector<std::uint16_t> packed(frame.size());
  Planes planes;
  PlanarYCbCr coding;
  coding.kr = 0.2627;
  coding.kb = 0.0593;
  const PlanarYCbCr::Planes out{planes.luma.data(), kWidth, planes.cb.data(), planes.cr.data(), kWidth / 2};
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      pixelloops::packRgba64(&frame[std::size_t(y) * kWidth * 4], kWidth, &packed[std::size_t(y) * kWidth * 4]);
    }
    coding.write(packed.data(), std::ptrdiff_t(kWidth) * 4, kWidth, kHeight, true, out);
    benchmark::DoNotOptimize(planes.luma.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(packedToPlanes)->Unit(benchmark::kMillisecond);

void packedThroughSwscale(benchmark::State& state) {
  const std::vector<float> frame = floatFrame();
  std::vector<std::uint16_t> packed(frame.size());
  Planes planes;
  SwsContext* scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGBA64LE, kWidth, kHeight, AV_PIX_FMT_YUV420P16LE,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  sws_setColorspaceDetails(scale, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_BT2020), 0, 0,
                           1 << 16, 1 << 16);
  std::uint8_t* destinations[4] = {reinterpret_cast<std::uint8_t*>(planes.luma.data()),
                                   reinterpret_cast<std::uint8_t*>(planes.cb.data()),
                                   reinterpret_cast<std::uint8_t*>(planes.cr.data()), nullptr};
  const int strides[4] = {kWidth * 2, kWidth, kWidth, 0};
  for (auto _ : state) {
    // The pack as it was: each pixel's channels clamped and scaled one at a time.
    for (std::size_t i = 0; i < frame.size(); i += 4) {
      const float a = frame[i + 3] > 0 ? (frame[i + 3] < 1 ? frame[i + 3] : 1.0f) : 0.0f;
      for (std::size_t c = 0; c < 3; ++c) {
        const float v = frame[i + c] > 0 ? (frame[i + c] < a ? frame[i + c] : a) : 0.0f;
        packed[i + c] = std::uint16_t(int(v * 65535.0f + 0.5f));
      }
      packed[i + 3] = std::uint16_t(int(a * 65535.0f + 0.5f));
    }
    const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(packed.data())};
    const int sourceStride[1] = {kWidth * 8};
    sws_scale(scale, source, sourceStride, 0, kHeight, destinations, strides);
    for (std::vector<std::uint16_t>* plane : {&planes.luma, &planes.cb, &planes.cr}) {
      pixelloops::scaleSamples16(plane->data(), plane->size(), 4.0f / 257, 0.5f);
    }
    benchmark::DoNotOptimize(planes.luma.data());
  }
  sws_freeContext(scale);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(packedThroughSwscale)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
