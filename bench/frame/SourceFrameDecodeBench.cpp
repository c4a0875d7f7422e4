// Decoding a 1080p H.264 clip (keyframe every 30 frames) through the frame engine's source frame
// decoder: frames in order and at random, against `ffmpeg -threads 2 -f null` decoding the same file.
// Frames per second are the items per second of wall-clock time. The ffmpeg figure decodes only;
// ours also converts every frame to full-size RGBA.
#include "platform/media/VideoFrameReader.h"
#include "render/frame/AssetProbeCache.h"
#include "render/frame/SourceFrameDecoder.h"

#include "mediasupport/TestClip.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kFps = 30;
constexpr int kFrames = 150;

const QString& clipPath() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("bench-1080p-gop30.mp4"));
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

void ffmpegNull(benchmark::State& state) {
  const QString path = clipPath();
  for (auto _ : state) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-threads"), QStringLiteral("2"),
                  QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(ffmpegNull)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reader the decoder uses, with two threads like the ffmpeg run, then the decoder as the frame
// engine uses it (FFmpeg's own thread count), both over the whole clip in order.
void readerInOrderTwoThreads(benchmark::State& state) {
  for (auto _ : state) {
    auto reader = VideoFrameReader::open(clipPath(), VideoFrameReader::Options{2}).take();
    for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(reader->frame(RationalTime(i, kFps)));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(readerInOrderTwoThreads)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void decoderInOrder(benchmark::State& state) {
  const QUrl url = QUrl::fromLocalFile(clipPath());
  const QUuid asset = QUuid::createUuid();
  for (auto _ : state) {
    AssetProbeCache probes(3);
    SourceFrameDecoder decoder(probes, 3);
    for (int i = 0; i < kFrames; ++i) {
      benchmark::DoNotOptimize(decoder.frame(asset, url, static_cast<double>(i) / kFps, std::nullopt));
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(decoderInOrder)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Random frames, at full size and at a preview size; one kept picture so nearly every request decodes.
void decoderRandomAccess(benchmark::State& state) {
  const QUrl url = QUrl::fromLocalFile(clipPath());
  const QUuid asset = QUuid::createUuid();
  AssetProbeCache probes(3);
  SourceFrameDecoder decoder(probes, 3, SourceFrameDecoder::Limits{1, 2});
  const std::optional<QSizeF> maxSize =
      state.range(0) == 0 ? std::nullopt : std::optional<QSizeF>(QSizeF(state.range(0), state.range(0)));
  QRandomGenerator random(42);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder.frame(asset, url, random.bounded(kFrames) / double(kFps), maxSize));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decoderRandomAccess)->Arg(0)->Arg(480)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
