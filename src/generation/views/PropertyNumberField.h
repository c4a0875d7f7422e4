#pragma once

#include "generation/views/PropertyFramedField.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vorn {

class PropertySymbolButton;

// Fields of a PropertyNumberField, in order. Callers fill every field.
struct PropertyNumberFieldOptions {
  QString draft;              // the text the field starts with; read only when the field is made
  std::optional<double> min;  // applied on commit and on stepping
  std::optional<double> max;
  double step = 1;         // what minus and plus take away and add
  bool usesClock = false;  // the draft is minutes and seconds ("m:ss")
  QString slug;
  std::function<void(double)> onCommit;
};

// The typed number of a generation parameter without a slider: minus, the text, plus, on the framed background.
// The text is the field's own draft: a parent's later options never replace it. Return and leaving the text commit
// what the draft reads as, clamped into the bounds (the text stays as typed); minus and plus step from what the
// draft reads as (from min, or 0, when it reads as nothing), rewrite the draft as a whole number (or "m:ss") and
// commit the exact number. Typing alone commits nothing. Identifiers "generation-property-number-<slug>" (the text),
// "generation-property-number-minus-<slug>" and "generation-property-number-plus-<slug>". Main thread.
class PropertyNumberField : public PropertyFramedField {
  Q_OBJECT

 public:
  explicit PropertyNumberField(PropertyNumberFieldOptions options, QWidget* parent = nullptr);

  static constexpr double kHeight = 38.0;
  static constexpr double kButtonWidth = 46.0;

  const PropertyNumberFieldOptions& options() const { return m_options; }
  // New bounds, step, clock form, slug and callback; the draft stays.
  void setOptions(PropertyNumberFieldOptions options);

  // Reads a text: with the clock form and a ":", exactly two non-empty pieces read strictly, minutes × 60 +
  // seconds; otherwise the text without its white space, read strictly. Nothing when it does not read.
  static std::optional<double> parse(const QString& text, bool usesClock);

  QString draft() const;
  QLineEdit* lineEdit() const { return m_lineEdit; }
  PropertySymbolButton* minusButton() const { return m_minus; }
  PropertySymbolButton* plusButton() const { return m_plus; }

  // Reads the draft and reports it clamped (min first, then max); a draft that does not read reports nothing.
  void commit();
  // Steps by `delta`, rewrites the draft and reports the new number. A step whose result is not finite changes
  // nothing.
  void nudge(double delta);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();

  PropertyNumberFieldOptions m_options;
  QLineEdit* m_lineEdit;
  PropertySymbolButton* m_minus;
  PropertySymbolButton* m_plus;
};

}  // namespace vorn
