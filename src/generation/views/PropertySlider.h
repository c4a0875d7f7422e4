#pragma once

#include "design/property/SliderKeys.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// Fields of a PropertySlider, in order. Callers fill every field.
struct PropertySliderOptions {
  double value = 0;
  double min = 0;
  double max = 1;
  double step = 1;                       // the snapping increment; greater than 0
  std::optional<QString> unit;           // shown after the number when present, even when empty
  QString slug;                          // the field's slug, given by the editor
  std::function<void(double)> onChange;  // every new snapped number while the pointer presses or drags
};

// The slider of a generation parameter with a bounded range (6 to 60 steps): a capsule track with ticks, a fill and
// a knob, then the number and its unit. A press or drag on the track reports the number under the pointer, snapped
// to the step and kept within the range; the slider keeps nothing and shows the number its parent gives it next.
// Not the design system's property slider of the inspectors (VornFoundation::Property::PropertySlider): this one has
// no label, no reset and its own tick rule. One accessibility element "generation-property-slider-<slug>" labelled
// "Value", a slider with the number as its value (and with six decimals as its description). Once clicked or reached
// with Tab, the arrows move it a step, Page Up and Page Down a tenth of the range, Home and End to the ends. Main
// thread.
class PropertySlider : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ valueText)
  Q_PROPERTY(double accessibilityNumericValue READ numericValue)
  Q_PROPERTY(double accessibilityMinimum READ minimum)
  Q_PROPERTY(double accessibilityMaximum READ maximum)
  Q_PROPERTY(double accessibilityStep READ step)

 public:
  explicit PropertySlider(PropertySliderOptions options, QWidget* parent = nullptr);

  static constexpr double kTrackHeight = 34.0;
  static constexpr double kSpacing = 12.0;
  static constexpr double kLabelMinimumWidth = 56.0;

  const PropertySliderOptions& options() const { return m_options; }
  void setOptions(PropertySliderOptions options);

  // The steps between min and max, rounded (halves away from zero); nothing when it does not compute.
  std::optional<double> stepCount() const;
  // Tick marks: steps + 1 when there is at least one step and each gets 6 points of the track's `width`, else none.
  int tickCount(double width) const;
  // The fill's width on a track of `width` (not clamped: a value outside the range gives a fill outside the track).
  double fillWidth(double width) const;
  // The number a pointer at `x` on a track of `width` picks: clamped into the range, snapped to the step, at most
  // max. Nothing when the track has no width.
  std::optional<double> valueAt(double x, double width) const;
  // The number as the label shows it: "%g" with a fraction, else the whole number ("%g" when no 64-bit integer
  // holds it).
  QString valueText() const;
  // The track area inside the widget.
  QRectF trackRect() const;

  double numericValue() const { return m_options.value; }
  double minimum() const { return m_options.min; }
  double maximum() const { return m_options.max; }
  double step() const { return m_options.step; }
  // A number set by assistive technology: snapped and kept within the range, reported like a press.
  Q_INVOKABLE void setAccessibilityNumericValue(double value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::optional<double> keyTarget(const QKeyEvent& event) const;
  VornFoundation::SliderKeys::Range keyRange() const;
  void apply();
  double labelWidth() const;
  void dragTo(double x);

  PropertySliderOptions m_options;
  bool m_dragging = false;
};

}  // namespace vorn
