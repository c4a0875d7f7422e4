/*
 * Describes the text style modifier to the inspector and turns its stored parameters into a
 * ResolvedStyle that can be drawn, compared and hashed. For a card or a modifier list,
 * lastEnabledTextStyle() picks the modifier that counts and resolve() reads its bag, replacing
 * unusable values with defaults. The resolved style then produces its QFont through
 * TextFontCatalog. The size is held to 8...96 twice: once when the bag is read and again in
 * font(), after the caller's delta is added.
 */
#include "modifiers/text/TextStyleModifier.h"

#include "model/CanvasCard.h"
#include "model/Hasher.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/text/TextFontCatalog.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using Alignment = TextStyleModifier::ResolvedStyle::Alignment;

// Minimum with the upper bound first, then maximum with the lower: NaN loses to the upper bound.
double clampSize(double value, double lower, double upper) {
  // std::min and std::max would both pass a NaN first argument through, so it needs its own test.
  // With bounds 8 and 96, 200 and NaN give 96, and 3 gives 8.
  const double capped = std::isnan(value) ? upper : std::min(value, upper);
  return std::max(capped, lower);
}

// Walks backwards so that the last matching modifier wins and disabled ones are skipped. The
// pointer leads into the caller's list and holds only while that list is alive and unchanged; the
// callers here resolve it at once.
const Modifier* lastEnabledTextStyle(const QList<Modifier>& modifiers) {
  for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
    if (it->isEnabled && it->kindID == QLatin1String("text.style")) return &*it;
  return nullptr;
}

}  // namespace

