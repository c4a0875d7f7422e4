#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/MediaFile.h"
#include "platform/media/RationalTime.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

// Decodes one audio stream of a file to interleaved 32-bit float samples at a chosen rate and
// channel count, exact to the sample: `seek(at)` makes the next `read` start with the sample at
// `at` (times count from the stream's first sample). Mono sources play at full level on every output
// channel. Reading on after a read continues without a seek, so playing in order stays cheap. Not
// thread-safe: one decoder per reading thread.
class AudioDecoder {
 public:
  struct Options {
    int sampleRate = 48000;
    int channelCount = 2;
    // The stream to decode; -1 takes the stream FFmpeg picks as the file's main audio.
    int streamIndex = -1;
  };

  static MediaResult<std::unique_ptr<AudioDecoder>> open(const QString& path, const Options& options);
  // Decodes a whole file held in memory (a download); nothing is written to disk. `name` stands for it in
  // messages and is what path() gives.
  static MediaResult<std::unique_ptr<AudioDecoder>> openBytes(QByteArray bytes, const Options& options,
                                                              const QString& name);
  ~AudioDecoder();

  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  const QString& path() const;
  const MediaStream& stream() const;
  int sampleRate() const;
  int channelCount() const;
  // The stream's duration when known, else the container's; invalid when neither says.
  RationalTime duration() const;

  // Positions the next read at `at`; an invalid or negative time is refused.
  std::optional<MediaError> seek(RationalTime at);
  // Fills `out` with up to `frameCount` frames (frameCount × channelCount floats) and returns how
  // many it wrote: fewer than asked only at the end of the stream, 0 after it.
  MediaResult<int> read(float* out, int frameCount);

 private:
  struct Decoder;
  explicit AudioDecoder(std::unique_ptr<Decoder> decoder);
  // Finds the audio stream of the opened container and opens its decoder.
  static MediaResult<std::unique_ptr<AudioDecoder>> prepare(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> m_decoder;
};

}  // namespace vorn
