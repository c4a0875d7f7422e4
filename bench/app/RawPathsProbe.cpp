// What a camera's raw photo costs on the application's two paths to it, in the order a person meets them: the
// canvas card's picture (the card thumbnails' cache, at the card's 1024-pixel size) and the timeline's frame, as
// the frame engine draws it for render_frame, the monitor and the export (the still picture cache, held to a 1080p
// frame), or the frame holding the photo whole, as a clip zoomed into it and an export at its own size hold it. Each
// path is timed in CPU seconds of every thread and wall seconds, with the process's peak resident memory after it;
// the order is the run's.
//
//   vorn_raw_paths_probe make <file.dng> <width> <height>   writes a DNG of that many pixels (a smooth scene), or a
//                                                           PNG of it when the name ends in .png, or a JPEG
//                                                           (quality 90) of it with a camera's fine grain, which
//                                                           its coding keeps, when the name ends in .jpg
//   vorn_raw_paths_probe card-first <file.dng>              the card, then the frame
//   vorn_raw_paths_probe frame-first <file.dng>             the frame, then the card
//   vorn_raw_paths_probe whole <file.dng>                   the frame holding the photo whole, alone
//
// Each figure is a line "path <name> cpu=<s> wall=<s> peak_kib=<KiB>". raw_paths_vs_dcraw_emu.py runs it against
// LibRaw's own dcraw_emu on the same file.
#include "ProcessCpuTime.h"
#include "ProcessMemory.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "render/frame/AssetFingerprint.h"
#include "render/frame/StillPictureCache.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace vorn;

namespace {

bool card(const QString& path) {
  const QFuture<std::optional<QImage>> face = ImageThumbnailCache::shared().thumbnail(
      QUrl::fromLocalFile(path), QUuid::createUuidV5(QUuid(), path), std::nullopt, 1024);
  return face.result().has_value();
}

bool heldFrame(const QString& path, bool whole) {
  const std::optional<FileIdentity> file = FileIdentity::of(path);
  const std::optional<QSize> natural = ImageThumbnailCache::readNaturalSize(path);
  if (!file || !natural) return false;
  const StillPictureCache::Key key =
      StillPictureCache::Key::of(path, *file, QSizeF(*natural), whole ? QSizeF(*natural) : QSizeF(1920, 1080));
  return StillPictureCache::shared().picture(key).has_value();
}

bool frame(const QString& path) { return heldFrame(path, false); }
bool wholeFrame(const QString& path) { return heldFrame(path, true); }

bool timed(const char* name, bool (*path)(const QString&), const QString& file) {
  const double cpu = bench::processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  const bool shown = path(file);
  std::printf("path %s cpu=%.3f wall=%.3f peak_kib=%lld%s\n", name, bench::processCpuSeconds() - cpu,
              double(wall.nsecsElapsed()) / 1e9, static_cast<long long>(bench::processStatusKiB("VmHWM:")),
              shown ? "" : " failed");
  std::fflush(stdout);
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
    const QSize size(std::atoi(argv[3]), std::atoi(argv[4]));
    const QImage scene = test::testPictureReference(size, false).convertToFormat(QImage::Format_RGB32);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (scene.isNull()) return 1;
    if (path.endsWith(QStringLiteral(".png"))) return scene.save(path) ? 0 : 1;
    if (path.endsWith(QStringLiteral(".jpg"))) {
      QImage grained = scene;
      QRandomGenerator grain(2027);
      for (int y = 0; y < grained.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grained.scanLine(y));
        for (int x = 0; x < grained.width(); ++x) {
          const int offset = int(grain.bounded(17)) - 8;
          const QRgb pixel = line[x];
          line[x] = qRgb(std::clamp(qRed(pixel) + offset, 0, 255), std::clamp(qGreen(pixel) + offset, 0, 255),
                         std::clamp(qBlue(pixel) + offset, 0, 255));
        }
      }
      return grained.save(path, "JPEG", 90) ? 0 : 1;
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(test::testDng(scene)) < 0) return 1;
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: %s make <file.dng> <width> <height> | card-first <file> | frame-first <file> | whole <file>\n",
                 argv[0]);
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[2]);
  std::printf("start peak_kib=%lld\n", static_cast<long long>(bench::processStatusKiB("VmHWM:")));
  if (std::strcmp(argv[1], "whole") == 0) return timed("whole", wholeFrame, file) ? 0 : 1;
  const bool cardFirst = std::strcmp(argv[1], "card-first") == 0;
  bool shown = cardFirst ? timed("card", card, file) && timed("frame", frame, file)
                         : timed("frame", frame, file) && timed("card", card, file);
  return shown ? 0 : 1;
}
