// The HDR and wide-gamut exports of WideExports.h as processes of their own, for timing the whole process (CPU, wall
// and peak memory) against ffmpeg's same chain, or one export against another:
//
//   vorn_wide_export_probe movie-source <movie>                       writes the 10 s 1080p SDR source movie
//   vorn_wide_export_probe movie <movie> <output> pq|hlg|sdr10 [fine] exports it as HEVC in that space (with `fine`,
//                                                                     at a bitrate that keeps every code)
//   vorn_wide_export_probe movie-ffmpeg <movie> <output> pq|hlg|sdr10 prints ffmpeg's arguments, one a line
//   vorn_wide_export_probe slides <folder>                            writes the 20 Display P3 photographs
//   vorn_wide_export_probe slideshow <folder> <output> p3|srgb [rest] exports the slide show; with `rest`, prints
//                                                                     the resident memory once it has ended
//   vorn_wide_export_probe slideshow <folder> <output> p3|srgb prepare decodes its photographs and stops there
//   vorn_wide_export_probe big-pictures <folder>                      writes a 108 MP HEIF and a 50 MP DNG
//   vorn_wide_export_probe pictures <folder> <output>                 exports the two, a second each, as 1080p H.264

#include "WideExports.h"
#include "platform/FreedMemory.h"
#include "render/export/ExportError.h"
#include "render/export/TimelineExport.h"
#include "render/frame/StillPictureCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

double residentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}

int usage() {
  std::fputs("usage: vorn_wide_export_probe movie-source|movie|movie-ffmpeg|slides|slideshow ...\n", stderr);
  return 2;
}

int run(vorn::TimelineExport& job, const QString& output) {
  try {
    vorn::ExportEngine::run(job.request(output));
  } catch (const vorn::ExportError& error) {
    std::fprintf(stderr, "export failed: %s\n", error.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vorn::configureAllocator();
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 3) return usage();
  const QString& command = args.at(1);
  if (command == QLatin1String("movie-source")) {
    const QString error = vorn::bench::writeWideMovieSource(args.at(2));
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  if (command == QLatin1String("slides")) {
    const QString error = vorn::bench::writeSlides(args.at(2));
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  if (command == QLatin1String("big-pictures")) {
    const QString error = vorn::bench::writeBigPictures(args.at(2));
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  if (command == QLatin1String("pictures") && args.size() >= 4) {
    const QString folder = args.at(2);
    vorn::ExportOptions options;
    options.resolution = vorn::ExportResolution::p1080;
    options.quality = vorn::ExportQuality::high;
    vorn::TimelineExport job(vorn::bench::bigPicturesTimeline(), options.normalized(),
                             [&](const QUuid& asset) -> std::optional<QUrl> {
                               const std::optional<QString> path = vorn::bench::bigPictureOfAsset(folder, asset);
                               if (!path) return std::nullopt;
                               return QUrl::fromLocalFile(*path);
                             });
    return run(job, args.at(3));
  }
  if (args.size() < 5) return usage();
  const QString& source = args.at(2);
  const QString& output = args.at(3);
  if (command == QLatin1String("movie") || command == QLatin1String("movie-ffmpeg")) {
    const std::optional<vorn::bench::WideMovieSpace> space = vorn::bench::wideMovieSpace(args.at(4));
    if (!space) return usage();
    if (command == QLatin1String("movie-ffmpeg")) {
      QTextStream out(stdout);
      for (const QString& argument : vorn::bench::ffmpegWideMovieArguments(source, output, *space))
        out << argument << '\n';
      return 0;
    }
    vorn::ExportOptions options = vorn::bench::wideMovieOptions(*space);
    // A bitrate that keeps every code, for comparing what two builds draw.
    if (args.size() > 5 && args.at(5) == QLatin1String("fine")) {
      options.quality = vorn::ExportQuality::custom;
      options.customBitrateMbps = 400;
    }
    vorn::TimelineExport job(vorn::bench::wideMovieTimeline(), options,
                             [&](const QUuid&) -> std::optional<QUrl> { return QUrl::fromLocalFile(source); });
    return run(job, output);
  }
  if (command == QLatin1String("slideshow")) {
    const bool p3 = args.at(4) == QLatin1String("p3");
    const bool rest = args.size() > 5 && args.at(5) == QLatin1String("rest");
    const bool prepareOnly = args.size() > 5 && args.at(5) == QLatin1String("prepare");
    int status = 0;
    {
      vorn::TimelineExport job(vorn::bench::slideShowTimeline(), vorn::bench::slideShowOptions(p3),
                               [&](const QUuid& asset) -> std::optional<QUrl> {
                                 const std::optional<QString> path = vorn::bench::slideOfAsset(source, asset);
                                 if (!path) return std::nullopt;
                                 return QUrl::fromLocalFile(*path);
                               });
      if (prepareOnly) {
        (void)job.request(output);
      } else {
        status = run(job, output);
      }
    }
    if (rest) {
      // At rest: what the export's threads left behind has had a moment to be let go.
      QThread::msleep(500);
      std::printf("at rest: %.0f MiB resident, still cache %.0f MiB of %.0f MiB\n", residentMiB(),
                  double(vorn::StillPictureCache::shared().currentBytes()) / 1048576.0,
                  double(vorn::StillPictureCache::shared().byteBudget()) / 1048576.0);
    }
    return status;
  }
  return usage();
}
