/*
 * Finds headings, bullet items, blank lines, thematic breaks and star emphasis in Markdown source
 * and reports them as ranges of UTF-16 units counted from the start of the text. The first four
 * come from forEachSourceLine(), which cuts the text into lines; each matcher works with offsets
 * inside its line and adds the line's start. Emphasis may cross lines, so emphasisRuns() walks the
 * whole text, after running the list and structural scans to learn which stars are not emphasis
 * markers.
 */
#include "design/markdown/MarkdownSourceScanner.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <optional>
#include <vector>

namespace vorn::VornFoundation {

namespace {

struct MarkdownSourceLine {
  int start = 0;
  int contentEnd = 0;    // first unit of the terminator, or the end of the text
  int enclosingEnd = 0;  // just past the terminator

  MarkdownRange contentRange() const { return {start, contentEnd - start}; }
  MarkdownRange enclosingRange() const { return {start, enclosingEnd - start}; }
};

bool isLineTerminator(char16_t unit) {
  return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

// Lines as the platform enumerates them: LF, CR, CR LF, NEL, LS and PS end a line, and a terminator at the very end
// opens no further empty line.
template <typename Visit>
void forEachSourceLine(const QString& text, Visit&& visit) {
  const int length = static_cast<int>(text.size());
  const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
  int start = 0;
  while (start < length) {
    // For "a\r\nb" the first line has start 0, contentEnd 1 and enclosingEnd 3, and the second
    // starts at 3. The next start always lies beyond the current one, so the loop ends; empty text
    // visits nothing.
    int end = start;
    while (end < length && !isLineTerminator(units[end])) ++end;
    int next = end;
    if (next < length) {
      next += (units[next] == u'\r' && next + 1 < length && units[next + 1] == u'\n') ? 2 : 1;
    }
    visit(MarkdownSourceLine{start, end, next});
    start = next;
  }
}

// Answers whether the single code unit at an offset of a line is a whole character (no combining mark, joiner or
// variation selector follows it). Plain ASCII after it settles it without the Unicode tables.
class MarkdownLineCharacters {
 public:
  explicit MarkdownLineCharacters(QStringView line) : m_line(line) {}

  bool isWholeCharacter(int offset) {
    const int next = offset + 1;
    if (next >= m_line.size()) return true;
    if (m_line[next].unicode() < 0x80) return true;
    // Built at most once per line, at the first offset followed by a non-ASCII unit. It reads the
    // line's own units, so the text must outlive this object.
    if (!m_finder) m_finder.emplace(QTextBoundaryFinder::Grapheme, m_line.data(), static_cast<int>(m_line.size()));
    m_finder->setPosition(next);
    return m_finder->isAtBoundary();
  }
  bool isUnitCharacter(int offset, char16_t unit) {
    return offset < m_line.size() && m_line[offset].unicode() == unit && isWholeCharacter(offset);
  }

 private:
  QStringView m_line;
  std::optional<QTextBoundaryFinder> m_finder;
};

// Narrower than isTrimmedWhitespace(): a no-break space can make up a blank line but neither
// indents a bullet nor separates it from its text.
bool isIndentUnit(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// The whitespace trimmed from a line: tab and the space separators.
bool isTrimmedWhitespace(QChar unit) { return unit == u'\t' || unit.category() == QChar::Separator_Space; }

std::optional<MarkdownListItemRun> listItemRunOnLine(QStringView line, const MarkdownSourceLine& bounds) {
  MarkdownLineCharacters characters(line);
  int indent = 0;
  while (indent < line.size() && isIndentUnit(line[indent].unicode()) && characters.isWholeCharacter(indent)) ++indent;
  if (indent >= line.size()) return std::nullopt;
  const char16_t bullet = line[indent].unicode();
  if ((bullet != u'-' && bullet != u'*' && bullet != u'+') || !characters.isWholeCharacter(indent)) return std::nullopt;
  int gap = 0;
  while (indent + 1 + gap < line.size() && isIndentUnit(line[indent + 1 + gap].unicode()) &&
         characters.isWholeCharacter(indent + 1 + gap)) {
    ++gap;
  }
  if (gap == 0) return std::nullopt;
  // The marker covers the bullet and the whole gap after it, not the indent: "  - a" starting at
  // 10 gives the marker range {12, 2}. A bullet with nothing after it has no gap and is no item,
  // while "- " is an item with empty text.
  return MarkdownListItemRun{bounds.contentRange(), {bounds.start + indent, gap + 1}};
}

std::optional<MarkdownStructuralLineRun> structuralLineRun(QStringView line, const MarkdownSourceLine& bounds) {
  int first = 0;
  int last = static_cast<int>(line.size());
  while (first < last && isTrimmedWhitespace(line[first])) ++first;
  while (last > first && isTrimmedWhitespace(line[last - 1])) --last;
  // A blank line takes its terminator into the range, so even an empty line yields a range that is
  // not empty; a thematic break below leaves its terminator out.
  if (first == last) return MarkdownStructuralLineRun{MarkdownStructuralLineRun::Kind::blank, bounds.enclosingRange()};
  if (last - first < 3) return std::nullopt;
  const char16_t mark = line[first].unicode();
  if (mark != u'*' && mark != u'-' && mark != u'_') return std::nullopt;
  // Any other unit (a different mark, a space, a combining mark) makes some character differ from the first.
  for (int i = first + 1; i < last; ++i) {
    if (line[i].unicode() != mark) return std::nullopt;
  }
  return MarkdownStructuralLineRun{MarkdownStructuralLineRun::Kind::thematicBreak, bounds.contentRange()};
}

}  // namespace

QList<MarkdownHeadingRun> MarkdownSourceScanner::headingRuns(const QString& text) {
  QList<MarkdownHeadingRun> runs;
  forEachSourceLine(text, [&](const MarkdownSourceLine& bounds) {
    const QStringView line = QStringView(text).mid(bounds.start, bounds.contentEnd - bounds.start);
    MarkdownLineCharacters characters(line);
    // The space must follow the hashes directly, so at most one level fits a line and four hashes
    // fit none. "## Title" at 0 fails level 3 on its third unit, then gives level 2 with line {0,
    // 8}, marker {0, 3} and content {3, 5}.
    for (int level = 3; level >= 1; --level) {
      bool matches = line.size() >= level + 1;
      for (int i = 0; matches && i < level; ++i) matches = characters.isUnitCharacter(i, u'#');
      if (!matches || !characters.isUnitCharacter(level, u' ')) continue;
      const int lineLength = static_cast<int>(line.size());
      runs.append(MarkdownHeadingRun{level,
                                     bounds.contentRange(),
                                     {bounds.start, level + 1},
                                     {bounds.start + level + 1, std::max(lineLength - level - 1, 0)}});
      // Leaves the visitor for this line only; the scan goes on with the next one.
      return;
    }
  });
  return runs;
}

QList<MarkdownListItemRun> MarkdownSourceScanner::listItemRuns(const QString& text) {
  QList<MarkdownListItemRun> runs;
  forEachSourceLine(text, [&](const MarkdownSourceLine& bounds) {
    if (auto run = listItemRunOnLine(QStringView(text).mid(bounds.start, bounds.contentEnd - bounds.start), bounds)) {
      runs.append(*run);
    }
  });
  return runs;
}

QList<MarkdownStructuralLineRun> MarkdownSourceScanner::structuralLineRuns(const QString& text) {
  QList<MarkdownStructuralLineRun> runs;
  forEachSourceLine(text, [&](const MarkdownSourceLine& bounds) {
    if (auto run = structuralLineRun(QStringView(text).mid(bounds.start, bounds.contentEnd - bounds.start), bounds)) {
      runs.append(*run);
    }
  });
  return runs;
}

QList<MarkdownEmphasisRun> MarkdownSourceScanner::emphasisRuns(const QString& text) {
  QList<MarkdownEmphasisRun> runs;
  const int length = static_cast<int>(text.size());
  if (length < 3) return runs;

  // Stars that are bullets or belong to a thematic break must neither open nor close emphasis.
  // Without this, the bullet of "* a *b*" would pair with the star before the b.
  std::vector<bool> excluded(static_cast<size_t>(length), false);
  for (const MarkdownListItemRun& item : listItemRuns(text))
    excluded[static_cast<size_t>(item.markerRange.location)] = true;
  for (const MarkdownStructuralLineRun& line : structuralLineRuns(text)) {
    if (line.kind != MarkdownStructuralLineRun::Kind::thematicBreak) continue;
    for (int i = line.lineRange.location; i < line.lineRange.end(); ++i) excluded[static_cast<size_t>(i)] = true;
  }

  const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
  auto isMarker = [&](int i) { return units[i] == u'*' && !excluded[static_cast<size_t>(i)]; };

  int i = 0;
  while (i < length) {
    if (!isMarker(i)) {
      ++i;
      continue;
    }
    const int n = (i + 1 < length && units[i + 1] == u'*') ? 2 : 1;
    const int c = i + n;
    if (c >= length) break;

    bool lastWasNotLineFeed = true;
    bool closed = false;
    int j = c;
    while (j < length) {
      const char16_t unit = units[j];
      if (unit == u'*') {
        if (excluded[static_cast<size_t>(j)]) {
          ++j;
          lastWasNotLineFeed = true;
          continue;
        }
        int r = 0;
        while (j + r < length && units[j + r] == u'*') ++r;
        // Content must not be empty, and the closing run needs at least as many stars as the
        // opener, of which only the first n are used. In "**a*b**" the single star at 3 is too
        // short and stays in the content, giving bold with content {2, 3} and closing marker {5,
        // 2}.
        if (j > c && r >= n) {
          runs.append(MarkdownEmphasisRun{n == 2 ? MarkdownEmphasisRun::Kind::bold : MarkdownEmphasisRun::Kind::italic,
                                          {i, n},
                                          {c, j - c},
                                          {j, n}});
          // The scan resumes behind the closing marker, so runs come out in text order, never
          // overlap, and emphasis nested in the content is not reported.
          i = j + n;
          closed = true;
          break;
        }
        j += std::max(r, 1);
        lastWasNotLineFeed = true;
      } else if (unit == u'\n') {
        // A second line feed in a row ends the paragraph, and with it the search.
        if (!lastWasNotLineFeed || j + 1 >= length) break;
        // One line feed is allowed inside emphasis: "*a\nb*" is one italic run with content {1,
        // 3}.
        lastWasNotLineFeed = false;
        ++j;
      } else {
        ++j;
        lastWasNotLineFeed = true;
      }
    }
    // Without a closer only the opening marker is given up, and the units after it are scanned
    // again as possible openers. In "**a *b*" the double star finds no partner, yet the italic run
    // at 4 is still found.
    if (!closed) i = c;
  }
  return runs;
}

}  // namespace vorn::VornFoundation
