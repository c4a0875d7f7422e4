/*
 * Covers how stored text parameters become usable styles: reading a bag with fallbacks and limits,
 * choosing the deciding modifier, building a font and listing fonts for the picker. Caption styles
 * resolve from a bare bag, text styles from a whole modifier, and both end in a ResolvedStyle that
 * can be compared with a default-constructed one. The rule running through the number cases is
 * that a value of the wrong type counts as absent, while one of the right type is forced into
 * range.
 */
#include "ModifierTestSupport.h"
#include "model/CanvasCard.h"
#include "modifiers/text/CaptionStyleModifier.h"
#include "modifiers/text/TextFontCatalog.h"
#include "modifiers/text/TextStyleModifier.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using namespace vorn::test;
using Caption = CaptionStyleModifier;
using Text = TextStyleModifier;

// Fills a bag directly, because Caption::resolve and the caption presets work on bags without a
// surrounding modifier.
ModifierParameterBag bagWith(std::initializer_list<std::pair<const char*, ModifierValue>> values) {
  ModifierParameterBag bag;
  for (const auto& [key, value] : values) bag.setValue(QString::fromUtf8(key), value);
  return bag;
}

TEST(CaptionStyleModifier, ResolutionRules) {
  const Caption::ResolvedStyle defaults;
  EXPECT_EQ(Caption::resolve({}), defaults);
  // The boldPop preset and an empty bag must resolve alike, so changing a default means changing
  // that preset too.
  EXPECT_EQ(Caption::resolve(Caption::parameters(Caption::Preset::boldPop)), defaults);
  // The size is read as a double only: the integer 40 is ignored and the default 36 stands.
  // Doubles are held to 8 through 80, so 200 gives 80 and 2 gives 8.
  EXPECT_EQ(Caption::resolve(bagWith({{"fontSize", i(40)}})).fontSize, 36);
  EXPECT_EQ(Caption::resolve(bagWith({{"fontSize", d(200)}})).fontSize, 80);
  EXPECT_EQ(Caption::resolve(bagWith({{"fontSize", d(2)}})).fontSize, 8);
  // NaN ends at the upper limit, not at the default 36; intensity does the same below, where NaN
  // gives 1.
  EXPECT_EQ(Caption::resolve(bagWith({{"fontSize", d(NAN)}})).fontSize, 80);
  // The reverse of the font size: this key takes an integer, so the double 6 is ignored and gives
  // 4, while integers are held to 1 through 8.
  EXPECT_EQ(Caption::resolve(bagWith({{"maxWordsPerLine", d(6)}})).maxWordsPerLine, 4);
  EXPECT_EQ(Caption::resolve(bagWith({{"maxWordsPerLine", i(0)}})).maxWordsPerLine, 1);
  EXPECT_EQ(Caption::resolve(bagWith({{"maxWordsPerLine", i(12)}})).maxWordsPerLine, 8);
  EXPECT_EQ(Caption::resolve(bagWith({{"effect", s("sparkle")}})).effect, CaptionEffect::pop);
  EXPECT_EQ(Caption::resolve(bagWith({{"fontWeight", s("black")}})).fontWeight, Caption::FontWeight::heavy);
  EXPECT_EQ(Caption::resolve(bagWith({{"fontName", s("")}})).fontName, QStringLiteral("System"));
  EXPECT_EQ(Caption::resolve(bagWith({{"fontName", s("Caveat-Regular")}})).fontName, QStringLiteral("Caveat-Regular"));
  EXPECT_EQ(Caption::resolve(bagWith({{"intensity", d(-0.5)}})).intensity, 0);
  EXPECT_EQ(Caption::resolve(bagWith({{"intensity", d(NAN)}})).intensity, 1);
  EXPECT_EQ(Caption::resolve(bagWith({{"fillColor", s("#FFF")}})).fillColor, (ModifierColor{1, 1, 1, 1}));
}

TEST(CaptionStyleModifier, PresetsAreCompleteAndDistinct) {
  for (Caption::Preset a : Caption::allPresets()) {
    EXPECT_EQ(Caption::parameters(a).values.size(), 12);
    // Finding the preset back from its parameters works only while no two presets are equal, which
    // the inner loop checks.
    EXPECT_EQ(Caption::activePreset(Caption::parameters(a)), a);
    for (Caption::Preset b : Caption::allPresets()) {
      if (a == b) continue;
      EXPECT_NE(Caption::parameters(a), Caption::parameters(b));
    }
  }
  const auto& caption = Caption::shared();
  Modifier karaoke = caption.makeModifier();
  karaoke.parameters = Caption::parameters(Caption::Preset::karaoke);
  EXPECT_EQ(summaryText(caption, caption.makeModifier()), QStringLiteral("<none>"));
  EXPECT_EQ(summaryText(caption, karaoke), QStringLiteral("32"));
  EXPECT_EQ(summaryText(caption, modifierWith(caption, {{"maxWordsPerLine", d(4)}})), QStringLiteral("4"));
}

