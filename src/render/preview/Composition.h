#pragma once

#include "model/MediaTime.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace vorn {

enum class CompositionMediaType { video, audio };

// One stream of a media file that composition tracks take media from.
struct CompositionSourceTrack {
  QString path;
  int streamIndex = -1;
  CompositionMediaType mediaType = CompositionMediaType::audio;
  // The stream's length when the file states one; invalid otherwise.
  MediaTime duration;
  // Channels of an audio stream as the file states them; 0 when unknown.
  int channelCount = 0;

  friend bool operator==(const CompositionSourceTrack&, const CompositionSourceTrack&) = default;
};

// Why media could not be laid into a composition track.
struct CompositionError {
  QString description;
};

// A stretch of a composition track: `targetRange` on the composition timeline plays `sourceRange` of
// the source stream, sped up or slowed down when the two lengths differ. Without a source the stretch
// is empty (silence, no picture).
struct CompositionTrackSegment {
  std::optional<CompositionSourceTrack> source;
  MediaTimeRange sourceRange;
  MediaTimeRange targetRange;

  bool isEmpty() const { return !source.has_value(); }
  // Source seconds played per composition second; 1 for an empty stretch.
  double rate() const;

  friend bool operator==(const CompositionTrackSegment&, const CompositionTrackSegment&) = default;
};

// One track of a composition: segments in time order, with no gaps from time zero to its end.
// Composition times are kept at timescale 600; media laid in is never checked against what the file
// really holds beyond its stated length, so a reader plays silence where a source runs out.
class CompositionTrack {
 public:
  CompositionTrack(std::int32_t trackID, CompositionMediaType mediaType);

  std::int32_t trackID() const { return m_trackID; }
  CompositionMediaType mediaType() const { return m_mediaType; }
  const std::vector<CompositionTrackSegment>& segments() const { return m_segments; }
  // The end of the last segment.
  MediaTime duration() const;
  // The segment playing at `seconds` on the composition timeline; none past the end.
  const CompositionTrackSegment* segmentAt(double seconds) const;

  // Inserts `sourceRange` of `source` at `at`: media at or after `at` moves later by the inserted
  // length, and a gap before `at` is filled with an empty stretch. An empty range inserts nothing.
  std::optional<CompositionError> insertTimeRange(const MediaTimeRange& sourceRange,
                                                  const CompositionSourceTrack& source, const MediaTime& at);
  // Inserts an empty stretch (no picture, silence) over `range`: media at or after its start moves later
  // by its length, and a gap before its start is filled with an empty stretch too.
  std::optional<CompositionError> insertEmptyTimeRange(const MediaTimeRange& range);
  // Changes the length of whatever plays over `range` to `duration`, speeding it up or slowing it
  // down; media after the range moves by the difference.
  void scaleTimeRange(const MediaTimeRange& range, const MediaTime& duration);

  friend bool operator==(const CompositionTrack&, const CompositionTrack&) = default;

 private:
  // Inserts a stretch of `length` ticks at `atTick` that plays `source` over `sourceRange`, or nothing.
  void insertSegment(std::optional<CompositionSourceTrack> source, const MediaTimeRange& sourceRange,
                     std::int64_t atTick, std::int64_t length);
  // Cuts the segment that straddles `tick` in two; does nothing at a segment edge.
  void splitAt(std::int64_t tick);
  // The index of the first segment that ends after `tick`; the segment count when none does.
  std::size_t firstSegmentEndingAfter(std::int64_t tick) const;

  std::int32_t m_trackID = 0;
  CompositionMediaType m_mediaType = CompositionMediaType::audio;
  std::vector<CompositionTrackSegment> m_segments;
};

// The playable arrangement of a timeline's media: tracks of segments that map composition time to
// stretches of source files. The build fills a mutable one; what it hands the player and the
// exports is an immutable copy shared between them.
class Composition {
 public:
  // Adds an empty track. `preferredTrackID` 0 lets the composition choose; a preferred id that is
  // already taken is refused with nullptr. The returned track stays valid as long as the composition.
  CompositionTrack* addMutableTrack(CompositionMediaType mediaType, std::int32_t preferredTrackID = 0);

  const std::deque<CompositionTrack>& tracks() const { return m_tracks; }
  CompositionTrack* track(std::int32_t trackID);
  const CompositionTrack* track(std::int32_t trackID) const;
  // The end of the longest track; zero without tracks.
  MediaTime duration() const;

 private:
  std::deque<CompositionTrack> m_tracks;
  std::int32_t m_nextTrackID = 1;
};

// Whole ticks of the composition timescale (600) that `time` lasts, rounded half away from zero.
std::int64_t compositionTicks(const MediaTime& time);
MediaTime timeFromCompositionTicks(std::int64_t ticks);

}  // namespace vorn
