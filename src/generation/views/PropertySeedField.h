#pragma once

#include "generation/views/PropertyFramedField.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vorn {

class PropertySymbolButton;

// Fields of a PropertySeedField, in order. Callers fill every field.
struct PropertySeedFieldOptions {
  std::optional<double> value;  // the seed the field starts with; read only when the field is made
  QString slug;
  std::function<void(double)> onCommit;  // the seed on commit and on re-roll
};

// The seed of a generation: a text field ("Auto" while empty) and a re-roll button, on the framed background. The
// draft starts as the seed cut toward zero ("%g" for a seed no 64-bit integer holds) and is the field's own: a
// parent's later options never replace it. Return and leaving the text report what the draft reads as without its
// white space (12.7 stays 12.7; a draft that does not read reports nothing, so emptying it does not return to
// "Auto"); re-roll draws a whole number below 1 000 000 000, shows it and reports it. Identifiers
// "generation-property-seed-<slug>" (labelled "Seed") and "generation-property-seed-reroll-<slug>" (labelled
// "Re-roll seed"). Main thread.
class PropertySeedField : public PropertyFramedField {
  Q_OBJECT

 public:
  explicit PropertySeedField(PropertySeedFieldOptions options, QWidget* parent = nullptr);

  static constexpr double kHeight = 38.0;
  static constexpr double kButtonWidth = 46.0;

  // The draft a seed starts as: empty without a seed.
  static QString startText(const std::optional<double>& seed);

  const PropertySeedFieldOptions& options() const { return m_options; }
  // A new slug and callback; the draft stays.
  void setOptions(PropertySeedFieldOptions options);

  QString draft() const;
  QLineEdit* lineEdit() const { return m_lineEdit; }
  PropertySymbolButton* rerollButton() const { return m_reroll; }

  void commit();
  void reroll();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();

  PropertySeedFieldOptions m_options;
  QLineEdit* m_lineEdit;
  PropertySymbolButton* m_reroll;
};

}  // namespace vorn
