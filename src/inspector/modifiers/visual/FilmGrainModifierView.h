#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"
#include "modifiers/visual/FilmGrainModifier.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace vorn::VornFoundation {
class SegmentedControl;
namespace Property {
class GradientTrackSlider;
class PropertySlider;
}  // namespace Property
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

class DisclosureRow;
class FadingSection;
class ModifierInlineButton;

// The inspector editor of a film grain: the preset header and control, amount, size and softness, a collapsible
// Character section (grain colour, channel balance, the pattern seed with Regenerate) and a Reset.
class FilmGrainModifierView final : public QWidget {
  Q_OBJECT

 public:
  // Draws a whole number from 0 to 9999.
  using RandomSource = std::function<int()>;

  // `random` defaults to the system's random source.
  explicit FilmGrainModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr,
                                 RandomSource random = {});

  void refresh();
  // "Clean", "Subtle 35mm", "Heavy" or "Custom".
  static QString presetName(FilmGrainModifier::Preset preset);
  // "#1248"; a seed that is not finite or does not fit a 64-bit integer reads "#—".
  static QString seedText(double seed);

  void selectPreset(FilmGrainModifier::Preset preset);
  void setMonochrome(bool monochrome);
  void regenerateSeed();
  void resetToDefaults();
  void toggleCharacter();

  bool isCharacterExpanded() const { return m_characterExpanded; }
  QString presetText() const;
  QString seedReadout() const;
  VornFoundation::SegmentedControl* presetControl() const { return m_presets; }
  DisclosureRow* characterToggle() const { return m_toggle; }
  FadingSection* characterSection() const { return m_character; }
  FadingSection* balanceSection() const { return m_balance; }
  QAbstractButton* resetButton() const;
  QAbstractButton* regenerateButton() const;

 private:
  VornFoundation::Binding<double> binding(const QString& key, double fallback);
  bool monochrome() const;

  VornFoundation::Binding<Modifier> m_modifier;
  RandomSource m_random;
  bool m_characterExpanded = false;
  QLabel* m_presetName = nullptr;
  VornFoundation::SegmentedControl* m_presets = nullptr;
  VornFoundation::Property::GradientTrackSlider* m_amount = nullptr;
  QList<VornFoundation::Property::PropertySlider*> m_sliders;
  DisclosureRow* m_toggle = nullptr;
  FadingSection* m_character = nullptr;
  VornFoundation::SegmentedControl* m_grainColor = nullptr;
  FadingSection* m_balance = nullptr;
  QLabel* m_seed = nullptr;
  ModifierInlineButton* m_regenerate = nullptr;
  ModifierInlineButton* m_reset = nullptr;
};

}  // namespace vorn::inspector
