/*
 * Joins the words of all lines into one run and cuts it anew at sentence ends and at the word
 * limit.
 */
#include "editor/CaptionLineRegrouping.h"

#include <QUuid>

#include <algorithm>

namespace vorn {

namespace {

bool endsSentence(const QString& word) {
  const QString trimmed = word.trimmed();
  if (trimmed.isEmpty()) return false;
  const QChar last = trimmed.back();
  // Only the last character counts, so a full stop followed by a closing quote does not end a
  // sentence.
  return last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?') || last == QChar(0x2026);
}

}  // namespace

CaptionTranscript resplittingCaptionLines(const CaptionTranscript& transcript, int maxWordsPerLine) {
  const int limit = std::max(maxWordsPerLine, 1);
  using LineList = decltype(transcript.lines);
  using WordList = decltype(transcript.lines.front().words);

  LineList lines;
  WordList current;
  auto closeLine = [&] {
    if (current.empty()) return;
    CaptionLine line;
    line.words = std::move(current);
    lines.push_back(std::move(line));
    current = WordList();
  };
  for (const CaptionLine& line : transcript.lines) {
    for (const CaptionWord& word : line.words) {
      current.push_back(word);
      // With a limit of 3, "One two. Three four five six" becomes "One two.", "Three four five"
      // and "six".
      if (static_cast<int>(current.size()) >= limit || endsSentence(word.text)) closeLine();
    }
  }
  closeLine();

  const bool sameCount = lines.size() == transcript.lines.size();
  for (std::size_t i = 0; i < static_cast<std::size_t>(lines.size()); ++i) {
    // Ids are matched by position, so when the line count changes every line gets a new one.
    const bool unchanged = sameCount && lines[i].words == transcript.lines[i].words;
    lines[i].id = unchanged ? transcript.lines[i].id : QUuid::createUuid();
  }

  CaptionTranscript result = transcript;
  result.lines = std::move(lines);
  return result;
}

}  // namespace vorn
