#pragma once

#include "timeline/TimelinePointerDrag.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QWheelEvent;

namespace vorn {

class TimelineState;

// The time ruler across the top of the timeline: ticks and labels for the visible window, click and
// drag to move the playhead, vertical scroll over the ticks to zoom. The first 288 points line up
// with the track headers and stay empty.
class RulerView : public QWidget {
  Q_OBJECT
 public:
  using ZoomHandler = std::function<void(double factor, double anchorX)>;

  RulerView(TimelineState& state, bool isActive, ZoomHandler onZoom = {}, QWidget* parent = nullptr);
  ~RulerView() override;

  TimelineState& state() const { return m_state; }
  bool isActive() const { return m_isActive; }
  void setActive(bool active);
  bool hasScrollMonitor() const { return m_scrollMonitorInstalled; }

  // The tick area in this widget's coordinates and in window (top-left) coordinates.
  QRectF tickArea() const;
  QRectF tickAreaInWindow() const;

  static QString tickLabel(double seconds, double majorInterval);
  // Where a major tick's label is centred: on its tick (rounded to a whole point), moved inwards just enough to
  // keep the whole label inside the tick area and clear of the playhead's head resting at the start, so the
  // "0s" at the very start is read whole.
  static double labelCentre(double tickX, double labelWidth, double areaWidth);
  // Draws ticks and labels into a tick area of the given size (its origin at 0, 0).
  void drawTicks(QPainter& painter, QSizeF size) const;

  // The gesture on the tick area, in tick-area coordinates (also what mouse events call).
  void dragChanged(QPointF location, QPointF predictedEnd, bool commandHeld);
  void dragEnded();

  // Handles a scroll wheel event seen anywhere in the application; true when it zoomed (consumed).
  bool handleScroll(QWheelEvent* event);

  // Accessibility: the value and the one action of the ruler.
  QString accessibilityValue() const;
  void moveToRulerStart();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void installScrollMonitor();
  void removeScrollMonitor();
  void updateHeight();

  TimelineState& m_state;
  bool m_isActive;
  ZoomHandler m_onZoom;
  bool m_scrollMonitorInstalled = false;
  double m_hoverContentX = 0;
  bool m_dragging = false;
  TimelinePointerDrag m_drag;
};

}  // namespace vorn
