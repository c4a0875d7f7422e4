#pragma once

#include "editor/TimelineEditingRecords.h"
#include "model/Track.h"

#include <QObject>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace vorn {

class TimelineState;

// Keeps the playhead in view while the timeline plays: when a playhead change leaves the visible span,
// the view moves so the playhead rests a tenth of the span from the leading edge, never past the end.
// Paused playhead changes never scroll.
class TimelinePlaybackFollower final : public QObject {
  Q_OBJECT

 public:
  // `viewportWidth` gives the width of the timeline area, header column included.
  TimelinePlaybackFollower(TimelineState& state, std::function<double()> viewportWidth, QObject* parent = nullptr);

  // The offset to show for playhead `p`, or none when the view stays.
  static std::optional<double> followedOffset(double p, double viewportWidth, double pixelsPerSecond,
                                              double scrollOffset, double duration);

 private:
  void follow();

  TimelineState& m_state;
  std::function<double()> m_viewportWidth;
};

// What the timeline area draws over its rows, none of which takes the pointer: the lane a drop would add,
// the track reorder line, the marquee rectangle, the snap line with its lane tick and the drop highlight.
class TimelineAreaOverlay final : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineAreaOverlay(TimelineState& state, QWidget* parent = nullptr);

  // The marquee rectangle in this overlay's coordinates, or an empty one without a marquee.
  QRectF marqueeRect() const;
  // x of the snap line, or none.
  std::optional<double> snapLineX() const;
  // The lane tick rectangle, or an empty one.
  QRectF snapTickRect() const;
  // y of the reorder line's centre, or none.
  std::optional<double> reorderLineY() const;
  // The new-track lane of a drop, or an empty one.
  QRectF newTrackLaneRect() const;
  // The ghost clip in the clip area of a new-track lane, none when the lane is too flat for one.
  static std::optional<QRectF> newTrackGhostRect(const QRectF& clipArea, double startTime, double duration,
                                                 double scrollOffset, double pixelsPerSecond);
  // Everything the overlay draws now.
  QRegion paintedRegion() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void paintNewTrackLane(QPainter& painter, const QRectF& lane, Track::TrackType type, const QString& name,
                         const DropPreview& preview) const;
  double screenX(double time) const;
  double screenY(double contentY) const;

  TimelineState& m_state;
  QRegion m_paintedRegion;
};

}  // namespace vorn
