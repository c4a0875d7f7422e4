#pragma once

#include "design/foundation/ControlConventions.h"

#include <QObject>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

namespace vorn {

class CanvasDisplayTick;

// The small capsule handle in the middle of the timeline's divider: brighter while active. Takes no clicks and is
// hidden from assistive technology.
class TimelineResizeGrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kWidth = 32;
  static constexpr double kHeight = 3;
  static constexpr double kFrameHeight = 10;

  explicit TimelineResizeGrip(QWidget* parent = nullptr);

  bool isActive() const { return m_isActive; }
  void setActive(bool active);
  // The fill as drawn now (it eases between the two looks).
  QColor fillColor() const;
  static QColor fillColor(bool active);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_isActive = false;
  double m_activeAmount = 0;
  class QVariantAnimation* m_animation = nullptr;
};

// The draggable separator between two panes. Dragging changes a size its owner stores through `size`, clamped to
// [minSize, maxSize] (minSize wins when they cross); dragging up grows a horizontal divider's size, dragging left a
// vertical one's. Pointer movements only compute the size: it is written at most once per display refresh and once
// more at release, never animated. Hovering shows the resize cursor as the application's override cursor and puts
// back the previous one on leave. Going away mid-drag (hidden or destroyed) stops the refresh callbacks, keeps the
// last written size and pops the cursor it pushed.
class PaneDivider : public QWidget {
  Q_OBJECT

 public:
  enum class Axis { horizontal, vertical };

  static constexpr int kHorizontalThickness = 14;
  static constexpr int kVerticalThickness = 6;

  PaneDivider(Axis axis, VornFoundation::Binding<double> size, double minSize, double maxSize, bool showsLine,
              QWidget* parent = nullptr);
  ~PaneDivider() override;

  Axis axis() const { return m_axis; }
  void setBounds(double minSize, double maxSize);
  double minSize() const { return m_minSize; }
  double maxSize() const { return m_maxSize; }
  bool isHovered() const { return m_isHovered; }
  bool isDragging() const { return m_dragStartSize.has_value(); }
  const std::optional<double>& pendingSize() const { return m_pendingSize; }
  // The hairline's opacity now: 0.5 while dragging or hovered, 0.25 at rest when the line shows, else 0.
  double hairlineOpacity() const;
  // The size a drag by `delta` points along the divider's axis proposes.
  double proposedSize(double delta) const;
  TimelineResizeGrip* grip() const { return m_grip; }
  // The display refresh source of the drag, so tests can deliver refreshes.
  CanvasDisplayTick& resizeTick() const { return *m_resizeTick; }

  // The drag as the gesture reports it: a translation from where it began.
  void dragChanged(const QPointF& translation);
  void dragEnded(const QPointF& translation);
  // Writes the pending size when there is one (what each display refresh runs).
  void flush();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setHovered(bool hovered);
  void tearDownDrag();
  void updateGrip();

  Axis m_axis;
  VornFoundation::Binding<double> m_size;
  double m_minSize;
  double m_maxSize;
  bool m_showsLine;
  bool m_isHovered = false;
  std::optional<double> m_dragStartSize;
  std::optional<double> m_pendingSize;
  std::unique_ptr<CanvasDisplayTick> m_resizeTick;
  VornFoundation::ControlCursor m_cursor;
  std::optional<QPointF> m_pressGlobal;
  bool m_gestureStarted = false;
  TimelineResizeGrip* m_grip = nullptr;
};

// Puts the arrow cursor back while the pointer moves over the watched widget, so a resize cursor left by a divider
// does not linger over clickable controls. Install it on the widget (it turns on mouse tracking); leaving does
// nothing.
class HoverCursorReset : public QObject {
  Q_OBJECT

 public:
  // Installs a reset owned by `widget`.
  static HoverCursorReset* install(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit HoverCursorReset(QObject* parent) : QObject(parent) {}
};

}  // namespace vorn
