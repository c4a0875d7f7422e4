/*
 * Runs the card search on small hand-made lists and checks which field matched, its score, the
 * order of the results and the texts shown in a row. A search takes the query, the cards and a
 * table from tag id to tag name, and gives at most one result per card. The score depends on the
 * field and on where in the text the query starts, so most of the cases differ in a single detail
 * of the text or query.
 */
#include "CanvasTestCards.h"
#include "editor/CanvasSearchMatcher.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;
using Field = CanvasSearchMatcher::MatchedField;

// An argument of {} leaves the prompt or script unset, while QString() sets it to an empty text.
// Both forms are used below.
CanvasCard card(CardKind kind, const QString& label, std::optional<QString> prompt = std::nullopt,
                std::optional<QString> script = std::nullopt, QList<QUuid> tags = {}) {
  CanvasCard c = makeCard(0, 0, 100, 100, kind);
  c.label = label;
  c.metadata.prompt = std::move(prompt);
  c.metadata.scriptText = std::move(script);
  c.tagIDs = std::move(tags);
  return c;
}

TEST(CanvasSearchMatcherTest, ScoresTheBestFieldOfEachCard) {
  const QUuid beachTag = QUuid::createUuid();
  const QUuid sunTag = QUuid::createUuid();
  const QUuid otherTag = QUuid::createUuid();
  const QHash<QUuid, QString> tags{{beachTag, QStringLiteral("Beach trip")},
                                   {sunTag, QStringLiteral("Sunset beach")},
                                   {otherTag, QStringLiteral("Misc")}};
  // A case without a field expects no result at all; its score is then not looked at.
  struct Case {
    const char* name;
    CanvasCard card;
    QString query;
    std::optional<Field> field;
    qint64 score;
  };
  // For labels the scores are 120 at the start, 110 at the start of a later word and 100 inside a
  // word. A prompt reaches 100 at its start and 80 inside a word, so it can tie with a label but
  // not beat it. A script scores 90 at its start, which beats the prompt's 80 in "longbeach". In
  // the tag case with two hits, "Sunset beach" comes first and settles the score at 60, although
  // "Beach trip" starts with the query. A letter or digit right before the match, accented letters
  // included, means it is no word start.
  const Case cases[] = {
      {"prefix, trimmed and case-blind", card(CardKind::image, QStringLiteral("Beach day")), QStringLiteral(" BEACH "),
       Field::label, 120},
      {"word start after a space", card(CardKind::image, QStringLiteral("Sunny beach")), QStringLiteral("beach"),
       Field::label, 110},
      {"mid-word", card(CardKind::image, QStringLiteral("Sunnybeach")), QStringLiteral("beach"), Field::label, 100},
      {"word start after a hyphen", card(CardKind::image, QStringLiteral("Sunny-beach")), QStringLiteral("beach"),
       Field::label, 110},
      {"tie keeps the earlier field",
       card(CardKind::image, QStringLiteral("Sunnybeach"), QStringLiteral("beach at noon")), QStringLiteral("beach"),
       Field::label, 100},
      {"higher later field wins",
       card(CardKind::text, QString(), QStringLiteral("longbeach"), QStringLiteral("beach house")),
       QStringLiteral("beach"), Field::scriptText, 90},
      {"prompt mid-word", card(CardKind::text, QString(), QStringLiteral("xbeach")), QStringLiteral("beach"),
       Field::prompt, 80},
      {"only the second tag contains it", card(CardKind::audio, QStringLiteral("Take 1"), {}, {}, {otherTag, sunTag}),
       QStringLiteral("beach"), Field::tag, 60},
      {"first containing tag only", card(CardKind::audio, QStringLiteral("Take 1"), {}, {}, {sunTag, beachTag}),
       QStringLiteral("beach"), Field::tag, 60},
      {"unknown tag ids are skipped", card(CardKind::audio, QStringLiteral("Take"), {}, {}, {QUuid::createUuid()}),
       QStringLiteral("misc"), std::nullopt, 0},
      {"kind keyword inside", card(CardKind::image, QStringLiteral("IMG_1")), QStringLiteral("pho"), Field::kind, 40},
      {"kind keyword contains", card(CardKind::audio, QStringLiteral("Take")), QStringLiteral("ound"), Field::kind, 30},
      {"second keyword prefix", card(CardKind::stickyNote, QStringLiteral("Todo")), QStringLiteral("note"), Field::kind,
       40},
      {"longer than every keyword", card(CardKind::image, QStringLiteral("IMG_1")), QStringLiteral("photos"),
       std::nullopt, 0},
      {"letter before in another script", card(CardKind::image, QStringLiteral("\u00E9beach")), QStringLiteral("beach"),
       Field::label, 100},
      {"digit before", card(CardKind::image, QStringLiteral("7beach")), QStringLiteral("beach"), Field::label, 100},
  };
  for (const Case& c : cases) {
    const QList<CanvasSearchMatcher::Result> results = CanvasSearchMatcher::search(c.query, {c.card}, tags);
    if (!c.field) {
      EXPECT_TRUE(results.isEmpty()) << c.name;
      // Without this the checks below would read a field that isn't set.
      continue;
    }
    ASSERT_EQ(results.size(), 1) << c.name;
    EXPECT_EQ(results.first().matchedField, *c.field) << c.name;
    EXPECT_EQ(results.first().score, c.score) << c.name;
  }
}

