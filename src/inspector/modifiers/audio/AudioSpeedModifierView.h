#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorn::VornFoundation {
class SlidingOptionSelector;
struct SlidingOption;
namespace Property {
class PropertySlider;
}
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

namespace SpeedEditing {
inline constexpr double kSlowest = 0.05;
inline constexpr double kFastest = 8.0;
// The stored rate as the editor shows it: 1 when missing or not a double, then inside 0.05…8 (not a number
// gives the slowest rate).
double rate(const Modifier& modifier);
// The preset whose rate lies within 0.001 of `rate`, else "custom".
QString presetValue(double rate);
QString readout(double rate);
// The sliding selector's options: five preset rates, then "custom".
QList<VornFoundation::SlidingOption> presets();
// The two rate controls every speed editor shows, reading the rate through `rate` and writing a chosen one through
// `write`: the preset selector, and the "Custom" slider over 0.05…8 with the accessibility identifier given.
VornFoundation::SlidingOptionSelector* makePresetSelector(std::function<double()> rate,
                                                          std::function<void(double)> write, QWidget* parent);
VornFoundation::Property::PropertySlider* makeCustomRateSlider(std::function<double()> rate,
                                                               std::function<void(double)> write,
                                                               const QString& accessibilityIdentifier, QWidget* parent);
}  // namespace SpeedEditing

// The inspector editor of one audio speed modifier: the rate readout, a sliding selector of five preset rates
// and "Custom", and a slider for any rate from 0.05 to 8. It writes only the speed, clamped, as a double.
class AudioSpeedModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit AudioSpeedModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  QString readoutText() const;
  VornFoundation::SlidingOptionSelector* presets() const { return m_presets; }
  VornFoundation::Property::PropertySlider* customSlider() const { return m_custom; }

 private:
  void write(double rate);

  VornFoundation::Binding<Modifier> m_modifier;
  QLabel* m_readout = nullptr;
  VornFoundation::SlidingOptionSelector* m_presets = nullptr;
  VornFoundation::Property::PropertySlider* m_custom = nullptr;
};

}  // namespace vorn::inspector
