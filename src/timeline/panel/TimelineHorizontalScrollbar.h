#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace vorn {

class HardwareProfile;
class TimelineState;

// What the scrollbar shows for a track area `areaWidth` points wide; lengths in points, times in seconds.
struct TimelineScrollbarGeometry {
  static constexpr double kTrailingMargin = 12;
  static constexpr double kMinimumThumbWidth = 36;
  static constexpr double kMinimumDuration = 10;

  double trackWidth = 0;
  double visibleDuration = 0;
  double contentDuration = kMinimumDuration;
  double maxScroll = 0;
  double scroll = 0;
  double thumbWidth = 0;
  double travel = 0;
  double thumbX = 0;

  static TimelineScrollbarGeometry make(double areaWidth, double pixelsPerSecond, double scrollOffset,
                                        double timelineDuration);
  bool isScrollable() const { return maxScroll > 0 && travel > 0; }
  // Where the view starts after a rail click at `x`: a page back left of the thumb, a page on right of it.
  double pagedOffset(double x) const;
  // The offset for the thumb's leading edge at `edge`, pinned to the travel.
  double offsetForThumbEdge(double edge) const;
  // The integer percentage the thumb reports.
  int percent() const;
};

class TimelineHorizontalScrollbar;

// The thumb: dragged to scroll, and adjustable by assistive technology a page at a time.
class TimelineScrollbarThumb final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilityAdjustable READ isAdjustable)

 public:
  explicit TimelineScrollbarThumb(TimelineHorizontalScrollbar& bar, QWidget* parent);

  QString accessibilityValue() const;
  bool isAdjustable() const { return true; }
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TimelineHorizontalScrollbar& m_bar;
  std::optional<QPointF> m_pressInTrack;
};

// The thin bar under the timeline's track area: a rail to page by clicking and a thumb to drag. It keeps
// no position of its own; it reads and writes the layout's scroll offset.
class TimelineHorizontalScrollbar final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 18;
  static constexpr double kClickSlop = 3;
  static constexpr double kPagingSeconds = 0.15;

  explicit TimelineHorizontalScrollbar(TimelineState& state, QWidget* parent = nullptr);
  ~TimelineHorizontalScrollbar() override;

  TimelineScrollbarGeometry geometryNow() const;
  QWidget* rail() const { return m_rail; }
  TimelineScrollbarThumb* thumb() const { return m_thumb; }
  // The running paging animation, or null.
  QVariantAnimation* pagingAnimation() const { return m_paging; }
  const std::optional<double>& dragGrabOffsetX() const { return m_dragGrabOffsetX; }

  // The rail gesture's end and the thumb gesture, in the track's coordinates.
  void railGestureEnded(QPointF location, QPointF translation);
  void thumbDragChanged(QPointF startLocation, QPointF location);
  void thumbDragEnded();
  void stepPage(int direction);
  // The machine whose effects intensity scales the paging animation; none: the process's.
  void setHardwareProfile(HardwareProfile* hardware) { m_hardware = hardware; }
  HardwareProfile* hardwareProfile() const { return m_hardware; }

  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  void storeOffset(double offset, bool animated);

  TimelineState& m_state;
  QWidget* m_track = nullptr;
  QWidget* m_rail = nullptr;
  TimelineScrollbarThumb* m_thumb = nullptr;
  std::optional<double> m_dragGrabOffsetX;
  QPointer<QVariantAnimation> m_paging;
  HardwareProfile* m_hardware = nullptr;
};

}  // namespace vorn
