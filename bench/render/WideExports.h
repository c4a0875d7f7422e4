#pragma once

// The HDR and wide-gamut exports the export benchmarks time, with the ffmpeg command that does the same work:
//
// - one 10 s 1080p30 SDR movie (H.264, BT.709) exported as HEVC at the export's own bitrate, in Rec. 2020 PQ or
//   HLG (10 bits, the picture taken to BT.2020's primaries, SDR white at 203 cd/m², the HDR transfer) or in
//   10-bit Rec. 709; ffmpeg decodes, converts (zscale) and encodes with libx265 with the same settings;
// - a slide show of 20 Display P3 photographs, 0.5 s each, exported as 8-bit H.264 in Display P3 or in sRGB:
//   the same pictures and the same encoder, so the two differ by the wide colours alone;
// - two large pictures a second each, a 108 MP HEIF grid and a 50 MP DNG, exported as 1080p H.264: most of its time
//   is their decodes.

#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestHeifGrid.h"
#include "mediasupport/TestProfile.h"
#include "model/Timeline.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportSettings.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cmath>

namespace vorn::bench {

inline QUuid wideExportID(int n) {
  return QUuid(QStringLiteral("00000000-0000-0000-0001-%1").arg(n, 12, 10, QLatin1Char('0')));
}

enum class WideMovieSpace { pq, hlg, sdr10 };

inline std::optional<WideMovieSpace> wideMovieSpace(const QString& name) {
  if (name == QLatin1String("pq")) return WideMovieSpace::pq;
  if (name == QLatin1String("hlg")) return WideMovieSpace::hlg;
  if (name == QLatin1String("sdr10")) return WideMovieSpace::sdr10;
  return std::nullopt;
}

// 10 s of moving 1080p30 texture in H.264, BT.709, a keyframe every second. Empty on success, else what failed.
inline QString writeWideMovieSource(const QString& path) {
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("libx264");
  desc.size = {1920, 1080};
  desc.framesPerSecond = 30;
  desc.frameCount = 300;
  desc.keyframeInterval = 30;
  desc.texture = true;
  desc.matrix = test::TestClipRecipe::Matrix::bt709;
  return test::writeTestClip(path, desc);
}

inline Timeline wideMovieTimeline() {
  Clip clip;
  clip.id = wideExportID(1);
  clip.assetID = wideExportID(1001);
  clip.kind = ClipKind::media;
  clip.mediaKind = CardKind::video;
  clip.startTime = 0;
  clip.duration = 10;
  clip.sourceDuration = 10;
  Track track;
  track.id = wideExportID(500);
  track.type = Track::TrackType::video;
  track.clips = {clip};
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.frameRate = FrameRate::fps30;
  timeline.settings.resolution = {1920, 1080};
  return timeline;
}

inline ExportOptions wideMovieOptions(WideMovieSpace space) {
  ExportOptions options;
  options.resolution = ExportResolution::p1080;
  options.quality = ExportQuality::high;
  options.encoding = ExportEncoding::hevc;
  options.bitDepth = ExportBitDepth::ten;
  options.colorSpace = space == WideMovieSpace::pq    ? ExportColorSpace::rec2020PQ
                       : space == WideMovieSpace::hlg ? ExportColorSpace::rec2020HLG
                                                      : ExportColorSpace::rec709;
  options.writeHDRMetadata = space != WideMovieSpace::sdr10;
  return options.normalized();
}

// The ffmpeg arguments that make the same movie: the same decode, the change to linear light, BT.2020's primaries and
// the HDR transfer (SDR white at 203 cd/m², zimg's nominal peak), 10-bit 4:2:0, and libx265 at the same bitrate with
// the export's parameters.
inline QStringList ffmpegWideMovieArguments(const QString& source, const QString& output, WideMovieSpace space) {
  const ExportOptions options = wideMovieOptions(space);
  QString filter;
  QString params = QStringLiteral("log-level=error");
  QStringList tags;
  switch (space) {
    case WideMovieSpace::pq:
      filter = QStringLiteral(
          "zscale=rin=limited:min=709:pin=709:tin=iec61966-2-1:r=limited:m=2020_ncl:p=2020:t=smpte2084:npl=203,"
          "format=yuv420p10le");
      params += QStringLiteral(":hdr10-opt=1:repeat-headers=1");
      tags = {QStringLiteral("-color_primaries"), QStringLiteral("bt2020"),      QStringLiteral("-color_trc"),
              QStringLiteral("smpte2084"),        QStringLiteral("-colorspace"), QStringLiteral("bt2020nc")};
      break;
    case WideMovieSpace::hlg:
      filter = QStringLiteral(
          "zscale=rin=limited:min=709:pin=709:tin=iec61966-2-1:r=limited:m=2020_ncl:p=2020:t=arib-std-b67:npl=203,"
          "format=yuv420p10le");
      params += QStringLiteral(":repeat-headers=1");
      tags = {QStringLiteral("-color_primaries"), QStringLiteral("bt2020"),      QStringLiteral("-color_trc"),
              QStringLiteral("arib-std-b67"),     QStringLiteral("-colorspace"), QStringLiteral("bt2020nc")};
      break;
    case WideMovieSpace::sdr10:
      filter = QStringLiteral("format=yuv420p10le");
      tags = {QStringLiteral("-color_primaries"), QStringLiteral("bt709"),
              QStringLiteral("-color_trc"),       QStringLiteral("bt709"),
              QStringLiteral("-colorspace"),      QStringLiteral("bt709")};
      break;
  }
  QStringList arguments = {QStringLiteral("-v"),
                           QStringLiteral("error"),
                           QStringLiteral("-y"),
                           QStringLiteral("-i"),
                           source,
                           QStringLiteral("-vf"),
                           filter};
  arguments << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-profile:v")
            << QStringLiteral("main10") << QStringLiteral("-b:v") << QString::number(exportBitrate(options))
            << QStringLiteral("-x265-params") << params << tags << QStringLiteral("-tag:v") << QStringLiteral("hvc1")
            << QStringLiteral("-an") << output;
  return arguments;
}

constexpr int kSlideCount = 20;
constexpr double kSlideSeconds = 0.5;

// The `index`th of the slide show's photographs: 4000 x 3000 of smooth, saturated colour that differs from picture to
// picture, with Display P3's profile.
inline QString slidePath(const QString& folder, int index) {
  return QDir(folder).filePath(QStringLiteral("slide-%1.jpg").arg(index, 2, 10, QLatin1Char('0')));
}

inline QString writeSlides(const QString& folder) {
  const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
  for (int n = 0; n < kSlideCount; ++n) {
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) {
        const double u = x / 4000.0, v = y / 3000.0;
        const int r = int(127.5 + 127.5 * std::sin(6.0 * u + n));
        const int g = int(127.5 + 127.5 * std::sin(5.0 * v + 2.0 * n));
        const int b = int(127.5 + 127.5 * std::sin(4.0 * (u + v) + 3.0 * n));
        row[x] = qRgb(r, g, b);
      }
    }
    QFile file(slidePath(folder, n));
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write %1").arg(file.fileName());
    file.write(test::jpegWithProfile(picture, profile));
  }
  return {};
}

