/*
 * Groups timed words into caption lines, finds the line for a time, and rebuilds lines after an
 * edit or a new line limit. Grouping depends on sentence ends and on how far a word's recognised
 * span exceeds its estimated spoken length. Regrouping flattens the lines back into words and runs
 * the same grouping again, then restores the ids of lines that came out the same. Times are taken
 * as they come and are not sorted, so the order of words and lines decides the results.
 */
#include "model/CaptionTranscript.h"

#include "model/GraphemeText.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace vorn {

CaptionWord CaptionWord::fromJson(const JsonObjectReader& r) {
  return CaptionWord{r.get<QString>("text"), r.get<double>("start"), r.get<double>("end"), r.get<bool>("isEmphasized")};
}

void CaptionWord::toJson(JsonObjectWriter& w) const {
  w.put("text", text);
  w.put("start", start);
  w.put("end", end);
  w.put("isEmphasized", isEmphasized);
}

namespace {

// Only the very last character counts, so a word ending in a full stop and then a closing quote
// does not end a sentence.
bool endsSentence(const QString& text) {
  if (text.isEmpty()) return false;
  const QChar last = text.back();
  return last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?');
}

QStringList whitespaceSeparatedWords(const QString& text) {
  QStringList words;
  qsizetype begin = -1;
  // The index runs one past the last character, and that extra step counts as a space, so a word
  // at the end of the text is closed too. Runs of spaces produce no empty words.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool space = i == text.size() || text.at(i).isSpace();
    if (space && begin >= 0) {
      words.append(text.mid(begin, i - begin));
      begin = -1;
    } else if (!space && begin < 0) {
      begin = i;
    }
  }
  return words;
}

}  // namespace

// A five-character word gets 0.06 * 5 + 0.1 = 0.4 s.
double CaptionWord::naturalLength() const { return 0.06 * double(userPerceivedCharacterCount(text)) + 0.1; }

bool CaptionWord::holdsPause(double excess) const { return end - start > naturalLength() + excess; }

void CaptionWord::hash(Hasher& h) const {
  h.addString(text);
  h.addDouble(start);
  h.addDouble(end);
  h.addBool(isEmphasized);
}

QString CaptionLine::text() const {
  QStringList parts;
  parts.reserve(words.size());
  for (const CaptionWord& word : words) parts.append(word.text);
  return parts.join(QLatin1Char(' '));
}

QList<CaptionLine> CaptionLine::lines(const QList<CaptionWord>& words, int maxWordsPerLine) {
  QList<CaptionLine> result;
  CaptionLine current;
  // Does nothing for an empty line, so the final call is harmless when there were no words. The
  // exchange leaves a fresh line behind for the next word.
  auto close = [&] {
    if (current.words.isEmpty()) return;
    current.id = QUuid::createUuid();
    result.append(std::exchange(current, CaptionLine{}));
  };
  for (const CaptionWord& word : words) {
    if (!current.words.isEmpty()) {
      // With a limit of 0 or less this is true as soon as the line has one word.
      const bool full = current.words.size() >= qsizetype(maxWordsPerLine);
      const bool afterSentence = endsSentence(current.words.last().text);
      // For a word of natural length 0.4 s, a span of 1.5 s is above 1.15 s but not above 1.9 s:
      // it starts a new line after two words, yet joins a line of one.
      const bool pauseBefore = word.holdsPause(0.75) && (current.words.size() != 1 || word.holdsPause(1.5));
      if (full || afterSentence || pauseBefore) close();
    }
    current.words.append(word);
  }
  close();
  return result;
}

CaptionLine CaptionLine::replacingText(const QString& newText) const {
  const QStringList pieces = whitespaceSeparatedWords(newText);
  CaptionLine result{id, {}};
  // Blank text leaves a line with no words, and with them its time span is gone.
  if (pieces.isEmpty()) return result;
  const double start = words.isEmpty() ? 0.0 : words.first().start;
  // The floor keeps the step positive when the old span is zero or runs backwards.
  const double length = words.isEmpty() ? 0.001 : std::max(words.last().end - start, 0.001);
  // Three words over a span from 2 s to 5 s get a step of 1 s, and so 2 to 3, 3 to 4 and 4 to 5.
  const double step = length / double(pieces.size());
  result.words.reserve(pieces.size());
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    // Words are compared by position, so inserting one at the front usually drops the emphasis of
    // those after it.
    const bool emphasized = i < words.size() && words.at(i).text == pieces.at(i) && words.at(i).isEmphasized;
    result.words.append(CaptionWord{pieces.at(i), start + step * double(i), start + step * double(i + 1), emphasized});
  }
  return result;
}

CaptionLine CaptionLine::fromJson(const JsonObjectReader& r) {
  return CaptionLine{r.get<QUuid>("id"), r.getList<CaptionWord>("words")};
}

void CaptionLine::toJson(JsonObjectWriter& w) const {
  w.put("id", id);
  w.put("words", words);
}

void CaptionLine::hash(Hasher& h) const {
  h.addUuid(id);
  h.addCount(words.size());
  for (const CaptionWord& word : words) word.hash(h);
}

QString CaptionTranscript::text() const {
  QStringList parts;
  parts.reserve(lines.size());
  for (const CaptionLine& line : lines) parts.append(line.text());
  return parts.join(QLatin1Char(' '));
}

std::optional<CaptionLine> CaptionTranscript::line(double time) const {
  for (const CaptionLine& candidate : lines) {
    // first() and last() need a word to be there.
    if (candidate.words.isEmpty()) continue;
    // Comparisons with NaN are false, so a NaN time matches no line.
    if (candidate.words.first().start <= time && time < candidate.words.last().end) return candidate;
  }
  return std::nullopt;
}

CaptionTranscript CaptionTranscript::regrouped(int maxWordsPerLine) const {
  QList<CaptionWord> allWords;
  for (const CaptionLine& old : lines) allWords.append(old.words);
  // The old line breaks play no part from here on, and lines without words disappear.
  QList<CaptionLine> regroupedLines = CaptionLine::lines(allWords, maxWordsPerLine);
  // Lines are paired by index, which only makes sense while the count matches. One line more or
  // less, including a dropped empty line, gives every line a new id.
  if (regroupedLines.size() == lines.size()) {
    for (qsizetype i = 0; i < regroupedLines.size(); ++i)
      if (regroupedLines[i].words == lines[i].words) regroupedLines[i].id = lines[i].id;
  }
  return CaptionTranscript{locale, std::move(regroupedLines), sourceClipIDs};
}

CaptionTranscript CaptionTranscript::fromJson(const JsonObjectReader& r) {
  return CaptionTranscript{r.get<QString>("locale"), r.getList<CaptionLine>("lines"),
                           r.getList<QUuid>("sourceClipIDs")};
}

void CaptionTranscript::toJson(JsonObjectWriter& w) const {
  w.put("locale", locale);
  w.put("lines", lines);
  w.put("sourceClipIDs", sourceClipIDs);
}

void CaptionTranscript::hash(Hasher& h) const {
  h.addString(locale);
  // The count goes in before the items, so that the end of one list and the start of the next stay
  // distinct in the hash.
  h.addCount(lines.size());
  for (const CaptionLine& line : lines) line.hash(h);
  h.addCount(sourceClipIDs.size());
  for (const QUuid& id : sourceClipIDs) h.addUuid(id);
}

std::size_t qHash(const CaptionWord& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CaptionLine& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CaptionTranscript& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
