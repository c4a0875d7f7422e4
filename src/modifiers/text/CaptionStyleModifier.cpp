/*
 * Turns a caption's loosely typed parameter bag into a complete style with bounded numbers, and
 * offers six presets as ready-made bags. A preset runs from its table row through parameters()
 * into a bag, and activePreset goes the other way by comparing whole bags. For a list of
 * modifiers, effectiveStyle picks one enabled style and resolves it. The hash covers a resolved
 * style rather than a bag, so bags that resolve to the same style hash alike.
 */
#include "modifiers/text/CaptionStyleModifier.h"

#include "model/Hasher.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/text/TextFontCatalog.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using FontWeight = CaptionStyleModifier::FontWeight;
using Preset = CaptionStyleModifier::Preset;

// NaN is replaced by the upper bound before the comparisons, so a NaN font size resolves to 80 and
// not to the default of 36. Infinities end at the nearer bound.
double clampBounded(double value, double lower, double upper) {
  const double capped = std::isnan(value) ? upper : std::min(value, upper);
  return std::max(capped, lower);
}

// Built from the enum list through toString, so each option offered is a text that
// captionEffectFromString accepts.
QStringList effectOptions() {
  QStringList options;
  for (CaptionEffect effect : allCaptionEffects()) options.append(toString(effect));
  return options;
}

// Follows allFontWeights in the same way, so the picker runs from lightest to heaviest and
// fontWeightFromString reads each option back.
QStringList weightOptions() {
  QStringList options;
  for (FontWeight weight : CaptionStyleModifier::allFontWeights()) options.append(CaptionStyleModifier::toString(weight));
  return options;
}

ModifierParameterSpec colorSpec(const char* key, const char* label, ModifierColor color) {
  return {QString::fromUtf8(key), QString::fromUtf8(label), ControlSpec::colorWell(), ModifierValue::makeColor(color)};
}

// One preset as plain data. The text fields point at string literals, which live for the whole
// program, so a row can be returned by value. Rows are filled by position: swapping two
// neighbouring fields of the same type, such as fillColor and activeFillColor, would still compile
// and would silently exchange their values.
struct PresetRow {
  const char* effect;
  const char* fontName;
  double fontSize;
  const char* fontWeight;
  qint64 maxWordsPerLine;
  double strokeWidth;
  bool backgroundEnabled;
  double intensity;
  ModifierColor fillColor;
  ModifierColor activeFillColor;
  ModifierColor strokeColor;
  ModifierColor backgroundColor;
};

// Each row fills all twelve fields, including a stroke colour where the width is 0 and a
// background colour where the background is off. A preset's bag is therefore complete, and
// switching from one preset to another leaves no value behind.
PresetRow row(Preset preset) {
  constexpr ModifierColor white{1, 1, 1, 1};
  constexpr ModifierColor black{0, 0, 0, 1};
  switch (preset) {
    case Preset::boldPop:
      return {"pop", "System", 36, "heavy", 4, 5, false, 1, white, {1, 0.835, 0.129, 1}, black, {0, 0, 0, 0.6}};
    case Preset::karaoke:
      return {"karaokeWipe", "System", 32, "bold", 6, 3, false, 1, white, {0.196, 0.843, 0.416, 1}, black,
              {0, 0, 0, 0.6}};
    case Preset::minimal:
      // The ordinary fill is white at 0.72 alpha and the active fill is full white, so the two
      // differ in opacity only.
      return {"highlight", "System", 26, "semibold", 4, 0, false, 1, {1, 1, 1, 0.72}, white, black, {0, 0, 0, 0.6}};
    case Preset::podcast:
      return {"buildUp", "System", 28, "bold", 8, 0, true, 1, white, {0.949, 0.706, 0.243, 1}, black, {0, 0, 0, 0.7}};
    case Preset::pill:
      return {"highlight", "System", 30, "semibold", 4, 0, true, 1, white, {1, 0.835, 0.129, 1}, black,
              {0, 0, 0, 0.75}};
    case Preset::editorial:
      // The fill and active fill are equal here, in keeping with the effect "none".
      return {"none", "Serif", 30, "medium", 5, 1.5, false, 1, white, white, black, {0, 0, 0, 0.6}};
  }
  // Reached only for a value outside the enum. The recursion ends after one step because boldPop
  // returns inside the switch.
  return row(Preset::boldPop);
}

}  // namespace

