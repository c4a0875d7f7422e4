/*
 * Keeps the device lists and the chosen ids in memory, mirrors the choices to the settings and
 * rereads the lists when the device layer reports a change. Construction loads the choices, fills
 * the lists and only then starts observing. Lists and choices are independent: a refresh leaves
 * the ids alone, and the chosen output is matched against the list only when it is asked for. A
 * change signal goes out after its member has been updated, so slots read the new value.
 */
#include "media/devices/AudioDeviceStore.h"

#include "media/devices/AudioDevicePreference.h"
#include "platform/MainThread.h"

#include <QMetaObject>
#include <QPointer>
#include <QSettings>

namespace vorn {

AudioDeviceStore::AudioDeviceStore(std::shared_ptr<QSettings> defaults, std::shared_ptr<AudioDeviceList> devices,
                                   QObject* parent)
    : QObject(parent),
      m_defaults(std::move(defaults)),
      m_devices(devices ? std::move(devices) : AudioDeviceList::system()) {
  assertMainThread();
  // Through the setters, so what was read is written back: an empty stored id goes away.
  setSelectedInputUID(AudioDevicePreference::storedInputUID(*m_defaults));
  setSelectedOutputUID(AudioDevicePreference::storedOutputUID(*m_defaults));
  refresh();
  QPointer<AudioDeviceStore> self(this);
  // The call is queued to the store's own thread, which refresh needs as it asserts the main
  // thread. The inner test covers a store destroyed between the report and the queued call.
  m_cancelDeviceObservation = m_devices->observeDeviceListChanges([self] {
    // Never inside the device layer's own notification.
    if (self)
      QMetaObject::invokeMethod(
          self.data(),
          [self] {
            if (self) self->refresh();
          },
          Qt::QueuedConnection);
  });
}

AudioDeviceStore::~AudioDeviceStore() {
  if (m_cancelDeviceObservation) m_cancelDeviceObservation();
}

// Compares before assigning, so writing the same id again emits nothing. None and an empty id
// count as different: going from one to the other emits, though both remove the key.
void AudioDeviceStore::setSelectedInputUID(const std::optional<QString>& uid) {
  assertMainThread();
  const bool changed = uid != m_selectedInputUID;
  m_selectedInputUID = uid;
  AudioDevicePreference::storeUID(uid, AudioDevicePreference::kSelectedInputUIDKey, *m_defaults);
  if (changed) Q_EMIT selectedInputUIDChanged();
}

void AudioDeviceStore::setSelectedOutputUID(const std::optional<QString>& uid) {
  assertMainThread();
  const bool changed = uid != m_selectedOutputUID;
  m_selectedOutputUID = uid;
  AudioDevicePreference::storeUID(uid, AudioDevicePreference::kSelectedOutputUIDKey, *m_defaults);
  if (changed) Q_EMIT selectedOutputUIDChanged();
}

void AudioDeviceStore::refresh() {
  assertMainThread();
  std::vector<Device> inputs = m_devices->devices(AudioDeviceScope::input);
  std::vector<Device> outputs = m_devices->devices(AudioDeviceScope::output);
  // Order counts in this comparison, so the same devices listed in another order are a change. A
  // slot of this signal still sees the previous output list.
  if (inputs != m_inputDevices) {
    m_inputDevices = std::move(inputs);
    Q_EMIT inputDevicesChanged();
  }
  if (outputs != m_outputDevices) {
    m_outputDevices = std::move(outputs);
    Q_EMIT outputDevicesChanged();
  }
}

// An absent device gives none without clearing the choice, so the choice takes effect again once a
// refresh lists the device.
std::optional<QString> AudioDeviceStore::resolvedOutputUID() const {
  if (!m_selectedOutputUID || m_selectedOutputUID->isEmpty()) return std::nullopt;
  for (const Device& device : m_outputDevices) {
    if (device.uniqueID == *m_selectedOutputUID) return m_selectedOutputUID;
  }
  return std::nullopt;
}

std::optional<AudioDeviceStore::Device> AudioDeviceStore::systemDefaultDevice(AudioDeviceScope scope,
                                                                              const std::vector<Device>& listed) const {
  const std::optional<Device> system = m_devices->defaultDevice(scope);
  if (system && !system->name.isEmpty()) {
    // By name, as the lists and the default may name one device by different ids.
    for (const Device& device : listed) {
      if (device.name == system->name) return device;
    }
    // No list entry supplies an id here: with a default named "USB" and only "Built-in" listed,
    // the result is the name "USB" with an empty id.
    return Device{QString(), system->name};
  }
  // Also reached when the default has an empty name, which could not be matched against the list.
  if (listed.empty()) return std::nullopt;
  return listed.front();
}

std::optional<AudioDeviceStore::Device> AudioDeviceStore::systemDefaultInputDevice() const {
  return systemDefaultDevice(AudioDeviceScope::input, m_inputDevices);
}

std::optional<AudioDeviceStore::Device> AudioDeviceStore::systemDefaultOutputDevice() const {
  return systemDefaultDevice(AudioDeviceScope::output, m_outputDevices);
}

bool AudioDeviceStore::monitorInputWhileRecording() const {
  return AudioDevicePreference::monitorInputWhileRecording(*m_defaults);
}

void AudioDeviceStore::setMonitorInputWhileRecording(bool monitor) {
  assertMainThread();
  m_defaults->setValue(QLatin1String(AudioDevicePreference::kMonitorInputWhileRecordingKey), monitor);
}

}  // namespace vorn
