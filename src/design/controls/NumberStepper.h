#pragma once

#include "design/foundation/EasedValue.h"

#include "design/foundation/ControlConventions.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace vorn::VornFoundation {

// Fields of a NumberStepper, in order. Callers fill every field.
struct NumberStepperOptions {
  QString label;  // not drawn: accessibility label, step buttons' labels, identifier slug
  Binding<double> value;
  double minimum = 0.0;
  double maximum = 1.0;
  double step = 1.0;
  std::optional<QString> unit;                     // shown after the value and spoken after it
  std::function<QString(double)> formatter;        // absent: the value as "%.0f"
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-number-stepper-" + slug of label
};

// A compact rounded box, 34 points high, that moves a number by one step per click: a minus button, the formatted
// value (and unit) and a plus button, separated by thin dividers. Every write is clamped into the range and made
// only when it differs from the bound value by more than 0.000001, followed by the alignment haptic; a value
// outside the range is left alone until a click. A step button is disabled when the value cannot move its way.
// Values are not rounded to the step. Disabled: opacity 0.56. refresh() picks up an outside change of the value.
//
// One adjustable accessibility element: label, value "<formatted>[ <unit>]", increment and decrement by one step.
class NumberStepper : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)

 public:
  explicit NumberStepper(NumberStepperOptions options, QWidget* parent = nullptr);

  const NumberStepperOptions& options() const { return m_options; }
  void setOptions(NumberStepperOptions options);
  void refresh();

  QAbstractButton* minusButton() const { return m_minus; }
  QAbstractButton* plusButton() const { return m_plus; }
  // The value as the stepper shows it (without the unit).
  QString valueText() const;
  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }

  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The default formatter: "%.0f".
  static QString defaultFormat(double value);

  static constexpr double kHeight = 34.0;
  static constexpr double kButtonWidth = 34.0;
  static constexpr double kDividerWidth = 0.75;
  static constexpr double kMinimumValueWidth = 60.0;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setValue(double value);
  void applyOptions();
  void updateButtons();
  double valueBlockWidth() const;

  NumberStepperOptions m_options;
  QAbstractButton* m_minus;
  QAbstractButton* m_plus;
  QString m_shownText;
  // A new value rolls in over the one it replaces (0 the old, 1 the new); enablement fades (1 enabled).
  QString m_previousValueText;
  QString m_shownValueText;
  EasedValue* m_valueChange = nullptr;
  EasedValue* m_enabled = nullptr;
};

}  // namespace vorn::VornFoundation
