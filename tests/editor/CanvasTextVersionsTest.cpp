#include "CanvasTestCards.h"
#include "editor/CanvasState.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using canvastest::makeCard;
using Origin = TextCardVersion::Origin;

TextCardVersion version(const QString& text, Origin origin = Origin::rewrite) {
  TextCardVersion v;
  v.id = QUuid::createUuid();
  v.text = text;
  v.createdAt = QDateTime::currentDateTimeUtc();
  v.origin = origin;
  v.summary = QStringLiteral("v");
  return v;
}

struct CanvasVersionsFixture : ::testing::Test {
  CanvasState state;
  int hookCalls = 0;
  bool allow = true;
  CanvasCard card = makeCard(0, 0, 300, 200, CardKind::text);

  void SetUp() override {
    state.setOnWillMutate([this] {
      ++hookCalls;
      return allow;
    });
  }
  void addCard(const std::optional<QString>& text, std::optional<QList<TextCardVersion>> versions = std::nullopt) {
    card.metadata.scriptText = text;
    card.metadata.textVersions = std::move(versions);
    state.setCards({card});
  }
  CanvasCard stored() const { return *state.card(card.id); }
  QList<TextCardVersion> versions() const { return stored().metadata.textVersions.value_or(QList<TextCardVersion>{}); }
  bool rewrite(qint64 location, qint64 length, const QString& rangeText, const QString& replacement) {
    return state.applyTextRewrite(card.id, {location, length}, rangeText, replacement, QStringLiteral("Tighter"),
                                  QStringLiteral("writer-1"), 3);
  }
};

TEST_F(CanvasVersionsFixture, SeedingAPlainCardRecordsAManualOriginalWithoutHistory) {
  addCard(QStringLiteral("Hello"));
  const QDateTime before = QDateTime::currentDateTimeUtc();
  state.seedOriginalTextVersion(card.id);
  ASSERT_EQ(versions().size(), 1);
  const TextCardVersion original = versions().first();
  EXPECT_EQ(original.origin, Origin::manual);
  EXPECT_EQ(original.summary, QStringLiteral("Original text"));
  EXPECT_EQ(original.text, QStringLiteral("Hello"));
  EXPECT_FALSE(original.modelID.has_value());
  EXPECT_FALSE(original.credits.has_value());
  EXPECT_GE(original.createdAt, before.addSecs(-1));
  EXPECT_EQ(hookCalls, 0);  // no undo step, and not refused in a read-only project
}

TEST_F(CanvasVersionsFixture, SeedingAGeneratedCardRecordsItsGeneration) {
  GenerationRequest request;
  request.kind = GenerationRequest::Kind::text;
  request.model = QStringLiteral("scribe-2");
  const QDateTime finished = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
  card.metadata.pendingRequest = request;
  card.metadata.settledGenerationCredits = 12;
  card.metadata.generationFinishedAt = finished;
  allow = false;
  addCard(QStringLiteral("A generated poem"));
  state.seedOriginalTextVersion(card.id);
  ASSERT_EQ(versions().size(), 1);
  const TextCardVersion original = versions().first();
  EXPECT_EQ(original.origin, Origin::generated);
  EXPECT_EQ(original.summary, QStringLiteral("Original generation"));
  EXPECT_EQ(original.modelID, QStringLiteral("scribe-2"));
  EXPECT_EQ(original.credits, 12);
  EXPECT_EQ(original.createdAt, finished);
}

TEST_F(CanvasVersionsFixture, SeedingStartsOnlyAnEmptyHistoryOfNonEmptyText) {
  const std::optional<QString> texts[] = {std::nullopt, QString()};
  for (const auto& text : texts) {
    addCard(text);
    state.seedOriginalTextVersion(card.id);
    EXPECT_FALSE(stored().metadata.textVersions.has_value());
  }
  addCard(QStringLiteral("   "));  // white space counts as text
  state.seedOriginalTextVersion(card.id);
  EXPECT_EQ(versions().size(), 1);
  const QList<TextCardVersion> existing{version(QStringLiteral("x"))};
  addCard(QStringLiteral("Hello"), existing);
  state.seedOriginalTextVersion(card.id);
  EXPECT_EQ(versions(), existing);
}

TEST_F(CanvasVersionsFixture, RewriteReplacesAUtf16Range) {
  addCard(QStringLiteral("Hello world"),
          QList<TextCardVersion>{version(QStringLiteral("Hello world"), Origin::manual)});
  EXPECT_TRUE(rewrite(6, 5, QStringLiteral("world"), QStringLiteral("there")));
  EXPECT_EQ(stored().metadata.scriptText, QStringLiteral("Hello there"));
  ASSERT_EQ(versions().size(), 2);
  EXPECT_EQ(versions().last().origin, Origin::rewrite);
  EXPECT_EQ(versions().last().text, QStringLiteral("Hello there"));
  EXPECT_EQ(versions().last().modelID, QStringLiteral("writer-1"));
  EXPECT_EQ(versions().last().credits, 3);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(state.currentTextVersionID(card.id), versions().last().id);

  // An insertion at the very end is a valid empty range.
  EXPECT_TRUE(rewrite(11, 0, QString(), QStringLiteral("!")));
  EXPECT_EQ(stored().metadata.scriptText, QStringLiteral("Hello there!"));

  // A character outside the basic plane is two units: "a😀" has length 3.
  addCard(QStringLiteral("a\U0001F600"));
  EXPECT_TRUE(rewrite(1, 2, QStringLiteral("\U0001F600"), QStringLiteral("b")));
  EXPECT_EQ(stored().metadata.scriptText, QStringLiteral("ab"));
}

