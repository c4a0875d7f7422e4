/*
 * Builds a copy of a timeline with one adjustment clip added; the caller's timeline is left
 * untouched. The clicked track decides the role, the role decides which lane is reused or created,
 * and the clip goes in last. An early refusal returns the plan as first initialised, with the
 * timeline unchanged and no ids. Success is told by clipID, because a plan can carry a new lane
 * even when the clip was not placed.
 */
#include "editor/AdjustmentLayerPlanner.h"

#include "model/EditOperations.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

namespace vorn {

namespace {

bool overlapsSpan(const Track& track, double start, double duration) {
  return std::any_of(track.clips.begin(), track.clips.end(),
                     [&](const Clip& clip) { return EditOperations::clipOverlapsRange(clip, start, duration); });
}

Clip makeAdjustmentClip(TrackLaneRole role, double start, double duration) {
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = Clip::adjustmentAssetID();
  clip.sourceCanvasCardID = std::nullopt;
  clip.kind = ClipKind::adjustment;
  clip.mediaKind = std::nullopt;
  clip.textOverlay = std::nullopt;
  clip.captionTranscript = std::nullopt;
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceStartTime = 0;
  // The source range starts at zero and is as long as the clip, so a layer of length 4 placed at
  // 10 has source 0 to 4.
  clip.sourceDuration = duration;
  clip.name = role == TrackLaneRole::audioAdjustment ? QStringLiteral("Audio Adjustment Layer")
                                                     : QStringLiteral("Adjustment Layer");
  clip.audioMuted = false;
  clip.isEnabled = true;
  return clip;
}

}  // namespace

AdjustmentLayerPlanner::Plan AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(const Timeline& timeline,
                                                                                   const QUuid& trackID, double start,
                                                                                   double duration) {
  assertMainThread();
  Plan plan{timeline, false, std::nullopt, std::nullopt, std::nullopt};
  const qsizetype targetIndex = indexOfTrack(timeline.tracks, trackID);
  if (targetIndex < 0) {
    qCInfo(logEditor) << "Timeline adjustment layer insert ignored because target track was missing";
    return plan;
  }
  const Track& target = timeline.tracks[targetIndex];
  if (target.isLocked) {
    qCInfo(logEditor) << "Timeline adjustment layer insert blocked because target track is locked";
    return plan;
  }
  // A clicked lane that already has a special role keeps it; only a plain media track has its role
  // derived from its type.
  TrackLaneRole role;
  if (target.laneRole != TrackLaneRole::media) {
    role = target.laneRole;
  } else if (target.type == Track::TrackType::video) {
    role = TrackLaneRole::videoAdjustment;
  } else if (target.type == Track::TrackType::audio) {
    role = TrackLaneRole::audioAdjustment;
  } else {
    qCInfo(logEditor) << "Timeline adjustment layer insert ignored because target track was incompatible";
    return plan;
  }

  TrackList tracks = timeline.tracks;
  qsizetype laneIndex = -1;
  bool createdLane = false;
  // The clicked lane itself is taken without an overlap test, so an occupied span is left for
  // insertClipWithoutOverwrite to settle.
  if (target.laneRole == role) {
    laneIndex = targetIndex;
  } else {
    for (qsizetype i = 0; i < countOf(tracks); ++i) {
      const Track& lane = tracks[i];
      if (lane.laneRole != role) continue;
      // An audio lane qualifies only when it precedes the clicked track. With the click at index
      // 3, a free audio lane at 4 is passed over, while a video lane may sit at any index.
      if (role == TrackLaneRole::audioAdjustment && i >= targetIndex) continue;
      // A locked lane refuses edits, so it never receives a layer it was not clicked for.
      if (lane.isLocked) continue;
      if (overlapsSpan(lane, start, duration)) continue;
      laneIndex = i;
      break;
    }
    if (laneIndex < 0) {
      Track lane;
      lane.id = QUuid::createUuid();
      // Name and position are both worked out before the insert, so the count and the indexes
      // still describe the list without the new lane.
      lane.name = adjustmentLaneName(role, tracks);
      lane.type = role == TrackLaneRole::videoAdjustment ? Track::TrackType::video : Track::TrackType::audio;
      lane.laneRole = role;
      lane.isMuted = false;
      lane.isSolo = false;
      lane.isVisible = true;
      lane.isLocked = false;
      laneIndex = adjustmentLaneInsertionIndex(role, targetIndex, tracks);
      tracks.insert(tracks.begin() + laneIndex, std::move(lane));
      createdLane = true;
    }
  }

  const Clip clip = makeAdjustmentClip(role, start, duration);
  tracks[laneIndex] = EditOperations::insertClipWithoutOverwrite(clip, tracks[laneIndex]);
  plan.createdLane = createdLane;
  // The insert may leave the clip out, so the ids and role are reported only once the clip is
  // found in the lane.
  if (trackHasClip(tracks[laneIndex], clip.id)) {
    plan.clipID = clip.id;
    plan.laneID = tracks[laneIndex].id;
    plan.role = role;
  }
  plan.timeline.tracks = std::move(tracks);
  return plan;
}

QString AdjustmentLayerPlanner::adjustmentLaneName(TrackLaneRole role, const TrackList& tracks) {
  // Numbering follows the lanes of the same role already present: with two audio lanes, the next
  // is "AUDIO ADJUSTMENT 3".
  const qsizetype count =
      std::count_if(tracks.begin(), tracks.end(), [&](const Track& track) { return track.laneRole == role; });
  const QString prefix = role == TrackLaneRole::audioAdjustment ? QStringLiteral("AUDIO ADJUSTMENT ")
                                                                : QStringLiteral("VIDEO ADJUSTMENT ");
  return prefix + QString::number(count + 1);
}

qsizetype AdjustmentLayerPlanner::adjustmentLaneInsertionIndex(TrackLaneRole role, qsizetype targetIndex,
                                                               const TrackList& tracks) {
  if (role == TrackLaneRole::audioAdjustment) {
    // The scan runs backwards from the clicked track, so the new lane lands right after the
    // nearest preceding audio adjustment lane. With that lane at 1 and the click at 3, the result
    // is 2; with none, the new lane takes the clicked track's index and pushes it down.
    for (qsizetype i = std::min(targetIndex, countOf(tracks)) - 1; i >= 0; --i) {
      if (tracks[i].laneRole == TrackLaneRole::audioAdjustment) return i + 1;
    }
    return targetIndex;
  }
  // Video lanes ignore the click position: a new one follows the last existing video adjustment
  // lane, or else goes before the first video or audio track.
  for (qsizetype i = countOf(tracks) - 1; i >= 0; --i) {
    if (tracks[i].laneRole == TrackLaneRole::videoAdjustment) return i + 1;
  }
  for (qsizetype i = 0; i < countOf(tracks); ++i) {
    if (tracks[i].type == Track::TrackType::video || tracks[i].type == Track::TrackType::audio) return i;
  }
  return countOf(tracks);
}

}  // namespace vorn
