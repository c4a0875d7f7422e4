/*
 * Translates between four named presets and the three numbers that drive the shake. Applying a
 * preset writes its numbers together with its name, and resolvedPreset later goes back from a
 * modifier to a preset: by the stored name, then by an exact match of the numbers, then by the
 * closest preset. isModified compares the stored numbers with that result, so a preset whose
 * sliders were moved keeps its name but counts as changed. The editor-side methods see raw stored
 * numbers, while renderValues bounds them.
 */
#include "modifiers/clip/HandheldModifier.h"

#include "modifiers/ModifierParameterReading.h"

#include <cmath>

namespace vorn {

HandheldModifier::HandheldModifier()
    : BuiltInModifierDescriptor({"video.handheld", "Handheld", ModifierCategory::filter, {InspectorKind::video},
                                 "camera.on.rectangle", false},
                                {sliderSpec("amount", "Strength", 0, 100, 1, 30),
                                 sliderSpec("speed", "Speed", 0.1, 3, 0.1, 1),
                                 sliderSpec("drift", "Drift", 0, 100, 1, 50)}) {}

const HandheldModifier& HandheldModifier::shared() {
  static const HandheldModifier descriptor;
  return descriptor;
}

// The order matters to nearestPreset, which starts from subtle and skips the first entry here. It
// also decides which preset wins a tie.
const QList<HandheldModifier::Preset>& HandheldModifier::allPresets() {
  static const QList<Preset> all = {Preset::subtle, Preset::natural, Preset::documentary, Preset::runAndGun};
  return all;
}

QString HandheldModifier::rawValue(Preset preset) {
  switch (preset) {
    case Preset::subtle: return QStringLiteral("subtle");
    case Preset::natural: return QStringLiteral("natural");
    case Preset::documentary: return QStringLiteral("documentary");
    case Preset::runAndGun: return QStringLiteral("run_and_gun");
  }
  return {};
}

std::optional<HandheldModifier::Preset> HandheldModifier::presetFromRawValue(QStringView text) {
  for (Preset preset : allPresets())
    if (text == rawValue(preset)) return preset;
  return std::nullopt;
}

QString HandheldModifier::displayName(Preset preset) {
  switch (preset) {
    case Preset::subtle: return QStringLiteral("Subtle");
    case Preset::natural: return QStringLiteral("Natural");
    case Preset::documentary: return QStringLiteral("Documentary");
    case Preset::runAndGun: return QStringLiteral("Run & Gun");
  }
  return {};
}

QString HandheldModifier::description(Preset preset) {
  switch (preset) {
    case Preset::subtle: return QStringLiteral("Gentle sway");
    case Preset::natural: return QStringLiteral("Balanced shake");
    case Preset::documentary: return QStringLiteral("Active, alert");
    case Preset::runAndGun: return QStringLiteral("Fast, aggressive");
  }
  return {};
}

HandheldModifier::Values HandheldModifier::values(Preset preset) {
  switch (preset) {
    case Preset::subtle: return {14, 0.7, 70};
    case Preset::natural: return {30, 1.0, 50};
    case Preset::documentary: return {68, 1.2, 46};
    case Preset::runAndGun: return {82, 1.8, 26};
  }
  // Reached only for a value outside the enum; repeats natural's numbers.
  return {30, 1.0, 50};
}

// Goes through apply so that a fresh modifier also carries the preset's name, which the slider
// defaults alone would not supply.
ModifierParameterBag HandheldModifier::defaultParameters() const {
  ModifierParameterBag bag;
  apply(Preset::natural, bag);
  return bag;
}

// Does not clamp, so an out-of-range stored value such as 150 stays visible to the preset
// comparisons. The fallbacks equal natural's numbers, so a bag without the three values matches
// natural.
HandheldModifier::Values HandheldModifier::read(const Modifier& modifier) {
  const ModifierParameterBag& bag = modifier.parameters;
  return {readDouble(bag, QStringLiteral("amount"), 30), readDouble(bag, QStringLiteral("speed"), 1),
          readDouble(bag, QStringLiteral("drift"), 50)};
}

HandheldModifier::Values HandheldModifier::renderValues(const Modifier& modifier) {
  const Values v = read(modifier);
  return {clampForRendering(v.amount, 0, 100, 30), clampForRendering(v.speed, 0.1, 3, 1),
          clampForRendering(v.drift, 0, 100, 50)};
}

void HandheldModifier::apply(Preset preset, ModifierParameterBag& bag) {
  const Values v = values(preset);
  bag.setValue(QStringLiteral("amount"), ModifierValue::makeDouble(v.amount));
  bag.setValue(QStringLiteral("speed"), ModifierValue::makeDouble(v.speed));
  bag.setValue(QStringLiteral("drift"), ModifierValue::makeDouble(v.drift));
  // Has to be written along with the numbers. With an older name left in place, resolvedPreset
  // would return the previous preset and isModified would report a change.
  bag.setValue(QStringLiteral("presetReference"), ModifierValue::makeString(rawValue(preset)));
}

bool HandheldModifier::matches(Preset preset, const Values& current) {
  const Values v = values(preset);
  // The tolerance absorbs floating-point rounding: an amount of 30.00005 still matches 30, but
  // 30.001 does not. A NaN in one of the values never matches.
  return std::abs(current.amount - v.amount) < 0.0001 && std::abs(current.speed - v.speed) < 0.0001 &&
         std::abs(current.drift - v.drift) < 0.0001;
}

std::optional<HandheldModifier::Preset> HandheldModifier::exactPreset(const Values& current) {
  for (Preset preset : allPresets())
    if (matches(preset, current)) return preset;
  return std::nullopt;
}

HandheldModifier::Preset HandheldModifier::nearestPreset(const Values& current) {
  // Squared distance with each difference divided by its slider's span (100, 3 - 0.1 = 2.9, 100),
  // so that speed weighs as much as the wider sliders. For {50, 1, 50}, natural scores 0.2² = 0.04
  // and documentary about 0.0324 + 0.0048 + 0.0016 = 0.0388, so documentary is nearer.
  auto distance = [&](Preset preset) {
    const Values v = values(preset);
    const double a = (current.amount - v.amount) / 100;
    const double s = (current.speed - v.speed) / 2.9;
    const double d = (current.drift - v.drift) / 100;
    return a * a + s * s + d * d;
  };
  Preset best = Preset::subtle;
  double bestDistance = distance(best);
  for (Preset preset : allPresets().mid(1)) {
    const double candidate = distance(preset);
    // Strictly less, so the earlier preset keeps a tie. A NaN distance never compares as smaller,
    // so NaN input ends with subtle.
    if (candidate < bestDistance) {
      best = preset;
      bestDistance = candidate;
    }
  }
  return best;
}

HandheldModifier::Preset HandheldModifier::resolvedPreset(const Modifier& modifier) {
  // A recognised name wins even when the numbers have moved far from that preset; isModified
  // depends on this. An unknown name falls through to the numbers.
  if (auto reference = presetFromRawValue(readString(modifier.parameters, QStringLiteral("presetReference"), {})))
    return *reference;
  const Values current = read(modifier);
  if (auto exact = exactPreset(current)) return *exact;
  return nearestPreset(current);
}

bool HandheldModifier::isModified(const Modifier& modifier) {
  // Without a recognised name this is false when the numbers match a preset exactly, and true when
  // only a nearest one was found.
  return !matches(resolvedPreset(modifier), read(modifier));
}

}  // namespace vorn
