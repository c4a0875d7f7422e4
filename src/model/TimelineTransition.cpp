/*
 * Gives timeline transitions their stored form, their length check and their hashes. The three
 * enums become text through the toStoredText overloads, which reading, writing and hashing share.
 * Reading goes through the reverse lookups, then lengthProblem, which Timeline::unreadableTime
 * also asks about transitions already in memory, so both apply one rule.
 */
#include "model/TimelineTransition.h"

namespace vorn {

namespace {

// Works for any enum with a toStoredText overload, which the type of value selects. A value
// missing from the given array cannot be read back, even if toStoredText can write it.
template <typename E, std::size_t N>
std::optional<E> fromStoredText(const std::array<E, N>& all, QStringView text) {
  for (E value : all) {
    if (text == toStoredText(value)) return value;
  }
  return std::nullopt;
}

}  // namespace

QString toStoredText(TimelineTransitionKind kind) {
  switch (kind) {
    case TimelineTransitionKind::crossDissolve:
      return QStringLiteral("crossDissolve");
    case TimelineTransitionKind::filmDissolve:
      return QStringLiteral("filmDissolve");
    case TimelineTransitionKind::additiveDissolve:
      return QStringLiteral("additiveDissolve");
    case TimelineTransitionKind::dipToBlack:
      return QStringLiteral("dipToBlack");
    case TimelineTransitionKind::dipToWhite:
      return QStringLiteral("dipToWhite");
    case TimelineTransitionKind::wipe:
      return QStringLiteral("wipe");
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return QStringLiteral("crossDissolve");
}

QString toStoredText(TimelineTransitionAlignment alignment) {
  switch (alignment) {
    case TimelineTransitionAlignment::endsOnCut:
      return QStringLiteral("endsOnCut");
    case TimelineTransitionAlignment::centered:
      return QStringLiteral("centered");
    case TimelineTransitionAlignment::startsOnCut:
      return QStringLiteral("startsOnCut");
  }
  return QStringLiteral("centered");
}

QString toStoredText(TimelineTransitionCurve curve) {
  switch (curve) {
    case TimelineTransitionCurve::linear:
      return QStringLiteral("linear");
    case TimelineTransitionCurve::easeInOut:
      return QStringLiteral("easeInOut");
  }
  return QStringLiteral("linear");
}

std::optional<TimelineTransitionKind> timelineTransitionKindFromStoredText(QStringView text) {
  return fromStoredText(kAllTimelineTransitionKinds, text);
}

std::optional<TimelineTransitionAlignment> timelineTransitionAlignmentFromStoredText(QStringView text) {
  return fromStoredText(kAllTimelineTransitionAlignments, text);
}

std::optional<TimelineTransitionCurve> timelineTransitionCurveFromStoredText(QStringView text) {
  return fromStoredText(kAllTimelineTransitionCurves, text);
}

// Duration is tested before hold, so a duration of -1 with a hold of -2 names duration. Zero
// passes for both.
std::optional<TimelineTransition::LengthProblem> TimelineTransition::lengthProblem() const {
  // Written as a negated comparison so that NaN, for which every ordering test is false, is
  // refused along with negative numbers.
  if (!(duration >= 0)) return LengthProblem{"duration", QStringLiteral("A transition's duration cannot be negative.")};
  if (!(hold >= 0)) return LengthProblem{"hold", QStringLiteral("A transition's hold cannot be negative.")};
  return std::nullopt;
}

TimelineTransition TimelineTransition::fromJson(const JsonObjectReader& r) {
  TimelineTransition t;
  t.id = r.get<QUuid>("id");
  t.fromClipID = r.get<QUuid>("fromClipID");
  t.toClipID = r.get<QUuid>("toClipID");
  t.kind = r.get<TimelineTransitionKind>("kind");
  t.duration = r.get<double>("duration");
  // Alignment, hold and curve may be absent and then become centered, 0 and linear; the other
  // members have no fallback here.
  t.alignment = r.getOr<TimelineTransitionAlignment>("alignment", TimelineTransitionAlignment::centered);
  t.hold = r.getOr<double>("hold", 0);
  // Checked once both lengths are set; the problem's key makes the failure point at the member at
  // fault.
  if (const std::optional<LengthProblem> problem = t.lengthProblem()) {
    r.failAt(problem->key, JsonCodingError::Kind::dataCorrupted, problem->description);
  }
  t.curve = r.getOr<TimelineTransitionCurve>("curve", TimelineTransitionCurve::linear);
  return t;
}

// Members are put in key order, the order they are written in, so the text writer has nothing to reorder.
void TimelineTransition::toJson(JsonObjectWriter& w) const {
  w.put("alignment", alignment);
  w.put("curve", curve);
  w.put("duration", duration);
  w.put("fromClipID", fromClipID);
  w.put("hold", hold);
  w.put("id", id);
  w.put("kind", kind);
  w.put("toClipID", toClipID);
}

void TimelineTransition::hash(Hasher& h) const {
  h.addUuid(id);
  h.addUuid(fromClipID);
  h.addUuid(toClipID);
  // Hashing the text rather than the enum's number keeps the hash independent of the enumerators'
  // order.
  h.addString(toStoredText(kind));
  h.addDouble(duration);
  h.addString(toStoredText(alignment));
  h.addDouble(hold);
  h.addString(toStoredText(curve));
}

// The order matters: a cut from A to B has another id than one from B to A.
QString TimelineTransitionJunction::id() const { return uuidText(fromClipID) + QLatin1Char('-') + uuidText(toClipID); }

// Covers time and transition too, which id() leaves out, so two junctions with the same id can
// hash differently.
void TimelineTransitionJunction::hash(Hasher& h) const {
  h.addUuid(fromClipID);
  h.addUuid(toClipID);
  h.addDouble(time);
  h.addOptional(transition, [&](const TimelineTransition& t) { t.hash(h); });
}

std::size_t qHash(const TimelineTransition& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const TimelineTransitionJunction& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
