/*
 * Builds the Input and Output sections and keeps them in step with the device store and the level
 * monitor. A choice in a picker or switch is written to the store through a binding; the store's
 * signals then refresh the pickers, and a new input also reaches the monitor. The monitor's
 * signals drive the meter and the notice. Show, hide and window activation decide when metering
 * starts and stops. The widgets have to be built before any refresh method runs, since those use
 * the pointers without checking them.
 */
#include "preferences/AudioPreferencesView.h"

#include "design/controls/ActionButton.h"
#include "design/controls/Switch.h"
#include "design/overlay/PopupPicker.h"
#include "design/tokens/Palette.h"
#include "media/devices/AudioDeviceStore.h"
#include "platform/MainThread.h"
#include "preferences/AudioInputLevelMeter.h"
#include "preferences/PreferencesLook.h"
#include "preferences/PreferencesServices.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorn {
namespace {

using Availability = AudioInputLevelMonitor::Availability;
using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::Binding;
using VornFoundation::PopupOption;
using VornFoundation::PopupPicker;
using VornFoundation::PopupPickerOptions;
using VornFoundation::Input::Switch;
using VornFoundation::Input::SwitchOptions;

constexpr int kPickerWidth = 240;

QLabel* rowText(const QString& text) {
  return PreferencesLook::label(text, VornTypography::system12, Palette::textPrimary());
}

QLabel* noteText(const QString& text, const QColor& color) {
  QLabel* label = PreferencesLook::label(text, VornTypography::system11, color);
  label->setWordWrap(true);
  return label;
}

// A row of the pane: its text, at least 8 points of space, then the control.
QWidget* deviceRow(QLabel* text, QWidget* control, Qt::Alignment alignment = Qt::AlignVCenter) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(12);
  layout->addWidget(text, 0, alignment);
  layout->addSpacing(8);
  layout->addStretch(1);
  layout->addWidget(control, 0, alignment);
  return row;
}

// "System Default" (naming the current default when the store can), then each listed device.
QList<PopupOption> deviceOptions(const std::vector<AudioDeviceStore::Device>& devices,
                                 const std::optional<AudioDeviceStore::Device>& systemDefault) {
  std::optional<QString> defaultName;
  // A default device without a name counts as unnamed, so the option shows no blank detail.
  if (systemDefault && !systemDefault->name.isEmpty()) defaultName = systemDefault->name;
  // The first option's value is an empty id, which devicePicker translates to and from "no stored
  // choice". Two listed devices therefore give three options.
  QList<PopupOption> options{PopupOption{QString(), QStringLiteral("System Default"), defaultName, false, std::nullopt}};
  for (const auto& device : devices) options.append(PopupOption{device.uniqueID, device.name, std::nullopt, false, {}});
  return options;
}

// Adapts an optional device id to the picker's QVariant selection. The read and write functions
// are copied into the binding, so they may be called long after this function returns, and
// whatever they capture must live as long as the picker.
PopupPicker* devicePicker(const QString& label, const QString& identifier,
                          std::function<std::optional<QString>()> read,
                          std::function<void(const std::optional<QString>&)> write) {
  PopupPickerOptions options;
  options.label = label;
  options.showsLabel = false;
  options.width = kPickerWidth;
  options.maxContentHeight = 260;
  options.accessibilityIdentifier = identifier;
  // No stored choice is read as an empty string, which matches the value of the System Default
  // option; without that mapping no option would match.
  options.selection = Binding<QVariant>(
      [read] { return QVariant(read().value_or(QString())); },
      [write](const QVariant& value) {
        // System Default clears the stored choice rather than storing an empty id.
        const QString uid = value.toString();
        write(uid.isEmpty() ? std::nullopt : std::optional<QString>(uid));
      });
  auto* picker = new PopupPicker(options);
  picker->setFixedWidth(kPickerWidth);
  return picker;
}

}  // namespace

// The device store is held by reference and must outlive the pane, while the monitor is made for
// this pane and destroyed with it.
AudioPreferencesView::AudioPreferencesView(PreferencesServices& services, QWidget* parent)
    : QWidget(parent), m_devices(services.audioDevices()), m_monitor(services.makeInputLevelMonitor()) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.audio"));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(20);
  layout->addWidget(PreferencesLook::section(QStringLiteral("Input"), buildInput()));
  layout->addWidget(PreferencesLook::section(QStringLiteral("Output"), buildOutput()));
  layout->addStretch(1);

  // Passing this as the context object ends the connections when the pane is destroyed, so the
  // lambdas cannot run on a dead pane. A change in either device list rebuilds the options of both
  // pickers.
  connect(&m_devices, &AudioDeviceStore::inputDevicesChanged, this, [this] { refreshDeviceOptions(); });
  connect(&m_devices, &AudioDeviceStore::outputDevicesChanged, this, [this] { refreshDeviceOptions(); });
  connect(&m_devices, &AudioDeviceStore::selectedInputUIDChanged, this, [this] { inputDeviceChanged(); });
  // A new output only needs its picker redrawn. A new input goes through inputDeviceChanged,
  // because the monitor may be metering the old one.
  connect(&m_devices, &AudioDeviceStore::selectedOutputUIDChanged, this, [this] { m_outputPicker->refresh(); });
  connect(m_monitor.get(), &AudioInputLevelMonitor::levelChanged, this, [this] { refreshLevels(); });
  connect(m_monitor.get(), &AudioInputLevelMonitor::peakHoldDBFSChanged, this, [this] { refreshLevels(); });
  connect(m_monitor.get(), &AudioInputLevelMonitor::availabilityChanged, this, [this] {
    refreshLevels();
    refreshNotice();
  });
  // The signals report later changes only, so the present state is read once here. This also hides
  // the notice row, which is built without text, if there is nothing to report.
  refreshDeviceOptions();
  refreshLevels();
  refreshNotice();
}

