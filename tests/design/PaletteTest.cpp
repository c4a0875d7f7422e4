/*
 * Checks the palette in two tests: one feeds strings to the hex parser and compares each result
 * with an expected colour or the fallback, the other compares pairs of colour names and a few
 * fixed channel and alpha values. Most comparisons go through 8-bit channel text. The tests share
 * no state and need no window.
 */
#include "design/tokens/Palette.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Reads the channels as 0 to 255 integers, so colours built from fractions and from bytes match
// once they agree at 8 bits; QColor's own equality compares finer stored values.
QString rgbText(const QColor& color) {
  return QStringLiteral("%1,%2,%3,%4").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

TEST(PaletteHex, ReadsThreeAndSixDigitFormsAndRejectsTheRest) {
  const QColor white = Palette::srgb(1, 1, 1);
  // Text that cannot be read is expected to give this colour, not an invalid QColor.
  const QColor fallback = Palette::textTertiary();
  const struct {
    QString text;
    QColor expected;
  } cases[] = {
      {QStringLiteral("  #fff\n"), white},
      {QStringLiteral("fff"), white},
      {QStringLiteral("ffffff"), white},
      {QStringLiteral("#FFFFFF"), white},
      {QStringLiteral("#E07A7A"), Palette::srgb(0xE0 / 255.0, 0x7A / 255.0, 0x7A / 255.0)},
      {QStringLiteral("#123"), Palette::srgb(0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0)},
      // A plus sign and five digits still make six characters and read as that number.
      {QStringLiteral("+fffff"), Palette::srgb(0x0F / 255.0, 1, 1)},
      // A minus sign is read only before zeros.
      {QStringLiteral("-00000"), Palette::srgb(0, 0, 0)},
      {QStringLiteral("-00001"), fallback},
      {QStringLiteral("#ffffff00"), fallback},
      {QStringLiteral("fffff"), fallback},
      {QString(), fallback},
      {QStringLiteral("#"), fallback},
      {QStringLiteral("ffgfff"), fallback},
      {QStringLiteral("##ffffff"), fallback},
      {QStringLiteral("+ff"), fallback},
      {QStringLiteral("ff ff f"), fallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rgbText(Palette::fromHex(c.text)), rgbText(c.expected)) << c.text.toStdString();
  }
}

TEST(PaletteColors, SecondNamesMatchTheirSourceAndOpacitiesAreKept) {
  const struct {
    const QColor& alias;
    const QColor& source;
  } aliases[] = {
      {Palette::panel(), Palette::background()},
      {Palette::controlFill(), Palette::surfaceRaised()},
      {Palette::elevated(), Palette::surfaceHighlight()},
      {Palette::info(), Palette::tintBlue()},
      {Palette::infoMuted(), Palette::tintBlueDeep()},
      {Palette::infoDeep(), Palette::deepBlue()},
      {Palette::infoLight(), Palette::paleBlue()},
      {Palette::textFaint(), Palette::textQuaternary()},
      {Palette::onAccent(), Palette::paper()},
      {Palette::orchid(), Palette::tintViolet()},
      {Palette::violet(), Palette::tintPurple()},
      {Palette::orange(), Palette::cardKindMusic()},
      {Palette::thumb(), Palette::textPrimary()},
      {Palette::divider(), Palette::borderSoft()},
      {Palette::selection(), Palette::playheadBlue()},
      {Palette::trackNeutral(), Palette::stone()},
      {Palette::highlight(), Palette::paper()},
      {Palette::timelineGround(), Palette::backgroundDeep()},
      {Palette::selectionAccent(), Palette::accent()},
      {Palette::cardRaised(), Palette::surfaceRaised()},
  };
  // Uses QColor's own equality, stricter than rgbText, so alpha must match as well.
  for (const auto& a : aliases) EXPECT_EQ(a.alias, a.source);
  EXPECT_EQ(rgbText(Palette::accent()), rgbText(Palette::srgb(0.639, 0.227, 0.322)));
  EXPECT_EQ(rgbText(Palette::playheadBlue()), QStringLiteral("77,157,255,255"));
  // One 8-bit alpha step is 1/255, about 0.0039, so 0.002 allows for rounding to the nearest step
  // and no more.
  EXPECT_NEAR(Palette::accentWash().alphaF(), 0.12, 0.002);
  EXPECT_NEAR(Palette::divider().alphaF(), 0.4, 0.002);
  // The opacity multiplies the alpha already there: 0.4 × 0.5 = 0.2, not 0.5.
  EXPECT_NEAR(Palette::withOpacity(Palette::divider(), 0.5).alphaF(), 0.2, 0.002);
  // Adding or removing a named colour means changing this count.
  EXPECT_EQ(Palette::namedColors().size(), 70);
}

}  // namespace
}  // namespace vorn
