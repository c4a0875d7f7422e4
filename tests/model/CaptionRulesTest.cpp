/*
 * Checks how timed caption words are cut into lines, regrouped and retimed after an edit. The
 * larger tests walk a table of cases: makeWords turns short literals into caption words, the model
 * call runs on them, and lineSizes boils the result down to word counts. Line ids are followed as
 * closely as the words, because some edits must keep them and others must replace them.
 */
#include "model/CaptionTranscript.h"

#include <gtest/gtest.h>

#include <QSet>

#include <vector>

namespace vorn {
namespace {

struct WordTiming {
  const char* text;
  double start;
  double end;
  bool emphasized = false;
};

QList<CaptionWord> makeWords(const std::vector<WordTiming>& entries) {
  QList<CaptionWord> words;
  for (const WordTiming& entry : entries)
    words.append(CaptionWord{QString::fromUtf8(entry.text), entry.start, entry.end, entry.emphasized});
  return words;
}

QList<qsizetype> lineSizes(const QList<CaptionLine>& lines) {
  QList<qsizetype> sizes;
  for (const CaptionLine& line : lines) sizes.append(line.words.size());
  return sizes;
}

// The expected values follow 0.1 s plus 0.06 s per character a reader sees: "hi" gives 0.1 + 2 *
// 0.06 = 0.22. "cafe" with a combining accent is five code points but four characters, hence 0.34.
TEST(CaptionRules, NaturalLengthCountsUserPerceivedCharacters) {
  struct Case {
    const char* name;
    QString text;
    double natural;
  };
  const Case cases[] = {
      {"empty", QString(), 0.1},
      {"two letters", QStringLiteral("hi"), 0.22},
      {"decomposed e acute", QStringLiteral("e\u0301"), 0.16},
      {"word with decomposed accent", QStringLiteral("cafe\u0301"), 0.34},
      {"emoji outside the basic plane", QString::fromUtf8("\xF0\x9F\x98\x80"), 0.16},
      {"emoji with skin tone", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 0.16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR((CaptionWord{c.text, 0, 1, false}.naturalLength()), c.natural, 1e-9);
  }
}

// A pause shows as a word that outlasts its natural length, and the break goes before that word.
// An excess of 1.2 s breaks after two words but not after one; 1.6 s breaks after one as well. The
// first word has no line before it to close, so its excess of 2.78 s changes nothing. A limit of
// zero or less acts like one.
TEST(CaptionRules, LinesCloseAtTheLimitAfterSentencesAndAtPauses) {
  // "ab" has a natural length of 0.22 s, so a 1.42 s span is 1.2 s over it and a 1.82 s span 1.6 s.
  struct Case {
    const char* name;
    std::vector<WordTiming> words;
    int maxWords;
    QList<qsizetype> sizes;
  };
  const Case cases[] = {
      {"no words", {}, 4, {}},
      {"five short words", {{"a", 0, .2}, {"b", .2, .4}, {"c", .4, .6}, {"d", .6, .8}, {"e", .8, 1}}, 4, {4, 1}},
      {"ten short words",
       {{"a", 0, .2},
        {"b", .2, .4},
        {"c", .4, .6},
        {"d", .6, .8},
        {"e", .8, 1},
        {"f", 1, 1.2},
        {"g", 1.2, 1.4},
        {"h", 1.4, 1.6},
        {"i", 1.6, 1.8},
        {"j", 1.8, 2}},
       4,
       {4, 4, 2}},
      {"full stop", {{"a", 0, .2}, {"end.", .2, .4}, {"c", .4, .6}}, 4, {2, 1}},
      {"question mark", {{"why?", 0, .2}, {"b", .2, .4}}, 4, {1, 1}},
      {"exclamation mark", {{"a", 0, .2}, {"yes!", .2, .4}, {"c", .4, .6}}, 4, {2, 1}},
      {"ellipsis is no sentence end", {{"so\u2026", 0, .2}, {"b", .2, .4}}, 4, {2}},
      {"space after the stop keeps the line", {{"a. ", 0, .2}, {"b", .2, .4}}, 4, {2}},
      {"small pause after two words", {{"a", 0, .2}, {"b", .2, .4}, {"ab", .4, 1.82}}, 4, {2, 1}},
      {"small pause after one word joins", {{"a", 0, .2}, {"ab", .2, 1.62}, {"c", 1.62, 1.8}}, 4, {3}},
      {"large pause after one word", {{"a", 0, .2}, {"ab", .2, 2.02}}, 4, {1, 1}},
      {"pause of the first word", {{"ab", 0, 3}, {"b", 3, 3.2}}, 4, {2}},
      {"limit zero", {{"a", 0, .2}, {"b", .2, .4}, {"c", .4, .6}}, 0, {1, 1, 1}},
      {"negative limit", {{"a", 0, .2}, {"b", .2, .4}}, -3, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<CaptionWord> words = makeWords(c.words);
    const QList<CaptionLine> lines = CaptionLine::lines(words, c.maxWords);
    EXPECT_EQ(lineSizes(lines), c.sizes);
    // Joining the lines again must give back the input, which catches a word lost, doubled or
    // moved even when the sizes match.
    QList<CaptionWord> flattened;
    QSet<QUuid> ids;
    for (const CaptionLine& line : lines) {
      flattened.append(line.words);
      EXPECT_FALSE(line.id.isNull());
      ids.insert(line.id);
    }
    EXPECT_EQ(flattened, words);
    // A set drops duplicates, so the sizes agree only if no two lines share an id.
    EXPECT_EQ(ids.size(), lines.size());
  }
}

TEST(CaptionRules, LinesCopyWordsWithoutTrimming) {
  const QList<CaptionWord> words = makeWords({{" padded ", 0, .3, true}, {"", .3, .4}});
  const QList<CaptionLine> lines = CaptionLine::lines(words, 4);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.front().words, words);
}

// Takes the grouping as given instead of calling CaptionLine::lines, so a test can start from
// lines the rules would not make, such as 4, 1 and 1 words.
CaptionTranscript transcriptOf(const QList<QList<CaptionWord>>& groups) {
  CaptionTranscript transcript{QStringLiteral("en-US"), {}, {QUuid::createUuid()}};
  for (const QList<CaptionWord>& group : groups) transcript.lines.append(CaptionLine{QUuid::createUuid(), group});
  return transcript;
}

TEST(CaptionRules, RegroupKeepsIdsOnlyOfUnchangedLinesWhenTheCountHolds) {
  const QList<CaptionWord> words =
      makeWords({{"a", 0, .2}, {"b", .2, .4}, {"c", .4, .6}, {"d", .6, .8}, {"e", .8, 1}, {"f", 1, 1.2}});
  const CaptionTranscript byFour = transcriptOf({words.mid(0, 4), words.mid(4)});

  const CaptionTranscript same = byFour.regrouped(4);
  EXPECT_EQ(same, byFour);

  // Three per line also makes two lines, but neither keeps its words.
  const CaptionTranscript byThree = byFour.regrouped(3);
  ASSERT_EQ(lineSizes(byThree.lines), (QList<qsizetype>{3, 3}));
  EXPECT_NE(byThree.lines[0].id, byFour.lines[0].id);
  EXPECT_NE(byThree.lines[1].id, byFour.lines[1].id);

  // A different count gives new ids even to a line whose words stay the same.
  const CaptionTranscript mixed = transcriptOf({words.mid(0, 4), words.mid(4, 1), words.mid(5)});
  const CaptionTranscript regrouped = mixed.regrouped(4);
  ASSERT_EQ(lineSizes(regrouped.lines), (QList<qsizetype>{4, 2}));
  EXPECT_EQ(regrouped.lines[0].words, mixed.lines[0].words);
  EXPECT_NE(regrouped.lines[0].id, mixed.lines[0].id);
  EXPECT_EQ(regrouped.locale, mixed.locale);
  EXPECT_EQ(regrouped.sourceClipIDs, mixed.sourceClipIDs);
}

// "ab" lasts 2.0 s against a natural 0.22 s, so it opens a new line. Nothing calls for the old
// border between "a" and "b", so it vanishes: a, b, then ab, c.
TEST(CaptionRules, RegroupAlsoBreaksAtPausesAndAcrossOldLines) {
  const QList<CaptionWord> words = makeWords({{"a", 0, .2}, {"b", .2, .4}, {"ab", .4, 2.4}, {"c", 2.4, 2.6}});
  const CaptionTranscript regrouped = transcriptOf({words.mid(0, 1), words.mid(1)}).regrouped(4);
  EXPECT_EQ(lineSizes(regrouped.lines), (QList<qsizetype>{2, 2}));
}

// New words share the time from the first old start to the last old end: 2 s to 5 s over three
// words is 1 s each, and the old gap is ignored. A word stays emphasized only if the old word at
// its index was emphasized and had the same text. A single word over an empty span gets 0.001 s.
TEST(CaptionRules, ReplacingTextRetimesEvenlyOverTheLineSpan) {
  struct Case {
    const char* name;
    std::vector<WordTiming> old;
    QString text;
    std::vector<WordTiming> expected;
  };
  const Case cases[] = {
      {"three words over three seconds",
       {{"one", 2, 2.5, true}, {"two", 4, 5}},
       QStringLiteral("one  new\twords"),
       {{"one", 2, 3, true}, {"new", 3, 4}, {"words", 4, 5}}},
      {"emphasis lost when the first word changes", {{"one", 2, 5, true}}, QStringLiteral("uno"), {{"uno", 2, 5}}},
      {"emphasis by index, not by text",
       {{"a", 0, 1}, {"b", 1, 2, true}},
       QStringLiteral("b a"),
       {{"b", 0, 1}, {"a", 1, 2}}},
      {"line breaks and unicode spaces split",
       {{"x", 0, 2}},
       QStringLiteral("a\nb\u00A0c\u2003d"),
       {{"a", 0, .5}, {"b", .5, 1}, {"c", 1, 1.5}, {"d", 1.5, 2}}},
      {"no old words", {}, QStringLiteral("hello"), {{"hello", 0, .001}}},
      {"zero-length span", {{"x", 3, 3}}, QStringLiteral("a"), {{"a", 3, 3.001}}},
      {"blank text", {{"x", 1, 2}}, QStringLiteral(" \n\t "), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CaptionLine line{QUuid::createUuid(), makeWords(c.old)};
    const CaptionLine replaced = line.replacingText(c.text);
    EXPECT_EQ(replaced.id, line.id);
    const QList<CaptionWord> expected = makeWords(c.expected);
    ASSERT_EQ(replaced.words.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(replaced.words[i].text, expected[i].text);
      EXPECT_NEAR(replaced.words[i].start, expected[i].start, 1e-9);
      EXPECT_NEAR(replaced.words[i].end, expected[i].end, 1e-9);
      EXPECT_EQ(replaced.words[i].isEmphasized, expected[i].isEmphasized);
    }
  }
}

}  // namespace
}  // namespace vorn