// Stopping here, before members are destroyed, means that a signal sent by the stop still finds
// the monitor and the child widgets; QWidget's destructor deletes the children afterwards.
AudioPreferencesView::~AudioPreferencesView() { m_monitor->stop(); }

QWidget* AudioPreferencesView::buildInput() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  m_inputPicker = devicePicker(
      QStringLiteral("Input device"), QStringLiteral("audio-prefs-input-device"),
      [this] { return m_devices.selectedInputUID(); },
      [this](const std::optional<QString>& uid) { m_devices.setSelectedInputUID(uid); });
  layout->addWidget(deviceRow(rowText(QStringLiteral("Input device")), m_inputPicker));

  m_meter = new AudioInputLevelMeter;
  auto* levelRow = new QWidget;
  auto* levelLayout = new QHBoxLayout(levelRow);
  levelLayout->setContentsMargins(0, 2, 0, 2);
  levelLayout->setSpacing(12);
  levelLayout->addWidget(rowText(QStringLiteral("Input level")));
  levelLayout->addSpacing(8);
  // The stretch factor gives the meter all the width that the row's text leaves over.
  levelLayout->addWidget(m_meter, 1);
  layout->addWidget(levelRow);

  m_notice = new QWidget;
  m_notice->setObjectName(QStringLiteral("audio-prefs-access-notice"));
  auto* noticeLayout = new QHBoxLayout(m_notice);
  noticeLayout->setContentsMargins(0, 2, 0, 2);
  noticeLayout->setSpacing(12);
  m_noticeMessage = noteText(QString(), Palette::textSecondary());
  noticeLayout->addWidget(m_noticeMessage, 1, Qt::AlignTop);
  noticeLayout->addSpacing(8);
  // Title, identifier and action are left unset because refreshNotice supplies them for the
  // current availability.
  m_noticeButton = new ActionButton(ActionButtonOptions{});
  noticeLayout->addWidget(m_noticeButton, 0, Qt::AlignTop);
  layout->addWidget(m_notice);

  auto* monitorText = new QWidget;
  auto* monitorTextLayout = new QVBoxLayout(monitorText);
  monitorTextLayout->setContentsMargins(0, 0, 0, 0);
  monitorTextLayout->setSpacing(2);
  monitorTextLayout->addWidget(rowText(QStringLiteral("Monitor input while recording")));
  monitorTextLayout->addWidget(noteText(
      QStringLiteral("Plays the live input through the output device. Use headphones to avoid feedback."),
      Palette::textTertiary()));
  // The setting lives in the device store's settings, which the recorder panel's switch reads too.
  m_monitorSwitch = new Switch(SwitchOptions{
      std::nullopt,
      Binding<bool>([this] { return m_devices.monitorInputWhileRecording(); },
                    [this](const bool& on) { m_devices.setMonitorInputWhileRecording(on); }),
      QStringLiteral("audio-prefs-monitor-toggle"), Palette::trackNeutral()});
  // The visible text is a separate label beside the switch, so the switch needs the name itself
  // for a screen reader.
  m_monitorSwitch->setAccessibleName(QStringLiteral("Monitor input while recording"));
  auto* monitorRow = new QWidget;
  auto* monitorLayout = new QHBoxLayout(monitorRow);
  monitorLayout->setContentsMargins(0, 2, 0, 2);
  monitorLayout->setSpacing(12);
  // The text takes the spare width so that its note can wrap, and top alignment keeps the switch
  // beside the first line when it does.
  monitorLayout->addWidget(monitorText, 1, Qt::AlignTop);
  monitorLayout->addSpacing(8);
  monitorLayout->addWidget(m_monitorSwitch, 0, Qt::AlignTop);
  layout->addWidget(monitorRow);
  return body;
}

QWidget* AudioPreferencesView::buildOutput() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  m_outputPicker = devicePicker(
      QStringLiteral("Output device"), QStringLiteral("audio-prefs-output-device"),
      [this] { return m_devices.selectedOutputUID(); },
      [this](const std::optional<QString>& uid) { m_devices.setSelectedOutputUID(uid); });
  layout->addWidget(deviceRow(rowText(QStringLiteral("Output device")), m_outputPicker));
  auto* note = noteText(QStringLiteral("Recordings are captured at 48 kHz. Export follows the project sample rate."),
                        Palette::textTertiary());
  note->setContentsMargins(0, 2, 0, 2);
  layout->addWidget(note);
  return body;
}

