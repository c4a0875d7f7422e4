#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QGradientStops>
#include <QList>
#include <QWidget>

class QAbstractButton;

namespace vorn::VornFoundation::Property {
class GradientTrackSlider;
class PropertySlider;
}  // namespace vorn::VornFoundation::Property

namespace vorn::inspector {

class DisclosureRow;
class FadingSection;
class ModifierInlineButton;

// The inspector editor of a colour adjustment: brightness, contrast, saturation and hue sliders over a collapsible
// colour grade (temperature, tint, shadows, midtones, highlights) with its own reset. The grade starts open when
// the modifier carries one; opening and closing it is view state only.
class ColorAdjustModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit ColorAdjustModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  bool hasGrade() const;
  bool isGradeExpanded() const { return m_gradeExpanded; }
  void toggleGrade();
  // Sets the five grade values to 0 in one write.
  void resetGrade();

  // The track gradients of the four basic sliders and the two grade sliders, keyed like their parameters.
  static QGradientStops trackGradient(const QString& key);
  // The grade sliders' readout: "0", "+12", "-7".
  static QString gradeReadout(double value);

  DisclosureRow* gradeToggle() const { return m_toggle; }
  FadingSection* gradeSection() const { return m_gradeSection; }
  QAbstractButton* gradeResetButton() const;

 private:
  VornFoundation::Binding<double> binding(const QString& key, double fallback);

  VornFoundation::Binding<Modifier> m_modifier;
  bool m_gradeExpanded = false;
  QList<VornFoundation::Property::GradientTrackSlider*> m_gradientSliders;
  QList<VornFoundation::Property::PropertySlider*> m_toneSliders;
  DisclosureRow* m_toggle = nullptr;
  FadingSection* m_gradeSection = nullptr;
  ModifierInlineButton* m_gradeReset = nullptr;
};

}  // namespace vorn::inspector
