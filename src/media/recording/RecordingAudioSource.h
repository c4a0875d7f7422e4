#pragma once

#include "media/recording/RecordingError.h"
#include "platform/audio/PcmAudioBuffer.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// Where recorded and metered audio comes from: the microphone or a generator. The recording engine and the
// input level meter start one, take its buffers on whatever thread it delivers them, and stop it.
class RecordingAudioSource {
 public:
  using Handler = std::function<void(const PcmAudioBuffer&)>;

  virtual ~RecordingAudioSource() = default;
  // The format of the buffers delivered now, or to be delivered.
  virtual PcmAudioFormat format() const = 0;
  virtual QString displayName() const = 0;
  // Whether microphone permission must be granted before start().
  virtual bool requiresMicrophoneAccess() const = 0;
  // Begins delivery; `handler` may be called on any thread.
  virtual std::optional<RecordingError> start(Handler handler) = 0;
  virtual void stop() = 0;
};

}  // namespace vorn
