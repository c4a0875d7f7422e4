// The frame engine's paused-frame road on a 1080p H.264 source of one layer: rendering a frame at
// each preview tier (decode, fit, composite and rasterise, every iteration a new source frame), a
// hit in the memory frame cache, and a hit in the disk frame cache at full tier (file read, LZ4,
// checksum). Run pinned to two cores (taskset -c 0,1) to compare with the goals of 40 / 20 / 12 ms
// per tier, 2 ms for a memory hit and 30 ms for a disk hit.
#include "render/frame/DiskFrameCache.h"
#include "render/frame/FrameRenderer.h"
#include "render/frame/PreviewFrameCache.h"

#include "mediasupport/TestClip.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kFps = 30;
// Two seconds of video, and more frames than pausedFrame's 40 iterations step through.
constexpr int kFrames = 60;

// Created on first use and removed when the process exits. The source clip and the disk cache both
// live in it.
QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// The clip is encoded by the first caller and reused by the later ones. OneLayer asks for it while
// it is being built, ahead of the timed loops, so encoding is not counted.
const QString& clipPath() {
  static const QString path = [] {
    const QString file = scratch().filePath(QStringLiteral("bench-1080p.mp4"));
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("libx264");
    desc.size = QSize(1920, 1080);
    desc.frameCount = kFrames;
    desc.framesPerSecond = kFps;
    desc.keyframeInterval = 30;
    desc.texture = true;
    const QString error = test::writeTestClip(file, desc);
    if (!error.isEmpty()) qFatal("cannot encode the benchmark clip: %s", qPrintable(error));
    return file;
  }();
  return path;
}

// A plan written out directly, with the index that resolves its layer: the layer carries the
// clip's id, sources.clips leads from there to the clip, and assetURLs from the clip's asset to
// the file. The ids are random, so both lookups depend on using the same clip object throughout.
struct OneLayer {
  FrameSourceIndex sources;
  RenderPlan plan;

  OneLayer() {
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.assetID = QUuid::createUuid();
    clip.duration = clip.sourceDuration = double(kFrames) / kFps;
    sources.clips.insert(clip.id, clip);
    sources.assetURLs.insert(clip.assetID, QUrl::fromLocalFile(clipPath()));
    plan.fps = kFps;
    plan.frameCount = kFrames;
    plan.renderSize = QSizeF(1920, 1080);
    plan.segments = {{{0, kFrames},
                      {RenderLayer(RenderLayerSource::media(QUuid::createUuid(), clip.id), clip,
                                   RenderGeometry::standard(), false, false)}}};
  }
};

// Turns the rendered Image into actual pixels. Without it the timings would end at the Image that
// render returns.
QImage rasterise(FrameRenderer& renderer, const Image& image, const QSizeF& size) {
  return renderer.context().createQImage(image, {0, 0, size.width(), size.height()},
                                         QImage::Format_ARGB32_Premultiplied);
}

void pausedFrame(benchmark::State& state) {
  // The argument is cast straight to the enum, so the registered 2, 1 and 0 follow the numeric
  // values of PreviewQuality.
  const PreviewQuality quality = PreviewQuality(state.range(0));
  const OneLayer layer;
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const QSizeF size = renderSizeAt(layer.plan.renderSize, quality);
  // Frame 0 is rendered untimed, which keeps the first use of the probes and the decoder out of
  // the result. The loop therefore starts at frame 1.
  benchmark::DoNotOptimize(rasterise(renderer, *renderer.render(layer.plan, 0, quality, layer.sources), size));
  std::int64_t frame = 1;
  for (auto _ : state) {
    // A new source frame every time: more distinct frames than the decoder keeps.
    const std::optional<Image> image = renderer.render(layer.plan, frame, quality, layer.sources);
    benchmark::DoNotOptimize(rasterise(renderer, *image, size));
    // Wraps from 59 to 0. With 40 iterations a run covers frames 1 to 40 and meets none twice;
    // raising the count past 60 would bring frames round again.
    frame = (frame + 1) % kFrames;
  }
  state.SetLabel(toString(quality).toStdString());
}
BENCHMARK(pausedFrame)
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void memoryHit(benchmark::State& state) {
  const OneLayer layer;
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  PreviewFrameCache memory(layer.plan.renderSize);
  memory.setCostLimitOverride(std::int64_t(1) << 30);
  const QSizeF size = layer.plan.renderSize;
  // Frame 5 is decoded and rasterised once, before timing. The cache receives the finished bitmap,
  // so a hit involves no decoding.
  const QImage bitmap = rasterise(renderer, *renderer.render(layer.plan, 5, PreviewQuality::full, layer.sources), size);
  const RenderFrameKey key{1, 5, PreviewQuality::full};
  memory.insert(Image::fromQImage(bitmap), key, std::nullopt);
  // Argument 0 times the lookup alone, 1 adds drawing the cached picture into a new bitmap.
  const bool withRaster = state.range(0) != 0;
  for (auto _ : state) {
    const std::optional<Image> image = memory.image(key);
    if (withRaster) benchmark::DoNotOptimize(rasterise(renderer, *image, size));
    benchmark::DoNotOptimize(image);
  }
  state.SetLabel(withRaster ? "lookup and raster" : "lookup");
}
BENCHMARK(memoryHit)->Arg(0)->Arg(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
    benchmark::kMillisecond);

void diskHitFull(benchmark::State& state) {
  const OneLayer layer;
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const QImage bitmap =
      rasterise(renderer, *renderer.render(layer.plan, 5, PreviewQuality::full, layer.sources), layer.plan.renderSize);
  // The repetitions share this directory, as scratch() outlives each run, and write the same key
  // again.
  DiskFrameCache disk(scratch().filePath(QStringLiteral("caches")), std::int64_t(1) << 30, std::int64_t(1) << 28);
  PersistableRenderFrameKey key;
  // Gives 64 characters. The write and the lookups use one key object, so they agree in every
  // field.
  key.segmentDigest = QStringLiteral("ab").repeated(32);
  key.frameIndex = 5;
  key.fps = kFps;
  key.quality = PreviewQuality::full;
  key.renderWidth = 1920;
  key.renderHeight = 1080;
  key.colorSpaceToken = QStringLiteral("m:1:3");
  disk.enqueueWrite(*DiskFrameRawImage::fromImage(bitmap, key.colorSpaceToken), key, false);
  // The write is only queued above. Without this wait the first lookup could come before the file
  // is there.
  disk.waitForBackgroundWork();
  for (auto _ : state) {
    const std::optional<QImage> image = disk.image(key);
    if (!image) {
      // A miss ends the run with an error, so the time of a failed lookup is not reported as a
      // hit.
      state.SkipWithError("no disk hit");
      return;
    }
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(diskHitFull)
    ->Iterations(30)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