// Copies each picker's current options, replaces the list and sets them back, which keeps the
// width, identifier and selection binding made in devicePicker. Building fresh options here would
// lose them.
void AudioPreferencesView::refreshDeviceOptions() {
  PopupPickerOptions input = m_inputPicker->options();
  input.options = deviceOptions(m_devices.inputDevices(), m_devices.systemDefaultInputDevice());
  m_inputPicker->setOptions(input);
  PopupPickerOptions output = m_outputPicker->options();
  output.options = deviceOptions(m_devices.outputDevices(), m_devices.systemDefaultOutputDevice());
  m_outputPicker->setOptions(output);
}

void AudioPreferencesView::refreshLevels() {
  // The RMS value is converted from linear amplitude, while the held peak is passed on as dBFS
  // unchanged. Every availability other than monitoring counts as not live, so the meter dims and
  // drops its marker.
  m_meter->setLevels(AudioInputLevelMeter::dbfs(m_monitor->level().rms), m_monitor->peakHoldDBFS(),
                     m_monitor->availability() == Availability::monitoring);
}

void AudioPreferencesView::refreshNotice() {
  // Starting from fresh options for each state means that no title or action from an earlier
  // notice can remain on the button.
  ActionButtonOptions button;
  button.role = ActionButtonRole::secondary;
  button.size = ActionButtonSize::compact;
  switch (m_monitor->availability()) {
    case Availability::idle:
    case Availability::monitoring:
      // Returning here leaves the old message and button in the hidden row; the other states
      // replace both before showing it again.
      m_notice->hide();
      return;
    case Availability::needsPermission:
      m_noticeMessage->setText(
          QStringLiteral("Vorn Studio needs microphone access to show input levels and record voice-overs."));
      button.title = QStringLiteral("Allow Microphone Access");
      button.accessibilityIdentifier = QStringLiteral("audio-prefs-request-microphone");
      button.action = [this] { m_monitor->requestPermission(); };
      break;
    case Availability::permissionDenied:
      m_noticeMessage->setText(QStringLiteral(
          "Microphone access is turned off for Vorn Studio. Turn it on in System Settings to meter and record input."));
      button.title = QStringLiteral("Open System Settings");
      button.accessibilityIdentifier = QStringLiteral("audio-prefs-open-privacy-settings");
      // This platform keeps no per-application microphone permission, so there is no privacy page to open.
      button.action = [] {};
      break;
    case Availability::unavailable:
      m_noticeMessage->setText(
          QStringLiteral("The selected input could not be opened. Choose a different device, or reconnect it."));
      button.title = QStringLiteral("Try Again");
      button.accessibilityIdentifier = QStringLiteral("audio-prefs-retry-input");
      button.action = [this] {
        // The store is refreshed before the monitor starts, so the new attempt follows an update
        // of the devices rather than preceding it.
        m_devices.refresh();
        m_monitor->start();
      };
      break;
  }
  // The button is updated before the row is shown, so a hidden notice does not reappear with its
  // former action.
  m_noticeButton->setOptions(button);
  m_notice->show();
}

bool AudioPreferencesView::event(QEvent* event) {
  // The window's active state reaches every shown widget in it.
  if (event->type() == QEvent::WindowDeactivate) {
    // Stops metering even though the pane may still be visible behind another window.
    m_monitor->stop();
  } else if (event->type() == QEvent::WindowActivate && isVisible()) {
    // A pane that is not visible must not start metering when its window is activated; its
    // showEvent does so when it next appears.
    startIfActive();
  }
  // The event is passed on in every case, because QWidget::event dispatches show, hide, paint and
  // other events to their handlers.
  return QWidget::event(event);
}

void AudioPreferencesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The store and then the monitor are refreshed before metering starts, since devices or access
  // may have changed while the pane was hidden.
  m_devices.refresh();
  m_monitor->refresh();
  // The monitoring setting is not observed: another switch may have changed it while the pane was away.
  m_monitorSwitch->refresh();
  // If the window is not active yet, this does nothing and the later WindowActivate event starts
  // metering instead.
  startIfActive();
}

void AudioPreferencesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_monitor->stop();
}

void AudioPreferencesView::startIfActive() {
  // Both ways of starting on appearance, showing and activation, pass through this check, so a
  // pane shown in an inactive window does not open the input.
  if (isActiveWindow()) m_monitor->start();
}

void AudioPreferencesView::inputDeviceChanged() {
  m_inputPicker->refresh();
  // Only a running meter is stopped and started again. In the other states the monitor is just
  // refreshed, so picking a device does not by itself begin metering. The availability must be
  // read before the stop, which may change it.
  if (m_monitor->availability() == Availability::monitoring) {
    m_monitor->stop();
    m_monitor->start();
  } else {
    m_monitor->refresh();
  }
}

}  // namespace vorn
