// Playback of three 320x180 clips fitted to a 1080p30 timeline (bench/player/SmallLayers.h) in the running
// application: the project opened the way a person opens it, its window shown, the Montage's transport started at
// the playhead and let run to the timeline's end. The CPU seconds of every thread from the press of play to the end
// are taken, per second of content, against the ffmpeg command that scales and overlays the same clips in real
// time; driven by bench/app/editor_playback_vs_ffmpeg.py. Offscreen unless QT_QPA_PLATFORM names a platform (run
// under xvfb-run with QT_QPA_PLATFORM=xcb to draw into an X display).
//
//   vorn_editor_playback_probe clips <folder>   writes the three clips into the folder
//   vorn_editor_playback_probe play <folder>    opens a project over them, plays it once, and prints what it showed
//                                               and the CPU it took
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "ProbeHome.h"
#include "ProcessCpuTime.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "platform/image/ImageRenderer.h"
#include "player/SmallLayers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace vorn;

namespace {

constexpr double kContentSeconds = bench::kSmallLayerFrames / 30.0;

// The project: a track a clip, each clip the whole of its movie from the timeline's start.
Project layersProject(const QString& bundle, const QString& folder) {
  Project project = bench::editedProject(bundle, bench::kSmallLayerCount, 1, bench::kSmallLayerCount, 0);
  project.resolution = {1920, 1080};
  project.timeline.settings.resolution = {1920, 1080};
  for (int layer = 0; layer < bench::kSmallLayerCount; ++layer) {
    Asset& asset = project.assets[layer];
    asset.name = QStringLiteral("small-%1.mp4").arg(layer);
    asset.url = QUrl::fromLocalFile(bench::smallLayerPath(folder, layer));
    asset.duration = kContentSeconds;
    Clip& clip = project.timeline.tracks[layer].clips[0];
    clip.assetID = asset.id;
    clip.startTime = 0;
    clip.duration = clip.sourceDuration = kContentSeconds;
    clip.sourceStartTime = 0;
  }
  return project;
}

int play(int argc, char** argv, const QString& folder) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  bench::ProbeHome probe([&](const QString& bundle) { return layersProject(bundle, folder); });
  Application app(probe.launchInputs());
  bench::showMainWindow(app);
  EditorState* editor = bench::openedInMontage(app, probe.project.name);
  if (!editor) return 1;
  bench::settle(250, 0.01, 2400);

  PlayerController* player = EditorViewObjects::of(*editor)->player();
  const std::int64_t shownBefore = player->presentedFrames();
  const std::int64_t droppedBefore = player->droppedFrames();
  bool started = false;
  // The resampling the frames took while playing: a small clip fitted to the frame is scaled about once per frame.
  std::optional<ResamplingCount> resampling;
  resampling.emplace();
  const double before = bench::processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  editor->playback().toggleTransportPlayback();
  bench::spinUntil([&] {
    started = started || editor->playback().isTransportPlaying();
    return started && !editor->playback().isTransportPlaying();
  });
  const double cpu = bench::processCpuSeconds() - before;
  const double seconds = wall.nsecsElapsed() / 1e9;
  if (!started) {
    std::fprintf(stderr, "the transport never started\n");
    return 1;
  }
  std::printf("shown %lld dropped %lld in %.2f s\n", static_cast<long long>(player->presentedFrames() - shownBefore),
              static_cast<long long>(player->droppedFrames() - droppedBefore), seconds);
  std::printf("playing: %.3f CPU s, %.3f CPU s per second of content\n", cpu, cpu / kContentSeconds);
  const double frames = double(std::max<std::int64_t>(1, player->presentedFrames() - shownBefore));
  // 182 rows at 1920 columns when each source row of the shown clip is resampled once.
  std::printf("resampled along x: %.0f pixels per frame shown\n", double(resampling->pixels()) / frames);
  // The frame's pixels drawn in floats and then converted: the clips' soft edges when the top one shows alone.
  std::printf("drawn in floats: %.0f pixels per frame shown\n", double(resampling->convertedPixels()) / frames);
  resampling.reset();
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vorn_editor_playback_probe clips|play <folder>\n", stderr);
    return 2;
  }
  const QString command = QString::fromLocal8Bit(argv[1]),
                folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
  if (command == QLatin1String("clips")) {
    QCoreApplication application(argc, argv);
    const QString error = bench::writeSmallLayerClips(folder);
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  if (command == QLatin1String("play")) return play(argc, argv, folder);
  std::fputs("usage: vorn_editor_playback_probe clips|play <folder>\n", stderr);
  return 2;
}
