/*
 * Keeps a composition's tracks as gapless runs of segments and edits them by inserting and
 * rescaling stretches. Positions are compared and moved as whole ticks, and seconds serve mainly
 * for source times and speeds. Both kinds of edit first cut the segments at the edges they touch,
 * then shift or remap whole segments, so each segment still starts where the one before it ends.
 * The tick-based search relies on that order, and the length of a track is simply the end of its
 * last segment.
 */
#include "render/preview/Composition.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr std::int32_t kTimescale = MediaTime::kDefaultTimescale;
// Source times cut at a point inside a rescaled stretch rarely fall on a 1/600 s tick.
constexpr std::int32_t kFineTimescale = 96000;
// How far a source range may start past the stream's stated end before the insert is refused.
constexpr double kSourceEndTolerance = 1e-3;

std::int64_t startTick(const CompositionTrackSegment& segment) { return compositionTicks(segment.targetRange.start); }
// Adds two whole tick counts instead of rounding the end in seconds, so the result equals the
// start of the next segment exactly.
std::int64_t endTick(const CompositionTrackSegment& segment) {
  return startTick(segment) + compositionTicks(segment.targetRange.duration);
}
MediaTimeRange tickRange(std::int64_t start, std::int64_t duration) {
  return MediaTimeRange{timeFromCompositionTicks(start), timeFromCompositionTicks(duration)};
}
bool isFiniteTime(const MediaTime& time) { return time.kind() == MediaTime::Kind::valid; }

}  // namespace

std::int64_t compositionTicks(const MediaTime& time) {
  // A time that is not valid counts as 0 ticks, the same as a real zero; callers that must tell
  // them apart check `isFiniteTime` first.
  if (!isFiniteTime(time) || time.timescale() <= 0) return 0;
  if (time.timescale() == kTimescale) return time.value();
  // 1001/30000 s is 20.02 ticks and becomes 20. The product is taken in long double, so a large
  // value does not overflow an integer.
  return std::llround(static_cast<long double>(time.value()) * kTimescale / time.timescale());
}

MediaTime timeFromCompositionTicks(std::int64_t ticks) { return MediaTime(ticks, kTimescale); }

double CompositionTrackSegment::rate() const {
  if (isEmpty()) return 1;
  const double target = targetRange.duration.seconds();
  // A target without length would divide by zero, so it reports normal speed.
  return target > 0 ? sourceRange.duration.seconds() / target : 1;
}

CompositionTrack::CompositionTrack(std::int32_t trackID, CompositionMediaType mediaType)
    : m_trackID(trackID), m_mediaType(mediaType) {}

MediaTime CompositionTrack::duration() const {
  return timeFromCompositionTicks(m_segments.empty() ? 0 : endTick(m_segments.back()));
}

// With segments ending at ticks 600 and 1200, tick 600 gives index 1 and tick 1200 gives 2, the
// segment count.
std::size_t CompositionTrack::firstSegmentEndingAfter(std::int64_t tick) const {
  // Segments follow each other without gaps, so their ends rise with their index.
  const auto found =
      std::upper_bound(m_segments.begin(), m_segments.end(), tick,
                       [](std::int64_t t, const CompositionTrackSegment& segment) { return t < endTick(segment); });
  return static_cast<std::size_t>(found - m_segments.begin());
}

// Finds the first segment that starts after `seconds` and steps back one. Without a predecessor
// the track is empty or the time lies before its start.
const CompositionTrackSegment* CompositionTrack::segmentAt(double seconds) const {
  const auto after = std::upper_bound(
      m_segments.begin(), m_segments.end(), seconds,
      [](double t, const CompositionTrackSegment& segment) { return t < segment.targetRange.start.seconds(); });
  if (after == m_segments.begin()) return nullptr;
  const CompositionTrackSegment& segment = *std::prev(after);
  return seconds < segment.targetRange.endSeconds() ? &segment : nullptr;
}

