/*
 * Checks the scanner's four searches, for headings, bullet items, blank lines and rules, and
 * emphasis, each with a table of source texts and the exact runs expected. A range is a location
 * and a length in QString characters, counted from the start of the whole text and not of its
 * line. The PrintTo overloads make a failed comparison readable.
 */
#include "design/markdown/MarkdownSourceScanner.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vorn::VornFoundation {

// GoogleTest finds these overloads through the namespace of the run types, so they have to stay
// outside the unnamed namespace below.
void PrintTo(const MarkdownRange& range, std::ostream* out) {
  *out << "(" << range.location << ", " << range.length << ")";
}
// Prints the fields in the order the table rows list them, so a failure can be held against its
// row.
void PrintTo(const MarkdownHeadingRun& run, std::ostream* out) {
  *out << "heading " << run.level << " line ";
  PrintTo(run.lineRange, out);
  *out << " marker ";
  PrintTo(run.markerRange, out);
  *out << " content ";
  PrintTo(run.contentRange, out);
}
void PrintTo(const MarkdownListItemRun& run, std::ostream* out) {
  *out << "item line ";
  PrintTo(run.lineRange, out);
  *out << " marker ";
  PrintTo(run.markerRange, out);
}
void PrintTo(const MarkdownStructuralLineRun& run, std::ostream* out) {
  *out << (run.kind == MarkdownStructuralLineRun::Kind::blank ? "blank " : "rule ");
  PrintTo(run.lineRange, out);
}
// The three ranges follow in source order without labels: **bold** prints as "bold (0, 2)(2, 4)(6,
// 2)".
void PrintTo(const MarkdownEmphasisRun& run, std::ostream* out) {
  *out << (run.kind == MarkdownEmphasisRun::Kind::bold ? "bold " : "italic ");
  PrintTo(run.openingMarkerRange, out);
  PrintTo(run.contentRange, out);
  PrintTo(run.closingMarkerRange, out);
}

