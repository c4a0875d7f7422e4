#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"
#include "modifiers/text/CaptionEffect.h"
#include "modifiers/text/CaptionStyleModifier.h"
#include "modifiers/text/TextStyleModifier.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace vorn::VornFoundation {
class ColorSwatchView;
class NumberStepper;
class PopupPicker;
namespace Input {
class SelectableChip;
class Switch;
}  // namespace Input
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

class CaptionPresetTile;
class CaptionStyleLivePreview;
class ModifierSliderRow;
class TextColorPresetButton;

// The inspector editor of a caption style: a live sample, the six presets, then effect, text, outline and
// background, and layout. Every control reads its key through the binding on refresh; discrete changes tell the
// host a change begins, drags and steppers leave that to the controls.
class CaptionStyleModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit CaptionStyleModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();

  std::optional<CaptionStyleModifier::Preset> matchedPreset() const;
  CaptionEffect currentEffect() const;
  CaptionStyleModifier::FontWeight currentFontWeight() const;

  void applyPreset(CaptionStyleModifier::Preset preset);
  void selectEffect(CaptionEffect effect);
  void selectFontWeight(CaptionStyleModifier::FontWeight weight);
  void applyColorPreset(const TextStyleModifier::ColorPreset& preset, const QString& key);
  void setDouble(double value, const QString& key);

  CaptionStyleLivePreview* livePreview() const { return m_preview; }
  QLabel* presetNameLabel() const { return m_presetName; }
  const QList<CaptionPresetTile*>& presetTiles() const { return m_tiles; }

 private:
  struct ColorGroup {
    QString key;
    ModifierColor fallback;
    VornFoundation::ColorSwatchView* current = nullptr;
    QList<TextColorPresetButton*> swatches;
  };

  void write(const QString& key, ModifierValue value, bool announces);
  void addColorGroup(const QString& label, const QString& key, ModifierColor fallback);
  ModifierColor color(const QString& key, const ModifierColor& fallback) const;

  VornFoundation::Binding<Modifier> m_modifier;
  CaptionStyleLivePreview* m_preview = nullptr;
  QLabel* m_presetName = nullptr;
  QList<CaptionPresetTile*> m_tiles;
  QList<VornFoundation::Input::SelectableChip*> m_effectChips;
  QList<VornFoundation::Input::SelectableChip*> m_weightChips;
  QList<ModifierSliderRow*> m_sliders;
  VornFoundation::PopupPicker* m_font = nullptr;
  QList<VornFoundation::NumberStepper*> m_steppers;
  VornFoundation::Input::Switch* m_background = nullptr;
  QList<ColorGroup> m_colorGroups;
};

}  // namespace vorn::inspector
