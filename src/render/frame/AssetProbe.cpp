#include "render/frame/AssetProbe.h"

#include "platform/RegularFile.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaFile.h"

#include <QHashFunctions>

#include <cmath>

namespace vorn {

namespace {

std::optional<AssetProbe> readMovie(const QUuid& assetID, const QUrl& url) {
  auto file = MediaFile::open(url.toLocalFile());
  if (!file) return std::nullopt;
  // A picture FFmpeg reads as a one-frame video is no movie: one the picture reader refuses (cut short, a
  // camera's raw file shown by its preview) is not drawn by another way.
  const MediaStream* video = file.value().isStillPicture() ? nullptr : file.value().bestVideoStream();
  if (!video) return std::nullopt;
  AssetProbe probe;
  probe.assetID = assetID;
  probe.url = url;
  const double seconds = file.value().duration().seconds();
  probe.duration = std::isfinite(seconds) && seconds >= 0 ? seconds : 0;
  // The rate is a single-precision figure where it comes from; keep it so, widened.
  probe.nominalFrameRate = static_cast<double>(static_cast<float>(video->frameRate));
  const QSize shown = video->displaySize();
  probe.naturalSize = QSizeF(std::abs(shown.width()), std::abs(shown.height()));
  return probe;
}

std::optional<AssetProbe> readStill(const QUuid& assetID, const QUrl& url, PictureReader& reader) {
  if (!reader.canRead()) return std::nullopt;
  QSize size = reader.uprightSize();
  if (!size.isValid()) size = QSize(0, 0);
  if (size.width() == 0 && size.height() == 0) return std::nullopt;
  AssetProbe probe;
  probe.assetID = assetID;
  probe.url = url;
  probe.naturalSize = QSizeF(size);
  probe.isStill = true;
  return probe;
}

}  // namespace

std::optional<AssetProbe> AssetProbe::read(const QUuid& assetID, const QUrl& url) {
  const QString path = url.toLocalFile();
  if (!isRegularFile(path)) return std::nullopt;
  // The picture reader tells a picture from a movie, as every other path asks it: a picture it refuses (a HEIF cut
  // short, a camera's raw file LibRaw cannot read) is drawn by no other way, whatever FFmpeg would make of it.
  PictureReader reader(path);
  if (reader.isPicture()) return readStill(assetID, url, reader);
  return readMovie(assetID, url);
}

std::size_t qHash(const AssetProbe& probe, std::size_t seed) {
  return qHashMulti(seed, probe.assetID, probe.url, probe.duration, probe.nominalFrameRate, probe.naturalSize.width(),
                    probe.naturalSize.height(), probe.isStill);
}

}  // namespace vorn
