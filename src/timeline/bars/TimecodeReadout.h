#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace vorn {

class TimelineState;

// Where the playhead is and how long the timeline is, both as timecode ("00:00:12:05 / 00:01:30:00"), the current
// time green while the timeline plays. A view of its own inside the transport bar, so playhead movement redraws
// only the readout. Screen readers read it as one element, "… of …".
class TimecodeReadout final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  explicit TimecodeReadout(TimelineState& state, QWidget* parent = nullptr);

  // The timecode of a time at the timeline's frame rate; times below 0 read as 0.
  static QString timecode(const TimelineState& state, double seconds);
  QString currentText() const;
  QString durationText() const;
  QColor currentColour() const;
  QString accessibilityValue() const;

 Q_SIGNALS:
  void accessibilityChanged();

 private:
  void refresh();

  TimelineState& m_state;
  QLabel* m_current;
  QLabel* m_separator;
  QLabel* m_duration;
};

}  // namespace vorn
