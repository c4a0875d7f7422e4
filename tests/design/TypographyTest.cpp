/*
 * Checks typography roles at two depths: what a role asks for, read from its QFont, and what the
 * platform's font matching delivers, read through QFontInfo or QFontMetricsF. The requested weight
 * and slant can be checked on any machine, while checks on a resolved bundled face depend on
 * whether isFaceInstalled finds it. The tests share no state and can run in any order.
 */
#include "design/tokens/Typography.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::VornTypography {
namespace {

TEST(Typography, RolesNameTheirFaces) {
  const struct {
    Role role;
    QString face;
  } cases[] = {
      {technical, QStringLiteral("SpaceGrotesk-Regular")},
      {technicalEmphasis, QStringLiteral("SpaceGrotesk-Medium")},
      {Role{Family::technical, 10, Weight::semibold, TextStyle::caption2, false, true},
       QStringLiteral("SpaceGrotesk-Regular")},
      {Role{Family::technical, 10, Weight::bold, TextStyle::caption2, false, true},
       QStringLiteral("SpaceGrotesk-Regular")},
      {wordmarkCompact, QStringLiteral("NotoSerifDisplay-Regular")},
      {wordmarkCompactItalic, QStringLiteral("NotoSerifDisplay-Italic")},
      {entryNote, QStringLiteral("Caveat-Regular")},
      {caption, QString()},
      {mono11, QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.role.faceName(), c.face);
}

TEST(Typography, FontsHaveTheRoleSizeInLogicalPixelsOrTheGivenOne) {
  EXPECT_EQ(QFontInfo(caption.font()).pixelSize(), 11);
  EXPECT_EQ(QFontInfo(caption.font(20)).pixelSize(), 20);
  EXPECT_EQ(QFontInfo(technical9.font(14)).pixelSize(), 14);
  // QFont holds pixel sizes as integers, so a fractional size has to travel in points: at 96 dpi,
  // 14.5 pixels is 10.875 points, and 10.875 * 96 / 72 gives 14.5 again. A font set in pixels
  // would report -1 here and fail.
  EXPECT_NEAR(system14Point5.font().pointSizeF() * 96.0 / 72.0, 14.5, 0.3);
  EXPECT_EQ(caption.font(20).weight(), QFont::Normal);
  EXPECT_EQ(pageTitle.font().weight(), QFont::DemiBold);
  EXPECT_EQ(system12Bold.font().weight(), QFont::Bold);
}

TEST(Typography, TechnicalSemiboldKeepsTheRegularFace) {
  const Role semibold{Family::technical, 10, Weight::semibold, TextStyle::caption2, false, true};
  // The weight follows the face that was picked, not the role's own semibold.
  EXPECT_EQ(semibold.font().weight(), QFont::Normal);
  EXPECT_EQ(technicalEmphasis.font().weight(), QFont::Medium);
}

TEST(Typography, BrandSerifItalicIsTheItalicFaceAndOthersAreSlanted) {
  const QFont wordmark = wordmarkEntryItalic.font();
  EXPECT_TRUE(wordmark.italic());
  // italic() above only echoes the request; the resolved family and slant mean something only when
  // the face is present.
  if (isFaceInstalled(QStringLiteral("NotoSerifDisplay-Italic"))) {
    EXPECT_EQ(QFontInfo(wordmark).family(), QStringLiteral("Noto Serif Display"));
    EXPECT_TRUE(QFontInfo(wordmark).italic());
  }
  EXPECT_FALSE(wordmarkEntry.font().italic());
  const Role slantedNote{Family::handwrittenNote, 26, Weight::regular, TextStyle::title3, true, false};
  EXPECT_TRUE(slantedNote.font().italic());
}

TEST(Typography, MissingFaceFallsBackToTheSystemFaceAtTheSameSize) {
  const QString systemFamily = QFontInfo(caption.font()).family();
  for (const Role& role : {entryNote, technical9}) {
    if (isFaceInstalled(role.faceName())) continue;
    const QFont font = role.font();
    EXPECT_EQ(QFontInfo(font).pixelSize(), int(std::lround(role.size)));
    // Roles with monospaced digits are held to the size alone, leaving their fallback family open.
    if (!role.monospacedDigits) {
      EXPECT_EQ(QFontInfo(font).family(), systemFamily);
    }
  }
  EXPECT_FALSE(isFaceInstalled(QStringLiteral("NoSuchFace-Regular")));
}

TEST(Typography, RolesWithMonospacedDigitsHaveEqualWidthDigits) {
  int checked = 0;
  for (const auto& [name, role] : namedRoles()) {
    if (!role.monospacedDigits) continue;
    ++checked;
    const QFontMetricsF metrics(role.font());
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
      EXPECT_NEAR(metrics.horizontalAdvance(QLatin1Char(digit)), zero, 0.01) << name.toStdString() << " " << digit;
    }
  }
  // Without this, a scale in which no role sets the flag would pass with nothing measured.
  EXPECT_GT(checked, 0);
}

TEST(Typography, TheScaleHasSeventySevenDistinctlyNamedRoles) {
  QSet<QString> names;
  for (const auto& entry : namedRoles()) names.insert(entry.first);
  EXPECT_EQ(namedRoles().size(), 77);
  // The set collapses repeats, so one duplicated name among 77 entries would leave 76 here.
  EXPECT_EQ(names.size(), 77);
  // Names are distinct, but fonts need not be: these two roles give equal ones.
  EXPECT_EQ(body.font(), system13Medium.font());
}

}  // namespace
}  // namespace vorn::VornTypography
