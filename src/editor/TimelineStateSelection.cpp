// Selection, repairs after edits and wholesale replacements, track reordering and drop-preview lanes.
#include "editor/TimelineState.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {

// Keeps the selection, the range anchor and the records of edits in progress in step with
// m_timeline. Selecting clips clears the selected track, and the range commands measure from the
// anchor that earlier selections left. After edits, the prune methods compare the stored ids with
// one lazily built index and clear what no longer exists; validateEditingTransition tests more
// strictly, for a join that still carries its transition. Reordering changes a copy of the
// timeline and hands it to commitTimeline. The drop-preview lanes are computed from the same lane
// heights and change nothing.
void TimelineState::notifySelectionChanged() {
  if (onSelectionChanged) onSelectionChanged(m_selectedClipIDs, m_selectedTrackID);
}

// With extending, the clip is toggled: an unselected one is added and becomes the anchor, a
// selected one is taken out. Without it, the clip replaces the whole selection. An id that is not
// on the timeline leaves everything as it was, the selected track included.
void TimelineState::selectClip(const QUuid& id, bool extending) {
  assertMainThread();
  if (!findClip(id)) {
    qCInfo(logEditor) << "Timeline clip selection ignored because clip was missing";
    return;
  }
  setSelectedTrackID(std::nullopt);
  if (!extending) {
    setSelectedClipIDs({id});
    setSelectionAnchorClipID(id);
    return;
  }
  QSet<QUuid> ids = m_selectedClipIDs;
  if (!ids.contains(id)) {
    ids.insert(id);
    setSelectedClipIDs(std::move(ids));
    setSelectionAnchorClipID(id);
    return;
  }
  ids.remove(id);
  setSelectedClipIDs(ids);
  // Taking out the anchor clip moves the anchor to a clip that is still selected, so that a later
  // range has somewhere to start. QSet has no defined order, so which clip that is stays
  // arbitrary; taking out the last one leaves no anchor.
  if (m_selectionAnchorClipID == id) {
    setSelectionAnchorClipID(ids.isEmpty() ? std::nullopt : std::optional<QUuid>(*ids.begin()));
  }
}

// Replaces the selection with the clips between anchor and target. The anchor stays where it is on
// success, so repeated calls with other targets grow or shrink the range from the same clip.
void TimelineState::selectClipRange(const QUuid& targetID) {
  assertMainThread();
  const std::optional<FoundClip> target = findClip(targetID);
  if (!target) {
    qCInfo(logEditor) << "Timeline clip range selection ignored because target clip was missing";
    return;
  }
  setSelectedTrackID(std::nullopt);
  const std::optional<FoundClip> anchor =
      m_selectionAnchorClipID ? findClip(*m_selectionAnchorClipID) : std::optional<FoundClip>();
  const std::optional<Track> rangeTrack = anchor ? track(anchor->trackID) : std::nullopt;
  // A range exists only within one track. Without an anchor, or with one that is gone or on
  // another track, the target is selected alone and becomes the anchor for the next call.
  if (!anchor || anchor->trackID != target->trackID || !rangeTrack) {
    setSelectedClipIDs({targetID});
    setSelectionAnchorClipID(targetID);
    return;
  }
  // The target may lie before the anchor, so the bounds are sorted. Only start times count: with
  // the anchor at 6 and the target at 2, clips starting from 2 to 6 are taken, but one that starts
  // at 1 and lasts 3 is not, although it reaches into the range.
  const double lo = std::min(anchor->clip.startTime, target->clip.startTime);
  const double hi = std::max(anchor->clip.startTime, target->clip.startTime);
  QSet<QUuid> ids;
  for (const Clip& clip : rangeTrack->clips) {
    if (clip.startTime >= lo && clip.startTime <= hi) ids.insert(clip.id);
  }
  setSelectedClipIDs(std::move(ids));
}

void TimelineState::selectTrack(const QUuid& id) {
  assertMainThread();
  if (!track(id)) {
    qCInfo(logEditor) << "Timeline track selection ignored because track was missing";
    return;
  }
  setSelectedTrackID(id);
}

void TimelineState::clearSelection() {
  assertMainThread();
  setSelectedClipIDs({});
  setSelectionAnchorClipID(std::nullopt);
  setSelectedTrackID(std::nullopt);
}

