// One export of the dissolve timeline as a process of its own, for timing the whole process (CPU,
// wall and peak memory) against the ffmpeg command that makes the same movie. Driven by
// bench/render/export_vs_ffmpeg.py.
//
//   vorn_export_probe sources <first> <second> [bt601]          writes the two source clips (BT.709 unless told)
//   vorn_export_probe export <first> <second> <output>          exports the timeline over them
//   vorn_export_probe ffmpeg <first> <second> <output> [bt601]  prints the equivalent ffmpeg arguments, one a
//                                                               line, for sources of that matrix
//   vorn_export_probe repeat <first> <second> <output> <count>  exports it `count` times in one process and
//                                                               prints the resting memory (VmRSS) after each

#include "DissolveTimeline.h"
#include "platform/FreedMemory.h"
#include "render/export/ExportError.h"
#include "render/export/TimelineExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// The process's resident memory now, in MiB.
double residentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}

int usage() {
  std::fputs("usage: vorn_export_probe sources|export|ffmpeg <first> <second> [output] [bt601]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the application sets it up: its arenas and mapping threshold change how the export's
  // threads and x264's share the memory they take and give back.
  vorn::configureAllocator();
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 4) return usage();
  const QString& command = args.at(1);
  const QString& first = args.at(2);
  const QString& second = args.at(3);
  const auto matrix = args.last() == QLatin1String("bt601") ? vorn::bench::DissolveSourceMatrix::bt601
                                                            : vorn::bench::DissolveSourceMatrix::bt709;
  if (command == QLatin1String("sources")) {
    const QString error = vorn::bench::writeDissolveSources(first, second, matrix);
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  if (args.size() < 5) return usage();
  const QString& output = args.at(4);
  if (command == QLatin1String("ffmpeg")) {
    QTextStream out(stdout);
    for (const QString& argument : vorn::bench::ffmpegDissolveArguments(first, second, output, matrix))
      out << argument << '\n';
    return 0;
  }
  const bool repeat = command == QLatin1String("repeat");
  if (command != QLatin1String("export") && !repeat) return usage();
  const int count = repeat && args.size() > 5 ? std::max(1, args.at(5).toInt()) : 1;
  vorn::ExportOptions options;
  options.resolution = vorn::ExportResolution::p1080;
  options.quality = vorn::ExportQuality::high;
  const auto resolve = [&](const QUuid& asset) -> std::optional<QUrl> {
    return QUrl::fromLocalFile(vorn::bench::isFirstDissolveAsset(asset) ? first : second);
  };
  if (repeat) std::printf("before: %.0f MiB\n", residentMiB());
  for (int i = 0; i < count; ++i) {
    vorn::TimelineExport job(vorn::bench::dissolveTimeline(), options, resolve);
    try {
      vorn::ExportEngine::run(job.request(output));
    } catch (const vorn::ExportError& error) {
      std::fprintf(stderr, "export failed: %s\n", error.what());
      return 1;
    }
    if (repeat) {
      // At rest: what the export's threads left behind has had a moment to be let go.
      QThread::msleep(500);
      std::printf("after export %d: %.0f MiB\n", i + 1, residentMiB());
      std::fflush(stdout);
    }
  }
  return 0;
}
