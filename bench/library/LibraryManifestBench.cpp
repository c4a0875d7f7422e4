// Loading and saving a media library of 10,000 items, against a floor that reads and writes the same
// library.json with QJsonDocument alone. The goal is at most 1.3 times the floor.
#include "library/service/LibraryService.h"
#include "model/JsonCoding.h"
#include "storage/LibrarySnapshot.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

constexpr int kItemCount = 10'000;

// Kinds rotate with i % 4, giving 2,500 items of each, and each kind fills a different set of
// fields. Favourites are every tenth item, 1,000 in all; since those indices are even, they fall
// on videos (0, 20, 40) and images (10, 30, 50) alone.
LibrarySnapshot largeLibrary(const QString& root) {
  LibrarySnapshot snapshot;
  // A fixed start in UTC keeps the times the same from run to run. They rise by one second per
  // item, so no two are equal; item 9,999 lands at 12:16:39.
  const QDateTime added(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  for (int i = 0; i < kItemCount; ++i) {
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.addedAt = added.addSecs(i);
    item.name = QStringLiteral("Item %1").arg(i);
    switch (i % 4) {
      case 0:
        item.kind = LibraryItem::Kind::video;
        item.url = QUrl::fromLocalFile(root + QStringLiteral("/media/%1.mov").arg(uuidText(item.id)));
        item.thumbnailURL = QUrl::fromLocalFile(root + QStringLiteral("/thumbnails/%1.jpg").arg(uuidText(item.id)));
        item.duration = 12.5;
        item.width = 1920;
        item.height = 1080;
        item.fileSize = 48'000'000;
        break;
      case 1:
        item.kind = LibraryItem::Kind::text;
        item.textBody = QStringLiteral("A line of a script that someone kept for later. ").repeated(4);
        // Taken from the body so the two agree: 48 characters repeated 4 times give 192.
        item.textLength = item.textBody->size();
        break;
      // The braces limit the scope of provenance; without them the jump to the default label would
      // cross its initialisation and not compile.
      case 2: {
        item.kind = LibraryItem::Kind::image;
        item.url = QUrl::fromLocalFile(root + QStringLiteral("/media/%1.png").arg(uuidText(item.id)));
        item.width = 1024;
        item.height = 1024;
        item.origin = LibraryItem::Origin::generatedContent;
        LibraryItem::GenerationProvenance provenance;
        provenance.sourceProjectID = QUuid::createUuid();
        provenance.sourceCardID = QUuid::createUuid();
        provenance.sourceAssetID = QUuid::createUuid();
        provenance.prompt = QStringLiteral("a red fox in the snow, morning light");
        provenance.model = QStringLiteral("image-model-2");
        provenance.referenceImageAssetIDs = {QUuid::createUuid()};
        item.generationProvenance = provenance;
        break;
      }
      default:
        item.kind = LibraryItem::Kind::audio;
        item.url = QUrl::fromLocalFile(root + QStringLiteral("/media/%1.wav").arg(uuidText(item.id)));
        item.duration = 3.25;
        item.fileSize = 600'000;
        break;
    }
    snapshot.items.append(item);
    if (i % 10 == 0) snapshot.favoriteIDs.append(item.id);
  }
  return snapshot;
}

// A scheduler that does everything at once on the calling thread.
class ImmediateScheduler : public SaveScheduler {
 public:
  // The delay is ignored and the callback has finished before the caller receives the id. Ids
  // start at 1, so 0 is never handed out. Nothing is ever left pending, which is why cancelTimer()
  // can be empty.
  std::uint64_t startTimer(std::chrono::milliseconds, std::function<void()> callback) override {
    callback();
    return ++m_id;
  }
  void cancelTimer(std::uint64_t) override {}
  // Here done() runs before the call returns, so a caller must not count on state it sets up only
  // afterwards.
  void runInBackground(std::function<void()> work, std::function<void()> done) override {
    work();
    done();
  }
  // Returning at once keeps any wait the service asks for out of the measured times.
  void pause(std::chrono::milliseconds) override {}

 private:
  std::uint64_t m_id = 0;
};

struct BenchLibrary {
  QTemporaryDir dir;
  QString root;
  QString file;
  LibrarySnapshot snapshot;
  // The order matters: the environment variable has to point at the temporary folder before the
  // root is asked for and the snapshot saved, or the benchmark could work on another library. The
  // folder is the first member, so it exists by then and is destroyed last.
  BenchLibrary() {
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", dir.path().toLocal8Bit());
    root = LibrarySnapshot::rootURL();
    file = root + QStringLiteral("/library.json");
    snapshot = largeLibrary(root);
    LibrarySnapshot::save(snapshot);
  }
};

// Built on the first call, so any benchmark can run alone under a filter. Callers reach it before
// their loops, which keeps making and saving 10,000 items out of the timing.
BenchLibrary& library() {
  static BenchLibrary shared;
  return shared;
}

// Opening and reading the file are timed along with the parse, since a load from disk has to do
// both. The counter gives the size in units of 1,000,000 bytes.
void BM_FloorParse(benchmark::State& state) {
  const QString path = library().file;
  for (auto _ : state) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(QJsonDocument::fromJson(file.readAll()));
  }
  state.counters["file_MB"] = QFile(path).size() / 1e6;
}
BENCHMARK(BM_FloorParse)->Unit(benchmark::kMillisecond);

