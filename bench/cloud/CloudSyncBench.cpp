// The cloud sync's heavy steps, each beside its floor (whole-process figures where the floor is a program):
// - SHA-256 of 100 files, 1 GiB in all, read in 1 MiB chunks, beside `sha256sum` over the same files (warm page
//   cache). Goal: at most 1.1 times.
// - A warm manifest of 10,000 files (every sha cache entry matches) beside a bare stat loop over the same paths.
//   Goal: at most 3 times.
// - A gzip round trip of a 20 MB project.json through Gzip beside zlib's own gzip stream (deflate and inflate with
//   the gzip wrapper). Goal: at most 1.1 times.
// - 200 files of 1 MiB fetched by ProjectAssetFetcher from the fake back end (and synced to disk once, as the
//   downloader does) beside `curl` fetching the same links four at a time. Goal: at most 1.3 times. Both report
//   "cpu_ms_per_fetch": the CPU time of every thread of the process and of curl, per fetch; the fake back end serves
//   both from this process, so the difference is the two clients' own.
// Run: bench_cloud_sync (needs about 1.3 GB free in the temporary folder)

#include "BenchEventLoop.h"
#include "ProcessCpuTime.h"
#include "ZlibGzip.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "cloud/download/ProjectAssetFetcher.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "model/CanvasCard.h"
#include "support/FakeBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <sys/stat.h>

