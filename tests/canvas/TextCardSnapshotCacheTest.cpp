/*
 * Renders text cards to images through the cache and checks the pictures as well as the
 * bookkeeping behind them. The cache keeps one picture per card id and reuses it while the text,
 * size, style and scale stay the same; otherwise it renders again and replaces the entry. Each use
 * advances an access clock, which decides what goes first when the pictures outgrow the budget.
 * Several tests compare drawn pixels, through the box that encloses the ink, and one limits the
 * time that a very long text may take.
 */
#include "canvas/text/TextCardSnapshotCache.h"
#include "canvas/text/TextCardStaticContent.h"
#include "modifiers/ModifierRegistry.h"
#include "support/LongCardTexts.h"
#include "support/TestUuid.h"
#include "support/ThreadCpuClock.h"

#include <QRect>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

// The id follows from n, so calls with the same n address the same cache entry, while the asset id
// is new on each call. The script text is always set, even when it is empty; a test that wants the
// label has to reset it.
CanvasCard textCard(const QString& text, double width = 300, double height = 200, int n = 1) {
  CanvasCard card;
  card.id = test::uuid(n);
  card.assetID = QUuid::createUuid();
  card.kind = CardKind::text;
  card.label = QStringLiteral("Text");
  card.worldSize = {width, height};
  card.metadata.scriptText = text;
  return card;
}

// Registers the built-in modifiers before making one, so a test can call it without any set-up of
// its own.
Modifier textStyle(std::function<void(ModifierParameterBag&)> set) {
  ModifierRegistry::registerBuiltIns();
  Modifier modifier = TextStyleModifier::shared().makeModifier();
  set(modifier.parameters);
  return modifier;
}

// The bounding box of the drawn pixels.
QRect inkBounds(const QImage& image) {
  // Starts as a null rectangle and stays empty if nothing is drawn. The alpha limit of 64 leaves
  // out the faintest edges of the glyphs.
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 64) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(TextCardSnapshotCache, RendersTheTextBoxAtTheScaleAndNothingForACardWithoutArea) {
  TextCardSnapshotCache cache;
  const std::optional<QImage> image = cache.image(textCard(QStringLiteral("Hello")), 2);
  ASSERT_TRUE(image);
  // The text box is the card less 30 in width and 70 in height: (300 - 30) * 2 = 540 and (200 -
  // 70) * 2 = 260.
  EXPECT_EQ(image->size(), QSize(540, 260));
  EXPECT_FALSE(inkBounds(*image).isEmpty());
  EXPECT_EQ(cache.totalBytes(), 260LL * image->bytesPerLine());

  for (const CanvasCard& card :
       {textCard(QStringLiteral("a"), qQNaN(), 200, 4), textCard(QStringLiteral("a"), 0, 0, 5)}) {
    EXPECT_FALSE(cache.image(card, 2)) << card.worldSize.width << " x " << card.worldSize.height;
  }
  // The two failed requests left no entry behind; only the first card is held.
  EXPECT_EQ(cache.count(), 1);
}

