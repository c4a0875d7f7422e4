#pragma once

#include "media/recording/AudioInputLevels.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vorn {

class TimelineVoiceOverSession;
class VoiceRecorderController;

namespace VornFoundation {
class ActionButton;
}

// Opens the desktop's microphone privacy settings. Linux desktops name no such page, so this only notes the
// request in the log.
void openMicrophonePrivacySettings();

// The input-level bar of a take: -60 dBFS (empty) to 0 dBFS (full), linear in decibels, coloured by loudness,
// with a marker at the peak. 8 points tall, as wide as it is laid out; takes no pointer.
class VoiceOverLevelMeter final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  explicit VoiceOverLevelMeter(QWidget* parent = nullptr);

  void setLevel(const AudioInputLevels& level);
  const AudioInputLevels& level() const { return m_level; }
  QString accessibilityValue() const;
  // The level bar and the peak marker (none when not drawn) in this widget's coordinates.
  QRectF barRect() const;
  QColor barColor() const;
  std::optional<QRectF> peakRect() const;

  QSize sizeHint() const override { return {200, 8}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AudioInputLevels m_level;
};

// The count-in number of a take in a small red square; "•" before the first number.
class VoiceOverCountInBadge final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  explicit VoiceOverCountInBadge(QWidget* parent = nullptr);

  void setCountdown(std::optional<int> countdown);
  QString text() const;
  QString accessibilityValue() const;
  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<int> m_countdown;
};

// The heads-up panel of a voice-over take: the microphone in use, its level, and by phase the count-in, the
// running time with Stop, or why the microphone cannot be reached. It keeps nothing of its own and follows the
// session and its recorder. 260 points wide; it draws no background, its popup does.
class VoiceOverRecordHUD final : public QWidget {
  Q_OBJECT

 public:
  VoiceOverRecordHUD(TimelineVoiceOverSession& session, std::function<void()> onStop, QWidget* parent = nullptr);

  static constexpr int kWidth = 260;

  QString deviceText() const;
  QString elapsedText() const;
  // The meter, hidden while the microphone is refused.
  VoiceOverLevelMeter* meter() const { return m_meter; }
  VoiceOverCountInBadge* countInBadge() const { return m_badge; }

 private:
  void watchRecorder();
  void refresh();

  TimelineVoiceOverSession& m_session;
  std::function<void()> m_onStop;
  QPointer<VoiceRecorderController> m_watched;
  QWidget* m_deviceIcon;
  QLabel* m_deviceLabel;
  QString m_deviceName;
  QWidget* m_meterRow;
  VoiceOverLevelMeter* m_meter;
  QWidget* m_deniedRow;
  QWidget* m_countInRow;
  VoiceOverCountInBadge* m_badge;
  QWidget* m_recordingRow;
  QLabel* m_elapsed;
};

}  // namespace vorn
