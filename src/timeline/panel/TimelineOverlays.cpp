/*
 * Draws the temporary marks that lie over the timeline rows and, separately, scrolls the view
 * after a running playhead. The overlay keeps no copy of the marks: its rectangle functions derive
 * them from the timeline state on demand, and both the repaint region and the painting call those
 * functions. A state or layout signal leads to a refresh, which asks Qt to repaint where marks
 * were and where they are now, and the paint event then reads the state afresh. A mark painted
 * outside the region reported for it would leave traces behind, so the two have to change
 * together.
 */
#include "timeline/panel/TimelineOverlays.h"

#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

QColor overlayBlue(double opacity = 1) { return Palette::withOpacity(Palette::tintBlue(), opacity); }
QColor insertionAccent() { return Palette::tintBlue(); }
QColor overlayDropGreen(double opacity) { return Palette::withOpacity(Palette::tintGreen(), opacity); }

// Text breaks out to the shared return instead of returning inside the switch, so the function
// still yields a colour for a value outside the three cases. The symbol lookup below has the same
// shape.
QColor newLaneTypeColor(Track::TrackType type) {
  switch (type) {
    case Track::TrackType::video:
      return Palette::tintPurple();
    case Track::TrackType::audio:
      return Palette::tintBlue();
    case Track::TrackType::text:
      break;
  }
  return Palette::textPrimary();
}

QString newLaneTypeSymbol(Track::TrackType type) {
  switch (type) {
    case Track::TrackType::video:
      return QStringLiteral("film");
    case Track::TrackType::audio:
      return QStringLiteral("waveform");
    case Track::TrackType::text:
      break;
  }
  return QStringLiteral("textformat");
}

}  // namespace

// Maps the dropped clip into the lane with the same time scale as the grid. With a clip area
// starting at x 200, a scroll offset of 1 s and 50 pixels per second, a 2 s clip at 3 s gets x 300
// and width 100. A very short clip is still 4 wide, and a lane between 10 and 18 high still gets a
// ghost 8 high. The left edge may lie outside the area, so the caller clips.
std::optional<QRectF> TimelineAreaOverlay::newTrackGhostRect(const QRectF& clipArea, double startTime, double duration,
                                                             double scrollOffset, double pixelsPerSecond) {
  // Too flat a lane keeps its grid but shows no clip.
  if (!(clipArea.height() >= 10)) return std::nullopt;
  return QRectF(clipArea.left() + (startTime - scrollOffset) * pixelsPerSecond, clipArea.top() + 5,
                std::max(duration * pixelsPerSecond, 4.0), std::max(clipArea.height() - 10, 8.0));
}