inline Timeline slideShowTimeline() {
  Track track;
  track.id = wideExportID(600);
  track.type = Track::TrackType::video;
  for (int n = 0; n < kSlideCount; ++n) {
    Clip clip;
    clip.id = wideExportID(100 + n);
    clip.assetID = wideExportID(2000 + n);
    clip.kind = ClipKind::media;
    clip.mediaKind = CardKind::image;
    clip.startTime = n * kSlideSeconds;
    clip.duration = kSlideSeconds;
    clip.sourceDuration = kSlideSeconds;
    track.clips.push_back(clip);
  }
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.frameRate = FrameRate::fps30;
  timeline.settings.resolution = {1920, 1080};
  return timeline;
}

inline std::optional<QString> slideOfAsset(const QString& folder, const QUuid& asset) {
  for (int n = 0; n < kSlideCount; ++n)
    if (asset == wideExportID(2000 + n)) return slidePath(folder, n);
  return std::nullopt;
}

inline ExportOptions slideShowOptions(bool displayP3) {
  ExportOptions options;
  options.resolution = ExportResolution::p1080;
  options.quality = ExportQuality::high;
  options.colorSpace = displayP3 ? ExportColorSpace::displayP3 : ExportColorSpace::sRGB;
  return options.normalized();
}

// The two large pictures: a 12000 x 9000 HEIF of 24 x 18 tiles of 512 x 512 and an 8660 x 5774 DNG.
inline QString bigPicturePath(const QString& folder, int index) {
  return QDir(folder).filePath(index == 0 ? QStringLiteral("large.heic") : QStringLiteral("large.dng"));
}

inline QString writeBigPictures(const QString& folder) {
  QString error;
  const QByteArray heif = test::testHeifGrid(test::detailedHeifTile(512), 24, 18, QSize(12000, 9000), error);
  if (heif.isEmpty()) return error;
  QFile heifFile(bigPicturePath(folder, 0));
  if (!heifFile.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write %1").arg(heifFile.fileName());
  heifFile.write(heif);
  QImage scene(8660, 5774, QImage::Format_RGB32);
  for (int y = 0; y < scene.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(scene.scanLine(y));
    for (int x = 0; x < scene.width(); ++x) row[x] = qRgb((x * 7 + y) % 256, (y * 5) % 256, (x + y * 3) % 256);
  }
  QFile dng(bigPicturePath(folder, 1));
  if (!dng.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write %1").arg(dng.fileName());
  dng.write(test::testDng(scene));
  return {};
}

inline Timeline bigPicturesTimeline() {
  Track track;
  track.id = wideExportID(700);
  track.type = Track::TrackType::video;
  for (int n = 0; n < 2; ++n) {
    Clip clip;
    clip.id = wideExportID(300 + n);
    clip.assetID = wideExportID(3000 + n);
    clip.kind = ClipKind::media;
    clip.mediaKind = CardKind::image;
    clip.startTime = n;
    clip.duration = 1;
    clip.sourceDuration = 1;
    track.clips.push_back(clip);
  }
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.frameRate = FrameRate::fps30;
  timeline.settings.resolution = {1920, 1080};
  return timeline;
}

inline std::optional<QString> bigPictureOfAsset(const QString& folder, const QUuid& asset) {
  for (int n = 0; n < 2; ++n)
    if (asset == wideExportID(3000 + n)) return bigPicturePath(folder, n);
  return std::nullopt;
}

}  // namespace vorn::bench
