/*
 * Checks the curve data behind the editor without any window: anchor order and equality, the set
 * of four channel curves, the channels' titles and tints, and the named fade shapes. A curve sorts
 * its anchors when it is built, and equality then compares them position by position. Anchors
 * given in reverse therefore make an equal curve, while tied anchors given in another order do
 * not.
 */
#include "design/property/CurveModel.h"

#include <gtest/gtest.h>

#include <QPointF>

#include <cmath>
#include <limits>

namespace vorn::VornFoundation::Property {
namespace {

QList<QPointF> curvePoints(std::initializer_list<QPointF> list) { return QList<QPointF>(list); }

TEST(CurveModel, ConstructionSortsByInputAndKeepsTiesInGivenOrder) {
  struct Case {
    const char* name;
    QList<QPointF> given;
    QList<QPointF> expected;
  };
  // The sort has to be stable: anchors with equal input keep their given order whatever their
  // outputs. Values outside 0 to 1 are stored as given, so pinning to the edges is left to the
  // editor.
  const Case cases[] = {
      {"reversed", curvePoints({{1, 1}, {0, 0}}), curvePoints({{0, 0}, {1, 1}})},
      {"tie high first", curvePoints({{0.5, 0.8}, {0.5, 0.2}}), curvePoints({{0.5, 0.8}, {0.5, 0.2}})},
      {"tie low first", curvePoints({{0.5, 0.2}, {0.5, 0.8}}), curvePoints({{0.5, 0.2}, {0.5, 0.8}})},
      {"empty", {}, {}},
      {"one out of range", curvePoints({{1.5, -0.2}}), curvePoints({{1.5, -0.2}})},
      {"ties among others", curvePoints({{0.9, 0}, {0.3, 1}, {0.3, 2}, {0.1, 0}, {0.3, 3}}),
       curvePoints({{0.1, 0}, {0.3, 1}, {0.3, 2}, {0.3, 3}, {0.9, 0}})},
  };
  for (const Case& c : cases) {
    const EaseCurve curve(c.given);
    ASSERT_EQ(curve.anchors().size(), c.expected.size()) << c.name;
    for (qsizetype i = 0; i < c.expected.size(); ++i) {
      // Compares the coordinates as plain doubles because QPointF's own == allows a small
      // tolerance.
      EXPECT_EQ(curve.anchors()[i].x(), c.expected[i].x()) << c.name << " at " << i;
      EXPECT_EQ(curve.anchors()[i].y(), c.expected[i].y()) << c.name << " at " << i;
    }
  }
}

TEST(CurveModel, EqualityIsExactAndPositional) {
  EXPECT_EQ(EaseCurve(curvePoints({{1, 1}, {0, 0}})), EaseCurve::straightLine());
  EXPECT_NE(EaseCurve(curvePoints({{0.5, 0.8}, {0.5, 0.2}})), EaseCurve(curvePoints({{0.5, 0.2}, {0.5, 0.8}})));
  // QPointF would call these equal; a curve must not.
  EXPECT_NE(EaseCurve(curvePoints({{0.5, 0.5}})), EaseCurve(curvePoints({{0.5, 0.5 + 1e-13}})));
  // Negative zero equals zero as a number though its bytes differ, so a byte comparison would fail
  // here.
  EXPECT_EQ(EaseCurve(curvePoints({{0.0, 0.0}})), EaseCurve(curvePoints({{-0.0, 0.0}})));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const EaseCurve withNan(curvePoints({{nan, 0}}));
  // NaN is unequal to itself, and so is a curve that holds one; a test for change by equality
  // would report a change every time.
  EXPECT_NE(withNan, withNan);
  EXPECT_NE(EaseCurve::straightLine(), EaseCurve(curvePoints({{0, 0}})));
  EXPECT_EQ(EaseCurve(), EaseCurve(QList<QPointF>{}));
}

TEST(CurveModel, ChannelsReplaceOnlyTheChosenCurve) {
  const EaseCurve lifted(curvePoints({{0, 0.2}, {1, 1}}));
  CurveChannels channels{EaseCurve::straightLine(), EaseCurve::straightLine(), EaseCurve::straightLine(),
                         EaseCurve::straightLine()};
  // A copy by value, so the edit that follows must leave it as it was.
  const CurveChannels before = channels;
  channels.setCurve(lifted, CurveChannel::red);
  EXPECT_NE(channels, before);
  for (CurveChannel channel : allCurveChannels())
    EXPECT_EQ(channels.curve(channel), channel == CurveChannel::red ? lifted : EaseCurve::straightLine())
        << identifierSuffix(channel).toStdString();
  // The all channel is a curve of its own, reached through the same setter and getter as the
  // colours.
  channels.setCurve(lifted, CurveChannel::all);
  EXPECT_EQ(channels.curve(CurveChannel::all), lifted);
  EXPECT_EQ(channels.all, lifted);
}

TEST(CurveModel, ChannelPresentation) {
  struct Case {
    CurveChannel channel;
    const char* shortTitle;
    const char* accessibilityTitle;
    const char* suffix;
    double red, green, blue;
  };
  const Case cases[] = {
      {CurveChannel::all, "All", "All channels", "all", 0.929, 0.91, 0.878},
      {CurveChannel::red, "R", "Red channel", "red", 0.843, 0.345, 0.31},
      {CurveChannel::green, "G", "Green channel", "green", 0.365, 0.678, 0.459},
      {CurveChannel::blue, "B", "Blue channel", "blue", 0.353, 0.541, 0.71},
  };
  // Guards the indexing below, which relies on the table and the channel list having the same
  // length and order.
  ASSERT_EQ(allCurveChannels().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(allCurveChannels()[i], c.channel);
    EXPECT_EQ(shortTitle(c.channel), QString::fromUtf8(c.shortTitle));
    EXPECT_EQ(accessibilityTitle(c.channel), QString::fromUtf8(c.accessibilityTitle));
    EXPECT_EQ(identifierSuffix(c.channel), QString::fromUtf8(c.suffix));
    const QColor tint = channelTint(c.channel);
    // The table is rounded to three decimals, which the tolerance absorbs. It is still well under
    // one 8-bit step, 1/255 or about 0.0039, so a tint one step off fails.
    EXPECT_NEAR(tint.redF(), c.red, 1e-3) << c.suffix;
    EXPECT_NEAR(tint.greenF(), c.green, 1e-3) << c.suffix;
    EXPECT_NEAR(tint.blueF(), c.blue, 1e-3) << c.suffix;
    EXPECT_EQ(tint.alphaF(), 1.0) << c.suffix;
  }
}

TEST(CurveModel, FadeCurveRawValuesAreExact) {
  const char* raw[] = {"linear", "easeIn", "easeOut", "easeInOut"};
  // Goes both ways, so a name that is written can also be read back as the same curve.
  for (size_t i = 0; i < allFadeCurves().size(); ++i) {
    EXPECT_EQ(rawValue(allFadeCurves()[i]), QString::fromUtf8(raw[i]));
    EXPECT_EQ(fadeCurveFromRawValue(QString::fromUtf8(raw[i])), allFadeCurves()[i]);
  }
  // Parsing is exact: another case, a stray space or an empty text gives no curve, not a default.
  for (const char* text : {"easeinout", "EaseInOut", "easeInOut ", " linear", "", "cubic"})
    EXPECT_EQ(fadeCurveFromRawValue(QString::fromUtf8(text)), std::nullopt) << '"' << text << '"';
}

TEST(CurveModel, FadeShapesLimitProgress) {
  struct Case {
    FadeCurve curve;
    double p;
    double expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // easeIn is p * p, 0.25 at the middle, and easeOut mirrors it to 0.75. The easeInOut values fit
  // 4p³ up to the middle, 4 * 0.015625 = 0.0625, and its mirror above, 1 - 0.0625 = 0.9375.
  // Progress outside 0 to 1 is held at the ends, and NaN gives 0 in the two shapes tried with it.
  const Case cases[] = {
      {FadeCurve::linear, 0.3, 0.3},        {FadeCurve::easeIn, 0.5, 0.25},   {FadeCurve::easeOut, 0.5, 0.75},
      {FadeCurve::easeInOut, 0.25, 0.0625}, {FadeCurve::easeInOut, 0.5, 0.5}, {FadeCurve::easeInOut, 0.75, 0.9375},
      {FadeCurve::linear, -1, 0},           {FadeCurve::easeIn, -1, 0},       {FadeCurve::easeOut, -1, 0},
      {FadeCurve::easeInOut, -1, 0},        {FadeCurve::linear, 2, 1},        {FadeCurve::easeIn, 2, 1},
      {FadeCurve::easeOut, 2, 1},           {FadeCurve::easeInOut, 2, 1},     {FadeCurve::easeOut, nan, 0},
      {FadeCurve::easeInOut, nan, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(fadeCurveShape(c.curve, c.p), c.expected) << rawValue(c.curve).toStdString() << " at " << c.p;
}

}  // namespace
}  // namespace vorn::VornFoundation::Property
