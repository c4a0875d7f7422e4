// One frame of the caption style editor's live sample with an unchanged style (the word pictures come from the
// composer's cache), 240 × 64 points at two device pixels per point, next to its floor: the composer's frame alone,
// realised over the same crop.
// Run: bench_inspector --benchmark_filter=CaptionPreview
#include "inspector/modifiers/text/CaptionStylePreview.h"
#include "platform/image/ImageContext.h"
#include "render/caption/CaptionFrameComposer.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace vorn::inspector {
namespace {

void ensureCaptionBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_inspector";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

// Mid-word, so a line is always active and the effect is moving.
constexpr double kSampleTime = 0.85;

void BM_CaptionPreviewComposerFloor(benchmark::State& state) {
  ensureCaptionBenchApplication();
  const Clip clip = makeCaptionPreviewClip(CaptionStyleModifier::parameters(CaptionStyleModifier::Preset::boldPop),
                                           captionLivePreviewClipID());
  // The composer hands back a recipe; the floor realises the same cropped pixels the preview shows.
  const ImageContext context(1);
  const QRectF crop = *captionPreviewCropRect(clip);
  for (auto _ : state) {
    auto image = CaptionFrameComposer::captionImage(clip, kSampleTime, 480, 270);
    QImage pixels = context.createQImage(*image, {crop.x(), crop.y(), crop.width(), crop.height()});
    benchmark::DoNotOptimize(pixels.constBits());
  }
}
BENCHMARK(BM_CaptionPreviewComposerFloor)->Unit(benchmark::kMillisecond);

void BM_CaptionPreviewLiveFrame(benchmark::State& state) {
  ensureCaptionBenchApplication();
  CaptionStyleLivePreview preview(CaptionStyleModifier::parameters(CaptionStyleModifier::Preset::boldPop));
  preview.setClock([] { return kSampleTime; });
  preview.resize(240, 64);
  QImage image(480, 128, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  for (auto _ : state) {
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_CaptionPreviewLiveFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn::inspector
