// What camera photos cost on the export's path in the running application: a 1080p timeline of `photos` clips, each
// showing a photo of its own, opened the way a person opens it, with the agent endpoint on. Through the endpoint, as
// an agent asks about the frame the monitor shows: the playhead moved onto each photo in turn, then a render_frame at
// the middle of its clip, then a second render_frame of the same time, each
// timed in CPU seconds of every thread from the request until its answer is in and the process is quiet again; then
// an export of the whole timeline (export_start, export_status until it ends), in CPU seconds per photo. The peer, in
// the same run and alternating with it photo by photo: a plain decode of the same file, whole and upright, as a
// viewer decodes it.
//
//   vorn_photo_render_frame_probe [camera|drawn|large|small] [photos] [export] [clip seconds] [clips]
//
// `export` is 1 (the default) for a whole export, 0 for none, 2 for its start only (then it is cancelled), 3 for the
// export screen alone: opened as the toolbar's Export opens it, before anything has judged a photo, with the last
// photo's file cut short, it gives the time until the screen names that photo and the main thread's longest stall
// meanwhile (no render_frame is asked for).
//
// With `clips` more than `photos` the timeline holds that many clips, the photos used in turn (605 clips over 90
// photos is a long slide show), and the render_frames ask of the first `photos` clips, one of each photo. Beside
// every render_frame and the export's start the probe gives the longest the main thread went without turning its
// event loop (a 5 ms timer's longest gap), which is what a person at the window, or an agent on another connection,
// waits through.
//
// "camera" photos are 4000 x 3000 JPEGs as a camera writes them (a sensor's grain over the picture), stored turned
// (Exif orientation 6) with a Display P3 profile; "drawn" ones the same pictures as PNGs of the size the frame shows
// them at (1440 x 1080, upright, no profile), so that the frame, and what codes it, is the same as with the camera's
// but the picture costs next to nothing to read; "large" ones the pictures without the grain as upright JPEGs without
// a profile; "small" ones 320 x 180 PNGs (camera photos, 30 of them, an export, clips of 2.5 s unless told). What a
// photo costs the export over a small picture is the difference of the two runs' export figures.
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "ProbeAgent.h"
#include "ProbeHome.h"
#include "ProbePhotos.h"
#include "ProcessCpuTime.h"
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "mediasupport/TestPicture.h"
#include "render/frame/StillPictureCache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace vorn;

namespace {

// The project: one track of photo clips end to end over a 1080p frame, each photo its own file.
// What a 4:3 photo fitted to the 1080p frame is drawn at.
constexpr QSize kDrawnSize(1440, 1080);

Project photoProject(const QString& bundle, int photos, int clips, const std::string& kind, double clipSeconds) {
  const bool large = kind != "small";
  const bool png = kind == "small" || kind == "drawn";
  const QSize size = kind == "drawn" ? kDrawnSize : bench::photoSize(large);
  Project project = bench::editedProject(bundle, 1, clips, photos, 0);
  project.resolution = {1920, 1080};
  project.timeline.settings.resolution = {1920, 1080};
  for (Asset& asset : project.assets) {
    asset.type = Asset::AssetType::image;
    asset.name = QFileInfo(asset.name).completeBaseName() + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    asset.url = QUrl::fromLocalFile(QDir(bundle).filePath(QStringLiteral("assets/") + asset.name));
    asset.duration = 0;
    asset.width = size.width();
    asset.height = size.height();
  }
  double start = 0;
  for (Clip& clip : project.timeline.tracks[0].clips) {
    clip.mediaKind = CardKind::image;
    clip.sourceStartTime = 0;
    clip.startTime = start;
    clip.duration = clipSeconds;
    clip.sourceDuration = clipSeconds;
    start += clipSeconds;
  }
  return project;
}

// A photograph with a camera's grain over it: every pixel off by a little, as a sensor leaves it, so that the
// picture's coders (the photo's JPEG, the frame's PNG and the export's H.264) work as they do on a photo.
QImage grainy(QImage image, int n) {
  std::uint32_t state = 2654435761u * std::uint32_t(n + 1);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = int(state >> 28) - 8;
      const auto channel = [grain](int value) { return std::clamp(value + grain, 0, 255); };
      line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
    }
  }
  return image;
}

// The longest time the main thread went without turning its event loop since the last reset: what a window or a
// second connection to the endpoint waits through.
class MainThreadStall {
 public:
  MainThreadStall() {
    m_timer.setInterval(5);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
    m_sinceTick.start();
    m_timer.start();
  }
  void reset() {
    m_longest = 0;
    m_sinceTick.restart();
  }
  double longestSeconds() { return std::max(m_longest, m_sinceTick.elapsed()) / 1000.0; }

