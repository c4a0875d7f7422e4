/*
 * Checks the performance overlay from its pure tint functions up to the laid-out widget. The
 * monitor gets no display link, so the frames come from recordFrame calls with chosen times; the
 * test then fills the counters and flushes them over a stated span. The rows are built from the
 * monitor anew at every read, so the order is record, count, flush, read. The last test puts the
 * widget in a window and reads its size hint before and after the counts grow.
 */
#include "RecorderViewsFixture.h"

#include "media/CanvasPerfMonitor.h"
#include "media/views/CanvasPerfHUD.h"
#include "platform/DisplayLink.h"

namespace vorn::test {
namespace {

// Gives the monitor no link, so no real frame can slip in between those the test records.
std::unique_ptr<DisplayLink> noLink(std::function<void(double)>) { return nullptr; }

// Builds the rows afresh on each call and takes the first with this label. A label that is not
// there yields a text no row shows, so the comparison fails and prints the reason.
QString valueOf(const CanvasPerfMonitor& monitor, const QString& label) {
  for (const CanvasPerfHUD::Row& row : CanvasPerfHUD::rows(monitor)) {
    if (row.label == label) return row.value;
  }
  return QStringLiteral("<missing>");
}

TEST(CanvasPerfHUD, TintsTestTheUnroundedValues) {
  using Tint = CanvasPerfHUD::Tint;
  struct Case {
    double value;
    Tint tint;
  };
  // Both lower bounds belong to the better tint: 55.0 is still good and 40.0 still a warning.
  for (const Case& c :
       {Case{54.6, Tint::warning}, Case{55.0, Tint::good}, Case{40.0, Tint::warning}, Case{39.9, Tint::bad}}) {
    EXPECT_EQ(CanvasPerfHUD::fpsTint(c.value), c.tint) << c.value;
  }
  // Here smaller is better and the upper bounds belong to the better tint: 17.0 is good, 17.01 is
  // not.
  for (const Case& c :
       {Case{17.0, Tint::good}, Case{17.01, Tint::warning}, Case{25.0, Tint::warning}, Case{25.01, Tint::bad}}) {
    EXPECT_EQ(CanvasPerfHUD::frameTimeTint(c.value), c.tint) << c.value;
  }
}

TEST(CanvasPerfHUD, RowsFormatEveryValue) {
  CanvasPerfMonitor monitor(&noLink);
  const QList<CanvasPerfHUD::Row> idle = CanvasPerfHUD::rows(monitor);
  // Stops the test on a wrong count, since the next lines index up to row 18.
  ASSERT_EQ(idle.size(), 20);
  EXPECT_TRUE(idle[4].isDivider());
  EXPECT_TRUE(idle[10].isDivider());
  EXPECT_TRUE(idle[18].isDivider());
  struct Expected {
    const char* label;
    const char* value;
  };
  // The leading spaces are part of the text: fps and the hit rate pad to three digits, the
  // per-second rates to four.
  const Expected zeros[] = {{"fps", "  0"},       {"p50", " 0.00 ms"},  {"cards", "0 / 0"},
                            {"cull", "0.000 ms"}, {"cull hit", "  0%"}, {"admit", "0 +0"},
                            {"host/s", "   0"},   {"doodle/s", "   0"}, {"action", "idle"}};
  for (const Expected& e : zeros) {
    EXPECT_EQ(valueOf(monitor, QString::fromLatin1(e.label)), QString::fromLatin1(e.value)) << e.label;
  }

  monitor.setEnabled(true);
  monitor.setCardCounts(12, 340);
  monitor.setLastInteraction(QStringLiteral("zoom"));
  monitor.recordFrame(10.0);  // the first tick flushes at once; count after it
  // 61 bodies over the 0.5 s given to the flush make 122 per second; 2 hits out of 3 lookups make
  // 66.7, shown as 67%.
  monitor.counters().cardBodies = 61;
  monitor.counters().cullCacheHits = 2;
  monitor.counters().cullCacheMisses = 1;
  // The gap to the first frame is 18.3 ms, or 54.6 frames per second. Being the one interval, it
  // is also the 95th percentile.
  monitor.recordFrame(10.0183);
  monitor.flushStatistics(0.5);
  EXPECT_EQ(valueOf(monitor, QStringLiteral("fps")), QStringLiteral(" 55"));
  EXPECT_EQ(CanvasPerfHUD::rows(monitor)[0].tint, CanvasPerfHUD::Tint::warning);  // 54.6 rounds up but tints warning
  EXPECT_EQ(valueOf(monitor, QStringLiteral("p95")), QStringLiteral("18.30 ms"));
  EXPECT_EQ(valueOf(monitor, QStringLiteral("cards/s")), QStringLiteral(" 122"));
  EXPECT_EQ(valueOf(monitor, QStringLiteral("cull hit")), QStringLiteral(" 67%"));
  EXPECT_EQ(valueOf(monitor, QStringLiteral("cards")), QStringLiteral("12 / 340"));
  EXPECT_EQ(valueOf(monitor, QStringLiteral("action")), QStringLiteral("zoom"));
}

// GoogleTest refuses TEST and TEST_F under one suite name, so the widget test has a suite of its
// own.
class CanvasPerfHUDView : public RecorderViewsFixture {};

TEST_F(CanvasPerfHUDView, TakesNoMouseInputAndGrowsWithItsRows) {
  CanvasPerfMonitor monitor(&noLink);
  auto* hud = place(new CanvasPerfHUD(&monitor));
  EXPECT_TRUE(hud->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QSize hint = hud->sizeHint();
  EXPECT_GT(hint.width(), 62 + 8 + 16);
  EXPECT_GT(hint.height(), 17 * 10);
  // Nothing tells the widget of the new counts: the next size hint has to measure the rows again
  // to come out wider.
  monitor.setCardCounts(1234567, 7654321);
  EXPECT_GT(hud->sizeHint().width(), hint.width());
}

}  // namespace
}  // namespace vorn::test
