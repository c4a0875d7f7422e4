#pragma once

#include "media/recording/RecordingAudioSource.h"

#include <memory>
#include <mutex>

class QSettings;

namespace vorn {

class AudioDeviceList;
class AudioInputStream;

// Captures from the input device the user chose, or from the system default input when that device is not
// there. The voice recorder and the input level meter get one from makeDefaultMicrophoneSource().
class MicrophoneAudioSource final : public RecordingAudioSource {
 public:
  // Capture runs as 48 kHz mono until a device says otherwise.
  static constexpr double kIdleSampleRate = 48000.0;

  explicit MicrophoneAudioSource(std::optional<QString> preferredDeviceUID,
                                 std::shared_ptr<AudioDeviceList> devices = nullptr);
  ~MicrophoneAudioSource() override;

  // The device's own format while capturing, 48 kHz mono float otherwise.
  PcmAudioFormat format() const override;
  // The chosen device's name, else the default input's, else "Microphone".
  QString displayName() const override;
  bool requiresMicrophoneAccess() const override { return true; }
  // Fails with engineStartFailed carrying the device layer's error and stays idle. While capturing it does
  // nothing: the first handler stays in use.
  std::optional<RecordingError> start(Handler handler) override;
  void stop() override;

  const std::optional<QString>& preferredDeviceUID() const { return m_preferredDeviceUID; }

 private:
  mutable std::mutex m_mutex;
  std::unique_ptr<AudioInputStream> m_stream;
  const std::optional<QString> m_preferredDeviceUID;
  const std::shared_ptr<AudioDeviceList> m_devices;
};

// A microphone source for the input saved in `defaults` (an empty saved id counts as none), read at each call
// so every new take and every meter start uses the current choice.
std::shared_ptr<RecordingAudioSource> makeDefaultMicrophoneSource(const QSettings& defaults,
                                                                  std::shared_ptr<AudioDeviceList> devices = nullptr);
// The same with the application's standard settings and the system's devices.
std::shared_ptr<RecordingAudioSource> makeDefaultMicrophoneSource();

}  // namespace vorn
