// The project list at scale: listing a projects folder of 2,000 bundles next to a bare scan of the
// same folder (its entries and one stat each), and what creating one more project costs at 10 and at
// 2,000 projects. The folders are made once per process; making 2,000 bundles takes a while.
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "storage/SaveScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

using namespace vorn;

namespace {

// Runs background work and its completion at once on the calling thread, so a benchmark iteration
// covers the whole operation.
class InlineScheduler : public SaveScheduler {
 public:
  std::uint64_t startTimer(std::chrono::milliseconds, std::function<void()>) override { return ++m_id; }
  void cancelTimer(std::uint64_t) override {}
  void runInBackground(std::function<void()> work, std::function<void()> done) override {
    work();
    done();
  }
  void pause(std::chrono::milliseconds) override {}

 private:
  std::uint64_t m_id = 0;
};

// A projects folder holding `count` bundles, with its own settings file and library.
struct ProjectsFolder {
  QTemporaryDir dir;
  QString root = dir.filePath(QStringLiteral("Projects"));
  std::unique_ptr<ProjectsLibrary> library;
  int created = 0;

  explicit ProjectsFolder(int count) {
    QDir().mkpath(root);
    for (int i = 0; i < count; ++i) createOne();
    auto settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    library = std::make_unique<ProjectsLibrary>(settings, root, dir.filePath(QStringLiteral("scratch")),
                                                std::make_shared<InlineScheduler>());
  }

  void createOne() {
    const QString name = QStringLiteral("Project %1").arg(created++);
    ProjectDocumentIO::writeNewBundle(ProjectsLibrary::makeNewProject(name, Project::ProjectTone::vorn, {1920, 1080}),
                                      QDir(root).filePath(name + QStringLiteral(".vornproj")));
  }

  QUrl nextBundleURL() {
    return QUrl::fromLocalFile(QDir(root).filePath(QStringLiteral("Project %1.vornproj").arg(created++)));
  }
};

ProjectsFolder& folderOf(int count) {
  static std::map<int, std::unique_ptr<ProjectsFolder>> folders;
  std::unique_ptr<ProjectsFolder>& folder = folders[count];
  if (!folder) folder = std::make_unique<ProjectsFolder>(count);
  return *folder;
}

void BM_ListProjects(benchmark::State& state) {
  ProjectsFolder& folder = folderOf(static_cast<int>(state.range(0)));
  qsizetype listed = 0;
  for (auto _ : state) {
    QFuture<QList<ProjectStub>> future = folder.library->knownProjectLocations();
    listed = future.result().size();
  }
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListProjects)->Arg(2000)->Unit(benchmark::kMillisecond);

// The first listing of a session, which reads every bundle's metadata.json.
void BM_FirstListProjects(benchmark::State& state) {
  ProjectsFolder& folder = folderOf(static_cast<int>(state.range(0)));
  auto settings = std::make_shared<QSettings>(folder.dir.filePath(QStringLiteral("first.ini")), QSettings::IniFormat);
  for (auto _ : state) {
    ProjectsLibrary library(settings, folder.root, folder.dir.filePath(QStringLiteral("scratch")),
                            std::make_shared<InlineScheduler>());
    benchmark::DoNotOptimize(library.knownProjectLocations().result().size());
  }
}
BENCHMARK(BM_FirstListProjects)->Arg(2000)->Unit(benchmark::kMillisecond);

// The floor a listing is measured against: the folder's entries and one stat of each.
void BM_BareDirectoryScan(benchmark::State& state) {
  ProjectsFolder& folder = folderOf(static_cast<int>(state.range(0)));
  qsizetype folders = 0;
  for (auto _ : state) {
    folders = 0;
    const QFileInfoList entries = QDir(folder.root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) folders += entry.isDir() ? 1 : 0;
  }
  state.counters["entries"] = static_cast<double>(folders);
}
BENCHMARK(BM_BareDirectoryScan)->Arg(2000)->Unit(benchmark::kMillisecond);

// The first listing's work per bundle, on one thread, piece by piece: the look at each bundle's files, the
// read of each listing file, and the stub made from a listing.
void BM_FirstListingPieces(benchmark::State& state) {
  ProjectsFolder& folder = folderOf(static_cast<int>(state.range(0)));
  QStringList bundles;
  for (const QFileInfo& entry : QDir(folder.root).entryInfoList({QStringLiteral("*.vornproj")}, QDir::Dirs)) {
    bundles.append(entry.absoluteFilePath());
  }
  using Clock = std::chrono::steady_clock;
  double fingerprints = 0, listings = 0, stubs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (const QString& bundle : bundles) benchmark::DoNotOptimize(ProjectStubCache::fingerprint(bundle).has_value());
    const Clock::time_point read = Clock::now();
    QList<ProjectListingMetadata> metadata;
    for (const QString& bundle : bundles) metadata.append(*BundleFiles::readListing(bundle));
    const Clock::time_point made = Clock::now();
    for (qsizetype i = 0; i < bundles.size(); ++i) {
      benchmark::DoNotOptimize(ProjectsLibrary::makeStub(metadata[i], QUrl::fromLocalFile(bundles[i])).name.size());
    }
    const Clock::time_point end = Clock::now();
    fingerprints += std::chrono::duration<double, std::milli>(read - start).count();
    listings += std::chrono::duration<double, std::milli>(made - read).count();
    stubs += std::chrono::duration<double, std::milli>(end - made).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fingerprintsMs"] = fingerprints / n;
  state.counters["listingReadsMs"] = listings / n;
  state.counters["stubsMs"] = stubs / n;
}
BENCHMARK(BM_FirstListingPieces)->Arg(2000)->Unit(benchmark::kMillisecond);

// One more project in a folder of n, through the library (write, record as recent, update the list).
void BM_CreateProject(benchmark::State& state) {
  ProjectsFolder& folder = folderOf(static_cast<int>(state.range(0)));
  folder.library->knownProjectLocations().waitForFinished();
  for (auto _ : state) {
    folder.library
        ->createProject(folder.nextBundleURL(), QStringLiteral("New"), Project::ProjectTone::vorn, {1920, 1080})
        .waitForFinished();
  }
}
BENCHMARK(BM_CreateProject)->Arg(10)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