// Inserts into the vector when it cuts, so iterators, references and indices of later segments
// taken before the call no longer hold. Both halves are at least one tick long.
void CompositionTrack::splitAt(std::int64_t tick) {
  const std::size_t i = firstSegmentEndingAfter(tick);
  if (i >= m_segments.size()) return;
  const std::int64_t start = startTick(m_segments[i]);
  const std::int64_t end = endTick(m_segments[i]);
  if (tick <= start || tick >= end) return;
  CompositionTrackSegment first = m_segments[i];
  CompositionTrackSegment second = m_segments[i];
  first.targetRange = tickRange(start, tick - start);
  second.targetRange = tickRange(tick, end - tick);
  if (!first.isEmpty()) {
    const double rate = m_segments[i].rate();
    const double sourceStart = first.sourceRange.start.seconds();
    const double sourceEnd = first.sourceRange.endSeconds();
    // A segment playing source 10 s to 14 s over 2 s has rate 2. Cut 0.5 s in, the source is
    // divided at 11 s: the first half plays 10 to 11, the second 11 to 14, and both keep rate 2.
    const double cut = sourceStart + first.targetRange.duration.seconds() * rate;
    // At normal speed, with a source start already in ticks, the cut falls on a tick as well and
    // stays exact. Otherwise the finer timescale keeps the rounding to about 5 microseconds.
    const bool onTicks = first.sourceRange.start.timescale() == kTimescale && rate == 1.0;
    const std::int32_t timescale = onTicks ? kTimescale : kFineTimescale;
    first.sourceRange = MediaTimeRange{first.sourceRange.start, MediaTime::fromSeconds(cut - sourceStart, timescale)};
    second.sourceRange =
        MediaTimeRange{MediaTime::fromSeconds(cut, timescale), MediaTime::fromSeconds(sourceEnd - cut, timescale)};
  }
  m_segments[i] = first;
  m_segments.insert(m_segments.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
}

std::optional<CompositionError> CompositionTrack::insertTimeRange(const MediaTimeRange& sourceRange,
                                                                  const CompositionSourceTrack& source,
                                                                  const MediaTime& at) {
  if (!isFiniteTime(sourceRange.start) || !isFiniteTime(sourceRange.duration) || !isFiniteTime(at)) {
    return CompositionError{QStringLiteral("the time range to insert is not valid")};
  }
  if (source.mediaType != m_mediaType) {
    return CompositionError{QStringLiteral("the source track carries another kind of media")};
  }
  if (sourceRange.start.seconds() < 0 || sourceRange.duration.seconds() < 0 || at.seconds() < 0) {
    return CompositionError{QStringLiteral("the time range to insert is negative")};
  }
  // Only the start is compared with the stated length; a range may run past the end, and a stream
  // of unknown length is not checked at all.
  if (isFiniteTime(source.duration) && sourceRange.start.seconds() > source.duration.seconds() + kSourceEndTolerance) {
    return CompositionError{QStringLiteral("the source range starts after the end of %1").arg(source.path)};
  }
  // The stretch is laid in at the source's own length, so at normal speed apart from tick
  // rounding; `scaleTimeRange` changes the speed afterwards.
  const std::int64_t length = compositionTicks(sourceRange.duration);
  // Less than half a tick rounds to nothing: 0.5 ms is 0.3 ticks, which leaves the track unchanged
  // and reports no error.
  if (length <= 0) return std::nullopt;
  insertSegment(source, sourceRange, compositionTicks(at), length);
  return std::nullopt;
}

std::optional<CompositionError> CompositionTrack::insertEmptyTimeRange(const MediaTimeRange& range) {
  if (!isFiniteTime(range.start) || !isFiniteTime(range.duration)) {
    return CompositionError{QStringLiteral("the time range to insert is not valid")};
  }
  if (range.start.seconds() < 0 || range.duration.seconds() < 0) {
    return CompositionError{QStringLiteral("the time range to insert is negative")};
  }
  const std::int64_t length = compositionTicks(range.duration);
  if (length > 0) insertSegment(std::nullopt, MediaTimeRange{}, compositionTicks(range.start), length);
  return std::nullopt;
}

void CompositionTrack::insertSegment(std::optional<CompositionSourceTrack> source, const MediaTimeRange& sourceRange,
                                     std::int64_t atTick, std::int64_t length) {
  const std::int64_t end = compositionTicks(duration());
  // An empty track ends at tick 0, so its first insertion always takes this branch.
  if (atTick >= end) {
    // Laying media after everything else, as a build does track by track, touches no other segment.
    if (atTick > end) {
      // On a track ending at tick 600, an insertion at 900 first adds an empty stretch from 600 to
      // 900.
      m_segments.push_back(CompositionTrackSegment{std::nullopt, MediaTimeRange{}, tickRange(end, atTick - end)});
    }
    m_segments.push_back(CompositionTrackSegment{std::move(source), sourceRange, tickRange(atTick, length)});
    return;
  }
  // After the cut `atTick` is a segment edge, so the search below returns the segment that starts
  // exactly there. It must run after the split, which may add an element.
  splitAt(atTick);
  const auto position = m_segments.begin() + static_cast<std::ptrdiff_t>(firstSegmentEndingAfter(atTick));
  // Later segments move before the new one goes in, so the new one is not shifted itself.
  for (auto it = position; it != m_segments.end(); ++it) {
    it->targetRange = tickRange(startTick(*it) + length, compositionTicks(it->targetRange.duration));
  }
  m_segments.insert(position, CompositionTrackSegment{std::move(source), sourceRange, tickRange(atTick, length)});
}

void CompositionTrack::scaleTimeRange(const MediaTimeRange& range, const MediaTime& duration) {
  if (!isFiniteTime(range.start) || !isFiniteTime(range.duration) || !isFiniteTime(duration)) return;
  const std::int64_t from = compositionTicks(range.start);
  const std::int64_t length = compositionTicks(range.duration);
  const std::int64_t newLength = compositionTicks(duration);
  // A new length of 0 is allowed and removes what plays over the range.
  if (length <= 0 || newLength < 0 || newLength == length) return;
  const std::int64_t to = from + length;
  // With cuts at both edges, no segment lies partly inside the range, so each one is either scaled
  // whole or moved whole.
  splitAt(from);
  splitAt(to);
  const auto mapped = [&](std::int64_t tick) -> std::int64_t {
    if (tick <= from) return tick;
    if (tick >= to) return tick + (newLength - length);
    // Edges are mapped, not lengths, so neighbours that share an edge still meet after rounding.
    // Scaling 3 ticks to 2 turns edges 0, 1, 2, 3 into 0, 1, 1, 2, and the middle segment
    // disappears.
    return from + std::llround(static_cast<long double>(tick - from) * newLength / length);
  };
  // Segments that end by `from` keep their place; only the rest is laid out again.
  const std::size_t first = firstSegmentEndingAfter(from);
  std::size_t kept = first;
  for (std::size_t i = first; i < m_segments.size(); ++i) {
    CompositionTrackSegment& segment = m_segments[i];
    const std::int64_t start = mapped(startTick(segment));
    const std::int64_t end = mapped(endTick(segment));
    if (end <= start) continue;  // squeezed to nothing
    // The source range stays as it was, so the new target length alone changes the segment's rate.
    segment.targetRange = tickRange(start, end - start);
    // Survivors close up over dropped segments in place; the check avoids moving a segment onto
    // itself.
    if (kept != i) m_segments[kept] = std::move(segment);
    ++kept;
  }
  m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(kept), m_segments.end());
}

