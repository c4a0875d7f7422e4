#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

// The older, fixed-form description of a change to a clip. Nothing makes, edits or renders effects
// any more; clips carry them so that projects holding them are read, compared and written back
// unchanged.
struct Effect {
  enum class EffectType { dissolve, fadeIn, fadeOut, transform, opacity };

  // Settings of an effect, each optional and carried exactly as stored.
  struct EffectParameters {
    std::optional<double> duration;
    std::optional<double> opacity;
    std::optional<double> scaleX;
    std::optional<double> scaleY;
    std::optional<double> positionX;
    std::optional<double> positionY;
    std::optional<double> rotation;

    static EffectParameters fromJson(const JsonObjectReader& reader);
    void toJson(JsonObjectWriter& writer) const;
    void hash(Hasher& hasher) const;

    friend bool operator==(const EffectParameters&, const EffectParameters&) = default;
  };

  QUuid id;
  EffectType type = EffectType::dissolve;
  EffectParameters parameters;

  static Effect fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const Effect&, const Effect&) = default;
};

QString toStoredText(Effect::EffectType type);
std::optional<Effect::EffectType> effectTypeFromStoredText(QStringView text);

template <>
struct JsonEnumTraits<Effect::EffectType> {
  static constexpr const char* typeName = "EffectType";
  static std::optional<Effect::EffectType> fromText(QStringView text) { return effectTypeFromStoredText(text); }
  static QString toText(Effect::EffectType type) { return toStoredText(type); }
};

std::size_t qHash(const Effect::EffectParameters& value, std::size_t seed = 0);
std::size_t qHash(const Effect& value, std::size_t seed = 0);

}  // namespace vorn
