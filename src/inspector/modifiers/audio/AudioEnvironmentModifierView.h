#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"
#include "modifiers/audio/AudioEnvironmentModifier.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace vorn::VornFoundation::Property {
class CompactVerticalFader;
class EnvironmentDecayPreview;
class GradientTrackSlider;
class PropertySlider;
}  // namespace vorn::VornFoundation::Property

namespace vorn::inspector {

// One room of the environment grid: its name, a bar showing how long its tail rings, and the decay in seconds.
// The selected tile carries a rose border and a check badge.
class EnvironmentPresetTile final : public QAbstractButton {
  Q_OBJECT

 public:
  EnvironmentPresetTile(AudioEnvironmentModifier::Preset preset, QWidget* parent = nullptr);

  const AudioEnvironmentModifier::Preset& preset() const { return m_preset; }
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  bool isHovered() const { return m_hovered; }

  // "0.30s" below a second, "1.1s" from one second on.
  static QString decayText(double decay);
  // The filled part of a decay bar `width` wide: the range 0.05…6 s over the width, at least 6 % and 2 points.
  static double decayBarWidth(double decay, double width);

  QSize sizeHint() const override { return {84, 38}; }
  QSize minimumSizeHint() const override { return {10, 38}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void updateAccessibility();

  AudioEnvironmentModifier::Preset m_preset;
  bool m_selected = false;
  bool m_hovered = false;
};

// The inspector editor of one environment: an echogram of the reverb, the preset grid, the reverb sliders, a
// collapsible three-band EQ and a reset to the stored preset. It keeps no copy of the parameters: every refresh
// reads the bag through the binding and every write sends the whole modifier back.
class AudioEnvironmentModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit AudioEnvironmentModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();

  // The bag's double under `key`, or `fallback` when it is missing or holds anything else.
  double parameter(const QString& key, double fallback) const;
  std::optional<AudioEnvironmentModifier::Preset> matchedPreset() const;
  QString activePresetName() const;
  const AudioEnvironmentModifier::Preset& storedPreset() const;
  bool isEQFlat() const;
  bool matchesStoredPreset() const;
  bool isEQExpanded() const { return m_eqExpanded; }

  void selectPreset(const QString& id);
  void resetToStoredPreset();
  void toggleEQ();

  QLabel* presetNameLabel() const { return m_presetName; }
  const QList<EnvironmentPresetTile*>& tiles() const { return m_tiles; }
  QAbstractButton* eqToggle() const { return m_eqToggle; }
  QAbstractButton* resetButton() const { return m_reset; }
  const QList<VornFoundation::Property::CompactVerticalFader*>& faders() const { return m_faders; }

 private:
  VornFoundation::Binding<double> bindingFor(const QString& key, double fallback);
  void buildFaders();

  VornFoundation::Binding<Modifier> m_modifier;
  bool m_eqExpanded = false;
  VornFoundation::Property::EnvironmentDecayPreview* m_preview = nullptr;
  QLabel* m_presetName = nullptr;
  QList<EnvironmentPresetTile*> m_tiles;
  QList<VornFoundation::Property::PropertySlider*> m_sliders;
  QList<VornFoundation::Property::GradientTrackSlider*> m_gradientSliders;
  QAbstractButton* m_eqToggle = nullptr;
  QWidget* m_eqSection = nullptr;
  QList<VornFoundation::Property::CompactVerticalFader*> m_faders;
  QAbstractButton* m_reset = nullptr;
};

}  // namespace vorn::inspector
