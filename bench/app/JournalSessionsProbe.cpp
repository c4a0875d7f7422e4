// The undo journal across sessions of the application, each session a process of its own as a person's launches are:
// the project of bench::editedProject (15,600 clips, about 28 MB of JSON; with `cards` canvas cards) opened the way a
// person opens it, `edits` one-clip trims each followed by the journal's quiet period, then `sessions` sessions that
// reopen the project, undo once as soon as undo is there and quit at once. Each such session runs beside its peer in
// the same run, a session that reopens the project and quits without an edit, the two alternating. Prints what each
// session added to the journal against the bytes a step of the first session added, and the wall time of each
// session and of its quit (from the undo until the process has ended its work), with the medians and the load.
//
//   vorn_journal_sessions_probe [edits] [sessions] [cards]
#include "BenchEventLoop.h"
#include "BenchTiming.h"
#include "ProbeHome.h"
#include "ProcessCpuTime.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "platform/WorkPools.h"
#include "storage/HistoryJournal.h"
#include "storage/HistoryStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vorn;

namespace {

std::unique_ptr<Application> launch(const QString& home, const QString& bundle) {
  auto app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      QDir(home).filePath(QStringLiteral("settings.ini"))});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();
  return app;
}

// Quits as the Quit command does, after `last`, and waits for what the quit left running: the milliseconds from
// `last` until then.
double quitAfter(std::unique_ptr<Application>& app, const std::function<void()>& last) {
  QElapsedTimer clock;
  QTimer::singleShot(0, [&] {
    clock.start();
    last();
    app->requestQuit();
  });
  app->run();
  app.reset();
  vorn::workpools::waitForDone();
  return bench::elapsedMilliseconds(clock);
}

// One later session, in this program started again: reopens the bundle, undoes once ("u") or not ("n") as soon as
// undo is there, quits, and prints the milliseconds its quit took and the CPU seconds the process used.
int runSession(int argc, char** argv) {
  if (argc < 6) return 2;
  const QString home = QString::fromLocal8Bit(argv[2]);
  const QString bundle = QString::fromLocal8Bit(argv[3]);
  const QString name = QString::fromLocal8Bit(argv[4]);
  const bool undoes = QByteArray(argv[5]) == "u";
  bench::useProbeHome(QDir(home));
  QApplication application(argc, argv);
  std::unique_ptr<Application> app = launch(home, bundle);
  bench::spinUntil([&] {
    EditorState* opened = bench::openedEditor(*app, name);
    return opened && opened->historyStore().canUndo();
  });
  EditorState* editor = bench::openedEditor(*app, name);
  if (!editor) {
    std::fprintf(stderr, "the project never opened\n");
    return 1;
  }
  const double quitMs = quitAfter(app, [&] {
    if (undoes) editor->undo();
  });
  std::printf("%.1f %.3f\n", quitMs, bench::processCpuSeconds());
  return 0;
}

struct Session {
  double wallMs = 0;
  double quitMs = 0;
  double cpuSeconds = 0;
};

