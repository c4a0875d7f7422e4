#pragma once

#include "design/foundation/ControlConventions.h"
#include "inspector/modifiers/clip/ClipEditorParts.h"
#include "model/Modifier.h"
#include "modifiers/clip/HandheldModifier.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace vorn::VornFoundation::Property {
class GradientTrackSlider;
class PropertySlider;
}  // namespace vorn::VornFoundation::Property

namespace vorn::inspector {

class PaintedEditorButton;

// One camera motion preset: its name over its description, rose with a check badge while selected.
class HandheldPresetTile final : public ClipEditorTile {
  Q_OBJECT

 public:
  HandheldPresetTile(HandheldModifier::Preset preset, QWidget* parent = nullptr);
  HandheldModifier::Preset preset() const { return m_preset; }

  QSize sizeHint() const override { return {120, 44}; }
  QSize minimumSizeHint() const override { return {10, 44}; }

 protected:
  QColor fill(double selection, double hover) const override;
  void paintContent(QPainter& painter, const QRectF& bounds, double selection) override;

 private:
  HandheldModifier::Preset m_preset;
};

// The inspector editor of a handheld camera: the matched preset's name, the four preset tiles, strength, speed and
// drift, and a reset to the preset the values came from. The first slider edit of a modifier without a preset
// reference first records the preset it started from.
class HandheldModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit HandheldModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  void selectPreset(HandheldModifier::Preset preset);
  void reset();

  QString presetText() const;
  const QList<HandheldPresetTile*>& tiles() const { return m_tiles; }
  PaintedEditorButton* resetButton() const { return m_reset; }

 private:
  VornFoundation::Binding<double> binding(const QString& key, double fallback);

  VornFoundation::Binding<Modifier> m_modifier;
  QLabel* m_presetName = nullptr;
  QList<HandheldPresetTile*> m_tiles;
  VornFoundation::Property::GradientTrackSlider* m_strength = nullptr;
  QList<VornFoundation::Property::PropertySlider*> m_sliders;
  PaintedEditorButton* m_reset = nullptr;
};

}  // namespace vorn::inspector
