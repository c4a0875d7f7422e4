#pragma once

#include <QList>
#include <QString>

namespace vorn::VornFoundation {

// A span of a text in UTF-16 code units.
struct MarkdownRange {
  int location = 0;
  int length = 0;

  int end() const { return location + length; }
  friend bool operator==(const MarkdownRange&, const MarkdownRange&) = default;
};

struct MarkdownHeadingRun {
  int level = 1;              // 1 to 3
  MarkdownRange lineRange;    // the line without its terminator
  MarkdownRange markerRange;  // the hashes and the one space after them
  MarkdownRange contentRange;

  friend bool operator==(const MarkdownHeadingRun&, const MarkdownHeadingRun&) = default;
};

struct MarkdownListItemRun {
  MarkdownRange lineRange;    // the line without its terminator
  MarkdownRange markerRange;  // the bullet and every space and tab directly after it

  friend bool operator==(const MarkdownListItemRun&, const MarkdownListItemRun&) = default;
};

struct MarkdownStructuralLineRun {
  enum class Kind { blank, thematicBreak };
  Kind kind = Kind::blank;
  // A blank line with its terminator (so the terminator takes the blank look); a rule without it.
  MarkdownRange lineRange;

  friend bool operator==(const MarkdownStructuralLineRun&, const MarkdownStructuralLineRun&) = default;
};

struct MarkdownEmphasisRun {
  enum class Kind { bold, italic };
  Kind kind = Kind::italic;
  MarkdownRange openingMarkerRange;
  MarkdownRange contentRange;  // never empty
  MarkdownRange closingMarkerRange;

  friend bool operator==(const MarkdownEmphasisRun&, const MarkdownEmphasisRun&) = default;
};

// Finds the few Markdown constructs the live-styled editor shows, straight in the source: headings of levels 1 to 3,
// bullet list items, blank lines, thematic breaks and asterisk emphasis. Its rules are narrower than CommonMark on
// purpose (no setext headings, code, links or underscores): it only decides what to restyle, never what the text
// means. Positions are UTF-16 offsets into the whole text; the line rules compare whole characters, so a hash or a
// bullet carrying a combining mark is not a marker. Pure functions; runs come back in text order.
class MarkdownSourceScanner {
 public:
  static QList<MarkdownHeadingRun> headingRuns(const QString& text);
  static QList<MarkdownListItemRun> listItemRuns(const QString& text);
  static QList<MarkdownStructuralLineRun> structuralLineRuns(const QString& text);
  // Asterisks that are list bullets or part of a rule are never emphasis markers.
  static QList<MarkdownEmphasisRun> emphasisRuns(const QString& text);
};

}  // namespace vorn::VornFoundation
