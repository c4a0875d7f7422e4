#include "model/Timeline.h"

#include "model/EditOperations.h"
#include "model/ProjectResolution.h"
#include "platform/Logging.h"

#include <QSet>

#include <algorithm>

namespace vorn {

namespace {

constexpr qsizetype kSideBySideClipCount = 2000;

// A replacement for a repeated id: derived from the id and where the repeat stands, so that reading the
// same document twice gives equal timelines, and never one of the ids already in use.
QUuid replacementID(const QUuid& repeated, const QString& place, QSet<QUuid>& used) {
  QUuid id = QUuid::createUuidV5(repeated, place);
  for (int salt = 1; used.contains(id); ++salt) id = QUuid::createUuidV5(repeated, place + QString::number(salt));
  used.insert(id);
  return id;
}

// Tracks and clips are found by id throughout the editor (selection, transitions, track edits), and the
// first of two equal ids always wins. A document that repeats a track or clip id keeps the first holder
// of the id and gives each later one an id of its own, as a split gives its second half; the transitions
// of a track whose clip ids changed are reconciled, so none is left naming the wrong clip.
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
    bool clipsChanged = false;
    for (qsizetype c = 0; c < track.clips.size(); ++c) {
      Clip& clip = track.clips[c];
      if (clipIDs.contains(clip.id)) {
        clip.id = replacementID(clip.id, QStringLiteral("clip %1.%2").arg(t).arg(c), used);
        clipsChanged = true;
        ++replaced;
      }
      clipIDs.insert(clip.id);
    }
    if (clipsChanged) track = EditOperations::reconcileTransitions(track);
  }
  qCWarning(logPersistence, "Project reader gave %lld repeated track and clip ids new ones",
            static_cast<long long>(replaced));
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
  return Resolution{readFrameSide(r, "width"), readFrameSide(r, "height")};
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
  const bool found = std::any_of(tracks.begin(), tracks.end(), [&](const Track& track) {
    return std::any_of(track.clips.begin(), track.clips.end(), [&](const Clip& clip) { return clip.id == id; });
  });
  if (!found) return *this;
  Timeline copy = *this;
  for (Track& track : copy.tracks) {
    track.clips.removeIf([&](const Clip& clip) { return clip.id != id; });
    track.transitions.clear();
  }
  return copy;
}

Timeline Timeline::fromJson(const JsonObjectReader& r) {
  // Tracks of a long timeline are read side by side; the clips, counted here without reading them,
  // are where the time goes.
  qsizetype clipCount = 0;
  for (const QJsonValue& track : r.object().value(QLatin1StringView("tracks")).toArray()) {
    clipCount += track.toObject().value(QLatin1StringView("clips")).toArray().size();
  }
  const JsonReader tracks = r.at("tracks");
  Timeline timeline{clipCount >= kSideBySideClipCount ? tracks.readListSideBySide<Track>(1) : tracks.readList<Track>(),
                    r.get<TimelineSettings>("settings")};
  giveRepeatedIDsTheirOwn(timeline.tracks);
  return timeline;
}

void Timeline::toJson(JsonObjectWriter& w) const {
  w.put("tracks", tracks);
  w.put("settings", settings);
}

void Timeline::hash(Hasher& h) const {
  h.addCount(tracks.size());
  for (const Track& track : tracks) track.hash(h);
  settings.hash(h);
}

std::size_t qHash(const Timeline::TimelineSettings& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const Timeline& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
