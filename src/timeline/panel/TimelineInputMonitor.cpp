/*
 * Watches the application's events while installed and turns those of the panel's window into
 * timeline zoom, pan, track reordering and clip retargeting. An event first has to pass accepts,
 * which turns it away when a layer covers the timeline; wheel and native gestures must also lie
 * inside the timeline frame, while a mouse drag may leave it. Wheel and gesture events that are
 * used stop here, but mouse events are only observed and go on to the widgets. The scroll latch,
 * the momentum flag and the last drag height carry over between events, and remove clears them.
 */
#include "timeline/panel/TimelineInputMonitor.h"

#include "design/interaction/WindowInteractionCoordinator.h"
#include "editor/TimelineScrollAxisLatch.h"
#include "editor/TimelineState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "timeline/panel/TimelineViewportMotion.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <tuple>

namespace vorn {

using VornFoundation::InteractionEventKind;
using VornFoundation::InteractionLevel;
using VornFoundation::WindowInteractionCoordinator;

// The panel is the parent and destroys the monitor. The state, frame store and motion are held by
// reference and must outlive it.
TimelineInputMonitor::TimelineInputMonitor(TimelineState& state, const TimelineEventFrameStore& frame,
                                           TimelineViewportMotion& motion, QWidget* panel)
    : QObject(panel), m_state(state), m_frame(frame), m_motion(motion), m_panel(panel) {
  // Seeded from the state so that a reorder already running is not taken for one that has just
  // started.
  m_reorderActive = m_state.trackReorderState().has_value();
  connect(&state, &TimelineState::trackReorderStateChanged, this, &TimelineInputMonitor::placeStartedReorder);
}

// While installed, this still reaches into the motion's latch, so the motion must be alive at this
// point.
TimelineInputMonitor::~TimelineInputMonitor() { remove(); }

void TimelineInputMonitor::install() {
  assertMainThread();
  if (m_installed) {
    qCDebug(logEditor) << "Timeline input monitors install skipped because monitors are already active";
    return;
  }
  qCInfo(logEditor) << "Timeline input monitors installed";
  qApp->installEventFilter(this);
  m_installed = true;
}

void TimelineInputMonitor::remove() {
  if (!m_installed) return;
  qApp->removeEventFilter(this);
  m_installed = false;
  // Leftovers of an unfinished gesture would otherwise steer the first events after the next
  // install.
  m_lastDragY.reset();
  m_motion.latch().latch.reset();
  m_sawMomentum = false;
}

QWidget* TimelineInputMonitor::window() const { return m_panel ? m_panel->window() : nullptr; }

bool TimelineInputMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Only the window itself: a widget-level event is a delivery of one the window already had, and
  // looking at it again would count it twice.
  QWidget* win = window();
  if (!watched->isWindowType() || win == nullptr || watched != win->windowHandle())
    return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel:
      return handleWheel(*static_cast<QWheelEvent*>(event));
    case QEvent::NativeGesture:
      return handleNativeGesture(*static_cast<QNativeGestureEvent*>(event));
    case QEvent::MouseMove:
      return handleMouseMove(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      return handleMouseRelease(*static_cast<QMouseEvent*>(event));
    default:
      return QObject::eventFilter(watched, event);
  }
}

// Says whether the timeline may react at all, not whether the point lies in it; insideFrame
// answers that. A null frame, a missing window or a window without a registered coordinator all
// refuse the event.
bool TimelineInputMonitor::accepts(const QPointF& windowPoint, bool scroll) const {
  if (m_frame.frame.isNull()) return false;
  QWidget* win = window();
  if (win == nullptr || WindowInteractionCoordinator::registered(win) == nullptr) return false;
  return !WindowInteractionCoordinator::isCovered(win,
                                                  scroll ? InteractionEventKind::scroll : InteractionEventKind::pointer,
                                                  InteractionLevel::editorBarrier, windowPoint);
}

bool TimelineInputMonitor::insideFrame(const QPointF& windowPoint) const {
  return VornFoundation::interactionRectContains(m_frame.frame, windowPoint);
}

double TimelineInputMonitor::rulerHeight() const {
  return m_state.layout().showRulers() ? TimelineLayoutState::kRulerVisibleHeight : 0.0;
}

bool TimelineInputMonitor::handleWheel(QWheelEvent& event) {
  const QPointF point = event.position();
  if (!accepts(point, true) || !insideFrame(point)) return false;
  // Pixel deltas come from trackpads; wheels only give angle deltas (eighths of a degree).
  QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) / 8.0 : QPointF(event.pixelDelta());
  TimelineScrollAxisLatch& latch = m_motion.latch().latch;
  // Measured from the right edge of the track labels, so it is negative while the pointer is over
  // them.
  const double anchorX = point.x() - m_frame.frame.left() - TimelineLayoutState::kTrackLabelWidth;
  if (event.modifiers() & Qt::ControlModifier) {
    // Zooming breaks off the current scroll, so the next one chooses its axis anew.
    latch.reset();
    // A usual wheel notch of 120 eighths is 15 degrees, giving a factor of 1.15 one way and 0.85
    // the other.
    m_motion.queueZoom(1.0 + 0.01 * delta.y(), anchorX);
    return true;
  }
  auto [phase, momentum] = TimelineScrollAxisLatch::phasesOf(event);
  // Qt has no momentum end phase: after momentum events the ScrollEnd marks the end of the momentum.
  if (event.phase() == Qt::ScrollEnd && m_sawMomentum)
    std::tie(phase, momentum) = std::pair{0u, unsigned{TimelineScrollAxisLatch::kEnded}};
  // Set after the check above, which needs the value from the previous event. The ScrollEnd itself
  // clears it, so a later scroll without momentum ends normally.
  m_sawMomentum = event.phase() == Qt::ScrollMomentum;
  // A plain wheel has one axis; Shift turns it sideways.
  if (phase == 0 && momentum == 0 && (event.modifiers() & Qt::ShiftModifier) && delta.x() == 0)
    delta = QPointF(delta.y(), 0);
  // A scroll the latch does not route is left to the widgets under the pointer.
  if (!latch.route(phase, momentum, delta.x(), delta.y())) return false;
  m_motion.queuePan(delta.x());
  return true;
}

