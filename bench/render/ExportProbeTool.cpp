// One export of the dissolve timeline as a process of its own, for timing the whole process (CPU,
// wall and peak memory) against the ffmpeg command that makes the same movie. Driven by
// bench/render/export_vs_ffmpeg.py.
//
//   vorn_export_probe sources <first> <second> [bt601]          writes the two source clips (BT.709 unless told)
//   vorn_export_probe export <first> <second> <output>          exports the timeline over them
//   vorn_export_probe ffmpeg <first> <second> <output> [bt601]  prints the equivalent ffmpeg arguments, one a
//                                                               line, for sources of that matrix

#include "DissolveTimeline.h"
#include "render/export/ExportError.h"
#include "render/export/TimelineExport.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

int usage() {
  std::fputs("usage: vorn_export_probe sources|export|ffmpeg <first> <second> [output] [bt601]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (command != QLatin1String("export")) return usage();
  vorn::ExportOptions options;
  options.resolution = vorn::ExportResolution::p1080;
  options.quality = vorn::ExportQuality::high;
  const auto resolve = [&](const QUuid& asset) -> std::optional<QUrl> {
    return QUrl::fromLocalFile(vorn::bench::isFirstDissolveAsset(asset) ? first : second);
  };
  vorn::TimelineExport job(vorn::bench::dissolveTimeline(), options, resolve);
  try {
    vorn::ExportEngine::run(job.request(output));
  } catch (const vorn::ExportError& error) {
    std::fprintf(stderr, "export failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
