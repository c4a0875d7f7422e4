#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace vorn::VornFoundation {
class SlidingOptionSelector;
namespace Property {
class PropertySlider;
}
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

// The inspector editor of a clip's playback speed: the factor readout, the sliding selector of preset speeds and
// "Custom", and a slider for any speed from 0.05 to 8. It writes only the speed, clamped, as a double.
class SpeedChangeModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit SpeedChangeModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  QString readoutText() const;
  VornFoundation::SlidingOptionSelector* presets() const { return m_presets; }
  VornFoundation::Property::PropertySlider* customSlider() const { return m_custom; }

 private:
  void write(double speed);

  VornFoundation::Binding<Modifier> m_modifier;
  QLabel* m_readout = nullptr;
  VornFoundation::SlidingOptionSelector* m_presets = nullptr;
  VornFoundation::Property::PropertySlider* m_custom = nullptr;
};

}  // namespace vorn::inspector
