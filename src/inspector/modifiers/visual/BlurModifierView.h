#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"
#include "model/Modifier.h"
#include "modifiers/visual/BlurModifier.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;

namespace vorn::VornFoundation::Property {
class GradientTrackSlider;
class PositionPad;
class PropertySlider;
}  // namespace vorn::VornFoundation::Property

namespace vorn::inspector {

class FadingSection;
class ModifierInlineButton;

// One tile of the blur type grid: the type's glyph drawn in code over its name, a rose border when selected.
class BlurTypeTile final : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  BlurTypeTile(BlurModifier::BlurType type, QWidget* parent = nullptr);

  BlurModifier::BlurType type() const { return m_type; }
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  bool isHovered() const { return m_hovered; }

  // Draws the glyph of `type` in `rect` with `tint`.
  static void paintGlyph(QPainter& painter, BlurModifier::BlurType type, const QRectF& rect, const QColor& tint);

  QSize sizeHint() const override { return {60, 46}; }
  QSize minimumSizeHint() const override { return {10, 46}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  BlurModifier::BlurType m_type;
  bool m_selected = false;
  bool m_hovered = false;
  // Selection and hover ease over the editors' state duration.
  VornFoundation::PropertySupport::EasedState m_selectLook{this, false};
  VornFoundation::PropertySupport::EasedState m_hoverLook{this, false};
};

// The inspector editor of a blur: the type grid, the radius (or zoom amount) slider, the angle slider of a motion
// blur or the centre pad of a zoom blur, and a Reset. It reads every value through the binding on refresh.
class BlurModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit BlurModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  BlurModifier::BlurType currentType() const;
  bool isModified() const;
  void select(BlurModifier::BlurType type);
  void reset();

  const QList<BlurTypeTile*>& tiles() const { return m_tiles; }
  VornFoundation::Property::GradientTrackSlider* radiusSlider() const { return m_radius; }
  FadingSection* angleSection() const { return m_angleSection; }
  FadingSection* centreSection() const { return m_centreSection; }
  QAbstractButton* resetButton() const;
  QString typeName() const;

 private:
  VornFoundation::Binding<double> numberBinding(const QString& key, double fallback);
  void applyTypeControls();

  VornFoundation::Binding<Modifier> m_modifier;
  QLabel* m_typeName = nullptr;
  QList<BlurTypeTile*> m_tiles;
  VornFoundation::Property::GradientTrackSlider* m_radius = nullptr;
  FadingSection* m_angleSection = nullptr;
  VornFoundation::Property::PropertySlider* m_angle = nullptr;
  FadingSection* m_centreSection = nullptr;
  VornFoundation::Property::PositionPad* m_centre = nullptr;
  ModifierInlineButton* m_reset = nullptr;
  BlurModifier::BlurType m_shownType = BlurModifier::BlurType::gaussian;
};

}  // namespace vorn::inspector
