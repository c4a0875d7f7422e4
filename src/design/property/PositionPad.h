#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Property {

// Fields of a PositionPad, in order. Callers fill every field.
struct PositionPadOptions {
  Binding<double> x;
  Binding<double> y;
  double lower = 0.0;  // at the left and bottom edges
  double upper = 1.0;  // at the right and top edges
  double defaultX = 0.5;
  double defaultY = 0.5;
  std::function<void(bool)> onEditingChanged;
  bool commitsContinuously = true;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-position-pad"
};

// A two-axis pad: the knob goes where the pointer presses and follows the drag (x grows right, y grows up); a
// double click puts it back on the defaults. Each axis is written on its own when it moved by more than 1e-6.
class PositionPad final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  explicit PositionPad(PositionPadOptions options, QWidget* parent = nullptr);

  const PositionPadOptions& options() const { return m_options; }
  void setOptions(PositionPadOptions options);
  void refresh();

  double shownX() const { return m_draftX.value_or(m_options.x.get()); }
  double shownY() const { return m_draftY.value_or(m_options.y.get()); }
  bool isDragging() const { return m_dragging; }
  // The eased looks of hover and of the drag.
  const PropertySupport::EasedState& hoverLook() const { return m_hoverLook; }
  const PropertySupport::EasedState& dragLook() const { return m_dragLook; }
  // Where the knob's centre is drawn.
  QPointF knobCentre() const;
  // The values a point of the pad maps to.
  QPointF valuesAt(QPointF point) const;

  QString accessibilityValue() const;
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void performAccessibilityAction(const QString& name);
  // The double click and "Center position": the defaults committed, then the alignment haptic.
  void reset();

  QSize sizeHint() const override { return QSize(200, 100); }
  QSize minimumSizeHint() const override { return QSize(44, 88); }

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double fraction(double value) const;
  void dragStep(QPointF point);
  void dragEnd(QPointF point);
  void commitValues(double x, double y);
  void cancel();
  void changed();

  PositionPadOptions m_options;
  std::optional<double> m_draftX;
  std::optional<double> m_draftY;
  double m_seenX = 0.0;
  double m_seenY = 0.0;
  bool m_dragging = false;
  bool m_hovered = false;
  bool m_pressed = false;
  bool m_resetOnRelease = false;
  PropertySupport::EasedState m_hoverLook{this, false};
  PropertySupport::EasedState m_dragLook{this, false};
};

}  // namespace vorn::VornFoundation::Property