// A card of one long run without a space (pasted, or written by an agent) is broken anywhere and fills its box line
// after line; looking for a word boundary from every line made the picture of a million characters take more than a
// minute, and the window with it.
TEST(TextCardSnapshotCache, AVeryLongUnbrokenRunWrapsAnywhereAndFillsTheBox) {
  TextCardSnapshotCache cache;
  const std::optional<QImage> image =
      cache.image(textCard(QStringLiteral("Start") + QString(300'000, QLatin1Char('x'))), 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(540, 260));
  const QRect ink = inkBounds(*image);
  ASSERT_FALSE(ink.isEmpty());
  // The ink has to be wider than 405 of the 540 pixels, and below to reach past row 195 of 260.
  EXPECT_GT(ink.width(), image->width() * 3 / 4) << "the run is broken at the box's edge, not left on one line";
  EXPECT_GT(ink.bottom(), image->height() * 3 / 4) << "line after line down the box";
}

// A long card's face shows only its first lines, so it is drawn from no more of its text than fills the box: the
// picture of a megabyte is the picture of its first twenty thousand characters, and takes about as long to make.
// Parsed and laid out whole, a megabyte took most of a second at every new picture of the card (each selection).
TEST(TextCardSnapshotCache, ALongCardsFaceIsDrawnFromTheTextItShowsAlone) {
  QString paragraphs = QStringLiteral("# A heading\n\n");
  // 1 << 20 is 1,048,576 characters, of which the card shows only the first few lines.
  while (paragraphs.size() < (1 << 20)) {
    paragraphs += QStringLiteral("Words of a *long* card ").repeated(12) + QStringLiteral("\n\n");
  }
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"a megabyte of words in one paragraph", test::LongCardTexts::megabyteOfWords()},
      {"a megabyte in paragraphs under a heading", paragraphs},
      {"an unbroken run", test::LongCardTexts::longUnbrokenRun()},
  };
  int n = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextCardSnapshotCache cache;
    // Counts the CPU time of this thread, so other work on the machine does not lengthen the
    // measurement.
    test::ThreadCpuClock clock;
    const std::optional<QImage> whole = cache.image(textCard(c.text, 300, 200, ++n), 2);
    const double wholeTook = clock.elapsed();
    clock.restart();
    const std::optional<QImage> beginning = cache.image(textCard(c.text.left(20'000), 300, 200, ++n), 2);
    const double beginningTook = clock.elapsed();
    ASSERT_TRUE(whole && beginning);
    ASSERT_FALSE(inkBounds(*whole).isEmpty());
    // Compares the images pixel by pixel, so one line broken differently would fail.
    EXPECT_TRUE(*whole == *beginning) << "the box shows the same first lines";
    // The limit is relative, so it holds on slow machines; the fixed 150 ms keeps a very short
    // second time from making it too tight. If the beginning takes 20 ms, the whole text may take
    // 230 ms.
    EXPECT_LT(wholeTook, 4 * beginningTook + 150)
        << "its first twenty thousand characters take " << beginningTook << " ms";
  }
}

// A card smaller than its face's header and insets shows its text over the whole card.
TEST(TextCardSnapshotCache, ACardTooSmallForItsChromeGivesTheWholeCardToItsText) {
  TextCardSnapshotCache cache;
  const struct {
    double width, height;
    // 30 - 30 and 70 - 70 leave no text box, so the picture is the card's full size times 2. The
    // 300 by 70 card comes out 600 wide, not 540: when one side is too small, the insets of both
    // are dropped.
    QSize pixels;
  } cases[] = {{30, 200, {60, 400}}, {300, 70, {600, 140}}, {440, 40, {880, 80}}, {1, 1, {2, 2}}};
  int n = 10;
  for (const auto& c : cases) {
    const std::optional<QImage> image = cache.image(textCard(QStringLiteral("Hi"), c.width, c.height, ++n), 2);
    ASSERT_TRUE(image) << c.width << " x " << c.height;
    EXPECT_EQ(image->size(), c.pixels) << c.width << " x " << c.height;
  }
  EXPECT_FALSE(inkBounds(*cache.image(textCard(QStringLiteral("Hi"), 440, 40, 20), 2)).isEmpty());
}

TEST(TextCardSnapshotCache, ASecondAskIsAHitAndAnyChangeOfTheKeyRendersAgain) {
  TextCardSnapshotCache cache;
  const CanvasCard card = textCard(QStringLiteral("Hello"));
  const QImage first = *cache.image(card, 2);
  const std::uint64_t clock = cache.accessClock();
  const QImage again = *cache.image(card, 2);
  // Copies of a QImage share their cacheKey and a new rendering gets another, so equal keys prove
  // that nothing was drawn again.
  EXPECT_EQ(again.cacheKey(), first.cacheKey());
  EXPECT_EQ(cache.accessClock(), clock + 1);
  // The entry carries the clock value of its latest use, here that of the hit.
  EXPECT_EQ(cache.entry(card.id)->lastAccess, clock + 1);
  // Position, label (with script text present) and selection play no part.
  CanvasCard moved = card;
  moved.worldPosition = {500, 500};
  moved.label = QStringLiteral("Other");
  EXPECT_EQ(cache.image(moved, 2)->cacheKey(), first.cacheKey());

  struct Change {
    const char* name;
    std::function<void(CanvasCard&)> apply;
    // Stays 2 unless a case sets it; the last case changes the scale and leaves the card alone.
    double scale = 2;
  };
  const Change changes[] = {
      {"text", [](CanvasCard& c) { c.metadata.scriptText = QStringLiteral("Hello!"); }},
      {"width", [](CanvasCard& c) { c.worldSize.width = 310; }},
      {"height", [](CanvasCard& c) { c.worldSize.height = 210; }},
      {"style",
       [](CanvasCard& c) {
         c.modifiers = {textStyle(
             [](ModifierParameterBag& bag) { bag.setValue(QStringLiteral("bold"), ModifierValue::makeBool(true)); })};
       }},
      {"scale", [](CanvasCard&) {}, 2.5},
  };
  for (const Change& change : changes) {
    CanvasCard changed = card;
    change.apply(changed);
    const QImage image = *cache.image(changed, change.scale);
    EXPECT_NE(image.cacheKey(), first.cacheKey()) << change.name;
    // The changed card keeps its id, so its new picture takes the place of the old one, and the
    // byte total must drop the old size as well.
    EXPECT_EQ(cache.count(), 1) << change.name;
    EXPECT_EQ(cache.totalBytes(), static_cast<std::int64_t>(image.height()) * image.bytesPerLine()) << change.name;
    // Asking once more is a hit, which shows that the new key was stored together with the new
    // picture.
    EXPECT_EQ(cache.image(changed, change.scale)->cacheKey(), image.cacheKey()) << change.name;
  }
}

TEST(TextCardSnapshotCache, EmptyScriptTextShowsThePlaceholderAndNoScriptTextShowsTheLabel) {
  CanvasCard empty = textCard(QString());
  empty.label = QStringLiteral("Label");
  CanvasCard labelled = textCard(QString());
  // An absent script text is not the same as an empty one: only without a value does the label
  // step in.
  labelled.metadata.scriptText.reset();
  labelled.label = QStringLiteral("Label");
  EXPECT_EQ(TextCardSnapshotCache::displayText(empty), QString());
  EXPECT_EQ(TextCardSnapshotCache::displayText(labelled), QStringLiteral("Label"));

  TextCardSnapshotCache cache;
  const QImage placeholder = *cache.image(empty, 1);
  TextCardStaticContent expected;
  expected.text = QString();
  // 300 - 30 by 200 - 70 at scale 1. Rendering the content directly gives the picture that the
  // cache should return.
  expected.pixelSize = QSizeF(270, 130);
  EXPECT_EQ(placeholder, expected.render());
  expected.text = QStringLiteral("Label");
  // Both cards share an id, so this picture replaces the placeholder in the cache; the copy taken
  // above stays valid.
  EXPECT_EQ(*cache.image(labelled, 1), expected.render());
  EXPECT_NE(placeholder, expected.render());
  // The placeholder is a whole line of muted text, wider than the word.
  EXPECT_GT(inkBounds(placeholder).width(), 2 * inkBounds(expected.render()).width());
}

TEST(TextCardSnapshotCache, DrawsInTheStyleColourAndAlignment) {
  TextCardSnapshotCache cache;
  CanvasCard left = textCard(QStringLiteral("Hi"), 600, 200, 1);
  CanvasCard right = textCard(QStringLiteral("Hi"), 600, 200, 2);
  right.modifiers = {textStyle([](ModifierParameterBag& bag) {
    bag.setValue(QStringLiteral("alignment"), ModifierValue::makeString(QStringLiteral("Right")));
    bag.setValue(QStringLiteral("color"), ModifierValue::makeColor({1, 0, 0, 1}));
  })};
  const QImage leftImage = *cache.image(left, 1);
  const QImage rightImage = *cache.image(right, 1);
  const QRect leftInk = inkBounds(leftImage);
  const QRect rightInk = inkBounds(rightImage);
  ASSERT_FALSE(leftInk.isEmpty());
  ASSERT_FALSE(rightInk.isEmpty());
  // The box is 570 pixels wide, so the left text must end before 142 and the right text start
  // after 427.
  EXPECT_LT(leftInk.right(), leftImage.width() / 4);
  EXPECT_GT(rightInk.left(), rightImage.width() * 3 / 4);
  // The style's red replaces the default light body colour.
  bool sawRed = false;
  for (int y = rightInk.top(); y <= rightInk.bottom(); ++y) {
    for (int x = rightInk.left(); x <= rightInk.right(); ++x) {
      const QColor c = QColor::fromRgba(rightImage.pixel(x, y));
      // Looks for a nearly opaque, nearly pure red pixel, since the blended glyph edges may miss
      // the exact colour. One is enough.
      if (c.alpha() > 200 && c.red() > 200 && c.green() < 40 && c.blue() < 40) sawRed = true;
    }
  }
  EXPECT_TRUE(sawRed);
}

TEST(TextCardSnapshotCache, DrawsMarkdownHeadingsLargerThanBodyText) {
  TextCardSnapshotCache cache;
  const QImage heading = *cache.image(textCard(QStringLiteral("# Title"), 600, 300, 1), 1);
  const QImage body = *cache.image(textCard(QStringLiteral("Title"), 600, 300, 2), 1);
  // The same word in the same box, so only a larger font makes the ink taller; a mark drawn as
  // plain text would add width.
  EXPECT_GT(inkBounds(heading).height(), inkBounds(body).height());
  EXPECT_GT(inkBounds(heading).width(), inkBounds(body).width());
}

TEST(TextCardSnapshotCache, EvictsLeastRecentlyUsedFirstDownToTheBudget) {
  TextCardSnapshotCache cache;
  const CanvasCard a = textCard(QStringLiteral("a"), 300, 200, 1);
  const CanvasCard b = textCard(QStringLiteral("b"), 300, 200, 2);
  const CanvasCard c = textCard(QStringLiteral("c"), 300, 200, 3);
  const CanvasCard d = textCard(QStringLiteral("d"), 300, 200, 4);
  // Bytes of one picture at scale 2: 260 rows of 540 pixels at 4 bytes, 561,600 in all.
  const std::int64_t each = 260LL * 540 * 4;
  cache.setBudgetProvider([each] { return 3 * each; });
  cache.image(a, 2);
  cache.image(b, 2);
  cache.image(c, 2);
  // Three pictures fill the budget exactly, and that is still within it.
  EXPECT_EQ(cache.count(), 3);
  cache.image(a, 2);  // a hit: a is now the most recently used
  cache.setBudgetProvider([each] { return 2 * each; });
  // Four pictures now face room for two. The oldest uses go first, b and then c; without the hit
  // above, a would have been the first to go.
  cache.image(d, 2);
  EXPECT_FALSE(cache.entry(b.id));
  EXPECT_FALSE(cache.entry(c.id));
  EXPECT_TRUE(cache.entry(a.id));
  EXPECT_TRUE(cache.entry(d.id));
  EXPECT_EQ(cache.totalBytes(), 2 * each);

  // A picture larger than the whole budget is still handed out, but not kept.
  cache.setBudgetProvider([] { return std::int64_t{1}; });
  const std::optional<QImage> huge = cache.image(textCard(QStringLiteral("big"), 2000, 2000, 5), 2);
  ASSERT_TRUE(huge);
  // (2000 - 30) * 2 by (2000 - 70) * 2.
  EXPECT_EQ(huge->size(), QSize(3940, 3860));
  // The two smaller pictures are gone too, since neither fits in a budget of one byte.
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.totalBytes(), 0);
}

TEST(TextCardSnapshotCache, TrimToZeroEmptiesWhileAPositiveFractionOnlyKeepsTheFullBudget) {
  TextCardSnapshotCache cache;
  const std::int64_t each = 260LL * 540 * 4;
  cache.setBudgetProvider([each] { return 3 * each; });
  cache.image(textCard(QStringLiteral("a"), 300, 200, 1), 2);
  cache.image(textCard(QStringLiteral("b"), 300, 200, 2), 2);
  cache.trim(0.5);
  // Half of the budget would be 1.5 pictures and would cost one of the two; both stay, so the
  // fraction does not shrink the budget.
  EXPECT_EQ(cache.count(), 2);
  cache.applyBudget(1);
  EXPECT_EQ(cache.count(), 2);
  const std::uint64_t clock = cache.accessClock();
  cache.trim(0);
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.currentBytes(), 0);
  // Emptying the cache is not a use: the clock neither advances nor starts again from zero.
  EXPECT_EQ(cache.accessClock(), clock);
  EXPECT_EQ(cache.cacheName(), QStringLiteral("TextCardSnapshotCache"));
  EXPECT_EQ(cache.budgetWeight(), 1.0);
}

}  // namespace
}  // namespace vorn