void BM_FloorSerialise(benchmark::State& state) {
  QFile source(library().file);
  source.open(QIODevice::ReadOnly);
  const QJsonDocument document = QJsonDocument::fromJson(source.readAll());
  const QString path = library().root + QStringLiteral("/floor.json");
  for (auto _ : state) {
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(document.toJson(QJsonDocument::Indented));
    file.commit();
  }
}
BENCHMARK(BM_FloorSerialise)->Unit(benchmark::kMillisecond);

// The result of library() is not needed here; the call makes sure that the file and the
// environment variable are in place.
void BM_StoreLoad(benchmark::State& state) {
  library();
  for (auto _ : state) benchmark::DoNotOptimize(LibrarySnapshot::load(QString()));
}
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);

void BM_StoreSave(benchmark::State& state) {
  const LibrarySnapshot& snapshot = library().snapshot;
  for (auto _ : state) LibrarySnapshot::save(snapshot);
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond);

LibraryServiceEnvironment benchEnvironment() {
  LibraryServiceEnvironment environment;
  // With everything run on the calling thread, the figures hold the work itself and no timer
  // delays or thread switches from the scheduler.
  environment.scheduler = std::make_shared<ImmediateScheduler>();
  environment.loadSnapshot = [] { return LibrarySnapshot::load(QString()); };
  environment.updateSnapshot = [](const std::function<void(LibrarySnapshot&)>& change) {
    return LibrarySnapshot::update(QString(), change);
  };
  // The items' media are not on disk, so the thumbnail repair looks at every video and writes nothing.
  environment.writeVideoThumbnail = [](const QString&, const QString&, int) {};
  return environment;
}

// The service's first load: the store's read plus the repair's look at every item.
void BM_ServiceLoad(benchmark::State& state) {
  library();
  for (auto _ : state) {
    // A fresh service each time starts unloaded, so every iteration goes through the first load.
    LibraryService service(benchEnvironment());
    service.ensureLoaded().waitForFinished();
    benchmark::DoNotOptimize(service.items().size());
  }
}
BENCHMARK(BM_ServiceLoad)->Unit(benchmark::kMillisecond);

void BM_ServiceSaveNow(benchmark::State& state) {
  library();
  LibraryService service(benchEnvironment());
  // Loading happens once, before the loop, so only saveNow() and the wait for it are timed.
  service.ensureLoaded().waitForFinished();
  for (auto _ : state) service.saveNow().waitForFinished();
}
BENCHMARK(BM_ServiceSaveNow)->Unit(benchmark::kMillisecond);

}  // namespace
