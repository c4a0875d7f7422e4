#pragma once

#include "design/foundation/ControlConventions.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Property {
class PropertySlider;
}

namespace vorn::inspector {

// A number through a printf-style format taking one double ("%.2f×", "%+.1f dB"), always with a full stop as
// the decimal separator. The modifier editors format every numeric readout through it.
QString formattedDouble(const QString& format, double value);

// A fraction as a whole percentage, halves away from zero: 0.05 gives "5%", 1 gives "100%". Rounding stays in
// double, so a stored value of any size prints its digits; a value that is not finite prints "0%".
QString percentLabel(double value);

// The grid of a slider row without an explicit step: a fortieth of the range, or 1 over an empty range.
double sliderRowStep(double lower, double upper, std::optional<double> step);

// Fields of a ModifierSliderRow, in order. Callers fill every field.
struct ModifierSliderRowOptions {
  QString label;
  VornFoundation::Binding<double> value;
  double lower = 0.0;
  double upper = 1.0;
  std::optional<double> neutralValue;  // the slider's reset value; absent: none
  std::optional<double> step;          // absent: derived from the range
  bool commitsContinuously = true;
  std::function<QString(double)> format;
};

// A labelled numeric row in the compact look of the modifier editors: one property slider, padded 4 points at
// the sides, identified as "inspector-modifier-slider-<slug of the label>". The slider itself calls the
// environment's value-editing callbacks around a drag.
class ModifierSliderRow final : public QWidget {
  Q_OBJECT

 public:
  explicit ModifierSliderRow(ModifierSliderRowOptions options, QWidget* parent = nullptr);

  void setOptions(ModifierSliderRowOptions options);
  const ModifierSliderRowOptions& options() const { return m_options; }
  // Re-reads the bound value.
  void refresh();
  VornFoundation::Property::PropertySlider* slider() const { return m_slider; }

 private:
  VornFoundation::Property::PropertySlider* m_slider = nullptr;
  ModifierSliderRowOptions m_options;
};

// A clear spacer 2 points high between groups of an editor; it takes no mouse events.
class ModifierDivider final : public QWidget {
  Q_OBJECT

 public:
  explicit ModifierDivider(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {0, 2}; }
};

}  // namespace vorn::inspector
