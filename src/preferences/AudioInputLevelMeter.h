#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace vorn {

// The Audio pane's level meter: a bar from -48 to 0 dBFS whose fill uncovers fixed green, amber and red bands,
// a held-peak marker while live, and the scale's labels under it. Dimmed and without marker while not live. A
// screen reader reads it as one element, "Input level", with the level as its value. Main thread.
class AudioInputLevelMeter : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  static constexpr double kTrackHeight = 8;
  static constexpr double kScaleHeight = 11;
  static constexpr double kSpacing = 3;
  static constexpr double kDimmedOpacity = 0.35;
  static constexpr float kSilenceDBFS = -120.0f;

  explicit AudioInputLevelMeter(QWidget* parent = nullptr);

  void setLevels(float rmsDBFS, float peakDBFS, bool isLive);
  float rmsDBFS() const { return m_rmsDBFS; }
  float peakDBFS() const { return m_peakDBFS; }
  bool isLive() const { return m_isLive; }
  QString accessibilityValue() const { return accessibilityValue(m_rmsDBFS, m_isLive); }

  // A linear RMS amplitude in dBFS, never below -120 (nor for silence).
  static float dbfs(float amplitude);
  // "Not monitoring" while not live, "Silent" at or below the floor, else the level to the nearest whole dB.
  static QString accessibilityValue(float rmsDBFS, bool isLive);
  // Where the held-peak marker's left edge goes on a bar `width` wide, or none when no marker shows.
  static std::optional<double> peakMarkerX(float peakDBFS, bool isLive, double width);
  // The scale: each tick's text and the left edge of its label on a bar `width` wide.
  static QString tickText(float tickDBFS);
  static double tickLabelX(float tickDBFS, double width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  float m_rmsDBFS = kSilenceDBFS;
  float m_peakDBFS = kSilenceDBFS;
  bool m_isLive = false;
};

}  // namespace vorn
