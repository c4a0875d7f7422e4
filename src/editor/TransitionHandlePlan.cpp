/*
 * Measures how far a transition's window reaches to each side of the cut and compares that with
 * the unused media each clip has there, converted to timeline seconds by the clip's rate. A plan
 * results only if at least one side falls short and both clips outlast their trims.
 */
#include "editor/TransitionHandlePlan.h"

#include <cmath>

namespace vorn {

namespace {

constexpr double kStarvationThreshold = 1e-6;
constexpr double kMediaTimescale = 600;

double onMediaGrid(double seconds) { return std::round(seconds * kMediaTimescale) / kMediaTimescale; }

// Source seconds per timeline second: 4 seconds of source shown in 2 give 2. The floor avoids
// dividing by zero.
double sourceRate(const Clip& clip) { return clip.sourceDuration / std::max(clip.duration, 0.0001); }

}  // namespace

std::optional<TransitionHandlePlan> TransitionHandlePlan::forTransition(
    const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
    const std::function<std::optional<double>(const QUuid&)>& mediaDuration) {
  if (track.type != Track::TrackType::video) return std::nullopt;
  const TimelineTransition* transition = nullptr;
  for (const TimelineTransition& candidate : track.transitions) {
    if (candidate.fromClipID == fromClipID && candidate.toClipID == toClipID) {
      transition = &candidate;
      break;
    }
  }
  if (transition == nullptr || transition->kind == TimelineTransitionKind::dipToBlack ||
      transition->kind == TimelineTransitionKind::dipToWhite) {
    return std::nullopt;
  }
  qsizetype fromIndex = -1;
  qsizetype toIndex = -1;
  for (qsizetype i = 0; i < countOf(track.clips); ++i) {
    if (fromIndex < 0 && track.clips[i].id == fromClipID) fromIndex = i;
    if (toIndex < 0 && track.clips[i].id == toClipID) toIndex = i;
  }
  if (fromIndex < 0 || toIndex < 0) return std::nullopt;
  const Clip& outgoing = track.clips[fromIndex];
  const Clip& incoming = track.clips[toIndex];

  const double cut = outgoing.startTime + outgoing.duration;
  const double length = onMediaGrid(std::max(transition->duration, 0.0));
  double windowStart = cut;
  switch (transition->alignment) {
    case TimelineTransitionAlignment::endsOnCut:
      windowStart = cut - length;
      break;
    case TimelineTransitionAlignment::centered:
      windowStart = cut - length / 2;
      break;
    case TimelineTransitionAlignment::startsOnCut:
      windowStart = cut;
      break;
  }
  windowStart = onMediaGrid(windowStart);
  const double windowEnd = windowStart + length;
  // A centered 1 second transition on a cut at 10 spans 9.5 to 10.5, giving 0.5 on each side.
  // Rounding the start can move the window off the cut slightly, hence the clamps.
  const double afterCut = std::clamp(windowEnd - cut, 0.0, length);
  const double beforeCut = std::clamp(cut - windowStart, 0.0, length);

  const double outgoingSourceEnd = outgoing.sourceStartTime + outgoing.sourceDuration;
  // With no known media length the file is taken to end where the clip does, leaving no tail.
  const double mediaLength =
      (mediaDuration ? mediaDuration(outgoing.assetID) : std::nullopt).value_or(outgoingSourceEnd);
  // Media of 10 seconds used up to 9 at rate 2 leaves a tail of 0.5.
  const double tailMedia = std::max(mediaLength - outgoingSourceEnd, 0.0) / std::max(sourceRate(outgoing), 0.0001);
  const double headMedia = std::max(incoming.sourceStartTime, 0.0) / std::max(sourceRate(incoming), 0.0001);
  const bool outgoingStarved = afterCut - tailMedia > kStarvationThreshold;
  const bool incomingStarved = beforeCut - headMedia > kStarvationThreshold;
  if (!outgoingStarved && !incomingStarved) return std::nullopt;

  // Lengths are checked in both timeline and source time; the negated form also rejects NaN.
  if (!(outgoing.duration - afterCut > kStarvationThreshold) ||
      !(outgoing.sourceDuration - afterCut * sourceRate(outgoing) > kStarvationThreshold) ||
      !(incoming.duration - beforeCut > kStarvationThreshold) ||
      !(incoming.sourceDuration - beforeCut * sourceRate(incoming) > kStarvationThreshold)) {
    return std::nullopt;
  }
  // Both trims cover their full side of the window, even when only one clip is short.
  return TransitionHandlePlan{fromIndex, toIndex, afterCut, beforeCut};
}

}  // namespace vorn
