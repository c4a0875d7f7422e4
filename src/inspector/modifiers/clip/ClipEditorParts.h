#pragma once

#include "design/property/PropertySupport.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorn::inspector {

// Paints `widget` through `paint`, faded to `opacity` as one layer: the pressed look of the clip editors' buttons.
void paintAsOneLayer(QWidget* widget, double opacity, const std::function<void(QPainter&)>& paint);

// The selectable tile of the clip modifier editors' preset and look grids: a rounded card whose border turns rose
// and gains a check badge in its top-trailing corner while selected, drawn lighter while hovered, with its label at
// 0.76 opacity while pressed. Selection and hover ease over the editors' state duration. Subclasses draw the
// content. Keyboard focus never lands on it.
class ClipEditorTile : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  explicit ClipEditorTile(QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  bool isHovered() const { return m_hovered; }
  const VornFoundation::PropertySupport::EasedState& selectionLook() const { return m_selectLook; }
  const VornFoundation::PropertySupport::EasedState& hoverLook() const { return m_hoverLook; }

  // Draws the 14-point rose check badge with its top-trailing corner 3 points in from that of `bounds`.
  static void paintBadge(QPainter& painter, const QRectF& bounds, double opacity);

 protected:
  // The card's fill at the given eased selection and hover levels (0 to 1); surface at 90 % by default.
  virtual QColor fill(double selection, double hover) const;
  // The content inside the card, clipped to its rounded shape.
  virtual void paintContent(QPainter& painter, const QRectF& bounds, double selection) = 0;

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool m_selected = false;
  bool m_hovered = false;
  VornFoundation::PropertySupport::EasedState m_selectLook{this, false};
  VornFoundation::PropertySupport::EasedState m_hoverLook{this, false};
};

}  // namespace vorn::inspector

namespace vorn::inspector {

// One symbol of the design system's set drawn in a colour at a fixed size; it takes no clicks.
class SymbolGlyph final : public QWidget {
  Q_OBJECT

 public:
  SymbolGlyph(const QString& name, double size, const QColor& color, QWidget* parent = nullptr);
  void setSymbol(const QString& name, const QColor& color);
  const QString& symbol() const { return m_name; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_name;
  double m_size;
  QColor m_color;
};

// A filled circle of one colour; it takes no clicks.
class ColorDot final : public QWidget {
  Q_OBJECT

 public:
  ColorDot(double diameter, const QColor& color, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_diameter;
  QColor m_color;
};

namespace ClipEditorStyle {
// Monospaced semibold readouts: 12 points (the value font) and 11 points (the small value font).
QFont valueFont();
QFont smallValueFont();
}  // namespace ClipEditorStyle

}  // namespace vorn::inspector