TEST(CanvasSearchMatcherTest, BlankQueryFindsNothing) {
  const QList<CanvasCard> cards{card(CardKind::text, QStringLiteral(" "))};
  // An empty text is contained in every text, so a query that trims to nothing must stop the
  // search before it matches each card.
  EXPECT_TRUE(CanvasSearchMatcher::search(QStringLiteral(" \n\t "), cards, {}).isEmpty());
}

TEST(CanvasSearchMatcherTest, OrdersByScoreThenPrimaryAndCapsAtFifty) {
  QList<CanvasCard> cards;
  cards.append(card(CardKind::image, QStringLiteral("Banana")));
  cards.append(card(CardKind::image, QStringLiteral("apple")));
  cards.append(card(CardKind::image, QStringLiteral("a photo")));  // label word start: 110
  cards.append(card(CardKind::image, QStringLiteral("apple")));    // equal in both: keeps card order
  // The other three cards don't have "photo" in their labels. They are found through a keyword of
  // the image kind and share one lower score, which leaves their order to the primary text.
  const QList<CanvasSearchMatcher::Result> results = CanvasSearchMatcher::search(QStringLiteral("photo"), cards, {});
  ASSERT_EQ(results.size(), 4);
  EXPECT_EQ(results.at(0).primary, QStringLiteral("a photo"));
  EXPECT_EQ(results.at(1).cardID, cards.at(1).id);  // apple before Banana, ignoring case
  EXPECT_EQ(results.at(2).cardID, cards.at(3).id);
  EXPECT_EQ(results.at(3).primary, QStringLiteral("Banana"));

  QList<CanvasCard> many;
  // The numbers are padded to two digits so that text order equals number order; without it "clip
  // 10" would sort before "clip 2". All scores are equal, so the cap cuts off clips 50 to 59.
  for (int i = 0; i < 60; ++i)
    many.append(card(CardKind::video, QStringLiteral("clip %1").arg(i, 2, 10, QLatin1Char('0'))));
  const QList<CanvasSearchMatcher::Result> capped = CanvasSearchMatcher::search(QStringLiteral("clip"), many, {});
  ASSERT_EQ(capped.size(), 50);
  EXPECT_EQ(capped.first().primary, QStringLiteral("clip 00"));
  EXPECT_EQ(capped.last().primary, QStringLiteral("clip 49"));
}

TEST(CanvasSearchMatcherTest, BuildsRowTextsAndPreviews) {
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  const QHash<QUuid, QString> tags{{a, QStringLiteral("Hero")}, {b, QStringLiteral("B-roll")}};
  // The unknown tag id sits between two known ones to show that it is skipped without leaving a
  // stray separator.
  const CanvasCard image = card(CardKind::image, QStringLiteral("  Shot  "), {}, {}, {a, QUuid::createUuid(), b});
  const QString script = QString(100, QLatin1Char('x'));
  const CanvasCard text = card(CardKind::text, QString(), {}, QStringLiteral("  ") + script + QStringLiteral("\n"));
  // Prompt and script are present but empty, so the fallback title must depend on their text and
  // not on whether they are set.
  const CanvasCard empty = card(CardKind::text, QString(), QString(), QString());
  const CanvasCard music = card(CardKind::music, QStringLiteral("Theme"));

  const auto first = [&](const CanvasCard& c, const QString& query) {
    // value(0) gives a default result when nothing was found, so a missed search shows up as a
    // failed comparison and not as an index out of range.
    return CanvasSearchMatcher::search(query, {c}, tags).value(0);
  };
  const CanvasSearchMatcher::Result imageResult = first(image, QStringLiteral("shot"));
  EXPECT_EQ(imageResult.primary, QStringLiteral("Shot"));
  EXPECT_EQ(imageResult.secondary, QStringLiteral("Image  \u00B7  Hero \u00B7 B-roll"));
  EXPECT_EQ(imageResult.contentPreview, CanvasSearchMatcher::ContentPreview::mediaThumbnail(image.assetID));

  const CanvasSearchMatcher::Result textResult = first(text, QStringLiteral("xxx"));
  // The label is empty, so the trimmed script becomes the title, cut to 80 characters plus an
  // ellipsis. The preview below keeps all 100.
  EXPECT_EQ(textResult.primary, QString(80, QLatin1Char('x')) + QChar(0x2026));
  EXPECT_EQ(textResult.secondary, QStringLiteral("Text"));
  EXPECT_EQ(textResult.contentPreview, CanvasSearchMatcher::ContentPreview::textPreview(script));

  const CanvasSearchMatcher::Result emptyResult = first(empty, QStringLiteral("text"));
  EXPECT_EQ(emptyResult.primary, QStringLiteral("Untitled Text"));
  EXPECT_FALSE(emptyResult.contentPreview.has_value());
  EXPECT_FALSE(first(music, QStringLiteral("theme")).contentPreview.has_value());

  // Grapheme clusters, not code units: 80 flags are 80 characters and stay whole.
  QString flags;
  // One flag is two code points of two UTF-16 units each, so 80 flags take 320 units. A limit
  // counted in units would cut after 20 flags.
  for (int i = 0; i < 80; ++i) flags += QStringLiteral("\U0001F1EB\U0001F1F7");
  const CanvasCard flagged = card(CardKind::text, QString(), flags);
  // Exactly 80 characters is still within the limit, so no ellipsis is added.
  EXPECT_EQ(first(flagged, QStringLiteral("text")).primary, flags);
}

}  // namespace
}  // namespace vorn
