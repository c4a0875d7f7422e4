#pragma once

#include "model/MediaTime.h"
#include "timeline/TimelinePointerDrag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class TimelineState;
class PlayheadHandle;

// The timeline's playhead: a glowing line over the track area and a timecode badge, drawn by this
// widget (which lets the mouse through to the lanes below), and a small draggable head that takes
// the mouse (a sibling widget kept on top of this one, since a widget that passes mouse events on
// passes them on for its children too).
class PlayheadView : public QWidget {
  Q_OBJECT
 public:
  using ExportFrameHandler = std::function<void(MediaTime)>;

  static constexpr double kLabelWidth = 288;
  static constexpr QSizeF kHeadVisualSize{13, 14};
  static constexpr QSizeF kHeadHitSize{22, 22};

  // `parent` must be the timeline view the playhead lies over; the head is created in it too.
  PlayheadView(TimelineState& state, ExportFrameHandler onContextExportFrame, QWidget* parent);
  ~PlayheadView() override;

  TimelineState& state() const { return m_state; }
  PlayheadHandle* head() const { return m_head; }

  // The time shown: the drag's preview while dragging, else the playhead.
  double displayTime() const;
  // x of the playhead in this view (content x + 288).
  double playheadX() const;
  // Whether the playhead is near enough to the visible track area to be drawn at all.
  bool isShown() const;
  bool isHoveringHead() const { return m_isHoveringHead; }
  bool isDraggingHead() const { return m_isDraggingHead; }
  bool isBadgeVisible() const { return m_isHoveringHead || m_isDraggingHead; }
  // The badge's rectangle in this view.
  QRectF badgeRect() const;
  QString badgeText() const;
  bool hasExportFrameAction() const { return static_cast<bool>(m_onContextExportFrame); }

  // The head's gesture, in this view's coordinates (also what mouse events call).
  void dragChanged(QPointF location, QPointF predictedEnd, bool commandHeld);
  void dragEnded();
  void setHoveringHead(bool hovering);
  void exportFrameAtPlayhead();

  QString accessibilityValue() const;
  void moveToStart();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void relayout();
  // What paintEvent draws now: the line with its glow, and the badge while it shows.
  QRect paintedArea() const;

  TimelineState& m_state;
  ExportFrameHandler m_onContextExportFrame;
  PlayheadHandle* m_head = nullptr;
  bool m_isHoveringHead = false;
  bool m_isDraggingHead = false;
  std::optional<double> m_dragPreviewTime;
  QRect m_paintedArea;
};

// The 22 × 22 head of the playhead: hover, drag, context menu and accessibility.
class PlayheadHandle : public QWidget {
  Q_OBJECT
 public:
  explicit PlayheadHandle(PlayheadView& view, QWidget* parent);

  PlayheadView& view() const { return m_view; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QPointF toView(QPointF local) const;

  PlayheadView& m_view;
  bool m_dragging = false;
  TimelinePointerDrag m_drag;
};

}  // namespace vorn
