#pragma once

#include "model/Asset.h"
#include "model/Clip.h"

#include <optional>

namespace vorn {

// The two edges of a clip a trim moves: its start (left on the lane) and its end (right).
enum class ClipTrimEdge { left, right };

}  // namespace vorn

// The trim rules that the timeline's edge drag and the agents' trim tool share: where a clip's start or
// end edge lands when it is asked to move, given its neighbours and what is known of its media. Pure.
namespace vorn::EditOperations {

// What a trim knows of a clip's media. Video and sound run in time: they have a first instant, and an
// end when the length is known. A still image, a text or an adjustment has no source time to run out
// of, so its edges may be stretched either way; its source still never starts before 0.
struct TrimSource {
  std::optional<double> length;
  bool timed = false;
};

// What a trim knows of the media of a clip whose asset this is (none: the clip shows no media, or the
// asset is gone).
TrimSource trimSourceOf(const Asset* asset);

// The clip with its start edge moved to `requestedStart`, kept at or after `lowerBound` (the end of the
// clip before it) and at least `shortest` (one frame) before its own end, and within its media: a timed
// source stops the edge at its first instant and cuts the clip where the media ends. None when nothing of
// the clip would remain.
std::optional<Clip> trimmingStart(const Clip& clip, double requestedStart, double lowerBound, const TrimSource& source,
                                  double shortest);

// The clip with its end edge moved to `requestedEnd`, kept at or before `upperBound` (the start of the
// clip after it), at least `shortest` (one frame) after its start, and within its media; the source
// lasts as long as the clip. A clip already shorter than `shortest` is not lengthened by the hold. None
// when nothing of the clip would remain.
std::optional<Clip> trimmingEnd(const Clip& clip, double requestedEnd, double upperBound, const TrimSource& source,
                                double shortest);

}  // namespace vorn::EditOperations
