#pragma once

#include "model/Timeline.h"

#include <QUuid>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace vorn {

// The containers the document model keeps tracks and clips in, named once for the timeline state.
using TrackList = std::remove_cvref_t<decltype(std::declval<Timeline>().tracks)>;
using ClipList = std::remove_cvref_t<decltype(std::declval<Track>().clips)>;
using TransitionList = std::remove_cvref_t<decltype(std::declval<Track>().transitions)>;
using ModifierList = std::remove_cvref_t<decltype(std::declval<Clip>().modifiers)>;

inline qsizetype countOf(const auto& list) { return static_cast<qsizetype>(list.size()); }

// Stable sort by start time, the order tracks keep their clips in.
inline void sortClipsByStartTime(ClipList& clips) {
  std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.startTime < b.startTime; });
}

inline bool trackHasClip(const Track& track, const QUuid& clipID) {
  return std::any_of(track.clips.begin(), track.clips.end(), [&](const Clip& clip) { return clip.id == clipID; });
}

// Index of the first track with the id, or -1.
inline qsizetype indexOfTrack(const TrackList& tracks, const QUuid& trackID) {
  for (qsizetype i = 0; i < countOf(tracks); ++i) {
    if (tracks[i].id == trackID) return i;
  }
  return -1;
}

}  // namespace vorn
