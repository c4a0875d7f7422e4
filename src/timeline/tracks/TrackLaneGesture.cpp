// The lane's one pointer gesture: a click selects, a double-click solos, a drag moves, trims, rolls or
// draws a marquee. While the pointer moves only the timeline state's drag and marquee records change;
// the timeline itself changes once, at the release.

#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "model/ClipFrameGrid.h"
#include "model/EditOperations.h"
#include "model/TransitionHandles.h"
#include "model/TrimRules.h"
#include "platform/MainThread.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace vorn {

namespace {

// A press that moves no farther than this is still a click.
constexpr double kDragStartDistance = 3;
// Trims keep at least this much of the clip.
constexpr double kMinimumTrimmedDuration = 0.1;
// Cut shifts no larger than this, in seconds, count as no roll. commitClipDrag tests for it before
// and after clamping, so such a roll never reaches a timeline commit.
constexpr double kRollEpsilon = 1e-9;

// The pointer leads into the given track's own clip list and holds only while that list is
// unchanged. Null when the track has no such clip.
const Clip* gestureClipIn(const Track& track, const QUuid& clipID) {
  for (const Clip& clip : track.clips) {
    if (clip.id == clipID) return &clip;
  }
  return nullptr;
}

qsizetype gestureTrackIndexOf(const Timeline& timeline, const QUuid& trackID) {
  for (qsizetype i = 0; i < timeline.tracks.size(); ++i) {
    if (timeline.tracks[i].id == trackID) return i;
  }
  return -1;
}

// The lane's track is both the source and the first target of the drag. The target may change
// later, while trackID keeps telling which lane owns the drag.
ClipDragState laneDragState(const QUuid& clipID, const QUuid& trackID, ClipDragKind kind, double currentTime) {
  return ClipDragState{clipID, trackID, trackID, std::move(kind), currentTime, std::nullopt, std::nullopt, {}};
}

// Qt reports the Command key on macOS as ControlModifier, so this one test serves every platform.
bool commandHeld(Qt::KeyboardModifiers modifiers) { return modifiers.testFlag(Qt::ControlModifier); }
bool optionHeld(Qt::KeyboardModifiers modifiers) { return modifiers.testFlag(Qt::AltModifier); }
bool shiftHeld(Qt::KeyboardModifiers modifiers) { return modifiers.testFlag(Qt::ShiftModifier); }

}  // namespace

// The clock counts milliseconds, as isDoubleClick compares its differences with Qt's double-click
// interval. It is called without a check, so it must not be empty.
void TrackLaneView::setClock(Clock clock) { m_clock = std::move(clock); }

int TrackLaneView::trackIndex() const {
  // A track not in the timeline gives 0 instead of -1, so contentTop never receives a negative
  // index.
  return static_cast<int>(std::max<qsizetype>(gestureTrackIndexOf(m_state.timeline(), m_track.id), 0));
}

EditOperations::TrimSource TrackLaneView::clipTrimSource(const QUuid& clipID) const {
  // A clip no longer in the lane leads to the trim source of a null asset.
  const Clip* clip = gestureClipIn(m_track, clipID);
  return EditOperations::trimSourceOf(clip ? m_services.asset(clip->assetID) : nullptr);
}

// ---- Events --------------------------------------------------------------------------------------------------

void TrackLaneView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  assertMainThread();
  const QPointF location = event->position();
  // The press is where the pointer rests now; junction buttons near it show and take part in routing.
  handleLaneHover(location);
  // A set press location is what marks a live left press; without it moves only hover and a
  // release goes to the base class.
  m_pressLocation = location;
  // The event times go in with the positions, and updateClipDrag later asks this tracker whether
  // the pointer is in a state to snap.
  m_pointer.begin(location, static_cast<qint64>(event->timestamp()));
  // The translation is zero, so with no drag running this stays under the start distance and a
  // press alone changes nothing.
  handleClipDragChanged({location, location, {}, QGuiApplication::queryKeyboardModifiers()});
  event->accept();
}

