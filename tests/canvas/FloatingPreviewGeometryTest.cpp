/*
 * Tables of inputs and expected results for the preview's pure functions: content shape, transport
 * layout, fullscreen size and time text. No widget or session is involved, so the rows concentrate
 * on thresholds and on bad numbers such as zero, negative, infinite and NaN.
 */
#include "canvas/preview/FloatingPreviewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

CanvasCard cardWith(CardKind kind, std::optional<QString> resolution) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.metadata.resolution = std::move(resolution);
  return card;
}

// A usable still decides an image card's shape, then the card's resolution text, then the project;
// sound cards are fixed at 16:9 whatever their text says. Most card rows use a square project, so
// an expected 1 shows that the text was rejected and the project stepped in.
TEST(FloatingPreviewGeometry, AspectRatioComesFromTheCardOrTheProject) {
  const ProjectResolution square{1000, 1000};
  // The separator is a multiplication sign, not the letter x, so "1920x1080" does not parse. Extra
  // spaces around a number are accepted, but a third part makes the whole text unusable.
  const QString times = QStringLiteral(" \u00D7 ");
  struct Case {
    std::optional<CanvasCard> card;
    ProjectResolution project;
    std::optional<QSize> still;
    double expected;
  };
  const Case cases[] = {
      {std::nullopt, {1920, 1080}, std::nullopt, 16.0 / 9.0},
      {std::nullopt, {1080, 1920}, std::nullopt, 0.5625},
      // A project side of 0 cannot give a shape.
      {std::nullopt, {0, 1080}, std::nullopt, 16.0 / 9.0},
      {std::nullopt, {1920, 0}, std::nullopt, 16.0 / 9.0},
      {cardWith(CardKind::video, QStringLiteral("1920") + times + QStringLiteral("1080")), square, {}, 16.0 / 9.0},
      {cardWith(CardKind::video, QStringLiteral(" 1080 ") + times + QStringLiteral("1920")), square, {}, 0.5625},
      {cardWith(CardKind::video, QStringLiteral("1920x1080")), square, {}, 1},
      {cardWith(CardKind::video, QStringLiteral("1920") + times + QStringLiteral("1080") + times + QStringLiteral("2")),
       square,
       {},
       1},
      {cardWith(CardKind::video, QStringLiteral("1920") + times + QStringLiteral("0")), square, {}, 1},
      {cardWith(CardKind::video, QStringLiteral("wide") + times + QStringLiteral("tall")), square, {}, 1},
      // A first number that is not above 0 or not finite gives no usable shape either.
      {cardWith(CardKind::video, QStringLiteral("0") + times + QStringLiteral("1080")), square, {}, 1},
      {cardWith(CardKind::video, QStringLiteral("-1920") + times + QStringLiteral("1080")), square, {}, 1},
      {cardWith(CardKind::video, QStringLiteral("inf") + times + QStringLiteral("1080")), square, {}, 1},
      {cardWith(CardKind::video, QStringLiteral("1920") + times + QStringLiteral("inf")), square, {}, 1},
      {cardWith(CardKind::video, QStringLiteral("nan") + times + QStringLiteral("1080")), square, {}, 1},
      {cardWith(CardKind::video, std::nullopt), {1080, 1920}, {}, 0.5625},
      {cardWith(CardKind::audio, QStringLiteral("1080") + times + QStringLiteral("1920")), square, {}, 16.0 / 9.0},
      {cardWith(CardKind::music, std::nullopt), square, {}, 16.0 / 9.0},
      // An image card's loaded still wins over its text, but only full screen passes it.
      {cardWith(CardKind::image, QStringLiteral("1920") + times + QStringLiteral("1080")), square, QSize(800, 600),
       4.0 / 3.0},
      {cardWith(CardKind::image, QStringLiteral("1920") + times + QStringLiteral("1080")), square, std::nullopt,
       16.0 / 9.0},
      {cardWith(CardKind::image, std::nullopt), square, QSize(0, 600), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        (c.card && c.card->metadata.resolution ? *c.card->metadata.resolution : QStringLiteral("-")).toStdString());
    EXPECT_DOUBLE_EQ(floatingPreviewAspectRatio(c.card, c.project, c.still), c.expected);
  }
}

// Both limits are inclusive and the width is not rounded: 500 is full and 499.5 is not, 360 is
// speedOnly and 359.5 is minimal. NaN fails every ordered comparison, so its result depends on how
// the conditions are written; it must come out as speedOnly.
TEST(FloatingPreviewGeometry, TransportLayoutFollowsThePaneWidth) {
  const struct {
    double width;
    FloatingPreviewTransportLayout expected;
  } cases[] = {
      {500, FloatingPreviewTransportLayout::full},        {800, FloatingPreviewTransportLayout::full},
      {499.5, FloatingPreviewTransportLayout::speedOnly}, {360, FloatingPreviewTransportLayout::speedOnly},
      {359.5, FloatingPreviewTransportLayout::minimal},   {std::nan(""), FloatingPreviewTransportLayout::speedOnly},
  };
  for (const auto& c : cases) EXPECT_EQ(floatingPreviewTransportLayout(c.width), c.expected) << c.width;
}

// The smaller side picks the inset: 48 per side from 900, 34 from 560, and 20 below that. So 1200
// by 899 becomes 1132 by 831, and 1000 by 559 becomes 960 by 519. For 300 by 250 the inset would
// leave 260 by 210, which is raised to the 360 by 280 minimum.
TEST(FloatingPreviewGeometry, FullscreenPreviewIsInsetAfterTheSmallerSide) {
  const struct {
    QSizeF space;
    QSizeF expected;
  } cases[] = {
      {{1440, 900}, {1344, 804}}, {{1200, 899}, {1132, 831}}, {{1000, 560}, {932, 492}},
      {{1000, 559}, {960, 519}},  {{300, 250}, {360, 280}},
  };
  for (const auto& c : cases) EXPECT_EQ(fullscreenPreviewSize(c.space), c.expected) << c.space.width();
}

// Seconds are cut off, not rounded, so 59.9 stays at 00:59. Minutes never roll over into hours:
// 3725 is 62 * 60 + 5 and reads 62:05, and 6000 needs three digits. Negative and non-finite times
// read as 00:00.
TEST(FloatingPreviewGeometry, TimeTextsShowWholeMinutesAndSeconds) {
  const struct {
    double seconds;
    const char* expected;
  } cases[] = {
      {-3, "00:00"},   {std::nan(""), "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"},
      {0, "00:00"},    {59.9, "00:59"},         {60, "01:00"},
      {3725, "62:05"}, {6000, "100:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(playbackTimeString(c.seconds), QLatin1String(c.expected)) << c.seconds;
}

}  // namespace
}  // namespace vorn
