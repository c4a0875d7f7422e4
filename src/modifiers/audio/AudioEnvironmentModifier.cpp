/*
 * Offers a list of room presets over eight numeric settings and resolves a stored bag into the
 * numbers for rendering. Choosing a room copies its id and numbers into the bag with apply(). The
 * numbers can then be edited one by one, so renderSettings() takes the id as a base and lets
 * stored numbers override it, while matchingPreset() judges by the numbers alone. Once in an array
 * the numbers are known only by position: numbers(), numericKeys(), the table rows after the first
 * and the fields of Settings must keep one order.
 */
#include "modifiers/audio/AudioEnvironmentModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "platform/MainThread.h"

#include <array>
#include <cmath>

namespace vorn {
namespace {

using Preset = AudioEnvironmentModifier::Preset;

// Flattens a preset so that the other functions can loop over it by index. Swapping two entries
// here would still compile but would write decay under "preDelay", for example.
std::array<double, 8> numbers(const Preset& p) {
  return {p.preDelay, p.decay, p.diffusion, p.stereoWidth, p.wetDry, p.eqLowShelf, p.eqMid, p.eqHighShelf};
}

// Row 0 is the preset picker and rows 1 to 8 are the sliders, which is why the readers below index
// the table with i + 1. The slider defaults repeat the Small Room numbers, so an empty bag matches
// that preset; change both together.
QList<ModifierParameterSpec> parameterTable() {
  QStringList ids;
  for (const Preset& preset : Preset::all()) ids.append(preset.id);
  return {
      {QStringLiteral("preset"), QStringLiteral("Preset"), ControlSpec::picker(ids),
       ModifierValue::makeString(QStringLiteral("small_room"))},
      sliderSpec("preDelay", "Pre-delay", 0, 75, 0, 3.5),
      sliderSpec("decay", "Decay (RT60)", 0.05, 6, 0, 0.3),
      sliderSpec("diffusion", "Diffusion", 0, 100, 0, 30),
      sliderSpec("stereoWidth", "Stereo Width", 0, 100, 0, 20),
      sliderSpec("wetDry", "Wet / Dry", 0, 100, 0, 20),
      sliderSpec("eqLowShelf", "EQ Low", -12, 6, 0, -3),
      sliderSpec("eqMid", "EQ Mid", -6, 6, 0, 1),
      sliderSpec("eqHighShelf", "EQ High", -12, 6, 0, -2),
  };
}

}  // namespace

const QList<Preset>& Preset::all() {
  // Built on first call, so the list is ready when the descriptor's constructor asks for the
  // picker ids. The entries are positional, in the field order of Preset, and the first one
  // doubles as the fallback of preset().
  static const QList<Preset> presets = {
      {QStringLiteral("small_room"), QStringLiteral("Small Room"), 3.5, 0.3, 30, 20, 20, -3, 1, -2},
      {QStringLiteral("medium_room"), QStringLiteral("Medium Room"), 11.5, 0.55, 55, 45, 25, -1.5, 0, -1.5},
      {QStringLiteral("large_room"), QStringLiteral("Large Room"), 25, 0.95, 70, 65, 32, 1, 0, -2},
      {QStringLiteral("empty_room"), QStringLiteral("Empty Room"), 7.5, 1.4, 20, 50, 42, 2, 0, -3},
      {QStringLiteral("bathroom"), QStringLiteral("Bathroom"), 2, 1.15, 85, 30, 50, -4, 3, 2},
      {QStringLiteral("street"), QStringLiteral("Street"), 0, 0.15, 10, 95, 8, 2, -2, -4},
      {QStringLiteral("car_interior"), QStringLiteral("Car Interior"), 2, 0.22, 40, 15, 25, 3, -2, -4},
      {QStringLiteral("concert_hall"), QStringLiteral("Concert Hall"), 35, 2.8, 95, 95, 60, 2, -1, -3},
      {QStringLiteral("cathedral"), QStringLiteral("Cathedral"), 60, 5.4, 80, 100, 78, 4, -2.5, -6},
      {QStringLiteral("studio_booth"), QStringLiteral("Studio Booth"), 0, 0.15, 5, 7, 4, 0, 0, -1},
      {QStringLiteral("parking"), QStringLiteral("Parking"), 20, 2, 25, 60, 47, 4, -3, -5},
      {QStringLiteral("forest"), QStringLiteral("Forest"), 15, 0.45, 45, 80, 15, -3, 1, -3},
      {QStringLiteral("stairwell"), QStringLiteral("Stairwell"), 8.5, 1.6, 30, 25, 42, 2, 2, -3},
      {QStringLiteral("nightclub"), QStringLiteral("Nightclub"), 7.5, 0.8, 65, 75, 37, 5, -4, -6},
      {QStringLiteral("phone_call"), QStringLiteral("Phone Call"), 0, 0.05, 0, 0, 100, -12, 4.5, -12},
  };
  return presets;
}

AudioEnvironmentModifier::AudioEnvironmentModifier()
    : BuiltInModifierDescriptor({"audio.environment", "Environment", ModifierCategory::audio,
                                 {InspectorKind::audio, InspectorKind::music, InspectorKind::video},
                                 "waveform.and.mic", false},
                                parameterTable()) {}

const AudioEnvironmentModifier& AudioEnvironmentModifier::shared() {
  static const AudioEnvironmentModifier descriptor;
  return descriptor;
}

ModifierParameterBag AudioEnvironmentModifier::defaultParameters() const {
  ModifierParameterBag bag;
  // Going through apply() gives a fresh modifier the same keys as one whose preset was picked by
  // hand.
  apply(preset(QStringLiteral("small_room")), bag);
  return bag;
}

const QStringList& AudioEnvironmentModifier::numericKeys() {
  static const QStringList keys = {QStringLiteral("preDelay"),    QStringLiteral("decay"),
                                   QStringLiteral("diffusion"),   QStringLiteral("stereoWidth"),
                                   QStringLiteral("wetDry"),      QStringLiteral("eqLowShelf"),
                                   QStringLiteral("eqMid"),       QStringLiteral("eqHighShelf")};
  return keys;
}

const Preset& AudioEnvironmentModifier::preset(const QString& id) {
  const QList<Preset>& presets = Preset::all();
  // The comparison is exact, so "Small_Room" finds nothing and falls through to the first entry.
  // The reference returned points into the static list and stays valid after the call.
  for (const Preset& candidate : presets)
    if (candidate.id == id) return candidate;
  return presets.front();
}

void AudioEnvironmentModifier::apply(const Preset& preset, ModifierParameterBag& bag) {
  bag.setValue(QStringLiteral("preset"), ModifierValue::makeString(preset.id));
  const auto values = numbers(preset);
  // Pairs key i with number i, so numericKeys() must not grow longer than the eight values.
  for (qsizetype i = 0; i < numericKeys().size(); ++i)
    bag.setValue(numericKeys()[i], ModifierValue::makeDouble(values[static_cast<std::size_t>(i)]));
}

AudioEnvironmentModifier::Settings AudioEnvironmentModifier::renderSettings(const ModifierParameterBag& bag) {
  // The base supplies whatever numbers the bag lacks. With "preset" set to "cathedral" and only a
  // decay of 9 stored, pre-delay comes out as 60 from the preset and decay as 6, the top of its
  // slider range.
  const Preset& base = preset(readString(bag, QStringLiteral("preset"), QStringLiteral("small_room")));
  const auto baseValues = numbers(base);
  const QList<ModifierParameterSpec>& table = shared().parameterSpecs();
  std::array<double, 8> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ModifierParameterSpec& parameter = table[static_cast<qsizetype>(i) + 1];
    const double stored = readDouble(bag, parameter.key, baseValues[i]);
    // Limits come from the slider's own table row, so widening a slider also widens what rendering
    // accepts. The preset's number, not the table default, stands in for a value that is not
    // finite.
    values[i] = clampForRendering(stored, parameter.control.min, parameter.control.max, baseValues[i]);
  }
  return {values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
}

std::optional<Preset> AudioEnvironmentModifier::matchingPreset(const ModifierParameterBag& bag) {
  const QList<ModifierParameterSpec>& table = shared().parameterSpecs();
  std::array<double, 8> current{};
  for (std::size_t i = 0; i < current.size(); ++i) {
    const ModifierParameterSpec& parameter = table[static_cast<qsizetype>(i) + 1];
    // The default is dereferenced without a check, which holds only while rows 1 to 8 carry double
    // defaults; a toggle or text row placed among them would break it.
    current[i] = readDouble(bag, parameter.key, *parameter.defaultValue.doubleValue());
  }
  for (const Preset& candidate : Preset::all()) {
    const auto values = numbers(candidate);
    bool matches = true;
    // The tolerance absorbs small rounding differences: a decay of 0.3004 still counts as Small
    // Room, 0.302 does not. A NaN fails the comparison, so a bag holding one matches no preset.
    for (std::size_t i = 0; i < values.size() && matches; ++i) matches = std::abs(current[i] - values[i]) < 0.001;
    if (matches) return candidate;
  }
  return std::nullopt;
}

}  // namespace vorn
