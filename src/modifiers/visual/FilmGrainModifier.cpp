/*
 * Turns the film grain settings stored in a parameter bag into numbers for the renderer, preset
 * choices and a short label. read() supplies a default for what it cannot read; renderParameters()
 * clamps that result, while matches() and initialCharacterExpanded() judge the raw numbers. A
 * preset is not stored as such: apply() writes amount, size and softness, and currentPreset()
 * finds the preset again by comparing those three. frameIndex() and grainOffset() depend on their
 * arguments alone, so the same time and seed give the same noise position.
 */
#include "modifiers/visual/FilmGrainModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <cmath>
#include <cstdint>

namespace vorn {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// Zero maps to zero here, so without the constants grainOffset() adds first, seed 0 at frame 0
// would get the offset (0, 0).
std::uint64_t mix(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}

double clampedBalanceGain(double balance) {
  const double bounded = balance > 0.5 ? std::min(balance, 1.5) : 0.5;  // NaN reads as the lower bound
  return 0.35 * bounded;
}

}  // namespace

// The defaults given here are repeated as fallbacks in read(). Change both together, or a bag
// without the key renders differently from the default that isCustomized() compares with.
FilmGrainModifier::FilmGrainModifier()
    : BuiltInModifierDescriptor(
          {"filter.filmGrain", "Film Grain", ModifierCategory::filter, {InspectorKind::image, InspectorKind::video},
           "circle.grid.cross", true},
          {sliderSpec("amount", "Amount", 0, 1, 0.01, 0.24), sliderSpec("size", "Size", 0.5, 4, 0.1, 1.0),
           sliderSpec("softness", "Softness", 0, 1, 0.01, 0.18),
           {QStringLiteral("monochrome"), QStringLiteral("Grain Color"), ControlSpec::toggle(),
            ModifierValue::makeBool(true)},
           sliderSpec("redBalance", "Red Balance", 0.5, 1.5, 0.05, 1.0),
           sliderSpec("greenBalance", "Green Balance", 0.5, 1.5, 0.05, 1.0),
           sliderSpec("blueBalance", "Blue Balance", 0.5, 1.5, 0.05, 1.0), sliderSpec("seed", "Seed", 0, 9999, 1, 1248)}) {}

const FilmGrainModifier& FilmGrainModifier::shared() {
  static const FilmGrainModifier descriptor;
  return descriptor;
}

FilmGrainModifier::Parameters FilmGrainModifier::read(const ModifierParameterBag& bag) {
  Parameters p;
  p.amount = readDouble(bag, QStringLiteral("amount"), 0.24);
  p.size = readDouble(bag, QStringLiteral("size"), 1.0);
  p.softness = readDouble(bag, QStringLiteral("softness"), 0.18);
  p.monochrome = readBool(bag, QStringLiteral("monochrome"), true);
  p.redBalance = readDouble(bag, QStringLiteral("redBalance"), 1.0);
  p.greenBalance = readDouble(bag, QStringLiteral("greenBalance"), 1.0);
  p.blueBalance = readDouble(bag, QStringLiteral("blueBalance"), 1.0);
  p.seed = readDouble(bag, QStringLiteral("seed"), 1248);
  return p;
}

FilmGrainModifier::RenderParameters FilmGrainModifier::renderParameters(const ModifierParameterBag& bag) {
  const Parameters p = read(bag);
  RenderParameters r;
  // The comparison fails for NaN as well as for negative amounts, so both become 0; infinity
  // becomes 1.
  r.amount = p.amount > 0 ? std::min(p.amount, 1.0) : 0;
  r.size = clampForRendering(p.size, 0.5, 4, 1.0);
  r.softness = p.softness > 0 ? std::min(p.softness, 1.0) : 0;
  r.monochrome = p.monochrome;
  r.redGain = clampedBalanceGain(p.redBalance);
  r.greenGain = clampedBalanceGain(p.greenBalance);
  r.blueGain = clampedBalanceGain(p.blueBalance);
  // The seed needs no clamping here because grainOffset() bounds it itself.
  r.seed = p.seed;
  return r;
}

FilmGrainModifier::PresetValues FilmGrainModifier::values(Preset preset) {
  switch (preset) {
    case Preset::clean: return {0.08, 0.8, 0.08};
    case Preset::subtle35mm: return {0.24, 1.0, 0.18};
    case Preset::heavy: return {0.54, 2.2, 0.32};
    // These are the numbers of subtle35mm, so applying custom resets the three values to their
    // defaults. It also means custom would match the default bag, which is why currentPreset()
    // leaves it out of its loop.
    case Preset::custom: return {0.24, 1.0, 0.18};
  }
  return {0.24, 1.0, 0.18};
}

