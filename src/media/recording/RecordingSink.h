#pragma once

#include "media/recording/AudioInputLevels.h"
#include "media/recording/RecordingError.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/PcmAudioBuffer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// The open file of one take, written from the source's delivery thread: each buffer is measured, converted
// to 48 kHz mono float when it is not already, queued into whole encoder frames, encoded and appended. The
// first failure sticks: later buffers are ignored and the take fails when it is closed. Used by the
// recording engine only.
class RecordingSink {
 public:
  using WriteFault = std::function<std::optional<AudioError>()>;

  struct Closing {
    std::int64_t framesWritten = 0;
    std::optional<AudioError> failure;
  };

  // The file's format as the encoder takes it: 48 kHz, mono, float.
  static PcmAudioFormat processingFormat();

  // Creates the file at `path`, which must not exist yet, and writes the container's header.
  static RecordingResult<std::shared_ptr<RecordingSink>> create(const QString& path, WriteFault writeFault);
  ~RecordingSink();

  void write(const PcmAudioBuffer& buffer);
  // Without `finalise` (a cancelled take) the file is closed as it is; with it, what the converter and the
  // encoder still hold is written and the container finished. Later buffers are ignored.
  Closing close(bool finalise);

  AudioInputLevels levels() const;
  std::int64_t framesWritten() const;
  std::optional<PcmAudioFormat> converterInputFormat() const;

 private:
  struct Writer;
  explicit RecordingSink(std::unique_ptr<Writer> writer);

  mutable std::mutex m_mutex;
  std::unique_ptr<Writer> m_writer;
  std::int64_t m_framesWritten = 0;
  AudioInputLevels m_levels;
  std::optional<AudioError> m_failure;
};

}  // namespace vorn
