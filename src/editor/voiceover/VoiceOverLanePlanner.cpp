/*
 * Finds a place for a new take by reading lane numbers out of track names. The planner gathers the
 * unlocked and locked voice-over lanes, tries them in number order for one with no clip in the
 * way, and otherwise names a new lane with the lowest unused number and a position in the track
 * list. Nothing is changed here: the caller gets a Reuse or a Create and has to carry it out.
 */
#include "editor/voiceover/VoiceOverLanePlanner.h"

#include "model/Clip.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace vorn::VoiceOverLanePlanner {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// A decimal integer with an optional sign and nothing else; none on overflow of 64 bits.
std::optional<std::int64_t> readDecimal(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // Accumulating negatively reaches the 64-bit minimum too.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

bool isVoiceOverCandidate(const Track& track) {
  return track.type == Track::TrackType::audio && track.laneRole == TrackLaneRole::media;
}

bool clipOccupies(const Clip& clip, double start, double end) {
  const double clipEnd = clip.startTime + clip.duration;
  // Both comparisons are strict, so clips that merely touch do not collide: a clip over 0 to 5
  // leaves a take over 5 to 8 free.
  if (end > start) return clip.startTime < end && clipEnd > start;
  // For an instant the clip's start counts and its end does not.
  return clip.startTime <= start && clipEnd > start;
}

}  // namespace

std::optional<int> laneNumber(const QString& name) {
  const QString trimmed = name.trimmed();
  const qsizetype prefix = kLaneName.size();
  if (trimmed.size() < prefix) return std::nullopt;
  if (trimmed.left(prefix).toLower() != kLaneName.toLower()) return std::nullopt;
  // Blanks before the number are optional, so "Voice Over3" also reads as lane 3, while "Voice
  // Overs" fails in readDecimal.
  QStringView rest = QStringView(trimmed).mid(prefix);
  while (!rest.isEmpty() && isBlank(rest.front())) rest = rest.mid(1);
  while (!rest.isEmpty() && isBlank(rest.back())) rest.chop(1);
  if (rest.isEmpty()) return 1;
  const std::optional<std::int64_t> value = readDecimal(rest);
  if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*value);
}

QString laneName(int number) {
  return number == 1 ? kLaneName : kLaneName + QLatin1Char(' ') + QString::number(number);
}

Plan plan(const QList<Track>& tracks, double start, double end) {
  struct Candidate {
    const Track* track;
    int number;
  };
  std::vector<Candidate> candidates;
  for (const Track& track : tracks) {
    if (!isVoiceOverCandidate(track)) continue;
    if (const std::optional<int> number = laneNumber(track.name)) candidates.push_back({&track, *number});
  }
  // Lanes sharing a number stay in track order, so the earlier track is tried first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.number < b.number; });
  const double spanEnd = end > start ? end : start;
  for (const Candidate& candidate : candidates) {
    // A locked lane is passed over but stays among the candidates, so its number still counts as
    // taken below.
    if (candidate.track->isLocked) continue;
    const bool busy = std::any_of(candidate.track->clips.begin(), candidate.track->clips.end(),
                                  [&](const Clip& clip) { return clipOccupies(clip, start, spanEnd); });
    if (!busy) return Reuse{candidate.track->id};
  }
  // Fills gaps first: with lanes 1 and 3 both busy, the new lane is 2.
  int number = 1;
  while (std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.number == number; })) {
    ++number;
  }
  return Create{laneName(number), number, insertionIndex(tracks, number)};
}

int insertionIndex(const QList<Track>& tracks, int number) {
  // Searches from the end, so the new lane follows the lowest-placed track with a smaller number,
  // even if the lanes are out of order.
  for (qsizetype i = tracks.size() - 1; i >= 0; --i) {
    const Track& track = tracks[i];
    if (!isVoiceOverCandidate(track)) continue;
    const std::optional<int> lane = laneNumber(track.name);
    if (lane && *lane < number) return static_cast<int>(i + 1);
  }
  for (qsizetype i = 0; i < tracks.size(); ++i) {
    if (tracks[i].type == Track::TrackType::audio) return static_cast<int>(i);
  }
  return static_cast<int>(tracks.size());
}

}  // namespace vorn::VoiceOverLanePlanner
