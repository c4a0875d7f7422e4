// How long the application takes to quit right after an undo on a large project: the project of
// bench::editedProject (15,600 clips, about 28 MB of JSON, its media missing) opened the way a person opens it;
// once the editor has settled it trims `edits` clips `spacing` milliseconds apart, undoes the last one and asks at
// once to quit, as the Quit command does. Prints the wall time from that request until the event loop ended, until
// the application was gone and until every background task it left had ended (what the process waits on before it
// exits), and checks that the bundle then holds the undone project and a journal whose newest redo step is the trim.
// With `sessions`, the same bundle is then opened that many times more, each time undoing once as soon as undo is
// there and quitting at once: each prints the journal's size and what the session added to it.
//
//   vorn_quit_after_undo_probe [edits] [spacing ms] [sessions] [canvas cards]
#include "BenchEventLoop.h"
#include "ProbeHome.h"
#include "ProcessCpuTime.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "platform/WorkPools.h"
#include "storage/HistoryJournal.h"
#include "storage/ProjectDocumentIO.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace vorn;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int edits = argc > 1 ? std::atoi(argv[1]) : 4;
  const int spacing = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int sessions = argc > 3 ? std::atoi(argv[3]) : 0;

  bench::ProbeHome probe(argc > 4 ? std::atoi(argv[4]) : 0);
  const QTemporaryDir& home = probe.home;
  const QString& bundle = probe.bundle;
  const Project& project = probe.project;

  auto app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      home.filePath(QStringLiteral("settings.ini"))});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();
  bench::spinUntil([&] { return bench::openedEditor(*app, project.name) != nullptr; });
  EditorState* editor = bench::openedEditor(*app, project.name);
  if (!editor) {
    std::fprintf(stderr, "the project never opened\n");
    return 1;
  }
  editor->setActiveSection(EditorSection::editor);
  bench::turnFor(std::max(spacing, 3000));
  Project undone;
  for (int e = 0; e < edits; ++e) {
    if (e == edits - 1) undone = editor->fullProject();
    const Track& track = editor->timelineState().timeline().tracks[e % 6];
    const QUuid clipID = track.clips[(e * 797 + 5) % track.clips.size()].id;
    editor->timelineState().updateClip(clipID, [](Clip& clip) {
      clip.duration -= 0.1;
      clip.sourceDuration -= 0.1;
    });
    bench::turnFor(spacing);
  }

  QElapsedTimer clock;
  qint64 loopEnded = 0;
  double cpuBefore = 0;
  QTimer::singleShot(0, [&] {
    editor->undo();
    // For a profile of the quit alone (perf record -k CLOCK_MONOTONIC): `perf report --time <this>,`.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "quit asked for at monotonic %lld.%06ld s\n", static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000);
    cpuBefore = bench::processCpuSeconds();
    clock.start();
    app->requestQuit();
  });
  app->run();
  loopEnded = clock.elapsed();
  app.reset();
  const qint64 appGone = clock.elapsed();
  vorn::workpools::waitForDone();
  const qint64 tasksEnded = clock.elapsed();
  const double cpu = bench::processCpuSeconds() - cpuBefore;

  // What the next session finds.
  const Project saved = ProjectDocumentIO::readProject(bundle);
  const HistoryJournal journal = HistoryJournal::read(bundle);
  const bool projectSaved = saved.timeline.tracks == undone.timeline.tracks;
  const bool journalWhole = journal.undo.size() == edits - 1 && journal.redo.size() == 1;
  std::printf("quit after undo (%d edits %d ms apart): loop ended %lld ms, application gone %lld ms, background "
              "tasks ended %lld ms (CPU %.2f s); project saved %s, journal %lld undo / %lld redo %s\n",
              edits, spacing, static_cast<long long>(loopEnded), static_cast<long long>(appGone),
              static_cast<long long>(tasksEnded), cpu, projectSaved ? "yes" : "NO",
              static_cast<long long>(journal.undo.size()), static_cast<long long>(journal.redo.size()),
              journalWhole ? "as left" : "NOT AS LEFT");
  std::fflush(stdout);
  if (!projectSaved || !journalWhole) return 1;

  const QString journalPath = bundle + QStringLiteral("/") + QString::fromLatin1(HistoryJournal::kFileName);
  qsizetype undoSteps = journal.undo.size();
  qsizetype redoSteps = journal.redo.size();
  for (int s = 1; s <= sessions; ++s) {
    const qint64 before = QFileInfo(journalPath).size();
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
        {},
        home.filePath(QStringLiteral("settings.ini"))});
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
    bench::spinUntil([&] {
      EditorState* opened = bench::openedEditor(*app, project.name);
      return opened && opened->historyStore().canUndo();
    });
    EditorState* reopened = bench::openedEditor(*app, project.name);
    if (!reopened) {
      std::fprintf(stderr, "session %d: the project never opened\n", s);
      return 1;
    }
    QTimer::singleShot(0, [&] {
      reopened->undo();
      app->requestQuit();
    });
    clock.restart();
    app->run();
    app.reset();
    vorn::workpools::waitForDone();
    const qint64 quitMs = clock.elapsed();
    const HistoryJournal after = HistoryJournal::read(bundle);
    const bool whole = after.undo.size() == undoSteps - 1 && after.redo.size() == redoSteps + 1;
    undoSteps = after.undo.size();
    redoSteps = after.redo.size();
    const qint64 size = QFileInfo(journalPath).size();
    std::printf("session %d (reopen, undo, quit): journal %lld bytes, %+lld; quit %lld ms; %lld undo / %lld redo %s\n",
                s, static_cast<long long>(size), static_cast<long long>(size - before), static_cast<long long>(quitMs),
                static_cast<long long>(undoSteps), static_cast<long long>(redoSteps),
                whole ? "as left" : "NOT AS LEFT");
    std::fflush(stdout);
    if (!whole) return 1;
  }
  return 0;
}
