// Each render kernel on one 1080p frame of premultiplied float RGBA, next to the OpenCV call that
// gives the same picture: bilinear warps against warpAffine, Gaussian blurs against GaussianBlur.
// Our side includes handing the frame to the kernel and the output buffer to the caller (a float
// picture like this one is read where it lies; other layouts are converted as they are read);
// OpenCV works on a ready matrix into a ready one. The argument is the thread count of both sides.
// The machine may be shared: compare CPU time (process CPU time, "CPU" column) over repetitions,
// e.g. --benchmark_repetitions=5 --benchmark_report_aggregates_only=true. The "max_diff" counter
// is the largest difference of any channel between the two pictures, worked out once per case.
#include "platform/image/ImageContext.h"
#include "render/filters/BlurFilters.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vorn {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const ImageRect kFrame{0, 0, kWidth, kHeight};

// Premultiplied float pixels with detail everywhere and some translucency, rows bottom to top like
// our pixel buffers.
const cv::Mat& frameMat() {
  static const cv::Mat frame = [] {
    cv::Mat m(kHeight, kWidth, CV_32FC4);
    for (int y = 0; y < kHeight; ++y) {
      auto* p = m.ptr<float>(y);
      for (int x = 0; x < kWidth; ++x, p += 4) {
        const float a = (x / 64 + y / 64) % 3 == 0 ? 0.5f : 1.0f;
        p[0] = float((x * 7 + y * 3) % 256) / 255.0f * a;
        p[1] = float((x * 13 + y * 29) % 256) / 255.0f * a;
        p[2] = float((x ^ y) % 256) / 255.0f * a;
        p[3] = a;
      }
    }
    return m;
  }();
  return frame;
}

const Image& frameImage() {
  static const Image image = [] {
    const cv::Mat& m = frameMat();
    QImage q(kWidth, kHeight, QImage::Format_RGBA32FPx4_Premultiplied);
    // The QImage's first scan line is the top row.
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(q.scanLine(kHeight - 1 - y), m.ptr<float>(y), std::size_t(kWidth) * 4 * sizeof(float));
    return Image::fromQImage(q);
  }();
  return image;
}

double maxDifference(const PixelBuffer& ours, const cv::Mat& reference) {
  double worst = 0;
  for (int r = 0; r < kHeight; ++r) {
    const float* a = ours.row(r);
    const float* b = reference.ptr<float>(r);
    for (int i = 0; i < kWidth * 4; ++i) worst = std::max(worst, double(std::abs(a[i] - b[i])));
  }
  return worst;
}

// A transform about the frame's centre.
AffineTransform aboutCentre(const AffineTransform& t) {
  return AffineTransform::translation(-kWidth / 2.0, -kHeight / 2.0)
      .concatenating(t)
      .concatenating(AffineTransform::translation(kWidth / 2.0, kHeight / 2.0));
}

// The same transform for OpenCV, whose pixel centres sit at whole coordinates of the buffer.
cv::Mat openCvMatrix(const AffineTransform& t) {
  cv::Mat m(2, 3, CV_64F);
  m.at<double>(0, 0) = t.a;
  m.at<double>(0, 1) = t.c;
  m.at<double>(0, 2) = t.a * 0.5 + t.c * 0.5 + t.tx - 0.5;
  m.at<double>(1, 0) = t.b;
  m.at<double>(1, 1) = t.d;
  m.at<double>(1, 2) = t.b * 0.5 + t.d * 0.5 + t.ty - 0.5;
  return m;
}

enum class Warp { quarterTurn, doubleSize };

AffineTransform warpTransform(Warp warp) {
  return warp == Warp::quarterTurn ? aboutCentre(AffineTransform::rotation(std::numbers::pi / 2))
                                   : aboutCentre(AffineTransform::scale(2, 2));
}

Image ourWarp(Warp warp) { return frameImage().transformed(warpTransform(warp)).cropped(kFrame); }

void referenceWarp(Warp warp, cv::Mat& out) {
  cv::warpAffine(frameMat(), out, openCvMatrix(warpTransform(warp)), cv::Size(kWidth, kHeight), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

// The blur modifier's Gaussian: the edges repeated outwards, blurred, cut back to the frame.
Image ourGaussian(double radius) {
  return BlurFilters::gaussian(frameImage().clampedToExtent(), radius).cropped(kFrame);
}

void referenceGaussian(double radius, cv::Mat& out) {
  const int reach = std::max(1, int(std::ceil(3 * radius)));
  cv::GaussianBlur(frameMat(), out, cv::Size(2 * reach + 1, 2 * reach + 1), radius, radius, cv::BORDER_REPLICATE);
}

void runOurs(benchmark::State& state, const Image& recipe, const std::function<void(cv::Mat&)>& reference) {
  const ImageContext context(int(state.range(0)));
  {
    cv::setNumThreads(1);
    cv::Mat expected;
    reference(expected);
    state.counters["max_diff"] = maxDifference(context.render(recipe, kFrame), expected);
  }
  for (auto _ : state) {
    PixelBuffer pixels = context.render(recipe, kFrame);
    benchmark::DoNotOptimize(pixels.row(0));
  }
}

void runReference(benchmark::State& state, const std::function<void(cv::Mat&)>& reference) {
  cv::setNumThreads(int(state.range(0)));
  cv::Mat out(kHeight, kWidth, CV_32FC4);
  for (auto _ : state) {
    reference(out);
    benchmark::DoNotOptimize(out.data);
  }
  cv::setNumThreads(-1);
}

void BM_WarpQuarterTurn(benchmark::State& state) {
  runOurs(state, ourWarp(Warp::quarterTurn), [](cv::Mat& out) { referenceWarp(Warp::quarterTurn, out); });
}
void BM_WarpQuarterTurn_OpenCV(benchmark::State& state) {
  runReference(state, [](cv::Mat& out) { referenceWarp(Warp::quarterTurn, out); });
}
void BM_WarpDoubleSize(benchmark::State& state) {
  runOurs(state, ourWarp(Warp::doubleSize), [](cv::Mat& out) { referenceWarp(Warp::doubleSize, out); });
}
void BM_WarpDoubleSize_OpenCV(benchmark::State& state) {
  runReference(state, [](cv::Mat& out) { referenceWarp(Warp::doubleSize, out); });
}
void BM_GaussianBlur(benchmark::State& state) {
  const double radius = double(state.range(1));
  runOurs(state, ourGaussian(radius), [radius](cv::Mat& out) { referenceGaussian(radius, out); });
}
void BM_GaussianBlur_OpenCV(benchmark::State& state) {
  const double radius = double(state.range(1));
  runReference(state, [radius](cv::Mat& out) { referenceGaussian(radius, out); });
}

#define VORN_KERNEL_BENCH(name) \
  BENCHMARK(name)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
#define VORN_BLUR_BENCH(name)              \
  BENCHMARK(name)                          \
      ->ArgsProduct({{1, 4}, {2, 10, 50}}) \
      ->ArgNames({"threads", "radius"})    \
      ->Unit(benchmark::kMillisecond)      \
      ->MeasureProcessCPUTime()            \
      ->UseRealTime()

VORN_KERNEL_BENCH(BM_WarpQuarterTurn);
VORN_KERNEL_BENCH(BM_WarpQuarterTurn_OpenCV);
VORN_KERNEL_BENCH(BM_WarpDoubleSize);
VORN_KERNEL_BENCH(BM_WarpDoubleSize_OpenCV);
VORN_BLUR_BENCH(BM_GaussianBlur);
VORN_BLUR_BENCH(BM_GaussianBlur_OpenCV);

}  // namespace
}  // namespace vorn
