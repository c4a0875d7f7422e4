// Playback of three 320x180 clips fitted to a 1080p30 timeline, in real time through the program monitor's
// player, as a process of its own: timed from outside (CPU and wall) against the ffmpeg command that scales
// and overlays the same clips in real time. Driven by bench/player/playback_vs_ffmpeg.py. The same for one
// 1080p clip blurred and colour adjusted (FilteredClip.h), against ffplay showing it through the same two
// filters, driven by bench/player/filtered_playback_vs_ffplay.py.
//
//   vorn_playback_probe clips <folder>   writes the three clips into the folder
//   vorn_playback_probe play <folder>    plays the timeline over them once, start to end, and prints what it
//                                        showed and the cores it kept busy while playing
//   vorn_playback_probe filtered-clip <folder>   writes the 1080p clip and prints ffplay's filters for it
//   vorn_playback_probe play-filtered <folder>   plays it once, as play does

#include "FilteredClip.h"
#include "RealTimePlayback.h"
#include "SmallLayers.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int usage() {
  std::fputs("usage: vorn_playback_probe clips|play|filtered-clip|play-filtered <folder>\n", stderr);
  return 2;
}

template <typename Made>
int play(QCoreApplication& app, const Made& made) {
  using namespace vorn;
  const bench::RealTimePlayback run = bench::playInRealTime(app, made.timeline, made.resolver);
  std::printf("shown %lld dropped %lld in %.2f s, %.3f cores busy while playing\n", static_cast<long long>(run.shown),
              static_cast<long long>(run.dropped), run.seconds, run.cores);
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
  if (args.at(1) == QLatin1String("play")) return play(app, vorn::bench::smallLayersTimeline(args.at(2)));
  if (args.at(1) == QLatin1String("filtered-clip")) {
    const QString error = vorn::bench::writeFilteredClip(args.at(2));
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    std::printf("%s\n", qPrintable(vorn::bench::filteredClipFfplayFilters()));
    return error.isEmpty() ? 0 : 1;
  }
  if (args.at(1) == QLatin1String("play-filtered")) return play(app, vorn::bench::filteredClipTimeline(args.at(2)));
  return usage();
}
