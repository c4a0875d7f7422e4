#pragma once

#include "editor/TimelineEditingRecords.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineTypes.h"
#include "model/TrimRules.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// The live editing state of one open project's timeline: the timeline value with playhead,
// selection, drag, snapping, transport, clipboard and drop state around it. Owned by the editor, one
// per open project, confined to the main thread.
//
// Every content edit passes one gate, commitTimeline(): commands build a complete new Timeline with
// the pure edit rules and hand it over; an unchanged timeline is dropped, so is one holding a time the
// project reader would refuse (logged; the commands keep their times readable), onWillMutate is asked once
// (the editor records the undo step there, or refuses in read-only mode), and only then is the
// timeline stored. A command therefore makes its whole change in one commit or none.
class TimelineState : public QObject {
  Q_OBJECT

 public:
  // (time, track id, clip id) of one clip edge.
  struct ClipEdge {
    double time = 0;
    QUuid trackID;
    QUuid clipID;
  };
  struct FoundClip {
    Clip clip;
    QUuid trackID;
  };
  // (track index, clip index) of a clip.
  struct ClipPosition {
    qsizetype trackIndex = -1;
    qsizetype clipIndex = -1;
  };
  struct SnapResult {
    double time = 0;
    std::optional<double> indicator;
    std::optional<QUuid> trackID;
  };
  using MediaDurationLookup = std::function<std::optional<double>(const QUuid& assetID)>;

  static constexpr double kScrubSeekInterval = 1.0 / 12.0;
  static constexpr double kSnapDistancePoints = 8;
  static constexpr double kEdgeZonePoints = 6;
  static constexpr int kShuttleBadgeMilliseconds = 800;

  explicit TimelineState(Timeline timeline, QObject* parent = nullptr);
  ~TimelineState() override;

  // ---- Stored state -------------------------------------------------------------------------------

  const Timeline& timeline() const { return m_timeline; }
  // Wholesale replacement by the editor (project load, undo, redo): bypasses the gate and
  // onWillMutate, then repairs the selection and the transition inspector.
  void replaceTimeline(Timeline timeline);
  // The project resolution is written in place by the editor after it recorded its own undo step.
  void setTimelineResolution(qint64 width, qint64 height);

  double playheadTime() const { return m_playheadTime; }
  // Notifies on every assignment, quantises the accessibility time and calls onPlayheadMoved.
  void setPlayheadTime(double time);
  double accessibilityPlayheadTime() const { return m_accessibilityPlayheadTime; }
  bool isScrubbingPlayhead() const { return m_isScrubbingPlayhead; }
  void setScrubbingPlayhead(bool value);
  std::optional<double> lastScrubSeekIssuedAt() const { return m_lastScrubSeekIssuedAt; }

  const QSet<QUuid>& selectedClipIDs() const { return m_selectedClipIDs; }
  void setSelectedClipIDs(QSet<QUuid> ids);
  std::optional<QUuid> selectedTrackID() const { return m_selectedTrackID; }
  void setSelectedTrackID(std::optional<QUuid> id);
  std::optional<QUuid> selectionAnchorClipID() const { return m_selectionAnchorClipID; }
  void setSelectionAnchorClipID(std::optional<QUuid> id);

  TimelineLayoutState& layout() { return *m_layout; }
  const TimelineLayoutState& layout() const { return *m_layout; }

  const std::optional<ClipDragState>& dragState() const { return m_dragState; }
  void setDragState(std::optional<ClipDragState> state);
  bool snapEnabled() const { return m_snapEnabled; }
  void setSnapEnabled(bool value);
  bool snapBypassed() const { return m_snapBypassed; }
  void setSnapBypassed(bool value);
  std::optional<double> lastSnapIndicator() const { return m_lastSnapIndicator; }
  void setLastSnapIndicator(std::optional<double> value);
  std::optional<double> lastPlayheadSnapTime() const { return m_lastPlayheadSnapTime; }
  void setLastPlayheadSnapTime(std::optional<double> value);
  std::optional<QString> lastRejectedSnapSignature() const { return m_lastRejectedSnapSignature; }
  void setLastRejectedSnapSignature(std::optional<QString> value);
  const std::optional<std::vector<ClipEdge>>& clipEdgeCache() const { return m_clipEdgeCache; }

