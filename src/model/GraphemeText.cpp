/*
 * Splits or counts text by the grapheme boundaries that Qt's finder reports, so both functions
 * agree on what one character is.
 */
#include "model/GraphemeText.h"

#include <QTextBoundaryFinder>

namespace vorn {

QStringList graphemeClusters(const QString& text) {
  QStringList clusters;
  if (text.isEmpty()) return clusters;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  // The finder starts at 0 and returns -1 past the end. For "e", a combining acute and "x", the
  // boundaries are 2 and 3, giving two clusters.
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    if (end > start) clusters.append(text.mid(start, end - start));
    start = end;
  }
  return clusters;
}

qsizetype userPerceivedCharacterCount(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

}  // namespace vorn
