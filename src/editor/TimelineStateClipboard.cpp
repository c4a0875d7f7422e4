// The timeline's own clipboard: copy, paste at the playhead and duplicate.
#include "editor/TimelineState.h"

#include "model/ClipFrameGrid.h"
#include "model/EditOperations.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// The entries come out in track order, then clip order, each with the id of its track so that a
// paste can return to that lane. With nothing selected the earlier clipboard stays as it was.
void TimelineState::copySelectedClips() {
  assertMainThread();
  if (m_selectedClipIDs.isEmpty()) return;
  std::vector<ClipboardEntry> entries;
  for (const Track& t : m_timeline.tracks) {
    for (const Clip& clip : t.clips) {
      if (m_selectedClipIDs.contains(clip.id)) entries.push_back({clip, t.id});
    }
  }
  setClipboard(std::move(entries));
}

void TimelineState::pasteClipboard() {
  assertMainThread();
  if (m_clipboard.empty()) return;
  if (!std::isfinite(m_playheadTime)) {
    qCInfo(logEditor) << "Timeline paste rejected non-finite playhead time";
    return;
  }
  // The earliest start lands on the playhead and the other entries keep their distance from it:
  // clips at 2 and 5 pasted at 10 start at 10 and 13.
  double earliest = m_clipboard.front().clip.startTime;
  for (const ClipboardEntry& entry : m_clipboard) earliest = std::min(earliest, entry.clip.startTime);
  const double playhead = m_playheadTime;
  Timeline updated = m_timeline;
  // The copies for each track, in clipboard order; each track takes all of its copies in one insertion.
  QList<std::pair<qsizetype, QList<Clip>>> copiesByTrack;
  for (const ClipboardEntry& entry : m_clipboard) {
    const Clip& source = entry.clip;
    Clip copy;
    // A fresh id tells the copy from its source, which may still be on the timeline. The landing
    // check and the new selection below both rely on it.
    copy.id = QUuid::createUuid();
    copy.assetID = source.assetID;
    copy.kind = source.kind;
    copy.mediaKind = source.mediaKind;
    const double start = source.startTime + (playhead - earliest);
    copy.startTime = start < 0 ? 0 : start;
    copy.duration = source.duration;
    copy.sourceStartTime = source.sourceStartTime;
    copy.sourceDuration = source.sourceDuration;
    copy.effects = source.effects;
    copy.modifiers = source.modifiers;
    Clip::applyBaseModifiers(copy.modifiers, source.spatialConformMode(), source.volume(), source.opacity());
    copy.name = source.name;
    copy.audioMuted = source.audioMuted;
    copy.isEnabled = source.isEnabled;
    copy.tagIDs = source.tagIDs;
    copy = EditOperations::clipOnFrameGrid(copy, updated.settings.frameRate);

    // The lane is looked up by id because tracks may have been reordered or removed since the copy
    // was taken.
    const qsizetype index = indexOfTrack(updated.tracks, entry.trackID);
    if (index < 0) {
      qCInfo(logEditor) << "Timeline paste skipped clip because original track was missing";
      continue;
    }
    if (updated.tracks[index].isLocked) {
      qCInfo(logEditor) << "Timeline paste skipped clip because target track is locked";
      continue;
    }
    const auto group = std::find_if(copiesByTrack.begin(), copiesByTrack.end(),
                                    [index](const auto& candidate) { return candidate.first == index; });
    if (group == copiesByTrack.end()) {
      copiesByTrack.append({index, {copy}});
    } else {
      group->second.append(copy);
    }
  }
  QSet<QUuid> pasted;
  for (const auto& [index, copies] : copiesByTrack) {
    updated.tracks[index] = EditOperations::insertClipsWithoutOverwrite(copies, updated.tracks[index]);
    // The insertion can leave copies out, so the ids now on the lane are compared with the ones
    // handed in.
    QSet<QUuid> landed;
    for (const Clip& clip : updated.tracks[index].clips) landed.insert(clip.id);
    for (const Clip& copy : copies) {
      if (landed.contains(copy.id)) {
        pasted.insert(copy.id);
      } else {
        qCInfo(logEditor) << "Timeline paste skipped clip because no non-overlapping space was available";
      }
    }
  }
  // The selection moves to the copies after the commit went through; before that their ids name no
  // clip of the timeline.
  if (commitTimeline(std::move(updated))) setSelectedClipIDs(std::move(pasted));
}

// Works through the clipboard, so its earlier content is replaced. The playhead is lent to the
// paste and put back afterwards: with clips at 2 to 4 and 5 to 8, the copies start at 8 and 11.
void TimelineState::duplicateSelectedClips() {
  assertMainThread();
  if (m_selectedClipIDs.isEmpty()) return;
  copySelectedClips();
  const double playhead = m_playheadTime;
  std::optional<double> latestEnd;
  for (const Track& t : m_timeline.tracks) {
    for (const Clip& clip : t.clips) {
      if (!m_selectedClipIDs.contains(clip.id)) continue;
      const double end = clip.startTime + clip.duration;
      if (!latestEnd || end > *latestEnd) latestEnd = end;
    }
  }
  setPlayheadTime(latestEnd.value_or(playhead));
  pasteClipboard();
  setPlayheadTime(playhead);
}

}  // namespace vorn
