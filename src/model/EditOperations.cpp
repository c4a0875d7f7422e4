#include "model/EditOperations.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace vorn::EditOperations {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double endOf(const Clip& clip) { return clip.startTime + clip.duration; }

// Seconds of source media per second of timeline. A clip that is not retimed has rate exactly 1, so
// its source time is cut one to one; an unusable rate falls back to 1.
double sourceRate(const Clip& clip) {
  if (!(clip.duration > 0)) return 1;
  const double rate = clip.sourceDuration / clip.duration;
  if (!std::isfinite(rate) || !(rate > 0)) return 1;
  return rate;
}

struct Fit {
  double start = 0;
  double duration = 0;
  double headOverlap = 0;          // how far the start moved
  std::optional<double> tailRoom;  // set when the tail was cut at the next clip
};

// The fitting rule shared by the insertion and the free slot: one pass for the head, one for the tail.
// A clip whose start or end lies within the tolerance of the range's start begins or ends there, and a
// stretch no longer than the tolerance is no room. The track's clips may come in several lists (a batch
// insertion keeps the clips it placed apart); only their times count, so their order does not matter.
std::optional<Fit> fitRange(std::initializer_list<const QList<Clip>*> lists, double start, double duration) {
  Fit fit{start, duration, 0, std::nullopt};

  const Clip* head = nullptr;
  for (const QList<Clip>* clips : lists) {
    for (const Clip& clip : *clips) {
      const double end = endOf(clip);
      if (start - clip.startTime > kTimeTolerance && end - start > kTimeTolerance &&
          (head == nullptr || end > endOf(*head))) {
        head = &clip;
      }
    }
  }
  if (head != nullptr) {
    fit.headOverlap = endOf(*head) - start;
    fit.start = start + fit.headOverlap;
    fit.duration = duration - fit.headOverlap;
  }
  if (!(fit.duration > (head != nullptr ? kTimeTolerance : 0))) return std::nullopt;

  const Clip* next = nullptr;
  for (const QList<Clip>* clips : lists) {
    for (const Clip& clip : *clips) {
      if (clip.startTime >= fit.start - kTimeTolerance && (next == nullptr || clip.startTime < next->startTime)) {
        next = &clip;
      }
    }
  }
  if (next != nullptr && next->startTime < fit.start + fit.duration - kTimeTolerance) {
    const double room = next->startTime - fit.start;
    if (!(room > kTimeTolerance)) return std::nullopt;
    fit.duration = room;
    fit.tailRoom = room;
  }
  return fit;
}

std::optional<Fit> fitRange(const Track& track, double start, double duration) {
  return fitRange({&track.clips}, start, duration);
}

// The clip as the fitting rule leaves it.
Clip fitted(const Clip& clip, const Fit& fit) {
  const double rate = sourceRate(clip);
  Clip placed = clip;
  if (fit.headOverlap != 0) {
    placed.startTime = clip.startTime + fit.headOverlap;
    placed.sourceStartTime = clip.sourceStartTime + fit.headOverlap * rate;
    placed.duration = clip.duration - fit.headOverlap;
    placed.sourceDuration = clip.sourceDuration - fit.headOverlap * rate;
  }
  if (fit.tailRoom) {
    placed.duration = *fit.tailRoom;
    placed.sourceDuration = *fit.tailRoom * rate;
  }
  return placed;
}

// Inserts a clip where appending and a stable sort by start would put it, without sorting a track
// whose clips are already in order.
void insertInStartOrder(QList<Clip>& clips, const Clip& clip) {
  bool ordered = !std::isnan(clip.startTime);
  for (qsizetype i = 0; ordered && i < clips.size(); ++i) {
    if (std::isnan(clips.at(i).startTime) || (i > 0 && clips.at(i).startTime < clips.at(i - 1).startTime)) {
      ordered = false;
    }
  }
  if (!ordered) {
    clips.append(clip);
    sortByStartTime(clips);
    return;
  }
  const auto position = std::upper_bound(clips.begin(), clips.end(), clip.startTime,
                                         [](double start, const Clip& other) { return start < other.startTime; });
  clips.insert(position - clips.begin(), clip);
}

