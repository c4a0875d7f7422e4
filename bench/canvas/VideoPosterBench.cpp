// Standard posters of 40 distinct 1080p H.264 clips (MPEG-4 part 2 when this FFmpeg has no libx264) through the
// video thumbnail extractor (a fresh extractor each round, so every request decodes), next to its floor: the frame
// reader decoding the frame at 1.0 s at 854 × 480 for the same clips on as many threads as the extractor has slots.
// Run: bench_canvas --benchmark_filter=VideoPoster
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "media/HardwareProfile.h"
#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"

#include "mediasupport/TestClip.h"

#include <QFuture>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <vector>

namespace vorn {
namespace {

constexpr int kClips = 40;

// Encoded once per run: 1.5 s at 24 fps, a keyframe every second, each clip's texture shifted so no two agree.
struct PosterClipSet {
  QTemporaryDir dir;
  QStringList paths;
  std::vector<QUuid> assets;

  PosterClipSet() {
    for (int i = 0; i < kClips; ++i) {
      test::TestClipRecipe clip;
      clip.codec = test::hasEncoder(QStringLiteral("libx264")) ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
      clip.size = QSize(1920, 1080);
      clip.frameCount = 36;
      clip.framesPerSecond = 24;
      clip.keyframeInterval = 24;
      clip.texture = true;
      clip.pixel = [i](int index, int x, int y) {
        return QColor(((x + 3 * index + 7 * i) * 5) & 0xff, ((y + index) * 3) & 0xff, ((x ^ y) + 11 * i) & 0xff);
      };
      const QString path = dir.filePath(QStringLiteral("clip-%1.mp4").arg(i));
      const QString error = test::writeTestClip(path, clip);
      if (!error.isEmpty()) qFatal("cannot encode a benchmark clip: %s", qPrintable(error));
      paths.append(path);
      assets.push_back(QUuid::createUuid());
    }
  }
};

const PosterClipSet& posterClips() {
  static const PosterClipSet set;
  return set;
}

int posterSlots() { return HardwareProfile::shared().tierIndex() + 1; }

void BM_VideoPosterExtractor(benchmark::State& state) {
  const PosterClipSet& set = posterClips();
  for (auto _ : state) {
    VideoThumbnailExtractor::Options options;
    options.slotCount = [] { return posterSlots(); };
    options.byteBudget = [] { return std::int64_t(1) << 32; };
    auto extractor = VideoThumbnailExtractor::create(std::move(options));
    std::vector<QFuture<std::optional<QImage>>> requests;
    for (int i = 0; i < kClips; ++i) {
      requests.push_back(
          extractor->thumbnail(QUrl::fromLocalFile(set.paths.at(i)), set.assets[i], VideoThumbnailTier::standard));
    }
    for (auto& request : requests) {
      if (!request.result()) state.SkipWithError("a clip gave no poster");
    }
  }
  state.counters["threads"] = posterSlots();
}
BENCHMARK(BM_VideoPosterExtractor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_VideoPosterPlainReader(benchmark::State& state) {
  const PosterClipSet& set = posterClips();
  QThreadPool pool;
  pool.setMaxThreadCount(posterSlots());
  for (auto _ : state) {
    // The posters are kept until the round ends, as the extractor keeps its own.
    const QList<QImage> posters =
        QtConcurrent::blockingMapped<QList<QImage>>(&pool, set.paths, [](const QString& path) {
          auto reader = VideoFrameReader::open(path, VideoFrameReader::Options{1, true});
          if (!reader) return QImage();
          auto frame = reader.value()->frame(RationalTime::fromSeconds(1.0), QSize(854, 480));
          return frame ? frame.value().image : QImage();
        });
    for (const QImage& poster : posters) {
      if (poster.isNull()) state.SkipWithError("a clip gave no frame at 1.0 s");
    }
  }
  state.counters["threads"] = posterSlots();
}
BENCHMARK(BM_VideoPosterPlainReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace vorn