  bool isPlaying() const { return m_isPlaying; }
  // Notifies on every assignment; a change ends any playhead interaction and calls onPlayStateChanged.
  void setPlaying(bool value);
  bool isLooping() const { return m_isLooping; }
  void setLooping(bool value);
  double shuttleSpeed() const { return m_shuttleSpeed; }
  void setShuttleSpeed(double value);
  bool shuttleBadgeVisible() const { return m_shuttleBadgeVisible; }
  void setShuttleBadgeVisible(bool value);
  // The pending timer that hides the shuttle badge.
  const QTimer* shuttleBadgeTask() const { return m_shuttleBadgeTask; }

  const std::vector<ClipboardEntry>& clipboard() const { return m_clipboard; }
  void setClipboard(std::vector<ClipboardEntry> entries);
  const std::optional<DropPreview>& dropPreview() const { return m_dropPreview; }
  void setDropPreview(std::optional<DropPreview> preview);
  const std::optional<VoiceOverRecordingIndicator>& voiceOverRecording() const { return m_voiceOverRecording; }
  void setVoiceOverRecording(std::optional<VoiceOverRecordingIndicator> indicator);

  bool isExternalDropTargeted() const { return m_isExternalDropTargeted; }
  void setExternalDropTargeted(bool value);
  std::optional<QUuid> externalDropSessionID() const { return m_externalDropSessionID; }
  void setExternalDropSessionID(std::optional<QUuid> id);
  const std::optional<TimelineExternalDropItem>& externalDropItem() const { return m_externalDropItem; }
  void setExternalDropItem(std::optional<TimelineExternalDropItem> item);
  std::optional<QPointF> externalDropLocation() const { return m_externalDropLocation; }
  void setExternalDropLocation(std::optional<QPointF> location);
  bool externalDropWasRejected() const { return m_externalDropWasRejected; }
  void setExternalDropWasRejected(bool value);
  bool externalDropDidComplete() const { return m_externalDropDidComplete; }
  void setExternalDropDidComplete(bool value);

  const std::optional<MarqueeSelection>& marqueeState() const { return m_marqueeState; }
  void setMarqueeState(std::optional<MarqueeSelection> state);
  const std::optional<TimelineTransitionEditSelection>& editingTransition() const { return m_editingTransition; }
  void setEditingTransition(std::optional<TimelineTransitionEditSelection> selection);
  std::optional<QUuid> editingTrackNameID() const { return m_editingTrackNameID; }
  void setEditingTrackNameID(std::optional<QUuid> id);
  const std::optional<TrackReorderState>& trackReorderState() const { return m_trackReorderState; }
  void setTrackReorderState(std::optional<TrackReorderState> state);

  // ---- Hooks (installed by the editor; an absent hook is skipped) -----------------------------------

  // Asked once before each edit that changes something; false refuses the edit.
  std::function<bool()> onWillMutate;
  std::function<void(const QSet<QUuid>&, std::optional<QUuid>)> onSelectionChanged;
  std::function<void(double)> onPlayheadMoved;
  std::function<void()> onPlayheadGestureEnded;
  std::function<void(bool)> onPlayStateChanged;
  std::function<bool()> onRequestPlay;
  std::function<void()> onRequestPause;
  std::function<void(double, PreviewSeekPrecision)> onRequestSeek;
  std::function<bool(double)> onRequestShuttlePlayback;
  // Stands in for the trackpad's alignment tap when a snap target is taken; desktops without haptics
  // leave it unset.
  std::function<void()> onAlignmentFeedback;
  // The monotonic clock of the scrub throttle, in seconds; replaceable.
  std::function<double()> scrubSeekClock;

  // ---- Core ----------------------------------------------------------------------------------------

  bool commitTimeline(Timeline timeline);
  const std::vector<ClipEdge>& clipEdges();
  void endPlayheadInteraction();
  std::optional<Track> track(const QUuid& id) const;
  std::optional<FoundClip> findClip(const QUuid& id) const;
  static bool isCandidateMediaTrack(const Track& track, Track::TrackType type, const std::optional<Track>& excluding);
  double laneHeight(const Track& track) const;

  // ---- Selection -----------------------------------------------------------------------------------