TEST_F(CanvasVersionsFixture, StaleOrEmptyRewritesAreRefusedWithoutChange) {
  addCard(QStringLiteral("Hello world"));
  struct Case {
    qint64 location;
    qint64 length;
    QString rangeText;
    QString replacement;
  };
  const qint64 notFound = std::numeric_limits<qint64>::max();
  const Case cases[] = {
      {8, 5, QStringLiteral("rld"), QStringLiteral("x")},        // end beyond the text
      {-1, 1, QString(), QStringLiteral("x")},                   //
      {0, -1, QString(), QStringLiteral("x")},                   //
      {notFound, 0, QString(), QStringLiteral("x")},             // not-found marker
      {2, notFound, QString(), QStringLiteral("x")},             // end past the largest integer
      {6, 5, QStringLiteral("words"), QStringLiteral("there")},  // range no longer reads its source
      {6, 5, QStringLiteral("world"), QStringLiteral("world")},  // no change
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(rewrite(c.location, c.length, c.rangeText, c.replacement)) << c.location << "+" << c.length;
  }
  EXPECT_EQ(stored().metadata.scriptText, QStringLiteral("Hello world"));
  EXPECT_FALSE(stored().metadata.textVersions.has_value());
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(CanvasVersionsFixture, RefusedWritesReportFalse) {
  const TextCardVersion first = version(QStringLiteral("Hello world"), Origin::manual);
  addCard(QStringLiteral("Hello world"), QList<TextCardVersion>{first, version(QStringLiteral("Hi"))});
  allow = false;
  EXPECT_FALSE(rewrite(0, 5, QStringLiteral("Hello"), QStringLiteral("Howdy")));
  EXPECT_FALSE(state.restoreTextVersion(card.id, versions().last().id));
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(stored().metadata.scriptText, QStringLiteral("Hello world"));
  EXPECT_EQ(versions().size(), 2);
}

TEST_F(CanvasVersionsFixture, CapKeepsTheOriginalGenerationOnly) {
  struct Case {
    Origin originalOrigin;
    bool originalKept;
  };
  const Case cases[] = {{Origin::generated, true}, {Origin::manual, false}};
  for (const Case& c : cases) {
    QList<TextCardVersion> history{version(QStringLiteral("original"), c.originalOrigin)};
    for (int i = 0; i < 23; ++i) history.append(version(QStringLiteral("rewrite %1").arg(i)));
    history.last().text = QStringLiteral("live");
    addCard(QStringLiteral("live"), history);
    ASSERT_TRUE(rewrite(0, 4, QStringLiteral("live"), QStringLiteral("newest")));
    const QList<TextCardVersion> kept = versions();
    ASSERT_EQ(kept.size(), 24);
    EXPECT_EQ(kept.last().text, QStringLiteral("newest"));
    if (c.originalKept) {
      EXPECT_EQ(kept.first().id, history.first().id);
      EXPECT_EQ(kept.at(1).id, history.at(2).id);  // the oldest rewrite goes
    } else {
      EXPECT_EQ(kept.first().id, history.at(1).id);
    }
  }
}

TEST_F(CanvasVersionsFixture, CurrentVersionIsTheNewestWithTheLiveText) {
  const TextCardVersion older = version(QStringLiteral("same"));
  const TextCardVersion newer = version(QStringLiteral("same"));
  addCard(QStringLiteral("same"), QList<TextCardVersion>{older, version(QStringLiteral("other")), newer});
  EXPECT_EQ(state.currentTextVersionID(card.id), newer.id);
  // Canonically equal text matches: "é" precomposed against e + combining accent.
  addCard(QStringLiteral("caf\u00E9"), QList<TextCardVersion>{version(QStringLiteral("cafe\u0301"))});
  EXPECT_TRUE(state.currentTextVersionID(card.id).has_value());
  addCard(QStringLiteral("typed by hand"), QList<TextCardVersion>{older});
  EXPECT_FALSE(state.currentTextVersionID(card.id).has_value());
  // A version that keeps its id but is given another text is compared by the text it holds now.
  TextCardVersion rewritten = older;
  rewritten.text = QStringLiteral("typed by hand");
  addCard(QStringLiteral("typed by hand"), QList<TextCardVersion>{rewritten});
  EXPECT_EQ(state.currentTextVersionID(card.id), older.id);
  addCard(QStringLiteral("typéd"), QList<TextCardVersion>{older});
  EXPECT_FALSE(state.currentTextVersionID(card.id).has_value());
  EXPECT_FALSE(state.currentTextVersionID(QUuid::createUuid()).has_value());
}

TEST_F(CanvasVersionsFixture, RestoreSetsTheTextAndKeepsTheList) {
  const TextCardVersion first = version(QStringLiteral("first"));
  const TextCardVersion second = version(QStringLiteral("second"));
  addCard(QStringLiteral("second"), QList<TextCardVersion>{first, second});
  EXPECT_FALSE(state.restoreTextVersion(card.id, second.id));  // already the text
  EXPECT_FALSE(state.restoreTextVersion(card.id, QUuid::createUuid()));
  EXPECT_EQ(hookCalls, 0);
  EXPECT_TRUE(state.restoreTextVersion(card.id, first.id));
  EXPECT_EQ(stored().metadata.scriptText, QStringLiteral("first"));
  EXPECT_EQ(versions(), (QList<TextCardVersion>{first, second}));
  EXPECT_EQ(state.currentTextVersionID(card.id), first.id);
  EXPECT_EQ(hookCalls, 1);

  addCard(std::nullopt, QList<TextCardVersion>{version(QString())});  // absent text differs from every version
  EXPECT_TRUE(state.restoreTextVersion(card.id, versions().first().id));
  EXPECT_EQ(stored().metadata.scriptText, QString());
}

}  // namespace
}  // namespace vorn
