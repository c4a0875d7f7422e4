#pragma once

#include "model/CanonicalField.h"
#include "model/Hasher.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>

namespace vorn {

// One aspect-ratio option of an enum parameter, read from its option text ("16:9", "1920x1080", "4×3"). Both sides
// are greater than 0. Identified in lists by `raw`.
struct GenerationRatioOption {
  QString raw;  // the option text exactly as the field lists it, untrimmed
  double width = 0;
  double height = 0;

  // Splits at ":", "x", "X" and "×" (exactly two pieces, empty ones counted), trims each piece of horizontal white
  // space and reads it strictly; nothing unless both sides read and are greater than 0. "16:9:1", ":9", "0:1",
  // "1080p" and "auto" are not ratios.
  static std::optional<GenerationRatioOption> parse(const QString& text);

  void hash(Hasher& hasher) const;

  friend bool operator==(const GenerationRatioOption&, const GenerationRatioOption&) = default;
};

std::size_t qHash(const GenerationRatioOption& option, std::size_t seed = 0);

// How a model parameter is edited, derived from its field: the generation panel's tiles and editors choose their
// control by it, and the Text Studio shares the derivation. Pure; any thread.
class GenerationPropertyShape {
 public:
  enum class Kind {
    fixed,
    options,
    ratios,
    discreteNumbers,
    rangedNumber,
    freeNumber,
    toggle,
    shortText,
    longText,
    seed
  };

  // The single possible value.
  struct Fixed {
    QString option;
    friend bool operator==(const Fixed&, const Fixed&) = default;
  };
  struct Options {
    QList<QString> options;
    friend bool operator==(const Options&, const Options&) = default;
  };
  struct Ratios {
    QList<GenerationRatioOption> ratios;
    friend bool operator==(const Ratios&, const Ratios&) = default;
  };
  // At most five numbers.
  struct DiscreteNumbers {
    QList<double> numbers;
    friend bool operator==(const DiscreteNumbers&, const DiscreteNumbers&) = default;
  };
  // A slider range of 6 to 60 values.
  struct RangedNumber {
    double min = 0;
    double max = 0;
    double step = 1;
    friend bool operator==(const RangedNumber&, const RangedNumber&) = default;
  };
  struct FreeNumber {
    std::optional<double> min;
    std::optional<double> max;
    double step = 1;
    friend bool operator==(const FreeNumber&, const FreeNumber&) = default;
  };
  struct Toggle {
    friend bool operator==(const Toggle&, const Toggle&) = default;
  };
  struct ShortText {
    friend bool operator==(const ShortText&, const ShortText&) = default;
  };
  struct LongText {
    friend bool operator==(const LongText&, const LongText&) = default;
  };
  struct Seed {
    friend bool operator==(const Seed&, const Seed&) = default;
  };

  using Payload = std::variant<Fixed, Options, Ratios, DiscreteNumbers, RangedNumber, FreeNumber, Toggle, ShortText,
                               LongText, Seed>;

  // A shape of one case: GenerationPropertyShape shape = GenerationPropertyShape::Toggle{};
  template <typename Case>
  requires(!std::is_same_v<std::decay_t<Case>, GenerationPropertyShape> && std::is_constructible_v<Payload, Case>)
      GenerationPropertyShape(Case payload)
      : m_payload(std::move(payload)) {}

  // The shape of a field, first rule that applies: the key "seed" is a seed; a text field is short text for the
  // language, voice and format keys and long text otherwise; a boolean is a toggle; an enum with no options is short
  // text, with one option fixed, with options that all read as ratios ratios, else options; a number with both
  // bounds, a positive step (1 when absent) and max above min has floor((max − min) ÷ step) + 1 values: up to 5 are
  // discrete numbers, up to 60 a slider, more (or a count too large for a double) a free number; every other number
  // is a free number.
  static GenerationPropertyShape of(const CanonicalField& field);

  // min, min + step, min + 2 × step, … (each one fused multiply-add), while below max; max itself ends the list only
  // when a value lands on it exactly. Empty unless step > 0 and max > min. The shape asks for at most five values;
  // a caller asking for a long range gets the whole list.
  static QList<double> steppedValues(double min, double max, double step);

  Kind kind() const { return static_cast<Kind>(m_payload.index()); }
  const Payload& payload() const { return m_payload; }
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&m_payload);
  }

  bool isNumber() const {
    return kind() == Kind::discreteNumbers || kind() == Kind::rangedNumber || kind() == Kind::freeNumber;
  }

  friend bool operator==(const GenerationPropertyShape&, const GenerationPropertyShape&) = default;

 private:
  Payload m_payload;
};

}  // namespace vorn
