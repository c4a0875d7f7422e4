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

// Fields of a StraighteningDial, in order. Callers fill every field.
struct StraighteningDialOptions {
  Binding<double> value;
  double lower = -45.0;
  double upper = 45.0;
  double step = 1.0;  // 0 or less counts as 1
  double defaultValue = 0.0;
  bool commitsContinuously = true;
  double pointsPerDegree = 6.0;
  double zeroSnap = 1.2;
  std::function<QString(double)> formatValue;  // absent: "%+.0f°"
  std::function<void(bool)> onEditingChanged;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-straightening-dial"
};

// A measuring tape under a fixed needle: dragging right lowers the angle so the ticks follow the pointer; angles
// near zero snap to it with one alignment haptic on arrival; a double click levels. A value label floats above the
// needle while dragging.
class StraighteningDial final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  explicit StraighteningDial(StraighteningDialOptions options, QWidget* parent = nullptr);
  ~StraighteningDial() override;

  const StraighteningDialOptions& options() const { return m_options; }
  void setOptions(StraighteningDialOptions options);
  void refresh();

  double displayedAngle() const { return m_draft.shown(); }
  bool isDragging() const { return m_draft.isDragging(); }
  // The eased look of the active (hovered or dragged, enabled) state.
  const PropertySupport::EasedState& activeLook() const { return m_activeLook; }
  bool hasPushedCursor() const { return m_cursor.isPushed(); }
  QWidget* valueLabel() const;
  double quantised(double x) const;
  // The whole degrees the tick strip draws at width `w` (first, last); first > last when none.
  std::pair<double, double> visibleDegrees(double w) const;
  int paintedTickCount() const { return m_paintedTicks; }

  QString formatted(double angle) const;
  QString accessibilityValue() const { return formatted(displayedAngle()); }
  bool accessibilityAdjustable() const { return true; }
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  Q_INVOKABLE void performAccessibilityAction(const QString& name);
  void level();

  QSize sizeHint() const override { return QSize(240, int(kTrackHeight)); }
  QSize minimumSizeHint() const override { return QSize(60, int(kTrackHeight)); }

  static constexpr double kTrackHeight = 34.0;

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
  void zeroDetent(double angle);
  void commit(double x);
  void updateDraft(double x);
  void dragChanged(double translation);
  void dragEnded(double translation);
  void endDrag();
  void updateCursor(bool wanted);
  void placeLabel();
  void changed();

  StraighteningDialOptions m_options;
  DraftValue<double> m_draft;
  ControlCursor m_cursor;
  std::optional<double> m_dragStart;
  std::optional<QPointF> m_press;
  bool m_gestureStarted = false;
  bool m_hovered = false;
  PropertySupport::EasedState m_activeLook{this, false};
  bool m_wasAtZero = true;
  int m_paintedTicks = 0;
  QPointer<QWidget> m_label;
};

}  // namespace vorn::VornFoundation::Property