// Rebuilds the selection from the marquee's baseline on each call instead of adding to the current
// one, so clips drop out again when the rectangle shrinks away from them.
void TimelineState::applyMarqueeSelection() {
  assertMainThread();
  if (!m_marqueeState) return;
  setSelectedTrackID(std::nullopt);
  const MarqueeSelection& marquee = *m_marqueeState;
  QSet<QUuid> ids = marquee.baseline;
  // The drag may run upwards or to the left of its start, so both axes are sorted before
  // comparing.
  const double y0 = std::min(marquee.startContentY, marquee.currentContentY);
  const double y1 = std::max(marquee.startContentY, marquee.currentContentY);
  const double t0 = std::min(marquee.startTime, marquee.currentTime);
  const double t1 = std::max(marquee.startTime, marquee.currentTime);
  double top = 0;
  for (const Track& t : m_timeline.tracks) {
    const double bottom = top + laneHeight(t);
    // Both tests are strict, so touching an edge is no overlap. With lanes 60 high, a marquee from
    // 60 to 100 misses the first lane (60 < 60 fails) and hits the second.
    if (y0 < bottom && top < y1) {
      for (const Clip& clip : t.clips) {
        // The same strict test in time: a clip from 2 to 5 is hit by a marquee from 4 to 8, since
        // 4 < 5 and 2 < 8, but not by one from 5 to 8.
        if (t0 < clip.startTime + clip.duration && clip.startTime < t1) ids.insert(clip.id);
      }
    }
    top = bottom;
  }
  setSelectedClipIDs(std::move(ids));
}

// Hands back a copy of the selected track only if it still exists and is unlocked; no selection, a
// missing track and a locked one all give nullopt, and the log tells the last two apart.
std::optional<Track> TimelineState::removableSelectedTrack() const {
  if (!m_selectedTrackID) return std::nullopt;
  std::optional<Track> selected = track(*m_selectedTrackID);
  if (!selected) {
    qCInfo(logEditor) << "Timeline track removal ignored because selected track was missing";
    return std::nullopt;
  }
  if (selected->isLocked) {
    qCInfo(logEditor) << "Timeline track removal blocked because selected track is locked";
    return std::nullopt;
  }
  return selected;
}

// The id is not looked up here, so the caller has to pass a clip that is on the timeline.
void TimelineState::selectOnly(const QUuid& clipID) {
  assertMainThread();
  setSelectedTrackID(std::nullopt);
  setSelectedClipIDs({clipID});
}

// A long timeline holds tens of thousands of clips, and after most commits nothing is selected or being edited:
// the sets are made the first time they are asked, once for all the checks of one repair.
class TimelineState::TimelineIds {
 public:
  explicit TimelineIds(const Timeline& timeline) : m_timeline(timeline) {}
  const QSet<QUuid>& clips() {
    gather();
    return m_clips;
  }
  bool hasClip(const QUuid& id) { return clips().contains(id); }
  bool hasTrack(const QUuid& id) {
    gather();
    return m_tracks.contains(id);
  }

 private:
  void gather() {
    if (m_gathered) return;
    m_gathered = true;
    // Counting first lets the clip set be allocated once instead of rehashing as it grows.
    qsizetype clipCount = 0;
    for (const Track& t : m_timeline.tracks) clipCount += t.clips.size();
    m_clips.reserve(clipCount);
    for (const Track& t : m_timeline.tracks) {
      m_tracks.insert(t.id);
      for (const Clip& clip : t.clips) m_clips.insert(clip.id);
    }
  }

  // Held by reference while the sets are filled only once, so an instance must not outlive the
  // timeline or be kept across a change to it: it would go on answering with the old ids.
  const Timeline& m_timeline;
  bool m_gathered = false;
  QSet<QUuid> m_tracks;
  QSet<QUuid> m_clips;
};

void TimelineState::pruneStaleSelection() {
  assertMainThread();
  TimelineIds ids(m_timeline);
  // Starts from the selected ids and subtracts the known ones, so what is left is stale: {A, B}
  // selected on a timeline holding {B, C} leaves A stale and B remaining. The emptiness test comes
  // first so that the index is not built when no clip is selected.
  QSet<QUuid> stale = m_selectedClipIDs;
  if (!stale.isEmpty()) stale.subtract(ids.clips());
  if (!stale.isEmpty()) {
    QSet<QUuid> remaining = m_selectedClipIDs;
    remaining.subtract(stale);
    setSelectedClipIDs(remaining);
    qCInfo(logEditor, "Timeline selection pruned stale clips count=%lld remaining=%lld",
           static_cast<long long>(stale.size()), static_cast<long long>(remaining.size()));
  }
  if (m_selectedTrackID && !ids.hasTrack(*m_selectedTrackID)) {
    setSelectedTrackID(std::nullopt);
    qCInfo(logEditor) << "Timeline selected track cleared because track was missing";
  }
  // Checked apart from the selected clips because the anchor need not be among them: selectOnly
  // changes the selection without moving it.
  if (m_selectionAnchorClipID && !ids.hasClip(*m_selectionAnchorClipID)) {
    setSelectionAnchorClipID(std::nullopt);
    qCInfo(logEditor) << "Timeline selection anchor cleared because clip was missing";
  }
  // Passing the same index on means the timeline is walked at most once for the whole repair.
  pruneStaleEditingRecords(ids);
}

