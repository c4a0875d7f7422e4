// The starter pack's file steps against the system's own tools on the same files: the digest of a 512 MB archive
// against the sha256sum program (goal: at most 1.1 times its time), and the extraction of a 300 MB zip of 200 files
// against bsdtar (goal: at most 1.2 times). The files are made in a temporary folder when the program starts and
// removed when it ends. Each figure includes starting the tool's process for the tools, and nothing else.
#include "BenchEventLoop.h"
#include "library/service/assetpacks/AssetPackService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

constexpr qint64 kDigestFileBytes = 512LL * 1024 * 1024;
constexpr int kZipFiles = 200;
constexpr qint64 kZipFileBytes = 300LL * 1024 * 1024 / kZipFiles;

QByteArray noise(qint64 size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(seed);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), static_cast<qsizetype>(size / 4));
  return bytes;
}

// The files every benchmark reads, made once; the folder goes when the program ends.
struct BenchFiles {
  QTemporaryDir folder;
  QString digestFile;
  QString zipFile;

  BenchFiles() {
    digestFile = folder.filePath(QStringLiteral("digest.bin"));
    QFile digest(digestFile);
    digest.open(QIODevice::WriteOnly);
    const QByteArray chunk = noise(8 * 1024 * 1024, 1);
    for (qint64 written = 0; written < kDigestFileBytes; written += chunk.size()) digest.write(chunk);
    digest.close();

    // Media packs hold files that are compressed already; they are stored as the pack's zip tool would, deflated.
    zipFile = folder.filePath(QStringLiteral("pack.zip"));
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open_filename(writer, QFile::encodeName(zipFile).constData());
    for (int i = 0; i < kZipFiles; ++i) {
      const QByteArray bytes = noise(kZipFileBytes, 100 + i);
      archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, QStringLiteral("media/clip-%1.mp4").arg(i).toUtf8().constData());
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, bytes.size());
      archive_write_header(writer, entry);
      archive_write_data(writer, bytes.constData(), static_cast<size_t>(bytes.size()));
      archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
  }
};

BenchFiles& files() {
  // QProcess and the temporary folder want an application object.
  bench::benchApplication("bench_library");
  static BenchFiles made;
  return made;
}

void runTool(benchmark::State& state, const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitCode() != 0) state.SkipWithError("the tool failed");
}

void BM_DigestSha256Hex(benchmark::State& state) {
  const QString file = files().digestFile;
  for (auto _ : state) benchmark::DoNotOptimize(AssetPackService::sha256Hex(file));
  state.SetBytesProcessed(state.iterations() * kDigestFileBytes);
}
BENCHMARK(BM_DigestSha256Hex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DigestSha256sumProgram(benchmark::State& state) {
  const QString file = files().digestFile;
  for (auto _ : state) runTool(state, QStringLiteral("sha256sum"), {file});
  state.SetBytesProcessed(state.iterations() * kDigestFileBytes);
}
BENCHMARK(BM_DigestSha256sumProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ExtractUnzip(benchmark::State& state) {
  const QString zip = files().zipFile;
  int run = 0;
  for (auto _ : state) {
    const QString into = files().folder.filePath(QStringLiteral("unzip-%1").arg(++run));
    AssetPackService::unzip(zip, into);
    state.PauseTiming();
    QDir(into).removeRecursively();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExtractUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ExtractBsdtar(benchmark::State& state) {
  const QString zip = files().zipFile;
  int run = 0;
  for (auto _ : state) {
    const QString into = files().folder.filePath(QStringLiteral("bsdtar-%1").arg(++run));
    QDir().mkpath(into);
    runTool(state, QStringLiteral("bsdtar"), {QStringLiteral("-xf"), zip, QStringLiteral("-C"), into});
    state.PauseTiming();
    QDir(into).removeRecursively();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExtractBsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