// The lane a drop would add, drawn like a track row: a header cell naming the track-to-be, and its clip area
// with the time grid and the ghost of the clip. Lengths are the lane's own; `preview` is the dropped clip.
void TimelineAreaOverlay::paintNewTrackLane(QPainter& painter, const QRectF& lane, Track::TrackType type,
                                            const QString& name, const DropPreview& preview) const {
  const TimelineLayoutState& layout = m_state.layout();
  const double headerWidth = TimelineLayoutState::kTrackLabelWidth;
  // Pairs with the restore at the end, so the clip, pen, brush and font set here do not reach the
  // marks painted after the lane.
  painter.save();
  painter.fillRect(lane, overlayDropGreen(0.045));

  // Header cell.
  const QRectF header(lane.left(), lane.top(), headerWidth, lane.height());
  painter.fillRect(header, Palette::withOpacity(Palette::surface(), 0.86));
  QPainterPath strip;
  strip.addRoundedRect(QRectF(header.left() + 4, header.center().y() - 12, 3, 24), 1, 1);
  painter.fillPath(strip, Palette::withOpacity(newLaneTypeColor(type), 0.78));
  // The icon is painted about its centre: 4 of margin, 3 of strip, 4 of gap, then half of a 14
  // wide slot. The text starts after the whole slot and 4 more, 29 from the lane's left edge;
  // changing one sum means changing the other.
  VornIcon(newLaneTypeSymbol(type), 9, overlayDropGreen(1))
      .paint(painter, QPointF(header.left() + 4 + 3 + 4 + 7, header.center().y()));
  const double textLeft = header.left() + 4 + 3 + 4 + 14 + 4;
  const QRectF textArea(textLeft, header.top(), header.right() - 4 - textLeft, header.height());
  const QFont nameFont = VornTypography::technical.font(10);
  QFont nameMedium = nameFont;
  nameMedium.setWeight(QFont::Medium);
  const QFont noteFont = VornTypography::caption.font(10);
  const double nameHeight = QFontMetricsF(nameMedium).height();
  const double noteHeight = QFontMetricsF(noteFont).height();
  // Centres the name and the note as one block with 2 between them. Heights of 14 and 12 make a
  // block of 28, which starts 14 above the middle of the header.
  const double textTop = header.center().y() - (nameHeight + 2 + noteHeight) / 2;
  painter.setFont(nameMedium);
  painter.setPen(Palette::textPrimary());
  painter.drawText(QRectF(textArea.left(), textTop, textArea.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameMedium).elidedText(name, Qt::ElideRight, textArea.width()));
  painter.setFont(noteFont);
  painter.setPen(Palette::textTertiary());
  painter.drawText(QRectF(textArea.left(), textTop + nameHeight + 2, textArea.width(), noteHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("New track"));
  painter.fillRect(QRectF(header.right() - 1, header.top(), 1, header.height()), overlayDropGreen(0.36));

  // Clip area.
  const QRectF area(header.right(), lane.top(), std::max(lane.width() - headerWidth, 0.0), lane.height());
  // Keeps grid lines and a ghost that begins before the visible span from running over the header
  // cell.
  painter.setClipRect(area);
  painter.fillRect(area, Palette::withOpacity(Palette::backgroundDeep(), 0.94));
  painter.fillRect(area, overlayDropGreen(0.035));
  const double pps = layout.pixelsPerSecond();
  const double scroll = layout.scrollOffset();
  const auto [minor, major] = layout.rulerTickIntervals();
  for (const auto& [interval, opacity] : {std::pair{minor, 0.16}, std::pair{major, 0.34}}) {
    // An interval of zero or less would keep the loop below from advancing, and a zero scale would
    // be a divisor.
    if (!(interval > 0) || !(pps > 0)) continue;
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), opacity), 0.5));
    // Starts at the last multiple of the interval at or before the scroll offset, so lines stay
    // tied to times while scrolling. An offset of 7.3 with an interval of 2 starts at 6; that line
    // has a negative x and is skipped, and 8 is the first one drawn. The extra interval at the end
    // covers the right edge in the same way.
    for (double t = interval * std::floor(scroll / interval); t <= scroll + area.width() / pps + interval;
         t += interval) {
      const double x = (t - scroll) * pps;
      if (x < 0 || x > area.width()) continue;
      painter.drawLine(QPointF(area.left() + x, area.top()), QPointF(area.left() + x, area.bottom()));
    }
  }
  if (const std::optional<QRectF> ghost = newTrackGhostRect(area, preview.startTime, preview.duration, scroll, pps)) {
    QPainterPath path;
    path.addRoundedRect(*ghost, 5, 5);
    painter.fillPath(path, overlayDropGreen(0.12));
    // A wide, faint stroke goes under the thin one to give the outline a glow.
    painter.strokePath(path, QPen(overlayDropGreen(0.3), 5));
    painter.strokePath(path, QPen(overlayDropGreen(0.76), 1));
  }
  // Clipping ends here because the outline below spans the header cell too.
  painter.setClipping(false);

  // Outline over the whole lane.
  painter.setPen(QPen(overlayDropGreen(0.36), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(lane.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
  painter.restore();
}

// ---- Follower ------------------------------------------------------------------------------------------------

TimelinePlaybackFollower::TimelinePlaybackFollower(TimelineState& state, std::function<double()> viewportWidth,
                                                   QObject* parent)
    : QObject(parent), m_state(state), m_viewportWidth(std::move(viewportWidth)) {
  connect(&state, &TimelineState::playheadTimeChanged, this, &TimelinePlaybackFollower::follow);
}

// The visible span is half open, so a playhead exactly on the right edge counts as gone. With 1000
// pixels of lane at 100 pixels per second, 10 s are visible; from offset 0 a playhead at 10 s
// gives offset 9. If the timeline lasts 15 s, the end limit of 5 wins, and the playhead then sits
// mid-view. Both limits stop at 0, so a short timeline stays at its start.
std::optional<double> TimelinePlaybackFollower::followedOffset(double p, double viewportWidth, double pixelsPerSecond,
                                                               double scrollOffset, double duration) {
  const double w = std::max(viewportWidth - TimelineLayoutState::kTrackLabelWidth, 0.0);
  if (!(w > 0) || !(pixelsPerSecond > 0)) return std::nullopt;
  const double visible = w / pixelsPerSecond;
  if (scrollOffset <= p && p < scrollOffset + visible) return std::nullopt;
  const double end = std::max(std::max(duration, 0.0) - w / std::max(pixelsPerSecond, 1.0), 0.0);
  return std::min(end, std::max(p - 0.1 * visible, 0.0));
}

// A missing width function counts as width 0, for which no offset comes back and the view stays
// where it is.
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
  // Presses, moves and wheel events pass to the rows below, which this widget covers completely.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // Each signal below can move or reshape a mark. The timeline itself is among them because row
  // tops and lane heights place the reorder line, the snap tick and the new lane.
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

// Each mark is reported somewhat larger than it is painted, and fractional edges are rounded
// outwards, so antialiased edges fall inside. The 6 high band of the reorder line also holds its
// dot of radius 3. An external drop tints the whole widget, so nothing else needs adding then.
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
  // The earlier region is included so that a mark that moved or vanished is erased. An unchanged
  // region is still repainted, because its contents can differ: the ghost may move along a lane
  // that stays put.
  const QRegion dirty = painted.united(m_paintedRegion);
  m_paintedRegion = painted;
  if (!dirty.isEmpty()) update(dirty);
}

void TimelineAreaOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Records the region for the new size without asking for an update, since Qt repaints a resized
  // widget by itself. The next refresh then starts from the right earlier region.
  m_paintedRegion = paintedRegion();
}

