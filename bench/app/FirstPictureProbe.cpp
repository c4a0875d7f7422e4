// How long the application takes from its start to the first picture of a large project in the program monitor:
// the project of bench::editedProject (15,600 clips over 2,000 assets, the first 100 of them real movies, about
// 28 MB of JSON; with a canvas of `cards` cards when asked), opened from the command line as a person opens it.
// Timed from outside against ffplay opening the project's first movie by bench/app/first_picture_vs_ffplay.py.
//
//   vorn_first_picture_probe make <folder> [cards]   writes the bundle into the folder and prints the path of the
//                                                     movie the timeline starts with
//   vorn_first_picture_probe open <folder> [name]    opens it (or the project of that name in its place, such as
//                                                     vorn_large_project_bundle's "Large Project") with empty caches
//                                                     of its own, prints "first picture" with the
//                                                     milliseconds since the probe started once the player has
//                                                     its first frame (and the colour of its middle, R,G,B),
//                                                     "first painted" once the program monitor
//                                                     draws a picture (the player's, or the paused still over
//                                                     it), "first still" when the paused still comes (with the colour
//                                                     of its middle), and quits
//   vorn_first_picture_probe show <folder> [name]    the same, but stays open once it has shown the picture, until
//                                                     it is ended from outside (first_picture_vs_ffplay.py watches
//                                                     the screen for the picture, then ends it)
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "ProbeHome.h"
#include "ProbeMedia.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "platform/FreedMemory.h"
#include "storage/ProjectDocumentIO.h"
#include "timeline/monitor/PlayerController.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vorn;

namespace {

QString bundleIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("projects/Long edit.vornproj")); }

int make(const QString& folder, int cards) {
  const QString bundle = bundleIn(folder);
  QDir().mkpath(QDir(folder).filePath(QStringLiteral("projects")));
  Project project = bench::editedProject(bundle);
  bench::addCanvasCards(project, cards);
  ProjectDocumentIO::writeNewBundle(project, bundle);
  if (const QString failure = bench::writePresentAssets(project, 100); !failure.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(failure));
    return 1;
  }
  const QUuid first = project.timeline.tracks.first().clips.first().assetID;
  for (const Asset& asset : project.assets) {
    if (asset.id == first) std::printf("%s\n", qPrintable(asset.url->toLocalFile()));
  }
  return 0;
}

int open(QApplication& application, const QString& folder, const QString& name, const QElapsedTimer& sinceStart,
         bool stays) {
  // Caches and settings of this run alone, so that every run opens the project for the first time.
  QTemporaryDir run(QDir(folder).filePath(QStringLiteral("run-XXXXXX")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(run.filePath(QStringLiteral("data"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(run.filePath(QStringLiteral("config"))));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(run.filePath(QStringLiteral("cache"))));
  qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", QFile::encodeName(run.filePath(QStringLiteral("library"))));
  QDir().mkpath(run.filePath(QStringLiteral("library")));
  const QString bundle = bundleIn(folder);

  auto app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      run.filePath(QStringLiteral("settings.ini"))});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();
  qint64 shown = -1;
  qint64 still = -1;
  QMetaObject::Connection connection;
  QMetaObject::Connection stillConnection;
  // When the program monitor first draws a picture: its player's layer once the player has one, or the paused still
  // over it once that has come. What the person sees, once the main thread is free to draw it.
  struct PaintWatch : QObject {
    const qint64* shown = nullptr;
    const qint64* still = nullptr;
    const QElapsedTimer* clock = nullptr;
    qint64 painted = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::Paint || painted >= 0) return false;
      const bool player = *shown >= 0 && watched->inherits("vorn::PreviewPlayerLayer");
      const bool paused = *still >= 0 && watched->inherits("vorn::VornFoundation::LivePreviewLayerView");
      if ((player || paused) && static_cast<QWidget*>(watched)->isVisible()) {
        painted = clock->elapsed();
        std::printf("first painted %lld ms\n", static_cast<long long>(painted));
        std::fflush(stdout);
      }
      return false;
    }
  } paints;
  paints.shown = &shown;
  paints.still = &still;
  paints.clock = &sinceStart;
  application.installEventFilter(&paints);
  bench::spinUntil([&] {
    if (shown >= 0 && paints.painted >= 0) return true;
    EditorState* editor = bench::openedEditor(*app, name);
    // The player of the editor on screen from the moment it is made: the load hands it the picture it drew while
    // the project was read, before the load ends.
    const EditorView* view = app->mainWindow()->findChild<EditorView*>();
    EditorState* opening = view ? view->state() : nullptr;
    PlayerController* player = opening ? EditorViewObjects::of(*opening)->player() : nullptr;
    if (player && !connection) {
      connection = QObject::connect(player, &PlayerController::frameReady, [&](const QImage& image) {
        if (image.isNull() || shown >= 0) return;
        shown = sinceStart.elapsed();
        // The colour of its middle as the monitor shows it, over black: what the screen is watched for.
        const QColor middle =
            image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixelColor(image.width() / 2, image.height() / 2);
        std::printf("first picture %lld ms %d,%d,%d\n", static_cast<long long>(shown), middle.red(), middle.green(),
                    middle.blue());
        std::fflush(stdout);
      });
    }
    if (editor && !stillConnection) {
      // The paused picture at the playhead, which the monitor shows over the player's until playback starts.
      EditorPlayback* playback = &editor->playback();
      stillConnection = QObject::connect(playback, &EditorPlayback::livePreviewFrameChanged, [&, playback] {
        if (still >= 0 || !playback->livePreviewFrame() || playback->livePreviewFrame()->isNull()) return;
        still = sinceStart.elapsed();
        const QImage& frame = *playback->livePreviewFrame();
        const QColor middle =
            frame.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixelColor(frame.width() / 2, frame.height() / 2);
        std::printf("first still %lld ms %d,%d,%d\n", static_cast<long long>(still), middle.red(), middle.green(),
                    middle.blue());
        std::fflush(stdout);
      });
    }
    return false;
  });
  if (shown < 0) {
    std::fprintf(stderr, "no picture came\n");
    return 1;
  }
  if (!stays) QTimer::singleShot(0, [&] { app->requestQuit(); });
  app->run();
  app.reset();
  (void)application;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  // The allocator as the application sets it up: its arenas and mapping threshold change how fast a large project
  // is read on several threads.
  configureAllocator();
  if (argc < 3) {
    std::fputs("usage: vorn_first_picture_probe make <folder> [cards] | open <folder> [name] | show <folder> [name]\n",
               stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "make") == 0) return make(folder, argc > 3 ? std::atoi(argv[3]) : 0);
  // bench::editedProject's name unless told: reading it from the bundle would read the whole document once more.
  const QString name = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Long edit");
  if (std::strcmp(argv[1], "open") == 0) return open(application, folder, name, sinceStart, false);
  if (std::strcmp(argv[1], "show") == 0) return open(application, folder, name, sinceStart, true);
  return 2;
}
