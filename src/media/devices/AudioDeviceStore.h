#pragma once

#include "platform/audio/AudioDeviceList.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace vorn {

// The input and output devices of the machine and the user's choice of each, kept across launches. The
// application state makes one on first use; the audio preferences and the recorder panel show and change it,
// the editor hands `resolvedOutputUID` to the program monitor. Main thread only.
class AudioDeviceStore : public QObject {
  Q_OBJECT

 public:
  using Device = AudioDeviceInfo;

  AudioDeviceStore(std::shared_ptr<QSettings> defaults, std::shared_ptr<AudioDeviceList> devices = nullptr,
                   QObject* parent = nullptr);
  ~AudioDeviceStore() override;

  const std::vector<Device>& inputDevices() const { return m_inputDevices; }
  const std::vector<Device>& outputDevices() const { return m_outputDevices; }

  // None is the system default. Every write is persisted, even of the same value; an empty id stays in memory
  // but removes the key.
  const std::optional<QString>& selectedInputUID() const { return m_selectedInputUID; }
  void setSelectedInputUID(const std::optional<QString>& uid);
  const std::optional<QString>& selectedOutputUID() const { return m_selectedOutputUID; }
  void setSelectedOutputUID(const std::optional<QString>& uid);

  // Rebuilds both lists; the selections stay as they are, also when their device is absent.
  void refresh();

  // The chosen output while it is listed; none means the system default output.
  std::optional<QString> resolvedOutputUID() const;
  // The listed device named like the system default (an entry without id when none is), or the first listed
  // device when there is no default.
  std::optional<Device> systemDefaultInputDevice() const;
  std::optional<Device> systemDefaultOutputDevice() const;

  // Kept directly in the settings; not observed.
  bool monitorInputWhileRecording() const;
  void setMonitorInputWhileRecording(bool monitor);

 Q_SIGNALS:
  void inputDevicesChanged();
  void outputDevicesChanged();
  void selectedInputUIDChanged();
  void selectedOutputUIDChanged();

 private:
  std::optional<Device> systemDefaultDevice(AudioDeviceScope scope, const std::vector<Device>& listed) const;

  std::vector<Device> m_inputDevices;
  std::vector<Device> m_outputDevices;
  std::optional<QString> m_selectedInputUID;
  std::optional<QString> m_selectedOutputUID;
  std::shared_ptr<QSettings> m_defaults;
  std::shared_ptr<AudioDeviceList> m_devices;
  std::function<void()> m_cancelDeviceObservation;
};

}  // namespace vorn