  void notifySelectionChanged();
  void selectClip(const QUuid& id, bool extending);
  void selectClipRange(const QUuid& targetID);
  void selectTrack(const QUuid& id);
  void clearSelection();
  void applyMarqueeSelection();
  std::optional<Track> removableSelectedTrack() const;
  void pruneStaleSelection();
  void validateEditingTransition();
  void selectOnly(const QUuid& clipID);
  // Asks the timeline's views for the keyboard on the clip: its lane takes the focus with the clip as its current
  // one (a text field of the clip's inspector hands the keys back this way).
  void requestClipFocus(const QUuid& clipID);

  // ---- Track reordering and drop-preview lanes ------------------------------------------------------

  bool beginTrackReorder(const QUuid& trackID, qsizetype insertionIndex);
  qsizetype trackInsertionIndex(double contentY) const;
  double contentTop(qsizetype laneIndex) const;
  void moveTrack(const QUuid& id, qsizetype destination);
  std::vector<TimelineDropPreviewTrackFrame> dropPreviewTrackFrames() const;
  std::vector<TimelineDropPreviewTrackFrame> dropPreviewTrackFrames(const DropPreviewTarget& target) const;
  std::optional<TimelineDropPreviewTrackFrame> dropPreviewTrackFrame(const DropPreviewTarget& target) const;

  // ---- Zoom ----------------------------------------------------------------------------------------

  void zoomToFit(std::optional<double> viewportWidth);
  void zoomToActualSize();

  // ---- Tracks --------------------------------------------------------------------------------------

  void addTrack(Track::TrackType type);
  Track trackForPlacement(Track::TrackType type, std::optional<double> start, double duration);
  QString defaultTrackName(Track::TrackType type) const;
  qsizetype newTrackInsertionIndex(Track::TrackType type) const;
  void removeTrack(const QUuid& id);
  void renameTrack(const QUuid& id, const QString& name);
  void toggleTrackMute(const QUuid& id);
  void toggleTrackSolo(const QUuid& id);
  void toggleTrackVisibility(const QUuid& id);
  void toggleTrackLock(const QUuid& id);
  bool hasSoloTrack() const;

  // ---- Clips ---------------------------------------------------------------------------------------
  //
  // Views call these directly, so the commands themselves keep a locked track's clips and transitions
  // as they are. The exceptions are edits of a clip's own settings, whose rules leave the lock to the
  // caller: updateClip and the modifier edits built on it, setModifiers, regroupCaptions, updateCaptionLineText,
  // setTextOverlay, toggleClipAudio, togglingClipEnabled and the source side of copyAudio.

  void splitSelectedClipsAtPlayhead();
  void updateClip(const QUuid& id, const std::function<void(Clip&)>& change);
  void setModifiers(ModifierList modifiers, const QUuid& clipID);
  void addModifier(const Modifier& modifier, const QUuid& clipID);
  void updateModifier(const QUuid& clipID, const QUuid& modifierID, const std::function<void(Modifier&)>& change);
  void regroupCaptions(const QUuid& clipID, int maxWordsPerLine);
  // Replaces one caption line's words by `text`, spread evenly over the line's span; blank text, a
  // clip without a transcript or without that line change nothing.
  void updateCaptionLineText(const QUuid& clipID, const QUuid& lineID, const QString& text);
  void moveClip(const QUuid& id, const QUuid& targetTrackID, double from, double to);
  void deleteSelectedClips();
  void setTextOverlay(const TextOverlay& overlay, const QUuid& clipID);
  QUuid addTextClip(std::optional<double> at, const QString& text);
  void addOrEditTransition(const QUuid& trackID, const QUuid& fromClipID, const QUuid& toClipID,
                           TimelineTransitionKind kind, TimelineTransitionAlignment alignment,
                           TimelineTransitionCurve curve, double duration, double hold);
  void insertAdjustmentLayer(const QUuid& trackID, double start, double duration);
  // How a new clip's times are taken: moved onto the frame grid (the editor's own placements), or as given (an
  // agent's, which keep the time it named). Either way the clip lasts at least one frame.
  enum class PlacedTimes { onFrameGrid, asGiven };
  // The timeline with the clip fitted into the free space of the track. Unchanged when the track does not take
  // it, or when the room left for it is less than one frame.
  static Timeline insertingMediaClip(const Clip& clip, const QUuid& trackID, const Timeline& timeline,
                                     PlacedTimes times = PlacedTimes::onFrameGrid);
  void moveSelectedClips(bool toBack);
  Timeline movingSelectedClips(const Timeline& timeline, bool toBack) const;
  std::optional<ClipPosition> locateClip(const QUuid& id) const;
  void copyAudio(const QUuid& clipID);
  Timeline copyingAudio(const Timeline& timeline, qsizetype trackIndex, qsizetype clipIndex,
                        const Clip& audioClip) const;
  void toggleClipAudio(const QUuid& clipID);
  static Timeline togglingClipEnabled(const Timeline& timeline, qsizetype trackIndex, qsizetype clipIndex);
  void createTransitionOverlap(const QUuid& fromClipID, const QUuid& toClipID, const QUuid& trackID,
                               const MediaDurationLookup& mediaDuration);
  static Timeline removingTransition(const Timeline& timeline, const QUuid& trackID, const QUuid& fromClipID,
                                     const QUuid& toClipID);

