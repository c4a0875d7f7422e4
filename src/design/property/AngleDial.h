#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Property {

// Fields of an AngleDial, in order. Callers fill every field.
struct AngleDialOptions {
  Binding<double> value;
  QString label;
  double lower = -180.0;
  double upper = 180.0;
  double step = 1.0;  // 0 or less counts as 1; Shift uses 15
  double defaultValue = 0.0;
  std::function<QString(double)> formatValue;
  std::function<void(bool)> onEditingChanged;
  bool commitsContinuously = true;
  std::optional<QString> accessibilityIdentifier;
};

// A round dial for an angle: dragging up by 120 points covers the whole range, Shift snaps to 15-degree steps, a
// double click resets. While hovered or dragged, a two-line tooltip floats beside it above its neighbours.
class AngleDial final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  explicit AngleDial(AngleDialOptions options, QWidget* parent = nullptr);
  ~AngleDial() override;

  const AngleDialOptions& options() const { return m_options; }
  void setOptions(AngleDialOptions options);
  void refresh();

  double displayedValue() const { return m_draft.shown(); }
  bool isDragging() const { return m_draft.isDragging(); }
  // The eased looks of hover and of the drag.
  const PropertySupport::EasedState& hoverLook() const { return m_hoverLook; }
  const PropertySupport::EasedState& dragLook() const { return m_dragLook; }
  bool hasPushedCursor() const { return m_cursor.isPushed(); }
  // The floating tooltip while shown, else null.
  QWidget* tooltip() const;
  // `x` clamped into the range (not-a-number gives the lower bound) and moved to the grid (15 with Shift).
  double snapped(double x, bool shift) const;

  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  Q_INVOKABLE void performAccessibilityAction(const QString& name);
  void reset();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double kDialSize = 64.0;
  static constexpr double kDragSpan = 120.0;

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
  void moveEvent(QMoveEvent* event) override;

 private:
  double step() const { return m_options.step > 0 ? m_options.step : 1.0; }
  double proposed(double translationY) const;
  void dragChanged(double translationY);
  void dragEnded(double translationY);
  void endDrag();
  void commit(double x, bool shift);
  void updateCursorAndTooltip();
  void changed();

  AngleDialOptions m_options;
  DraftValue<double> m_draft;
  ControlCursor m_cursor;
  std::optional<double> m_dragStart;
  std::optional<QPointF> m_press;
  bool m_gestureStarted = false;
  bool m_hovered = false;
  PropertySupport::EasedState m_hoverLook{this, false};
  PropertySupport::EasedState m_dragLook{this, false};
  QPointer<QWidget> m_tooltip;
};

}  // namespace vorn::VornFoundation::Property