// The defaults here appear again as fallbacks in resolve() and as initial values in ResolvedStyle,
// so change all three together. Colour has no control in this table, though resolve() reads it
// from the bag.
TextStyleModifier::TextStyleModifier()
    : BuiltInModifierDescriptor(
          {"text.style",
           "Text Style",
           ModifierCategory::text,
           {InspectorKind::text, InspectorKind::stickyNote},
           "textformat.size",
           false},
          {{QStringLiteral("fontSize"), QStringLiteral("Size"), ControlSpec::stepper(8, 96, 1),
            ModifierValue::makeDouble(15)},
           {QStringLiteral("fontName"), QStringLiteral("Font"),
            ControlSpec::picker(TextFontCatalog::builtInFaceNames()),
            ModifierValue::makeString(QStringLiteral("System"))},
           {QStringLiteral("alignment"), QStringLiteral("Alignment"),
            ControlSpec::picker({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")}),
            ModifierValue::makeString(QStringLiteral("Left"))},
           {QStringLiteral("bold"), QStringLiteral("Bold"), ControlSpec::toggle(), ModifierValue::makeBool(false)},
           {QStringLiteral("italic"), QStringLiteral("Italic"), ControlSpec::toggle(),
            ModifierValue::makeBool(false)}}) {}

const TextStyleModifier& TextStyleModifier::shared() {
  static const TextStyleModifier descriptor;
  return descriptor;
}

// These texts are also what the bag stores and the picker lists. If one changed, alignments saved
// under the old text would resolve to Left.
QString TextStyleModifier::toString(Alignment alignment) {
  switch (alignment) {
    case Alignment::left:
      return QStringLiteral("Left");
    case Alignment::center:
      return QStringLiteral("Center");
    case Alignment::right:
      return QStringLiteral("Right");
  }
  return QStringLiteral("Left");
}

// Compares against toString(), so both directions use the same texts. The match is exact: "center"
// yields nothing, which resolve() turns into left.
std::optional<Alignment> TextStyleModifier::alignmentFromString(QStringView text) {
  for (Alignment alignment : {Alignment::left, Alignment::center, Alignment::right})
    if (text == toString(alignment)) return alignment;
  return std::nullopt;
}

const QList<TextStyleModifier::ColorPreset>& TextStyleModifier::colorPresets() {
  static const QList<ColorPreset> presets = {
      {QStringLiteral("White"), {1, 1, 1, 1}},
      {QStringLiteral("Black"), {0, 0, 0, 1}},
      {QStringLiteral("Linen"), {0.929, 0.91, 0.878, 1}},
      {QStringLiteral("Vorn"), {0.639, 0.227, 0.322, 1}},
      {QStringLiteral("Ink"), {0.353, 0.541, 0.71, 1}},
      {QStringLiteral("Green"), {0.365, 0.678, 0.459, 1}},
      {QStringLiteral("Amber"), {0.82, 0.62, 0.28, 1}},
      {QStringLiteral("Red"), {0.843, 0.345, 0.31, 1}},
  };
  return presets;
}

// Does not look at the modifier's kind or enabled flag; lastEnabledTextStyle() has checked both
// for the callers in this file.
TextStyleModifier::ResolvedStyle TextStyleModifier::resolve(const Modifier& modifier) {
  const ModifierParameterBag& bag = modifier.parameters;
  ResolvedStyle style;
  style.fontSize = clampSize(readDouble(bag, QStringLiteral("fontSize"), 15), 8, 96);
  style.fontName = readString(bag, QStringLiteral("fontName"), QStringLiteral("System"));
  // face() treats the empty name and "System" alike. Keeping one spelling lets two styles that
  // draw the same also compare and hash the same.
  if (style.fontName.isEmpty()) style.fontName = QStringLiteral("System");
  style.alignment = alignmentFromString(readString(bag, QStringLiteral("alignment"), QStringLiteral("Left")))
                        .value_or(Alignment::left);
  style.isBold = readBool(bag, QStringLiteral("bold"), false);
  style.isItalic = readBool(bag, QStringLiteral("italic"), false);
  // Without a stored colour the field stays empty, leaving the choice of colour to whoever draws
  // the text.
  if (auto value = bag.value(QStringLiteral("color"))) style.color = value->colorValue();
  return style;
}

// Unlike effectiveStyle(), an empty result lets the caller tell a card without a text style from
// one that uses the default values.
std::optional<TextStyleModifier::ResolvedStyle> TextStyleModifier::resolvedStyle(const CanvasCard& card) {
  assertMainThread();
  if (const Modifier* modifier = lastEnabledTextStyle(card.modifiers)) return resolve(*modifier);
  return std::nullopt;
}

TextStyleModifier::ResolvedStyle TextStyleModifier::effectiveStyle(const QList<Modifier>& modifiers) {
  if (const Modifier* modifier = lastEnabledTextStyle(modifiers)) return resolve(*modifier);
  return ResolvedStyle{};
}

Qt::Alignment TextStyleModifier::ResolvedStyle::qtAlignment() const {
  switch (alignment) {
    case Alignment::left:
      return Qt::AlignLeft;
    case Alignment::center:
      return Qt::AlignHCenter;
    case Alignment::right:
      return Qt::AlignRight;
  }
  return Qt::AlignLeft;
}

QFont TextStyleModifier::ResolvedStyle::font(double scale, QFont::Weight weight, double sizeDelta) const {
  const double s = fontSize + sizeDelta;
  double points;
  // Written as a negation so that NaN lands here too, matching clampSize(). The limits apply
  // before scaling: size 15 with delta -10 is 5, held to 8, and gives 16 points at scale 2, while
  // size 15 at scale 0.5 gives 7.5.
  if (!(s < 96)) {
    points = scale * 96;
  } else if (s < 8) {
    points = scale * 8;
  } else {
    points = scale * s;
  }
  // A bold style replaces the given weight even when that weight is heavier than bold.
  return TextFontCatalog::font(TextFontCatalog::face(fontName), points, isBold ? QFont::Bold : weight, isItalic);
}

// Covers each field that operator== compares; a field added to the style belongs here as well.
std::size_t qHash(const TextStyleModifier::ResolvedStyle& style, std::size_t seed) {
  Hasher hasher(seed);
  hasher.addDouble(style.fontSize);
  hasher.addString(style.fontName);
  hasher.addString(TextStyleModifier::toString(style.alignment));
  hasher.addBool(style.isBold);
  hasher.addBool(style.isItalic);
  // The marker byte separates a style without a colour from one that has a colour.
  if (!style.color) {
    hasher.addByte(0);
  } else {
    hasher.addByte(1);
    hasher.addDouble(style.color->red);
    hasher.addDouble(style.color->green);
    hasher.addDouble(style.color->blue);
    hasher.addDouble(style.color->alpha);
  }
  return hasher.finalize();
}

}  // namespace vorn
