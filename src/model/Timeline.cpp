#include "model/Timeline.h"

#include <algorithm>

namespace vorn {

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
  return Resolution{r.get<qint64>("width"), r.get<qint64>("height")};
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
  return Timeline{r.getList<Track>("tracks"), r.get<TimelineSettings>("settings")};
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
