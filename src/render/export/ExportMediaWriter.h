#pragma once

#include "render/export/ExportOptions.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

// Encodes an export into a file with FFmpeg: a movie (H.264, HEVC or ProRes video with AAC or linear
// PCM sound) or a sound file (AAC or Apple Lossless in MPEG-4 audio, linear PCM in WAVE, FLAC). The
// container follows the options, never the file name. Video frames are whole frames at a fixed rate;
// sound is interleaved float at the file's rate and channel count. Every call answers with the
// library's error as text, or nothing; after a failure the writer only wants to be destroyed.
// Single-threaded: one export's encoding thread owns it.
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

  std::optional<QString> writeVideo(const QImage& image);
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
