#include "model/Timeline.h"

#include "model/EditOperations.h"
#include "model/ProjectResolution.h"
#include "platform/Logging.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

namespace vorn {

namespace {

constexpr qsizetype kSideBySideClipCount = 2000;
// The clips of such a timeline are read in even runs of at least this many, whatever track they are on.
constexpr qsizetype kTimelineClipsPerReadingThread = 512;

// The tracks of a long timeline. The clips of all of them are read first, side by side in even runs that cross from
// one track to the next, so that a few long tracks take no longer than many short ones; then each track is read in
// order around its clips. A clip that cannot be read fails where its track reads its clips, so the failure told is
// the first in the document, as when the tracks are read one after another.
QList<Track> readTracksWithClipsSideBySide(const JsonReader& tracks) {
  const QJsonArray array = tracks.readArray();
  struct Lane {
    QJsonArray clips;
    QList<Clip> read;
    Clip* slots = nullptr;
    bool preRead = false;
    qsizetype failedAt = -1;
    std::exception_ptr failure;
  };
  std::vector<Lane> lanes(static_cast<std::size_t>(array.size()));
  // Where each track's clips begin among all of them.
  std::vector<qsizetype> firstClip(lanes.size() + 1, 0);
  for (qsizetype t = 0; t < array.size(); ++t) {
    Lane& lane = lanes[static_cast<std::size_t>(t)];
    const QJsonValue track = array.at(t);
    const QJsonValue clips = track.isObject() ? track.toObject().value(QLatin1StringView("clips")) : QJsonValue();
    // Anything else is read, and fails, as the track's own reader has it.
    if (clips.isArray()) {
      lane.clips = clips.toArray();
      lane.read.resize(lane.clips.size());
      lane.slots = lane.read.data();
      lane.preRead = true;
    }
    firstClip[static_cast<std::size_t>(t) + 1] = firstClip[static_cast<std::size_t>(t)] + lane.read.size();
  }
  std::mutex failing;
  json_detail::readPartsSideBySide(
      tracks.node(), firstClip.back(), kTimelineClipsPerReadingThread,
      [&](const JsonPathNode& part, qsizetype from, qsizetype to) {
        auto t = static_cast<std::size_t>(std::upper_bound(firstClip.begin(), firstClip.end(), from) -
                                          firstClip.begin() - 1);
        for (; from < to; ++t) {
          Lane& lane = lanes[t];
          const qsizetype end = std::min(to, firstClip[t + 1]);
          const JsonPathNode trackNode(&part, static_cast<qsizetype>(t));
          const JsonPathNode clipsNode(&trackNode, "clips");
          for (qsizetype i = from - firstClip[t]; i < end - firstClip[t]; ++i) {
            try {
              lane.slots[i] = JsonReader(lane.clips.at(i), JsonPathNode(&clipsNode, i)).read<Clip>();
            } catch (...) {
              const std::lock_guard guard(failing);
              if (lane.failedAt < 0 || i < lane.failedAt) {
                lane.failedAt = i;
                lane.failure = std::current_exception();
              }
              break;
            }
          }
          from = end;
        }
      });
  QList<Track> result;
  result.reserve(array.size());
  for (qsizetype t = 0; t < array.size(); ++t) {
    Lane& lane = lanes[static_cast<std::size_t>(t)];
    const JsonReader element(array.at(t), JsonPathNode(&tracks.node(), t));
    if (!lane.preRead) {
      result.append(element.read<Track>());
      continue;
    }
    result.append(Track::fromJson(element.readObject(), [&lane] {
      if (lane.failure) std::rethrow_exception(lane.failure);
      return std::move(lane.read);
    }));
  }
  return result;
}

// A replacement for a repeated id: derived from the id and where the repeat stands, so that reading the
// same document twice gives equal timelines, and never one of the ids already in use.
QUuid replacementID(const QUuid& repeated, const QString& place, QSet<QUuid>& used) {
  QUuid id = QUuid::createUuidV5(repeated, place);
  for (int salt = 1; used.contains(id); ++salt) id = QUuid::createUuidV5(repeated, place + QString::number(salt));
  used.insert(id);
  return id;
}

// The transitions of a track whose clip ids are about to change, each moved to the ids its two clips will
// have: a transition belongs to the first junction of adjacent clips that carries its pair of ids, so a
// dissolve that named a repeated id stays with the clips it stood between.
void followRenamedClips(Track& track, const QList<QUuid>& newIDs) {
  QList<bool> taken(track.transitions.size(), false);
  QList<TimelineTransition> transitions = track.transitions;
  for (qsizetype i = 0; i + 1 < track.clips.size(); ++i) {
    const std::pair<QUuid, QUuid> pair{track.clips.at(i).id, track.clips.at(i + 1).id};
    for (qsizetype t = 0; t < transitions.size(); ++t) {
      if (taken[t] || track.transitions.at(t).fromClipID != pair.first || track.transitions.at(t).toClipID != pair.second) {
        continue;
      }
      taken[t] = true;
      transitions[t].fromClipID = newIDs.at(i);
      transitions[t].toClipID = newIDs.at(i + 1);
      break;
    }
  }
  track.transitions = std::move(transitions);
}

// Tracks and clips are found by id throughout the editor (selection, transitions, track edits), and the
// first of two equal ids always wins. A document that repeats a track or clip id keeps the first holder
// of the id and gives each later one an id of its own, as a split gives its second half; transitions go
// with their clips, and any left naming no cut are then reconciled away.
void giveRepeatedIDsTheirOwn(QList<Track>& tracks) {
  QSet<QUuid> trackIDs;
  QSet<QUuid> clipIDs;
  bool repeats = false;
  for (const Track& track : tracks) {
    repeats |= trackIDs.contains(track.id);
    trackIDs.insert(track.id);
    for (const Clip& clip : track.clips) {
      repeats |= clipIDs.contains(clip.id);
      clipIDs.insert(clip.id);
    }
  }
  if (!repeats) return;
  QSet<QUuid> used = trackIDs + clipIDs;
  trackIDs.clear();
  clipIDs.clear();
  qsizetype replaced = 0;
  for (qsizetype t = 0; t < tracks.size(); ++t) {
    Track& track = tracks[t];
    if (trackIDs.contains(track.id)) {
      track.id = replacementID(track.id, QStringLiteral("track %1").arg(t), used);
      ++replaced;
    }
    trackIDs.insert(track.id);
    QList<QUuid> newIDs;
    newIDs.reserve(track.clips.size());
    bool clipsChanged = false;
    for (qsizetype c = 0; c < track.clips.size(); ++c) {
      QUuid id = track.clips.at(c).id;
      if (clipIDs.contains(id)) {
        id = replacementID(id, QStringLiteral("clip %1.%2").arg(t).arg(c), used);
        clipsChanged = true;
        ++replaced;
      }
      clipIDs.insert(id);
      newIDs.append(id);
    }
    if (!clipsChanged) continue;
    followRenamedClips(track, newIDs);
    for (qsizetype c = 0; c < track.clips.size(); ++c) track.clips[c].id = newIDs.at(c);
    track = EditOperations::reconcileTransitions(track);
  }
  qCWarning(logPersistence, "Project reader gave %lld repeated track and clip ids new ones",
            static_cast<long long>(replaced));
}

// Whether a clip of the start-ordered list starts more than the junction tolerance before an earlier
// clip ends; clips that merely meet, or touch within float noise, do not overlap.
bool hasOverlappingClips(const QList<Clip>& clips) {
  double latestEnd = -std::numeric_limits<double>::infinity();
  for (const Clip& clip : clips) {
    if (clip.startTime < latestEnd - Track::kJunctionTolerance) return true;
    latestEnd = std::max(latestEnd, clip.startTime + clip.duration);
  }
  return false;
}

// "“A”", "“A” and “B”", "“A”, “B”, “C” and 4 more".
QString clipNamesText(const QList<Clip>& clips) {
  constexpr qsizetype kNamed = 3;
  QStringList names;
  for (qsizetype i = 0; i < clips.size() && i < kNamed; ++i) {
    const QString name = clips.at(i).name.trimmed();
    names.append(name.isEmpty() ? QStringLiteral("an unnamed clip") : QStringLiteral("\u201C%1\u201D").arg(name));
  }
  const qsizetype rest = clips.size() - names.size();
  if (rest > 0) return names.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(rest);
  if (names.size() == 1) return names.first();
  const QString last = names.takeLast();
  return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The editor never lets clips of one lane overlap, and playback and export pick one clip per lane at a
// time. A document where they do keeps each clip whole and at its time: in start order, a clip that
// overlaps one kept before it goes to the first new lane below its own where it fits (a new lane of the
// same kind, its switches copied, when none has room). Transitions stay with the clips they join and are
// reconciled with where those clips are now. Every move is told to the person who opens the document.
QList<Track> separateOverlappingClips(const QList<Track>& tracks, const JsonObjectReader& reader) {
  if (std::none_of(tracks.begin(), tracks.end(), [](const Track& track) { return hasOverlappingClips(track.clips); })) {
    return tracks;
  }
  QSet<QUuid> used;
  for (const Track& track : tracks) {
    used.insert(track.id);
    for (const Clip& clip : track.clips) used.insert(clip.id);
  }
  QList<Track> result;
  result.reserve(tracks.size());
  for (qsizetype t = 0; t < tracks.size(); ++t) {
    const Track& track = tracks.at(t);
    if (!hasOverlappingClips(track.clips)) {
      result.append(track);
      continue;
    }
    // Lane 0 is the track itself; each lane keeps the latest end of the clips put on it.
    QList<Track> lanes{track};
    lanes[0].clips.clear();
    QList<double> laneEnds{-std::numeric_limits<double>::infinity()};
    for (const Clip& clip : track.clips) {
      qsizetype lane = 0;
      while (lane < lanes.size() && clip.startTime < laneEnds.at(lane) - Track::kJunctionTolerance) ++lane;
      if (lane == lanes.size()) {
        Track added = track;
        added.id = replacementID(track.id, QStringLiteral("overlap lane %1.%2").arg(t).arg(lane), used);
        added.name = QStringLiteral("%1 (moved clips)").arg(track.name);
        added.clips.clear();
        lanes.append(added);
        laneEnds.append(-std::numeric_limits<double>::infinity());
      }
      lanes[lane].clips.append(clip);
      laneEnds[lane] = std::max(laneEnds.at(lane), clip.startTime + clip.duration);
    }
    for (qsizetype lane = 0; lane < lanes.size(); ++lane) {
      Track& placed = lanes[lane];
      QSet<QUuid> here;
      for (const Clip& clip : placed.clips) here.insert(clip.id);
      placed.transitions.removeIf([&here](const TimelineTransition& transition) {
        return !here.contains(transition.fromClipID) || !here.contains(transition.toClipID);
      });
      placed = EditOperations::reconcileTransitions(placed);
      result.append(placed);
      if (lane == 0) continue;
      QString sentence = QStringLiteral("%1 overlapped other clips on \u201C%2\u201D and %3 moved to the new track "
                                        "\u201C%4\u201D.")
                             .arg(clipNamesText(placed.clips), track.name,
                                  placed.clips.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                                  placed.name);
      sentence[0] = sentence[0].toUpper();
      reader.noteRepair(sentence);
    }
    qCWarning(logPersistence, "Project reader moved overlapping clips of track %s to %lld new tracks",
              qUtf8Printable(uuidText(track.id)), static_cast<long long>(lanes.size() - 1));
  }
  return result;
}

}  // namespace

double framesPerSecond(FrameRate rate) {
  switch (rate) {
    case FrameRate::fps24:
      return 24;
    case FrameRate::fps25:
      return 25;
    case FrameRate::fps30:
      return 30;
    case FrameRate::fps48:
      return 48;
    case FrameRate::fps60:
      return 60;
  }
  return 24;
}

std::optional<FrameRate> frameRateFromValue(double value) {
  for (FrameRate rate : kAllFrameRates) {
    if (framesPerSecond(rate) == value) return rate;
  }
  return std::nullopt;
}

QString label(FrameRate rate) {
  return QString::number(static_cast<int>(framesPerSecond(rate))) + QStringLiteral(" fps");
}

FrameRate JsonCoding<FrameRate>::read(const JsonReader& reader) {
  const double value = reader.readDouble();
  const std::optional<FrameRate> rate = frameRateFromValue(value);
  if (!rate) {
    reader.fail(JsonCodingError::Kind::dataCorrupted,
                QStringLiteral("Cannot initialize FrameRate from invalid Double value %1").arg(value));
  }
  return *rate;
}

QJsonValue JsonCoding<FrameRate>::write(FrameRate rate, const JsonPathNode&) {
  return QJsonValue(static_cast<qint64>(framesPerSecond(rate)));
}

Timeline::TimelineSettings::Resolution Timeline::TimelineSettings::Resolution::fromJson(const JsonObjectReader& r) {
  const auto [width, height] = readFrameSize(r, "timeline");
  return Resolution{width, height};
}

void Timeline::TimelineSettings::Resolution::toJson(JsonObjectWriter& w) const {
  w.put("width", width);
  w.put("height", height);
}

Timeline::TimelineSettings Timeline::TimelineSettings::fromJson(const JsonObjectReader& r) {
  TimelineSettings s;
  s.resolution = r.get<Resolution>("resolution");
  s.frameRate = r.get<FrameRate>("frameRate");
  s.colorSpace = r.get<QString>("colorSpace");
  s.bitDepth = r.get<qint64>("bitDepth");
  if (s.bitDepth <= 0) {
    r.failAt("bitDepth", JsonCodingError::Kind::dataCorrupted, QStringLiteral("The bit depth must be greater than 0."));
  }
  return s;
}

void Timeline::TimelineSettings::toJson(JsonObjectWriter& w) const {
  w.put("resolution", resolution);
  w.put("frameRate", frameRate);
  w.put("colorSpace", colorSpace);
  w.put("bitDepth", bitDepth);
}

void Timeline::TimelineSettings::hash(Hasher& h) const {
  h.addInt64(resolution.width);
  h.addInt64(resolution.height);
  h.addDouble(framesPerSecond(frameRate));
  h.addString(colorSpace);
  h.addInt64(bitDepth);
}

const Track* Timeline::findTrack(const QUuid& trackID) const {
  const auto found =
      std::find_if(tracks.cbegin(), tracks.cend(), [&](const Track& track) { return track.id == trackID; });
  return found == tracks.cend() ? nullptr : &*found;
}

Track* Timeline::findTrack(const QUuid& trackID) {
  const auto found =
      std::find_if(tracks.begin(), tracks.end(), [&](const Track& track) { return track.id == trackID; });
  return found == tracks.end() ? nullptr : &*found;
}

Timeline::ClipLocation Timeline::findClip(const QUuid& clipID) const {
  for (const Track& track : tracks) {
    if (const Clip* clip = track.findClip(clipID)) return {clip, &track};
  }
  return {};
}

double Timeline::duration() const {
  if (tracks.isEmpty()) return 0;
  double result = tracks.first().duration();
  for (const Track& track : tracks) result = std::max(result, track.duration());
  return result;
}

QList<Clip> Timeline::allClips() const {
  QList<Clip> clips;
  for (const Track& track : tracks) clips.append(track.clips);
  sortByStartTime(clips);
  return clips;
}

QList<Track> Timeline::audioTracks() const {
  QList<Track> result;
  for (const Track& track : tracks) {
    if (track.type == Track::TrackType::audio) result.append(track);
  }
  return result;
}

Timeline Timeline::isolatingClip(const QUuid& id) const {
  if (!findClip(id)) return *this;
  Timeline copy = *this;
  for (Track& track : copy.tracks) {
    track.clips.removeIf([&](const Clip& clip) { return clip.id != id; });
    track.transitions.clear();
  }
  return copy;
}

std::optional<QString> Timeline::unreadableTime() const {
  const auto where = [](qsizetype track, const char* list, qsizetype index, const char* key) {
    return QStringLiteral("tracks[%1].%2[%3].%4").arg(track).arg(QLatin1StringView(list)).arg(index).arg(
        QLatin1StringView(key));
  };
  for (qsizetype t = 0; t < tracks.size(); ++t) {
    const Track& track = tracks.at(t);
    for (qsizetype c = 0; c < track.clips.size(); ++c) {
      if (const std::optional<Clip::TimeProblem> problem = track.clips.at(c).timeProblem()) {
        return where(t, "clips", c, problem->key) + QStringLiteral(": ") + problem->description;
      }
    }
    for (qsizetype i = 0; i < track.transitions.size(); ++i) {
      if (const std::optional<TimelineTransition::LengthProblem> problem = track.transitions.at(i).lengthProblem()) {
        return where(t, "transitions", i, problem->key) + QStringLiteral(": ") + problem->description;
      }
    }
  }
  return std::nullopt;
}

Timeline Timeline::fromJson(const JsonObjectReader& r) {
  // The clips of a long timeline are read side by side; they are counted here without reading them.
  qsizetype clipCount = 0;
  for (const QJsonValue& track : r.object().value(QLatin1StringView("tracks")).toArray()) {
    clipCount += track.toObject().value(QLatin1StringView("clips")).toArray().size();
  }
  const JsonReader tracks = r.at("tracks");
  Timeline timeline{
      clipCount >= kSideBySideClipCount ? readTracksWithClipsSideBySide(tracks) : tracks.readList<Track>(),
      r.get<TimelineSettings>("settings")};
  giveRepeatedIDsTheirOwn(timeline.tracks);
  timeline.tracks = separateOverlappingClips(timeline.tracks, r);
  return timeline;
}

void Timeline::toJson(JsonObjectWriter& w) const {
  w.put("settings", settings);
  // The tracks of a long timeline are written side by side, as they are read.
  qsizetype clipCount = 0;
  for (const Track& track : tracks) clipCount += track.clips.size();
  if (clipCount >= kSideBySideClipCount) {
    w.putListSideBySide("tracks", tracks, 1);
  } else {
    w.put("tracks", tracks);
  }
}

void Timeline::hash(Hasher& h) const {
  h.addCount(tracks.size());
  for (const Track& track : tracks) track.hash(h);
  settings.hash(h);
}

std::size_t qHash(const Timeline::TimelineSettings& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const Timeline& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
