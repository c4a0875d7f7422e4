#include "editor/FilmstripFrameSource.h"

#include "platform/image/PictureReader.h"
#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"

#include <QSize>

#include <cmath>

namespace vorn {

namespace {

class FfmpegFilmstripReader final : public FilmstripFrameSource::Reader {
 public:
  explicit FfmpegFilmstripReader(std::unique_ptr<VideoFrameReader> reader) : m_reader(std::move(reader)) {}

  std::optional<QImage> frame(double seconds, const WorkStop& stop) override {
    const RationalTime at = RationalTime::fromSeconds(seconds, RationalTime::kDefaultTimescale);
    if (!at.isValid()) return std::nullopt;
    auto decoded =
        m_reader->frame(at, QSize(FilmstripFrameSource::kMaxFrameWidth, FilmstripFrameSource::kMaxFrameHeight), stop);
    if (!decoded) return std::nullopt;
    QImage image = decoded.take().image;
    if (image.isNull()) return std::nullopt;
    return image;
  }

 private:
  std::unique_ptr<VideoFrameReader> m_reader;
};

class StandardFilmstripFrameSource final : public FilmstripFrameSource {
 public:
  std::unique_ptr<Reader> openVideo(const QString& path) override {
    VideoFrameReader::Options options;
    // A filmstrip load is one of several running at once; one decoder thread each keeps them from
    // crowding out playback.
    options.threadCount = 1;
    options.applyRotation = true;
    auto opened = VideoFrameReader::open(path, options);
    if (!opened) return nullptr;
    return std::make_unique<FfmpegFilmstripReader>(opened.take());
  }

  std::optional<QImage> stillThumbnail(const QString& path) override {
    PictureReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllowsHalfSizeDevelop(true);
    QSize size = reader.size();
    // The reader scales while it decodes (JPEG does so at a fraction of the cost); the size it reports is
    // before the orientation, which only swaps the sides.
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxThumbnailSide) {
      reader.setScaledSize(
          size.scaled(kMaxThumbnailSide, kMaxThumbnailSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (std::max(image.width(), image.height()) > kMaxThumbnailSide) {
      image = image.scaled(kMaxThumbnailSide, kMaxThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
  }
};

}  // namespace

std::shared_ptr<FilmstripFrameSource> FilmstripFrameSource::standard() {
  return std::make_shared<StandardFilmstripFrameSource>();
}

}  // namespace vorn
