// One push of the sync engine with no new assets, beside its floor:
// - BM_Push_Engine: a 5,000-card project over 2,000 asset files whose digests the bundle's sha cache already holds,
//   pushed to the fake back end (warm manifest, prepare, document, finalise, the bundle's new head, the cover).
//   The counter max_stall_ms is the longest the main thread went without serving its event loop during the pushes.
// - BM_Push_Floor: QJsonDocument serialisation and zlib's gzip of the same project.json, then the three requests
//   (prepare, finalise with that document, the cover) sent by one curl process to the same fake.
// Goal: the engine at most 2 times the floor; main-thread stalls under 16 ms.
// Run: bench_cloud_push

#include "BenchEventLoop.h"
#include "ZlibGzip.h"
#include "backend/APIClient.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "cloud/sync/api/ProjectsAPI.h"
#include "model/CanvasCard.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace vorn {
namespace {

// Runs first in pushSetup, so the application object exists before any thread, timer or process of
// the benchmarks needs an event loop.
QCoreApplication& benchApplication() { return bench::benchApplication("bench_cloud_push"); }
using bench::spinUntil;

constexpr int kAssets = 2000;
// More cards than assets, so assets are shared: 5,000 cards over 2,000 assets give the first 1,000
// assets three cards and the rest two.
constexpr int kCards = 5000;

// Runs `work` on the fake's own thread and waits for it.
template <typename Work>
void onServer(QObject& anchor, Work work) {
  // The blocking connection returns only when `work` has finished, so callers may capture locals
  // by reference. It relies on `anchor` living in another thread whose event loop runs: called
  // from the anchor's own thread it would deadlock.
  QMetaObject::invokeMethod(&anchor, work, Qt::BlockingQueuedConnection);
}

// A bundle linked to a cloud project of the fake, whose assets the fake already holds, for each side; the fake serves
// from a thread of its own, as a real server would not share the client's thread.
struct PushSetup {
  QTemporaryDir root;
  QThread serverThread;
  QObject anchor;
  // Created on serverThread by pushSetup. Its project map is read and filled through onServer
  // only, so the main thread never touches the map while a request is being served.
  test::FakeBackend* backend = nullptr;
  QString access;
  Project project;
  QString ourBundle;
  // One cloud project for each side, so that a revision pushed by one benchmark never becomes the
  // head the other has to name as its parent.
  QUuid ourProject = QUuid::createUuid();
  QUuid floorProject = QUuid::createUuid();
  // Built once in pushSetup; the floor turns it into the manifest of its two JSON bodies, while
  // the engine works from the bundle.
  QList<ManifestEntry> manifest;