TEST(CaptionStyleModifier, LaterEnabledStyleDecides) {
  const auto& caption = Caption::shared();
  Modifier first = modifierWith(caption, {{"fontSize", d(20)}});
  Modifier second = modifierWith(caption, {{"fontSize", d(50)}});
  // Styles don't merge; the last enabled one decides. Disabling the second hands the decision back
  // to the first (20), and an empty list gives the defaults.
  EXPECT_EQ(Caption::effectiveStyle({first, second}).fontSize, 50);
  second.isEnabled = false;
  EXPECT_EQ(Caption::effectiveStyle({first, second}).fontSize, 20);
  EXPECT_EQ(Caption::effectiveStyle({}), Caption::ResolvedStyle{});
}

TEST(TextStyleModifier, ResolutionRules) {
  const auto& style = Text::shared();
  const Text::ResolvedStyle defaults = Text::resolve(modifierWith(style, {}));
  EXPECT_EQ(defaults, Text::ResolvedStyle{});
  EXPECT_EQ(defaults.fontSize, 15);
  // As with captions, an integer size is ignored and 15 stands. The limits differ, though: doubles
  // are held to 8 through 96.
  EXPECT_EQ(Text::resolve(modifierWith(style, {{"fontSize", i(20)}})).fontSize, 15);
  EXPECT_EQ(Text::resolve(modifierWith(style, {{"fontSize", d(4)}})).fontSize, 8);
  EXPECT_EQ(Text::resolve(modifierWith(style, {{"fontSize", d(300)}})).fontSize, 96);
  // Alignment texts are matched with their capital letter; "right" is unknown and falls back to
  // left.
  EXPECT_EQ(Text::resolve(modifierWith(style, {{"alignment", s("Right")}})).alignment,
            Text::ResolvedStyle::Alignment::right);
  EXPECT_EQ(Text::resolve(modifierWith(style, {{"alignment", s("right")}})).alignment,
            Text::ResolvedStyle::Alignment::left);
  // The integer 1 is not taken as true; only a stored bool can turn bold on.
  EXPECT_FALSE(Text::resolve(modifierWith(style, {{"bold", i(1)}})).isBold);
  EXPECT_FALSE(Text::resolve(modifierWith(style, {{"color", s("red")}})).color.has_value());
  const auto translucent = Text::resolve(modifierWith(style, {{"color", ModifierValue::makeColor({1, 0, 0, 0.5})}}));
  ASSERT_TRUE(translucent.color.has_value());
  EXPECT_EQ(translucent.color->alpha, 0.5);

  Text::ResolvedStyle a;
  Text::ResolvedStyle b;
  b.color = ModifierColor{1, 1, 1, 1};
  // Equality must see both whether a color is set and its alpha. First only b has a color, then
  // the two colors differ just in alpha, 0.9 against 1.
  EXPECT_NE(a, b);
  a.color = ModifierColor{1, 1, 1, 0.9};
  EXPECT_NE(a, b);
  EXPECT_EQ(qHash(Text::ResolvedStyle{}), qHash(Text::ResolvedStyle{}));
  EXPECT_EQ(summaryText(style, modifierWith(style, {{"fontSize", d(24)}})), QStringLiteral("24"));
  EXPECT_EQ(summaryText(style, style.makeModifier()), QStringLiteral("<none>"));
}