 private:
  QTimer m_timer;
  QElapsedTimer m_sinceTick;
  qint64 m_longest = 0;
};

double cpuUntilQuiet(double before) {
  bench::settle(250, 0.01, 240);
  return bench::processCpuSeconds() - before;
}

void printSpread(const char* name, const std::vector<double>& values, double plain) {
  std::printf("%s: median %.3f CPU s (min %.3f, max %.3f), %.2f x the plain decode\n", name, bench::median(values),
              *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()),
              plain > 0 ? bench::median(values) / plain : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::string kind = argc > 1 ? argv[1] : "camera";
  const bool large = kind != "small";
  const bool camera = kind == "camera";
  const bool drawnSize = kind == "drawn";
  const int photos = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  // 2: the export's start only, then it is cancelled.
  const bool exporting = argc <= 3 || std::atoi(argv[3]) != 0;
  const bool startOnly = argc > 3 && std::atoi(argv[3]) == 2;
  const bool screenOnly = argc > 3 && std::atoi(argv[3]) == 3;
  const double clipSeconds = argc > 4 ? std::max(0.1, std::atof(argv[4])) : 2.5;
  const int clipCount = argc > 5 ? std::max(photos, std::atoi(argv[5])) : photos;

  bench::ProbeHome probe(
      [&](const QString& bundle) { return photoProject(bundle, photos, clipCount, kind, clipSeconds); });
  QDir().mkpath(QDir(probe.bundle).filePath(QStringLiteral("assets")));
  for (int p = 0; p < photos; ++p) {
    const QString path = probe.project.assets[p].url->toLocalFile();
    if (drawnSize) {
      if (!grainy(bench::photograph(bench::photoSize(true), p), p)
               .scaled(kDrawnSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .save(path, "PNG")) {
        std::fprintf(stderr, "the photos could not be written\n");
        return 1;
      }
      continue;
    }
    const bool written =
        camera ? test::writeTestPicture(path, grainy(bench::photograph(bench::photoSize(true), p), p),
                                        test::TestPictureFormat::jpeg, 6, {QColorSpace(QColorSpace::DisplayP3), 0, 0})
                     .isEmpty()
               : bench::writePhoto(path, large, p);
    if (!written) {
      std::fprintf(stderr, "the photos could not be written\n");
      return 1;
    }
  }
  {
    QSettings settings(probe.home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(AgentAccessCoordinator::kEnabledKey, true);
  }

  Application app(probe.launchInputs());
  bench::showMainWindow(app);
  EditorState* editor = bench::openedInMontage(app, probe.project.name);
  if (!editor) return 1;
  bench::settle(250, 0.01, 2400);
  AgentMCPServer* server = app.appState()->agentAccess()->server();
  if (!server || !server->port()) {
    std::fprintf(stderr, "the agent endpoint is not running\n");
    return 1;
  }
  bench::AgentCaller agent(*server->port(), server->token());

  if (screenOnly) {
    // Cut short after the opening, so that only the export screen's judgement finds it.
    const QString cut = probe.project.assets[photos - 1].url->toLocalFile();
    QFile(cut).resize(QFileInfo(cut).size() / 2);
    auto* view = app.mainWindow()->findChild<EditorView*>();
    auto* exportButton =
        view ? view->toolbar()->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.export")) : nullptr;
    if (!exportButton) {
      std::fprintf(stderr, "no Export button\n");
      return 1;
    }
    MainThreadStall screenStall;
    QElapsedTimer clock;
    clock.start();
    exportButton->click();
    const auto isNamed = [&] {
      auto* warning = view->findChild<QLabel*>(QStringLiteral("editor.export.missingMedia"));
      return warning && warning->isVisible() && !warning->text().isEmpty();
    };
    bench::spinUntil(isNamed, 600'000);
    const bool named = isNamed();
    std::printf("export screen over %d clips of %d photos: the cut photo named after %.3f s (%s); main thread's "
                "longest stall meanwhile %.3f s\n",
                clipCount, photos, clock.elapsed() / 1000.0, named ? "named" : "never named",
                screenStall.longestSeconds());
    std::fflush(stdout);
    return named ? 0 : 1;
  }

  int shown = 0;
  QObject::connect(&editor->playback(), &EditorPlayback::livePreviewFrameChanged, [&] {
    if (editor->playback().livePreviewFrame() && !editor->playback().livePreviewFrame()->isNull()) ++shown;
  });
  std::vector<double> plain, monitor, first, second, firstStall, secondStall;
  const QList<Clip> clips = editor->timelineState().timeline().tracks[0].clips.mid(0, photos);
  MainThreadStall stall;
  const auto pathOf = [&](const Clip& clip) {
    for (const Asset& asset : probe.project.assets) {
      if (asset.id == clip.assetID) return asset.url->toLocalFile();
    }
    return QString();
  };
  for (const Clip& clip : clips) {
    double before = bench::processCpuSeconds();
    QImageReader reader(pathOf(clip));
    reader.setAutoTransform(true);
    if (reader.read().isNull()) std::fprintf(stderr, "%s does not decode\n", qPrintable(pathOf(clip)));
    plain.push_back(bench::processCpuSeconds() - before);

    // The monitor shows the photo first, as it does for the person who asks an agent about the frame in front of them.
    const double middle = clip.startTime + clip.duration / 2;
    const int shownBefore = shown;
    before = bench::processCpuSeconds();
    editor->timelineState().seek(middle, false);
    bench::spinUntil([&] { return shown > shownBefore; }, 120'000);
    monitor.push_back(cpuUntilQuiet(before));

    const QJsonObject at{{"time", middle}};
    before = bench::processCpuSeconds();
    stall.reset();
    if (!agent.call(QStringLiteral("render_frame"), at)) return 1;
    firstStall.push_back(stall.longestSeconds());
    first.push_back(cpuUntilQuiet(before));
    before = bench::processCpuSeconds();
    stall.reset();
    if (!agent.call(QStringLiteral("render_frame"), at)) return 1;
    secondStall.push_back(stall.longestSeconds());
    second.push_back(cpuUntilQuiet(before));
  }
  const double plainMedian = bench::median(plain);

  std::printf("%s photos (%s), %d clips over %d photos, of %.2f s each on a 1080p timeline\n", kind.c_str(),
              camera      ? "4000 x 3000 JPEG, Exif orientation 6, Display P3"
              : drawnSize ? "1440 x 1080 PNG"
              : large     ? "4000 x 3000 JPEG"
                          : "320 x 180 PNG",
              clipCount, photos, clipSeconds);
  std::printf("plain decode: median %.3f CPU s (min %.3f, max %.3f)\n", plainMedian,
              *std::min_element(plain.begin(), plain.end()), *std::max_element(plain.begin(), plain.end()));
  printSpread("monitor's draw", monitor, plainMedian);
  printSpread("render_frame", first, plainMedian);
  printSpread("render_frame again", second, plainMedian);
  std::printf(
      "main thread's longest stall in a render_frame: median %.3f s, max %.3f s; again: median %.3f s, max %.3f s\n",
      bench::median(firstStall), *std::max_element(firstStall.begin(), firstStall.end()), bench::median(secondStall),
      *std::max_element(secondStall.begin(), secondStall.end()));
  const StillPictureCache::Counters drawn = StillPictureCache::shared().counters();
  std::printf("still decodes after the render_frames: %lld for %d photos (%lld served from the cache)\n",
              static_cast<long long>(drawn.decodes), photos, static_cast<long long>(drawn.hits));

  if (exporting) {
    const QString movie = probe.home.filePath(QStringLiteral("photos.mp4"));
    const double before = bench::processCpuSeconds();
    stall.reset();
    if (!agent.call(QStringLiteral("export_start"), {{"path", movie}})) return 1;
    // The export's own start: until its first report of progress, or its end.
    bench::spinUntil(
        [&] {
          const std::optional<QJsonObject> status = agent.call(QStringLiteral("export_status"), {});
          return !status || status->value("state").toString() != QStringLiteral("preparing");
        },
        600'000);
    std::printf("main thread's longest stall in the export's start: %.3f s\n", stall.longestSeconds());
    if (startOnly) {
      editor->exports().cancelExport();
      std::fflush(stdout);
      return 0;
    }
    QString state;
    bench::spinUntil(
        [&] {
          bench::turnFor(100);
          const std::optional<QJsonObject> status = agent.call(QStringLiteral("export_status"), {});
          state = status ? status->value("state").toString() : QStringLiteral("failed");
          return state != QStringLiteral("preparing") && state != QStringLiteral("exporting");
        },
        3'600'000);
    const double cpu = cpuUntilQuiet(before);
    if (state != QStringLiteral("finished")) {
      std::fprintf(stderr, "the export ended %s\n", qPrintable(state));
      return 1;
    }
    std::printf("export: %.2f CPU s, %.3f CPU s per photo (%.2f x the plain decode)\n", cpu, cpu / photos,
                plainMedian > 0 ? cpu / photos / plainMedian : 0.0);
    const StillPictureCache::Counters exported = StillPictureCache::shared().counters();
    std::printf("still decodes after the export: %lld for %d photos (%lld served from the cache)\n",
                static_cast<long long>(exported.decodes), photos, static_cast<long long>(exported.hits));
  }
  std::fflush(stdout);
  return 0;
}
