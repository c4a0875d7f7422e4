/*
 * Names a clip after one line of its text, skipping leading newlines, trimming the line and
 * shortening it if needed.
 */
#include "editor/TextClipName.h"

#include <QTextBoundaryFinder>

namespace vorn {

namespace {

constexpr qsizetype kMaxNameCharacters = 28;

}  // namespace

QString textClipName(const QString& text) {
  qsizetype begin = 0;
  while (begin < text.size() && text[begin] == QLatin1Char('\n')) ++begin;
  QString line;
  if (begin == text.size()) {
    line = text;
  } else {
    const qsizetype end = text.indexOf(QLatin1Char('\n'), begin);
    line = text.mid(begin, end < 0 ? -1 : end - begin);
  }
  line = line.trimmed();
  // A line of blanks also ends here, so text starting with such a line is named "Title".
  if (line.isEmpty()) return QStringLiteral("Title");

  // Count grapheme clusters, so emoji and combined accents are one character each.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
  qsizetype characters = 0;
  qsizetype cutAt = -1;
  while (finder.toNextBoundary() >= 0) {
    ++characters;
    // Marks where the 27th character ends, as a QString position that left() can use; 29
    // characters become 27 plus the ellipsis.
    if (characters == kMaxNameCharacters - 1) cutAt = finder.position();
  }
  if (characters <= kMaxNameCharacters) return line;
  return line.left(cutAt) + QChar(0x2026);
}

}  // namespace vorn
