#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class QMouseEvent;
class QNativeGestureEvent;
class QWheelEvent;
class QWidget;
class QWindow;

namespace vorn {

class TimelineEventFrameStore;
class TimelineState;
class TimelineViewportMotion;

// The timeline panel's application-wide input handling, installed only while the panel is the active
// one. It sees each event once, where the platform hands it to the panel's window, before any widget:
// - the wheel over the timeline area pans (horizontal, or Shift on a plain wheel) or zooms (Control);
//   a vertical two-finger scroll goes on to the rows;
// - a pinch over the area zooms about the pointer;
// - drags and releases anywhere feed a track reorder and a one-clip move's target track, and always go on.
// Events over a layer above the editor barrier (a popup, a modal) are left to that layer.
class TimelineInputMonitor final : public QObject {
  Q_OBJECT

 public:
  TimelineInputMonitor(TimelineState& state, const TimelineEventFrameStore& frame, TimelineViewportMotion& motion,
                       QWidget* panel);
  ~TimelineInputMonitor() override;

  // Installs on the application; a second install is refused.
  void install();
  // Uninstalls; safe when not installed.
  void remove();
  bool isInstalled() const { return m_installed; }

  // Restores the pointer after a track reorder ends.
  std::function<void()> onReorderEnded;

  // Carries a one-clip move to the track under `viewY` (from the top of the timeline area) when that track
  // has the source track's type, else back to the source track.
  static void retargetClipMove(TimelineState& state, double viewY);

  // The handlers, public so tests can call them with a built event; true consumes the event.
  bool handleWheel(QWheelEvent& event);
  bool handleNativeGesture(QNativeGestureEvent& event);
  bool handleMouseMove(QMouseEvent& event);
  bool handleMouseRelease(QMouseEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window() const;
  // The common guards: laid out, in the panel's window, and no higher layer takes the point.
  bool accepts(const QPointF& windowPoint, bool scroll) const;
  bool insideFrame(const QPointF& windowPoint) const;
  double rulerHeight() const;
  void endReorder(bool commit);
  void placeStartedReorder();
  qsizetype insertionIndexAt(double y) const;

  TimelineState& m_state;
  const TimelineEventFrameStore& m_frame;
  TimelineViewportMotion& m_motion;
  QPointer<QWidget> m_panel;
  bool m_installed = false;
  bool m_sawMomentum = false;
  bool m_reorderActive = false;
  // The pointer's distance below the area's top at the last drag event, while the button is down.
  std::optional<double> m_lastDragY;
};

}  // namespace vorn
