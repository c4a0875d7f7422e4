// Saving and opening a bundle whose project.json is about 5 MB, saving one of about 28 MB beside a bare
// atomic write of the same bytes (the floor a save is measured against), and what an edit costs the main
// thread when it hands the project to the autosaver.
#include "BenchTiming.h"
#include "EditedProject.h"
#include "ProcessCpuTime.h"
#include "storage/AtomicFile.h"
#include "storage/Autosaver.h"
#include "storage/BundleFiles.h"
#include "storage/DocumentTextMemo.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

Project largeProject(int clipsPerTrack = 96) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Large");
  project.shortID = QStringLiteral("L-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = project.createdAt;
  for (int t = 0; t < 20; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = QStringLiteral("Track %1").arg(t);
    for (int c = 0; c < clipsPerTrack; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = QUuid::createUuid();
      clip.startTime = c * 2.0;
      clip.duration = 2.0;
      clip.sourceDuration = 2.0;
      clip.name = QStringLiteral("Clip %1").arg(c);
      for (int m = 0; m < 2; ++m) {
        Modifier modifier;
        modifier.id = QUuid::createUuid();
        modifier.kindID = QStringLiteral("image.brightnessContrast");
        modifier.parameters.setValue(QStringLiteral("brightness"), ModifierValue::makeDouble(0.1 * m));
        modifier.parameters.setValue(QStringLiteral("contrast"), ModifierValue::makeDouble(1.0));
        clip.modifiers.append(modifier);
      }
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
  }
  return project;
}

const Project& sharedProject() {
  static const Project project = largeProject();
  return project;
}

// About 28 MB of project.json, 17,200 clips.
const Project& hugeProject() {
  static const Project project = largeProject(860);
  return project;
}

void BM_SaveBundle(benchmark::State& state) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Large.vornproj"));
  const Project& project = sharedProject();
  for (auto _ : state) ProjectDocumentIO::write(project, bundle);
  state.counters["project_json_MB"] = QFileInfo(bundle + QStringLiteral("/project.json")).size() / 1e6;
}
BENCHMARK(BM_SaveBundle)->Unit(benchmark::kMillisecond);

