#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <optional>

namespace vorn {

enum class TimelineTransitionKind { crossDissolve, filmDissolve, additiveDissolve, dipToBlack, dipToWhite, wipe };
// Where the blend lies relative to the cut.
enum class TimelineTransitionAlignment { endsOnCut, centered, startsOnCut };
enum class TimelineTransitionCurve { linear, easeInOut };

inline constexpr std::array<TimelineTransitionKind, 6> kAllTimelineTransitionKinds = {
    TimelineTransitionKind::crossDissolve,    TimelineTransitionKind::filmDissolve,
    TimelineTransitionKind::additiveDissolve, TimelineTransitionKind::dipToBlack,
    TimelineTransitionKind::dipToWhite,       TimelineTransitionKind::wipe};
inline constexpr std::array<TimelineTransitionAlignment, 3> kAllTimelineTransitionAlignments = {
    TimelineTransitionAlignment::endsOnCut, TimelineTransitionAlignment::centered,
    TimelineTransitionAlignment::startsOnCut};
inline constexpr std::array<TimelineTransitionCurve, 2> kAllTimelineTransitionCurves = {
    TimelineTransitionCurve::linear, TimelineTransitionCurve::easeInOut};

QString toStoredText(TimelineTransitionKind kind);
QString toStoredText(TimelineTransitionAlignment alignment);
QString toStoredText(TimelineTransitionCurve curve);
// Exact, case-sensitive matches of the stored texts.
std::optional<TimelineTransitionKind> timelineTransitionKindFromStoredText(QStringView text);
std::optional<TimelineTransitionAlignment> timelineTransitionAlignmentFromStoredText(QStringView text);
std::optional<TimelineTransitionCurve> timelineTransitionCurveFromStoredText(QStringView text);

template <>
struct JsonEnumTraits<TimelineTransitionKind> {
  static constexpr const char* typeName = "TimelineTransitionKind";
  static std::optional<TimelineTransitionKind> fromText(QStringView t) {
    return timelineTransitionKindFromStoredText(t);
  }
  static QString toText(TimelineTransitionKind v) { return toStoredText(v); }
};
template <>
struct JsonEnumTraits<TimelineTransitionAlignment> {
  static constexpr const char* typeName = "TimelineTransitionAlignment";
  static std::optional<TimelineTransitionAlignment> fromText(QStringView t) {
    return timelineTransitionAlignmentFromStoredText(t);
  }
  static QString toText(TimelineTransitionAlignment v) { return toStoredText(v); }
};
template <>
struct JsonEnumTraits<TimelineTransitionCurve> {
  static constexpr const char* typeName = "TimelineTransitionCurve";
  static std::optional<TimelineTransitionCurve> fromText(QStringView t) {
    return timelineTransitionCurveFromStoredText(t);
  }
  static QString toText(TimelineTransitionCurve v) { return toStoredText(v); }
};

// A blend across the cut between two adjacent clips of one track, naming its clips by id. The edit
// rules reconcile it with the track's clips; reading checks no values.
struct TimelineTransition {
  QUuid id;
  QUuid fromClipID;
  QUuid toClipID;
  TimelineTransitionKind kind = TimelineTransitionKind::crossDissolve;
  double duration = 0;
  TimelineTransitionAlignment alignment = TimelineTransitionAlignment::centered;
  // How long the dip kinds hold their solid colour.
  double hold = 0;
  TimelineTransitionCurve curve = TimelineTransitionCurve::linear;

  // Why the document reader would refuse the transition's lengths: the key and description of the first
  // problem, or none. Blends are laid out from these lengths; a negative one has no place on the timeline.
  struct LengthProblem {
    const char* key;
    QString description;
  };
  std::optional<LengthProblem> lengthProblem() const;

  static TimelineTransition fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const TimelineTransition&, const TimelineTransition&) = default;
};

// A cut between two adjacent enabled media clips where a transition can sit, with the transition
// that sits there now. Computed from a track on demand; never stored.
struct TimelineTransitionJunction {
  QUuid fromClipID;
  QUuid toClipID;
  // The outgoing clip's end.
  double time = 0;
  std::optional<TimelineTransition> transition;

  // Identity for lists of junctions: the two clip ids' upper-case texts joined by a hyphen.
  QString id() const;

  void hash(Hasher& hasher) const;

  friend bool operator==(const TimelineTransitionJunction&, const TimelineTransitionJunction&) = default;
};

inline std::size_t qHash(TimelineTransitionKind v, std::size_t seed = 0) { return qHash(toStoredText(v), seed); }
inline std::size_t qHash(TimelineTransitionAlignment v, std::size_t seed = 0) { return qHash(toStoredText(v), seed); }
inline std::size_t qHash(TimelineTransitionCurve v, std::size_t seed = 0) { return qHash(toStoredText(v), seed); }
std::size_t qHash(const TimelineTransition& value, std::size_t seed = 0);
std::size_t qHash(const TimelineTransitionJunction& value, std::size_t seed = 0);

}  // namespace vorn
