#pragma once

#include <QString>

namespace vorn::test {

// Card texts of the lengths a person or an agent can really paste: the tests of what a long text costs (the card's
// face, the inspector's editor, selecting one card after another) use the same ones.
namespace LongCardTexts {

// A megabyte of words in one paragraph.
inline QString megabyteOfWords() {
  QString words;
  words.reserve(1 << 20);
  while (words.size() < (1 << 20)) words += QStringLiteral("words of a long card ");
  return words;
}

// A megabyte of words in paragraphs of a few lines each, one to a line.
inline QString megabyteInParagraphs() {
  QString paragraphs;
  paragraphs.reserve(1 << 20);
  while (paragraphs.size() < (1 << 20)) {
    paragraphs += QStringLiteral("words of a long card ").repeated(12) + QLatin1Char('\n');
  }
  return paragraphs;
}

// A run without a space long enough that laying it out at word boundaries takes minutes.
inline QString longUnbrokenRun() { return QString(600000, QLatin1Char('a')); }

}  // namespace LongCardTexts

}  // namespace vorn::test
