// Playback of three 320x180 clips fitted to a 1080p30 timeline, in real time through the program monitor's
// player, as a process of its own: timed from outside (CPU and wall) against the ffmpeg command that scales
// and overlays the same clips in real time. Driven by bench/player/playback_vs_ffmpeg.py.
//
//   vorn_playback_probe clips <folder>   writes the three clips into the folder
//   vorn_playback_probe play <folder>    plays the timeline over them once, start to end, and prints what it
//                                        showed and the cores it kept busy while playing

#include "ProcessCpuTime.h"
#include "SmallLayers.h"
#include "platform/audio/NullAudioOutput.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

int usage() {
  std::fputs("usage: vorn_playback_probe clips|play <folder>\n", stderr);
  return 2;
}

int play(QCoreApplication& app, const QString& folder) {
  using namespace vorn;
  const bench::SmallLayersTimeline made = bench::smallLayersTimeline(folder);
  auto clock = std::make_shared<SteadyPlayerClock>();
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  PlayerController player(options);
  bool ended = false;
  player.onPlaybackEnd = [&] { ended = true; };
  bool built = false;
  player.rebuild(made.timeline, made.resolver, [&] { built = true; });
  while (!built || player.isSeekInFlight()) app.processEvents(QEventLoop::AllEvents, 5);
  const std::int64_t shownBefore = player.presentedFrames();
  const double cpuBefore = bench::processCpuSeconds();
  QElapsedTimer timer;
  timer.start();
  player.play(1);
  while (!ended) app.processEvents(QEventLoop::WaitForMoreEvents);
  const double seconds = timer.nsecsElapsed() / 1e9;
  std::printf("shown %lld dropped %lld in %.2f s, %.3f cores busy while playing\n",
              static_cast<long long>(player.presentedFrames() - shownBefore),
              static_cast<long long>(player.droppedFrames()), seconds,
              (bench::processCpuSeconds() - cpuBefore) / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3) return usage();
  if (args.at(1) == QLatin1String("clips")) {
    const QString error = vorn::bench::writeSmallLayerClips(args.at(2));
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  if (args.at(1) == QLatin1String("play")) return play(app, args.at(2));
  return usage();
}
