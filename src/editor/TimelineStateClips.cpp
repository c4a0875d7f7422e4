// Commands that change clips: split, update, modifiers, move, delete, text, transitions, adjustment
// layers, placement, audio and enabled state, transition overlap.
#include "editor/TimelineState.h"

#include "editor/AdjustmentLayerPlanner.h"
#include "editor/ClipRetiming.h"
#include "editor/TextClipName.h"
#include "editor/TimelineMovePlanner.h"
#include "editor/TransitionHandlePlan.h"
#include "model/ClipFrameGrid.h"
#include "model/EditOperations.h"
#include "platform/FrameTime.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <cmath>

namespace vorn {

namespace {

// NaN and infinity would slip through ordinary range comparisons, so the commands that take a
// whole clip from a caller test all four times here first.
bool hasFiniteTimes(const Clip& clip) {
  return std::isfinite(clip.startTime) && std::isfinite(clip.duration) && std::isfinite(clip.sourceStartTime) &&
         std::isfinite(clip.sourceDuration);
}

// The names are for the log. The switch has no default, which lets the compiler point out a role
// added later; the last return covers a value outside the enumerators.
const char* roleName(std::optional<TrackLaneRole> role) {
  if (!role) return "unknown";
  switch (*role) {
    case TrackLaneRole::media:
      return "media";
    case TrackLaneRole::videoAdjustment:
      return "videoAdjustment";
    case TrackLaneRole::audioAdjustment:
      return "audioAdjustment";
  }
  return "unknown";
}

const char* transitionKindName(TimelineTransitionKind kind) {
  switch (kind) {
    case TimelineTransitionKind::crossDissolve:
      return "crossDissolve";
    case TimelineTransitionKind::filmDissolve:
      return "filmDissolve";
    case TimelineTransitionKind::additiveDissolve:
      return "additiveDissolve";
    case TimelineTransitionKind::dipToBlack:
      return "dipToBlack";
    case TimelineTransitionKind::dipToWhite:
      return "dipToWhite";
    case TimelineTransitionKind::wipe:
      return "wipe";
  }
  return "crossDissolve";
}

// Dips are the kinds that carry a hold time; addOrEditTransition stores zero for the others.
bool isDip(TimelineTransitionKind kind) {
  return kind == TimelineTransitionKind::dipToBlack || kind == TimelineTransitionKind::dipToWhite;
}

// A transition joins two clips of one track, so it goes when the clip on either side of it leaves
// the lane.
void removeTransitionsNaming(Track& track, const QUuid& clipID) {
  track.transitions.erase(
      std::remove_if(track.transitions.begin(), track.transitions.end(),
                     [&](const TimelineTransition& t) { return t.fromClipID == clipID || t.toClipID == clipID; }),
      track.transitions.end());
}

}  // namespace

// The result is a pair of indexes into the stored timeline. It also fits a fresh copy of that
// timeline, which is how the commands below use it, but not a timeline whose tracks or clips have
// since changed order.
std::optional<TimelineState::ClipPosition> TimelineState::locateClip(const QUuid& id) const {
  for (qsizetype ti = 0; ti < countOf(m_timeline.tracks); ++ti) {
    const Track& t = m_timeline.tracks[ti];
    for (qsizetype ci = 0; ci < countOf(t.clips); ++ci) {
      if (t.clips[ci].id == id) return ClipPosition{ti, ci};
    }
  }
  return std::nullopt;
}

// Works lane by lane on a copy and commits once, so all the cuts form one edit. Selected clips
// that the playhead does not cross stay whole.
void TimelineState::splitSelectedClipsAtPlayhead() {
  assertMainThread();
  const double t = m_playheadTime;
  Timeline updated = m_timeline;
  bool any = false;
  for (Track& tr : updated.tracks) {
    if (tr.isLocked) continue;
    // The ids are gathered first because splitClip hands back a whole new track, which would pull
    // the clip list out from under a loop still running over it.
    QList<QUuid> ids;
    for (const Clip& clip : tr.clips) {
      // Both comparisons are strict, as a cut on an edge would make an empty piece: a clip from 2
      // to 5 is cut at 4 but not at 2 or 5. A NaN playhead fails them and cuts nothing.
      if (!m_selectedClipIDs.contains(clip.id) || !(clip.startTime < t && t < clip.startTime + clip.duration)) continue;
      // A clip placed off the frame grid is left whole where a piece would be shorter than a frame.
      if (EditOperations::isShorterThanOneFrame(t - clip.startTime, updated.settings.frameRate) ||
          EditOperations::isShorterThanOneFrame(clip.startTime + clip.duration - t, updated.settings.frameRate)) {
        qCInfo(logEditor) << "Timeline split skipped a clip: a piece would be shorter than one frame";
        continue;
      }
      ids.append(clip.id);
    }
    for (const QUuid& id : ids) {
      tr = EditOperations::splitClip(id, tr, t);
      any = true;
    }
  }
  if (!any) return;
  commitTimeline(std::move(updated));
}

// Runs the change on a copy of the clip and stores the result if it differs. The callback is not
// run for a missing clip. It should touch nothing but the clip it is given, since the comparison
// afterwards still reads the stored one by reference.
void TimelineState::updateClip(const QUuid& id, const std::function<void(Clip&)>& change) {
  assertMainThread();
  const std::optional<ClipPosition> position = locateClip(id);
  if (!position) return;
  const Clip& current = m_timeline.tracks[position->trackIndex].clips[position->clipIndex];
  Clip changed = current;
  change(changed);
  // Stopping here spares the copy of the timeline and lets callers pass changes that may turn out
  // to do nothing, such as an edit of a modifier the clip does not have.
  if (changed == current) return;
  if (!hasFiniteTimes(changed)) {
    qCInfo(logEditor) << "Timeline clip update rejected non-finite time";
    return;
  }
  Timeline updated = m_timeline;
  updated.tracks[position->trackIndex].clips[position->clipIndex] = std::move(changed);
  commitTimeline(std::move(updated));
}

void TimelineState::addModifier(const Modifier& modifier, const QUuid& clipID) {
  updateClip(clipID, [&](Clip& clip) { clip.modifiers.push_back(modifier); });
}

// The first modifier with the id is changed. When none has it the clip stays equal to the stored
// one and updateClip drops the edit.
void TimelineState::updateModifier(const QUuid& clipID, const QUuid& modifierID,
                                   const std::function<void(Modifier&)>& change) {
  updateClip(clipID, [&](Clip& clip) {
    for (Modifier& modifier : clip.modifiers) {
      if (modifier.id == modifierID) {
        change(modifier);
        return;
      }
    }
  });
}

// Replaces the whole modifier list and brings along what depends on it: the clip's timing when the
// speed differs and its caption lines when the words per line differ. All of it goes into one
// commit, so a single undo step covers it.
void TimelineState::setModifiers(ModifierList modifiers, const QUuid& clipID) {
  assertMainThread();
  const std::optional<ClipPosition> position = locateClip(clipID);
  if (!position) return;
  const Clip& current = m_timeline.tracks[position->trackIndex].clips[position->clipIndex];
  const double oldSpeed = ClipRetiming::speedFactor(current.modifiers);
  const double newSpeed = ClipRetiming::speedFactor(modifiers);
  // This comes before the retiming below, which would otherwise spread a NaN or infinite speed
  // into the clip's times.
  if (!std::isfinite(newSpeed)) {
    qCInfo(logEditor) << "Timeline modifier change rejected non-finite speed";
    return;
  }
  // Like a split, a speed that would leave the clip shorter than a frame leaves it as it is.
  if (ClipRetiming::speedLeavingLessThanAFrame(current, modifiers, m_timeline.settings.frameRate)) {
    qCInfo(logEditor) << "Timeline modifier change rejected: the speed would leave the clip shorter than one frame";
    return;
  }
  // Both values are read here because the new list is moved into the timeline a few lines down and
  // is not to be read after that.
  const std::optional<int> oldWords = ClipRetiming::captionMaxWordsPerLine(current.modifiers);
  const std::optional<int> newWords = ClipRetiming::captionMaxWordsPerLine(modifiers);

  Timeline updated = m_timeline;
  updated.tracks[position->trackIndex].clips[position->clipIndex].modifiers = std::move(modifiers);
  // The negated comparison makes a NaN old speed count as a change, so the clip is retimed to the
  // new finite one. A difference of at most 1e-9 is taken as rounding and leaves the times alone.
  if (!(std::abs(oldSpeed - newSpeed) <= 1e-9)) ClipRetiming::retimeClip(clipID, updated.tracks, newSpeed);
  // A list without a words-per-line setting leaves the present caption lines as they are, as does
  // an unchanged number.
  if (newWords && newWords != oldWords) {
    Clip& clip = updated.tracks[position->trackIndex].clips[position->clipIndex];
    if (clip.captionTranscript) clip.captionTranscript = clip.captionTranscript->regrouped(*newWords);
  }
  commitTimeline(std::move(updated));
}

// Regroups the transcript directly, without touching the modifier list that setModifiers reads its
// word count from.
void TimelineState::regroupCaptions(const QUuid& clipID, int maxWordsPerLine) {
  assertMainThread();
  updateClip(clipID, [&](Clip& clip) {
    if (clip.captionTranscript) clip.captionTranscript = clip.captionTranscript->regrouped(maxWordsPerLine);
  });
}

void TimelineState::updateCaptionLineText(const QUuid& clipID, const QUuid& lineID, const QString& text) {
  assertMainThread();
  // Trimming serves this test alone; the text is passed on with its outer spaces.
  if (text.trimmed().isEmpty()) return;
  updateClip(clipID, [&](Clip& clip) {
    if (!clip.captionTranscript) return;
    for (CaptionLine& line : clip.captionTranscript->lines) {
      if (line.id != lineID) continue;
      // The line is replaced as a whole by the one replacingText returns, and the search ends
      // there.
      line = line.replacingText(text);
      return;
    }
  });
}

// The clip named by id is the one being dragged and must be part of the selection. The planner
// also gets the full selection and the distance travelled, so a drag from 3 to 5 passes an offset
// of 2 and a target time of 5.
void TimelineState::moveClip(const QUuid& id, const QUuid& targetTrackID, double from, double to) {
  assertMainThread();
  if (!std::isfinite(from) || !std::isfinite(to)) {
    qCInfo(logEditor) << "Timeline move rejected non-finite time";
    return;
  }
  // An unselected clip is treated like a missing one, which leads to the same refusal below.
  const std::optional<FoundClip> found = m_selectedClipIDs.contains(id) ? findClip(id) : std::nullopt;
  const qsizetype sourceIndex = found ? indexOfTrack(m_timeline.tracks, found->trackID) : -1;
  const qsizetype targetIndex = indexOfTrack(m_timeline.tracks, targetTrackID);
  if (!found || sourceIndex < 0 || targetIndex < 0) {
    qCInfo(logEditor) << "Timeline move skipped because selected clip or target track was missing";
    return;
  }
  const Track& source = m_timeline.tracks[sourceIndex];
  const Track& target = m_timeline.tracks[targetIndex];
  // The role counts as well as the type, because a media lane and an adjustment lane can share a
  // track type yet hold different clips.
  if (source.type != target.type || source.laneRole != target.laneRole) {
    qCInfo(logEditor) << "Timeline move blocked by incompatible target track";
    return;
  }
  if (source.isLocked || target.isLocked) {
    qCInfo(logEditor) << "Timeline move blocked because source or target track is locked";
    return;
  }
  commitTimeline(TimelineMovePlanner::timelineAfterMove(m_timeline, found->clip, found->trackID, targetTrackID,
                                                        m_selectedClipIDs, sourceIndex, id, targetIndex, to - from,
                                                        to));
}

// Removes the selected clips from the unlocked lanes in one edit, together with the transitions
// that name them.
void TimelineState::deleteSelectedClips() {
  assertMainThread();
  if (m_selectedClipIDs.isEmpty()) return;
  Timeline updated = m_timeline;
  for (Track& t : updated.tracks) {
    if (t.isLocked) continue;
    t.clips.erase(std::remove_if(t.clips.begin(), t.clips.end(),
                                 [&](const Clip& clip) { return m_selectedClipIDs.contains(clip.id); }),
                  t.clips.end());
    // A transition goes when either of its clips is deleted, even if the other stays, since it
    // would otherwise point at a clip that is gone.
    t.transitions.erase(std::remove_if(t.transitions.begin(), t.transitions.end(),
                                       [&](const TimelineTransition& tr) {
                                         return m_selectedClipIDs.contains(tr.fromClipID) ||
                                                m_selectedClipIDs.contains(tr.toClipID);
                                       }),
                        t.transitions.end());
  }
  // The selection is cleared after a successful commit. When the edit is refused, or the selected
  // clips all sit on locked lanes, it stays as it was.
  if (!commitTimeline(std::move(updated))) return;
  setSelectedClipIDs({});
  setSelectionAnchorClipID(std::nullopt);
}

void TimelineState::setTextOverlay(const TextOverlay& overlay, const QUuid& clipID) {
  assertMainThread();
  const std::optional<ClipPosition> position = locateClip(clipID);
  if (!position) return;
  // The kind is tested before the timeline is copied, so a text overlay cannot be put on a media
  // clip through this command.
  if (m_timeline.tracks[position->trackIndex].clips[position->clipIndex].kind != ClipKind::text) {
    qCInfo(logEditor) << "Timeline setTextOverlay ignored for non-text clip kind";
    return;
  }
  Timeline updated = m_timeline;
  updated.tracks[position->trackIndex].clips[position->clipIndex].textOverlay = overlay;
  commitTimeline(std::move(updated));
}

// Puts a five-second text clip at the given time, or at the playhead when none is given. The first
// unlocked text lane with that span free takes it; otherwise a new lane is made for it.
QUuid TimelineState::addTextClip(std::optional<double> at, const QString& text) {
  assertMainThread();
  double start = at.value_or(m_playheadTime);
  // Written as a negation so that NaN is caught along with negative times; both start at zero, and
  // so does infinity.
  if (!(start >= 0) || !std::isfinite(start)) start = 0;
  // The start is moved to the nearest frame before the overlap test, so the span tested is the
  // span used. At 25 frames per second a time of 1.03 becomes 1.04.
  start = nearestFrameTime(start, framesPerSecond(m_timeline.settings.frameRate));
  constexpr double kTextClipDuration = 5;

  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = Clip::textAssetID();
  clip.kind = ClipKind::text;
  clip.mediaKind = CardKind::text;
  clip.textOverlay = TextOverlay{text};
  clip.startTime = start;
  clip.duration = kTextClipDuration;
  clip.sourceStartTime = 0;
  // The source span equals the length on the timeline, which keeps the ratio between them, the one
  // later trims work with, at one.
  clip.sourceDuration = kTextClipDuration;
  Modifier style;
  style.id = QUuid::createUuid();
  style.kindID = QStringLiteral("text.style");
  style.isEnabled = true;
  style.parameters.setValue(QStringLiteral("fontSize"), ModifierValue::makeDouble(15));
  style.parameters.setValue(QStringLiteral("fontName"), ModifierValue::makeString(QStringLiteral("System")));
  style.parameters.setValue(QStringLiteral("alignment"), ModifierValue::makeString(QStringLiteral("Left")));
  style.parameters.setValue(QStringLiteral("bold"), ModifierValue::makeBool(false));
  style.parameters.setValue(QStringLiteral("italic"), ModifierValue::makeBool(false));
  clip.modifiers.push_back(style);
  clip.name = textClipName(text);
  clip.audioMuted = false;
  clip.isEnabled = true;

  Timeline updated = m_timeline;
  bool placed = false;
  for (Track& t : updated.tracks) {
    if (t.isLocked || t.type != Track::TrackType::text || t.laneRole != TrackLaneRole::media) continue;
    // The insertion fits a clip into whatever room there is, so the whole span is tested first. A
    // lane that passes takes the clip at its start and in full length.
    const bool overlaps = std::any_of(t.clips.begin(), t.clips.end(), [&](const Clip& other) {
      return EditOperations::clipOverlapsRange(other, start, kTextClipDuration);
    });
    if (overlaps) continue;
    t = EditOperations::insertClipWithoutOverwrite(clip, t);
    placed = true;
    break;
  }
  if (!placed) {
    Track lane;
    lane.id = QUuid::createUuid();
    lane.name = defaultTrackName(Track::TrackType::text);
    lane.type = Track::TrackType::text;
    lane.laneRole = TrackLaneRole::media;
    lane.isMuted = false;
    lane.isSolo = false;
    lane.isVisible = true;
    lane.isLocked = false;
    lane = EditOperations::insertClipWithoutOverwrite(clip, lane);
    // The index is worked out from the stored timeline. That is valid for the copy too, because no
    // track of the copy has been added or removed at this point.
    updated.tracks.insert(updated.tracks.begin() + newTrackInsertionIndex(Track::TrackType::text), std::move(lane));
  }
  commitTimeline(std::move(updated));
  selectClip(clip.id, false);
  qCInfo(logEditor) << "Timeline text clip added source=addText";
  return clip.id;
}

// Adds a transition between the two clips or, if that pair already has one, overwrites its
// settings. Out-of-range lengths are clamped rather than refused, and the log tells the
// difference.
void TimelineState::addOrEditTransition(const QUuid& trackID, const QUuid& fromClipID, const QUuid& toClipID,
                                        TimelineTransitionKind kind, TimelineTransitionAlignment alignment,
                                        TimelineTransitionCurve curve, double duration, double hold) {
  assertMainThread();
  // A missing track is not refused here: it passes through without a change and ends at the
  // message for an invalid edit point.
  if (const qsizetype index = indexOfTrack(m_timeline.tracks, trackID);
      index >= 0 && m_timeline.tracks[index].isLocked) {
    qCInfo(logEditor) << "Timeline transition add/edit blocked because track is locked";
    return;
  }
  // The lookup takes the timeline as an argument so that it can run before and after the commit.
  // The second run reports what is really stored, also when the commit was refused.
  auto findTransition = [&](const Timeline& timeline) -> std::optional<TimelineTransition> {
    const qsizetype index = indexOfTrack(timeline.tracks, trackID);
    if (index < 0) return std::nullopt;
    for (const TimelineTransition& t : timeline.tracks[index].transitions) {
      if (t.fromClipID == fromClipID && t.toClipID == toClipID) return t;
    }
    return std::nullopt;
  };
  const std::optional<TimelineTransition> before = findTransition(m_timeline);

  Timeline updated = m_timeline;
  const qsizetype index = indexOfTrack(updated.tracks, trackID);
  if (index >= 0) {
    Track& t = updated.tracks[index];
    // These pointers lead into the copy's clip list. They stay valid because only the transitions
    // of the track are changed from here on.
    const Clip* from = nullptr;
    const Clip* to = nullptr;
    for (const Clip& clip : t.clips) {
      if (!from && clip.id == fromClipID) from = &clip;
      if (!to && clip.id == toClipID) to = &clip;
    }
    bool isEditPoint = false;
    if (t.type != Track::TrackType::text && from && to) {
      // Having both clips on the track is not enough: the track itself must report a junction from
      // the first to the second, so clips that are not joined in that order get no transition.
      for (const TimelineTransitionJunction& junction : t.transitionJunctions()) {
        if (junction.fromClipID == fromClipID && junction.toClipID == toClipID) isEditPoint = true;
      }
    }
    if (isEditPoint) {
      // NaN is tested apart because std::max would return it here. The floor of 0.1 applies to the
      // request, and the shorter clip then limits it: clips of 2 and 0.4 seconds with a request of
      // 1 give 0.4.
      const double requested = std::isnan(duration) ? 0.1 : std::max(duration, 0.1);
      const double d = std::min({from->duration, to->duration, requested});
      // The hold may take up at most 80 percent of the clamped length, which leaves the rest for
      // the fades: a length of 0.5 with a hold of 1 asked for stores 0.4. NaN and negative holds
      // become zero.
      const double h = isDip(kind) ? (std::isnan(hold) ? 0.0 : std::max(std::min(hold, 0.8 * d), 0.0)) : 0.0;
      auto existing = std::find_if(t.transitions.begin(), t.transitions.end(), [&](const TimelineTransition& tr) {
        return tr.fromClipID == fromClipID && tr.toClipID == toClipID;
      });
      TimelineTransition transition;
      // An edit keeps the id, so whatever refers to the transition by it still finds the same one.
      transition.id = existing != t.transitions.end() ? existing->id : QUuid::createUuid();
      transition.fromClipID = fromClipID;
      transition.toClipID = toClipID;
      transition.kind = kind;
      transition.duration = d;
      transition.alignment = alignment;
      transition.hold = h;
      transition.curve = curve;
      if (existing != t.transitions.end()) {
        *existing = transition;
      } else {
        t.transitions.push_back(transition);
      }
    }
  }
  commitTimeline(std::move(updated));

  const std::optional<TimelineTransition> after = findTransition(m_timeline);
  if (!after) {
    qCInfo(logEditor) << "Timeline transition add/edit ignored because the edit point is invalid";
    return;
  }
  // The negated form also reports a NaN request, for which no difference would compare as greater
  // than the tolerance.
  if (!(std::abs(after->duration - duration) <= 1e-6)) {
    qCInfo(logEditor, "Timeline transition duration clamped from %f to %f", duration, after->duration);
  }
  if (isDip(kind) && !(std::abs(after->hold - hold) <= 1e-6)) {
    qCInfo(logEditor, "Timeline transition hold clamped from %f to %f", hold, after->hold);
  }
  if (!before) qCInfo(logEditor, "Timeline transition added kind=%s", transitionKindName(after->kind));
}

// Cleans up the requested span, leaves the choice of lane to the planner and selects the new clip
// if the planner made one. Without a clip the selection stays as it is.
void TimelineState::insertAdjustmentLayer(const QUuid& trackID, double start, double duration) {
  assertMainThread();
  if (!std::isfinite(start) || !std::isfinite(duration)) {
    qCInfo(logEditor) << "Timeline adjustment layer insert rejected non-finite time";
    return;
  }
  // A new layer's edges land on frame starts, like every clip the editor makes.
  const double fps = framesPerSecond(m_timeline.settings.frameRate);
  const double clampedStart = nearestFrameTime(std::max(start, 0.0), fps);
  // The end is put on the grid and the start subtracted, rather than rounding the length. At 25
  // frames per second, 1.03 with a length of 1.03 starts at 1.04 and ends at 2.08, so it lasts
  // 1.04. Short and negative lengths become half a second.
  const double clampedDuration = std::max(nearestFrameTime(clampedStart + duration, fps) - clampedStart, 0.5);
  AdjustmentLayerPlanner::Plan plan =
      AdjustmentLayerPlanner::timelineAfterAdjustmentInsert(m_timeline, trackID, clampedStart, clampedDuration);
  commitTimeline(plan.timeline);
  if (!plan.clipID) {
    qCInfo(logEditor) << "Timeline adjustment layer insert produced no clip after edit validation";
    return;
  }
  setSelectedClipIDs({*plan.clipID});
  const QString lane = plan.laneID ? plan.laneID->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil");
  qCInfo(logEditor, "Timeline adjustment layer inserted role=%s lane=%s start=%f duration=%f createdLane=%d",
         roleName(plan.role), qPrintable(lane), clampedStart, clampedDuration, static_cast<int>(plan.createdLane));
}

// Works on values alone and commits nothing. Each refusal returns the timeline it was given, which
// a caller can pass to the commit gate and have dropped as unchanged.
Timeline TimelineState::insertingMediaClip(const Clip& clip, const QUuid& trackID, const Timeline& timeline,
                                           PlacedTimes times) {
  const qsizetype index = indexOfTrack(timeline.tracks, trackID);
  if (index < 0) return timeline;
  const Track& t = timeline.tracks[index];
  if (t.laneRole != TrackLaneRole::media) {
    qCInfo(logEditor) << "Timeline media clip insert rejected because target track is an adjustment lane";
    return timeline;
  }
  if (t.isLocked) {
    qCInfo(logEditor) << "Timeline media clip insert blocked because target track is locked";
    return timeline;
  }
  if (!hasFiniteTimes(clip)) {
    qCInfo(logEditor) << "Timeline media clip insert rejected non-finite time";
    return timeline;
  }
  const FrameRate rate = timeline.settings.frameRate;
  // Either way the clip is brought to at least one frame before the insertion, so a shorter result
  // afterwards comes from the lack of room on the lane.
  const Clip placed = times == PlacedTimes::onFrameGrid ? EditOperations::clipOnFrameGrid(clip, rate)
                                                        : EditOperations::clipHeldToOneFrame(clip, rate);
  const Track inserted = EditOperations::insertClipWithoutOverwrite(placed, t);
  const Clip* fitted = inserted.findClip(placed.id);
  // The length is checked again after the insertion because fitting the clip between its
  // neighbours can shorten it. The fitted clip is found by id, as its times may no longer be those
  // asked for.
  if (fitted && EditOperations::isShorterThanOneFrame(fitted->duration, rate)) {
    qCInfo(logEditor) << "Timeline media clip insert rejected because the room left for it is less than one frame";
    return timeline;
  }
  Timeline updated = timeline;
  updated.tracks[index] = inserted;
  return updated;
}

void TimelineState::moveSelectedClips(bool toBack) {
  assertMainThread();
  if (m_selectedClipIDs.isEmpty()) return;
  commitTimeline(movingSelectedClips(m_timeline, toBack));
}

// Moves the selected clips of each unlocked lane to the first or last unlocked lane of the same
// type and role. It returns the result without committing it; moveSelectedClips does that.
Timeline TimelineState::movingSelectedClips(const Timeline& timeline, bool toBack) const {
  // The source lanes are listed before anything moves. Their indexes hold throughout, since clips
  // change lanes here but no track is added or removed.
  std::vector<qsizetype> sources;
  for (qsizetype i = 0; i < countOf(timeline.tracks); ++i) {
    const Track& t = timeline.tracks[i];
    if (std::any_of(t.clips.begin(), t.clips.end(), [&](const Clip& c) { return m_selectedClipIDs.contains(c.id); })) {
      sources.push_back(i);
    }
  }
  Timeline updated = timeline;
  TrackList& tracks = updated.tracks;
  for (qsizetype source : sources) {
    if (tracks[source].isLocked) continue;
    // The clips are copied out because the loop below erases them from the lane one by one.
    std::vector<Clip> taken;
    for (const Clip& c : tracks[source].clips) {
      if (m_selectedClipIDs.contains(c.id)) taken.push_back(c);
    }
    // The list has at least one entry: the source lane is unlocked and matches itself. That is
    // what makes taking its front or back valid.
    std::vector<qsizetype> candidates;
    for (qsizetype i = 0; i < countOf(tracks); ++i) {
      if (tracks[i].type == tracks[source].type && tracks[i].laneRole == tracks[source].laneRole &&
          !tracks[i].isLocked) {
        candidates.push_back(i);
      }
    }
    // With matching lanes at 0, 2 and 3 and clips on 2, moving to the back targets 3 and to the
    // front targets 0. A source that is already the outermost lane is left alone.
    const qsizetype target = toBack ? candidates.back() : candidates.front();
    if (target == source) continue;
    for (const Clip& clip : taken) {
      // The insertion is tried on a separate track value, and the clip leaves its old lane once it
      // is known to have landed.
      Track landed = EditOperations::insertClipWithoutOverwrite(clip, tracks[target]);
      // A clip the target lane has no room for stays where it is rather than being lost.
      if (!trackHasClip(landed, clip.id)) continue;
      Track& from = tracks[source];
      from.clips.erase(
          std::remove_if(from.clips.begin(), from.clips.end(), [&](const Clip& c) { return c.id == clip.id; }),
          from.clips.end());
      // Its transitions stay behind and are dropped, because the neighbour they joined it to is
      // not on the new lane with it.
      removeTransitionsNaming(from, clip.id);
      tracks[target] = std::move(landed);
    }
  }
  return updated;
}

// Makes an audio clip from a clip on a video track, with the same start, length and source span so
// that sound and picture stay in step. The volume is carried over. Muting the source and adding
// the copy are one commit.
void TimelineState::copyAudio(const QUuid& clipID) {
  assertMainThread();
  const std::optional<ClipPosition> position = locateClip(clipID);
  if (!position || m_timeline.tracks[position->trackIndex].type != Track::TrackType::video) return;
  const Clip& source = m_timeline.tracks[position->trackIndex].clips[position->clipIndex];
  Clip audio;
  audio.id = QUuid::createUuid();
  audio.assetID = source.assetID;
  audio.kind = ClipKind::media;
  audio.mediaKind = CardKind::audio;
  audio.startTime = source.startTime;
  audio.duration = source.duration;
  audio.sourceStartTime = source.sourceStartTime;
  audio.sourceDuration = source.sourceDuration;
  Clip::applyBaseModifiers(audio.modifiers, SpatialConformMode::fit, source.volume(), 1.0);
  audio.name = source.name;
  audio.audioMuted = false;
  audio.isEnabled = true;
  commitTimeline(copyingAudio(m_timeline, position->trackIndex, position->clipIndex, audio));
}

// Both indexes must be valid in the timeline passed in; they are used unchecked. The first
// unlocked audio lane with the whole span free takes the copy, else a new lane does.
Timeline TimelineState::copyingAudio(const Timeline& timeline, qsizetype trackIndex, qsizetype clipIndex,
                                     const Clip& audioClip) const {
  Timeline updated = timeline;
  // The source is muted before the search for a lane so that both ways out of this method return
  // it muted; otherwise the sound would play twice.
  updated.tracks[trackIndex].clips[clipIndex].audioMuted = true;
  const double s = audioClip.startTime;
  for (Track& t : updated.tracks) {
    // Locked lanes refuse edits and adjustment lanes hold no media, so neither takes the copy.
    if (t.type != Track::TrackType::audio || t.isLocked || t.laneRole != TrackLaneRole::media) continue;
    const bool overlaps = std::any_of(t.clips.begin(), t.clips.end(), [&](const Clip& c) {
      return EditOperations::clipOverlapsRange(c, s, audioClip.duration);
    });
    if (overlaps) continue;
    t = EditOperations::insertClipWithoutOverwrite(audioClip, t);
    return updated;
  }
  Track lane;
  lane.id = QUuid::createUuid();
  lane.name = defaultTrackName(Track::TrackType::audio);
  lane.type = Track::TrackType::audio;
  lane.laneRole = TrackLaneRole::media;
  lane.isMuted = false;
  lane.isSolo = false;
  lane.isVisible = true;
  lane.isLocked = false;
  lane = EditOperations::insertClipWithoutOverwrite(audioClip, lane);
  // A new lane goes below the last audio lane, else below the last video lane, else at the end.
  // For video, video, audio, text it is inserted at 3; for video, video, text at 2.
  qsizetype insertAt = countOf(updated.tracks);
  qsizetype lastAudio = -1;
  qsizetype lastVideo = -1;
  for (qsizetype i = 0; i < countOf(updated.tracks); ++i) {
    if (updated.tracks[i].type == Track::TrackType::audio) lastAudio = i;
    if (updated.tracks[i].type == Track::TrackType::video) lastVideo = i;
  }
  if (lastAudio >= 0) {
    insertAt = lastAudio + 1;
  } else if (lastVideo >= 0) {
    insertAt = lastVideo + 1;
  }
  updated.tracks.insert(updated.tracks.begin() + insertAt, std::move(lane));
  return updated;
}

// The mute flag lives on the clip, not the track. Clips on other than video tracks are left alone.
void TimelineState::toggleClipAudio(const QUuid& clipID) {
  assertMainThread();
  const std::optional<ClipPosition> position = locateClip(clipID);
  if (!position || m_timeline.tracks[position->trackIndex].type != Track::TrackType::video) return;
  Timeline updated = m_timeline;
  Clip& clip = updated.tracks[position->trackIndex].clips[position->clipIndex];
  clip.audioMuted = !clip.audioMuted;
  commitTimeline(std::move(updated));
}

// Returns a changed copy for the caller to commit; the indexes must be valid, as they are not
// checked.
Timeline TimelineState::togglingClipEnabled(const Timeline& timeline, qsizetype trackIndex, qsizetype clipIndex) {
  Timeline updated = timeline;
  Track& t = updated.tracks[trackIndex];
  const qsizetype before = countOf(t.transitions);
  t.clips[clipIndex].isEnabled = !t.clips[clipIndex].isEnabled;
  // Reconciling follows the flip because it has to judge the transitions against the clip's new
  // state. The count taken beforehand is there just to tell whether any were dropped.
  t = EditOperations::reconcileTransitions(t);
  if (countOf(t.transitions) < before) {
    qCInfo(logEditor) << "Timeline stale transitions pruned after clip enabled state changed";
  }
  return updated;
}

// Trims the facing ends of two clips as the handle plan says, so that each keeps media beyond the
// join for a transition to use, then closes the gap this leaves. Without a usable plan the track
// compares equal to the original and nothing is committed.
void TimelineState::createTransitionOverlap(const QUuid& fromClipID, const QUuid& toClipID, const QUuid& trackID,
                                            const MediaDurationLookup& mediaDuration) {
  assertMainThread();
  const qsizetype index = indexOfTrack(m_timeline.tracks, trackID);
  if (index < 0) {
    qCInfo(logEditor) << "Timeline transition overlap ignored because the track was missing";
    return;
  }
  const Track& original = m_timeline.tracks[index];
  if (original.isLocked) {
    qCInfo(logEditor) << "Timeline transition overlap blocked because the track is locked";
    return;
  }
  Track result = original;
  const std::optional<TransitionHandlePlan> plan =
      TransitionHandlePlan::forTransition(fromClipID, toClipID, original, mediaDuration);
  if (plan) {
    // The trims are made on copies and written back together, so a pair that fails the check below
    // leaves the track as it was.
    Clip a = original.clips[plan->fromClipIndex];
    Clip b = original.clips[plan->toClipIndex];
    // The old end of the pair is kept before any trim, since both the gap and the clips to move
    // are measured from it.
    const double oldEnd = b.startTime + b.duration;
    const double tOut = plan->outgoingTrim;
    const double tIn = plan->incomingTrim;
    if (tOut > 1e-9) {
      // Source seconds per timeline second, taken before the length changes. A clip of 4 seconds
      // showing 8 of source has a rate of 2, so trimming 0.5 gives up 1 second of source. The
      // floor prevents a division by zero.
      const double rate = a.sourceDuration / std::max(a.duration, 0.0001);
      a.duration -= tOut;
      a.sourceDuration -= tOut * rate;
    }
    // The second clip is placed against the first one's new end, even when it is not trimmed
    // itself.
    b.startTime = a.startTime + a.duration;
    if (tIn > 1e-9) {
      const double q = tIn * (b.sourceDuration / std::max(b.duration, 0.0001));
      // The second clip is cut at its head, so its source start moves forward by the same amount
      // of source. The first is cut at its tail and keeps its source start.
      b.sourceStartTime += q;
      b.duration -= tIn;
      b.sourceDuration -= q;
    }
    // Nothing is written back if either trim would use up a clip or its source.
    if (a.duration > 0 && a.sourceDuration > 0 && b.duration > 0 && b.sourceDuration > 0) {
      result.clips[plan->fromClipIndex] = a;
      result.clips[plan->toClipIndex] = b;
      // The pair gives up the frames it now shares, so it ends earlier; what followed it on the lane follows it
      // still, instead of leaving that much black before the next clip.
      const double closed = oldEnd - (b.startTime + b.duration);
      if (closed > 1e-9) {
        for (qsizetype i = 0; i < result.clips.size(); ++i) {
          if (i == plan->fromClipIndex || i == plan->toClipIndex) continue;
          Clip& later = result.clips[i];
          // The small tolerance lets a clip that touched the old end count as following it despite
          // rounding; clips that start earlier do not move.
          if (later.startTime >= oldEnd - 1e-9) later.startTime = std::max(0.0, later.startTime - closed);
        }
      }
      // Sorting comes last because the plan's indexes refer to the old order. The transitions are
      // then checked against the final times.
      sortClipsByStartTime(result.clips);
      result = EditOperations::reconcileTransitions(result);
    }
  }
  // One comparison covers the cases without a plan, with trims too small to matter and with a pair
  // that would not survive them.
  if (result == original) {
    qCInfo(logEditor) << "Timeline transition overlap ignored because no valid handle adjustment was available";
    return;
  }
  commitTimeline(replacingTrack(m_timeline, index, trackID, result));
  qCInfo(logEditor) << "Timeline transition overlap created from adjacent clip media";
}

// The pair is matched in its direction; a transition running from the second clip to the first is
// not touched.
Timeline TimelineState::removingTransition(const Timeline& timeline, const QUuid& trackID, const QUuid& fromClipID,
                                           const QUuid& toClipID) {
  const qsizetype index = indexOfTrack(timeline.tracks, trackID);
  // A locked lane keeps its transitions whoever asks: the views commit this result directly.
  if (index < 0 || timeline.tracks[index].isLocked) return timeline;
  Timeline updated = timeline;
  TransitionList& transitions = updated.tracks[index].transitions;
  transitions.erase(
      std::remove_if(transitions.begin(), transitions.end(),
                     [&](const TimelineTransition& t) { return t.fromClipID == fromClipID && t.toClipID == toClipID; }),
      transitions.end());
  return updated;
}

Timeline TimelineState::replacingTrack(const Timeline& timeline, qsizetype index, const QUuid& id, const Track& track) {
  // The id must match as well as the index, so an index that has gone stale leaves the timeline
  // unchanged instead of overwriting another track.
  if (index < 0 || index >= countOf(timeline.tracks) || timeline.tracks[index].id != id) return timeline;
  Timeline updated = timeline;
  updated.tracks[index] = track;
  return updated;
}

}  // namespace vorn