namespace vorn {
namespace {

QCoreApplication& benchApplication() { return bench::benchApplication("bench_cloud_sync"); }
using bench::spinUntil;

QByteArray patterned(qint64 size, int seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 state = 2166136261U ^ static_cast<quint32>(seed);
  for (qint64 i = 0; i < size; ++i) {
    state = state * 1664525U + 1013904223U;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Stops the run when a file cannot be written (a full disk), removing `folder` first: an aborted run removes no
// temporary folder of its own.
void writeFile(const QString& path, const QByteArray& bytes, const QString& folder) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    file.close();
    QDir(folder).removeRecursively();
    qFatal("cannot write %s", qPrintable(path));
  }
}

// One temporary folder for the whole run, removed at exit (the sets below live until then).
const QTemporaryDir& benchRoot() {
  static const QTemporaryDir root;
  return root;
}

// A folder of its own inside the run's folder.
struct SubFolder {
  QString base;
  explicit SubFolder(const QString& name) : base(benchRoot().filePath(name)) { QDir().mkpath(base); }
  QString path() const { return base; }
  QString filePath(const QString& name) const { return base + QLatin1Char('/') + name; }
};

// ---- hashing ----

struct HashFiles {
  SubFolder dir{QStringLiteral("hash")};
  QStringList files;
};

const HashFiles& hashFiles() {
  static HashFiles* made = [] {
    auto* set = new HashFiles;
    constexpr qint64 kEach = (1LL << 30) / 100;
    const QByteArray block = patterned(kEach, 7);
    for (int i = 0; i < 100; ++i) {
      const QString path = set->dir.filePath(QStringLiteral("asset-%1.bin").arg(i));
      writeFile(path, block, set->dir.path());
      set->files.append(path);
    }
    return set;
  }();
  return *made;
}

void BM_Sha256_Manifest(benchmark::State& state) {
  const HashFiles& set = hashFiles();
  for (auto _ : state) {
    for (const QString& file : set.files) benchmark::DoNotOptimize(ProjectManifest::sha256Hex(file, file));
  }
  state.SetBytesProcessed(state.iterations() * (1LL << 30));
}
BENCHMARK(BM_Sha256_Manifest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha256_sha256sum(benchmark::State& state) {
  const HashFiles& set = hashFiles();
  for (auto _ : state) {
    QProcess process;
    process.start(QStringLiteral("sha256sum"), set.files);
    process.waitForFinished(-1);
    if (process.exitCode() != 0) state.SkipWithError("sha256sum failed");
  }
  state.SetBytesProcessed(state.iterations() * (1LL << 30));
}
BENCHMARK(BM_Sha256_sha256sum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- warm manifest ----

struct ManifestBundle {
  SubFolder dir{QStringLiteral("manifest")};
  Project project;
  QMap<QString, ShaCacheEntry> cache;
  QStringList paths;
};

ManifestBundle& manifestBundle() {
  static ManifestBundle* made = [] {
    auto* bundle = new ManifestBundle;
    const QByteArray bytes = patterned(2048, 3);
    for (int i = 0; i < 10000; ++i) {
      const QString path = bundle->dir.filePath(QStringLiteral("assets/%1/clip-%2.mov").arg(i % 50).arg(i));
      writeFile(path, bytes, bundle->dir.path());
      bundle->paths.append(path);
      Asset asset;
      asset.id = QUuid::createUuid();
      asset.url = QUrl::fromLocalFile(path);
      bundle->project.assets.append(asset);
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = asset.id;
      bundle->project.canvas.cards.append(card);
    }
    ProjectManifest::build(bundle->project, bundle->dir.path(), bundle->cache);
    return bundle;
  }();
  return *made;
}

void BM_Manifest_Warm(benchmark::State& state) {
  ManifestBundle& bundle = manifestBundle();
  for (auto _ : state)
    benchmark::DoNotOptimize(ProjectManifest::build(bundle.project, bundle.dir.path(), bundle.cache));
}
BENCHMARK(BM_Manifest_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Manifest_StatLoop(benchmark::State& state) {
  ManifestBundle& bundle = manifestBundle();
  QList<QByteArray> encoded;
  for (const QString& path : bundle.paths) encoded.append(QFile::encodeName(path));
  for (auto _ : state) {
    qint64 total = 0;
    for (const QByteArray& path : encoded) {
      struct stat info {};
      if (::stat(path.constData(), &info) == 0) total += info.st_size;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Manifest_StatLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- gzip ----

const QByteArray& projectJSON() {
  static const QByteArray json = [] {
    QByteArray text = "{\n  \"assets\" : [\n";
    int i = 0;
    while (text.size() < 20'000'000) {
      text += "    {\n      \"id\" : \"" +
              QUuid(static_cast<uint>(i), 7, 9, 1, 2, 3, 4, 5, 6, 7, 8)
                  .toString(QUuid::WithoutBraces)
                  .toUpper()
                  .toLatin1() +
              "\",\n      \"name\" : \"Clip " + QByteArray::number(i) +
              "\",\n      \"duration\" : " + QByteArray::number(12.5 + (i % 97) * 0.25) +
              ",\n      \"url\" : \"assets\\/clip-" + QByteArray::number(i) +
              ".mov\",\n      \"width\" : 1920,\n      \"height\" : 1080\n    },\n";
      ++i;
    }
    text += "    {}\n  ]\n}\n";
    return text;
  }();
  return json;
}

void BM_Gzip_RoundTrip(benchmark::State& state) {
  const QByteArray& json = projectJSON();
  for (auto _ : state) benchmark::DoNotOptimize(Gzip::decode(Gzip::encode(json)));
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_Gzip_RoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gzip_ZlibStream(benchmark::State& state) {
  const QByteArray& json = projectJSON();
  for (auto _ : state) {
    QByteArray packed = bench::zlibGzip(json);
    z_stream inflating{};
    inflateInit2(&inflating, 15 + 16);
    QByteArray unpacked(json.size(), Qt::Uninitialized);
    inflating.next_in = reinterpret_cast<Bytef*>(packed.data());
    inflating.avail_in = static_cast<uInt>(packed.size());
    inflating.next_out = reinterpret_cast<Bytef*>(unpacked.data());
    inflating.avail_out = static_cast<uInt>(unpacked.size());
    inflate(&inflating, Z_FINISH);
    inflateEnd(&inflating);
    benchmark::DoNotOptimize(unpacked);
  }
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_Gzip_ZlibStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- fetch ----

// The fake back end serves from a thread of its own, as a real server would not share the client's thread; both
// sides are then measured against the same server.
struct FetchSetup {
  QThread serverThread;
  QObject anchor;
  test::FakeBackend* backend = nullptr;
  SubFolder dir{QStringLiteral("fetch")};
  QList<ManifestEntry> manifest;
  QMap<QString, QUrl> links;
};

FetchSetup& fetchSetup() {
  static FetchSetup* made = [] {
    benchApplication();
    auto* setup = new FetchSetup;
    setup->serverThread.start();
    setup->anchor.moveToThread(&setup->serverThread);
    QMetaObject::invokeMethod(
        &setup->anchor,
        [setup] {
          setup->backend = new test::FakeBackend;
          for (int i = 0; i < 200; ++i) {
            const QByteArray bytes = patterned(1 << 20, 100 + i);
            const QString hash = setup->backend->putAsset(bytes);
            setup->manifest.append({QStringLiteral("assets/%1.bin").arg(i), hash, bytes.size()});
            setup->links.insert(hash, setup->backend->presignedURL("GET", hash));
          }
        },
        Qt::BlockingQueuedConnection);
    return setup;
  }();
  return *made;
}

// Range 0: the fetch alone, as curl fetches; range 1: with the one sync of the staging folder the downloader adds
// before it keeps the files (curl writes without it).
void BM_Fetch_ProjectAssetFetcher(benchmark::State& state) {
  const bool durable = state.range(0) != 0;
  FetchSetup& setup = fetchSetup();
  auto api = std::make_shared<LiveProjectsAPI>([]() -> APIClient { throw std::runtime_error("no client needed"); });
  ProjectAssetFetcher::Exchanges exchanges = ProjectAssetFetcher::liveExchanges(QUuid::createUuid(), api);
  // Links straight from the fake's signer: the lookup request is not what is measured.
  exchanges.downloadURLs = [&setup](QStringList) -> QCoro::Task<QMap<QString, QUrl>> {
    return [](QMap<QString, QUrl> links) -> QCoro::Task<QMap<QString, QUrl>> { co_return links; }(setup.links);
  };
  int round = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double cpuBefore = bench::processAndChildrenCpuSeconds();
    const QString bundle = setup.dir.filePath(QStringLiteral("ours-%1").arg(round++));
    ProjectAssetFetcher fetcher(exchanges);
    bool done = false;
    bool failed = false;
    QCoro::Task<void> fetching = [](ProjectAssetFetcher* fetcher, QList<ManifestEntry> manifest, QString bundle,
                                    bool durable, bool* done, bool* failed) -> QCoro::Task<void> {
      try {
        QCoro::Task<void> running = fetcher->fetch(manifest, bundle, {});
        co_await running;
        if (durable) {
          QCoro::Task<void> syncing = ProjectAssetFetcher::syncToDisk(bundle);
          co_await syncing;
        }
      } catch (...) {
        // Reported below, so the temporary folders are still removed on the way out.
        *failed = true;
      }
      *done = true;
    }(&fetcher, setup.manifest, bundle, durable, &done, &failed);
    spinUntil([&] { return done; });
    cpu += bench::processAndChildrenCpuSeconds() - cpuBefore;
    if (failed) {
      state.SkipWithError("the fetch failed");
      break;
    }
    state.PauseTiming();
    QDir(bundle).removeRecursively();
    state.ResumeTiming();
  }
  state.counters["cpu_ms_per_fetch"] = 1000 * cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * 200LL * (1 << 20));
}
BENCHMARK(BM_Fetch_ProjectAssetFetcher)
    ->ArgName("durable")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_Fetch_Curl(benchmark::State& state) {
  FetchSetup& setup = fetchSetup();
  const QString folder = setup.dir.filePath(QStringLiteral("curl"));
  QByteArray config;
  int i = 0;
  for (const QUrl& link : std::as_const(setup.links)) {
    config += "url = \"" + link.toEncoded() + "\"\noutput = \"" + QFile::encodeName(folder) + "/" +
              QByteArray::number(i++) + ".bin\"\n";
  }
  const QString configPath = setup.dir.filePath(QStringLiteral("curl.conf"));
  writeFile(configPath, config, setup.dir.path());
  double cpu = 0;
  for (auto _ : state) {
    const double cpuBefore = bench::processAndChildrenCpuSeconds();
    QProcess process;
    process.start(QStringLiteral("curl"),
                  {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--parallel"),
                   QStringLiteral("--parallel-max"), QStringLiteral("4"), QStringLiteral("--create-dirs"),
                   QStringLiteral("--config"), configPath});
    spinUntil([&] { return process.state() == QProcess::NotRunning; });
    cpu += bench::processAndChildrenCpuSeconds() - cpuBefore;
    if (process.exitCode() != 0) state.SkipWithError("curl failed");
    state.PauseTiming();
    QDir(folder).removeRecursively();
    state.ResumeTiming();
  }
  state.counters["cpu_ms_per_fetch"] = 1000 * cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * 200LL * (1 << 20));
}
BENCHMARK(BM_Fetch_Curl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace vorn
