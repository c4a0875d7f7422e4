/*
 * Checks the strings shown for a library item and the column geometry of the list, with plain
 * inputs and no fixture. The text tests concentrate on the borders where a value turns into a dash
 * or gets cut. The column test computes one layout and compares widths, insets and gaps in pixels.
 */
#include "library/views/LibraryItemViewSupport.h"
#include "library/views/LibraryViewParts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace vorn {
namespace {

// Rounding comes before the split into minutes: 59.5 becomes 60 and reads 1:00, not 0:60. Minutes
// run past an hour, so 3725 = 62 * 60 + 5 reads 62:05. The finite 1e300 gets the dash too, like
// NaN and infinity.
TEST(LibraryItemText, DurationRoundsToWholeSecondsWithoutHours) {
  const QString none = QStringLiteral("\u2014");
  struct Row {
    std::optional<double> seconds;
    QString expected;
  };
  const std::vector<Row> rows = {
      {59.5, QStringLiteral("1:00")},
      {59.4, QStringLiteral("0:59")},
      {3725, QStringLiteral("62:05")},
      {0.5, QStringLiteral("0:01")},
      {std::nullopt, none},
      {0.0, none},
      {-3.0, none},
      {std::numeric_limits<double>::quiet_NaN(), none},
      {std::numeric_limits<double>::infinity(), none},
      {1e300, none},
  };
  for (const Row& row : rows) {
    // In a failure message, -99 marks the row without a duration.
    EXPECT_EQ(LibraryItemText::duration(row.seconds), row.expected) << row.seconds.value_or(-99);
  }
}

TEST(LibraryItemText, SizeShowsADashBelowOneByte) {
  const QString none = QStringLiteral("\u2014");
  EXPECT_EQ(LibraryItemText::size(std::nullopt), none);
  EXPECT_EQ(LibraryItemText::size(0), none);
  EXPECT_EQ(LibraryItemText::size(-5), none);
  EXPECT_EQ(LibraryItemText::size(1), QStringLiteral("1 byte"));
  // Units are decimal: 1,500,000 bytes over 1,000,000 gives 1.5.
  EXPECT_EQ(LibraryItemText::size(1'500'000), QStringLiteral("1.5 MB"));
}

TEST(LibraryItemText, KindWordsBadgesAndIdentifiers) {
  using Kind = LibraryItem::Kind;
  EXPECT_EQ(LibraryItemText::badge(Kind::music), QStringLiteral("MUS"));
  EXPECT_EQ(LibraryItemText::badge(Kind::audio), QStringLiteral("SFX"));
  EXPECT_EQ(LibraryItemText::kindWord(Kind::text), QStringLiteral("Text"));
  EXPECT_EQ(LibraryItemText::placeholderSymbol(Kind::text), QStringLiteral("text.alignleft"));
  const QUuid id = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
  EXPECT_EQ(LibraryItemText::identifier(id), QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));
}

TEST(LibraryItemText, TextPreviewCountsUserPerceivedCharacters) {
  EXPECT_EQ(LibraryItemText::textPreview(std::nullopt), QString());
  // Without a second argument the limit is 120 characters.
  EXPECT_EQ(LibraryItemText::textPreview(QString(300, QLatin1Char('a'))).size(), 120);
  EXPECT_EQ(LibraryItemText::textPreview(QStringLiteral("short")), QStringLiteral("short"));
  // A flag is two code points and four UTF-16 units but one character.
  const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
  QString flags;
  for (int index = 0; index < 5; ++index) flags += flag;
  // A limit of 2 keeps both flags whole, eight UTF-16 units. Counting code points would keep one
  // flag, and counting units only half of one.
  EXPECT_EQ(LibraryItemText::textPreview(flags, 2), flag + flag);
}

TEST(LibraryListColumns, CellsKeepTheirWidthsAndSpacingFromTheRightInset) {
  // The name column takes what is left: 800 minus two insets of 16, fixed cells of 398 and five
  // gaps of 12 gives 310.
  const LibraryListColumns columns = LibraryListColumns::forWidth(800, 0, 44);
  const std::vector<std::pair<QRect, int>> fixed = {
      {columns.kind, 56}, {columns.duration, 80}, {columns.size, 80}, {columns.added, 110}, {columns.actions, 72}};
  for (const auto& [cell, width] : fixed) EXPECT_EQ(cell.width(), width);
  // QRect::right() is left + width - 1, hence the extra 1 here and in the gap check below.
  EXPECT_EQ(columns.actions.right(), 800 - 16 - 1);
  EXPECT_EQ(columns.name.left(), 16);
  const std::vector<QRect> order = {columns.name, columns.kind,  columns.duration,
                                    columns.size, columns.added, columns.actions};
  for (size_t index = 1; index < order.size(); ++index) {
    EXPECT_EQ(order[index].left() - order[index - 1].right() - 1, 12) << index;
  }
}

}  // namespace
}  // namespace vorn
