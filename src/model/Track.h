#pragma once

#include "model/Clip.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/TimelineTransition.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace vorn {

// Whether a lane holds ordinary media or adjustments.
enum class TrackLaneRole { media, videoAdjustment, audioAdjustment };

QString toStoredText(TrackLaneRole role);
std::optional<TrackLaneRole> trackLaneRoleFromStoredText(QStringView text);

template <>
struct JsonEnumTraits<TrackLaneRole> {
  static constexpr const char* typeName = "TrackLaneRole";
  static std::optional<TrackLaneRole> fromText(QStringView t) { return trackLaneRoleFromStoredText(t); }
  static QString toText(TrackLaneRole v) { return toStoredText(v); }
};

// One lane of the timeline: its clips in start-time order, the transitions between adjacent clips,
// and its switches.
struct Track {
  enum class TrackType { video, audio, text };

  // Two clips meet when the first one's end and the second one's start differ by at most this much; a
  // clip that starts less than this before an earlier one ends does not overlap it either.
  static constexpr double kJunctionTolerance = 0.001;

  QUuid id;
  QString name;
  TrackType type = TrackType::video;
  TrackLaneRole laneRole = TrackLaneRole::media;
  QList<Clip> clips;
  QList<TimelineTransition> transitions;
  bool isMuted = false;
  bool isSolo = false;
  bool isVisible = true;
  bool isLocked = false;

  // The first clip with this id on this lane, or null; the pointer lasts until the clips change.
  const Clip* findClip(const QUuid& clipID) const;
  Clip* findClip(const QUuid& clipID);

  // The latest clip end, disabled clips included; 0 without clips.
  double duration() const;
  // Video and text lanes.
  bool isVisual() const;
  // An audio lane, or a lane with a media clip whose media kind is video, audio, music or absent.
  bool carriesAudio() const;
  // Where transitions can sit on this lane; always empty for a text lane.
  QList<TimelineTransitionJunction> transitionJunctions() const;
  // The junctions whatever the lane's type: adjacent enabled media clips meeting within 1 ms.
  QList<TimelineTransitionJunction> computeTransitionJunctions() const;

  static Track fromJson(const JsonObjectReader& reader);
  // The same for a track whose clips were read beforehand (a long timeline reads the clips of all its tracks side by
  // side first): `readClips` gives them, or throws the failure of reading them, at the point the track reads them.
  static Track fromJson(const JsonObjectReader& reader, const std::function<QList<Clip>()>& readClips);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const Track&, const Track&) = default;
};

QString toStoredText(Track::TrackType type);
// The stored texts only; the legacy "overlay" is read by the track reader alone.
std::optional<Track::TrackType> trackTypeFromStoredText(QStringView text);

// Stable sort by start time, ascending, compared with strict less-than: clips that start together
// keep their order.
void sortByStartTime(QList<Clip>& clips);

inline std::size_t qHash(Track::TrackType v, std::size_t seed = 0) { return qHash(toStoredText(v), seed); }
inline std::size_t qHash(TrackLaneRole v, std::size_t seed = 0) { return qHash(toStoredText(v), seed); }
std::size_t qHash(const Track& value, std::size_t seed = 0);

}  // namespace vorn