// The default values here repeat the boldPop row and the fallbacks in resolve(). Change the three
// together; otherwise a bag with missing keys would resolve to something other than what the
// controls start with.
CaptionStyleModifier::CaptionStyleModifier()
    : BuiltInModifierDescriptor(
          {"caption.style", "Caption Style", ModifierCategory::text, {InspectorKind::caption}, "captions.bubble", false},
          {{QStringLiteral("effect"), QStringLiteral("Effect"), ControlSpec::picker(effectOptions()),
            ModifierValue::makeString(QStringLiteral("pop"))},
           {QStringLiteral("fontName"), QStringLiteral("Font"), ControlSpec::picker(TextFontCatalog::builtInFaceNames()),
            ModifierValue::makeString(QStringLiteral("System"))},
           sliderSpec("fontSize", "Size", 8, 80, 1, 36),
           {QStringLiteral("fontWeight"), QStringLiteral("Weight"), ControlSpec::picker(weightOptions()),
            ModifierValue::makeString(QStringLiteral("heavy"))},
           {QStringLiteral("maxWordsPerLine"), QStringLiteral("Words per Line"), ControlSpec::stepper(1, 8, 1),
            ModifierValue::makeInt(4)},
           sliderSpec("strokeWidth", "Stroke Width", 0, 12, 0.5, 5),
           {QStringLiteral("backgroundEnabled"), QStringLiteral("Background"), ControlSpec::toggle(),
            ModifierValue::makeBool(false)},
           sliderSpec("intensity", "Intensity", 0, 1, 0.05, 1),
           colorSpec("fillColor", "Fill Color", {1, 1, 1, 1}),
           colorSpec("activeFillColor", "Active Fill Color", {1, 0.835, 0.129, 1}),
           colorSpec("strokeColor", "Stroke Color", {0, 0, 0, 1}),
           colorSpec("backgroundColor", "Background Color", {0, 0, 0, 0.6})}) {}

const CaptionStyleModifier& CaptionStyleModifier::shared() {
  static const CaptionStyleModifier descriptor;
  return descriptor;
}

// Both the picker options and fontWeightFromString walk this list, so a new weight needs an entry
// here as well as a case in toString.
const QList<FontWeight>& CaptionStyleModifier::allFontWeights() {
  static const QList<FontWeight> all = {FontWeight::regular, FontWeight::medium, FontWeight::semibold,
                                        FontWeight::bold, FontWeight::heavy};
  return all;
}

QString CaptionStyleModifier::toString(FontWeight weight) {
  switch (weight) {
    case FontWeight::regular: return QStringLiteral("regular");
    case FontWeight::medium: return QStringLiteral("medium");
    case FontWeight::semibold: return QStringLiteral("semibold");
    case FontWeight::bold: return QStringLiteral("bold");
    case FontWeight::heavy: return QStringLiteral("heavy");
  }
  return QStringLiteral("heavy");
}

std::optional<FontWeight> CaptionStyleModifier::fontWeightFromString(QStringView text) {
  for (FontWeight weight : allFontWeights())
    if (text == toString(weight)) return weight;
  return std::nullopt;
}

// A new preset needs an entry here besides its row and its two names; without one, neither
// presetFromRawValue nor activePreset can find it.
const QList<Preset>& CaptionStyleModifier::allPresets() {
  static const QList<Preset> all = {Preset::boldPop, Preset::karaoke, Preset::minimal,
                                    Preset::podcast, Preset::pill,    Preset::editorial};
  return all;
}

QString CaptionStyleModifier::rawValue(Preset preset) {
  switch (preset) {
    case Preset::boldPop: return QStringLiteral("boldPop");
    case Preset::karaoke: return QStringLiteral("karaoke");
    case Preset::minimal: return QStringLiteral("minimal");
    case Preset::podcast: return QStringLiteral("podcast");
    case Preset::pill: return QStringLiteral("pill");
    case Preset::editorial: return QStringLiteral("editorial");
  }
  return {};
}

// Compares exact, case-sensitive text: "boldPop" is found, while the display name "Bold Pop" gives
// nothing.
std::optional<Preset> CaptionStyleModifier::presetFromRawValue(QStringView text) {
  for (Preset preset : allPresets())
    if (text == rawValue(preset)) return preset;
  return std::nullopt;
}

QString CaptionStyleModifier::displayName(Preset preset) {
  switch (preset) {
    case Preset::boldPop: return QStringLiteral("Bold Pop");
    case Preset::karaoke: return QStringLiteral("Karaoke");
    case Preset::minimal: return QStringLiteral("Minimal");
    case Preset::podcast: return QStringLiteral("Podcast");
    case Preset::pill: return QStringLiteral("Pill");
    case Preset::editorial: return QStringLiteral("Editorial");
  }
  return {};
}

// Writes each value in the kind that resolve() reads back: text for effect, font and weight, an
// integer for the words per line, doubles for the other numbers. The keys have to match those in
// the constructor and in resolve().
ModifierParameterBag CaptionStyleModifier::parameters(Preset preset) {
  const PresetRow r = row(preset);
  ModifierParameterBag bag;
  bag.setValue(QStringLiteral("effect"), ModifierValue::makeString(QString::fromUtf8(r.effect)));
  bag.setValue(QStringLiteral("fontName"), ModifierValue::makeString(QString::fromUtf8(r.fontName)));
  bag.setValue(QStringLiteral("fontSize"), ModifierValue::makeDouble(r.fontSize));
  bag.setValue(QStringLiteral("fontWeight"), ModifierValue::makeString(QString::fromUtf8(r.fontWeight)));
  bag.setValue(QStringLiteral("maxWordsPerLine"), ModifierValue::makeInt(r.maxWordsPerLine));
  bag.setValue(QStringLiteral("strokeWidth"), ModifierValue::makeDouble(r.strokeWidth));
  bag.setValue(QStringLiteral("backgroundEnabled"), ModifierValue::makeBool(r.backgroundEnabled));
  bag.setValue(QStringLiteral("intensity"), ModifierValue::makeDouble(r.intensity));
  bag.setValue(QStringLiteral("fillColor"), ModifierValue::makeColor(r.fillColor));
  bag.setValue(QStringLiteral("activeFillColor"), ModifierValue::makeColor(r.activeFillColor));
  bag.setValue(QStringLiteral("strokeColor"), ModifierValue::makeColor(r.strokeColor));
  bag.setValue(QStringLiteral("backgroundColor"), ModifierValue::makeColor(r.backgroundColor));
  return bag;
}

