// One filmstrip chunk through the video frame cache (20 s at the 8 fps tier: 160 frames of at most 128 x 72 from a
// 1080p H.264 clip, MPEG-4 part 2 when this FFmpeg has no libx264) against a plain loop decoding and scaling the same
// 160 frames with one reader on the calling thread. The cache's figure includes its worker hand-off and the reply
// on the main thread; its goal is at most 1.3 times the loop.
#include "editor/VideoFrameCache.h"
#include "platform/media/VideoFrameReader.h"

#include "mediasupport/TestClip.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <limits>

namespace vorn {
namespace {

constexpr int kClipFps = 30;
constexpr int kClipSeconds = 20;
constexpr double kTierPixelsPerSecond = 800;  // the 8 fps tier

QCoreApplication& filmstripApplication() {
  static int argc = 1;
  static char name[] = "bench_editor";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

// Encoded once per run: 20 s of textured 1080p at 30 fps with a keyframe every 2 s.
const QString& filmstripClip() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("filmstrip-1080p.mp4"));
    test::TestClipRecipe desc;
    desc.codec = test::hasEncoder(QStringLiteral("libx264")) ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
    desc.size = QSize(1920, 1080);
    desc.frameCount = kClipFps * kClipSeconds;
    desc.framesPerSecond = kClipFps;
    desc.keyframeInterval = 60;
    desc.texture = true;
    const QString error = test::writeTestClip(file, desc);
    if (!error.isEmpty()) qFatal("cannot encode the benchmark clip: %s", qPrintable(error));
    return file;
  }();
  return path;
}

void cacheChunk(benchmark::State& state) {
  filmstripApplication();
  const QUrl url = QUrl::fromLocalFile(filmstripClip());
  qsizetype frames = 0;
  for (auto _ : state) {
    // A fresh cache each time, so every iteration extracts.
    VideoFrameCache::Services services;
    services.budgetBytes = [] { return std::numeric_limits<std::int64_t>::max(); };
    const auto cache = VideoFrameCache::create(std::move(services));
    QEventLoop loop;
    cache->frames(url, kClipSeconds, kTierPixelsPerSecond, 0, nullptr, [&](std::optional<ClipFrames> result) {
      frames = result ? result->images.size() : 0;
      loop.quit();
    });
    loop.exec();
  }
  if (frames != 160) state.SkipWithError("the chunk did not hold 160 frames");
  state.SetItemsProcessed(state.iterations() * 160);
}
BENCHMARK(cacheChunk)->UseRealTime()->Unit(benchmark::kMillisecond);

void plainReaderLoop(benchmark::State& state) {
  const QString path = filmstripClip();
  for (auto _ : state) {
    VideoFrameReader::Options options;
    options.threadCount = 1;
    auto opened = VideoFrameReader::open(path, options);
    if (!opened) {
      state.SkipWithError(qPrintable(opened.error().description));
      return;
    }
    auto reader = opened.take();
    for (int i = 0; i < 160; ++i) {
      auto frame = reader->frame(RationalTime::fromSeconds(0.0625 + i / 8.0), QSize(128, 72));
      benchmark::DoNotOptimize(frame);
    }
  }
  state.SetItemsProcessed(state.iterations() * 160);
}
BENCHMARK(plainReaderLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
