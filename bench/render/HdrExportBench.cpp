// The HDR and wide-gamut exports of WideExports.h against the work they are measured by: a 10 s 1080p30 SDR movie
// exported as Rec. 2020 PQ or HLG or as 10-bit Rec. 709 HEVC against ffmpeg's same chain (the same decode, the change to
// BT.2020's light and primaries and the PQ curve with zscale, libx265 at the same bitrate and parameters), and a slide
// show of 20 Display P3 photographs exported in Display P3 against the same export in sRGB. Each reports the CPU
// seconds of the run (the export's own process, or ffmpeg's, waited for) beside its wall time: on a busy machine the
// CPU tells more. The whole-process figures, start-up and peak memory among them, come from vorn_wide_export_probe.

#include "../ProcessCpuTime.h"
#include "WideExports.h"
#include "render/export/ExportError.h"
#include "render/export/TimelineExport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

struct Media {
  QTemporaryDir dir;
  QString movie;
  QString slides;
  Media() {
    movie = dir.filePath(QStringLiteral("source.mp4"));
    slides = dir.filePath(QStringLiteral("slides"));
    QDir().mkpath(slides);
    QString error = bench::writeWideMovieSource(movie);
    if (error.isEmpty()) error = bench::writeSlides(slides);
    if (!error.isEmpty()) qFatal("%s", qPrintable(error));
  }
};

Media& media() {
  static Media instance;
  return instance;
}

const bench::WideMovieSpace kSpaces[] = {bench::WideMovieSpace::pq, bench::WideMovieSpace::sdr10,
                                         bench::WideMovieSpace::hlg};
const char* const kSpaceLabels[] = {"Rec. 2020 PQ", "10-bit Rec. 709", "Rec. 2020 HLG"};

void countCpu(benchmark::State& state, double cpu) {
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void engineMovieExport(benchmark::State& state) {
  Media& files = media();
  const bench::WideMovieSpace space = kSpaces[state.range(0)];
  const QString source = files.movie;
  double cpu = 0;
  for (auto _ : state) {
    const double before = bench::processCpuSeconds();
    TimelineExport job(bench::wideMovieTimeline(), bench::wideMovieOptions(space),
                       [&](const QUuid&) -> std::optional<QUrl> { return QUrl::fromLocalFile(source); });
    try {
      ExportEngine::run(job.request(files.dir.filePath(QStringLiteral("engine.mov"))));
    } catch (const ExportError& error) {
      state.SkipWithError(error.what());
      return;
    }
    cpu += bench::processCpuSeconds() - before;
  }
  countCpu(state, cpu);
  state.SetLabel(kSpaceLabels[state.range(0)]);
}
BENCHMARK(engineMovieExport)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void ffmpegMovieExport(benchmark::State& state) {
  Media& files = media();
  const bench::WideMovieSpace space = kSpaces[state.range(0)];
  double cpu = 0;
  for (auto _ : state) {
    const double before = bench::processCpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 bench::ffmpegWideMovieArguments(files.movie, files.dir.filePath(QStringLiteral("ffmpeg.mov")), space));
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
    cpu += bench::processCpuSeconds(RUSAGE_CHILDREN) - before;
  }
  countCpu(state, cpu);
  state.SetLabel(kSpaceLabels[state.range(0)]);
}
BENCHMARK(ffmpegMovieExport)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void slideShowExport(benchmark::State& state) {
  Media& files = media();
  const bool displayP3 = state.range(0) == 1;
  double cpu = 0;
  for (auto _ : state) {
    const double before = bench::processCpuSeconds();
    TimelineExport job(bench::slideShowTimeline(), bench::slideShowOptions(displayP3),
                       [&](const QUuid& asset) -> std::optional<QUrl> {
                         const std::optional<QString> path = bench::slideOfAsset(files.slides, asset);
                         if (!path) return std::nullopt;
                         return QUrl::fromLocalFile(*path);
                       });
    try {
      ExportEngine::run(job.request(files.dir.filePath(QStringLiteral("slides.mp4"))));
    } catch (const ExportError& error) {
      state.SkipWithError(error.what());
      return;
    }
    cpu += bench::processCpuSeconds() - before;
  }
  countCpu(state, cpu);
  state.SetLabel(displayP3 ? "Display P3" : "sRGB");
}
BENCHMARK(slideShowExport)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
