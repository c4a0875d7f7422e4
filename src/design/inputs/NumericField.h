#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/inputs/FieldChrome.h"
#include "platform/CLocaleNumber.h"

#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace vorn::VornFoundation {
class EasedValue;
}

namespace vorn::VornFoundation {

enum class NumericFieldDensity { regular, compact };

// Fields of a NumericField, in order.
struct NumericFieldOptions {
  QString label;  // also the accessibility label and the source of the default identifier
  Binding<double> value;
  double lowerBound = 0.0;
  double upperBound = 1.0;
  std::optional<QString> unit;
  double width = 120.0;
  NumericFieldDensity density = NumericFieldDensity::regular;
  std::function<QString(double)> formatter;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-numeric-" + slug of label
};

// A boxed number entry: a caption, a right-aligned monospaced draft the user types into, and an optional unit.
// Return or leaving the field parses the draft, clamps it into the range and writes the caller's number (with an
// alignment haptic when it changes). Text that is not a number keeps the error look until the next successful
// commit or until the field is focused again; the number is left alone. Outside editing the box always shows the
// caller's number through the formatter. Assistive technology may adjust the number by exactly one either way; that
// is its only step.
class NumericField : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)

 public:
  explicit NumericField(NumericFieldOptions options, QWidget* parent = nullptr);

  const NumericFieldOptions& options() const { return m_options; }
  // Re-reads the value binding; the draft follows it only while the field is not being edited.
  void refresh();

  // Clamps `value` into the range and writes it when it differs from the current number by more than 1e-6.
  void setValue(double value);
  // Parses the draft; on failure sets the error, on success writes the number and shows it formatted.
  void commit();

  bool hasError() const { return m_hasError; }
  FieldState fieldState() const;
  QString draft() const;
  QLineEdit* lineEdit() const { return m_lineEdit; }
  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  // setValue(number ± 1); the new number replaces the draft.
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  QRectF boxRect() const;
  // The opacity the field draws at now: it eases to the disabled dimming and back.
  double drawnOpacity() const;
  double visualHeight() const;
  double minimumHitHeight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutChildren();
  void adjustBy(double delta);
  void setHasError(bool hasError);
  void applyLook();
  QString formatted(double value) const;
  double sideMargin() const;

  NumericFieldOptions m_options;
  QLineEdit* m_lineEdit;
  QVariantAnimation* m_borderAnimation;
  QColor m_borderColor;
  EasedValue* m_enabledOpacity;
  bool m_hasError = false;
  bool m_focused = false;  // follows the line edit's focus events
};

}  // namespace vorn::VornFoundation
