/*
 * Reads, writes, hashes and queries one timeline lane. Reading puts the clips in start-time order,
 * and the junction search depends on that order because it compares only clips next to each other
 * in the list. Junctions are worked out afresh from the clips and transitions on each call, so
 * nothing has to be updated when a clip moves. The stored texts of the two enums serve the JSON
 * form and the hash alike.
 */
#include "model/Track.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// The text lookups search these arrays, so an enumerator left out here could still be written but
// not read back.
constexpr std::array<Track::TrackType, 3> kAllTrackTypes = {Track::TrackType::video, Track::TrackType::audio,
                                                            Track::TrackType::text};
constexpr std::array<TrackLaneRole, 3> kAllLaneRoles = {TrackLaneRole::media, TrackLaneRole::videoAdjustment,
                                                        TrackLaneRole::audioAdjustment};
// A lane this long has its clips read on several threads.
constexpr qsizetype kClipsPerReadingThread = 2048;
// Its text is made in runs of at least this many clips, several threads at a time: a save writes each run while the
// ones after it are still being made, so the first bytes of a long lane go out a fraction of the lane's time in.
constexpr qsizetype kClipsPerWritingRun = 512;

}  // namespace

QString toStoredText(Track::TrackType type) {
  switch (type) {
    case Track::TrackType::video:
      return QStringLiteral("video");
    case Track::TrackType::audio:
      return QStringLiteral("audio");
    case Track::TrackType::text:
      return QStringLiteral("text");
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new one is not handled.
  return QStringLiteral("video");
}

// Compares against the writer's own texts, so the two directions cannot drift apart.
std::optional<Track::TrackType> trackTypeFromStoredText(QStringView text) {
  for (Track::TrackType type : kAllTrackTypes) {
    if (text == toStoredText(type)) return type;
  }
  return std::nullopt;
}

QString toStoredText(TrackLaneRole role) {
  switch (role) {
    case TrackLaneRole::media:
      return QStringLiteral("media");
    case TrackLaneRole::videoAdjustment:
      return QStringLiteral("videoAdjustment");
    case TrackLaneRole::audioAdjustment:
      return QStringLiteral("audioAdjustment");
  }
  return QStringLiteral("media");
}

std::optional<TrackLaneRole> trackLaneRoleFromStoredText(QStringView text) {
  for (TrackLaneRole role : kAllLaneRoles) {
    if (text == toStoredText(role)) return role;
  }
  return std::nullopt;
}

void sortByStartTime(QList<Clip>& clips) {
  std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.startTime < b.startTime; });
}

const Clip* Track::findClip(const QUuid& clipID) const {
  const auto found = std::find_if(clips.cbegin(), clips.cend(), [&](const Clip& clip) { return clip.id == clipID; });
  return found == clips.cend() ? nullptr : &*found;
}

// The non-const begin() detaches the list from copies that share its data, so writing through the
// pointer changes this track alone.
Clip* Track::findClip(const QUuid& clipID) {
  const auto found = std::find_if(clips.begin(), clips.end(), [&](const Clip& clip) { return clip.id == clipID; });
  return found == clips.end() ? nullptr : &*found;
}

double Track::duration() const {
  if (clips.isEmpty()) return 0;
  // The last clip to start need not be the last to end: with clips at 0 to 10 and 2 to 5 the
  // result is 10, so every end is compared.
  double end = clips.first().startTime + clips.first().duration;
  for (const Clip& clip : clips) end = std::max(end, clip.startTime + clip.duration);
  return end;
}

bool Track::isVisual() const { return type == TrackType::video || type == TrackType::text; }

bool Track::carriesAudio() const {
  if (type == TrackType::audio) return true;
  for (const Clip& clip : clips) {
    if (clip.kind != ClipKind::media) continue;
    // A media clip with no media kind counts as carrying audio, and a disabled clip counts like an
    // enabled one.
    if (!clip.mediaKind || *clip.mediaKind == CardKind::video || *clip.mediaKind == CardKind::audio ||
        *clip.mediaKind == CardKind::music) {
      return true;
    }
  }
  return false;
}

QList<TimelineTransitionJunction> Track::transitionJunctions() const {
  if (type == TrackType::text) return {};
  return computeTransitionJunctions();
}

