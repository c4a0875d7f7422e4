// What the undo journal of a large project gains over sessions that reopen it, as the application uses it: a
// bundle holding bench::editedProject (15,600 clips, about 28 MB of JSON), a first session of `edits` one-clip
// trims with the journal's quiet period after each, then one session for each letter of `sessions`: "u" reopens
// the project, undoes once and quits at once; "t" reopens it, trims one clip, waits past the quiet period and
// quits; "n" reopens it and quits. Each session writes the document the project is left as, as the editor's
// save does. Prints the journal's size after each session, what the session added, and how long its quit took
// until the journal was on disk, then reads the journal back and checks that the stacks undo to the projects
// each session left.
//   history_sessions_probe [edits] [sessions]
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "ProcessCpuTime.h"
#include "model/JsonCoding.h"
#include "platform/WorkPools.h"
#include "storage/HistoryJournal.h"
#include "storage/HistoryStore.h"
#include "storage/SaveScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace vorn;

namespace {

void drain() {
  do {
    vorn::workpools::waitForDone();
    QCoreApplication::processEvents();
  } while (!vorn::workpools::waitForDone(0));
}

bool writeDocument(const QString& bundle, const Project& project) {
  const QByteArray json = encodeJsonText(project, /*indented=*/false);
  QFile document(bundle + QStringLiteral("/project.json"));
  return document.open(QIODevice::WriteOnly) && document.write(json) == json.size();
}

void trim(Project& project, int i) {
  Track& track = project.timeline.tracks[i % project.timeline.tracks.size()];
  Clip& clip = track.clips[(i * 7919 + 13) % track.clips.size()];
  clip.duration -= 0.1;
  clip.sourceDuration -= 0.1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int edits = argc > 1 ? std::atoi(argv[1]) : 150;
  const QByteArray sessions = argc > 2 ? QByteArray(argv[2]) : QByteArray("uuuuuuu");

  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Sessions.vornproj"));
  QDir().mkpath(bundle);
  Project project = bench::editedProject(bundle);
  if (!writeDocument(bundle, project)) return 1;
  const QString journalPath = bundle + QStringLiteral("/history.journal");
  const auto journalSize = [&] { return QFileInfo(journalPath).size(); };

  // The projects the undo stack leads back to, newest last, as the sessions leave them.
  QList<Project> undoable;
  QList<Project> redoable;
  {
    auto store = std::make_unique<HistoryStore>(HistoryStore::kBaseDepth * 3, std::make_shared<QtSaveScheduler>());
    store->attach(bundle);
    drain();
    for (int i = 0; i < edits; ++i) {
      store->record(QStringLiteral("Trim"), QStringLiteral("editor"), project);
      undoable.append(project);
      trim(project, i);
      bench::turnFor(400);
      drain();
    }
    if (!writeDocument(bundle, project)) return 1;
    store->tearDown();
    drain();
  }
  std::printf("first session: %d trims, journal %lld bytes\n", edits, static_cast<long long>(journalSize()));

  int trims = edits;
  for (qsizetype s = 0; s < sessions.size(); ++s) {
    const qint64 before = journalSize();
    auto store = std::make_unique<HistoryStore>(HistoryStore::kBaseDepth * 3, std::make_shared<QtSaveScheduler>());
    store->attach(bundle);
    drain();
    const char kind = sessions[s];
    if (kind == 'u') {
      const std::optional<HistoryStore::Restore> restore = store->undo(project);
      if (!restore || restore->project != undoable.last()) {
        std::fprintf(stderr, "session %lld: the undo did not give the project before the last trim\n",
                     static_cast<long long>(s + 1));
        return 1;
      }
      redoable.append(project);
      project = restore->project;
      undoable.removeLast();
    } else if (kind == 't') {
      store->record(QStringLiteral("Trim"), QStringLiteral("editor"), project);
      undoable.append(project);
      redoable.clear();
      trim(project, trims++);
      bench::turnFor(400);
      drain();
    }
    if (!writeDocument(bundle, project)) return 1;
    const double cpuBefore = bench::processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    store->tearDown();
    drain();
    const qint64 quitMs = clock.elapsed();
    const double quitCpu = bench::processCpuSeconds() - cpuBefore;
    store.reset();
    std::printf("session %lld (%c): journal %lld bytes, %+lld; quit %lld ms, %.2f CPU-s; stacks %lld/%lld\n",
                static_cast<long long>(s + 1), kind, static_cast<long long>(journalSize()),
                static_cast<long long>(journalSize() - before), static_cast<long long>(quitMs), quitCpu,
                static_cast<long long>(undoable.size()), static_cast<long long>(redoable.size()));
  }

  // The journal's stacks, walked from the last session's project: every step gives the project it held.
  auto store = std::make_unique<HistoryStore>(HistoryStore::kBaseDepth * 3, std::make_shared<QtSaveScheduler>());
  store->attach(bundle);
  drain();
  bool same = store->undoCount() == undoable.size() && store->redoCount() == redoable.size();
  Project walked = project;
  for (qsizetype r = redoable.size() - 1; same && r >= 0; --r) {
    const std::optional<HistoryStore::Restore> restore = store->redo(walked);
    same = restore && restore->project == redoable[r];
    if (restore) walked = restore->project;
  }
  std::printf("the journal read back: %lld undo and %lld redo steps, %s\n", static_cast<long long>(store->undoCount()),
              static_cast<long long>(store->redoCount()), same ? "redo gives each project" : "NOT THE PROJECTS LEFT");
  store->tearDown();
  drain();
  return same ? 0 : 1;
}
