#pragma once

#include <QImage>
#include <QString>

#include "platform/WorkStop.h"

#include <memory>
#include <optional>

namespace vorn {

// Where the video frame cache gets its small pictures. Every call runs on a worker thread of the cache, one load
// at a time per opened reader; tests hand the cache a source of their own to fail chosen frames.
class FilmstripFrameSource {
 public:
  // One opened video file, read at increasing times by one load.
  class Reader {
   public:
    virtual ~Reader() = default;
    // The picture shown at `seconds`, at most kMaxFrameSize, turned upright; nothing when the frame cannot be
    // decoded. `stop` may stop a long decode early (its load's cancel, or the end of the process's work).
    virtual std::optional<QImage> frame(double seconds, const WorkStop& stop) = 0;
  };

  // Filmstrip frames fit in this size; still thumbnails fit 128 on their longer side.
  static constexpr int kMaxFrameWidth = 128;
  static constexpr int kMaxFrameHeight = 72;
  static constexpr int kMaxThumbnailSide = 128;

  virtual ~FilmstripFrameSource() = default;
  // Nothing when the file does not open as video.
  virtual std::unique_ptr<Reader> openVideo(const QString& path) = 0;
  // The still's first image, orientation applied, scaled down to fit kMaxThumbnailSide; nothing when unreadable.
  virtual std::optional<QImage> stillThumbnail(const QString& path) = 0;

  // Video through FFmpeg (rotation applied), stills through the image readers (EXIF orientation applied).
  static std::shared_ptr<FilmstripFrameSource> standard();
};

}  // namespace vorn