  QString text(QUuid id) const { return id.toString(QUuid::WithoutBraces); }
  // The head revision as the server now has it, or an empty string while it is still null, as it
  // is before the first push.
  QString head(QUuid id) {
    QString answer;
    onServer(anchor, [&] { answer = backend->projects().value(text(id)).value(QStringLiteral("headRevisionId")).toString(); });
    return answer;
  }
};

PushSetup& pushSetup() {
  // Built on first use and shared by both benchmarks. It is held by pointer and not deleted, so
  // exit does not destroy a QThread that is still running, which Qt treats as fatal.
  static PushSetup* made = [] {
    benchApplication();
    auto* setup = new PushSetup;
    setup->serverThread.start();
    // Work invoked on the anchor runs in the thread the anchor belongs to, so it has to move
    // before the first onServer call. The move itself must be made from its current thread, this
    // one.
    setup->anchor.moveToThread(&setup->serverThread);
    setup->ourBundle = setup->root.filePath(QStringLiteral("Push.vornproj"));
    Project& project = setup->project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Push");
    project.shortID = QStringLiteral("PSH-0001");
    project.createdAt = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);
    project.modifiedAt = project.createdAt;
    QList<QByteArray> contents;
    for (int i = 0; i < kAssets; ++i) {
      // Spreads the files over 20 folders of 100: asset 41 becomes Media/1/clip-41.mov.
      const QString relative = QStringLiteral("Media/%1/clip-%2.mov").arg(i % 20).arg(i);
      const QString path = setup->ourBundle + QLatin1Char('/') + relative;
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile file(path);
      // Small but distinct contents, so no two assets share a digest: asset 7 is 64 bytes of "7",
      // asset 1999 is "1999" 64 times, 256 bytes.
      QByteArray bytes = QByteArray::number(i).repeated(64);
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
      contents.append(bytes);
      Asset asset;
      asset.id = QUuid::createUuid();
      asset.createdAt = project.createdAt;
      asset.url = QUrl::fromLocalFile(path);
      project.assets.append(asset);
    }
    for (int i = 0; i < kCards; ++i) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = project.assets.at(i % kAssets).id;
      // A grid 100 cards wide and 50 high. The row uses integer division: card 250 is in column 50
      // of row 2, at (11000, 280).
      card.worldPosition = WorldPoint{i % 100 * 220.0, i / 100 * 140.0};
      project.canvas.cards.append(card);
    }
    ProjectDocumentIO::write(project, setup->ourBundle);
    QMap<QString, ShaCacheEntry> cache;
    // Starts from an empty cache and fills it while hashing the files, which must be on disk by
    // now. Storing that cache in the listing below is what makes the engine's manifest a warm one.
    setup->manifest = ProjectManifest::build(project, setup->ourBundle, cache);
    ProjectListingMetadata listing = ProjectDocumentIO::listingFor(project);
    listing.cloud = CloudLinkage{setup->ourProject, std::nullopt, std::nullopt};
    listing.shaCache = cache;
    BundleFiles::writeListing(setup->ourBundle, listing);
    QFile cover(BundleFiles::filePath(setup->ourBundle, BundleFiles::kThumbnailFileName));
    if (!cover.open(QIODevice::WriteOnly)) qFatal("cannot write the cover");
    // The length 4 keeps the leading bytes an explicit block, and the cover comes to 30,004 bytes.
    // The floor uploads this same file.
    cover.write(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(30'000, 'j'));
    // The main thread is blocked while this runs, so filling `setup` from the server thread does
    // not race with it.
    onServer(setup->anchor, [setup, contents] {
      setup->backend = new test::FakeBackend;
      // With all contents already on the server, a push has no asset to upload and only the
      // document's path is timed.
      for (const QByteArray& bytes : contents) setup->backend->putAsset(bytes);
      for (const QUuid& id : {setup->ourProject, setup->floorProject}) {
        const QString key = setup->text(id);
        setup->backend->projects().insert(key, QJsonObject{{QStringLiteral("id"), key},
                                                           {QStringLiteral("name"), QStringLiteral("Push")},
                                                           {QStringLiteral("bytesUsed"), 0},
                                                           {QStringLiteral("headRevisionId"), QJsonValue::Null}});
      }
      setup->access = setup->backend->issueTokenPair().first;
    });
    return setup;
  }();
  return *made;
}

// The longest wait between two turns of the main thread's event loop while it runs.
struct StallWatch {
  QTimer timer;
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  StallWatch() {
    // A coarse timer may be shifted to share wake-ups, and the shift would be counted as a stall.
    timer.setTimerType(Qt::PreciseTimer);
    // A tick can only arrive when the event loop turns, so the gap between ticks shows how long
    // the loop was held. Ticks at 3 ms and then 15 ms record 12 ms. An idle loop still shows about
    // the 1 ms interval.
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
  }
  // Restarts the clock and `last` together, so the pause between rounds is not taken for a stall.
  // `longest` is kept, making it a maximum over all rounds of one watch.
  void start() {
    clock.start();
    last = 0;
    timer.start(1);
  }
  void stop() { timer.stop(); }
};

// One engine serves all rounds, so each push builds on the revision of the one before.
void BM_Push_Engine(benchmark::State& state) {
  PushSetup& setup = pushSetup();
  const APIEnvironment environment = APIEnvironment::fixed(setup.backend->url());
  const QString access = setup.access;
  const auto client = [environment, access] {
    return APIClient(environment, access, URLSessionTransport::shared());
  };
  auto sync = std::make_shared<ProjectsAPI>(std::make_shared<LiveProjectsAPI>(client), client,
                                            []() -> QCoro::Task<QString> { co_return QStringLiteral("Bench"); });
  ProjectSyncEngine::Environment engineEnvironment;
  engineEnvironment.connectivity = [] { return NetworkConnectivityStatus::online; };
  engineEnvironment.linkageRecorded = [](const CloudLinkage&) {};
  ProjectSyncEngine engine(setup.ourProject, setup.ourBundle, ProjectSyncEngine::liveExchanges(setup.ourProject, sync),
                           false, engineEnvironment);
  // A copy, so that renaming it each round leaves the shared setup as it was.
  Project project = setup.project;
  StallWatch watch;
  qint64 longest = 0;
  int round = 0;
  for (auto _ : state) {
    // A new name and a later modification time make each round's document differ from the last, so
    // there is something to push.
    project.name = QStringLiteral("Push %1").arg(++round);
    project.modifiedAt = project.modifiedAt.addSecs(1);
    bool done = false;
    // Started before the change is handed over, so work the engine does directly inside these
    // calls delays the first tick and is counted.
    watch.start();
    engine.projectDidChange(project);
    engine.flush([&done] { done = true; });
    // Turns the event loop until the flush reports back. That drives the engine's replies and the
    // watch's timer, and keeps `done` alive for the callback that refers to it.
    spinUntil([&] { return done; });
    watch.stop();
    longest = std::max(longest, watch.longest);
    // The flush callback alone does not prove success; the push counts only if the engine has come
    // back to idle.
    if (engine.state() != SyncState::idle) {
      state.SkipWithError("the push failed");
      break;
    }
  }
  // Nanoseconds to milliseconds: 12,500,000 becomes 12.5.
  state.counters["max_stall_ms"] = double(longest) / 1e6;
}
// Wall-clock time, since much of a push is spent waiting on the server's thread, which this
// thread's CPU time would leave out.
BENCHMARK(BM_Push_Engine)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_Push_Floor(benchmark::State& state) {
  PushSetup& setup = pushSetup();
  QFile stored(BundleFiles::filePath(setup.ourBundle, BundleFiles::kProjectFileName));
  if (!stored.open(QIODevice::ReadOnly)) qFatal("cannot read project.json");
  // Reading and parsing stay outside the timed loop; only serialising, compressing and sending are
  // part of the floor.
  QJsonObject document = QJsonDocument::fromJson(stored.readAll()).object();
  QJsonArray manifest;
  for (const ManifestEntry& entry : std::as_const(setup.manifest))
    manifest.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                {QStringLiteral("sha256"), entry.sha256},
                                {QStringLiteral("size"), entry.size}});
  const QString base = setup.backend->url(QStringLiteral("/v1/projects/") + setup.text(setup.floorProject)).toString();
  const QString prepareBody = setup.root.filePath(QStringLiteral("prepare.json"));
  const QString finalizeBody = setup.root.filePath(QStringLiteral("finalize.json"));
  const QString cover = BundleFiles::filePath(setup.ourBundle, BundleFiles::kThumbnailFileName);
  const QString bearer = QStringLiteral("Authorization: Bearer ") + setup.access;
  int round = 0;
  for (auto _ : state) {
    // The last round moved the head, so the parent has to be asked for again. The floor's own
    // requests would not need this trip to the server thread, so it is not timed.
    state.PauseTiming();
    const QString head = setup.head(setup.floorProject);
    // The first push has no parent and must send JSON null, not an empty string.
    const QJsonValue parent = head.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(head);
    state.ResumeTiming();
    document.insert(QStringLiteral("name"), QStringLiteral("Floor %1").arg(++round));
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Indented);
    const QByteArray gzip = bench::zlibGzip(json);
    // Writes both request bodies to files for curl. The gzip bytes go in as base64 because JSON
    // cannot carry raw bytes, which adds a third to their size.
    for (const auto& [path, body] :
         {std::pair{prepareBody, QJsonObject{{QStringLiteral("parentRevisionId"), parent},
                                             {QStringLiteral("manifest"), manifest}}},
          std::pair{finalizeBody, QJsonObject{{QStringLiteral("parentRevisionId"), parent},
                                              {QStringLiteral("manifest"), manifest},
                                              {QStringLiteral("documentGzipBase64"), QString::fromLatin1(gzip.toBase64())},
                                              {QStringLiteral("deviceName"), QStringLiteral("Bench")}}}}) {
      // Declared inside the loop, so the file is flushed and closed at the end of each turn,
      // before curl reads it.
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
      file.write(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    const QString json_type = QStringLiteral("Content-Type: application/json");
    QProcess curl;
    // `--next` starts a new request with fresh options, hence the repeated flags and headers. The
    // first request is a POST through `--data-binary`, the other two are forced to PUT. `@` sends
    // a file byte for byte, and `--fail` treats an HTTP error status as a failure. The revision
    // gets a new id each round.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"), QStringLiteral("--output"), QStringLiteral("/dev/null"),
                QStringLiteral("-H"), bearer, QStringLiteral("-H"), json_type, QStringLiteral("--data-binary"),
                QLatin1Char('@') + prepareBody, base + QStringLiteral("/push/prepare"), QStringLiteral("--next"),
                QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"), QStringLiteral("--output"), QStringLiteral("/dev/null"),
                QStringLiteral("-H"), bearer, QStringLiteral("-H"), json_type, QStringLiteral("-X"), QStringLiteral("PUT"),
                QStringLiteral("--data-binary"), QLatin1Char('@') + finalizeBody,
                base + QStringLiteral("/revisions/") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                QStringLiteral("--next"), QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"), QStringLiteral("--output"),
                QStringLiteral("/dev/null"), QStringLiteral("-H"), bearer, QStringLiteral("-H"),
                QStringLiteral("Content-Type: image/jpeg"), QStringLiteral("-X"), QStringLiteral("PUT"),
                QStringLiteral("--data-binary"), QLatin1Char('@') + cover, base + QStringLiteral("/thumbnail")});
    // Waits by turning the event loop, as the engine's benchmark does, so QProcess can notice that
    // curl has ended.
    spinUntil([&] { return curl.state() == QProcess::NotRunning; });
    if (curl.exitCode() != 0) {
      qWarning("curl: %s", curl.readAllStandardError().constData());
      state.SkipWithError("curl failed");
      break;
    }
  }
}
// The same 20 rounds and wall-clock time as the engine, so the two figures compare directly;
// curl's work is in another process and would not show in this one's CPU time.
BENCHMARK(BM_Push_Floor)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
}  // namespace vorn
