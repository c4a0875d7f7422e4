#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"
#include "model/Modifier.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;

namespace vorn::VornFoundation {
class GlyphButton;
namespace Property {
class AngleDial;
class PositionPad;
class PropertySlider;
class ScrubbableValue;
}  // namespace Property
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

class ModifierInlineButton;

// One rotation snap chip: the angle's label on a rounded face, rose while the rotation is within half a degree.
class TransformSnapChip final : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  TransformSnapChip(double angle, QWidget* parent = nullptr);

  // "−90°", "0°", "+90°" (the minus sign is U+2212).
  static QString label(double angle);
  double angle() const { return m_angle; }
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  bool isHovered() const { return m_hovered; }

  QSize sizeHint() const override { return {44, 26}; }
  QSize minimumSizeHint() const override { return {24, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  double m_angle;
  bool m_selected = false;
  bool m_hovered = false;
  VornFoundation::PropertySupport::EasedState m_selectLook{this, false};
  VornFoundation::PropertySupport::EasedState m_hoverLook{this, false};
};

// The inspector editor of a 2D transform: a status row with Reset, the position pad with X and Y readouts, the
// two scale sliders with a link toggle (linked when the editor is made), and the rotation dial with -90°, 0° and
// +90° snaps. The link lives in the view only.
class TransformModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit TransformModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  bool isIdentity() const;
  bool scaleAxesLinked() const { return m_linked; }
  void toggleLink();
  void reset();
  void snap(double angle);

  QString statusText() const;
  const QList<TransformSnapChip*>& snapChips() const { return m_chips; }
  VornFoundation::Property::PropertySlider* scaleSlider(bool x) const { return x ? m_scaleX : m_scaleY; }
  VornFoundation::GlyphButton* linkButton() const { return m_link; }
  VornFoundation::Property::AngleDial* dial() const { return m_dial; }
  QAbstractButton* resetButton() const;

 private:
  VornFoundation::Binding<double> valueBinding(const QString& key);
  VornFoundation::Binding<double> scaleBinding(const QString& key, const QString& partner);
  void write(const QString& key, double value);

  VornFoundation::Binding<Modifier> m_modifier;
  bool m_linked = true;
  QLabel* m_status = nullptr;
  ModifierInlineButton* m_reset = nullptr;
  VornFoundation::Property::PositionPad* m_pad = nullptr;
  QList<VornFoundation::Property::ScrubbableValue*> m_readouts;
  VornFoundation::GlyphButton* m_link = nullptr;
  VornFoundation::Property::PropertySlider* m_scaleX = nullptr;
  VornFoundation::Property::PropertySlider* m_scaleY = nullptr;
  VornFoundation::Property::AngleDial* m_dial = nullptr;
  QList<TransformSnapChip*> m_chips;
};

}  // namespace vorn::inspector