CompositionTrack* Composition::addMutableTrack(CompositionMediaType mediaType, std::int32_t preferredTrackID) {
  std::int32_t trackID = preferredTrackID;
  if (trackID == 0) {
    while (track(m_nextTrackID)) ++m_nextTrackID;
    // Ids taken earlier through `preferredTrackID` are skipped: with 1 and 2 in use, the next
    // chosen id is 3.
    trackID = m_nextTrackID++;
  } else if (trackID < 0 || track(trackID)) {
    return nullptr;
  }
  m_tracks.emplace_back(trackID, mediaType);
  // Appending to a deque leaves references to its elements valid, so pointers handed out earlier
  // survive later additions.
  return &m_tracks.back();
}

CompositionTrack* Composition::track(std::int32_t trackID) {
  for (CompositionTrack& candidate : m_tracks) {
    if (candidate.trackID() == trackID) return &candidate;
  }
  return nullptr;
}

const CompositionTrack* Composition::track(std::int32_t trackID) const {
  // Casting const away is harmless here because the other overload only searches.
  return const_cast<Composition*>(this)->track(trackID);
}

MediaTime Composition::duration() const {
  std::int64_t longest = 0;
  for (const CompositionTrack& candidate : m_tracks)
    longest = std::max(longest, compositionTicks(candidate.duration()));
  return timeFromCompositionTicks(longest);
}

}  // namespace vorn
