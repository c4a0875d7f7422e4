#pragma once

#include "generation/GenerationPropertyShape.h"
#include "model/CanonicalField.h"
#include "model/GenerationPropertyValue.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vorn {

// Fields of a PropertyTileEditor, in order. Callers fill every field.
struct PropertyTileEditorOptions {
  CanonicalField field;
  GenerationPropertyShape shape = GenerationPropertyShape::LongText{};
  std::optional<GenerationPropertyValue> value;  // absent: the model chooses
  std::function<void(const GenerationPropertyValue&)> onChange;
  std::function<void()> onSetAuto;  // the "Auto" action; empty: not offered
  std::function<void()> onReset;    // the "Reset" action; empty: not offered
  std::function<void()> onRemove;   // the "Remove" action; empty: not offered
};

// One action of the property editor's header: its title in the caption type, 10 points either side, 34 points high,
// over a rounded outline (radius 5) that only "Remove" shows.
class PropertyEditorActionButton : public QAbstractButton {
  Q_OBJECT

 public:
  PropertyEditorActionButton(QString title, QColor color, bool bordered, QWidget* parent = nullptr);

  const QColor& titleColor() const { return m_color; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_color;
  bool m_bordered;
};

// The editing panel of one generation parameter: a header with the parameter's label and the actions it is given
// (Auto, Reset, Remove), and under it the one control its shape calls for: chips for options, ratios and short
// number lists, a slider for a bounded range, a number field, a seed field, a line or a text area; fixed and switch
// parameters have the header only. Every edit leaves through onChange as a string or a double (never an int or a
// bool). Rebuilt by its caller with new options on every change; a control of the same kind stays and keeps the
// text being typed. Identifier "generation-property-editor-<slug of the label>", labelled "<label> editor". Main
// thread.
class PropertyTileEditor : public QWidget {
  Q_OBJECT

 public:
  explicit PropertyTileEditor(PropertyTileEditorOptions options, QWidget* parent = nullptr);

  static constexpr double kPadding = 12.0;
  // Placeholder of every long-text parameter's area.
  static QString longTextPlaceholder() { return QStringLiteral("What to avoid\u2026"); }

  const PropertyTileEditorOptions& options() const { return m_options; }
  void setOptions(PropertyTileEditorOptions options);

  QString slug() const;
  // The control under the header (a PropertyOptionChips, PropertyRatioChips, PropertySlider, PropertyNumberField,
  // PropertySeedField, PropertyLineField or PropertyTextArea), or null for fixed and switch parameters.
  QWidget* control() const { return m_control; }
  PropertyEditorActionButton* autoButton() const { return m_auto; }
  PropertyEditorActionButton* resetButton() const { return m_reset; }
  PropertyEditorActionButton* removeButton() const { return m_remove; }

 private:
  void apply();
  void updateControl();
  void chooseDiscreteNumber(const QString& chipText);
  std::optional<double> currentNumber() const;
  std::optional<QString> currentText() const;

  PropertyTileEditorOptions m_options;
  QVBoxLayout* m_layout;
  QLabel* m_label;
  PropertyEditorActionButton* m_auto;
  PropertyEditorActionButton* m_reset;
  PropertyEditorActionButton* m_remove;
  QWidget* m_control = nullptr;
  std::optional<GenerationPropertyShape::Kind> m_controlKind;
  QString m_controlKey;
};

}  // namespace vorn
