#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "model/Modifier.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace vorn::VornFoundation::Property {
class GradientTrackSlider;
}

namespace vorn::inspector {

class AudioWaveformStrip;
class ClipWaveformFeed;

// The capsule that mutes and unmutes; its text says the state ("Muted"), its accessible name the action.
class VolumeMuteButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit VolumeMuteButton(QWidget* parent = nullptr);
  void setMuted(bool muted);
  bool isMuted() const { return m_muted; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_muted = false;
  // Pressed, the label eases to 0.76.
  VornFoundation::EasedValue* m_pressOpacity = nullptr;
};

// A small text button in the accent colour, grey while disabled.
class VolumeInlineButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit VolumeInlineButton(const QString& title, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VornFoundation::EasedValue* m_pressOpacity = nullptr;
};

// The inspector editor of one volume modifier: mute toggle, the clip's waveform at the level, a percent slider with a
// percent-and-decibel readout, and a reset to 100%. It reads "volume" and "muted" by their stored cases and writes them
// as double and bool.
class AudioVolumeModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit AudioVolumeModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  bool canReset() const;
  void toggleMute();
  void resetToDefaults();

  VolumeMuteButton* muteButton() const { return m_mute; }
  VornFoundation::Property::GradientTrackSlider* slider() const { return m_slider; }
  VolumeInlineButton* resetButton() const { return m_reset; }
  AudioWaveformStrip* waveform() const { return m_strip; }
  double sliderOpacity() const;

 private:
  void write(const QString& key, ModifierValue value);
  void callBegan() const;

  VornFoundation::Binding<Modifier> m_modifier;
  VolumeMuteButton* m_mute = nullptr;
  ClipWaveformFeed* m_feed = nullptr;
  AudioWaveformStrip* m_strip = nullptr;
  VornFoundation::Property::GradientTrackSlider* m_slider = nullptr;
  VolumeInlineButton* m_reset = nullptr;
};

}  // namespace vorn::inspector
