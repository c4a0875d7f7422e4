// Decoding a 1080p H.264 clip (MPEG-4 part 2 when this FFmpeg has no libx264) to RGBA: playing
// frames in order, seeking to random frames, and both at a canvas card's size. Frames per second
// are the items per second of wall-clock time.
#include "platform/media/VideoFrameReader.h"

#include "mediasupport/TestClip.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace vorn {
namespace {

constexpr int kFps = 30;
constexpr int kFrames = 150;

// Encoded once per run: five seconds at 30 fps with a keyframe every two seconds, as cameras and
// phones commonly write them.
const QString& clipPath() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("bench-1080p.mp4"));
    test::TestClipRecipe desc;
    desc.codec = test::hasEncoder(QStringLiteral("libx264")) ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
    desc.size = QSize(1920, 1080);
    desc.frameCount = kFrames;
    desc.framesPerSecond = kFps;
    desc.keyframeInterval = 60;
    desc.texture = true;
    const QString error = test::writeTestClip(file, desc);
    if (!error.isEmpty()) qFatal("cannot encode the benchmark clip: %s", qPrintable(error));
    return file;
  }();
  return path;
}

// Arguments: the largest picture side asked for (0 = full size) and decoder threads (0 = FFmpeg's
// choice; canvas cards decode with one each).
std::unique_ptr<VideoFrameReader> openReader(benchmark::State& state) {
  auto opened = VideoFrameReader::open(clipPath(), VideoFrameReader::Options{static_cast<int>(state.range(1))});
  if (!opened) {
    state.SkipWithError(qPrintable(opened.error().description));
    return nullptr;
  }
  auto reader = opened.take();
  state.SetLabel(reader->stream().codecName.toStdString());
  return reader;
}

QSize maxSizeOf(const benchmark::State& state) {
  return state.range(0) == 0 ? QSize() : QSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
}

void sequential(benchmark::State& state) {
  auto reader = openReader(state);
  if (!reader) return;
  const QSize maxSize = maxSizeOf(state);
  int index = 0;
  for (auto _ : state) {
    auto frame = reader->frame(RationalTime(index, kFps), maxSize);
    benchmark::DoNotOptimize(frame);
    index = (index + 1) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sequential)->ArgsProduct({{0, 480}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

void randomSeek(benchmark::State& state) {
  auto reader = openReader(state);
  if (!reader) return;
  const QSize maxSize = maxSizeOf(state);
  QRandomGenerator random(42);
  for (auto _ : state) {
    auto frame = reader->frame(RationalTime(random.bounded(kFrames), kFps), maxSize);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(randomSeek)->ArgsProduct({{0, 480}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

int threadsOfThisProcess() {
  return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Three small clips (320x180) open at once and playing, as a canvas of cards or a short edit holds them:
// the frames they decode, and the threads they keep ("threads", the process's threads beyond those before
// they opened). Argument: decoder threads, 0 sized by the machine as readers open by default, 16 as many
// as one a core gave on a 15-core machine.
void threeSmallClips(benchmark::State& state) {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("bench-180p.mp4"));
    test::TestClipRecipe desc;
    desc.codec = test::hasEncoder(QStringLiteral("libx264")) ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
    desc.size = QSize(320, 180);
    desc.frameCount = kFrames;
    desc.framesPerSecond = kFps;
    desc.keyframeInterval = 60;
    desc.texture = true;
    const QString error = test::writeTestClip(file, desc);
    if (!error.isEmpty()) qFatal("cannot encode the benchmark clip: %s", qPrintable(error));
    return file;
  }();
  const int before = threadsOfThisProcess();
  std::vector<std::unique_ptr<VideoFrameReader>> readers;
  for (int i = 0; i < 3; ++i) {
    auto opened = VideoFrameReader::open(path, VideoFrameReader::Options{static_cast<int>(state.range(0))});
    if (!opened) {
      state.SkipWithError(qPrintable(opened.error().description));
      return;
    }
    readers.push_back(opened.take());
  }
  int index = 0;
  for (auto _ : state) {
    for (const auto& reader : readers) benchmark::DoNotOptimize(reader->frame(RationalTime(index, kFps)));
    index = (index + 1) % kFrames;
  }
  state.counters["threads"] = threadsOfThisProcess() - before;
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(threeSmallClips)->Arg(0)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
