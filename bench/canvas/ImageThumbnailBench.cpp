// Thumbnails of 50 JPEGs of 4000 × 3000 to 1024 pixels through the image thumbnail cache (a fresh cache each
// round, so every request decodes), next to its floor: the reader decoding the same files to the same size in a
// plain loop on as many threads as the cache runs decodes. Run: bench_canvas --benchmark_filter=ImageThumbnail
#include "canvas/cards/ImageThumbnailCache.h"
#include "media/HardwareProfile.h"

#include <QDir>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <vector>

namespace vorn {
namespace {

constexpr int kFiles = 50;
constexpr int kEdge = 1024;

struct PictureSet {
  QTemporaryDir dir;
  QStringList paths;
  std::vector<QUuid> assets;

  PictureSet() {
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) row[x] = qRgb((x * 7) & 0xff, (y * 3) & 0xff, ((x ^ y) * 5) & 0xff);
    }
    for (int i = 0; i < kFiles; ++i) {
      const QString path = dir.filePath(QStringLiteral("picture-%1.jpg").arg(i));
      picture.setPixel(i, i, qRgb(i, 255 - i, 0));
      picture.save(path, "JPEG", 85);
      paths.append(path);
      assets.push_back(QUuid::createUuid());
    }
  }
};

const PictureSet& pictures() {
  static const PictureSet set;
  return set;
}

int decodeThreads() { return HardwareProfile::shared().tierIndex() + 2; }

void BM_ImageThumbnailCache(benchmark::State& state) {
  const PictureSet& set = pictures();
  for (auto _ : state) {
    ImageThumbnailCache::Options options;
    options.slotLimit = decodeThreads();
    options.byteBudget = [] { return std::int64_t(1) << 32; };
    auto cache = ImageThumbnailCache::create(std::move(options));
    std::vector<QFuture<std::optional<QImage>>> requests;
    for (int i = 0; i < kFiles; ++i) {
      requests.push_back(cache->thumbnail(QUrl::fromLocalFile(set.paths.at(i)), set.assets[i], std::nullopt, kEdge));
    }
    for (auto& request : requests) benchmark::DoNotOptimize(request.result());
  }
  state.counters["threads"] = decodeThreads();
}
BENCHMARK(BM_ImageThumbnailCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ImageThumbnailPlainReader(benchmark::State& state) {
  const PictureSet& set = pictures();
  QThreadPool pool;
  pool.setMaxThreadCount(decodeThreads());
  for (auto _ : state) {
    // The thumbnails are kept until the round ends, as the cache keeps its own.
    const QList<QImage> thumbnails =
        QtConcurrent::blockingMapped<QList<QImage>>(&pool, set.paths, [](const QString& path) {
          QImageReader reader(path);
          reader.setAutoTransform(true);
          const QSize size = reader.size();
          reader.setScaledSize(size.scaled(kEdge, kEdge, Qt::KeepAspectRatio));
          return reader.read();
        });
    benchmark::DoNotOptimize(thumbnails.size());
  }
  state.counters["threads"] = decodeThreads();
}
BENCHMARK(BM_ImageThumbnailPlainReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace vorn
