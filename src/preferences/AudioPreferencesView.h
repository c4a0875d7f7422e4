#pragma once

#include "media/recording/AudioInputLevelMonitor.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace vorn {

class AudioDeviceStore;
class AudioInputLevelMeter;
class PreferencesServices;

namespace VornFoundation {
class ActionButton;
class PopupPicker;
namespace Input {
class Switch;
}
}  // namespace VornFoundation

// The Audio tab of the settings window: the input and output devices (each with "System Default" first), the
// live level of the chosen input, a notice when it cannot be metered, and the switch that plays the input
// through the output while recording. The pane owns its level monitor and meters only while it shows and its
// window is active, so switching panes, closing the window or leaving the application releases the microphone;
// a new input device restarts metering on it. Choices are stored at once through the device store. Main thread.
class AudioPreferencesView : public QWidget {
  Q_OBJECT
 public:
  explicit AudioPreferencesView(PreferencesServices& services, QWidget* parent = nullptr);
  ~AudioPreferencesView() override;

  AudioInputLevelMonitor& monitor() const { return *m_monitor; }
  AudioInputLevelMeter* meter() const { return m_meter; }
  VornFoundation::PopupPicker* inputPicker() const { return m_inputPicker; }
  VornFoundation::PopupPicker* outputPicker() const { return m_outputPicker; }
  VornFoundation::Input::Switch* monitorSwitch() const { return m_monitorSwitch; }
  // The access notice row (hidden while idle or metering), its message and its button.
  QWidget* notice() const { return m_notice; }
  QLabel* noticeMessage() const { return m_noticeMessage; }
  VornFoundation::ActionButton* noticeButton() const { return m_noticeButton; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildInput();
  QWidget* buildOutput();
  void refreshDeviceOptions();
  void refreshLevels();
  void refreshNotice();
  void startIfActive();
  void inputDeviceChanged();

  AudioDeviceStore& m_devices;
  std::unique_ptr<AudioInputLevelMonitor> m_monitor;
  AudioInputLevelMeter* m_meter = nullptr;
  VornFoundation::PopupPicker* m_inputPicker = nullptr;
  VornFoundation::PopupPicker* m_outputPicker = nullptr;
  VornFoundation::Input::Switch* m_monitorSwitch = nullptr;
  QWidget* m_notice = nullptr;
  QLabel* m_noticeMessage = nullptr;
  VornFoundation::ActionButton* m_noticeButton = nullptr;
};

}  // namespace vorn
