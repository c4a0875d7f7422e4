// How long the application takes from its start to its window and to the first picture of a large project when the
// person's keyring is slow to answer: the project of bench::editedProject opened from the command line, as a person
// (not a verification run), with a stored session in a keyring that the desktop starts on demand and that takes
// seconds to come up. Run by bench/app/keyring_launch.sh, which gives it a private session bus whose Secret Service
// (gnome-keyring) starts only after the delay it is asked for.
//
//   vorn_keyring_launch_probe make <folder>    writes the bundle into the folder
//   vorn_keyring_launch_probe store <folder>   keeps a stored session in the keyring
//   vorn_keyring_launch_probe open <folder>    opens the bundle against a fake back end on loopback and prints, in
//                                              milliseconds since the probe started: "window shown", "first
//                                              picture" (the player's first frame), "first painted" (the monitor
//                                              drawing it), "session restored" (the keyring answered and the account
//                                              arrived), and "longest stall" (the longest time the main thread did
//                                              not turn its event loop until both the picture and the session came)
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "ProbeHome.h"
#include "ProbeMedia.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "backend/auth/KeychainSessionTokenStore.h"
#include "editor/view/EditorView.h"
#include "platform/FreedMemory.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"
#include "timeline/monitor/PlayerController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

using namespace vorn;

namespace {

QString bundleIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("projects/Long edit.vornproj")); }

int make(const QString& folder) {
  const QString bundle = bundleIn(folder);
  QDir().mkpath(QDir(folder).filePath(QStringLiteral("projects")));
  Project project = bench::editedProject(bundle);
  ProjectDocumentIO::writeNewBundle(project, bundle);
  if (const QString failure = bench::writePresentAssets(project, 100); !failure.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(failure));
    return 1;
  }
  return 0;
}

int store() {
  // Off the main thread, as the application writes it.
  const SessionTokenStoring::PairSave refused = std::async(std::launch::async, [] {
                                                  return KeychainSessionTokenStore::shared()->saveTokens(
                                                      QStringLiteral("access-probe"), QStringLiteral("refresh-probe"));
                                                }).get();
  if (refused) {
    std::fprintf(stderr, "the keyring refused the session\n");
    return 1;
  }
  return 0;
}

int open(QApplication& application, const QString& folder, const QElapsedTimer& sinceStart) {
  test::FakeBackend backend;
  qputenv("VORN_API_BASE_URL", backend.url().toString().toUtf8());
  QTemporaryDir run(QDir(folder).filePath(QStringLiteral("run-XXXXXX")));
  bench::useProbeHome(QDir(run.path()));
  auto app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), bundleIn(folder)}, {}, run.filePath(QStringLiteral("settings.ini"))});
  bench::showMainWindow(*app);
  const QString name = QStringLiteral("Long edit");

  // The main thread's turns: the longest time between two of them is the longest the window did not answer.
  QElapsedTimer sinceTurn;
  sinceTurn.start();
  qint64 longestStall = 0;
  QTimer heartbeat;
  heartbeat.setInterval(5);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTurn.restart()); });
  heartbeat.start();

  qint64 windowShown = -1;
  qint64 picture = -1;
  qint64 restored = -1;
  struct PaintWatch : QObject {
    const qint64* picture = nullptr;
    const QElapsedTimer* clock = nullptr;
    qint64 painted = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::Paint || painted >= 0 || *picture < 0) return false;
      if (watched->inherits("vorn::PreviewPlayerLayer") && static_cast<QWidget*>(watched)->isVisible()) {
        painted = clock->elapsed();
        std::printf("first painted %lld ms\n", static_cast<long long>(painted));
        std::fflush(stdout);
      }
      return false;
    }
  } paints;
  paints.picture = &picture;
  paints.clock = &sinceStart;
  application.installEventFilter(&paints);
  QMetaObject::Connection connection;
  bench::spinUntil(
      [&] {
        if (windowShown < 0 && app->mainWindow()->isVisible()) {
          windowShown = sinceStart.elapsed();
          std::printf("window shown %lld ms\n", static_cast<long long>(windowShown));
          std::fflush(stdout);
        }
        if (restored < 0 && app->appState()->currentUser()) {
          restored = sinceStart.elapsed();
          std::printf("session restored %lld ms\n", static_cast<long long>(restored));
          std::fflush(stdout);
        }
        const EditorView* view = app->mainWindow()->findChild<EditorView*>();
        EditorState* opening = view ? view->state() : nullptr;
        PlayerController* player = opening ? EditorViewObjects::of(*opening)->player() : nullptr;
        if (player && !connection) {
          connection = QObject::connect(player, &PlayerController::frameReady, [&](const QImage& image) {
            if (image.isNull() || picture >= 0) return;
            picture = sinceStart.elapsed();
            std::printf("first picture %lld ms\n", static_cast<long long>(picture));
            std::fflush(stdout);
          });
        }
        return picture >= 0 && paints.painted >= 0 && restored >= 0;
      },
      60'000);
  heartbeat.stop();
  std::printf("longest stall %lld ms\n", static_cast<long long>(longestStall));
  std::fflush(stdout);
  const bool complete = picture >= 0 && restored >= 0;
  if (!complete) std::fprintf(stderr, "the picture or the session never came\n");
  QTimer::singleShot(0, [&] { app->requestQuit(); });
  app->run();
  app.reset();
  return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  configureAllocator();
  if (argc < 3) {
    std::fputs("usage: vorn_keyring_launch_probe make|store|open <folder>\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "make") == 0) return make(folder);
  if (std::strcmp(argv[1], "store") == 0) return store();
  if (std::strcmp(argv[1], "open") == 0) return open(application, folder, sinceStart);
  return 2;
}