Session sessionInProcessOfItsOwn(const QString& home, const QString& bundle, const QString& name, bool undoes) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--session"), home, bundle, name, undoes ? QStringLiteral("u") : QStringLiteral("n")});
  if (!child.waitForFinished(-1) || child.exitCode() != 0) {
    std::fprintf(stderr, "a session failed\n");
    std::exit(1);
  }
  Session session;
  session.wallMs = bench::elapsedMilliseconds(clock);
  const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
  if (fields.size() == 2) {
    session.quitMs = fields[0].toDouble();
    session.cpuSeconds = fields[1].toDouble();
  }
  return session;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 1 && QByteArray(argv[1]) == "--session") return runSession(argc, argv);
  const int edits = argc > 1 ? std::atoi(argv[1]) : 20;
  const int sessions = argc > 2 ? std::atoi(argv[2]) : 5;
  QApplication application(argc, argv);
  bench::ProbeHome probe(argc > 3 ? std::atoi(argv[3]) : 0);
  const QString home = probe.home.path();
  const QString& bundle = probe.bundle;
  const QString& name = probe.project.name;
  const QString journalPath = QDir(bundle).filePath(QString::fromLatin1(HistoryJournal::kFileName));
  const auto size = [&] { return QFileInfo(journalPath).size(); };

  // The first session: trims all over the project, each journalled after its quiet period.
  std::unique_ptr<Application> app = launch(home, bundle);
  bench::spinUntil([&] { return bench::openedEditor(*app, name) != nullptr; });
  EditorState* editor = bench::openedEditor(*app, name);
  if (!editor) {
    std::fprintf(stderr, "the project never opened\n");
    return 1;
  }
  bench::turnFor(3000);
  std::vector<double> stepBytes;
  for (int e = 0; e < edits; ++e) {
    const qint64 before = size();
    const Track& track = editor->timelineState().timeline().tracks[e % 6];
    const QUuid clipID = track.clips[(e * 797 + 5) % track.clips.size()].id;
    editor->timelineState().updateClip(clipID, [](Clip& clip) {
      clip.duration -= 0.1;
      clip.sourceDuration -= 0.1;
    });
    bench::spinUntil([&] { return size() != before && HistoryJournal::read(bundle).undo.size() == e + 1; });
    if (e > 0) stepBytes.push_back(static_cast<double>(size() - before));
  }
  quitAfter(app, [] {});
  const double step = bench::medianOf(stepBytes);
  std::printf("first session: %d trims, journal %lld bytes, a step %.0f bytes (median)\n", edits,
              static_cast<long long>(size()), step);
  std::fflush(stdout);

  std::vector<double> added;
  std::vector<double> undoWall;
  std::vector<double> peerWall;
  std::vector<double> undoQuit;
  std::vector<double> peerQuit;
  for (int s = 1; s <= sessions; ++s) {
    // Sides alternate, so neither always runs first after the other.
    Session undoing;
    Session peer;
    qint64 before = 0;
    for (const bool undoes : s % 2 ? std::vector<bool>{true, false} : std::vector<bool>{false, true}) {
      if (undoes) before = size();
      (undoes ? undoing : peer) = sessionInProcessOfItsOwn(home, bundle, name, undoes);
      if (undoes) added.push_back(static_cast<double>(size() - before));
    }
    undoWall.push_back(undoing.wallMs);
    peerWall.push_back(peer.wallMs);
    undoQuit.push_back(undoing.quitMs);
    peerQuit.push_back(peer.quitMs);
    const HistoryJournal journal = HistoryJournal::read(bundle);
    std::printf(
        "session %d (reopen, undo, quit): journal %lld bytes, %+.0f (%.2f steps), %lld undo / %lld redo; "
        "session %.0f ms (peer without the undo %.0f ms), quit %.0f ms (peer %.0f ms), CPU %.2f s (peer %.2f s)\n",
        s, static_cast<long long>(size()), added.back(), step > 0 ? added.back() / step : 0.0,
        static_cast<long long>(journal.undo.size()), static_cast<long long>(journal.redo.size()), undoing.wallMs,
        peer.wallMs, undoing.quitMs, peer.quitMs, undoing.cpuSeconds, peer.cpuSeconds);
    std::fflush(stdout);
  }
  QFile loadAverage(QStringLiteral("/proc/loadavg"));
  const QByteArray load = loadAverage.open(QIODevice::ReadOnly) ? loadAverage.readAll().trimmed() : QByteArray("?");
  std::printf(
      "medians over %d sessions: added %.0f bytes (%.2f steps); session %.0f ms vs %.0f ms without the undo "
      "(%.2fx); quit %.0f ms vs %.0f ms (%.2fx); load %s\n",
      sessions, bench::medianOf(added), step > 0 ? bench::medianOf(added) / step : 0.0, bench::medianOf(undoWall),
      bench::medianOf(peerWall), bench::medianOf(undoWall) / std::max(bench::medianOf(peerWall), 1.0),
      bench::medianOf(undoQuit), bench::medianOf(peerQuit),
      bench::medianOf(undoQuit) / std::max(bench::medianOf(peerQuit), 1.0), load.constData());
  return 0;
}