// Turns a time into x in this widget, header column included. At offset 1 and 50 pixels per
// second, 3 s lies 100 right of the column's edge.
double TimelineAreaOverlay::screenX(double time) const {
  const TimelineLayoutState& layout = m_state.layout();
  return (time - layout.scrollOffset()) * layout.pixelsPerSecond() + TimelineLayoutState::kTrackLabelWidth;
}

// Content y counts from the top of the first row, so a visible ruler moves it down and vertical
// scrolling moves it up.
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
  // The drag may run in any direction, so the corners are sorted. A minimum of 1 each way keeps a
  // perfectly level or upright drag from becoming an empty rectangle, which would not be painted.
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
  // The missing line is tested first: a line exists only while there is a drag, which makes the
  // access to the drag state valid.
  if (!x || !drag->snapTargetTrackID) return {};
  const TrackList& tracks = m_state.timeline().tracks;
  for (qsizetype i = 0; i < tracks.size(); ++i) {
    if (tracks[i].id != *drag->snapTargetTrackID) continue;
    const double height = m_state.laneHeight(tracks[i]);
    // The tick is 9 by 2, centred on the snap line and on the middle of the target track's lane. A
    // target that is no longer among the tracks gives an empty rectangle.
    return {*x - 4.5, screenY(m_state.contentTop(i)) + height / 2 - 1, 9, 2};
  }
  return {};
}

std::optional<double> TimelineAreaOverlay::reorderLineY() const {
  const std::optional<TrackReorderState>& reorder = m_state.trackReorderState();
  if (!reorder) return std::nullopt;
  // The line runs along the top of the row at the insertion index, which is the boundary where the
  // moved track would go in.
  return screenY(m_state.contentTop(reorder->insertionIndex));
}

// A drop onto an existing track gives no lane here. Height and content position come from the
// state's frame for the preview target, so the lane appears where the state places it.
QRectF TimelineAreaOverlay::newTrackLaneRect() const {
  const std::optional<DropPreview>& preview = m_state.dropPreview();
  if (!preview || !std::holds_alternative<DropPreviewTarget::NewTrack>(preview->target.value)) return {};
  const std::optional<TimelineDropPreviewTrackFrame> frame = m_state.dropPreviewTrackFrame(preview->target);
  if (!frame) return {};
  return {0, screenY(frame->contentY), static_cast<double>(width()), frame->height};
}

// Paints from the bottom up, so later marks cover earlier ones: lane, reorder line, marquee, snap
// line, then the drop highlight across everything.
void TimelineAreaOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  const QRectF lane = newTrackLaneRect();
  if (!lane.isEmpty()) {
    // A non-empty lane already implies a preview with a new-track target, so neither the
    // dereference nor the variant access can fail.
    const auto& target = std::get<DropPreviewTarget::NewTrack>(m_state.dropPreview()->target.value);
    paintNewTrackLane(painter, lane, target.type, m_state.defaultTrackName(target.type), *m_state.dropPreview());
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
    // A 3 wide faint band forms the glow around the half-pixel line at the snap position.
    painter.fillRect(QRectF(*x - 1.5, 0, 3, height()), overlayBlue(0.4 * 0.5));
    painter.fillRect(QRectF(*x - 0.25, 0, 0.5, height()), overlayBlue());
    const QRectF tick = snapTickRect();
    if (!tick.isEmpty()) painter.fillRect(tick, overlayBlue());
  }

  if (m_state.isExternalDropTargeted()) {
    painter.fillRect(rect(), overlayDropGreen(0.025));
    painter.setPen(QPen(overlayDropGreen(0.72), 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel keeps the 1 wide pen inside the widget, where its outer half would
    // otherwise be cut off.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

}  // namespace vorn
