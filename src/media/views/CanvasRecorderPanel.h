#pragma once

#include "media/recording/CanvasRecorderTakePlayer.h"
#include "media/views/CanvasRecorderDeck.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSettings;
class QVBoxLayout;

namespace vorn {

class AudioDeviceStore;
class CanvasVoiceRecordingSession;
class WaveformCache;

namespace VornFoundation {
class ActionButton;
class NumberStepper;
class PopupPicker;
namespace Input {
class Switch;
}  // namespace Input
}  // namespace VornFoundation

// The side panel of the canvas voice recorder. It shows the recording session phase by phase: settings and a
// Record hub before a take, the count-in, live level and running time during it, and playback, Re-take and Done
// after it. It owns the take player and the count-in length; every recording decision belongs to the session.
// The host shows it while the session is not idle and binds Escape to the session's cancel; the panel handles no
// keys itself. Main thread only.
class CanvasRecorderPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMaximumHubSize = 208;
  static constexpr double kMinimumHubSize = 124;
  static constexpr double kRowsBusyOpacity = 0.45;
  static inline const QString kMonitorKey = QStringLiteral("AudioDevices.monitorInputWhileRecording.v1");

  // `cache` draws the take's waveform (none: the centre line only); `player` plays the take (a new one when none).
  CanvasRecorderPanel(CanvasVoiceRecordingSession* session, AudioDeviceStore* devices, std::function<void()> onCancel,
                      std::shared_ptr<WaveformCache> cache = nullptr,
                      std::unique_ptr<CanvasRecorderTakePlayer> player = nullptr, QWidget* parent = nullptr);
  ~CanvasRecorderPanel() override;

  // The hub ring's side for the height offered to the panel.
  static double hubSize(double offeredHeight);

  CanvasRecorderTakePlayer& player() { return *m_player; }
  double countInSeconds() const { return m_countInSeconds; }
  void setCountInSeconds(double seconds);
  double currentHubSize() const { return m_hubSize; }

  // The pieces, for the host's tests and the gallery.
  CanvasRecorderHub* hub() const { return m_hub; }
  QWidget* statusPill() const { return m_pill; }
  QLabel* statusCaption() const { return m_statusCaption; }
  QLabel* footerText() const { return m_footerText; }
  QWidget* settingsBlock() const { return m_settings; }
  QWidget* settingsRows() const { return m_rows; }
  QWidget* microphoneNotice() const { return m_notice; }
  QWidget* takeDetails() const { return m_takeDetails; }
  QWidget* meterBlock() const { return m_meterBlock; }
  CanvasRecorderTakeWaveform* takeWaveform() const { return m_waveform; }
  CanvasRecorderCountInDigit* countInDigit() const { return m_countIn; }
  QWidget* hubRing() const { return m_ring; }
  VornFoundation::PopupPicker* devicePicker() const { return m_devicePicker; }
  VornFoundation::Input::Switch* monitorSwitch() const { return m_monitor; }
  VornFoundation::NumberStepper* countInStepper() const { return m_stepper; }
  // The opacity the settings rows are drawn at.
  double rowsOpacity() const;

  // The labels of the take details rows ("take-7", "01:02", "48 kHz · wav"); empty without a take.
  QStringList takeDetailTexts() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildHeader(QVBoxLayout* column);
  void buildHubColumn(QVBoxLayout* column);
  void buildSettings(QVBoxLayout* column);
  void buildTakeDetails(QVBoxLayout* column);
  void buildFooter(QVBoxLayout* column);
  void refresh();
  void takeChanged();
  void placeRingChildren();
  void recordAction();
  void playAction();
  void refreshDeviceOptions();

  QPointer<CanvasVoiceRecordingSession> m_session;
  QPointer<AudioDeviceStore> m_devices;
  std::function<void()> m_onCancel;
  std::shared_ptr<WaveformCache> m_cache;
  std::unique_ptr<CanvasRecorderTakePlayer> m_player;
  double m_countInSeconds = 0;
  double m_hubSize = kMaximumHubSize;
  std::optional<QString> m_shownTakePath;

  QWidget* m_micSymbol = nullptr;
  QWidget* m_pill = nullptr;
  QLabel* m_pillText = nullptr;
  QWidget* m_ring = nullptr;
  // The phase last shown, as its number (the session's header is not needed here).
  std::optional<int> m_shownPhase;
  CanvasRecorderHub* m_hub = nullptr;
  CanvasRecorderLevelArc* m_levelArc = nullptr;
  CanvasRecorderProgressArc* m_progressArc = nullptr;
  CanvasRecorderCountInDigit* m_countIn = nullptr;
  CanvasRecorderTimecode* m_timecode = nullptr;
  QLabel* m_statusCaption = nullptr;
  CanvasRecorderTakeWaveform* m_waveform = nullptr;
  QWidget* m_meterBlock = nullptr;
  QWidget* m_settings = nullptr;
  QWidget* m_notice = nullptr;
  QWidget* m_rows = nullptr;
  VornFoundation::PopupPicker* m_devicePicker = nullptr;
  VornFoundation::Input::Switch* m_monitor = nullptr;
  VornFoundation::NumberStepper* m_stepper = nullptr;
  QWidget* m_takeDetails = nullptr;
  CanvasRecorderSettingRow* m_takeNameRow = nullptr;
  QLabel* m_takeLength = nullptr;
  QLabel* m_takeFormat = nullptr;
  QWidget* m_reviewFooter = nullptr;
  QLabel* m_footerText = nullptr;
};

}  // namespace vorn
