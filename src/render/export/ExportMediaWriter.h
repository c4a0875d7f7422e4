#pragma once

#include "render/export/ExportOptions.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

struct AVFrame;

namespace vorn {

// Encodes an export into a file with FFmpeg: a movie (H.264, HEVC or ProRes video with AAC or linear
// PCM sound) or a sound file (AAC or Apple Lossless in MPEG-4 audio, linear PCM in WAVE, FLAC). The
// container follows the options, never the file name. Video frames are whole frames at a fixed rate;
// sound is interleaved float at the file's rate and channel count. Every call answers with the
// library's error as text, or nothing; after a failure the writer only wants to be destroyed.
// Single-threaded: one export's encoding thread owns it; only its video converters run elsewhere.
class ExportMediaWriter {
 public:
  struct Video {
    int width = 0;
    int height = 0;
    // Frame i is shown at i × rateDen / rateNum seconds.
    int rateNum = 30;
    int rateDen = 1;
  };
  struct Audio {
    int sampleRate = 48000;
    int channelCount = 2;
  };

  ExportMediaWriter();
  ~ExportMediaWriter();
  ExportMediaWriter(const ExportMediaWriter&) = delete;
  ExportMediaWriter& operator=(const ExportMediaWriter&) = delete;

  // A movie at `path` per the options' encoding, container, colour space, bit depth, alpha and audio
  // settings; no sound track without `audio`.
  std::optional<QString> openMovie(const QString& path, const ExportOptions& options, const Video& video,
                                   const std::optional<Audio>& audio);
  // A sound file at `path` per the options' audio settings.
  std::optional<QString> openAudio(const QString& path, const ExportOptions& options, const Audio& audio);

  // A frame's light in cd/m², as HDR10's content light levels count it: the most of any pixel's brightest channel,
  // and that channel's mean over the frame.
  struct FrameLight {
    double peakNits = 0;
    double averageNits = 0;
  };

  // A rendered frame in the video encoder's own pixel layout. Copies share the pixels.
  class VideoPicture {
   public:
    VideoPicture() = default;
    bool isNull() const { return !m_frame; }
    // The picture's planes, as the encoder is handed them.
    const AVFrame* frame() const { return m_frame.get(); }

   private:
    friend class ExportMediaWriter;
    explicit VideoPicture(std::shared_ptr<const AVFrame> frame) : m_frame(std::move(frame)) {}
    std::shared_ptr<const AVFrame> m_frame;
    // Measured as the frame was converted, for a movie labelled with the light it holds.
    std::optional<FrameLight> m_light;
  };

  // Converts rendered frames (32-bit ARGB or RGBA, or RGBA64 for deeper movies) into the layout of an open
  // movie's video track, so the threads that draw the frames also convert them and the encoding thread only
  // hands them on. One per thread; used only while the writer it was made from is open.
  class VideoConverter {
   public:
    explicit VideoConverter(const ExportMediaWriter& writer);
    ~VideoConverter();
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;

    // The frame in the track's layout, or what failed.
    std::variant<VideoPicture, QString> convert(const QImage& image);
    // The same, for a frame that is a decoded picture unchanged (`decoded`, whose conversion to `image` used
    // colour matrix `decodedMatrix`, SWS_CS_*): when the track takes that picture's layout, size and matrix,
    // the picture itself, shared, and `image` is not read; else `image` converted.
    // `image` may be null where the track takes `decoded` (takesAsItIs).
    std::variant<VideoPicture, QString> convert(const QImage& image, const std::shared_ptr<const AVFrame>& decoded,
                                                int decodedMatrix);
    // Whether the track takes a decoded picture made with colour matrix `decodedMatrix` as it is.
    bool takesAsItIs(const AVFrame& decoded, int decodedMatrix) const;

   private:
    struct State;
    std::unique_ptr<State> m_state;
  };

  // Converts the frame on this thread, then encodes it.
  std::optional<QString> writeVideo(const QImage& image);
  // Encodes a frame a converter of this writer made.
  std::optional<QString> writeVideo(const VideoPicture& picture);
  std::optional<QString> writeAudio(const float* interleaved, int frameCount);
  // Drains the encoders, writes the trailer and closes the file.
  std::optional<QString> finish();

  // Video frames that reached the file as packets.
  std::int64_t videoFramesWritten() const;
  std::int64_t audioFramesWritten() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace vorn
