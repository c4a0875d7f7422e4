#pragma once

#include "editor/LibraryItemTimelineDragPayload.h"
#include "editor/TimelineTypes.h"
#include "model/CanvasCardDragPayload.h"

#include <QHashFunctions>
#include <QSet>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

// Short-lived records the timeline state keeps for interactions in progress. None is saved with the
// project or recorded in the undo history; views read them to draw ghosts, guides and highlights.

namespace vorn {

// What a clip drag moves, with the values captured when the drag began.
struct ClipDragKind {
  struct Move {
    double originalStartTime = 0;
    QUuid trackID;
  };
  struct TrimLeft {
    double originalStartTime = 0;
    double originalDuration = 0;
  };
  struct TrimRight {
    double originalStartTime = 0;
    double originalDuration = 0;
  };
  struct Roll {
    QUuid fromClipID;
    QUuid toClipID;
    double originalCutTime = 0;
  };
  std::variant<Move, TrimLeft, TrimRight, Roll> value;
};

// A selected clip that travels along with the dragged one; it never changes track during the drag.
struct ClipPeer {
  QUuid clipID;
  QUuid trackID;
  double originalStartTime = 0;
};

// A clip move, trim or roll gesture in progress on a lane. No equality: every assignment notifies.
struct ClipDragState {
  QUuid clipID;
  QUuid trackID;
  QUuid targetTrackID;
  ClipDragKind kind;
  double currentTime = 0;
  std::optional<double> snapIndicator;
  std::optional<QUuid> snapTargetTrackID;
  std::vector<ClipPeer> peers;
};

// The lane a drop would land on: an existing track, or a new track of a type.
struct DropPreviewTarget {
  struct ExistingTrack {
    QUuid id;
    friend bool operator==(const ExistingTrack&, const ExistingTrack&) = default;
  };
  struct NewTrack {
    Track::TrackType type = Track::TrackType::video;
    friend bool operator==(const NewTrack&, const NewTrack&) = default;
  };
  std::variant<ExistingTrack, NewTrack> value;

  static DropPreviewTarget existingTrack(const QUuid& id) { return {ExistingTrack{id}}; }
  static DropPreviewTarget newTrack(Track::TrackType type) { return {NewTrack{type}}; }
  const QUuid* existingTrackID() const {
    const auto* existing = std::get_if<ExistingTrack>(&value);
    return existing ? &existing->id : nullptr;
  }
  friend bool operator==(const DropPreviewTarget&, const DropPreviewTarget&) = default;
};

// The ghost of an item that would land on the timeline if released now. Times compare exactly.
struct DropPreview {
  DropPreviewTarget target;
  double startTime = 0;
  double duration = 0;
  CardKind kind = CardKind::video;
  std::optional<CanvasCardDragPayload> payload;

  friend bool operator==(const DropPreview&, const DropPreview&) = default;
};

// The item dragged onto the timeline from outside it: a canvas card or a media-library item.
struct TimelineExternalDropItem {
  std::variant<CanvasCardDragPayload, LibraryItemTimelineDragPayload> value;
  friend bool operator==(const TimelineExternalDropItem&, const TimelineExternalDropItem&) = default;
};

// The cut whose transition the transition inspector edits.
struct TimelineTransitionEditSelection {
  QUuid trackID;
  QUuid fromClipID;
  QUuid toClipID;
  double time = 0;
  friend bool operator==(const TimelineTransitionEditSelection&, const TimelineTransitionEditSelection&) = default;
};

inline size_t qHash(const TimelineTransitionEditSelection& selection, size_t seed = 0) {
  return qHashMulti(seed, selection.trackID, selection.fromClipID, selection.toClipID, selection.time);
}

// A track drag-reorder in progress: the dragged track and where it would be inserted now.
struct TrackReorderState {
  QUuid sourceID;
  qsizetype insertionIndex = 0;
};

// A rubber-band selection in progress: times horizontally, lane-stack content points vertically.
struct MarqueeSelection {
  double startTime = 0;
  double currentTime = 0;
  double startContentY = 0;
  double currentContentY = 0;
  QSet<QUuid> baseline;
};

// One clip on the timeline's own clipboard, with the track it was copied from.
struct ClipboardEntry {
  Clip clip;
  QUuid trackID;
};

// What lies under the pointer on a lane.
struct ClipHitResult {
  enum class Zone { none, body, leftEdge, rightEdge };
  Zone zone = Zone::none;
  QUuid clipID;

  static ClipHitResult body(const QUuid& id) { return {Zone::body, id}; }
  static ClipHitResult leftEdge(const QUuid& id) { return {Zone::leftEdge, id}; }
  static ClipHitResult rightEdge(const QUuid& id) { return {Zone::rightEdge, id}; }
  static ClipHitResult none() { return {}; }
  friend bool operator==(const ClipHitResult&, const ClipHitResult&) = default;
};

// The vertical slot of one lane while something is dragged over the timeline.
struct TimelineDropPreviewTrackFrame {
  DropPreviewTarget target;
  double contentY = 0;
  double height = 0;
  friend bool operator==(const TimelineDropPreviewTrackFrame&, const TimelineDropPreviewTrackFrame&) = default;
};

// The growing placeholder of a voice-over take, written by the voice-over recorder while it records.
struct VoiceOverRecordingIndicator {
  QUuid trackID;
  double startTime = 0;
  double currentEnd = 0;
  QString name;
  friend bool operator==(const VoiceOverRecordingIndicator&, const VoiceOverRecordingIndicator&) = default;
};

// How exactly the player seeks: exact lands on the time, coarse may land up to 0.25 s away.
enum class PreviewSeekPrecision { exact, coarse };

}  // namespace vorn
