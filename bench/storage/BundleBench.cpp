// Saving and opening a bundle whose project.json is about 5 MB, and what an edit costs the main thread
// when it hands the project to the autosaver.
#include "storage/Autosaver.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

Project largeProject() {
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
    for (int c = 0; c < 96; ++c) {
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

void BM_SaveBundle(benchmark::State& state) {
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Large.vornproj"));
  const Project& project = sharedProject();
  for (auto _ : state) ProjectDocumentIO::write(project, bundle);
  state.counters["project_json_MB"] = QFileInfo(bundle + QStringLiteral("/project.json")).size() / 1e6;
}
BENCHMARK(BM_SaveBundle)->Unit(benchmark::kMillisecond);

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
