// The lane's keyboard: its current stop (a clip or the join after one), the keys that move it, select it, add a
// join's transition and trim the clip, and how the stop shows (the focus ring) and is told (the bus).

#include "design/foundation/KeyboardFocus.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "timeline/TimelineJunctionInteraction.h"
#include "timeline/tracks/TrackLaneAccessibility.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowServices.h"
#include "timeline/transitions/TransitionJunctions.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// Room kept between a stop scrolled into view and the lane's left edge.
constexpr double kScrollMargin = 24;

double stopTime(const Track& track, const TrackLaneView::KeyStop& stop) {
  const Clip* clip = track.findClip(stop.clipID);
  if (!clip) return 0;
  return stop.isJunction() ? clip->startTime + clip->duration : clip->startTime + clip->duration / 2;
}

bool plainKey(const QKeyEvent& event) { return !(event.modifiers() & ~Qt::KeypadModifier); }

}  // namespace

QList<TrackLaneView::KeyStop> TrackLaneView::keyStops() const {
  QList<const Clip*> clips;
  for (const Clip& clip : m_track.clips) clips.append(&clip);
  std::stable_sort(clips.begin(), clips.end(),
                   [](const Clip* a, const Clip* b) { return a->startTime < b->startTime; });
  QList<TimelineTransitionJunction> junctions;
  if (m_track.type != Track::TrackType::text) junctions = m_track.transitionJunctions();
  QList<KeyStop> stops;
  for (const Clip* clip : clips) {
    stops.append(KeyStop{clip->id, std::nullopt});
    for (const TimelineTransitionJunction& junction : junctions) {
      if (junction.fromClipID == clip->id) stops.append(KeyStop{clip->id, junction.toClipID});
    }
  }
  return stops;
}

bool TrackLaneView::setKeyStopClip(const QUuid& clipID) {
  if (!m_track.findClip(clipID)) return false;
  moveKeyStop(KeyStop{clipID, std::nullopt});
  return true;
}

bool TrackLaneView::setKeyStopNear(double time) {
  std::optional<KeyStop> nearest;
  double distance = std::numeric_limits<double>::infinity();
  for (const KeyStop& stop : keyStops()) {
    if (stop.isJunction()) continue;
    const Clip* clip = m_track.findClip(stop.clipID);
    // Inside a clip is no distance at all.
    const double away = std::max({clip->startTime - time, time - (clip->startTime + clip->duration), 0.0});
    if (away < distance) {
      distance = away;
      nearest = stop;
    }
  }
  if (!nearest) return false;
  moveKeyStop(nearest);
  return true;
}

QString TrackLaneView::keyStopIdentifier() const {
  if (!m_keyStop) return {};
  if (m_keyStop->isJunction()) {
    return QStringLiteral("timeline-transition-") +
           TimelineJunctionInteraction::transitionKey(m_keyStop->clipID, *m_keyStop->toClipID);
  }
  return QStringLiteral("timeline-clip-") + TrackRowModel::idText(m_keyStop->clipID);
}

QString TrackLaneView::keyboardHelp() {
  const auto keys = [](QKeyCombination combination) {
    return QKeySequence(combination).toString(QKeySequence::NativeText);
  };
  return QStringLiteral(
             "Left and Right go from clip to clip and to the joins between them, Up and Down to the tracks above and "
             "below. Space selects the clip or adds the join's transition. %1 and %2 trim the clip's end by a frame, "
             "%3 and %4 its start; with Shift by a second.")
      .arg(keys(QKeyCombination(Qt::Key_Comma)), keys(QKeyCombination(Qt::Key_Period)),
           keys(QKeyCombination(Qt::AltModifier, Qt::Key_Comma)),
           keys(QKeyCombination(Qt::AltModifier, Qt::Key_Period)));
}

void TrackLaneView::validateKeyStop() {
  if (!m_keyStop) return;
  const QList<KeyStop> stops = keyStops();
  if (stops.contains(*m_keyStop)) {
    m_keyStopTime = stopTime(m_track, *m_keyStop);
    return;
  }
  // The clip split keeps its id; a join gone leaves the keyboard on its outgoing clip; a clip gone, on the
  // clip nearest where it was.
  if (m_keyStop->isJunction() && m_track.findClip(m_keyStop->clipID)) {
    moveKeyStop(KeyStop{m_keyStop->clipID, std::nullopt});
    return;
  }
  const double was = m_keyStopTime;
  m_keyStop.reset();
  if (!setKeyStopNear(was) && hasFocus()) announceKeyStop();
}

void TrackLaneView::moveKeyStop(std::optional<KeyStop> stop) {
  const bool moved = stop != m_keyStop;
  m_keyStop = std::move(stop);
  if (m_keyStop) m_keyStopTime = stopTime(m_track, *m_keyStop);
  if (!moved) return;
  if (hasFocus()) {
    scrollKeyStopIntoView();
    announceKeyStop();
  }
  update();
}

void TrackLaneView::announceKeyStop() {
  notifyAccessibility();
  announceTrackLaneFocus(this);
}

