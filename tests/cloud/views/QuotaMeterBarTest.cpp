/*
 * Checks how the quota bar splits its track between the used and the incoming share, first as
 * plain numbers from the static segmentWidths and then as pixels of a rendered bar. The table
 * covers clamping and unusable input. The rendering test reads colours at points that fit the
 * widths it has just confirmed, so a wrong width would mislead its colour checks too.
 */
#include "cloud/views/QuotaMeterBar.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

TEST(QuotaMeterBar, SegmentsStayWithinTheTrack) {
  struct Case {
    const char* name;
    double used;
    double incoming;
    double width;
    double usedWidth;
    double incomingWidth;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const QList<Case> cases = {
      {"incoming cut to what is left", 0.7, 0.5, 200, 140, 60},
      {"over the limit leaves no incoming", 1.2, 0.4, 200, 200, 0},
      {"negatives show only the track", -0.3, -1, 200, 0, 0},
      {"usage alone", 0.25, 0, 200, 50, 0},
      {"not a number draws nothing", nan, nan, 200, 0, 0},
      // Without a usable width the bar measures against one point and never divides.
      {"zero width", 0.5, 0.5, 0, 0.5, 0.5},
      {"negative width", 1, 0, -40, 1, 0},
      {"infinite width", 0.5, 0, inf, 0.5, 0},
      {"width not a number", 0.5, 0, nan, 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The used part is placed first and the incoming part gets what remains: 0.7 of 200 is 140,
    // and 0.5 would ask for 100 but finds 60 left.
    const QuotaMeterBar::Widths widths = QuotaMeterBar::segmentWidths({c.used, c.incoming, false}, c.width);
    EXPECT_NEAR(widths.used, c.usedWidth, 1e-9);
    EXPECT_NEAR(widths.incoming, c.incomingWidth, 1e-9);
  }
}

TEST(QuotaMeterBar, IsFivePointsTallAndTurnsAmberWhenOver) {
  QuotaMeterBar bar({0.5, 0.25, false});
  bar.resize(100, 40);
  EXPECT_EQ(bar.height(), QuotaMeterBar::kHeight);
  EXPECT_EQ(bar.segmentWidths(), (QuotaMeterBar::Widths{50, 25}));
  // Draws afresh on each call, so a setOptions in between shows up. The black underneath lets
  // translucent parts be compared as plain colours, and row 2 is the middle of the five.
  auto pixelAt = [&bar](int x) {
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    bar.render(&image);
    return image.pixelColor(x, 2);
  };
  const QColor calm = pixelAt(25);
  bar.setOptions({0.5, 0.25, true});
  const QColor over = pixelAt(25);
  // The accent is blue; amber is red-heavy.
  EXPECT_GT(calm.blue(), calm.red());
  EXPECT_GT(over.red(), over.blue());
  // The incoming part is a lighter continuation of the same hue, and the rest is only the track.
  const QColor incoming = pixelAt(62);
  const QColor track = pixelAt(90);
  EXPECT_GT(incoming.red(), track.red());
  EXPECT_LT(incoming.red(), over.red());

  // At zero width even the half-point segments of the table above must leave the pixel
  // transparent.
  QuotaMeterBar empty({0.5, 0.5, false});
  empty.resize(0, 5);
  QImage none(1, 5, QImage::Format_ARGB32_Premultiplied);
  none.fill(Qt::transparent);
  empty.render(&none);
  EXPECT_EQ(none.pixelColor(0, 2).alpha(), 0);
}

}  // namespace
}  // namespace vorn
