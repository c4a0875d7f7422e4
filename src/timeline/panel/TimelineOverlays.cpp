#include "timeline/panel/TimelineOverlays.h"

#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

QColor overlayBlue(double opacity = 1) { return Palette::srgb(0.353, 0.541, 0.71, opacity); }
QColor insertionAccent() { return Palette::srgb(0.353, 0.541, 0.71); }
QColor overlayDropGreen(double opacity) { return Palette::srgb(0.365, 0.678, 0.459, opacity); }

}  // namespace

// ---- Follower ------------------------------------------------------------------------------------------------

TimelinePlaybackFollower::TimelinePlaybackFollower(TimelineState& state, std::function<double()> viewportWidth,
                                                   QObject* parent)
    : QObject(parent), m_state(state), m_viewportWidth(std::move(viewportWidth)) {
  connect(&state, &TimelineState::playheadTimeChanged, this, &TimelinePlaybackFollower::follow);
}

std::optional<double> TimelinePlaybackFollower::followedOffset(double p, double viewportWidth, double pixelsPerSecond,
                                                               double scrollOffset, double duration) {
  const double w = std::max(viewportWidth - TimelineLayoutState::kTrackLabelWidth, 0.0);
  if (!(w > 0) || !(pixelsPerSecond > 0)) return std::nullopt;
  const double visible = w / pixelsPerSecond;
  if (scrollOffset <= p && p < scrollOffset + visible) return std::nullopt;
  const double end = std::max(std::max(duration, 0.0) - w / std::max(pixelsPerSecond, 1.0), 0.0);
  return std::min(end, std::max(p - 0.1 * visible, 0.0));
}

void TimelinePlaybackFollower::follow() {
  if (!m_state.isPlaying()) return;
  TimelineLayoutState& layout = m_state.layout();
  const std::optional<double> offset =
      followedOffset(m_state.playheadTime(), m_viewportWidth ? m_viewportWidth() : 0.0, layout.pixelsPerSecond(),
                     layout.scrollOffset(), m_state.timeline().duration());
  if (offset) layout.setScrollOffset(*offset);
}

// ---- Area overlay --------------------------------------------------------------------------------------------

