#include "ProcessCpuTime.h"
#include "RealTimePlayback.h"
#include "SmallLayers.h"
#include "mediasupport/TestClip.h"
#include "platform/media/VideoFrameReader.h"
#include "render/export/VideoCompositionReader.h"
#include "render/preview/PreviewEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <memory>

namespace vorn {
namespace {

// Playback of one 1080p30 H.264 layer in real time on the player's decode-ahead thread, and the
// pipeline's own ceiling: the same composition read frame after frame as fast as it goes. Run under
// `taskset -c 0,1` to hold it to two cores.

constexpr int kFrames = 150;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "bench_player";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

struct Fixture {
  QTemporaryDir dir;
  QString movie;
  Timeline timeline;
  AssetURLResolver resolver;

  Fixture() {
    movie = dir.filePath(QStringLiteral("layer.mp4"));
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("libx264");
    desc.size = QSize(1920, 1080);
    desc.frameCount = kFrames;
    desc.framesPerSecond = 30;
    desc.keyframeInterval = 60;
    desc.texture = true;
    if (const QString error = test::writeTestClip(movie, desc); !error.isEmpty()) qFatal("%s", qPrintable(error));
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.assetID = QUuid::createUuid();
    clip.kind = ClipKind::media;
    clip.mediaKind = CardKind::video;
    clip.duration = clip.sourceDuration = kFrames / 30.0;
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    track.clips = {clip};
    timeline.tracks = {track};
    timeline.settings.resolution = {1920, 1080};
    timeline.settings.frameRate = FrameRate::fps30;
    resolver = [asset = clip.assetID, path = movie](const QUuid& id) -> std::optional<QUrl> {
      if (id == asset) return QUrl::fromLocalFile(path);
      return std::nullopt;
    };
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PlaybackRealTime(benchmark::State& state) {
  QCoreApplication& app = application();
  Fixture& f = fixture();
  for (auto _ : state) {
    const bench::RealTimePlayback run = bench::playInRealTime(app, f.timeline, f.resolver);
    state.counters["shown_fps"] = static_cast<double>(run.shown) / run.seconds;
    state.counters["dropped"] = static_cast<double>(run.dropped);
    state.counters["shown"] = static_cast<double>(run.shown);
  }
}
BENCHMARK(BM_PlaybackRealTime)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Three 320x180 clips stacked on a 1080p timeline, each scaled to the frame, played in real time: the cores the
// process keeps busy (CPU seconds over wall seconds) while it plays, the figure a laptop user hears.
struct SmallLayersFixture {
  QTemporaryDir dir;
  bench::SmallLayersTimeline made;

  SmallLayersFixture() {
    if (const QString error = bench::writeSmallLayerClips(dir.path()); !error.isEmpty()) qFatal("%s", qPrintable(error));
    made = bench::smallLayersTimeline(dir.path());
  }
};

void BM_PlaybackThreeSmallLayers(benchmark::State& state) {
  QCoreApplication& app = application();
  static SmallLayersFixture f;
  for (auto _ : state) {
    const bench::RealTimePlayback run = bench::playInRealTime(app, f.made.timeline, f.made.resolver);
    state.counters["cores_busy"] = run.cores;
    state.counters["shown_fps"] = static_cast<double>(run.shown) / run.seconds;
    state.counters["dropped"] = static_cast<double>(run.dropped);
  }
}
BENCHMARK(BM_PlaybackThreeSmallLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The compositor's share of that playback: one frame of the three decoded layers stacked and written as the
// player's 32-bit picture, over and over, decoding left out. CPU milliseconds per frame, every thread counted.
void BM_ComposeThreeSmallLayers(benchmark::State& state) {
  application();
  static SmallLayersFixture f;
  auto built = PreviewEngine::buildComposition(f.made.timeline, f.made.resolver);
  const auto& result = std::get<CompositionResult>(built);
  VideoCompositionReader reader(result);
  const VideoCompositionRequest request = reader.request(MediaTime::fromSeconds(1));
  if (request.sourceFrames.size() != bench::kSmallLayerCount) qFatal("the bench layers did not decode");
  const double cpuBefore = bench::processCpuSeconds();
  std::int64_t frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.frame(request));
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = (bench::processCpuSeconds() - cpuBefore) * 1000 / double(frames);
}
BENCHMARK(BM_ComposeThreeSmallLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PipelineCeiling(benchmark::State& state) {
  application();
  Fixture& f = fixture();
  auto built = PreviewEngine::buildComposition(f.timeline, f.resolver);
  const auto& result = std::get<CompositionResult>(built);
  for (auto _ : state) {
    VideoCompositionReader reader(result);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(reader.frame(MediaTime::fromSeconds(i / 30.0)));
    state.counters["fps"] = kFrames / (timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_PipelineCeiling)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The decoding share of the ceiling: the source movie's frames in order, converted to RGBA.
void BM_DecodeOnly(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto reader = VideoFrameReader::open(f.movie);
    if (!reader) qFatal("cannot open the bench movie");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(reader.value()->frame(RationalTime(i, 30)));
    state.counters["fps"] = kFrames / (timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace vorn
