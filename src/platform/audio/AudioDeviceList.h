#pragma once

#include "platform/audio/AudioError.h"
#include "platform/audio/PcmAudioBuffer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

enum class AudioDeviceScope { input, output };

// One audio device as the system lists it: `uniqueID` stays the same across launches, `name` is for display.
struct AudioDeviceInfo {
  QString uniqueID;
  QString name;

  bool operator==(const AudioDeviceInfo&) const = default;
};

// Capture from one input device. Buffers of at most 4096 frames reach the handler on the stream's own
// thread, never the caller's; after stop() returns the handler is not called again.
class AudioInputStream {
 public:
  using Handler = std::function<void(const PcmAudioBuffer&)>;

  virtual ~AudioInputStream() = default;
  // The format of the buffers the device delivers.
  virtual PcmAudioFormat format() const = 0;
  virtual std::optional<AudioError> start(Handler handler) = 0;
  virtual void stop() = 0;
};

// The machine's audio devices: the lists per direction, the system defaults, a listener on changes of the
// lists, and capture from an input. The audio device store, the microphone source and the level meter use
// it; the system one stands on Qt Multimedia, tests hand in their own.
class AudioDeviceList {
 public:
  static constexpr int kMaximumCaptureFrames = 4096;

  virtual ~AudioDeviceList() = default;

  // In the system's order; a device with both directions is in both lists.
  virtual std::vector<AudioDeviceInfo> devices(AudioDeviceScope scope) const = 0;
  // None when the system has no default device of that direction.
  virtual std::optional<AudioDeviceInfo> defaultDevice(AudioDeviceScope scope) const = 0;
  // Calls `handler` on the main thread whenever a device comes or goes; the returned operation ends that.
  virtual std::function<void()> observeDeviceListChanges(std::function<void()> handler) = 0;
  // Capture from the input whose id is `uniqueID`, or from the system default input when there is no such
  // input (or no id). Nothing starts before AudioInputStream::start.
  virtual std::unique_ptr<AudioInputStream> makeInputStream(const std::optional<QString>& uniqueID) = 0;

  // The first listed device of that direction with this id.
  std::optional<AudioDeviceInfo> device(const QString& uniqueID, AudioDeviceScope scope) const;

  // The process's devices through Qt Multimedia.
  static std::shared_ptr<AudioDeviceList> system();
};

}  // namespace vorn