// The tolerance lets values with small floating-point differences still count as the preset.
// Colour settings and seed play no part, so changing them keeps the preset.
bool FilmGrainModifier::matches(Preset preset, const ModifierParameterBag& bag) {
  const Parameters p = read(bag);
  const PresetValues v = values(preset);
  return std::abs(p.amount - v.amount) < 0.0001 && std::abs(p.size - v.size) < 0.0001 &&
         std::abs(p.softness - v.softness) < 0.0001;
}

void FilmGrainModifier::apply(Preset preset, ModifierParameterBag& bag) {
  const PresetValues v = values(preset);
  bag.setValue(QStringLiteral("amount"), ModifierValue::makeDouble(v.amount));
  bag.setValue(QStringLiteral("size"), ModifierValue::makeDouble(v.size));
  bag.setValue(QStringLiteral("softness"), ModifierValue::makeDouble(v.softness));
}

FilmGrainModifier::Preset FilmGrainModifier::currentPreset(const ModifierParameterBag& bag) {
  for (Preset preset : {Preset::clean, Preset::subtle35mm, Preset::heavy})
    if (matches(preset, bag)) return preset;
  return Preset::custom;
}

bool FilmGrainModifier::isCustomized(const ModifierParameterBag& bag) {
  for (const ModifierParameterSpec& parameter : shared().parameterSpecs()) {
    // The toggle has no number to compare, so it is handled before the default is read as a
    // double. Another parameter without a double default needs its own branch too, since the
    // dereference below relies on one.
    if (parameter.key == QLatin1String("monochrome")) {
      if (!readBool(bag, parameter.key, true)) return true;
      continue;
    }
    const double fallback = *parameter.defaultValue.doubleValue();
    const double difference = readDouble(bag, parameter.key, fallback) - fallback;
    if (std::abs(difference) > 0.0001) return true;
  }
  return false;
}

// Looks at the colour settings alone: a changed amount, size, softness or seed does not count.
bool FilmGrainModifier::initialCharacterExpanded(const ModifierParameterBag& bag) {
  const Parameters p = read(bag);
  if (!p.monochrome) return true;
  for (double balance : {p.redBalance, p.greenBalance, p.blueBalance})
    if (std::abs(balance - 1) > 0.0001) return true;
  return false;
}

qint64 FilmGrainModifier::frameIndex(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds)) return 0;
  // Floor keeps each index 1/24 s long on both sides of zero: 0.5 s gives 12 and -0.01 s gives -1.
  // Truncation would make index 0 last twice as long.
  const double index = std::floor(*seconds * 24);
  // Out-of-range times would make the cast undefined; they can only come from broken media.
  if (!(std::abs(index) < 9.2e18)) return 0;
  return static_cast<qint64>(index);
}

QPointF FilmGrainModifier::grainOffset(qint64 frameIndex, double seed) {
  std::uint64_t s = 0;
  // The seed is limited before the cast, which is undefined for values that do not fit. Fractions
  // are rounded, so 12.4 and 12 share a pattern; negative and non-finite seeds act as 0.
  if (std::isfinite(seed) && seed > 0) s = static_cast<std::uint64_t>(std::round(std::min(seed, 9999.0)));
  const std::uint64_t h = (s * kGolden) ^ (static_cast<std::uint64_t>(frameIndex) * 0xBF58476D1CE4E5B9ull);
  // The mask keeps the low 13 bits, hence 0 to 8191. x and y come from the same h, and the
  // different constants added to it keep y from simply repeating x.
  const std::uint64_t x = mix(h + kGolden) & 0x1FFF;
  const std::uint64_t y = mix(h + 0x3C6EF372FE94F82Aull) & 0x1FFF;
  return {static_cast<double>(x), static_cast<double>(y)};
}

std::optional<QString> FilmGrainModifier::summary(const Modifier& modifier) const {
  const auto stored = modifier.parameters.value(QStringLiteral("amount"));
  const auto amount = stored ? stored->doubleValue() : std::nullopt;
  // Written as a negated comparison so that NaN gives no summary either. No default stands in
  // here: a bag without an amount renders at 0.24 but has no label.
  if (!amount || !(*amount > 0.001)) return std::nullopt;
  return formatFixed(roundHalfAwayFromZero(*amount * 100), 0) + QLatin1Char('%');
}

}  // namespace vorn
