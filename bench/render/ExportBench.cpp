// Export of a 10 s 1080p30 timeline of two clips with a 1 s dissolve to H.264 (High, 16 Mbit/s, the
// encoder's default preset), against the ffmpeg command line doing the same cut, dissolve and encode
// with xfade. Both are wall-clock times of the whole run, decoding included.

#include "DissolveTimeline.h"
#include "render/export/ExportError.h"
#include "render/export/TimelineExport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

struct Sources {
  QTemporaryDir dir;
  QString first;
  QString second;
  Sources() {
    first = dir.filePath(QStringLiteral("first.mp4"));
    second = dir.filePath(QStringLiteral("second.mp4"));
    if (const QString error = bench::writeDissolveSources(first, second); !error.isEmpty())
      qFatal("%s", qPrintable(error));
  }
};

Sources& sources() {
  static Sources instance;
  return instance;
}

void engineExport(benchmark::State& state) {
  Sources& media = sources();
  const Timeline timeline = bench::dissolveTimeline();
  const auto resolve = [&](const QUuid& asset) -> std::optional<QUrl> {
    return QUrl::fromLocalFile(bench::isFirstDissolveAsset(asset) ? media.first : media.second);
  };
  ExportOptions options;
  options.resolution = ExportResolution::p1080;
  options.quality = ExportQuality::high;
  for (auto _ : state) {
    TimelineExport job(timeline, options, resolve);
    try {
      ExportEngine::run(job.request(media.dir.filePath(QStringLiteral("engine.mp4"))));
    } catch (const ExportError& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(engineExport)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void ffmpegExport(benchmark::State& state) {
  Sources& media = sources();
  for (auto _ : state) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        bench::ffmpegDissolveArguments(media.first, media.second, media.dir.filePath(QStringLiteral("ffmpeg.mp4"))));
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(ffmpegExport)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