using TransitionPair = std::pair<QUuid, QUuid>;  // (fromClipID, toClipID)

// The clamping rule with the two clips already found.
TimelineTransition clampBetween(const TimelineTransition& transition, const Clip& from, const Clip& to) {
  double bound = to.duration < from.duration ? to.duration : from.duration;
  if (!(bound >= 0)) bound = 0;
  if (!(transition.duration > bound)) return transition;
  TimelineTransition clamped = transition;
  clamped.duration = bound;
  if (transition.kind == TimelineTransitionKind::dipToBlack || transition.kind == TimelineTransitionKind::dipToWhite) {
    const double limit = 0.8 * bound;
    double hold = transition.hold < limit ? transition.hold : limit;
    if (!(hold >= 0)) hold = 0;
    clamped.hold = hold;
  } else {
    clamped.hold = 0;
  }
  return clamped;
}

}  // namespace

bool rangesOverlap(double aStart, double aDuration, double bStart, double bDuration) {
  return aStart < bStart + bDuration - kTimeTolerance && bStart < aStart + aDuration - kTimeTolerance;
}

bool clipOverlapsRange(const Clip& clip, double start, double duration) {
  return rangesOverlap(clip.startTime, clip.duration, start, duration);
}

Track insertClipWithoutOverwrite(const Clip& clip, const Track& track) {
  const std::optional<Fit> fit = fitRange(track, clip.startTime, clip.duration);
  if (!fit) return track;
  Track result = track;
  insertInStartOrder(result.clips, fitted(clip, *fit));
  return result;
}

Track insertClipsWithoutOverwrite(const QList<Clip>& clips, const Track& track) {
  QList<Clip> placed;
  placed.reserve(clips.size());
  for (const Clip& clip : clips) {
    if (std::isnan(clip.startTime)) continue;
    if (const std::optional<Fit> fit = fitRange({&track.clips, &placed}, clip.startTime, clip.duration)) {
      placed.append(fitted(clip, *fit));
    }
  }
  if (placed.isEmpty()) return track;
  Track result = track;
  result.clips.reserve(track.clips.size() + placed.size());
  // One stable sort puts every clip where inserting them one by one would have: the track's own clips
  // before the new ones that start with them, the new ones in the order given.
  result.clips += placed;
  sortByStartTime(result.clips);
  return result;
}

std::optional<FreeSlot> freeSlot(const Track& track, double start, double duration) {
  const std::optional<Fit> fit = fitRange(track, start, duration);
  if (!fit) return std::nullopt;
  return FreeSlot{fit->start, fit->duration};
}

NeighborBounds neighborBounds(const QUuid& clipID, const Track& track) {
  const Clip* target = track.findClip(clipID);
  NeighborBounds bounds{0, kInfinity};
  if (target == nullptr) return bounds;
  const double targetStart = target->startTime;
  const double targetEnd = endOf(*target);
  for (const Clip& clip : track.clips) {
    if (clip.id == clipID) continue;
    const double end = endOf(clip);
    if (end <= targetStart + kTimeTolerance) {
      bounds.lower = std::max(bounds.lower, end);
    } else if (clip.startTime >= targetEnd - kTimeTolerance) {
      bounds.upper = std::min(bounds.upper, clip.startTime);
    }
  }
  return bounds;
}

