/*
 * Converts effects to and from JSON and feeds them to a hasher. One helper walks the optional
 * settings, and reading, writing and hashing each pass it their own callback, so a setting added
 * there reaches all three.
 */
#include "model/Effect.h"

#include <array>

namespace vorn {

namespace {

// effectTypeFromStoredText searches this list, so a type left out of it could be turned into text
// but not back.
constexpr std::array<Effect::EffectType, 5> kAllEffectTypes = {
    Effect::EffectType::dissolve, Effect::EffectType::fadeIn, Effect::EffectType::fadeOut,
    Effect::EffectType::transform, Effect::EffectType::opacity};

// The seven settings in field order, with their keys.
template <typename Parameters, typename F>
void forEachParameter(Parameters& p, F&& f) {
  // The order here is also the hashing order. Parameters is deduced as const for writing and
  // hashing, and as non-const for reading, where the callback assigns to the member.
  f("duration", p.duration);
  f("opacity", p.opacity);
  f("scaleX", p.scaleX);
  f("scaleY", p.scaleY);
  f("positionX", p.positionX);
  f("positionY", p.positionY);
  f("rotation", p.rotation);
}

}  // namespace

QString toStoredText(Effect::EffectType type) {
  switch (type) {
    case Effect::EffectType::dissolve:
      return QStringLiteral("dissolve");
    case Effect::EffectType::fadeIn:
      return QStringLiteral("fadeIn");
    case Effect::EffectType::fadeOut:
      return QStringLiteral("fadeOut");
    case Effect::EffectType::transform:
      return QStringLiteral("transform");
    case Effect::EffectType::opacity:
      return QStringLiteral("opacity");
  }
  return QStringLiteral("dissolve");
}

std::optional<Effect::EffectType> effectTypeFromStoredText(QStringView text) {
  for (Effect::EffectType type : kAllEffectTypes) {
    if (text == toStoredText(type)) return type;
  }
  return std::nullopt;
}

Effect::EffectParameters Effect::EffectParameters::fromJson(const JsonObjectReader& r) {
  EffectParameters p;
  // The result stays an optional, so a setting that was not given remains distinct from one stored
  // as 0.
  forEachParameter(p, [&](const char* key, std::optional<double>& member) { member = r.getOptional<double>(key); });
  return p;
}

void Effect::EffectParameters::toJson(JsonObjectWriter& w) const {
  forEachParameter(*this, [&](const char* key, const std::optional<double>& member) { w.putIfPresent(key, member); });
}

void Effect::EffectParameters::hash(Hasher& h) const {
  // The key is ignored, so a setting is identified by its place in the sequence; that is why empty
  // ones go to addOptional too instead of being skipped.
  forEachParameter(*this, [&](const char*, const std::optional<double>& member) {
    h.addOptional(member, [&](double v) { h.addDouble(v); });
  });
}

Effect Effect::fromJson(const JsonObjectReader& r) {
  Effect e;
  e.id = r.get<QUuid>("id");
  e.type = r.get<EffectType>("type");
  e.parameters = r.get<EffectParameters>("parameters");
  return e;
}

void Effect::toJson(JsonObjectWriter& w) const {
  w.put("id", id);
  w.put("type", type);
  w.put("parameters", parameters);
}

void Effect::hash(Hasher& h) const {
  // The id takes part, so two effects with equal type and settings still feed different data.
  h.addUuid(id);
  h.addString(toStoredText(type));
  parameters.hash(h);
}

std::size_t qHash(const Effect::EffectParameters& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const Effect& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