// The editing records that name a track or clip an edit removed; run after every accepted commit and
// as the tail of the selection repair.
void TimelineState::pruneStaleEditingRecords() {
  TimelineIds ids(m_timeline);
  pruneStaleEditingRecords(ids);
}

void TimelineState::pruneStaleEditingRecords(TimelineIds& ids) {
  // Asks only whether the track and both clips exist somewhere. Whether the clips still meet and
  // carry a transition is for validateEditingTransition.
  if (m_editingTransition &&
      (!ids.hasTrack(m_editingTransition->trackID) || !ids.hasClip(m_editingTransition->fromClipID) ||
       !ids.hasClip(m_editingTransition->toClipID))) {
    setEditingTransition(std::nullopt);
    qCInfo(logEditor) << "Timeline transition editor cleared because target was missing";
  }
  if (m_editingTrackNameID && !ids.hasTrack(*m_editingTrackNameID)) {
    setEditingTrackNameID(std::nullopt);
    qCInfo(logEditor) << "Timeline track rename target cleared because track was missing";
  }
  if (m_trackReorderState && !ids.hasTrack(m_trackReorderState->sourceID)) {
    setTrackReorderState(std::nullopt);
    qCInfo(logEditor) << "Timeline track reorder cleared because source track was missing";
  }
  if (m_dropPreview) {
    // A null pointer means the target is not an existing track, as with a lane yet to be created,
    // so there is no id that could go stale.
    const QUuid* target = m_dropPreview->target.existingTrackID();
    if (target && !ids.hasTrack(*target)) {
      setDropPreview(std::nullopt);
      qCInfo(logEditor) << "Timeline drop preview cleared because target track was missing";
    }
  }
  if (m_dragState) {
    const ClipDragState& drag = *m_dragState;
    bool stale = !ids.hasTrack(drag.trackID) || !ids.hasTrack(drag.targetTrackID) || !ids.hasClip(drag.clipID);
    // One lost peer is enough to end the drag for all the clips moving with it. The reference into
    // m_dragState is last used in this loop, before the state is reset.
    for (const ClipPeer& peer : drag.peers) {
      stale = stale || !ids.hasTrack(peer.trackID) || !ids.hasClip(peer.clipID);
    }
    if (stale) {
      setDragState(std::nullopt);
      qCInfo(logEditor) << "Timeline drag state cleared because target was missing";
    }
  }
}

void TimelineState::validateEditingTransition() {
  assertMainThread();
  if (!m_editingTransition) return;
  const std::optional<Track> owner = track(m_editingTransition->trackID);
  if (!owner) {
    setEditingTransition(std::nullopt);
    qCInfo(logEditor) << "Timeline transition inspector cleared because the owning track was removed";
    return;
  }
  // Both clips can survive an edit and yet stop being neighbours or lose their transition. The
  // record is kept only if a junction on its track joins the same two clips in the same order and
  // has a transition.
  for (const TimelineTransitionJunction& junction : owner->transitionJunctions()) {
    if (junction.fromClipID == m_editingTransition->fromClipID && junction.toClipID == m_editingTransition->toClipID &&
        junction.transition) {
      return;
    }
  }
  setEditingTransition(std::nullopt);
  qCInfo(logEditor) << "Timeline transition inspector cleared because the selected edit point is no longer valid";
}

// ---- Track reordering ------------------------------------------------------------------------------

bool TimelineState::beginTrackReorder(const QUuid& trackID, qsizetype insertionIndex) {
  assertMainThread();
  const std::optional<Track> source = track(trackID);
  if (!source) {
    qCInfo(logEditor) << "Timeline track reorder start ignored because source track was missing";
    return false;
  }
  if (source->isLocked) {
    qCInfo(logEditor) << "Timeline track reorder start blocked because source track is locked";
    return false;
  }
  setTrackReorderState(TrackReorderState{trackID, insertionIndex});
  return true;
}

