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
//   vorn_wide_export_probe pictures <folder> <output> [entry]         exports the two, a second each, as 1080p H.264
//                                                                     (with `entry`, under a 4 GB machine's budgets)
//   vorn_wide_export_probe look <folder> 1|2 [entry]                  places one or two copies of the HEIF and looks
//                                                                     at them: a card's thumbnail and the monitor's
//                                                                     1080p picture of each, then prints the peak
//                                                                     resident memory and the caches' bytes (with
//                                                                     `entry`, under a 4 GB machine's budgets)

#include "WideExports.h"
#include "platform/FreedMemory.h"
#include "render/export/ExportError.h"
#include "render/export/TimelineExport.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "render/frame/StillPictureCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <QDir>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

double residentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}

double statusMiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}

// A 4 GB machine's shares of the caches, as the application gives them there: the decodes' least, 256 MB, and the
// still cache's least, 64 MB.
void useEntryBudgets() {
  vorn::PictureDecodeCache::shared().setByteBudget([] { return std::int64_t(256) << 20; });
  vorn::StillPictureCache::shared().setByteBudget([] { return vorn::StillPictureCache::kMinimumBudgetBytes; });
}

// What the editor does with a picture placed on the board and looked at: the card's thumbnail and the monitor's
// picture of it, read side by side as the views ask for them.
int look(const QString& folder, int count, bool entry) {
  if (entry) useEntryBudgets();
  const QString heif = vorn::bench::bigPicturePath(folder, 0);
  QStringList paths;
  for (int n = 0; n < count; ++n) {
    const QString path = QDir(folder).filePath(QStringLiteral("look-%1.heic").arg(n));
    QFile::remove(path);
    if (!QFile::copy(heif, path)) return 1;
    paths.append(path);
  }
  std::vector<QImage> thumbnails;
  std::vector<std::optional<vorn::StillPictureCache::Picture>> shown;
  for (const QString& path : paths) {
    QThread* thumbnail = QThread::create([&thumbnails, path] {
      vorn::PictureReader reader(path);
      reader.setAutoTransform(true);
      reader.setScaledSize(reader.size().scaled(512, 512, Qt::KeepAspectRatio));
      thumbnails.push_back(reader.read());
    });
    thumbnail->start();
    const std::optional<vorn::FileIdentity> file = vorn::FileIdentity::of(path);
    vorn::PictureReader sizing(path);
    const vorn::StillPictureCache::Key key =
        vorn::StillPictureCache::Key::of(path, file.value_or(vorn::FileIdentity{}), QSizeF(sizing.uprightSize()),
                                         QSizeF(1920, 1080));
    shown.push_back(vorn::StillPictureCache::shared().picture(key));
    thumbnail->wait();
    delete thumbnail;
  }
  std::printf("%d picture(s): peak %.0f MiB resident, now %.0f MiB; decode cache %.0f MiB, still cache %.0f MiB of %.0f MiB\n",
              count, statusMiB("VmHWM:"), statusMiB("VmRSS:"),
              double(vorn::PictureDecodeCache::shared().currentBytes()) / 1048576.0,
              double(vorn::StillPictureCache::shared().currentBytes()) / 1048576.0,
              double(vorn::StillPictureCache::shared().byteBudget()) / 1048576.0);
  for (const QString& path : paths) QFile::remove(path);
  return 0;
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
  if (command == QLatin1String("look") && args.size() >= 4) {
    return look(args.at(2), args.at(3).toInt(), args.size() > 4 && args.at(4) == QLatin1String("entry"));
  }
  if (command == QLatin1String("pictures") && args.size() >= 4) {
    const QString folder = args.at(2);
    if (args.size() > 4 && args.at(4) == QLatin1String("entry")) useEntryBudgets();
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