void TrackLaneView::mouseMoveEvent(QMouseEvent* event) {
  handleLaneHover(event->position());
  if (m_pressLocation && event->buttons().testFlag(Qt::LeftButton)) {
    const QPointF location = event->position();
    m_pointer.move(location, static_cast<qint64>(event->timestamp()));
    // The translation is the whole way from the press, not the step since the last move. Each
    // update therefore starts again from the original times, and clamping or snapping in one move
    // does not add up in the next.
    handleClipDragChanged(
        {*m_pressLocation, location, location - *m_pressLocation, QGuiApplication::queryKeyboardModifiers()});
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void TrackLaneView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressLocation) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const QPointF start = *m_pressLocation;
  const QPointF location = event->position();
  // The start was copied out above because this clears it. From here on the gesture counts as
  // released.
  m_pressLocation.reset();
  handleClipDragEnded({start, location, location - start, QGuiApplication::queryKeyboardModifiers()});
  event->accept();
}

bool TrackLaneView::event(QEvent* event) {
  switch (event->type()) {
    // A grab can end without a release (a popup, a window change); the drag ends with it, uncommitted.
    case QEvent::UngrabMouse:
    case QEvent::FocusOut:
    case QEvent::Hide:
      // The switch then breaks, so the widget's own handling of the event still follows.
      cancelClipGesture();
      break;
    // The lane's keys go to it before the window's shortcuts for them (the arrows step the playhead elsewhere).
    case QEvent::ShortcutOverride:
      // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press, which
      // keyPressEvent then handles, instead of firing a shortcut.
      if (hasFocus() && claimsKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void TrackLaneView::cancelClipGesture() {
  // The drag record is shared by all lanes through the timeline state, so a lane may clear it only
  // if the drag began on its own track.
  const bool ownsDrag = m_state.dragState() && m_state.dragState()->trackID == m_track.id;
  // After a normal release none of these hold, so the ungrab that follows it returns here and
  // leaves the shared state alone.
  if (!m_pressLocation && !m_dragStarted && !ownsDrag && !m_ownsMarquee) return;
  m_pressLocation.reset();
  // Nothing has been committed yet, so dropping the record is all it takes to undo the drag. The
  // snap line and the bypass belong to the same drag and go with it.
  if (ownsDrag) {
    m_state.setDragState(std::nullopt);
    m_state.updateSnapIndicator(std::nullopt);
    m_state.setSnapBypassed(false);
  }
  // The flag does for the marquee what trackID does for a drag: another lane's marquee is left
  // standing.
  if (m_ownsMarquee) m_state.setMarqueeState(std::nullopt);
  m_ownsMarquee = false;
  m_dragStarted = false;
}

// ---- Change ----------------------------------------------------------------------------------------------------

void TrackLaneView::handleClipDragChanged(const DragValue& value) {
  assertMainThread();
  if (m_track.isLocked) return;
  // Measured across both axes: a move of (2, 2) is about 2.83 and still a click, while (3, 1) is
  // about 3.16 and starts a drag.
  const double distance = std::hypot(value.translation.x(), value.translation.y());
  const TimelineLayoutState& layout = m_state.layout();

  // A running marquee takes every further move, ahead of any drag handling.
  if (const auto& marquee = m_state.marqueeState()) {
    MarqueeSelection changed = *marquee;
    changed.currentTime = value.location.x() / layout.pixelsPerSecond() + layout.scrollOffset();
    // The pointer's y is local to this lane; adding the lane's top puts it in the content's
    // coordinates, so the marquee can reach other lanes. With the lane at 120, a pointer 30 above
    // it gives 90.
    changed.currentContentY = m_state.contentTop(trackIndex()) + value.location.y();
    m_state.setMarqueeState(std::move(changed));
    m_state.applyMarqueeSelection();
    return;
  }

  // What the drag does is decided once, on the first move beyond the start distance, and from the
  // point of the press instead of the pointer's present place.
  if (!m_state.dragState() && !m_dragStarted) {
    if (distance <= kDragStartDistance) return;
    // Set before the routing, so a start that finds no clip is not tried again on each later move;
    // updateClipDrag then returns for want of a drag record.
    m_dragStarted = true;
    const auto routing =
        TimelineJunctionInteraction::routing(value.startLocation, junctionHitTargets(), m_state.selectedClipIDs());
    // Junction targets are asked before the clips' own edges. With Option held they roll the cut,
    // otherwise they trim the routed edge, and whatever is left goes to the hit test in
    // beginClipDrag.
    if (routing && routing->trimClipID && optionHeld(value.modifiers)) {
      beginRoll(*routing);
    } else if (routing && routing->trimClipID && routing->trimEdge) {
      beginTrim(*routing->trimClipID, *routing->trimEdge);
    } else {
      beginClipDrag(value);
    }
    // beginClipDrag may have started a marquee and already applied it, and then there is no clip
    // drag to update.
    if (m_state.marqueeState()) return;
  }
  updateClipDrag(value);
}

void TrackLaneView::beginClipDrag(const DragValue& value) {
  const TimelineLayoutState& layout = m_state.layout();
  const ClipHitResult hit = m_state.hitTest(m_track, value.startLocation.x());
  switch (hit.zone) {
    case ClipHitResult::Zone::none: {
      const double top = m_state.contentTop(trackIndex());
      MarqueeSelection marquee;
      marquee.startTime = value.startLocation.x() / layout.pixelsPerSecond() + layout.scrollOffset();
      marquee.currentTime = value.location.x() / layout.pixelsPerSecond() + layout.scrollOffset();
      marquee.startContentY = top + value.startLocation.y();
      marquee.currentContentY = top + value.location.y();
      // With Command held the existing selection becomes the marquee's baseline; otherwise the
      // baseline stays empty.
      if (commandHeld(value.modifiers)) marquee.baseline = m_state.selectedClipIDs();
      m_ownsMarquee = true;
      m_state.setMarqueeState(std::move(marquee));
      m_state.applyMarqueeSelection();
      return;
    }
    case ClipHitResult::Zone::leftEdge:
      beginTrim(hit.clipID, ClipTrimEdge::left);
      return;
    case ClipHitResult::Zone::rightEdge:
      beginTrim(hit.clipID, ClipTrimEdge::right);
      return;
    case ClipHitResult::Zone::body:
      break;
  }
  const Clip* clip = gestureClipIn(m_track, hit.clipID);
  if (!clip) return;
  // Dragging a clip that is already selected keeps the whole selection, so the others come along
  // as peers. An unselected clip becomes the selection alone.
  if (!m_state.selectedClipIDs().contains(clip->id)) m_state.setSelectedClipIDs({clip->id});
  ClipDragState drag = laneDragState(clip->id, m_track.id,
                                     ClipDragKind{ClipDragKind::Move{clip->startTime, m_track.id}}, clip->startTime);
  const QSet<QUuid>& selected = m_state.selectedClipIDs();
  // Peers are collected from all tracks, each with its track and its start before the drag. The
  // dragged clip itself is left out, as the record already names it.
  for (const Track& track : m_state.timeline().tracks) {
    for (const Clip& other : track.clips) {
      if (other.id != clip->id && selected.contains(other.id)) {
        drag.peers.push_back({other.id, track.id, other.startTime});
      }
    }
  }
  m_state.setDragState(std::move(drag));
}

void TrackLaneView::beginTrim(const QUuid& clipID, ClipTrimEdge edge) {
  const Clip* clip = gestureClipIn(m_track, clipID);
  if (!clip) return;
  m_state.setSelectedClipIDs({clip->id});
  // currentTime follows the edge being trimmed: for a clip at 10 s lasting 4 s, a left trim begins
  // at 10 and a right trim at 14.
  if (edge == ClipTrimEdge::left) {
    m_state.setDragState(laneDragState(
        clip->id, m_track.id, ClipDragKind{ClipDragKind::TrimLeft{clip->startTime, clip->duration}}, clip->startTime));
  } else {
    m_state.setDragState(laneDragState(clip->id, m_track.id,
                                       ClipDragKind{ClipDragKind::TrimRight{clip->startTime, clip->duration}},
                                       clip->startTime + clip->duration));
  }
}

void TrackLaneView::beginRoll(const TimelineJunctionInteraction::Routing& routing) {
  const Clip* from = gestureClipIn(m_track, routing.fromClipID);
  if (!from) return;
  m_state.setSelectedClipIDs({routing.fromClipID, routing.toClipID});
  // The cut is the outgoing clip's end: a start of 2 s and a duration of 3 s put it at 5 s.
  const double cut = from->startTime + from->duration;
  m_state.setDragState(laneDragState(from->id, m_track.id,
                                     ClipDragKind{ClipDragKind::Roll{routing.fromClipID, routing.toClipID, cut}}, cut));
}

QSet<QUuid> TrackLaneView::snapCandidateTrackIDs(const ClipDragState& drag) const {
  const TrackList& tracks = m_state.timeline().tracks;
  const qsizetype index = gestureTrackIndexOf(m_state.timeline(), drag.targetTrackID);
  // With the target not in the timeline there are no neighbours to look up, so the set holds its
  // id alone.
  if (index < 0) return {drag.targetTrackID};
  // Snapping looks only at the target track and the ones directly above and below it; the first
  // and last tracks have one neighbour less.
  QSet<QUuid> ids{drag.targetTrackID};
  if (index > 0) ids.insert(tracks[index - 1].id);
  if (index + 1 < tracks.size()) ids.insert(tracks[index + 1].id);
  return ids;
}

// These clips are kept out of the snap search, so that a moving group does not snap to its own
// edges.
QSet<QUuid> TrackLaneView::draggedClipIDs(const ClipDragState& drag) {
  QSet<QUuid> ids{drag.clipID};
  for (const ClipPeer& peer : drag.peers) ids.insert(peer.clipID);
  return ids;
}

void TrackLaneView::updateClipDrag(const DragValue& value) {
  // A drag that began on another lane's track is not this lane's to update.
  if (!m_state.dragState() || m_state.dragState()->trackID != m_track.id) return;
  // Only a clip moved alone can change tracks here; a move with peers, or one during a track
  // reorder, keeps its target.
  if (onRetargetClipMove && std::holds_alternative<ClipDragKind::Move>(m_state.dragState()->kind.value) &&
      m_state.dragState()->peers.empty() && !m_state.trackReorderState()) {
    onRetargetClipMove(m_state.contentTop(trackIndex()) + value.location.y());
    // The callback may have ended the drag, so the record is checked again before it is read.
    if (!m_state.dragState()) return;
  }
  // Copied only now, so that changes the callback made to the record survive when the copy is
  // written back at the end.
  ClipDragState drag = *m_state.dragState();
  // Pixels to seconds: 100 pixels at 50 pixels per second move the clip by 2 s.
  const double dt = value.translation.x() / m_state.layout().pixelsPerSecond();
  // A fast drag skips the snap search in every branch below, but the limits still apply.
  const bool fast = !m_pointer.snaps();
  // Refreshed on each move and ahead of the snapTime calls below, so Command can be pressed or let
  // go in the middle of a drag.
  m_state.setSnapBypassed(commandHeld(value.modifiers));
  const std::optional<QSet<QUuid>> candidates = snapCandidateTrackIDs(drag);
  const QSet<QUuid> excluded = draggedClipIDs(drag);
  std::optional<double> indicator;
  std::optional<QUuid> snapTrack;
  // Stores the snap line and its track as a side effect and returns only the time. The move branch
  // does without it because it has two results to choose from.
  const auto snapped = [&](double time, const QSet<QUuid>& excluding) {
    const TimelineState::SnapResult result = m_state.snapTime(time, excluding, candidates);
    indicator = result.indicator;
    snapTrack = result.trackID;
    return result.time;
  };

  if (const auto* move = std::get_if<ClipDragKind::Move>(&drag.kind.value)) {
    // A clip cannot start before the timeline's zero.
    double start = std::max(0.0, move->originalStartTime + dt);
    const Clip* clip = gestureClipIn(m_track, drag.clipID);
    const double duration = clip ? clip->duration : 0;
    if (!fast) {
      const TimelineState::SnapResult a = m_state.snapTime(start, excluded, candidates);
      const TimelineState::SnapResult b = m_state.snapTime(start + duration, excluded, candidates);
      // The start edge wins whenever it snaps.
      if (a.indicator) {
        start = a.time;
        indicator = a.indicator;
        snapTrack = a.trackID;
      } else if (b.indicator) {
        // The end snapped, so the start is worked back from it: for a 3 s clip at 4.9 s whose end
        // at 7.9 snaps to 8, the start becomes 5.
        start = b.time - duration;
        indicator = b.indicator;
        snapTrack = b.trackID;
      }
    }
    // Holds as the result if the target track cannot be found; otherwise the free start below
    // replaces it.
    drag.currentTime = start;
    if (const std::optional<Track> target = m_state.track(drag.targetTrackID)) {
      const double free = EditOperations::nearestFreeStart(drag.clipID, *target, start, duration);
      // The snap line was found for the snapped start, and the free start may differ from it, so
      // both go to validateSnap before the line is stored.
      m_state.validateSnap(indicator, snapTrack, start, free);
      drag.currentTime = free;
    }
  } else if (const auto* trim = std::get_if<ClipDragKind::TrimLeft>(&drag.kind.value)) {
    double lo = EditOperations::neighborBounds(drag.clipID, m_track).lower;
    const Clip* clip = gestureClipIn(m_track, drag.clipID);
    const EditOperations::TrimSource source = clipTrimSource(drag.clipID);
    // Media has a first instant; a still may be stretched as far as its neighbour.
    if (clip && (source.length || source.timed)) {
      // The left edge cannot go back past the source's beginning: a clip at 10 s that starts 2 s
      // into its source stops at 8 s.
      lo = std::max(lo, trim->originalStartTime - clip->sourceStartTime);
    }
    // For a clip at 10 s lasting 4 s the left edge stops at 13.9 s.
    const double hi = trim->originalStartTime + trim->originalDuration - kMinimumTrimmedDuration;
    const double desired = trim->originalStartTime + dt;
    if (fast) {
      drag.currentTime = std::min(hi, std::max(lo, desired));
    } else {
      // Only the trimmed clip is excluded, so the edges of all other clips on the candidate tracks
      // can still attract it.
      const double time = snapped(desired, {drag.clipID});
      const double bounded = std::max(lo, std::min(hi, time));
      m_state.validateSnap(indicator, snapTrack, time, bounded);
      drag.currentTime = bounded;
    }
  } else if (const auto* trimRight = std::get_if<ClipDragKind::TrimRight>(&drag.kind.value)) {
    double hi = EditOperations::neighborBounds(drag.clipID, m_track).upper;
    const Clip* clip = gestureClipIn(m_track, drag.clipID);
    if (clip) {
      if (const std::optional<double> media = m_services.assetDuration(clip->assetID)) {
        // The right edge cannot pass the end of the media: a clip at 10 s, 2 s into an 8 s source,
        // ends at 16 s at most. An asset without a known duration leaves the neighbour as the only
        // limit.
        hi = std::min(hi, trimRight->originalStartTime + std::max(*media - clip->sourceStartTime, 0.0));
      }
    }
    const double lo = trimRight->originalStartTime + kMinimumTrimmedDuration;
    const double desired = trimRight->originalStartTime + trimRight->originalDuration + dt;
    if (fast) {
      drag.currentTime = std::min(hi, std::max(lo, desired));
    } else {
      const double time = snapped(desired, {drag.clipID});
      const double bounded = std::min(hi, std::max(lo, time));
      m_state.validateSnap(indicator, snapTrack, time, bounded);
      drag.currentTime = bounded;
    }
  } else if (const auto* roll = std::get_if<ClipDragKind::Roll>(&drag.kind.value)) {
    const auto range =
        EditOperations::rollRange(roll->fromClipID, roll->toClipID, m_track,
                                  [this](const QUuid& assetID) { return m_services.assetDuration(assetID); });
    // Without a range both limits equal the original cut, so the cut stays where it is.
    const double minCut = roll->originalCutTime + (range ? range->minOffset : 0);
    const double maxCut = roll->originalCutTime + (range ? range->maxOffset : 0);
    const double desired = roll->originalCutTime + dt;
    if (fast) {
      drag.currentTime = std::min(maxCut, std::max(minCut, desired));
    } else {
      // Both clips are excluded, since the edges they share at the cut would otherwise draw it
      // back to where it began.
      const double time = snapped(desired, {roll->fromClipID, roll->toClipID});
      const double bounded = std::min(maxCut, std::max(minCut, time));
      m_state.validateSnap(indicator, snapTrack, time, bounded);
      drag.currentTime = bounded;
    }
  }
  // After a fast move both are empty, which takes away a line left by an earlier, slower one.
  drag.snapIndicator = indicator;
  drag.snapTargetTrackID = snapTrack;
  m_state.setDragState(drag);
  m_state.updateSnapIndicator(drag.snapIndicator);
}

// ---- End -------------------------------------------------------------------------------------------------------

void TrackLaneView::handleClipDragEnded(const DragValue& value) {
  assertMainThread();
  // A track locked while the drag was under way drops the drag without committing it.
  if (m_track.isLocked) {
    m_dragStarted = false;
    m_ownsMarquee = false;
    m_state.setDragState(std::nullopt);
    return;
  }
  // The moves have already applied the marquee's selection, so the release only takes the marquee
  // away.
  if (m_state.marqueeState()) {
    m_state.setMarqueeState(std::nullopt);
    m_ownsMarquee = false;
    m_dragStarted = false;
    return;
  }
  // A copy, so the commit can go on reading it whatever happens to the state's own record.
  const std::optional<ClipDragState> drag = m_state.dragState();
  // No drag of this lane's exists, typically because the pointer stayed within the start distance,
  // so the release counts as a click.
  if (!drag || drag->trackID != m_track.id) {
    handleClipClick(value);
  } else {
    commitClipDrag(*drag);
  }
  finishClipDrag();
}

// Clears the record after the commit has used it, so this has to come last in the release.
void TrackLaneView::finishClipDrag() {
  m_state.setDragState(std::nullopt);
  m_state.setSnapBypassed(false);
  m_dragStarted = false;
}

std::optional<TimelineTransitionJunction> TrackLaneView::junction(const QPointF& point) const {
  // Where targets overlap, the first in the list wins.
  for (const TimelineJunctionInteraction::JunctionHit& hit : junctionHitTargets()) {
    if (TimelineJunctionInteraction::containsPoint(hit.frame, point)) return hit.junction;
  }
  return std::nullopt;
}

bool TrackLaneView::isDoubleClick(const QUuid& clipID) const {
  if (!m_lastClipClick || m_lastClipClick->clipID != clipID) return false;
  // With an interval of 400 ms, clicks at 1000 and 1350 ms are 350 ms apart and make a
  // double-click.
  return m_clock() - m_lastClipClick->atMs <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void TrackLaneView::handleClipClick(const DragValue& value) {
  // Junction targets are tested before the clips, so a click on one activates it and leaves the
  // selection as it was.
  if (const auto hit = junction(value.location)) {
    if (onJunctionActivated) onJunctionActivated(*hit);
    return;
  }
  const ClipHitResult hit = m_state.hitTest(m_track, value.location.x());
  const bool command = commandHeld(value.modifiers);
  const bool shift = shiftHeld(value.modifiers);
  if (hit.zone == ClipHitResult::Zone::none) {
    // Forgotten here, so that a click on a clip, one on empty space and another on the clip do not
    // pass for a double-click.
    m_lastClipClick.reset();
    if (!command && !shift) m_state.clearSelection();
    return;
  }
  // Shift alone selects a range; with Command held as well, the click is handled as a Command
  // click below.
  if (shift && !command) {
    m_state.selectClipRange(hit.clipID);
    m_lastClipClick.reset();
    return;
  }
  m_state.selectClip(hit.clipID, command);
  if (command) {
    m_lastClipClick.reset();
  } else if (isDoubleClick(hit.clipID)) {
    // Forgotten once used, so a quick third click begins a new pair instead of soloing again.
    m_lastClipClick.reset();
    m_services.soloClipInProgramMonitor(hit.clipID);
  } else {
    m_lastClipClick = LastClipClick{hit.clipID, m_clock()};
  }
}

// ---- Commit ----------------------------------------------------------------------------------------------------

void TrackLaneView::commitClipDrag(const ClipDragState& drag) {
  if (const auto* move = std::get_if<ClipDragKind::Move>(&drag.kind.value)) {
    m_state.moveClip(drag.clipID, drag.targetTrackID, move->originalStartTime, drag.currentTime);
  } else if (std::holds_alternative<ClipDragKind::TrimLeft>(drag.kind.value)) {
    m_state.trimClip(drag.clipID, ClipTrimEdge::left, drag.currentTime, clipTrimSource(drag.clipID));
  } else if (std::holds_alternative<ClipDragKind::TrimRight>(drag.kind.value)) {
    m_state.trimClip(drag.clipID, ClipTrimEdge::right, drag.currentTime, clipTrimSource(drag.clipID));
  } else if (const auto* roll = std::get_if<ClipDragKind::Roll>(&drag.kind.value)) {
    double delta = drag.currentTime - roll->originalCutTime;
    if (std::abs(delta) <= kRollEpsilon) return;
    // The roll is worked out on a copy and committed once, so each early return below leaves the
    // real timeline as it was.
    Timeline timeline = m_state.timeline();
    const qsizetype index = gestureTrackIndexOf(timeline, drag.trackID);
    if (index < 0) return;
    Track& track = timeline.tracks[index];
    // The range is computed again from the timeline as it stands at the release, and the shift is
    // held to it, instead of relying on the limits of the last move.
    const auto range = EditOperations::rollRange(roll->fromClipID, roll->toClipID, track, [this](const QUuid& assetID) {
      return m_services.assetDuration(assetID);
    });
    if (!range) return;
    delta = std::min(std::max(delta, range->minOffset), range->maxOffset);
    if (std::abs(delta) <= kRollEpsilon) return;
    Clip* from = nullptr;
    Clip* to = nullptr;
    // The pointers lead into the copied track's clip list, which must not grow or shrink until the
    // edits below are done.
    for (Clip& clip : track.clips) {
      if (!from && clip.id == roll->fromClipID) from = &clip;
      if (!to && clip.id == roll->toClipID) to = &clip;
    }
    if (!from || !to) return;
    // Source seconds used per timeline second: 8 s of source over 4 s gives 2, so a roll of 0.5 s
    // takes 1 s more of the source. Both rates are taken before the durations change, and the
    // floors prevent a division by zero.
    const double fromRate = std::max(from->sourceDuration / std::max(from->duration, 1e-4), 1e-4);
    const double toRate = std::max(to->sourceDuration / std::max(to->duration, 1e-4), 1e-4);
    // The second clip's end stays put. With a roll of 0.5 s, clips at 10 s for 4 s and at 14 s for
    // 3 s become 4.5 s long and 2.5 s long from 14.5 s, still ending at 17 s.
    from->duration += delta;
    from->sourceDuration += delta * fromRate;
    to->startTime += delta;
    to->duration -= delta;
    to->sourceStartTime += delta * toRate;
    to->sourceDuration -= delta * toRate;
    // Runs after both clips have their new lengths, so the transitions are reconciled with the
    // rolled cut.
    track = EditOperations::reconcileTransitions(track);
    m_state.commitTimeline(std::move(timeline));
  }
}

Timeline TrackLaneView::timelineApplyingLeftTrim(const Timeline& timeline, const ClipDragState& drag,
                                                 const EditOperations::TrimSource& source) {
  // A track the timeline does not have gives the timeline back unchanged. The result is returned
  // and never committed here.
  if (gestureTrackIndexOf(timeline, drag.trackID) < 0) return timeline;
  return TimelineState::trimmingClip(timeline, drag.clipID, ClipTrimEdge::left, drag.currentTime, source);
}

Timeline TrackLaneView::timelineApplyingRightTrim(const Timeline& timeline, const ClipDragState& drag,
                                                  const EditOperations::TrimSource& source, double newDuration) {
  const qsizetype trackIndex = gestureTrackIndexOf(timeline, drag.trackID);
  if (trackIndex < 0) return timeline;
  const Clip* found = gestureClipIn(timeline.tracks[trackIndex], drag.clipID);
  if (!found) return timeline;
  // The trim takes the edge as a time, so the duration is added to the clip's start: 10 s and a
  // new duration of 3 s give 13 s. The drag's currentTime plays no part here, unlike in the left
  // trim.
  return TimelineState::trimmingClip(timeline, drag.clipID, ClipTrimEdge::right, found->startTime + newDuration,
                                     source);
}

}  // namespace vorn
