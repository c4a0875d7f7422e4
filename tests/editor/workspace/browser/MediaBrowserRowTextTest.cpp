/*
 * Checks the texts of a browser row: duration, date, the facts line that joins them, and the
 * complete look of a project row. Clock and locale are passed in as fixed values, so the results
 * depend neither on the day nor on the machine. The look is computed without creating a widget.
 */
#include "MediaBrowserTestData.h"

#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/MediaBrowserRowText.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn::test {
namespace {

// Seconds are rounded before they are split into units, so 59.5 becomes 60 and shows as 1:00, and
// 3599.5 crosses into hours. 36062 is ten hours, one minute and two seconds. Zero, negative,
// non-finite and absurdly large values give no text at all.
TEST(MediaBrowserRowText, DurationText) {
  const struct {
    std::optional<double> seconds;
    std::optional<QString> expected;
  } cases[] = {
      {59.5, QStringLiteral("1:00")},
      {3599.4, QStringLiteral("59:59")},
      {3599.5, QStringLiteral("1:00:00")},
      {3600, QStringLiteral("1:00:00")},
      {4.2, QStringLiteral("0:04")},
      {36000 + 62, QStringLiteral("10:01:02")},
      {0, std::nullopt},
      {-3, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::nan(""), std::nullopt},
      {1e300, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The -1.0 is printed in a failure message when the case has no duration.
    EXPECT_EQ(itemDurationText(c.seconds), c.expected) << (c.seconds ? *c.seconds : -1.0);
  }
}

TEST(MediaBrowserRowText, DateTextAgainstAFixedClock) {
  // Half past midnight separates calendar days from elapsed time: 23:50 is just 40 minutes earlier
  // and still has to read "Yesterday". Dates in another year add a two-digit year.
  const QDateTime now(QDate(2026, 3, 15), QTime(0, 30), QTimeZone::utc());
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const struct {
    std::optional<QDateTime> date;
    std::optional<QString> expected;
  } cases[] = {
      {QDateTime(QDate(2026, 3, 15), QTime(0, 5), QTimeZone::utc()), QStringLiteral("Today")},
      // Less than an hour ago but on the previous calendar day.
      {QDateTime(QDate(2026, 3, 14), QTime(23, 50), QTimeZone::utc()), QStringLiteral("Yesterday")},
      {QDateTime(QDate(2026, 1, 2), QTime(9, 0), QTimeZone::utc()), QStringLiteral("Jan 2")},
      {QDateTime(QDate(2024, 11, 30), QTime(9, 0), QTimeZone::utc()), QStringLiteral("Nov 30, 24")},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(itemDateText(c.date, now, english), c.expected);
  EXPECT_EQ(itemFactsText(QStringLiteral("Today"), QStringLiteral("0:04")), QStringLiteral("Today \u00B7 0:04"));
  // With both parts missing there must be no stray separator.
  EXPECT_EQ(itemFactsText(std::nullopt, std::nullopt), QString());
}

TEST(MediaBrowserRowText, CardRowLook) {
  const QDateTime now(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc());
  EditorProjectItemRow::Options options;
  options.card = browserCard(0, CardKind::stickyNote, QString());
  // A null id still has to give a well-formed identifier, written as all zeros.
  options.card.id = QUuid();
  options.timelineDragIneligibilityReason = CanvasCard::TimelineDragIneligibilityReason::unsupportedKind;
  MediaBrowserRowLook look = EditorProjectItemRow::lookFor(options, now);
  EXPECT_EQ(look.title, QStringLiteral("Note")) << "an empty label shows the kind";
  EXPECT_EQ(look.identifier, QStringLiteral("editor.projectItem.00000000-0000-0000-0000-000000000000"));
  EXPECT_EQ(look.kindText, QStringLiteral("NOTE"));
  EXPECT_EQ(look.originText, QStringLiteral("Canvas"));
  // Neither a creation date nor a duration is set, so the facts line is empty.
  EXPECT_EQ(look.factsText, QString());
  EXPECT_FALSE(look.showsDragHandle);
  EXPECT_EQ(look.accessibleHint,
            QStringLiteral("Select this Canvas item. Text and notes stay on Canvas and cannot be placed on the "
                           "timeline."));

  options.card = browserCard(1, CardKind::video, QStringLiteral("Beach"));
  // The generation date turns the origin into "Generated", while the date in the facts line is
  // supplied through createdAt.
  options.card.metadata.generationCreatedAt = now;
  options.createdAt = now;
  options.duration = 59.5;
  // The options are reused from the note above, so its reason has to be cleared or the drag handle
  // would stay hidden.
  options.timelineDragIneligibilityReason.reset();
  look = EditorProjectItemRow::lookFor(options, now);
  EXPECT_EQ(look.accessibleLabel, QStringLiteral("Beach, Video, Generated"));
  EXPECT_EQ(look.factsText, QStringLiteral("Today \u00B7 1:00"));
  EXPECT_TRUE(look.showsDragHandle);
  EXPECT_TRUE(look.playBadge);
}

}  // namespace
}  // namespace vorn::test
