/*
 * Wraps one input stream of the device layer as a recording source. The stream is held just while
 * capturing: start() stores it once the device has started, stop() takes it out again, and
 * format() reads it. The mutex guards that pointer, while the preferred id and the device list are
 * fixed at construction.
 */
#include "media/recording/MicrophoneAudioSource.h"

#include "media/devices/AudioDevicePreference.h"
#include "platform/audio/AudioDeviceList.h"

#include <QSettings>

namespace vorn {

MicrophoneAudioSource::MicrophoneAudioSource(std::optional<QString> preferredDeviceUID,
                                             std::shared_ptr<AudioDeviceList> devices)
    : m_preferredDeviceUID(std::move(preferredDeviceUID)),
      m_devices(devices ? std::move(devices) : AudioDeviceList::system()) {}

// Ends a capture still running, so the stream is stopped before it is destroyed.
MicrophoneAudioSource::~MicrophoneAudioSource() { stop(); }

PcmAudioFormat MicrophoneAudioSource::format() const {
  std::lock_guard lock(m_mutex);
  if (m_stream) return m_stream->format();
  return PcmAudioFormat{kIdleSampleRate, 1};
}

QString MicrophoneAudioSource::displayName() const {
  const QString fallback = QStringLiteral("Microphone");
  if (m_preferredDeviceUID) {
    // A device with an empty name is passed over like an absent one.
    const auto chosen = m_devices->device(*m_preferredDeviceUID, AudioDeviceScope::input);
    if (chosen && !chosen->name.isEmpty()) return chosen->name;
  }
  const auto system = m_devices->defaultDevice(AudioDeviceScope::input);
  if (system && !system->name.isEmpty()) return system->name;
  return fallback;
}

std::optional<RecordingError> MicrophoneAudioSource::start(Handler handler) {
  std::lock_guard lock(m_mutex);
  if (m_stream) return std::nullopt;
  std::unique_ptr<AudioInputStream> stream = m_devices->makeInputStream(m_preferredDeviceUID);
  if (auto failure = stream->start(std::move(handler))) {
    return RecordingError{RecordingError::Kind::engineStartFailed, std::move(failure)};
  }
  // Stored only after success, so a failed start drops the stream and format() keeps its idle
  // value.
  m_stream = std::move(stream);
  return std::nullopt;
}

void MicrophoneAudioSource::stop() {
  // Moving the stream out under the lock lets one caller at most stop it; a repeated stop finds
  // null.
  std::unique_ptr<AudioInputStream> stream;
  {
    std::lock_guard lock(m_mutex);
    stream = std::move(m_stream);
  }
  // Outside the lock: the capture thread may be in format() of a handler while capture winds down.
  if (stream) stream->stop();
}

std::shared_ptr<RecordingAudioSource> makeDefaultMicrophoneSource(const QSettings& defaults,
                                                                  std::shared_ptr<AudioDeviceList> devices) {
  return std::make_shared<MicrophoneAudioSource>(AudioDevicePreference::storedInputUID(defaults), std::move(devices));
}

std::shared_ptr<RecordingAudioSource> makeDefaultMicrophoneSource() {
  const QSettings defaults;
  return makeDefaultMicrophoneSource(defaults);
}

}  // namespace vorn