namespace {

using Blank = MarkdownStructuralLineRun;
constexpr auto kBlank = MarkdownStructuralLineRun::Kind::blank;
constexpr auto kRule = MarkdownStructuralLineRun::Kind::thematicBreak;
constexpr auto kBold = MarkdownEmphasisRun::Kind::bold;
constexpr auto kItalic = MarkdownEmphasisRun::Kind::italic;

// The marker takes in the space after the hashes, and the line range leaves out the terminator. In
// the CRLF row the first line has 6 characters and its terminator 2, so the second heading starts
// at 8. A heading may be empty, as "### " shows, but the space is required.
TEST(MarkdownSourceScannerTest, FindsHeadingsOfLevelsOneToThreeAtTheStartOfALine) {
  const struct {
    QString text;
    QList<MarkdownHeadingRun> runs;
  } cases[] = {
      {QStringLiteral("# Title"), {{1, {0, 7}, {0, 2}, {2, 5}}}},
      {QStringLiteral("### "), {{3, {0, 4}, {0, 4}, {4, 0}}}},
      {QStringLiteral("## Two\r\n# One"), {{2, {0, 6}, {0, 3}, {3, 3}}, {1, {8, 5}, {8, 2}, {10, 3}}}},
      {QStringLiteral("#### Four"), {}},
      {QStringLiteral("#Title"), {}},
      {QStringLiteral(" # Indented"), {}},
      {QStringLiteral("#"), {}},
      // A hash carrying a combining mark is another character.
      {QStringLiteral("#\u0301 Title"), {}},
      {QStringLiteral("# \u0301Title"), {}},
      {QString(), {}},
  };
  // Whole lists are compared, so an extra, missing or reordered run fails the row too.
  for (const auto& c : cases) EXPECT_EQ(MarkdownSourceScanner::headingRuns(c.text), c.runs) << c.text.toStdString();
}

// The line range includes the indentation, while the marker starts at the bullet and runs through
// all the white space after it. In "-  \t item" that is the dash and four more characters, so the
// marker is 5 long.
TEST(MarkdownSourceScannerTest, FindsBulletListItems) {
  const struct {
    QString text;
    QList<MarkdownListItemRun> runs;
  } cases[] = {
      {QStringLiteral("- item"), {{{0, 6}, {0, 2}}}},
      {QStringLiteral("* item"), {{{0, 6}, {0, 2}}}},
      {QStringLiteral("+ item"), {{{0, 6}, {0, 2}}}},
      {QStringLiteral("  -\titem"), {{{0, 8}, {2, 2}}}},
      {QStringLiteral("-  \t item"), {{{0, 9}, {0, 5}}}},
      {QStringLiteral("- "), {{{0, 2}, {0, 2}}}},
      {QStringLiteral("1. item"), {}},
      {QStringLiteral("-item"), {}},
      {QStringLiteral("   "), {}},
      {QStringLiteral("a\n- b"), {{{2, 3}, {2, 2}}}},
      {QStringLiteral("-\u0301 item"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownSourceScanner::listItemRuns(c.text), c.runs) << c.text.toStdString();
}

// A blank line of three spaces is 4 long because its newline counts, while "***" before a newline
// stays 3. Spaces around a rule belong to its range. A text that ends in a newline has no further
// blank line after it.
TEST(MarkdownSourceScannerTest, FindsBlankLinesWithTheirTerminatorAndRulesWithout) {
  const struct {
    QString text;
    QList<MarkdownStructuralLineRun> runs;
  } cases[] = {
      {QStringLiteral("a\n\nb"), {{kBlank, {2, 1}}}},
      {QStringLiteral("a\n   \nb"), {{kBlank, {2, 4}}}},
      {QStringLiteral("a\r\n\r\nb"), {{kBlank, {3, 2}}}},
      {QStringLiteral("\n"), {{kBlank, {0, 1}}}},
      {QStringLiteral("a\n"), {}},
      {QStringLiteral("---"), {{kRule, {0, 3}}}},
      {QStringLiteral("***\nx"), {{kRule, {0, 3}}}},
      {QStringLiteral("___"), {{kRule, {0, 3}}}},
      {QStringLiteral("  -----  "), {{kRule, {0, 9}}}},
      {QStringLiteral("- - -"), {}},
      {QStringLiteral("--"), {}},
      {QStringLiteral("-*-"), {}},
      {QStringLiteral("--\u0301-"), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkdownSourceScanner::structuralLineRuns(c.text), c.runs) << c.text.toStdString();
  }
}

// An asterisk that belongs to a rule or a bullet does not open emphasis. Two newlines in direct
// succession end the search for a closing marker, but a line holding a space does not, nor does a
// doubled CRLF. Runs do not nest: "**a*b**" is one bold run, and in "*a**b*" the double asterisk
// closes one italic run and opens the next. In the last row the lone asterisk at 2 pairs with the
// one at 6, which leaves the final one without a partner.
TEST(MarkdownSourceScannerTest, FindsAsteriskEmphasisWithinAParagraph) {
  const struct {
    QString text;
    QList<MarkdownEmphasisRun> runs;
  } cases[] = {
      {QStringLiteral("**bold**"), {{kBold, {0, 2}, {2, 4}, {6, 2}}}},
      {QStringLiteral("*a*"), {{kItalic, {0, 1}, {1, 1}, {2, 1}}}},
      {QStringLiteral("****"), {}},
      {QStringLiteral("*a"), {}},
      {QStringLiteral("***"), {}},
      {QStringLiteral("***\n*x*"), {{kItalic, {4, 1}, {5, 1}, {6, 1}}}},
      {QStringLiteral("* item *x*"), {{kItalic, {7, 1}, {8, 1}, {9, 1}}}},
      {QStringLiteral("*one\ntwo*"), {{kItalic, {0, 1}, {1, 7}, {8, 1}}}},
      {QStringLiteral("*one\n\ntwo*"), {}},
      {QStringLiteral("*one\n \ntwo*"), {{kItalic, {0, 1}, {1, 9}, {10, 1}}}},
      {QStringLiteral("*one\r\n\r\ntwo*"), {{kItalic, {0, 1}, {1, 10}, {11, 1}}}},
      {QStringLiteral("**a*b**"), {{kBold, {0, 2}, {2, 3}, {5, 2}}}},
      {QStringLiteral("*a**b*"), {{kItalic, {0, 1}, {1, 1}, {2, 1}}, {kItalic, {3, 1}, {4, 1}, {5, 1}}}},
      {QStringLiteral("**bold***"), {{kBold, {0, 2}, {2, 4}, {6, 2}}}},
      {QStringLiteral("*a\n"), {}},
      {QStringLiteral("x * y *z*"), {{kItalic, {2, 1}, {3, 3}, {6, 1}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownSourceScanner::emphasisRuns(c.text), c.runs) << c.text.toStdString();
}

}  // namespace
}  // namespace vorn::VornFoundation