double nearestFreeStart(const QUuid& clipID, const Track& track, double proposedStart, double duration) {
  // (start, end) of the other clips, stably sorted by start as the clips themselves would be.
  std::vector<std::pair<double, double>> others;
  others.reserve(static_cast<std::size_t>(track.clips.size()));
  for (const Clip& clip : track.clips) {
    if (clip.id != clipID) others.emplace_back(clip.startTime, endOf(clip));
  }
  std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const double wanted = (std::isnan(proposedStart) || proposedStart < 0) ? 0 : proposedStart;
  if (duration <= 0) return wanted;

  // Allowed intervals for the start, both ends included. A gap short of the clip by no more than the
  // tolerance still holds it, at its one start.
  QList<std::pair<double, double>> intervals;
  double cursor = 0;
  for (const auto& [start, end] : others) {
    const double latestStart = start - duration;
    if (cursor <= latestStart + kTimeTolerance) intervals.append({cursor, std::max(cursor, latestStart)});
    cursor = std::max(cursor, end);
  }
  intervals.append({cursor, kInfinity});

  for (const auto& [lower, upper] : intervals) {
    if (lower <= wanted && wanted <= upper) return wanted;
  }
  double best = intervals.first().first;
  double bestDistance = kInfinity;
  auto consider = [&](double candidate) {
    const double distance = std::abs(candidate - wanted);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  };
  for (const auto& [lower, upper] : intervals) {
    consider(lower);
    if (std::isfinite(upper)) consider(upper);
  }
  return best;
}

Timeline replacingTrack(const Track& track, const Timeline& timeline) {
  for (qsizetype i = 0; i < timeline.tracks.size(); ++i) {
    if (timeline.tracks.at(i).id == track.id) {
      Timeline result = timeline;
      result.tracks[i] = track;
      return result;
    }
  }
  return timeline;
}

Track splitClip(const QUuid& clipID, const Track& track, double time) {
  qsizetype index = -1;
  for (qsizetype i = 0; i < track.clips.size(); ++i) {
    if (track.clips.at(i).id == clipID) {
      index = i;
      break;
    }
  }
  if (index < 0) return track;
  const Clip& clip = track.clips.at(index);
  if (!(clip.startTime < time && time < endOf(clip))) return track;

  const double firstDuration = time - clip.startTime;
  const double secondDuration = clip.duration - firstDuration;
  const double rate = sourceRate(clip);
  const double volume = clip.volume();
  const double opacity = clip.opacity();
  const SpatialConformMode mode = clip.spatialConformMode();

  // Both halves keep everything the clip shows, its text, captions and source card included.
  Clip first = clip;
  first.duration = firstDuration;
  first.sourceDuration = firstDuration * rate;
  first = Clip::make(first, mode, volume, opacity);

  Clip second = clip;
  second.id = QUuid::createUuid();
  second.startTime = time;
  second.duration = secondDuration;
  second.sourceStartTime = clip.sourceStartTime + firstDuration * rate;
  second.sourceDuration = secondDuration * rate;
  second = Clip::make(second, mode, volume, opacity);

  Track result = track;
  result.clips[index] = first;
  result.clips.insert(index + 1, second);
  return reconcileTransitions(result);
}

Track reconcileTransitions(const Track& track) {
  if (track.transitions.isEmpty()) return track;

  QSet<TransitionPair> junctionPairs;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    junctionPairs.insert({junction.fromClipID, junction.toClipID});
  }
  // The first clip of each id, so that each transition is clamped in constant time.
  QHash<QUuid, qsizetype> firstClipIndex;
  firstClipIndex.reserve(track.clips.size());
  for (qsizetype i = track.clips.size() - 1; i >= 0; --i) firstClipIndex.insert(track.clips.at(i).id, i);

  Track result = track;
  result.transitions.clear();
  for (const TimelineTransition& transition : track.transitions) {
    if (!junctionPairs.contains({transition.fromClipID, transition.toClipID})) continue;
    const auto from = firstClipIndex.constFind(transition.fromClipID);
    const auto to = firstClipIndex.constFind(transition.toClipID);
    if (from == firstClipIndex.constEnd() || to == firstClipIndex.constEnd()) {
      result.transitions.append(transition);
    } else {
      result.transitions.append(clampBetween(transition, track.clips.at(*from), track.clips.at(*to)));
    }
  }
  return result;
}

TimelineTransition clampTransition(const TimelineTransition& transition, const Track& track) {
  const Clip* from = track.findClip(transition.fromClipID);
  const Clip* to = track.findClip(transition.toClipID);
  if (from == nullptr || to == nullptr) return transition;
  return clampBetween(transition, *from, *to);
}

}  // namespace vorn::EditOperations