TEST(TextStyleModifier, FontSizesAndCardLookup) {
  Text::ResolvedStyle style;
  // The third argument is added before the first one scales: (15 + 4) * 2 = 38.
  EXPECT_DOUBLE_EQ(style.font(2, QFont::Medium, 4).pointSizeF(), 38);
  EXPECT_EQ(style.font(2, QFont::Medium, 4).weight(), QFont::Medium);
  // The minimum applies before scaling: 15 - 20 = -5 is raised to 8, and 8 * 2 = 16. Applied
  // afterwards, it would give 8.
  EXPECT_DOUBLE_EQ(style.font(2, QFont::Medium, -20).pointSizeF(), 16);
  style.isBold = true;
  style.isItalic = true;
  // Bold in the style overrides the weight that the caller passes, which is kept otherwise.
  EXPECT_EQ(style.font(1, QFont::Medium, 0).weight(), QFont::Bold);
  EXPECT_TRUE(style.font(1, QFont::Medium, 0).italic());

  const auto& textStyle = Text::shared();
  CanvasCard card;
  Modifier disabled = modifierWith(textStyle, {{"fontSize", d(40)}});
  disabled.isEnabled = false;
  card.modifiers = {disabled};
  // A card whose only style is disabled has no resolved style, unlike Caption::effectiveStyle,
  // which returns defaults. Callers have to handle the empty result.
  EXPECT_FALSE(Text::resolvedStyle(card).has_value());
  card.modifiers = {modifierWith(textStyle, {{"fontSize", d(20)}}), modifierWith(textStyle, {{"fontSize", d(30)}})};
  EXPECT_EQ(Text::resolvedStyle(card)->fontSize, 30);
}

TEST(TextFontCatalog, FacesForStoredNames) {
  using Face = TextFontCatalog::Face;
  using Design = TextFontCatalog::Design;
  EXPECT_EQ(TextFontCatalog::face(QString()), Face::system(Design::standard));
  EXPECT_EQ(TextFontCatalog::face(QStringLiteral("Mono")), Face::system(Design::monospaced));
  EXPECT_EQ(TextFontCatalog::face(QStringLiteral("Handwritten")), Face::named(QStringLiteral("Caveat-Regular")));
  // Built-in names match exactly. "mono" and " Serif", with its leading space, are kept unchanged
  // as names of real fonts, neither folded nor trimmed.
  EXPECT_EQ(TextFontCatalog::face(QStringLiteral("mono")), Face::named(QStringLiteral("mono")));
  EXPECT_EQ(TextFontCatalog::face(QStringLiteral(" Serif")), Face::named(QStringLiteral(" Serif")));
  EXPECT_DOUBLE_EQ(TextFontCatalog::previewFont(QStringLiteral("Mono")).pointSizeF(), 12.5);
}

TEST(TextFontCatalog, PickerOptionsAndFamilyOrder) {
  // Families starting with a dot are hidden, and sorting ignores case; a plain character sort
  // would put "apple" after "Zapf".
  EXPECT_EQ(TextFontCatalog::visibleSortedFamilies({QStringLiteral("Zapf"), QStringLiteral(".Hidden"),
                                                    QStringLiteral("apple"), QStringLiteral("Banana")}),
            (QStringList{QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("Zapf")}));

  const QStringList families = {QStringLiteral("Helvetica")};
  // Writes each option as value, a star if it has a detail text, then "@" and its section, so one
  // string shows order, grouping and marking together.
  auto values = [&](const QString& current) {
    QStringList out;
    for (const auto& option : TextFontCatalog::pickerOptions(current, families))
      out.append(option.value + (option.detail ? QStringLiteral("*") : QString()) + QLatin1Char('@') +
                 option.sectionTitle.value_or(QString()));
    return out.join(',');
  };
  const QString builtIns =
      QStringLiteral("System@Vorn,Mono@Vorn,Serif@Vorn,Rounded@Vorn,Handwritten@Vorn");
  EXPECT_EQ(values(QStringLiteral("Serif")), builtIns + QStringLiteral(",Helvetica@Installed Fonts"));
  EXPECT_EQ(values(QStringLiteral("Helvetica")), builtIns + QStringLiteral(",Helvetica@Installed Fonts"));
  // A current font that is neither built in nor an installed family gets an extra starred entry
  // after the built-ins, so the picker can still show the selection.
  EXPECT_EQ(values(QStringLiteral("Helvetica-Bold")),
            builtIns + QStringLiteral(",Helvetica-Bold*@Vorn,Helvetica@Installed Fonts"));
  // The search among installed families is case-sensitive, so "helvetica" is added as an extra
  // entry beside "Helvetica".
  EXPECT_EQ(values(QStringLiteral("helvetica")),
            builtIns + QStringLiteral(",helvetica*@Vorn,Helvetica@Installed Fonts"));
  // The five built-ins take indexes 0 to 4, so the added entry for the current font is at 5.
  EXPECT_EQ(TextFontCatalog::pickerOptions(QStringLiteral("Gone"), {})[5].detail,
            QStringLiteral("Not installed on this computer"));
  EXPECT_FALSE(TextFontCatalog::availableFamilies().contains(QStringLiteral(".Hidden")));
}

}  // namespace
}  // namespace vorn
