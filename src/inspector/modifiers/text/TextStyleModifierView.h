#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace vorn::VornFoundation {
class ColorSwatchView;
class GlyphButton;
class NumberStepper;
class PopupPicker;
class SegmentedControl;
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

// One preset colour of the text style editor: a filled circle, ringed in the accent colour while selected.
class TextColorPresetButton final : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  TextColorPresetButton(const QString& id, const ModifierColor& color, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  const ModifierColor& color() const { return m_color; }
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  ModifierColor m_color;
  bool m_selected = false;
};

// The inspector editor of a text style: font, size, alignment, colour, bold and italic. Each control writes its
// one key back through the binding; nothing is kept between refreshes.
class TextStyleModifierView final : public QWidget {
  Q_OBJECT

 public:
  TextStyleModifierView(VornFoundation::Binding<Modifier> modifier, double rowHeight = 32, double labelWidth = 76,
                        QWidget* parent = nullptr);

  void refresh();

  VornFoundation::PopupPicker* fontPicker() const { return m_font; }
  VornFoundation::NumberStepper* sizeStepper() const { return m_size; }
  VornFoundation::SegmentedControl* alignment() const { return m_alignment; }
  VornFoundation::GlyphButton* autoColorButton() const { return m_autoColor; }
  const QList<TextColorPresetButton*>& presets() const { return m_presets; }
  VornFoundation::GlyphButton* boldButton() const { return m_bold; }
  VornFoundation::GlyphButton* italicButton() const { return m_italic; }

 private:
  void write(const QString& key, std::optional<ModifierValue> value);
  void refreshFlags();

  VornFoundation::Binding<Modifier> m_modifier;
  double m_rowHeight;
  VornFoundation::PopupPicker* m_font = nullptr;
  VornFoundation::NumberStepper* m_size = nullptr;
  VornFoundation::SegmentedControl* m_alignment = nullptr;
  VornFoundation::ColorSwatchView* m_currentColor = nullptr;
  VornFoundation::GlyphButton* m_autoColor = nullptr;
  QList<TextColorPresetButton*> m_presets;
  VornFoundation::GlyphButton* m_bold = nullptr;
  VornFoundation::GlyphButton* m_italic = nullptr;
  bool m_shownBold = false;
  bool m_shownItalic = false;
};

}  // namespace vorn::inspector
