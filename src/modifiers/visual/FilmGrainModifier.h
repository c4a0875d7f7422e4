#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

#include <QPointF>

namespace vorn {

// Animated photographic grain over images and video: amount, size, softness, colour character,
// per-channel balance and a seed.
class FilmGrainModifier final : public BuiltInModifierDescriptor {
 public:
  enum class Preset { clean, subtle35mm, heavy, custom };
  struct PresetValues {
    double amount;
    double size;
    double softness;
  };

  // Parameters read by the typed rule (no clamping).
  struct Parameters {
    double amount = 0.24;
    double size = 1.0;
    double softness = 0.18;
    bool monochrome = true;
    double redBalance = 1.0;
    double greenBalance = 1.0;
    double blueBalance = 1.0;
    double seed = 1248;
  };

  // What the renderer uses: amount and softness in 0...1, size in 0.5...4, channel gains
  // 0.35 × balance (balance held to 0.5...1.5). The seed stays as stored.
  struct RenderParameters {
    double amount;
    double size;
    double softness;
    bool monochrome;
    double redGain;
    double greenGain;
    double blueGain;
    double seed;
  };

  static const FilmGrainModifier& shared();

  static Parameters read(const ModifierParameterBag& bag);
  static RenderParameters renderParameters(const ModifierParameterBag& bag);

  static PresetValues values(Preset preset);
  static bool matches(Preset preset, const ModifierParameterBag& bag);
  static void apply(Preset preset, ModifierParameterBag& bag);
  // clean, subtle35mm or heavy when one matches (in that order), else custom.
  static Preset currentPreset(const ModifierParameterBag& bag);

  static bool isCustomized(const ModifierParameterBag& bag);
  static bool initialCharacterExpanded(const ModifierParameterBag& bag);

  // floor(seconds × 24) for a finite time, else 0: the grain changes 24 times per second of media.
  static qint64 frameIndex(std::optional<double> seconds);
  // The per-frame translation of the noise field: whole numbers 0...8191 from a SplitMix64 of the
  // seed and frame index, all arithmetic on wrapping 64-bit integers.
  static QPointF grainOffset(qint64 frameIndex, double seed);

  // "24%" when "amount" is stored as a double above 0.001; nothing otherwise.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  FilmGrainModifier();
};

}  // namespace vorn