void TrackLaneView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  validateKeyStop();
  if (!m_keyStop) {
    // The lane's selected clip, else the clip under the playhead, else the one nearest it.
    for (const KeyStop& stop : keyStops()) {
      if (!stop.isJunction() && m_state.selectedClipIDs().contains(stop.clipID)) {
        m_keyStop = stop;
        break;
      }
    }
    if (m_keyStop) {
      m_keyStopTime = stopTime(m_track, *m_keyStop);
    } else {
      setKeyStopNear(m_state.playheadTime());
    }
  }
  scrollKeyStopIntoView();
  notifyAccessibility();
  // The lane's own focus is told once the focus change is through, after this handler: the current clip told
  // now would be cut off by the lane's name and its key help. Told after it, the clip is what is heard last, as
  // when the arrows move inside the lane.
  QMetaObject::invokeMethod(
      this, [this] { announceTrackLaneFocus(this); }, Qt::QueuedConnection);
  update();
}

void TrackLaneView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  notifyAccessibility();
  update();
}

bool TrackLaneView::claimsKey(const QKeyEvent& event) const {
  if (!m_keyStop) return false;
  if (TrackTrimKeys::forKey(event)) return !m_keyStop->isJunction();
  if (!plainKey(event)) return false;
  switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      return static_cast<bool>(onMoveToAdjacentTrack);
    default:
      return false;
  }
}

void TrackLaneView::keyPressEvent(QKeyEvent* event) {
  assertMainThread();
  validateKeyStop();
  if (!claimsKey(*event)) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  if (const std::optional<TrackTrimKeys::Trim> trim = TrackTrimKeys::forKey(*event)) {
    trimKeyStop(*trim);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const QList<KeyStop> stops = keyStops();
      const qsizetype at = stops.indexOf(*m_keyStop);
      const qsizetype to = std::clamp<qsizetype>(at + (event->key() == Qt::Key_Left ? -1 : 1), 0, stops.size() - 1);
      moveKeyStop(stops.at(to));
      return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // A copy: the move gives the focus away and may rebuild the rows.
      const auto move = onMoveToAdjacentTrack;
      move(event->key() == Qt::Key_Up ? -1 : 1, stopTime(m_track, *m_keyStop));
      return;
    }
    default:
      if (!event->isAutoRepeat()) activateKeyStop();
      return;
  }
}

void TrackLaneView::activateKeyStop() {
  if (!m_keyStop) return;
  if (!m_keyStop->isJunction()) {
    m_state.selectClip(m_keyStop->clipID, false);
    return;
  }
  for (const TimelineTransitionJunction& junction : m_track.transitionJunctions()) {
    if (junction.fromClipID != m_keyStop->clipID || junction.toClipID != *m_keyStop->toClipID) continue;
    // A copy: the activation rebuilds the lane.
    if (const auto activate = onJunctionActivated) activate(junction);
    return;
  }
}

void TrackLaneView::trimKeyStop(const TrackTrimKeys::Trim& trim) {
  if (!m_keyStop || m_keyStop->isJunction()) return;
  const QUuid clipID = m_keyStop->clipID;
  // As the trim handle does: the clip trimmed is the one selected.
  m_state.setSelectedClipIDs({clipID});
  m_state.trimClipByFrames(clipID, trim.edge, TrackTrimKeys::frames(trim, m_state.timeline().settings.frameRate),
                           clipTrimSource(clipID));
}

std::optional<QRectF> TrackLaneView::keyStopRect() const {
  if (!m_keyStop) return std::nullopt;
  const Clip* clip = m_track.findClip(m_keyStop->clipID);
  if (!clip) return std::nullopt;
  if (!m_keyStop->isJunction()) return TrackRowModel::displayRect(*clip, m_track.id, m_state, height());
  for (const TimelineTransitionJunction& junction : m_track.transitionJunctions()) {
    if (junction.fromClipID != m_keyStop->clipID || junction.toClipID != *m_keyStop->toClipID) continue;
    const TransitionJunctions::Button button =
        TransitionJunctions::button(junction, laneX(junction.time), junctionLaneFacts(height()));
    const QRectF mark = button.isSet ? button.visualFrame : TransitionJunctions::pillRect(button);
    return mark.translated(button.hitFrame.topLeft());
  }
  return std::nullopt;
}

void TrackLaneView::scrollKeyStopIntoView() {
  const std::optional<QRectF> rect = keyStopRect();
  if (!rect) return;
  const double width = contentWidth();
  if (rect->left() >= 0 && rect->right() <= width) return;
  TimelineLayoutState& layout = m_state.layout();
  const double pps = std::max(layout.pixelsPerSecond(), 1.0);
  layout.setScrollOffset(std::max(0.0, layout.scrollOffset() + (rect->left() - kScrollMargin) / pps));
}

void TrackLaneView::drawKeyStopRing(QPainter& painter, const QSizeF& size) const {
  if (!hasFocus()) return;
  const std::optional<QRectF> rect = keyStopRect();
  if (!rect) return;
  // Clear of the selection glow, still inside the lane.
  constexpr double kOutset = 3.5;
  const QRectF ring = rect->adjusted(-kOutset, -kOutset, kOutset, kOutset).intersected(QRectF(QPointF(0, 0), size));
  if (ring.isEmpty()) return;
  VornFoundation::paintFocusRing(painter, ring, 5 + kOutset);
}

}  // namespace vorn