QList<TimelineTransitionJunction> Track::computeTransitionJunctions() const {
  QList<TimelineTransitionJunction> junctions;
  if (clips.size() < 2) return junctions;
  // The first transition of each pair of clips, so that each junction finds its own at once.
  QHash<std::pair<QUuid, QUuid>, qsizetype> firstTransition;
  // Walks backwards because insert replaces an earlier value: if transitions 0 and 3 name the same
  // pair, 3 goes in first and 0 then takes its place.
  for (qsizetype i = transitions.size() - 1; i >= 0; --i) {
    firstTransition.insert({transitions.at(i).fromClipID, transitions.at(i).toClipID}, i);
  }
  // Only list neighbours are compared, so a disabled clip between two enabled ones leaves no
  // junction there. A clip from 2 to 5 meets one starting at 5.0005, and the junction's time is 5;
  // a start at 5.002 is too far.
  for (qsizetype i = 0; i + 1 < clips.size(); ++i) {
    const Clip& a = clips.at(i);
    const Clip& b = clips.at(i + 1);
    if (a.kind != ClipKind::media || b.kind != ClipKind::media || !a.isEnabled || !b.isEnabled) continue;
    const double end = a.startTime + a.duration;
    // A NaN difference fails the comparison and gives no junction.
    if (!(std::abs(end - b.startTime) <= Track::kJunctionTolerance)) continue;
    TimelineTransitionJunction junction{a.id, b.id, end, std::nullopt};
    const auto found = firstTransition.constFind({a.id, b.id});
    if (found != firstTransition.constEnd()) junction.transition = transitions.at(*found);
    junctions.append(junction);
  }
  return junctions;
}

Track Track::fromJson(const JsonObjectReader& r) {
  return fromJson(r, [&r] { return r.at("clips").readListSideBySide<Clip>(kClipsPerReadingThread); });
}

// The clips are asked for after id, name, type and lane role, so a failure thrown by one of those
// comes before any failure from the clips.
Track Track::fromJson(const JsonObjectReader& r, const std::function<QList<Clip>()>& readClips) {
  Track t;
  t.id = r.get<QUuid>("id");
  t.name = r.get<QString>("name");
  const JsonReader typeMember = r.at("type");
  const QString typeText = typeMember.readString();
  // Only the resulting type is kept, so such a lane is written back as "video".
  if (typeText == QLatin1String("overlay")) {
    t.type = TrackType::video;  // the legacy overlay lane is a video lane
  } else if (const std::optional<TrackType> type = trackTypeFromStoredText(typeText)) {
    t.type = *type;
  } else {
    typeMember.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Unknown track type ") + typeText);
  }
  // The fallbacks passed to getOr match the initialisers of the fields in Track; change them
  // together.
  t.laneRole = r.getOr<TrackLaneRole>("laneRole", TrackLaneRole::media);
  t.clips = readClips();
  // The stored order is not relied on: the junction search needs neighbours in time to be
  // neighbours in the list.
  sortByStartTime(t.clips);
  t.transitions = r.getOr<QList<TimelineTransition>>("transitions", {});
  t.isMuted = r.getOr<bool>("isMuted", false);
  t.isSolo = r.getOr<bool>("isSolo", false);
  t.isVisible = r.getOr<bool>("isVisible", true);
  t.isLocked = r.getOr<bool>("isLocked", false);
  return t;
}

// Members are put in key order, the order they are written in, so the text writer has nothing to reorder.
void Track::toJson(JsonObjectWriter& w) const {
  w.putListSideBySide("clips", clips, kClipsPerWritingRun);
  w.put("id", id);
  w.put("isLocked", isLocked);
  w.put("isMuted", isMuted);
  w.put("isSolo", isSolo);
  w.put("isVisible", isVisible);
  w.put("laneRole", laneRole);
  w.put("name", name);
  w.put("transitions", transitions);
  w.put("type", toStoredText(type));
}

// Takes in each field that operator== compares, so equal tracks hash alike; a new field belongs
// here too. The counts go in before the elements to mark where the clips end and the transitions
// begin.
void Track::hash(Hasher& h) const {
  h.addUuid(id);
  h.addString(name);
  h.addString(toStoredText(type));
  h.addString(toStoredText(laneRole));
  h.addCount(clips.size());
  for (const Clip& clip : clips) clip.hash(h);
  h.addCount(transitions.size());
  for (const TimelineTransition& transition : transitions) transition.hash(h);
  h.addBool(isMuted);
  h.addBool(isSolo);
  h.addBool(isVisible);
  h.addBool(isLocked);
}

std::size_t qHash(const Track& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
