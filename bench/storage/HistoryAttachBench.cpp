// How long undo takes to become available when a large project is opened again: a bundle holding the
// project of bench::editedProject (15,600 clips, about 28 MB of JSON) and a journal of `depth` one-clip
// edits to it, written as the history writes it; the history is attached with the real scheduler and the
// time is taken until it can undo. A second figure is the first undo after that, which decodes its step.
//   bench_storage --benchmark_filter=HistoryAttach
#include "EditedProject.h"
#include "ProcessCpuTime.h"
#include "model/JsonCoding.h"
#include "platform/WorkPools.h"
#include "storage/HistoryJournal.h"
#include "storage/HistoryStore.h"
#include "storage/SaveScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace vorn;

namespace {

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_storage";
  static char* argv[] = {name, nullptr};
  // Never destroyed: see the other benchmarks that keep an application in a static.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct AttachBundle {
  QTemporaryDir dir;
  QString path;
  Project last;
  qint64 journalBytes = 0;
};

// A bundle with the project and a journal of `depth` steps, each one clip renamed, made once per depth.
const AttachBundle& attachBundle(int depth) {
  static std::map<int, std::unique_ptr<AttachBundle>> made;
  std::unique_ptr<AttachBundle>& bundle = made[depth];
  if (bundle) return *bundle;
  bundle = std::make_unique<AttachBundle>();
  bundle->path = bundle->dir.filePath(QStringLiteral("Attach.vornproj"));
  QDir().mkpath(bundle->path);
  Project project = bench::editedProject(bundle->path);
  QList<HistoryJournalWriter::Step> steps;
  HistorySnapshotCodec::Memo memo;
  for (int i = 0; i < depth; ++i) {
    Track& track = project.timeline.tracks[i % project.timeline.tracks.size()];
    track.clips[(i * 7919) % track.clips.size()].name = QStringLiteral("Edit %1").arg(i);
    const std::optional<HistorySnapshotCodec::Blocks> blocks = HistorySnapshotCodec::encodeBlocks(project, memo);
    steps.append({QUuid::createUuid(), QStringLiteral("Edit"), QDateTime::currentDateTimeUtc(), QStringLiteral("editor"),
                  [blocks] { return blocks; }});
  }
  HistoryJournalWriter().write(bundle->path, steps, {}, project.id, {}, /*budget=*/0);
  Track& track = project.timeline.tracks[0];
  track.clips[0].name = QStringLiteral("Current");
  const QByteArray json = encodeJsonText(project, /*indented=*/false);
  QFile document(bundle->path + QStringLiteral("/project.json"));
  if (!document.open(QIODevice::WriteOnly) || document.write(json) != json.size()) std::abort();
  bundle->last = project;
  bundle->journalBytes = QFileInfo(bundle->path + QStringLiteral("/history.journal")).size();
  return *bundle;
}

// Turns the event loop until the history can undo, the background read done.
void waitForUndo(const HistoryStore& store) {
  while (!store.canUndo()) {
    vorn::workpools::waitForDone(5);
    QCoreApplication::processEvents();
  }
}

void BM_HistoryAttachUntilUndo(benchmark::State& state) {
  ensureApplication();
  const int depth = static_cast<int>(state.range(0));
  const AttachBundle& bundle = attachBundle(depth);
  const double cpuBefore = bench::processCpuSeconds();
  qsizetype steps = 0;
  for (auto _ : state) {
    HistoryStore store(depth, std::make_shared<QtSaveScheduler>());
    store.attach(bundle.path);
    waitForUndo(store);
    steps = store.undoCount();
    state.PauseTiming();
    store.tearDown();
    state.ResumeTiming();
  }
  state.counters["undo_steps"] = static_cast<double>(steps);
  state.counters["journal_MB"] = bundle.journalBytes / 1e6;
  state.counters["cpu_s_all_threads"] = (bench::processCpuSeconds() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_HistoryAttachUntilUndo)->Arg(28)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first undo once the history is attached: the newest step decoded into the project it holds.
void BM_HistoryAttachFirstUndo(benchmark::State& state) {
  ensureApplication();
  const int depth = static_cast<int>(state.range(0));
  const AttachBundle& bundle = attachBundle(depth);
  bool restored = false;
  for (auto _ : state) {
    state.PauseTiming();
    HistoryStore store(depth, std::make_shared<QtSaveScheduler>());
    store.attach(bundle.path);
    waitForUndo(store);
    state.ResumeTiming();
    restored = store.undo(bundle.last).has_value();
    state.PauseTiming();
    store.tearDown();
    state.ResumeTiming();
  }
  if (!restored) state.SkipWithError("the first undo restored nothing");
}
BENCHMARK(BM_HistoryAttachFirstUndo)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
