/*
 * Measures the source media lying beyond the edges of two adjacent clips and derives roll limits,
 * handle ranges and trims from it. The central step is handleSegments, which lays the transition's
 * window around the cut and checks how much of each side the neighbouring clip can fill. The
 * search for starved transitions and the trim calculation both call it and go on only if its
 * result is starved. Asset lengths arrive through a lookup that may be empty or may not know an
 * asset, and no state is kept between calls.
 */
#include "model/TransitionHandles.h"

#include "model/Project.h"

#include <algorithm>

namespace vorn::EditOperations {

namespace {

constexpr double kShortestClipAfterRoll = 0.1;
// Keeps divisors above zero: the clip duration in rate(), and the rates themselves in rollRange.
constexpr double kFloor = 0.0001;
constexpr std::int32_t kTimescale = 600;
// Differences in seconds up to this size count as floating-point rounding, not as a piece of the
// window.
constexpr double kHandleEpsilon = 1e-9;
// One tick at timescale 600 is about 0.0017 s, so a starved range even one tick long is over this
// threshold.
constexpr double kStarvationThreshold = 1e-6;

// Gives the position, not a pointer, because the adjustment reports its clips by index. The first
// match wins, as in Track::findClip.
qsizetype clipIndex(const Track& track, const QUuid& id) {
  for (qsizetype i = 0; i < track.clips.size(); ++i) {
    if (track.clips[i].id == id) return i;
  }
  return -1;
}

// Seconds of source per second of timeline.
double rate(const Clip& clip) { return clip.sourceDuration / std::max(clip.duration, kFloor); }

double cutTime(const Clip& outgoing) { return outgoing.startTime + outgoing.duration; }

MediaTimeRange range(double start, double duration) { return MediaTimeRange::fromSeconds(start, duration, kTimescale); }

bool isDip(const TimelineTransition& transition) {
  return transition.kind == TimelineTransitionKind::dipToBlack || transition.kind == TimelineTransitionKind::dipToWhite;
}

// The transition's window in seconds, after both its start and length became media times at 600.
struct Window {
  double start = 0;
  double end = 0;
};

// A negative duration counts as 0. With the cut at 10 and a duration of 1, a centered window runs
// from 9.5 to 10.5, one that ends on the cut from 9 to 10.
Window transitionWindow(const TimelineTransition& transition, double cut) {
  const double length = std::max(transition.duration, 0.0);
  double start = cut;
  switch (transition.alignment) {
    case TimelineTransitionAlignment::endsOnCut:
      start = cut - length;
      break;
    case TimelineTransitionAlignment::centered:
      start = cut - length / 2;
      break;
    case TimelineTransitionAlignment::startsOnCut:
      start = cut;
      break;
  }
  const MediaTime startTime = MediaTime::fromSeconds(start, kTimescale);
  const MediaTime lengthTime = MediaTime::fromSeconds(length, kTimescale);
  Window window;
  window.start = startTime.seconds();
  if (startTime.kind() == MediaTime::Kind::valid && lengthTime.kind() == MediaTime::Kind::valid) {
    // Adding whole ticks avoids the rounding of adding two seconds values: 5700 + 600 ticks is
    // 6300, which is 10.5 s. Tick counts are used only when both times are valid.
    window.end = static_cast<double>(startTime.value() + lengthTime.value()) / kTimescale;
  } else {
    window.end = startTime.seconds() + lengthTime.seconds();
  }
  return window;
}

}  // namespace

bool TransitionHandleSegments::isStarved() const {
  auto starved = [](const std::optional<TransitionHandleSegment>& segment) {
    return segment && segment->starvedCompositionRange &&
           segment->starvedCompositionRange->duration.seconds() > kStarvationThreshold;
  };
  // A side without a segment has no part of the window to fill, so it does not count as starved.
  return starved(incoming) || starved(outgoing);
}

AssetDurationLookup assetDurationLookup(const Project& project) {
  // The lookup holds its own copy of the assets, so it stays valid whatever happens to the project.
  return [assets = project.assets](const QUuid& assetID) -> std::optional<double> {
    for (const Asset& asset : assets) {
      if (asset.id == assetID) return asset.duration;
    }
    return std::nullopt;
  };
}

// Gives none unless the two clips form a junction on this track, so a text lane has no roll range.
// Each limit is the tighter of two: how much the shrinking clip can lose, and how much spare
// source the growing clip has.
std::optional<RollRange> rollRange(const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
                                   const AssetDurationLookup& assetDuration) {
  const QList<TimelineTransitionJunction> junctions = track.transitionJunctions();
  const bool adjacent = std::any_of(junctions.begin(), junctions.end(), [&](const TimelineTransitionJunction& j) {
    return j.fromClipID == fromClipID && j.toClipID == toClipID;
  });
  if (!adjacent) return std::nullopt;
  const Clip* outgoing = track.findClip(fromClipID);
  const Clip* incoming = track.findClip(toClipID);
  if (outgoing == nullptr || incoming == nullptr) return std::nullopt;

  const double outgoingRate = std::max(rate(*outgoing), kFloor);
  const double incomingRate = std::max(rate(*incoming), kFloor);

  RollRange result;
  // Moving the cut later shortens the incoming clip: one of 3 s allows 2.9 s, and one already
  // under 0.1 s allows none.
  result.maxOffset = std::max(0.0, incoming->duration - kShortestClipAfterRoll);
  if (const std::optional<double> length = assetDuration ? assetDuration(outgoing->assetID) : std::nullopt) {
    // Spare source is converted to timeline seconds by the rate. With a 20 s asset, a source end
    // of 15 and a rate of 2, the 5 s left over allow 2.5 s. Without a known length only the
    // incoming clip's duration limits the move.
    const double mediaAfter = std::max(0.0, *length - (outgoing->sourceStartTime + outgoing->sourceDuration));
    result.maxOffset = std::min(result.maxOffset, mediaAfter / outgoingRate);
  }
  result.minOffset = -std::max(0.0, outgoing->duration - kShortestClipAfterRoll);
  // Media before the incoming clip's source start is there whether or not the asset's length is known:
  // a source never starts before 0, so the cut can move no earlier than that media reaches.
  const double mediaBefore = std::max(0.0, incoming->sourceStartTime);
  // Both limits are negative or zero, so the larger is the tighter: a 4 s outgoing clip allows
  // -3.9, but 1 s of media before the incoming source at rate 2 allows only -0.5.
  result.minOffset = std::max(result.minOffset, -mediaBefore / incomingRate);
  return result;
}

std::optional<RollRange> rollRange(const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
                                   const Project& fullProject) {
  // Capturing the project by reference is enough here, as the lookup is used only during this
  // call.
  const AssetDurationLookup lookup = [&fullProject](const QUuid& assetID) -> std::optional<double> {
    const Asset* asset = fullProject.asset(assetID);
    return asset != nullptr ? asset->duration : std::nullopt;
  };
  return rollRange(fromClipID, toClipID, track, lookup);
}

bool holdsStill(const Clip& clip) { return clip.kind == ClipKind::media && clip.mediaKind == CardKind::image; }

// The incoming clip fills the window before the cut with media from ahead of its source start; the
// outgoing clip fills the window after the cut with media from past its source end.
TransitionHandleSegments handleSegments(const TimelineTransition& transition, const Clip& outgoing,
                                        const Clip& incoming, const AssetDurationLookup& assetDuration) {
  const double sourceEnd = outgoing.sourceStartTime + outgoing.sourceDuration;
  const std::optional<double> knownLength = assetDuration ? assetDuration(outgoing.assetID) : std::nullopt;
  // With an unknown length the media is taken to stop at the source end, leaving the outgoing clip
  // no handle.
  const double length = knownLength.value_or(sourceEnd);
  const double cut = cutTime(outgoing);
  const Window window = transitionWindow(transition, cut);
  const double s = window.start;
  const double e = window.end;
  const double before = std::min(e, cut) - s;
  const double after = std::max(0.0, e - std::max(s, cut));

  TransitionHandleSegments segments;
  if (before >= 0 && before > kHandleEpsilon) {
    const double r = rate(incoming);
    // With the cut at 10, a window from 9.5, rate 1 and a source start of 0.3, only 0.3 s is
    // available: the handle plays from 9.7 to 10 and the starved part is 9.5 to 9.7.
    const double available = std::max(0.0, std::min(incoming.sourceStartTime, before * r));
    const double from = cut - available / r;
    TransitionHandleSegment segment;
    segment.compositionRange = range(from, cut - from);
    segment.sourceRange = range(incoming.sourceStartTime - available, available);
    if (before > available / r + kHandleEpsilon && !holdsStill(incoming))
      segment.starvedCompositionRange = range(s, from - s);
    segments.incoming = segment;
  }
  if (after > kHandleEpsilon) {
    const double r = rate(outgoing);
    // The mirror case after the cut: at rate 2, 0.5 s of window wants 1 s of source. If the asset
    // has 0.2 s left, the handle lasts 0.1 s and the other 0.4 s is starved, unless the clip is a
    // still.
    const double available = std::max(0.0, std::min(std::max(0.0, length - sourceEnd), after * r));
    const double to = cut + available / r;
    TransitionHandleSegment segment;
    segment.compositionRange = range(cut, to - cut);
    segment.sourceRange = range(sourceEnd, available);
    if (after > available / r + kHandleEpsilon && !holdsStill(outgoing))
      segment.starvedCompositionRange = range(to, e - to);
    segments.outgoing = segment;
  }
  return segments;
}

QSet<QUuid> starvedTransitionIDs(const Track& track, const AssetDurationLookup& assetDuration) {
  QSet<QUuid> starved;
  if (track.type != Track::TrackType::video || track.transitions.isEmpty()) return starved;
  // One map built up front spares a scan of the clips for each junction.
  const QHash<QUuid, const Clip*> clips = clipsByID(track);
  for (const TimelineTransitionJunction& junction : track.computeTransitionJunctions()) {
    // A junction carries only the first transition of its pair, so a later duplicate is not
    // examined.
    if (!junction.transition) continue;
    const TimelineTransition& transition = *junction.transition;
    if (isDip(transition)) continue;
    const Clip* outgoing = clips.value(transition.fromClipID);
    const Clip* incoming = clips.value(transition.toClipID);
    if (outgoing == nullptr || incoming == nullptr) continue;
    if (handleSegments(transition, *outgoing, *incoming, assetDuration).isStarved()) starved.insert(transition.id);
  }
  return starved;
}

QHash<QUuid, const Clip*> clipsByID(const Track& track) {
  QHash<QUuid, const Clip*> clips;
  clips.reserve(track.clips.size());
  for (const Clip& clip : track.clips) {
    // Without this check a later clip with the same id would replace the first. The pointers lead
    // into the track's own list, so the map is good only while that list stays unchanged.
    if (!clips.contains(clip.id)) clips.insert(clip.id, &clip);
  }
  return clips;
}

std::optional<TransitionHandleAdjustment> transitionHandleAdjustment(const QUuid& fromClipID, const QUuid& toClipID,
                                                                     const Track& track,
                                                                     const AssetDurationLookup& assetDuration) {
  if (track.type != Track::TrackType::video || track.transitions.isEmpty()) return std::nullopt;
  // Picks the first transition of the pair, the same one a junction would carry.
  const auto found = std::find_if(track.transitions.begin(), track.transitions.end(), [&](const TimelineTransition& t) {
    return t.fromClipID == fromClipID && t.toClipID == toClipID;
  });
  if (found == track.transitions.end() || isDip(*found)) return std::nullopt;
  const TimelineTransition& transition = *found;
  const qsizetype fromIndex = clipIndex(track, fromClipID);
  const qsizetype toIndex = clipIndex(track, toClipID);
  if (fromIndex < 0 || toIndex < 0) return std::nullopt;
  const Clip& outgoing = track.clips[fromIndex];
  const Clip& incoming = track.clips[toIndex];
  if (!handleSegments(transition, outgoing, incoming, assetDuration).isStarved()) return std::nullopt;

  const double cut = cutTime(outgoing);
  const Window window = transitionWindow(transition, cut);
  // Each clip gives up its whole share of the window, not just the missing stretch, and both are
  // trimmed even if only one is starved. A window from 9.5 to 10.5 around a cut at 10 takes 0.5 s
  // from each.
  const double outgoingTrim = std::max(0.0, window.end - std::max(window.start, cut));
  const double incomingTrim = std::max(0.0, std::min(window.end, cut) - window.start);
  if (outgoingTrim <= kHandleEpsilon && incomingTrim <= kHandleEpsilon) return std::nullopt;

  const double outgoingRate = rate(outgoing);
  const double incomingRate = rate(incoming);
  // Trims are in timeline seconds, so the rate turns them into source seconds. A 4 s clip using 8
  // s of source and trimmed by 0.5 s keeps 3.5 s and 7 s; if either clip would have next to
  // nothing left in either measure, there is no adjustment.
  const bool leavesEnough = outgoing.duration - outgoingTrim > kStarvationThreshold &&
                            outgoing.sourceDuration - outgoingTrim * outgoingRate > kStarvationThreshold &&
                            incoming.duration - incomingTrim > kStarvationThreshold &&
                            incoming.sourceDuration - incomingTrim * incomingRate > kStarvationThreshold;
  if (!leavesEnough) return std::nullopt;
  return TransitionHandleAdjustment{fromIndex, toIndex, outgoingTrim, incomingTrim};
}

}  // namespace vorn::EditOperations