bool TimelineInputMonitor::handleNativeGesture(QNativeGestureEvent& event) {
  const QPointF point = event.position();
  if (!accepts(point, true) || !insideFrame(point)) return false;
  if (event.gestureType() == Qt::ZoomNativeGesture) {
    // The value is a relative change: 0.1 zooms by 1.1. Other native gestures inside the frame are
    // swallowed without effect.
    m_motion.queueZoom(1.0 + event.value(), point.x() - m_frame.frame.left() - TimelineLayoutState::kTrackLabelWidth);
  }
  return true;
}

// Takes y from the top of the frame and converts it to a height in the scrolled lanes: 100 with a
// ruler of 20 and a scroll of 50 becomes 130.
qsizetype TimelineInputMonitor::insertionIndexAt(double y) const {
  return m_state.trackInsertionIndex(y - rulerHeight() + m_state.layout().verticalScrollOffset());
}

void TimelineInputMonitor::placeStartedReorder() {
  const bool active = m_state.trackReorderState().has_value();
  const bool started = active && !m_reorderActive;
  // Updated before the state is written below, since that write can signal this method again; the
  // nested call then sees no new start and returns.
  m_reorderActive = active;
  // A header starts its reorder from the drag event this monitor has just seen, without knowing where the
  // line belongs; left at its start index, a release without a further move would send the track there.
  if (!started || !m_installed || !m_lastDragY) return;
  TrackReorderState reorder = *m_state.trackReorderState();
  const qsizetype index = insertionIndexAt(*m_lastDragY);
  if (index == reorder.insertionIndex) return;
  reorder.insertionIndex = index;
  m_state.setTrackReorderState(reorder);
}

bool TimelineInputMonitor::handleMouseMove(QMouseEvent& event) {
  // Cleared first, so a move without the left button or over a covering layer leaves no old height
  // for placeStartedReorder to use.
  m_lastDragY.reset();
  if (!(event.buttons() & Qt::LeftButton)) return false;
  const QPointF point = event.position();
  // The frame is deliberately not tested, so a drag that leaves the timeline keeps updating its
  // target.
  if (!accepts(point, false)) return false;
  const double y = point.y() - m_frame.frame.top();
  // Stored before the event reaches the widgets, because a header may start its reorder while
  // handling this same move.
  m_lastDragY = y;
  if (std::optional<TrackReorderState> reorder = m_state.trackReorderState()) {
    const qsizetype index = insertionIndexAt(y);
    // Written only on a change, so moves within one gap cause no state updates.
    if (index != reorder->insertionIndex) {
      reorder->insertionIndex = index;
      m_state.setTrackReorderState(reorder);
    }
    return false;
  }
  retargetClipMove(m_state, y);
  return false;
}

bool TimelineInputMonitor::handleMouseRelease(QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  m_lastDragY.reset();
  QWidget* win = window();
  if (win == nullptr || WindowInteractionCoordinator::registered(win) == nullptr) return false;
  if (!m_state.trackReorderState()) return false;
  // A release that a popup or modal takes still ends the reorder, without a move: left in progress,
  // the next unrelated click would move the track.
  const bool covered = WindowInteractionCoordinator::isCovered(win, InteractionEventKind::pointer,
                                                               InteractionLevel::editorBarrier, event.position());
  // Reads the reorder without checking it, which is why the test for a running one comes before
  // this call.
  endReorder(!covered);
  return false;
}

void TimelineInputMonitor::endReorder(bool commit) {
  // A copy, so the source and index stay valid while the calls below change the state.
  const TrackReorderState reorder = *m_state.trackReorderState();
  if (commit) {
    // Uses the index from the latest move; the release position itself is not converted.
    m_state.moveTrack(reorder.sourceID, reorder.insertionIndex);
  } else {
    qCInfo(logEditor) << "Timeline track reorder cancelled because the pointer was released over a covering layer";
  }
  m_state.setTrackReorderState(std::nullopt);
  // Called last, when the reorder is already cleared, so the callback sees the finished state.
  if (onReorderEnded) onReorderEnded();
}

void TimelineInputMonitor::retargetClipMove(TimelineState& state, double viewY) {
  const std::optional<ClipDragState>& drag = state.dragState();
  // Only a move of a single clip is retargeted; other kinds of drag, and moves with peers, keep
  // their tracks.
  if (!drag || !std::holds_alternative<ClipDragKind::Move>(drag->kind.value) || !drag->peers.empty()) return;
  const std::optional<Track> source = state.track(drag->trackID);
  const std::optional<QUuid> hoveredID = state.trackID(viewY);
  const std::optional<Track> hovered = hoveredID ? state.track(*hoveredID) : std::nullopt;
  // Over no track at all, the last target stays.
  if (!source || !hovered) return;
  // A track of another type sends the clip back to its source: dragging from one type of track
  // across another shows the source as target until a matching track is reached.
  const QUuid target = hovered->type == source->type ? hovered->id : source->id;
  if (target == drag->targetTrackID) return;
  // The drag is a read-only reference into the state, so the change is made on a copy and handed
  // back whole.
  ClipDragState retargeted = *drag;
  retargeted.targetTrackID = target;
  state.setDragState(std::move(retargeted));
}

}  // namespace vorn