// Builds each preset's bag afresh and compares it as a whole, with no tolerance and no stored
// preset name. Changing boldPop's font size from 36 to 37 is enough for no preset to be active.
std::optional<Preset> CaptionStyleModifier::activePreset(const ModifierParameterBag& bag) {
  for (Preset preset : allPresets())
    if (bag == parameters(preset)) return preset;
  return std::nullopt;
}

CaptionStyleModifier::ResolvedStyle CaptionStyleModifier::resolve(const ModifierParameterBag& bag) {
  // Falls back both when the key is missing and when the stored value is not a colour. The
  // components of a stored colour are passed on without clamping.
  auto color = [&](const char* key, ModifierColor fallback) {
    if (auto value = bag.value(QString::fromUtf8(key)))
      if (auto stored = value->colorValue()) return *stored;
    return fallback;
  };
  ResolvedStyle style;
  // Two fallbacks are at work: readString supplies "pop" when there is no usable text, and
  // value_or handles text that names no known effect. The font weight below is read the same way.
  style.effect = captionEffectFromString(readString(bag, QStringLiteral("effect"), QStringLiteral("pop")))
                     .value_or(CaptionEffect::pop);
  style.fontName = readString(bag, QStringLiteral("fontName"), QStringLiteral("System"));
  // Covers a font name that is stored but empty, which the fallback in readString does not
  // replace.
  if (style.fontName.isEmpty()) style.fontName = QStringLiteral("System");
  style.fontSize = clampBounded(readDouble(bag, QStringLiteral("fontSize"), 36), 8, 80);
  style.fontWeight = fontWeightFromString(readString(bag, QStringLiteral("fontWeight"), QStringLiteral("heavy")))
                         .value_or(FontWeight::heavy);
  // Integers have no NaN, so the standard clamp is enough. A stored 0 or negative count becomes 1,
  // so a line has room for at least one word.
  style.maxWordsPerLine = std::clamp<qint64>(readInt(bag, QStringLiteral("maxWordsPerLine"), 4), 1, 8);
  style.strokeWidth = clampBounded(readDouble(bag, QStringLiteral("strokeWidth"), 5), 0, 12);
  style.backgroundEnabled = readBool(bag, QStringLiteral("backgroundEnabled"), false);
  style.intensity = clampBounded(readDouble(bag, QStringLiteral("intensity"), 1), 0, 1);
  style.fillColor = color("fillColor", {1, 1, 1, 1});
  style.activeFillColor = color("activeFillColor", {1, 0.835, 0.129, 1});
  style.strokeColor = color("strokeColor", {0, 0, 0, 1});
  style.backgroundColor = color("backgroundColor", {0, 0, 0, 0.6});
  return style;
}

CaptionStyleModifier::ResolvedStyle CaptionStyleModifier::effectiveStyle(const QList<Modifier>& modifiers) {
  // Walks from the back, so the last enabled caption style wins outright. Styles are not merged:
  // keys missing from the winner take the fallbacks in resolve(), not the values of an earlier
  // style.
  for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
    if (it->isEnabled && it->kindID == QLatin1String("caption.style")) return resolve(it->parameters);
  // With no enabled style the result is a default-constructed ResolvedStyle, and resolve() is not
  // involved.
  return ResolvedStyle{};
}

// Lives in the namespace of its argument, where Qt's hashed containers find it by
// argument-dependent lookup. A field added to ResolvedStyle has to be added here too, or styles
// that differ only in that field will all collide.
std::size_t qHash(const CaptionStyleModifier::ResolvedStyle& style, std::size_t seed) {
  Hasher hasher(seed);
  // The effect and the weight are hashed by name and not by enum position, so reordering the enums
  // does not alter the hash.
  hasher.addString(toString(style.effect));
  hasher.addString(style.fontName);
  hasher.addDouble(style.fontSize);
  hasher.addString(CaptionStyleModifier::toString(style.fontWeight));
  hasher.addInt64(style.maxWordsPerLine);
  hasher.addDouble(style.strokeWidth);
  hasher.addBool(style.backgroundEnabled);
  hasher.addDouble(style.intensity);
  for (const ModifierColor& color : {style.fillColor, style.activeFillColor, style.strokeColor, style.backgroundColor}) {
    hasher.addDouble(color.red);
    hasher.addDouble(color.green);
    hasher.addDouble(color.blue);
    hasher.addDouble(color.alpha);
  }
  return hasher.finalize();
}

}  // namespace vorn
