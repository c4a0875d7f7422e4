// How long a quit right after an undo waits on the history of a large project: a bundle holding the project of
// bench::editedProject (15,600 clips, about 28 MB of JSON) and a journal of `depth` one-clip edits to it. The
// history is attached with the real scheduler and, once it can undo, either undoes at once (the project just
// reopened) or first records three edits a moment apart and then undoes (an undo late in a session). The time is
// taken from the history's tear-down until every background task it left has ended, which is what the process
// waits on before it exits; the journal is then read back and must hold the stacks as they were.
//   bench_storage --benchmark_filter=HistoryQuitAfterUndo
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
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace vorn;

namespace {

struct QuitBundle {
  QTemporaryDir dir;
  QString path;
  Project last;
};

Project& editOneClip(Project& project, int i) {
  Track& track = project.timeline.tracks[i % project.timeline.tracks.size()];
  track.clips[(i * 7919) % track.clips.size()].name = QStringLiteral("Edit %1").arg(i);
  return project;
}

// A bundle with the project and a journal of `depth` steps, each one clip renamed, made once per depth; each
// run works on a copy of it, since the quit writes the journal.
const QuitBundle& quitBundle(int depth) {
  static std::map<int, std::unique_ptr<QuitBundle>> made;
  std::unique_ptr<QuitBundle>& bundle = made[depth];
  if (bundle) return *bundle;
  bundle = std::make_unique<QuitBundle>();
  bundle->path = bundle->dir.filePath(QStringLiteral("Quit.vornproj"));
  QDir().mkpath(bundle->path);
  Project project = bench::editedProject(bundle->path);
  QList<HistoryJournalWriter::Step> steps;
  HistorySnapshotCodec::Memo memo;
  for (int i = 0; i < depth; ++i) {
    editOneClip(project, i);
    const std::optional<HistorySnapshotCodec::Blocks> blocks = HistorySnapshotCodec::encodeBlocks(project, memo);
    steps.append({QUuid::createUuid(), QStringLiteral("Edit"), QDateTime::currentDateTimeUtc(), QStringLiteral("editor"),
                  [blocks] { return blocks; }});
  }
  HistoryJournalWriter().write(bundle->path, steps, {}, project.id, {}, /*budget=*/0);
  editOneClip(project, depth);
  const QByteArray json = encodeJsonText(project, /*indented=*/false);
  QFile document(bundle->path + QStringLiteral("/project.json"));
  if (!document.open(QIODevice::WriteOnly) || document.write(json) != json.size()) std::abort();
  bundle->last = project;
  return *bundle;
}

QString copyOf(const QuitBundle& bundle, const QTemporaryDir& into) {
  const QString path = into.filePath(QStringLiteral("Quit.vornproj"));
  QDir().mkpath(path);
  for (const QString& name : {QStringLiteral("project.json"), QString::fromLatin1(HistoryJournal::kFileName)}) {
    if (!QFile::copy(bundle.path + QLatin1Char('/') + name, path + QLatin1Char('/') + name)) std::abort();
  }
  return path;
}

// Everything the history handed to the background has ended and its replies have been taken.
void settle() {
  vorn::workpools::waitForDone();
  QCoreApplication::processEvents();
}

void BM_HistoryQuitAfterUndo(benchmark::State& state) {
  bench::benchApplication("bench_storage");
  const int depth = static_cast<int>(state.range(0));
  const bool inSession = state.range(1) != 0;
  const QuitBundle& bundle = quitBundle(depth);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString path = copyOf(bundle, dir);
    HistoryStore store(depth, std::make_shared<QtSaveScheduler>());
    store.attach(path);
    bench::spinUntil([&] { return store.canUndo(); });
    Project current = bundle.last;
    if (inSession) {
      // Three edits, each given the time a person takes between them, so their steps are encoded and journaled.
      for (int i = 1; i <= 3; ++i) {
        store.record(QStringLiteral("Edit"), QStringLiteral("editor"), current);
        editOneClip(current, depth + i);
        bench::turnFor(int(HistoryStore::kJournalDelay.count()) + 200);
        settle();
      }
    }
    const std::optional<HistoryStore::Restore> restored = store.undo(current);
    if (!restored) {
      state.SkipWithError("the undo restored nothing");
      break;
    }
    const qsizetype undoSteps = store.undoCount();
    const qsizetype redoSteps = store.redoCount();
    const double cpuBefore = bench::processCpuSeconds();
    state.ResumeTiming();
    store.tearDown();
    vorn::workpools::waitForDone();
    state.PauseTiming();
    cpu += bench::processCpuSeconds() - cpuBefore;
    QCoreApplication::processEvents();
    const HistoryJournal journal = HistoryJournal::read(path);
    if (journal.undo.size() != undoSteps || journal.redo.size() != redoSteps) {
      state.SkipWithError("the journal does not hold the stacks left at quit");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["cpu_s_all_threads"] = cpu / std::max<benchmark::IterationCount>(state.iterations(), 1);
}
BENCHMARK(BM_HistoryQuitAfterUndo)
    ->ArgNames({"depth", "in_session"})
    ->Args({28, 0})
    ->Args({150, 0})
    ->Args({28, 1})
    ->Args({150, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