  // ---- Trims ---------------------------------------------------------------------------------------

  // The trim command of the edge handles, the keys and the agents: the clip's start (left) or end (right) edge
  // moved to `edgeTime` as the trim rules allow (not past a neighbour, a frame of the clip kept, within its
  // media), the transitions the edit undoes dropped, in one edit. False when nothing changed: the clip is gone,
  // its track is locked, or the edge cannot move that way.
  bool trimClip(const QUuid& clipID, ClipTrimEdge edge, double edgeTime, const EditOperations::TrimSource& source);
  // The edge moved by whole frames of the timeline's rate from the frame it lies on (a second is that many).
  bool trimClipByFrames(const QUuid& clipID, ClipTrimEdge edge, int frames, const EditOperations::TrimSource& source);
  // What trimClip would commit; the timeline unchanged when the clip is missing or nothing of it would remain.
  static Timeline trimmingClip(const Timeline& timeline, const QUuid& clipID, ClipTrimEdge edge, double edgeTime,
                               const EditOperations::TrimSource& source);

  // ---- Joins ---------------------------------------------------------------------------------------

  struct JunctionOnTrack {
    QUuid trackID;
    TimelineTransitionJunction junction;
  };
  // The join "Add Transition" acts on: of the joins of the unlocked video and audio lanes (only those at an edge of
  // one of `aroundClips` when it names any), the one nearest the playhead; of equally near ones the upper lane's.
  std::optional<JunctionOnTrack> transitionJunctionNearPlayhead(const QSet<QUuid>& aroundClips = {}) const;
  // What a click on a join, its key and "Add Transition" do: a join without a transition gets a centred linear
  // cross-dissolve of half a second, and the join becomes the transition being edited (a refused add still
  // selects it, and the editor then shows the defaults).
  void editTransitionAt(const QUuid& trackID, const TimelineTransitionJunction& junction);
  static Timeline replacingTrack(const Timeline& timeline, qsizetype index, const QUuid& id, const Track& track);

  // ---- Clipboard -----------------------------------------------------------------------------------

  void copySelectedClips();
  void pasteClipboard();
  void duplicateSelectedClips();

  // ---- Transport and seeking -----------------------------------------------------------------------

  void seek(double time, bool snapping);
  void issueScrubSeek(double time);
  void play();
  void pause();
  void stepPlayhead(int frames);
  void jumpPlayhead(double delta);
  void endPlayheadScrub();
  bool shuttle(double rate);
  void shuttleForward();
  void shuttleReverse();
  void showShuttleBadge();
  double frameDuration() const;

  // ---- External drop -------------------------------------------------------------------------------

  QUuid beginExternalDrop(QPointF location);
  bool isCurrentExternalDrop(const QUuid& id) const;
  void resetExternalDrop();
  bool isExternalDropIdle() const;
  std::optional<DropPreview> dropPreview(CardKind kind, const std::optional<CanvasCardDragPayload>& payload,
                                         double duration, double time, double viewY) const;
  // The same drop made without a pointer (from the keyboard or a screen reader): no lane is under it, so the
  // first track of the kind with room at `time` takes it, else a new track.
  std::optional<DropPreview> dropPreviewWithoutPointer(CardKind kind,
                                                       const std::optional<CanvasCardDragPayload>& payload,
                                                       double duration, double time) const;
  // Where a drop made without a pointer starts: the playhead, on its frame.
  double dropStartTimeAtPlayhead() const;
  std::optional<QUuid> trackID(double viewY) const;
  // Where a dropped item of `duration` seconds starts when the pointer is at `time` over the lane at `viewY`:
  // its start edge, else its end edge, on a snap target near it, as a moved clip's edges snap; otherwise
  // on the nearest frame, so that it never lands between frames or a frame short of its neighbour.
  double dropStartTime(double time, double duration, double viewY);

