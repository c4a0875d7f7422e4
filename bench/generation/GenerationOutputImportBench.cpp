// A 300 MB video output imported by the generation service (streamed to a temporary file, moved into the assets
// folder, probed) beside `curl -o` of the same signed link, both against the fake back end running as its own
// process. Goals: at most 1.2 times curl's wall time, and the importing process's resident memory grows by less
// than 64 MB while it imports. Run: bench_generation (needs about 1 GB free in the temporary folder)

#include "BenchEventLoop.h"
#include "generation/service/GenerationService.h"
#include "mediasupport/TestClip.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace vorn {
namespace {

// Decimal megabytes, exactly 300,000,000 bytes: the fixture is padded to this size, the import is
// checked against it, and both throughput figures multiply it by the iterations.
constexpr qint64 kOutputBytes = 300LL * 1000 * 1000;

QCoreApplication& benchApplication() { return bench::benchApplication("bench_generation"); }
using bench::spinUntil;

// This process's resident set, from /proc.
qint64 residentBytes() {
  // The kernel reports a line such as "VmRSS:   2048 kB"; dropping the six-character label and
  // taking the first word gives 2048, times 1024 is 2,097,152 bytes. An unreadable file or a
  // missing line gives 0.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return 0;
}

// Shared by both benchmarks. The folder holds the served file, the project and curl's target; link
// may be used only when ready is true.
struct Setup {
  QTemporaryDir dir;
  QProcess server;
  QUrl link;
  bool ready = false;
};

// A real clip followed by a "free" box that brings the file to 300 MB: still a valid MP4 for the probe.
bool writeOutput(const QString& path) {
  if (!test::writeTestClip(path, test::TestClipRecipe{}).isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::Append)) return false;
  const qint64 padding = kOutputBytes - file.size();
  // MP4 box sizes are big-endian and include the eight header bytes, so the full padding is stored
  // here while the loop below writes eight bytes less. A 1,000,000-byte clip gets a box of
  // 299,000,000: 285 whole chunks, then a last one of 155,832 bytes.
  const quint32 boxSize = qToBigEndian(static_cast<quint32>(padding));
  file.write(reinterpret_cast<const char*>(&boxSize), 4);
  file.write("free", 4);
  const QByteArray chunk(1 << 20, '\x5a');
  for (qint64 left = padding - 8; left > 0; left -= chunk.size()) file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
  // Also catches short writes, whose results are not checked one by one.
  return file.size() == kOutputBytes;
}

// Runs its body once, at the first call. Every failure still returns the object, with ready left
// false, so callers must test that first.
Setup& setup() {
  static Setup* made = [] {
    benchApplication();
    auto* setup = new Setup;
    const QString output = setup->dir.filePath(QStringLiteral("output.mp4"));
    if (!writeOutput(output)) return setup;
    QTcpServer probe;
    // With no port given, the system picks a free one; closing the probe releases it for the
    // server process.
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    setup->server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    setup->server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vorn-fake-backend"),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--generation-output"),
                         QStringLiteral("video_1=") + output});
    // The first line of output is taken as the sign that the server is up; an early exit also ends
    // the wait.
    spinUntil([&] { return setup->server.canReadLine() || setup->server.state() == QProcess::NotRunning; });
    // The fake logs every request; its output is not read further.
    setup->server.setStandardOutputFile(QProcess::nullDevice());
    URLRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/files/video_1/download-url").arg(port));
    request.headers.set("Authorization", "Bearer bench");
    bool done = false;
    // State goes in as parameters, which the coroutine frame copies; captures would die with the
    // temporary lambda at the end of this statement.
    [](Setup* setup, URLRequest request, bool* done) -> QCoro::Task<void> {
      try {
        QCoro::Task<URLDataResult> asking = URLSession::shared().data(request);
        const URLDataResult answer = co_await asking;
        setup->link = QUrl(QJsonDocument::fromJson(answer.data).object().value(QStringLiteral("url")).toString());
        setup->ready = setup->link.isValid();
      } catch (...) {
      }
      *done = true;
    }(setup, request, &done);
    // done is set after the catch as well, so a failed request ends this wait too.
    spinUntil([&] { return done; });
    return setup;
  }();
  return *made;
}

void BM_Import_GenerationService(benchmark::State& state) {
  Setup& bench = setup();
  if (!bench.ready) {
    state.SkipWithError("the fake back end did not start");
    return;
  }
  GenerationService service;
  const QString project = bench.dir.filePath(QStringLiteral("Film.vorn"));
  qint64 growth = 0;
  for (auto _ : state) {
    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer sampler;
    // The timer fires only while spinUntil turns the event loop, so a peak between ticks can be
    // missed; one more reading follows the import.
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
    sampler.start(5);
    std::optional<Asset> asset;
    bool done = false;
    [](GenerationService* service, QString url, QString project, std::optional<Asset>* asset,
       bool* done) -> QCoro::Task<void> {
      QCoro::Task<std::optional<Asset>> importing =
          service->importMediaOutput(url, QStringLiteral("video/mp4"), project, Asset::AssetType::video);
      *asset = co_await importing;
      *done = true;
    }(&service, bench.link.toString(), project, &asset, &done);
    spinUntil([&] { return done; });
    sampler.stop();
    peak = std::max(peak, residentBytes());
    growth = std::max(growth, peak - before);
    // A matching size shows the whole file arrived, and a duration shows the probe could read it.
    if (!asset || asset->fileSize != kOutputBytes || !asset->duration) {
      state.SkipWithError("the import failed");
      break;
    }
    // Deleting the project is left out of the time, and the next round starts without the earlier
    // import.
    state.PauseTiming();
    QDir(project).removeRecursively();
    state.ResumeTiming();
  }
  state.counters["rss_growth_MB"] = static_cast<double>(growth) / (1024.0 * 1024.0);
  state.SetBytesProcessed(state.iterations() * kOutputBytes);
}
BENCHMARK(BM_Import_GenerationService)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Import_Curl(benchmark::State& state) {
  Setup& bench = setup();
  if (!bench.ready) {
    state.SkipWithError("the fake back end did not start");
    return;
  }
  const QString target = bench.dir.filePath(QStringLiteral("curl.mp4"));
  for (auto _ : state) {
    QProcess process;
    // --fail turns an HTTP error into a non-zero exit code, which the check below reports.
    process.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("-o"),
                                           target, bench.link.toString()});
    spinUntil([&] { return process.state() == QProcess::NotRunning; });
    if (process.exitCode() != 0) state.SkipWithError("curl failed");
    state.PauseTiming();
    QFile::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kOutputBytes);
}
// Curl works in a child process, so wall time is what counts here, not this thread's CPU time.
BENCHMARK(BM_Import_Curl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vorn
