#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Places a clip's sound in a simulated room: reverb (pre-delay, decay, diffusion, width, mix) and a
// three-band EQ, chosen from fifteen named rooms and adjustable by hand.
class AudioEnvironmentModifier final : public BuiltInModifierDescriptor {
 public:
  struct Preset {
    QString id;
    QString name;
    double preDelay;     // milliseconds
    double decay;        // RT60 seconds
    double diffusion;    // percent
    double stereoWidth;  // percent
    double wetDry;       // percent reverberant
    double eqLowShelf;   // dB
    double eqMid;        // dB
    double eqHighShelf;  // dB

    // Small Room first; the order of the picker, the tiles and every search.
    static const QList<Preset>& all();

    friend bool operator==(const Preset&, const Preset&) = default;
  };

  // The effective numbers of a stored modifier.
  struct Settings {
    double preDelay;
    double decay;
    double diffusion;
    double stereoWidth;
    double wetDry;
    double eqLowShelf;
    double eqMid;
    double eqHighShelf;
  };

  static const AudioEnvironmentModifier& shared();

  // Small Room written with apply(): all nine keys.
  ModifierParameterBag defaultParameters() const override;

  // The preset with exactly this id; Small Room for anything else.
  static const Preset& preset(const QString& id);
  // Writes the preset's id and its eight numbers into the bag; other keys stay.
  static void apply(const Preset& preset, ModifierParameterBag& bag);
  // The numeric keys in table order.
  static const QStringList& numericKeys();

  // What the render side uses: the stored preset as base (Small Room when "preset" is missing or not
  // a string), each number replaced by the bag's double of the same key when present. Numbers are
  // bounded to the table's ranges so a value from elsewhere can't stall the reverb.
  static Settings renderSettings(const ModifierParameterBag& bag);
  // The first preset whose eight numbers all lie within 0.001 of the bag's (missing numbers read as
  // the table defaults); nothing means "Custom".
  static std::optional<Preset> matchingPreset(const ModifierParameterBag& bag);

 private:
  AudioEnvironmentModifier();
};

}  // namespace vorn
