#pragma once

#include "editor/TimelineTypes.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// How one timeline is laid out on screen: zoom, scroll, lane height scale and ruler, with the layout
// questions the ruler, playhead and lanes ask. View state only: never committed, never in the history.
// Inside the track content area x = (t - scrollOffset) * pixelsPerSecond.
class TimelineLayoutState : public QObject {
  Q_OBJECT

 public:
  static constexpr double kBaseTrackHeight = 48;
  static constexpr double kBaseAudioOverlayTrackHeight = 56;
  static constexpr double kBaseOverlayTrackHeight = 48;
  static constexpr double kBaseAdjustmentTrackHeight = 44;
  static constexpr double kBaseVideoTrackHeight = 92;
  static constexpr double kTrackLabelWidth = 288;
  static constexpr double kRulerVisibleHeight = 22;
  static constexpr double kMinPixelsPerSecond = 10;
  static constexpr double kMaxPixelsPerSecond = 500;
  static constexpr double kMinTrackHeightScale = 0.7;
  static constexpr double kMaxTrackHeightScale = 1.6;

  explicit TimelineLayoutState(QObject* parent = nullptr);
  ~TimelineLayoutState() override;

  double pixelsPerSecond() const { return m_pixelsPerSecond; }
  void setPixelsPerSecond(double value);
  double scrollOffset() const { return m_scrollOffset; }
  void setScrollOffset(double value);
  double verticalScrollOffset() const { return m_verticalScrollOffset; }
  void setVerticalScrollOffset(double value);
  double cachedViewportContentWidth() const { return m_cachedViewportContentWidth; }
  void setCachedViewportContentWidth(double value) { m_cachedViewportContentWidth = value; }
  QRectF timelineFrameInWindow() const { return m_timelineFrameInWindow; }
  void setTimelineFrameInWindow(const QRectF& frame) { m_timelineFrameInWindow = frame; }
  bool isTimelineScrolling() const { return m_isTimelineScrolling; }
  void setTimelineScrolling(bool value);
  bool isTimelineZooming() const { return m_isTimelineZooming; }
  void setTimelineZooming(bool value);
  double trackHeightScale() const { return m_trackHeightScale; }
  // Always kept within [0.7, 1.6]; a clamped value is stored as a second, notifying change.
  void setTrackHeightScale(double value);
  bool showRulers() const { return m_showRulers; }
  void setShowRulers(bool value);

  double trackLabelWidth() const { return kTrackLabelWidth; }
  double rulerVisibleHeight() const { return kRulerVisibleHeight; }

  // (minor, major) tick spacing in seconds for the current zoom.
  std::pair<double, double> rulerTickIntervals() const;
  // Multiplicative zoom that keeps the time under the content x `anchorX` fixed.
  void zoom(double factor, double anchorX);
  void resetZoom();
  void zoomToFit(std::optional<double> viewportWidth, double contentDuration);
  void clampScrollOffset(double viewportWidth, double contentDuration);
  void scaleTrackHeights(double factor);
  // Lane height for the current scale from the anchors at scales 0.75, 1 and 1.6, whole points.
  double laneHeight(double low, double normal, double high) const;

  // Motion flags: each scroll or zoom input sets its flag and restarts a short timer; the flag drops
  // when the input has been quiet for `motionSettleDelay`, and lanes rebuild their waveforms then.
  void noteHorizontalScroll();
  void noteZoom();
  // Input monitors torn down: both timers stop and both flags drop.
  void endMotion();
  std::chrono::milliseconds motionSettleDelay{140};

  static std::vector<Clip> visibleClips(const Track& track, double from, double to);
  static std::vector<TimelineTransitionJunction> visibleJunctions(const Track& track, double from, double to);
  static std::vector<Clip> waveformClips(const Track& track, bool isScrolling, bool isZooming, double from, double to);
  // Changes exactly when a lane's waveform content must be rebuilt.
  static QString waveformIdentity(const Track& track, bool isScrolling, bool isZooming, double from, double to);
  static bool showsEmptyTimelineHint(const Track& track, const TrackList& tracks,
                                     std::optional<QUuid> excludingTrackID);

 Q_SIGNALS:
  void pixelsPerSecondChanged();
  void scrollOffsetChanged();
  void verticalScrollOffsetChanged();
  void timelineScrollingChanged();
  void timelineZoomingChanged();
  void trackHeightScaleChanged();
  void showRulersChanged();

 private:
  double m_pixelsPerSecond = 100;
  double m_scrollOffset = 0;
  double m_verticalScrollOffset = 0;
  double m_cachedViewportContentWidth = 0;
  QRectF m_timelineFrameInWindow;
  bool m_isTimelineScrolling = false;
  bool m_isTimelineZooming = false;
  double m_trackHeightScale = 0.75;
  bool m_showRulers = true;
  QTimer* m_scrollSettleTimer;
  QTimer* m_zoomSettleTimer;
};

// A view frame in window coordinates that event filters read when an event arrives; kept outside
// observed state so that a view can record it on every layout pass without causing an update.
class TimelineEventFrameStore {
 public:
  QRectF frame;
};

// Merges scroll and zoom input into one layout change per display refresh.
class TimelineViewportMotionCoalescer {
 public:
  double pendingDeltaSeconds = 0;
  double pendingZoomFactor = 1;
  double pendingZoomAnchor = 0;
  bool hasScheduledFlush = false;

  void addScroll(double deltaX, double pixelsPerSecond);
  void addZoom(double factor, double anchorX);
  void reset();
  // The (scrollOffset, pixelsPerSecond) to assign, or nothing when no flush is due.
  std::optional<std::pair<double, double>> flush(double scrollOffset, double pixelsPerSecond, double viewportWidth,
                                                 double contentDuration);
};

}  // namespace vorn
