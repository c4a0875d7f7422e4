#include "render/frame/AssetProbe.h"

#include "platform/RegularFile.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaFile.h"

#include <QFile>
#include <QHashFunctions>

#include <cmath>

namespace vorn {

namespace {

constexpr int kHeaderBytes = 64;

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

std::optional<AssetProbe> readStill(const QUuid& assetID, const QUrl& url) {
  PictureReader reader(url.toLocalFile());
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

bool isHEIFOrWebPImageData(const QByteArray& data) {
  const QByteArray header = data.left(kHeaderBytes);
  // Four bytes as ASCII text; none when they run past the header or one of them is not 7-bit.
  const auto text = [&header](int offset) -> std::optional<QByteArray> {
    if (offset + 4 > header.size()) return std::nullopt;
    const QByteArray group = header.mid(offset, 4);
    for (const char byte : group) {
      if (static_cast<unsigned char>(byte) > 0x7f) return std::nullopt;
    }
    return group;
  };
  if (header.isEmpty()) return true;
  if (header.startsWith(QByteArray::fromHex("1a45dfa3"))) return false;
  if (text(0) == QByteArray("RIFF")) {
    const auto form = text(8);
    return !form || *form == "WEBP";
  }
  if (text(4) != QByteArray("ftyp")) return true;
  if (header.size() < 12) return false;
  static const QByteArrayList kStillBrands = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                              "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  for (int offset = 8; offset + 4 <= header.size(); offset += 4) {
    const auto brand = text(offset);
    if (brand && kStillBrands.contains(*brand)) return true;
  }
  return false;
}

std::optional<AssetProbe> AssetProbe::read(const QUuid& assetID, const QUrl& url) {
  const QString path = url.toLocalFile();
  if (!isRegularFile(path)) return std::nullopt;
  QFile file(path);
  bool still = true;  // a file whose header cannot be read is tried as a picture
  if (openRegularFileForReading(file)) {
    still = isHEIFOrWebPImageData(file.read(kHeaderBytes));
    file.close();
  }
  if (!still) return readMovie(assetID, url);
  // The header test lets every container it does not know through as a picture (MPEG transport
  // streams, older QuickTime files, Ogg, FLV); what no image reader takes is tried as a movie.
  if (auto probe = readStill(assetID, url)) return probe;
  return readMovie(assetID, url);
}

std::size_t qHash(const AssetProbe& probe, std::size_t seed) {
  return qHashMulti(seed, probe.assetID, probe.url, probe.duration, probe.nominalFrameRate, probe.naturalSize.width(),
                    probe.naturalSize.height(), probe.isStill);
}

}  // namespace vorn
