// Export of a 10 s 1080p30 timeline of two clips with a 1 s dissolve to H.264 (High, 16 Mbit/s, the
// encoder's default preset), against the ffmpeg command line doing the same cut, dissolve and encode
// with xfade. Both are wall-clock times of the whole run, decoding included.

#include "mediasupport/TestClip.h"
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
    test::TestClipSpec desc;
    desc.codec = QStringLiteral("libx264");
    desc.size = {1920, 1080};
    desc.framesPerSecond = 30;
    desc.frameCount = 180;
    desc.keyframeInterval = 30;
    desc.texture = true;
    first = dir.filePath(QStringLiteral("first.mp4"));
    second = dir.filePath(QStringLiteral("second.mp4"));
    test::writeTestClip(first, desc);
    test::writeTestClip(second, desc);
  }
};

Sources& sources() {
  static Sources instance;
  return instance;
}

Timeline dissolveTimeline() {
  const auto id = [](int n) {
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
  };
  const auto clip = [&](int n, double start, double sourceStart) {
    Clip c;
    c.id = id(n);
    c.assetID = id(1000 + n);
    c.kind = ClipKind::media;
    c.mediaKind = CardKind::video;
    c.startTime = start;
    c.duration = 5;
    c.sourceStartTime = sourceStart;
    c.sourceDuration = 5;
    return c;
  };
  Track track;
  track.id = id(500);
  track.type = Track::TrackType::video;
  track.clips = {clip(1, 0, 0), clip(2, 5, 0.5)};
  TimelineTransition dissolve;
  dissolve.id = id(10);
  dissolve.fromClipID = id(1);
  dissolve.toClipID = id(2);
  dissolve.kind = TimelineTransitionKind::crossDissolve;
  dissolve.duration = 1;
  dissolve.alignment = TimelineTransitionAlignment::centered;
  track.transitions = {dissolve};
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.frameRate = FrameRate::fps30;
  timeline.settings.resolution = {1920, 1080};
  return timeline;
}

void engineExport(benchmark::State& state) {
  Sources& media = sources();
  const Timeline timeline = dissolveTimeline();
  const auto resolve = [&](const QUuid& asset) -> std::optional<QUrl> {
    return QUrl::fromLocalFile(asset.toString().endsWith(QStringLiteral("1001}")) ? media.first : media.second);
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
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                  media.first, QStringLiteral("-i"), media.second, QStringLiteral("-filter_complex"),
                  QStringLiteral("[0:v]trim=0:5.5,setpts=PTS-STARTPTS[a];[1:v]trim=0:5.5,setpts=PTS-STARTPTS[b];"
                                 "[a][b]xfade=transition=fade:duration=1:offset=4.5,format=yuv420p"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-profile:v"),
                  QStringLiteral("high"), QStringLiteral("-b:v"), QStringLiteral("16M"), QStringLiteral("-an"),
                  media.dir.filePath(QStringLiteral("ffmpeg.mp4"))});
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
