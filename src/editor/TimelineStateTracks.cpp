// Zoom commands, track creation and the whole-track commands.
#include "editor/TimelineState.h"

#include "model/EditOperations.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

namespace vorn {

namespace {

// Creates, removes, renames and flags tracks, and fits the zoom to the timeline's length. Changes
// to the track list are made on a copy that goes to commitTimeline, never on m_timeline itself.
// Manual and automatic creation share their steps: the type's rank, with text above video above
// audio, picks the place, a count of the same type gives the name, and makeTrack fills in the
// rest. Removing a track also clears the selection and editing records that refer to it or its
// clips.
int typeRank(Track::TrackType type) {
  switch (type) {
    case Track::TrackType::text:
      return 0;
    case Track::TrackType::video:
      return 1;
    case Track::TrackType::audio:
      return 2;
  }
  return 1;
}

const char* typeName(Track::TrackType type) {
  switch (type) {
    case Track::TrackType::video:
      return "video";
    case Track::TrackType::audio:
      return "audio";
    case Track::TrackType::text:
      return "text";
  }
  return "video";
}

}  // namespace

void TimelineState::zoomToFit(std::optional<double> viewportWidth) {
  assertMainThread();
  // An empty or very short timeline is treated as 10 seconds long, so the fit never works with a
  // zero length or blows a tiny clip up to the full width.
  const double duration = std::max(m_timeline.duration(), 10.0);
  m_layout->zoomToFit(viewportWidth, duration);
  qCDebug(logEditor, "Timeline zoom to fit pps=%f duration=%f", m_layout->pixelsPerSecond(), duration);
}

void TimelineState::zoomToActualSize() {
  assertMainThread();
  m_layout->resetZoom();
  const double duration = std::max(m_timeline.duration(), 10.0);
  // Comes after the zoom reset because an offset that was valid at the old scale may lie beyond
  // the content at the new one.
  m_layout->clampScrollOffset(m_layout->cachedViewportContentWidth(), duration);
  qCDebug(logEditor, "Timeline zoom actual size pps=%f scroll=%f", m_layout->pixelsPerSecond(),
          m_layout->scrollOffset());
}

QString TimelineState::defaultTrackName(Track::TrackType type) const {
  // The number is the count of tracks of this type plus one, not the highest number in use: with
  // VIDEO 1 and VIDEO 2 present the next is VIDEO 3. Names are labels only; tracks are told apart
  // by id.
  const auto count =
      std::count_if(m_timeline.tracks.begin(), m_timeline.tracks.end(), [&](const Track& t) { return t.type == type; });
  QString prefix;
  switch (type) {
    case Track::TrackType::video:
      prefix = QStringLiteral("VIDEO ");
      break;
    case Track::TrackType::audio:
      prefix = QStringLiteral("AUDIO ");
      break;
    case Track::TrackType::text:
      prefix = QStringLiteral("TEXT ");
      break;
  }
  return prefix + QString::number(count + 1);
}

// Searches from the bottom for the last track whose rank is not above the new one's and inserts
// right after it. In text, video, audio a new text track gets index 1, a video 2 and an audio 3.
// If every track ranks higher, or there are none, it goes to the top.
qsizetype TimelineState::newTrackInsertionIndex(Track::TrackType type) const {
  const int rank = typeRank(type);
  for (qsizetype i = countOf(m_timeline.tracks) - 1; i >= 0; --i) {
    if (typeRank(m_timeline.tracks[i].type) <= rank) return i + 1;
  }
  return 0;
}

namespace {

Track makeTrack(QString name, Track::TrackType type) {
  Track t;
  t.id = QUuid::createUuid();
  t.name = std::move(name);
  t.type = type;
  t.laneRole = TrackLaneRole::media;
  t.isMuted = false;
  t.isSolo = false;
  t.isVisible = true;
  t.isLocked = false;
  return t;
}

}  // namespace

void TimelineState::addTrack(Track::TrackType type) {
  assertMainThread();
  Timeline updated = m_timeline;
  // Place and name are both worked out from m_timeline, which the copy still matches at this
  // point.
  updated.tracks.insert(updated.tracks.begin() + newTrackInsertionIndex(type), makeTrack(defaultTrackName(type), type));
  commitTimeline(std::move(updated));
  qCInfo(logEditor, "Timeline track created type=%s source=manual", typeName(type));
}

// Finds the first media track of the type with room for the range from start over duration, and
// creates one only if none has it. The result is a copy, so later changes have to go through its
// id.
Track TimelineState::trackForPlacement(Track::TrackType type, std::optional<double> start, double duration) {
  assertMainThread();
  for (const Track& t : m_timeline.tracks) {
    if (t.type != type || t.laneRole != TrackLaneRole::media) continue;
    // Without a start time there is no range to collide with, so the first matching track will do;
    // an empty track has room for anything.
    if (!start || t.clips.empty()) return t;
    const double s = *start;
    const bool overlaps = std::any_of(t.clips.begin(), t.clips.end(), [&](const Clip& clip) {
      return EditOperations::clipOverlapsRange(clip, s, duration);
    });
    if (!overlaps) return t;
  }
  // Kept as a local and inserted by copy, so that the caller gets the same id that was put on the
  // timeline.
  Track created = makeTrack(defaultTrackName(type), type);
  Timeline updated = m_timeline;
  updated.tracks.insert(updated.tracks.begin() + newTrackInsertionIndex(type), created);
  commitTimeline(std::move(updated));
  qCInfo(logEditor, "Timeline track created type=%s source=auto", typeName(type));
  return created;
}

void TimelineState::removeTrack(const QUuid& id) {
  assertMainThread();
  // A copy, because the clips and the type are still needed for the log and the clean-up after the
  // commit has taken the track away.
  const std::optional<Track> removed = track(id);
  if (!removed || removed->isLocked) {
    qCInfo(logEditor) << "Timeline track removal ignored because track was missing or locked";
    return;
  }
  QSet<QUuid> removedClips;
  for (const Clip& clip : removed->clips) removedClips.insert(clip.id);
  Timeline updated = m_timeline;
  updated.tracks.erase(
      std::remove_if(updated.tracks.begin(), updated.tracks.end(), [&](const Track& t) { return t.id == id; }),
      updated.tracks.end());
  commitTimeline(std::move(updated));
  qCInfo(logEditor, "Timeline track removed type=%s clips=%lld", typeName(removed->type),
         static_cast<long long>(removedClips.size()));

  // An empty optional never equals an id, so this also covers the case where no track is selected.
  if (m_selectedTrackID == id) setSelectedTrackID(std::nullopt);
  QSet<QUuid> remaining = m_selectedClipIDs;
  remaining.subtract(removedClips);
  setSelectedClipIDs(remaining);
  // The anchor goes with its clip, and also when no selected clip is left, so that a later range
  // does not start from a clip the user no longer sees selected.
  if (m_selectedClipIDs.isEmpty() || (m_selectionAnchorClipID && removedClips.contains(*m_selectionAnchorClipID))) {
    setSelectionAnchorClipID(std::nullopt);
  }
  if (m_editingTransition && m_editingTransition->trackID == id) setEditingTransition(std::nullopt);
  if (m_editingTrackNameID == id) setEditingTrackNameID(std::nullopt);
  if (m_trackReorderState && m_trackReorderState->sourceID == id) setTrackReorderState(std::nullopt);
  if (m_dropPreview) {
    const QUuid* target = m_dropPreview->target.existingTrackID();
    if (target && *target == id) setDropPreview(std::nullopt);
  }
  if (m_dragState) {
    const ClipDragState& drag = *m_dragState;
    // A drag is tied to the track through its source, its target or the clip itself, and the same
    // holds for its peers; any one of these ends it.
    bool refers = drag.trackID == id || drag.targetTrackID == id || removedClips.contains(drag.clipID);
    for (const ClipPeer& peer : drag.peers) refers = refers || peer.trackID == id || removedClips.contains(peer.clipID);
    if (refers) setDragState(std::nullopt);
  }
}

void TimelineState::renameTrack(const QUuid& id, const QString& name) {
  assertMainThread();
  // Spaces and tabs only: a line break around the name is kept.
  qsizetype begin = 0;
  qsizetype end = name.size();
  auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (begin < end && isBlank(name[begin])) ++begin;
  while (end > begin && isBlank(name[end - 1])) --end;
  const QString trimmed = name.mid(begin, end - begin);
  // Tested after trimming, so a name made of blanks alone is refused, while a tab and a space
  // before "Intro" simply fall away.
  if (trimmed.isEmpty()) {
    qCInfo(logEditor) << "Timeline track rename rejected because name was empty";
    return;
  }
  const qsizetype index = indexOfTrack(m_timeline.tracks, id);
  if (index < 0) {
    qCInfo(logEditor) << "Timeline track rename ignored because track was missing";
    return;
  }
  Timeline updated = m_timeline;
  updated.tracks[index].name = trimmed;
  commitTimeline(std::move(updated));
  qCInfo(logEditor) << "Timeline track renamed";
}

void TimelineState::toggleTrackFlag(const QUuid& id, bool Track::*flag, const char* missingMessage,
                                    const char* toggledMessage) {
  // The pointer to member picks the flag, which lets the four toggles below share one lookup, copy
  // and commit.
  assertMainThread();
  const qsizetype index = indexOfTrack(m_timeline.tracks, id);
  if (index < 0) {
    qCInfo(logEditor) << missingMessage;
    return;
  }
  Timeline updated = m_timeline;
  updated.tracks[index].*flag = !(updated.tracks[index].*flag);
  commitTimeline(std::move(updated));
  // toggledMessage is used as a printf-style format, so it has to hold exactly one %d. The value
  // is read from m_timeline after the commit, not from the copy that was moved away.
  qCInfo(logEditor, toggledMessage, static_cast<int>(m_timeline.tracks[index].*flag));
}

void TimelineState::toggleTrackMute(const QUuid& id) {
  toggleTrackFlag(id, &Track::isMuted, "Timeline track mute ignored because track was missing",
                  "Timeline track mute toggled enabled=%d");
}

void TimelineState::toggleTrackSolo(const QUuid& id) {
  toggleTrackFlag(id, &Track::isSolo, "Timeline track solo ignored because track was missing",
                  "Timeline track solo toggled enabled=%d");
}

void TimelineState::toggleTrackVisibility(const QUuid& id) {
  toggleTrackFlag(id, &Track::isVisible, "Timeline track visibility ignored because track was missing",
                  "Timeline track visibility toggled visible=%d");
}

// The shared toggle does not test isLocked, which is what lets a locked track be unlocked again.
void TimelineState::toggleTrackLock(const QUuid& id) {
  toggleTrackFlag(id, &Track::isLocked, "Timeline track lock ignored because track was missing",
                  "Timeline track lock toggled locked=%d");
}

bool TimelineState::hasSoloTrack() const {
  return std::any_of(m_timeline.tracks.begin(), m_timeline.tracks.end(), [](const Track& t) { return t.isSolo; });
}

}  // namespace vorn