TimelineAreaOverlay::TimelineAreaOverlay(TimelineState& state, QWidget* parent) : QWidget(parent), m_state(state) {
  assertMainThread();
  setObjectName(QStringLiteral("timeline-area-overlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  const auto repaint = [this] { refresh(); };
  connect(&state, &TimelineState::marqueeStateChanged, this, repaint);
  connect(&state, &TimelineState::dragStateChanged, this, repaint);
  connect(&state, &TimelineState::trackReorderStateChanged, this, repaint);
  connect(&state, &TimelineState::dropPreviewChanged, this, repaint);
  connect(&state, &TimelineState::isExternalDropTargetedChanged, this, repaint);
  connect(&state, &TimelineState::timelineChanged, this, repaint);
  TimelineLayoutState& layout = state.layout();
  connect(&layout, &TimelineLayoutState::scrollOffsetChanged, this, repaint);
  connect(&layout, &TimelineLayoutState::pixelsPerSecondChanged, this, repaint);
  connect(&layout, &TimelineLayoutState::verticalScrollOffsetChanged, this, repaint);
  connect(&layout, &TimelineLayoutState::showRulersChanged, this, repaint);
  connect(&layout, &TimelineLayoutState::trackHeightScaleChanged, this, repaint);
}

QRegion TimelineAreaOverlay::paintedRegion() const {
  if (m_state.isExternalDropTargeted()) return rect();
  QRegion region;
  const auto add = [&region](const QRectF& area) {
    if (!area.isEmpty()) region += area.adjusted(-2, -2, 2, 2).toAlignedRect();
  };
  add(newTrackLaneRect());
  if (const std::optional<double> y = reorderLineY()) add(QRectF(0, *y - 3, width(), 6));
  add(marqueeRect());
  if (const std::optional<double> x = snapLineX()) add(QRectF(*x - 2, 0, 4, height()));
  add(snapTickRect());
  return region.intersected(rect());
}

void TimelineAreaOverlay::refresh() {
  // Only what was drawn and what will be: the lanes under this overlay repaint wherever it updates.
  const QRegion painted = paintedRegion();
  const QRegion dirty = painted.united(m_paintedRegion);
  m_paintedRegion = painted;
  if (!dirty.isEmpty()) update(dirty);
}

void TimelineAreaOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_paintedRegion = paintedRegion();
}

double TimelineAreaOverlay::screenX(double time) const {
  const TimelineLayoutState& layout = m_state.layout();
  return (time - layout.scrollOffset()) * layout.pixelsPerSecond() + TimelineLayoutState::kTrackLabelWidth;
}

double TimelineAreaOverlay::screenY(double contentY) const {
  const TimelineLayoutState& layout = m_state.layout();
  return contentY + (layout.showRulers() ? TimelineLayoutState::kRulerVisibleHeight : 0.0) -
         layout.verticalScrollOffset();
}

QRectF TimelineAreaOverlay::marqueeRect() const {
  const std::optional<MarqueeSelection>& marquee = m_state.marqueeState();
  if (!marquee) return {};
  const double x1 = screenX(marquee->startTime);
  const double x2 = screenX(marquee->currentTime);
  const double y1 = screenY(marquee->startContentY);
  const double y2 = screenY(marquee->currentContentY);
  return {std::min(x1, x2), std::min(y1, y2), std::max(std::abs(x2 - x1), 1.0), std::max(std::abs(y2 - y1), 1.0)};
}

std::optional<double> TimelineAreaOverlay::snapLineX() const {
  const std::optional<ClipDragState>& drag = m_state.dragState();
  if (!drag || !drag->snapIndicator) return std::nullopt;
  return screenX(*drag->snapIndicator);
}

QRectF TimelineAreaOverlay::snapTickRect() const {
  const std::optional<double> x = snapLineX();
  const std::optional<ClipDragState>& drag = m_state.dragState();
  if (!x || !drag->snapTargetTrackID) return {};
  const TrackList& tracks = m_state.timeline().tracks;
  for (qsizetype i = 0; i < tracks.size(); ++i) {
    if (tracks[i].id != *drag->snapTargetTrackID) continue;
    const double height = m_state.laneHeight(tracks[i]);
    return {*x - 4.5, screenY(m_state.contentTop(i)) + height / 2 - 1, 9, 2};
  }
  return {};
}

std::optional<double> TimelineAreaOverlay::reorderLineY() const {
  const std::optional<TrackReorderState>& reorder = m_state.trackReorderState();
  if (!reorder) return std::nullopt;
  return screenY(m_state.contentTop(reorder->insertionIndex));
}

QRectF TimelineAreaOverlay::newTrackLaneRect() const {
  const std::optional<DropPreview>& preview = m_state.dropPreview();
  if (!preview || !std::holds_alternative<DropPreviewTarget::NewTrack>(preview->target.value)) return {};
  const std::optional<TimelineDropPreviewTrackFrame> frame = m_state.dropPreviewTrackFrame(preview->target);
  if (!frame) return {};
  return {0, screenY(frame->contentY), static_cast<double>(width()), frame->height};
}

void TimelineAreaOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  const QRectF lane = newTrackLaneRect();
  if (!lane.isEmpty()) {
    const auto& target = std::get<DropPreviewTarget::NewTrack>(m_state.dropPreview()->target.value);
    painter.fillRect(lane, Palette::srgb(0.145, 0.141, 0.137, 0.92));
    painter.setPen(QPen(overlayDropGreen(0.72), 1, Qt::DashLine));
    painter.drawRect(lane.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Palette::srgb(0.725, 0.694, 0.655));
    painter.setFont(VornTypography::caption.font());
    painter.drawText(QRectF(lane.left() + 16, lane.top(), TimelineLayoutState::kTrackLabelWidth - 16, lane.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_state.defaultTrackName(target.type));
  }

  if (const std::optional<double> y = reorderLineY()) {
    painter.fillRect(QRectF(0, *y - 1, width(), 2), insertionAccent());
    painter.setPen(Qt::NoPen);
    painter.setBrush(insertionAccent());
    painter.drawEllipse(QPointF(width() / 2.0 + 144, *y), 3, 3);
  }

  const QRectF marquee = marqueeRect();
  if (!marquee.isEmpty()) {
    painter.fillRect(marquee, overlayBlue(0.14));
    painter.setPen(QPen(overlayBlue(0.62), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(marquee.adjusted(0.5, 0.5, -0.5, -0.5));
  }

  if (const std::optional<double> x = snapLineX()) {
    painter.fillRect(QRectF(*x - 1.5, 0, 3, height()), overlayBlue(0.4 * 0.5));
    painter.fillRect(QRectF(*x - 0.25, 0, 0.5, height()), overlayBlue());
    const QRectF tick = snapTickRect();
    if (!tick.isEmpty()) painter.fillRect(tick, overlayBlue());
  }

  if (m_state.isExternalDropTargeted()) {
    painter.fillRect(rect(), overlayDropGreen(0.025));
    painter.setPen(QPen(overlayDropGreen(0.72), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

}  // namespace vorn