// Turns a height into a gap between lanes, 0 being above the first and the track count below the
// last. The switch is at each lane's middle: with lanes of 60 and 40, y = 20 gives 0, y = 30 gives
// 1 and y = 85 gives 2.
qsizetype TimelineState::trackInsertionIndex(double contentY) const {
  double top = 0;
  for (qsizetype i = 0; i < countOf(m_timeline.tracks); ++i) {
    const double height = laneHeight(m_timeline.tracks[i]);
    if (contentY < top + height / 2) return i;
    top += height;
  }
  return countOf(m_timeline.tracks);
}

// An index past the end counts as the track count, which gives the total height of the lanes; zero
// or less gives 0.
double TimelineState::contentTop(qsizetype laneIndex) const {
  double top = 0;
  for (qsizetype i = 0; i < std::min(laneIndex, countOf(m_timeline.tracks)); ++i)
    top += laneHeight(m_timeline.tracks[i]);
  return top;
}

void TimelineState::moveTrack(const QUuid& id, qsizetype destination) {
  assertMainThread();
  const qsizetype source = indexOfTrack(m_timeline.tracks, id);
  if (source < 0) {
    qCInfo(logEditor) << "Timeline track reorder ignored because source track was missing";
    return;
  }
  if (m_timeline.tracks[source].isLocked) {
    qCInfo(logEditor) << "Timeline track reorder blocked because source track is locked";
    return;
  }
  // The gaps just above and just below the track both put it back where it is, so nothing is
  // committed.
  if (destination == source || destination == source + 1) return;
  Timeline updated = m_timeline;
  Track moved = updated.tracks[source];
  updated.tracks.erase(updated.tracks.begin() + source);
  // destination counts gaps with the track still in place, and removing it shifts the later gaps
  // up by one. Moving A in A B C D to gap 3 leaves B C D, so d becomes 2 and the result is B C A
  // D.
  qsizetype d = source < destination ? destination - 1 : destination;
  // Keeps the iterator below within the list for a destination that is negative or past the end.
  d = std::clamp<qsizetype>(d, 0, countOf(updated.tracks));
  updated.tracks.insert(updated.tracks.begin() + d, std::move(moved));
  commitTimeline(std::move(updated));
}

// ---- Drop-preview lanes ----------------------------------------------------------------------------

std::vector<TimelineDropPreviewTrackFrame> TimelineState::dropPreviewTrackFrames() const {
  std::vector<TimelineDropPreviewTrackFrame> frames;
  double y = 0;
  for (const Track& t : m_timeline.tracks) {
    const double height = laneHeight(t);
    frames.push_back({DropPreviewTarget::existingTrack(t.id), y, height});
    y += height;
  }
  return frames;
}

std::vector<TimelineDropPreviewTrackFrame> TimelineState::dropPreviewTrackFrames(
    const DropPreviewTarget& target) const {
  const auto* newTrack = std::get_if<DropPreviewTarget::NewTrack>(&target.value);
  if (!newTrack) return dropPreviewTrackFrames();
  // The same index addTrack and trackForPlacement insert at, so the preview lane shows where the
  // track would be created.
  const qsizetype k = newTrackInsertionIndex(newTrack->type);
  const double ghostHeight =
      newTrack->type == Track::TrackType::audio ? m_layout->laneHeight(42, 56, 74) : m_layout->laneHeight(69, 92, 147);
  std::vector<TimelineDropPreviewTrackFrame> frames;
  double y = 0;
  // Runs one step past the last track so that a new lane at the bottom gets its frame too; the
  // break then keeps the index from being read. With two lanes of 60, k = 1 and a new lane of 56,
  // the tops are 0, 60 and 116.
  for (qsizetype i = 0; i <= countOf(m_timeline.tracks); ++i) {
    if (i == k) {
      frames.push_back({target, y, ghostHeight});
      y += ghostHeight;
    }
    if (i == countOf(m_timeline.tracks)) break;
    const Track& t = m_timeline.tracks[i];
    const double height = laneHeight(t);
    frames.push_back({DropPreviewTarget::existingTrack(t.id), y, height});
    y += height;
  }
  return frames;
}

// The layout is built for this very target, so a new-track target finds its own inserted lane. An
// existing track that is not on the timeline gives nullopt.
std::optional<TimelineDropPreviewTrackFrame> TimelineState::dropPreviewTrackFrame(
    const DropPreviewTarget& target) const {
  for (const TimelineDropPreviewTrackFrame& frame : dropPreviewTrackFrames(target)) {
    if (frame.target == target) return frame;
  }
  return std::nullopt;
}

}  // namespace vorn
