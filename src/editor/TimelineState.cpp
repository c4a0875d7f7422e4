/*
 * Stores the editor's timeline together with selection, playhead, drag, drop and playback state,
 * and reports changes through signals and optional hooks. Edits enter through commitTimeline(),
 * which can refuse them; replaceTimeline() swaps the content without those checks. Both drop the
 * cached clip edges and revalidate the transition being edited, so code that changes clips should
 * go through one of them. Setters for simple values signal on a real change, while those for
 * gestures such as drag or marquee signal on each call. Some setters call each other or a hook, so
 * the order of their steps matters.
 */
#include "editor/TimelineState.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <chrono>
#include <cmath>

namespace vorn {

namespace {

// Monotonic seconds from an arbitrary origin, so a change of the wall clock cannot disturb
// intervals; just the difference between two readings has a meaning.
double systemUptimeSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Assigns and notifies only when the value differs.
template <typename T, typename Signal>
void assignIfChanged(TimelineState* state, T& stored, T value, Signal signal) {
  if (stored == value) return;
  // Stored before the signal, so directly connected slots already read the new value.
  stored = std::move(value);
  Q_EMIT(state->*signal)();
}

}  // namespace

TimelineState::TimelineState(Timeline timeline, QObject* parent)
    : QObject(parent), m_timeline(std::move(timeline)), m_layout(new TimelineLayoutState(this)) {
  assertMainThread();
  scrubSeekClock = systemUptimeSeconds;
}

TimelineState::~TimelineState() {
  assertMainThread();
  // Hooks capture the editor; drop them before anything else goes.
  onWillMutate = nullptr;
  onSelectionChanged = nullptr;
  onPlayheadMoved = nullptr;
  onPlayheadGestureEnded = nullptr;
  onPlayStateChanged = nullptr;
  onRequestPlay = nullptr;
  onRequestPause = nullptr;
  onRequestSeek = nullptr;
  onRequestShuttlePlayback = nullptr;
  onAlignmentFeedback = nullptr;
}

// ---- Stored state ---------------------------------------------------------------------------------

void TimelineState::setTimelineValue(Timeline timeline) {
  if (m_timeline == timeline) {
    // An equal timeline still replaces the stored object, but no signal goes out.
    m_timeline = std::move(timeline);
    return;
  }
  m_timeline = std::move(timeline);
  Q_EMIT timelineChanged();
}

void TimelineState::replaceTimeline(Timeline timeline) {
  assertMainThread();
  // This path asks neither onWillMutate nor unreadableTime(), so it cannot be refused. The new
  // content is stored first, since the cleanup after it concerns the new clips and tracks.
  setTimelineValue(std::move(timeline));
  dropClipEdgeCache();
  pruneStaleSelection();
  validateEditingTransition();
}

void TimelineState::setTimelineResolution(qint64 width, qint64 height) {
  assertMainThread();
  // Clip times are untouched, so the edge cache stays valid. The write does not pass through
  // commitTimeline(), and so does not ask onWillMutate.
  m_timeline.settings.resolution.width = width;
  m_timeline.settings.resolution.height = height;
  Q_EMIT timelineChanged();
}

void TimelineState::setPlayheadTime(double time) {
  assertMainThread();
  m_playheadTime = time;
  Q_EMIT playheadTimeChanged();
  // Rounding to half seconds makes the accessibility signal rarer than playheadTimeChanged: 3.2
  // gives 3.0 and 3.3 gives 3.5.
  const double quantised = std::round(2 * time) / 2;
  if (quantised != m_accessibilityPlayheadTime) {
    m_accessibilityPlayheadTime = quantised;
    Q_EMIT accessibilityPlayheadTimeChanged();
  }
  if (onPlayheadMoved) onPlayheadMoved(time);
}

void TimelineState::setScrubbingPlayhead(bool value) {
  assertMainThread();
  assignIfChanged(this, m_isScrubbingPlayhead, value, &TimelineState::isScrubbingPlayheadChanged);
}

void TimelineState::setSelectedClipIDs(QSet<QUuid> ids) {
  assertMainThread();
  assignIfChanged(this, m_selectedClipIDs, std::move(ids), &TimelineState::selectedClipIDsChanged);
  // Clip and track selection exclude each other, and the two setters call each other to keep it
  // so. The recursion ends because this one passes on nullopt, while setSelectedTrackID() passes
  // back an empty set.
  if (!m_selectedClipIDs.isEmpty()) setSelectedTrackID(std::nullopt);
  notifySelectionChanged();
}

void TimelineState::setSelectedTrackID(std::optional<QUuid> id) {
  assertMainThread();
  assignIfChanged(this, m_selectedTrackID, std::move(id), &TimelineState::selectedTrackIDChanged);
  if (m_selectedTrackID) {
    setSelectedClipIDs({});
    setSelectionAnchorClipID(std::nullopt);
  }
  // Comes after the clips and the anchor are cleared, so this last notification describes the
  // finished selection. When a track was selected, the nested setter has already notified once.
  notifySelectionChanged();
}

void TimelineState::setSelectionAnchorClipID(std::optional<QUuid> id) {
  assertMainThread();
  assignIfChanged(this, m_selectionAnchorClipID, std::move(id), &TimelineState::selectionAnchorClipIDChanged);
}

void TimelineState::setDragState(std::optional<ClipDragState> state) {
  assertMainThread();
  // The old and new state are not compared, so each call signals.
  m_dragState = std::move(state);
  Q_EMIT dragStateChanged();
}

void TimelineState::setSnapEnabled(bool value) {
  assertMainThread();
  assignIfChanged(this, m_snapEnabled, value, &TimelineState::snapEnabledChanged);
}

void TimelineState::setSnapBypassed(bool value) {
  assertMainThread();
  // The early return also limits the log line to real changes.
  if (m_snapBypassed == value) return;
  m_snapBypassed = value;
  Q_EMIT snapBypassedChanged();
  qCDebug(logEditor, "Timeline snap bypass %s", value ? "enabled" : "disabled");
}

void TimelineState::setLastSnapIndicator(std::optional<double> value) {
  assertMainThread();
  assignIfChanged(this, m_lastSnapIndicator, value, &TimelineState::lastSnapIndicatorChanged);
}

void TimelineState::setLastPlayheadSnapTime(std::optional<double> value) {
  assertMainThread();
  assignIfChanged(this, m_lastPlayheadSnapTime, value, &TimelineState::lastPlayheadSnapTimeChanged);
}

void TimelineState::setLastRejectedSnapSignature(std::optional<QString> value) {
  assertMainThread();
  assignIfChanged(this, m_lastRejectedSnapSignature, std::move(value),
                  &TimelineState::lastRejectedSnapSignatureChanged);
}

void TimelineState::setPlaying(bool value) {
  assertMainThread();
  const bool changed = m_isPlaying != value;
  // The signal goes out even for a repeated value, but the steps after it need a real change. A
  // running scrub is ended before onPlayStateChanged is told, so onPlayheadGestureEnded comes
  // first.
  m_isPlaying = value;
  Q_EMIT isPlayingChanged();
  if (!changed) return;
  endPlayheadInteraction();
  if (onPlayStateChanged) onPlayStateChanged(value);
}

void TimelineState::setLooping(bool value) {
  assertMainThread();
  assignIfChanged(this, m_isLooping, value, &TimelineState::isLoopingChanged);
}

void TimelineState::setShuttleSpeed(double value) {
  assertMainThread();
  assignIfChanged(this, m_shuttleSpeed, value, &TimelineState::shuttleSpeedChanged);
}

void TimelineState::setShuttleBadgeVisible(bool value) {
  assertMainThread();
  assignIfChanged(this, m_shuttleBadgeVisible, value, &TimelineState::shuttleBadgeVisibleChanged);
}

void TimelineState::setClipboard(std::vector<ClipboardEntry> entries) {
  assertMainThread();
  m_clipboard = std::move(entries);
  Q_EMIT clipboardChanged();
}

void TimelineState::setDropPreview(std::optional<DropPreview> preview) {
  assertMainThread();
  assignIfChanged(this, m_dropPreview, std::move(preview), &TimelineState::dropPreviewChanged);
}

void TimelineState::setVoiceOverRecording(std::optional<VoiceOverRecordingIndicator> indicator) {
  assertMainThread();
  assignIfChanged(this, m_voiceOverRecording, std::move(indicator), &TimelineState::voiceOverRecordingChanged);
}

void TimelineState::setExternalDropTargeted(bool value) {
  assertMainThread();
  assignIfChanged(this, m_isExternalDropTargeted, value, &TimelineState::isExternalDropTargetedChanged);
}

void TimelineState::setExternalDropSessionID(std::optional<QUuid> id) {
  assertMainThread();
  assignIfChanged(this, m_externalDropSessionID, std::move(id), &TimelineState::externalDropSessionIDChanged);
}

void TimelineState::setExternalDropItem(std::optional<TimelineExternalDropItem> item) {
  assertMainThread();
  assignIfChanged(this, m_externalDropItem, std::move(item), &TimelineState::externalDropItemChanged);
}

void TimelineState::setExternalDropLocation(std::optional<QPointF> location) {
  assertMainThread();
  assignIfChanged(this, m_externalDropLocation, std::move(location), &TimelineState::externalDropLocationChanged);
}

void TimelineState::setExternalDropWasRejected(bool value) {
  assertMainThread();
  assignIfChanged(this, m_externalDropWasRejected, value, &TimelineState::externalDropWasRejectedChanged);
}

void TimelineState::setExternalDropDidComplete(bool value) {
  assertMainThread();
  assignIfChanged(this, m_externalDropDidComplete, value, &TimelineState::externalDropDidCompleteChanged);
}

void TimelineState::setMarqueeState(std::optional<MarqueeSelection> state) {
  assertMainThread();
  m_marqueeState = std::move(state);
  Q_EMIT marqueeStateChanged();
}

void TimelineState::setEditingTransition(std::optional<TimelineTransitionEditSelection> selection) {
  assertMainThread();
  assignIfChanged(this, m_editingTransition, std::move(selection), &TimelineState::editingTransitionChanged);
}

void TimelineState::setEditingTrackNameID(std::optional<QUuid> id) {
  assertMainThread();
  assignIfChanged(this, m_editingTrackNameID, std::move(id), &TimelineState::editingTrackNameIDChanged);
}

void TimelineState::setTrackReorderState(std::optional<TrackReorderState> state) {
  assertMainThread();
  m_trackReorderState = std::move(state);
  Q_EMIT trackReorderStateChanged();
}

// ---- Core -----------------------------------------------------------------------------------------

bool TimelineState::commitTimeline(Timeline timeline) {
  assertMainThread();
  if (timeline == m_timeline) return false;
  // Saved, such a timeline would make the project unopenable; no edit may cost the user the project.
  if (const std::optional<QString> unreadable = timeline.unreadableTime()) {
    qCWarning(logEditor).noquote() << "Timeline commit refused because the project could not be read back:"
                                   << *unreadable;
    return false;
  }
  // Asked last, while m_timeline still holds the old content, so an unchanged or unreadable
  // timeline does not trigger it. A hook that returns false stops the edit; with no hook set the
  // edit goes ahead.
  if (onWillMutate && !onWillMutate()) return false;
  setTimelineValue(std::move(timeline));
  dropClipEdgeCache();
  validateEditingTransition();
  // Gesture and editor records that name a removed track or clip would point at nothing.
  pruneStaleEditingRecords();
  return true;
}

void TimelineState::dropClipEdgeCache() {
  m_clipEdgeCache.reset();
  Q_EMIT clipEdgeCacheChanged();
}

const std::vector<TimelineState::ClipEdge>& TimelineState::clipEdges() {
  assertMainThread();
  // The returned reference lasts until the cache is dropped by a commit or replacement, so callers
  // must not hold it across an edit.
  if (m_clipEdgeCache) return *m_clipEdgeCache;
  std::vector<ClipEdge> edges;
  qsizetype clipCount = 0;
  for (const Track& t : m_timeline.tracks) clipCount += countOf(t.clips);
  edges.reserve(static_cast<std::size_t>(2 * clipCount));
  for (const Track& t : m_timeline.tracks) {
    for (const Clip& clip : t.clips) {
      // Two edges per clip, in track order and not sorted by time: a clip at 2 s lasting 3 s adds
      // 2 and 5.
      edges.push_back({clip.startTime, t.id, clip.id});
      edges.push_back({clip.startTime + clip.duration, t.id, clip.id});
    }
  }
  m_clipEdgeCache = std::move(edges);
  // A slot must not drop the cache here, because the next line dereferences it.
  Q_EMIT clipEdgeCacheChanged();
  return *m_clipEdgeCache;
}

void TimelineState::endPlayheadInteraction() {
  assertMainThread();
  setLastPlayheadSnapTime(std::nullopt);
  m_lastScrubSeekIssuedAt.reset();
  if (m_isScrubbingPlayhead) {
    // The flag falls before the hook runs, so a hook that leads back here, for example by changing
    // the play state, does not fire a second time.
    setScrubbingPlayhead(false);
    if (onPlayheadGestureEnded) onPlayheadGestureEnded();
  }
}

std::optional<Track> TimelineState::track(const QUuid& id) const {
  for (const Track& t : m_timeline.tracks) {
    // The caller gets a copy; changing it has no effect until it is committed as part of a
    // timeline.
    if (t.id == id) return t;
  }
  return std::nullopt;
}

std::optional<TimelineState::FoundClip> TimelineState::findClip(const QUuid& id) const {
  for (const Track& t : m_timeline.tracks) {
    for (const Clip& clip : t.clips) {
      if (clip.id == id) return FoundClip{clip, t.id};
    }
  }
  return std::nullopt;
}

bool TimelineState::isCandidateMediaTrack(const Track& track, Track::TrackType type,
                                          const std::optional<Track>& excluding) {
  // With no track to exclude, the last test passes.
  return track.type == type && track.laneRole == TrackLaneRole::media && !(excluding && excluding->id == track.id);
}

double TimelineState::laneHeight(const Track& t) const {
  // The role is tested before the type, so an audio or video track in a non-media role gets this
  // set too. The three numbers are the heights at scales 0.75, 1 and 1.6: an audio media lane is
  // 42 high at 0.75, 56 at 1 and 74 at 1.6.
  if (t.laneRole != TrackLaneRole::media) return m_layout->laneHeight(32, 44, 52);
  if (t.type == Track::TrackType::audio) return m_layout->laneHeight(42, 56, 74);
  return m_layout->laneHeight(69, 92, 147);
}

void TimelineState::playAlignmentFeedback() {
  if (onAlignmentFeedback) onAlignmentFeedback();
}

}  // namespace vorn
