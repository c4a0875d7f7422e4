#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/MediaFile.h"
#include "platform/media/RationalTime.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace vorn {

// One decoded picture: the frame shown at the requested time, converted to RGBA.
struct VideoFrame {
  QImage image;                                     // Format_RGBA8888
  RationalTime time = RationalTime::invalid();      // presentation time, from the stream's first frame
  RationalTime duration = RationalTime::invalid();  // how long it is shown, when the stream says
};

// Decodes the main video stream of one file, a frame at a time, with exact seeking: `frame(at)`
// returns the frame on screen at `at` (the last frame whose presentation time is not after it).
// Requests that move a little forward keep decoding without a seek, so playback in order stays
// cheap. Not thread-safe: one reader per decoding thread.
class VideoFrameReader {
 public:
  struct Options {
    // Decoder threads; 0 lets FFmpeg pick from the machine's cores.
    int threadCount = 0;
  };

  static MediaResult<std::unique_ptr<VideoFrameReader>> open(const QString& path, const Options& options);
  static MediaResult<std::unique_ptr<VideoFrameReader>> open(const QString& path) { return open(path, Options()); }
  ~VideoFrameReader();

  VideoFrameReader(const VideoFrameReader&) = delete;
  VideoFrameReader& operator=(const VideoFrameReader&) = delete;

  const QString& path() const;
  const MediaStream& stream() const;
  // The stream's duration when known, else the container's; invalid when neither says.
  RationalTime duration() const;

  // The frame shown at `at`, scaled down (aspect kept) to fit `maxSize`; an empty `maxSize` keeps
  // the coded size. Times before the first frame give the first frame, times past the end the last.
  MediaResult<VideoFrame> frame(RationalTime at, QSize maxSize = QSize());

 private:
  struct Decoder;
  explicit VideoFrameReader(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> m_decoder;
};

}  // namespace vorn