void BM_SaveHugeBundle(benchmark::State& state) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Huge.vornproj"));
  const Project& project = hugeProject();
  const double cpuBefore = bench::processCpuSeconds();
  for (auto _ : state) ProjectDocumentIO::write(project, bundle);
  state.counters["project_json_MB"] = QFileInfo(bundle + QStringLiteral("/project.json")).size() / 1e6;
  state.counters["cpu_ms_all_threads"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_SaveHugeBundle)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bytes of the same project.json written the way a save replaces it (temporary file, sync, rename,
// folder sync) and nothing else.
void BM_BareWriteOfHugeDocument(benchmark::State& state) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Huge.vornproj"));
  ProjectDocumentIO::write(hugeProject(), bundle);
  QFile file(bundle + QStringLiteral("/project.json"));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  const QString name = QString::fromLatin1(BundleFiles::kProjectFileName);
  const double cpuBefore = bench::processCpuSeconds();
  for (auto _ : state) AtomicFile::write(bundle, name, BundleFiles::temporaryName(name), bytes);
  state.counters["project_json_MB"] = bytes.size() / 1e6;
  state.counters["cpu_ms_all_threads"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_BareWriteOfHugeDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

// A save of the 28 MB project and a bare write of the bytes it saved, one after the other in every iteration, so
// that both see the same machine: the iteration time is the save; the counters give the medians of both, the
// median of the pair ratios and their spread, and the CPU seconds of each.
// With `edited`, each save follows a trim of one clip and is written as the autosaver writes it, with the memo of
// the text it wrote before (the first save, before the pairs, fills it).
// `worked`: the project of bench::editedProject (15,600 clips with the editor's modifiers, 2,000 assets, dissolves),
// as the one-clip edit probe edits it; with `canvas`, that project with a canvas of 5,000 cards as well.
void saveAgainstBareWrite(benchmark::State& state, bool edited, bool worked = false, bool canvas = false) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Huge.vornproj"));
  const QString bareFolder = dir.filePath(QStringLiteral("Bare"));
  AtomicFile::createFolders(bareFolder);
  Project project = worked ? bench::editedProject(bundle) : hugeProject();
  if (canvas) bench::addCanvasCards(project, 5000);
  const std::shared_ptr<DocumentTextMemo> memo = ProjectDocumentIO::makeDocumentTextMemo();
  // When the document's folder was synced, in the save's time: what follows is the listing's write.
  QElapsedTimer saveTimer;
  double documentSynced = 0;
  // And when the temporary file was open, when every byte was handed to the kernel and when the file was synced: the
  // save's share before its first byte, while it writes, and the sync's.
  double tempCreated = 0, tempWritten = 0, tempSynced = 0;
  const BundleFiles::SaveObserver observer = [&](const BundleFiles::SaveProgress& progress) {
    if (progress.step != BundleFiles::Step::documentStep) return;
    const double now = bench::elapsedMilliseconds(saveTimer);
    switch (progress.documentStep) {
      case AtomicFile::Step::tempCreated:
        tempCreated = now;
        break;
      case AtomicFile::Step::tempWritten:
        tempWritten = now;
        break;
      case AtomicFile::Step::tempSynced:
        tempSynced = now;
        break;
      case AtomicFile::Step::folderSynced:
        documentSynced = now;
        break;
      default:
        break;
    }
  };
  const auto save = [&] {
    saveTimer.start();
    if (edited) {
      ProjectDocumentIO::write(project, bundle, *memo, observer);
    } else {
      ProjectDocumentIO::write(project, bundle, observer);
    }
  };
  ProjectDocumentIO::write(project, bundle);
  // The first save into the bundle: with a memo it fills it, as the first save after opening a project does.
  const double firstCpuBefore = bench::processCpuSeconds();
  QElapsedTimer firstTimer;
  firstTimer.start();
  save();
  const double firstSave = bench::elapsedMilliseconds(firstTimer);
  const double firstSaveCpu = bench::processCpuSeconds() - firstCpuBefore;
  QFile file(bundle + QStringLiteral("/project.json"));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  const QString name = QString::fromLatin1(BundleFiles::kProjectFileName);
  std::vector<double> saves, bares, ratios, listings, created, written, synced;
  double saveCpu = 0, bareCpu = 0;
  int edit = 0;
  for (auto _ : state) {
    if (edited) {
      // A different clip each time, its end drawn in by a tenth of a second.
      ++edit;
      Track& track = project.timeline.tracks[edit % project.timeline.tracks.size()];
      track.clips[(edit * 97) % track.clips.size()].duration -= 0.1;
    }
    QElapsedTimer timer;
    double cpu = bench::processCpuSeconds();
    timer.start();
    save();
    const double saved = bench::elapsedMilliseconds(timer);
    saveCpu += bench::processCpuSeconds() - cpu;
    cpu = bench::processCpuSeconds();
    timer.restart();
    AtomicFile::write(bareFolder, name, BundleFiles::temporaryName(name), bytes);
    const double bare = bench::elapsedMilliseconds(timer);
    bareCpu += bench::processCpuSeconds() - cpu;
    saves.push_back(saved);
    bares.push_back(bare);
    ratios.push_back(saved / bare);
    listings.push_back(saved - documentSynced);
    created.push_back(tempCreated);
    written.push_back(tempWritten);
    synced.push_back(tempSynced);
    state.SetIterationTime(saved / 1000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["listing_ms_median"] = bench::medianOf(listings);
  state.counters["temp_created_ms_median"] = bench::medianOf(created);
  state.counters["temp_written_ms_median"] = bench::medianOf(written);
  state.counters["temp_synced_ms_median"] = bench::medianOf(synced);
  state.counters["first_save_cpu_ms"] = 1000 * firstSaveCpu;
  state.counters["first_save_ms"] = firstSave;
  state.counters["save_ms_median"] = bench::medianOf(saves);
  state.counters["bare_ms_median"] = bench::medianOf(bares);
  state.counters["ratio_median"] = bench::medianOf(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["save_cpu_ms"] = 1000 * saveCpu / n;
  state.counters["bare_cpu_ms"] = 1000 * bareCpu / n;
  state.counters["project_json_MB"] = bytes.size() / 1e6;
  if (edited) {
    state.counters["runs_taken_share"] = double(memo->takenRunCount()) / double(memo->keptRunCount());
    state.counters["memo_MB"] = memo->keptTextBytes() / 1e6;
  }
}

void BM_SaveAgainstBareWrite(benchmark::State& state) { saveAgainstBareWrite(state, false); }
BENCHMARK(BM_SaveAgainstBareWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

void BM_SaveAfterOneClipEditAgainstBareWrite(benchmark::State& state) { saveAgainstBareWrite(state, true); }
BENCHMARK(BM_SaveAfterOneClipEditAgainstBareWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

void BM_SaveWorkedProjectAgainstBareWrite(benchmark::State& state) { saveAgainstBareWrite(state, false, true); }
BENCHMARK(BM_SaveWorkedProjectAgainstBareWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

void BM_SaveWorkedProjectAfterOneClipEditAgainstBareWrite(benchmark::State& state) {
  saveAgainstBareWrite(state, true, true);
}
BENCHMARK(BM_SaveWorkedProjectAfterOneClipEditAgainstBareWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(21);

void BM_SaveWorkedCanvasProjectAgainstBareWrite(benchmark::State& state) {
  saveAgainstBareWrite(state, false, true, true);
}
BENCHMARK(BM_SaveWorkedCanvasProjectAgainstBareWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

void BM_SaveWorkedCanvasProjectAfterOneClipEditAgainstBareWrite(benchmark::State& state) {
  saveAgainstBareWrite(state, true, true, true);
}
BENCHMARK(BM_SaveWorkedCanvasProjectAfterOneClipEditAgainstBareWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(21);

// The first save after a project is opened, as a person makes it: the 28 MB document left on disk by another
// process and untouched for a few seconds, opened as the editor opens it, one clip trimmed at once (so the text memo
// was never filled), then saved with a saver's memo as the autosaver saves it (keeping the text it writes for the
// next save), beside a bare write of the same bytes. The iteration time is the save; the counters give its CPU
// seconds as well.
void BM_FirstSaveAfterOpeningAgainstBareWrite(benchmark::State& state) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Opened.vornproj"));
  const QString bareFolder = dir.filePath(QStringLiteral("Bare"));
  AtomicFile::createFolders(bareFolder);
  ProjectDocumentIO::write(hugeProject(), bundle);
  const QString name = QString::fromLatin1(BundleFiles::kProjectFileName);
  QFile file(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  file.close();
  std::vector<double> saves, bares, ratios;
  double saveCpu = 0;
  int edit = 0;
  for (auto _ : state) {
    // Written by another process: this one never wrote the file it opens. A document changed in the last seconds
    // is read again by its first save whatever the opening saw, so it is left alone long enough first.
    AtomicFile::write(bundle, name, BundleFiles::temporaryName(name), bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    Project opened = ProjectsLibrary::openBundle(bundle);
    ++edit;
    Track& track = opened.timeline.tracks[edit % opened.timeline.tracks.size()];
    track.clips[(edit * 97) % track.clips.size()].duration -= 0.1;
    const std::shared_ptr<DocumentTextMemo> memo = ProjectDocumentIO::makeDocumentTextMemo();
    const double cpu = bench::processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    ProjectDocumentIO::write(opened, bundle, *memo);
    const double saved = bench::elapsedMilliseconds(timer);
    saveCpu += bench::processCpuSeconds() - cpu;
    timer.restart();
    AtomicFile::write(bareFolder, name, BundleFiles::temporaryName(name), bytes);
    const double bare = bench::elapsedMilliseconds(timer);
    saves.push_back(saved);
    bares.push_back(bare);
    ratios.push_back(saved / bare);
    state.SetIterationTime(saved / 1000);
  }
  state.counters["save_ms_median"] = bench::medianOf(saves);
  state.counters["bare_ms_median"] = bench::medianOf(bares);
  state.counters["ratio_median"] = bench::medianOf(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["save_cpu_ms"] = 1000 * saveCpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstSaveAfterOpeningAgainstBareWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_EncodeDocument(benchmark::State& state) {
  const Project& project = sharedProject();
  for (auto _ : state) benchmark::DoNotOptimize(ProjectDocumentIO::projectEncoder(project));
}
BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond);

void BM_OpenBundle(benchmark::State& state) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Large.vornproj"));
  ProjectDocumentIO::write(sharedProject(), bundle);
  for (auto _ : state) benchmark::DoNotOptimize(ProjectsLibrary::openBundle(bundle));
}
BENCHMARK(BM_OpenBundle)->Unit(benchmark::kMillisecond);

// A scheduler whose timers never fire: what remains is the main thread's share of an edit.
class IdleScheduler : public SaveScheduler {
 public:
  std::uint64_t startTimer(std::chrono::milliseconds, std::function<void()>) override { return ++m_id; }
  void cancelTimer(std::uint64_t) override {}
  void runInBackground(std::function<void()>, std::function<void()>) override {}
  void pause(std::chrono::milliseconds) override {}

 private:
  std::uint64_t m_id = 0;
};

void BM_ScheduleSaveOnMainThread(benchmark::State& state) {
  Autosaver saver(std::make_shared<IdleScheduler>());
  Project project = sharedProject();
  int edit = 0;
  for (auto _ : state) {
    project.name = QStringLiteral("Edit %1").arg(++edit);
    saver.schedule(project, QStringLiteral("/tmp/unused.vornproj"));
  }
}
BENCHMARK(BM_ScheduleSaveOnMainThread)->Unit(benchmark::kMicrosecond);

}  // namespace
