/*
 * Builds themes with TextCardMarkdownTheme::make from a resolved text style and a scale, and
 * compares the fonts, colours and spacing that come out. The style's size drives the fonts, and
 * the scale multiplies fonts and spacing alike. Its colour reaches the body only, while bold
 * changes the body and headings but not strong text.
 */
#include "canvas/text/TextCardMarkdownTheme.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The expected default colours. QColor compares its stored components exactly, so these fractions
// have to round to the same values as the theme's.
const QColor kThemePrimary = QColor::fromRgbF(0.929f, 0.910f, 0.878f);
const QColor kThemeSecondary = QColor::fromRgbF(0.725f, 0.694f, 0.655f);

// Sets the size alone, so a test sees the defaults for colour, weight and face unless it changes
// them.
TextStyleModifier::ResolvedStyle themeStyle(double fontSize) {
  TextStyleModifier::ResolvedStyle style;
  style.fontSize = fontSize;
  return style;
}

TEST(TextCardMarkdownTheme, SizesAndSpacingGrowFromTheStyleAndCarryTheScale) {
  // The second row is twice the first in every column, so the insets and the quote bar grow with
  // the scale too. The third heading has no column for its space below because that is 0 at both
  // scales.
  const struct {
    double scale;
    double body, heading1, heading2, heading3, code, below1, below2, inset, bar;
  } cases[] = {{1, 20, 25, 23, 21, 10, 2, 1, 6, 2}, {2, 40, 50, 46, 42, 20, 4, 2, 12, 4}};
  for (const auto& c : cases) {
    const TextCardMarkdownTheme theme = TextCardMarkdownTheme::make(themeStyle(20), c.scale);
    EXPECT_DOUBLE_EQ(theme.bodyFont.pointSizeF(), c.body) << c.scale;
    EXPECT_DOUBLE_EQ(theme.headings[0].pointSize, c.heading1) << c.scale;
    EXPECT_DOUBLE_EQ(theme.headings[1].pointSize, c.heading2) << c.scale;
    EXPECT_DOUBLE_EQ(theme.headings[2].pointSize, c.heading3) << c.scale;
    EXPECT_DOUBLE_EQ(theme.codePointSize, c.code) << c.scale;
    EXPECT_DOUBLE_EQ(theme.headings[0].spaceBelow, c.below1) << c.scale;
    EXPECT_DOUBLE_EQ(theme.headings[1].spaceBelow, c.below2) << c.scale;
    EXPECT_DOUBLE_EQ(theme.headings[2].spaceBelow, 0) << c.scale;
    EXPECT_DOUBLE_EQ(theme.quoteInset, c.inset) << c.scale;
    EXPECT_DOUBLE_EQ(theme.quoteBarWidth, c.bar) << c.scale;
  }
}

TEST(TextCardMarkdownTheme, OnlyTheBodyTakesTheStyleColour) {
  TextStyleModifier::ResolvedStyle style = themeStyle(15);
  EXPECT_EQ(TextCardMarkdownTheme::make(style, 1).bodyColor, kThemePrimary);
  style.color = ModifierColor{1, 0, 0, 0.5};
  const TextCardMarkdownTheme theme = TextCardMarkdownTheme::make(style, 1);
  EXPECT_EQ(theme.bodyColor.red(), 255);
  EXPECT_EQ(theme.bodyColor.green(), 0);
  // QColor keeps alpha as an integer, so 0.5 does not come back exactly.
  EXPECT_NEAR(theme.bodyColor.alphaF(), 0.5, 0.01);
  EXPECT_EQ(theme.headings[0].color, kThemePrimary);
  EXPECT_EQ(theme.headings[1].color, kThemePrimary);
  // The third heading shares the muted colour of code, unlike the two above it.
  EXPECT_EQ(theme.headings[2].color, kThemeSecondary);
  EXPECT_EQ(theme.codeColor, kThemeSecondary);
  EXPECT_NEAR(theme.quoteBarColor.alphaF(), 0.4, 0.01);
}

TEST(TextCardMarkdownTheme, WeightsFollowBoldExceptStrongText) {
  const struct {
    bool bold;
    QFont::Weight body, heading1, heading2, heading3;
  } cases[] = {{false, QFont::Normal, QFont::DemiBold, QFont::DemiBold, QFont::Medium},
               {true, QFont::Bold, QFont::Bold, QFont::Bold, QFont::Bold}};
  for (const auto& c : cases) {
    TextStyleModifier::ResolvedStyle style = themeStyle(15);
    style.isBold = c.bold;
    style.isItalic = true;
    const TextCardMarkdownTheme theme = TextCardMarkdownTheme::make(style, 1);
    EXPECT_EQ(theme.bodyFont.weight(), c.body) << c.bold;
    EXPECT_EQ(theme.headings[0].weight, c.heading1) << c.bold;
    EXPECT_EQ(theme.headings[1].weight, c.heading2) << c.bold;
    EXPECT_EQ(theme.headings[2].weight, c.heading3) << c.bold;
    // Strong text stays at DemiBold even when the body is Bold, so on a bold card it is the
    // lighter of the two.
    EXPECT_EQ(theme.strongWeight, QFont::DemiBold) << c.bold;
    EXPECT_TRUE(theme.bodyFont.italic()) << c.bold;
  }
}

TEST(TextCardMarkdownTheme, TheHandwrittenFaceIsTheBodyFamilyAndTheSameInputsGiveTheSameTheme) {
  TextStyleModifier::ResolvedStyle style = themeStyle(15);
  style.fontName = QStringLiteral("Handwritten");
  const TextCardMarkdownTheme theme = TextCardMarkdownTheme::make(style, 1.5);
  // The style's name is mapped to a font family; only the start is compared, so a longer family
  // name passes too.
  EXPECT_TRUE(theme.bodyFont.family().startsWith(QStringLiteral("Caveat"))) << theme.bodyFont.family().toStdString();
  EXPECT_FALSE(theme.codeFamily.isEmpty());
  // Two themes built separately compare equal by value.
  EXPECT_EQ(theme, TextCardMarkdownTheme::make(style, 1.5));
}

}  // namespace
}  // namespace vorn