  // ---- Snapping and hit testing --------------------------------------------------------------------

  SnapResult snapTime(double time, const QSet<QUuid>& excludingClipIDs, const std::optional<QSet<QUuid>>& onTrackIDs);
  void validateSnap(std::optional<double>& indicator, std::optional<QUuid>& trackID, double proposed, double validated);
  void updateSnapIndicator(std::optional<double> time);
  double snapPlayheadTime(double time);
  ClipHitResult hitTest(const Track& track, double x) const;

 Q_SIGNALS:
  void timelineChanged();
  void clipFocusRequested(const QUuid& clipID);
  void playheadTimeChanged();
  void accessibilityPlayheadTimeChanged();
  void isScrubbingPlayheadChanged();
  void selectedClipIDsChanged();
  void selectedTrackIDChanged();
  void selectionAnchorClipIDChanged();
  void dragStateChanged();
  void snapEnabledChanged();
  void snapBypassedChanged();
  void lastSnapIndicatorChanged();
  void lastPlayheadSnapTimeChanged();
  void lastRejectedSnapSignatureChanged();
  void clipEdgeCacheChanged();
  void isPlayingChanged();
  void isLoopingChanged();
  void shuttleSpeedChanged();
  void shuttleBadgeVisibleChanged();
  void shuttleBadgeTaskChanged();
  void clipboardChanged();
  void dropPreviewChanged();
  void voiceOverRecordingChanged();
  void isExternalDropTargetedChanged();
  void externalDropSessionIDChanged();
  void externalDropItemChanged();
  void externalDropLocationChanged();
  void externalDropWasRejectedChanged();
  void externalDropDidCompleteChanged();
  void marqueeStateChanged();
  void editingTransitionChanged();
  void editingTrackNameIDChanged();
  void trackReorderStateChanged();

 private:
  void setTimelineValue(Timeline timeline);
  void dropClipEdgeCache();
  // The ids of the timeline's tracks and clips, gathered only when something is checked against them.
  class TimelineIds;
  void pruneStaleEditingRecords();
  void pruneStaleEditingRecords(TimelineIds& ids);
  void toggleTrackFlag(const QUuid& id, bool Track::*flag, const char* missingMessage, const char* toggledMessage);
  void playAlignmentFeedback();

  Timeline m_timeline;
  double m_playheadTime = 0;
  double m_accessibilityPlayheadTime = 0;
  bool m_isScrubbingPlayhead = false;
  std::optional<double> m_lastScrubSeekIssuedAt;
  QSet<QUuid> m_selectedClipIDs;
  std::optional<QUuid> m_selectedTrackID;
  std::optional<QUuid> m_selectionAnchorClipID;
  TimelineLayoutState* m_layout;
  std::optional<ClipDragState> m_dragState;
  bool m_snapEnabled = true;
  bool m_snapBypassed = false;
  std::optional<double> m_lastSnapIndicator;
  std::optional<double> m_lastPlayheadSnapTime;
  std::optional<QString> m_lastRejectedSnapSignature;
  std::optional<std::vector<ClipEdge>> m_clipEdgeCache;
  bool m_isPlaying = false;
  bool m_isLooping = false;
  double m_shuttleSpeed = 0;
  bool m_shuttleBadgeVisible = false;
  QPointer<QTimer> m_shuttleBadgeTask;
  std::vector<ClipboardEntry> m_clipboard;
  std::optional<DropPreview> m_dropPreview;
  std::optional<VoiceOverRecordingIndicator> m_voiceOverRecording;
  bool m_isExternalDropTargeted = false;
  std::optional<QUuid> m_externalDropSessionID;
  std::optional<TimelineExternalDropItem> m_externalDropItem;
  std::optional<QPointF> m_externalDropLocation;
  bool m_externalDropWasRejected = false;
  bool m_externalDropDidComplete = false;
  std::optional<MarqueeSelection> m_marqueeState;
  std::optional<TimelineTransitionEditSelection> m_editingTransition;
  std::optional<QUuid> m_editingTrackNameID;
  std::optional<TrackReorderState> m_trackReorderState;
};

}  // namespace vorn
