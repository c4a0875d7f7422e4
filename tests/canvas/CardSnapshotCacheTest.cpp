/*
 * Runs the card raster cache through real event-loop turns with stub media loads and 4 by 4 stub
 * faces, so that what is stored, merged, dropped or evicted can be counted exactly. A request
 * names a card, a fidelity and a media quality; the media comes in, a face is drawn, the raster is
 * stored under that key and the caller is told. The cache sees the canvas through the render
 * context, so a test puts its cards in the state before it asks, and the panning and hold flags
 * set there keep faces from being drawn. The later tests call the rendering helpers and the text
 * card cache directly.
 */
#include "canvas/layers/CardSnapshotCache.h"
#include "canvas/text/TextCardSnapshotCache.h"

#include "editor/CanvasState.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Fidelity = CanvasCardFidelity;
using Quality = CardSnapshotMediaQuality;

// Each call makes new ids, so two cards from here never share a cache key, even with equal sizes
// and labels.
CanvasCard snapshotCard(CardKind kind = CardKind::image, double width = 400, double height = 300) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = QStringLiteral("Card");
  card.worldPosition = WorldPoint{0, 0};
  card.worldSize = WorldSize{width, height};
  return card;
}

// A cache whose media loads and faces are immediate and small, over a state holding the cards.
struct CacheFixture {
  // Declared before the cache, so it is destroyed after it: contexts handed to the cache carry a
  // plain pointer to this state.
  CanvasState state;
  CardSnapshotCache cache;
  int faceRenders = 0;
  // Makes the stub renderer return a null image, which the cache takes as a failed render.
  bool failRenders = false;

  CacheFixture() {
    // With no delay, and with media that replies at once, one pass of the event loop is enough to
    // store a raster.
    cache.setRenderDeferralDelay(std::chrono::milliseconds(0));
    // 2^40 bytes is far above what these tests store, so bytes evict nothing unless a test sets a
    // smaller budget.
    cache.setByteBudgetProvider([] { return std::int64_t(1) << 40; });
    cache.setMediaLoader([](const CanvasCard&, Fidelity, Quality, const CardSnapshotRenderContext&, QObject*,
                            CardSnapshotRendering::MediaReply reply) { reply(std::nullopt); });
    // The renderer captures this fixture's address, so the fixture has to stay where it was built.
    cache.setFaceRenderer(
        [this](const CanvasCard&, Fidelity, const CardSnapshotRenderContext&, const std::optional<CardSnapshotMedia>&) {
          ++faceRenders;
          if (failRenders) return QImage();
          // Four rows of 16 bytes make 64 bytes an entry, the unit behind the byte totals expected
          // below.
          QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
          image.fill(Qt::red);
          return image;
        });
  }
  CardSnapshotRenderContext context() {
    CardSnapshotRenderContext context;
    context.canvasState = &state;
    return context;
  }
  // Renders the card at the key and runs the queued tasks until it is stored.
  void render(const CanvasCard& card, Fidelity fidelity = Fidelity::standard, Quality quality = Quality::standard,
              int* rendered = nullptr) {
    // The counter's address is kept until the render ends, so a caller's counter must outlive a
    // request that is still loading.
    cache.requestRender(card, fidelity, quality, context(), [rendered](const QImage&) {
      if (rendered) ++*rendered;
    });
    QCoreApplication::processEvents();
  }
};

// Going down a list, fidelity changes before quality does: a full quality request tries the other
// fidelities at full quality first, and only then the standard quality ones.
TEST(CardSnapshotCache, FallbackOrderNeverOffersFullMediaForAStandardRequest) {
  const std::pair<std::pair<Fidelity, Quality>, QList<std::pair<Fidelity, Quality>>> table[] = {
      {{Fidelity::standard, Quality::standard},
       {{Fidelity::high, Quality::standard}, {Fidelity::full, Quality::standard}}},
      {{Fidelity::high, Quality::standard},
       {{Fidelity::standard, Quality::standard}, {Fidelity::full, Quality::standard}}},
      {{Fidelity::full, Quality::standard},
       {{Fidelity::high, Quality::standard}, {Fidelity::standard, Quality::standard}}},
      {{Fidelity::full, Quality::full},
       {{Fidelity::high, Quality::full},
        {Fidelity::standard, Quality::full},
        {Fidelity::full, Quality::standard},
        {Fidelity::high, Quality::standard},
        {Fidelity::standard, Quality::standard}}},
  };
  for (const auto& [request, expected] : table) {
    EXPECT_EQ(CardSnapshotCache::fallbackKeys(request.first, request.second), expected)
        << int(request.first) << "/" << int(request.second);
  }

  CacheFixture fx;
  const CanvasCard card = snapshotCard();
  fx.state.setCards({card});
  fx.render(card, Fidelity::high, Quality::standard);
  EXPECT_TRUE(fx.cache.fallbackImage(card, Fidelity::full, Quality::full)) << "fourth in its list";
  // The stored high raster is the first fallback of a standard request, so a sharper picture may
  // stand in for a plainer one.
  EXPECT_TRUE(fx.cache.fallbackImage(card, Fidelity::standard, Quality::standard));
  EXPECT_FALSE(fx.cache.fallbackImage(card, Fidelity::high, Quality::standard)) << "never the call's own key";
}

TEST(CardSnapshotCache, AStaleEntryIsDroppedWithItsBytesAndAFreshOneIsTouched) {
  CacheFixture fx;
  CanvasCard card = snapshotCard();
  fx.state.setCards({card});
  int rendered = 0;
  fx.render(card, Fidelity::standard, Quality::standard, &rendered);
  EXPECT_EQ(rendered, 1);
  ASSERT_EQ(fx.cache.count(), 1);
  EXPECT_EQ(fx.cache.totalBytes(), 4 * 16);
  // The clock counts uses of entries. The second request below moves it by exactly one, although
  // it draws nothing and does not call its caller back.
  const std::uint64_t clock = fx.cache.accessClock();
  fx.render(card, Fidelity::standard, Quality::standard, &rendered);
  EXPECT_EQ(rendered, 1) << "a fresh entry ends the request";
  EXPECT_EQ(fx.cache.accessClock(), clock + 1) << "but touches the entry";

  // A new label and a width only 0.25 larger each make the entry stale, so even a change smaller
  // than a pixel counts.
  for (const auto& change : {std::function<void(CanvasCard&)>([](CanvasCard& c) { c.label = QStringLiteral("B"); }),
                             std::function<void(CanvasCard&)>([](CanvasCard& c) { c.worldSize.width += 0.25; })}) {
    CanvasCard changed = card;
    change(changed);
    // Stores the unchanged card again, since the previous round's lookup removed its entry.
    fx.render(card);
    ASSERT_EQ(fx.cache.count(), 1);
    // The lookup itself does the dropping: asked with the changed card, it finds the entry stale,
    // removes it and takes its 64 bytes off the total. The counts are therefore read after it.
    EXPECT_FALSE(fx.cache.cachedImage(changed, Fidelity::standard, Quality::standard));
    EXPECT_EQ(fx.cache.count(), 0);
    EXPECT_EQ(fx.cache.totalBytes(), 0);
  }
}

// A key has at most one render under way, and the callback that came with the first request is the
// one that is kept. Code that must hear of every render cannot rely on a second request's
// callback.
TEST(CardSnapshotCache, RequestsMergePerKeyAndWaitWhileTheCanvasIsBusy) {
  CacheFixture fx;
  const CanvasCard card = snapshotCard();
  fx.state.setCards({card});
  int first = 0;
  int second = 0;
  fx.state.setPanning(true);
  fx.cache.requestRender(card, Fidelity::standard, Quality::standard, fx.context(), [&](const QImage&) { ++first; });
  fx.cache.requestRender(card, Fidelity::standard, Quality::standard, fx.context(), [&](const QImage&) { ++second; });
  // Several passes, where one would do for an idle canvas, show that the request waits rather than
  // merely being late.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(fx.faceRenders, 0) << "nothing is drawn while panning";
  fx.state.setPanning(false);
  for (int i = 0; i < 4 && first == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "the merged request's callback is dropped";
  EXPECT_EQ(fx.faceRenders, 1);

  // This card is never put in the state, so its request ends without a face and without a
  // callback.
  const CanvasCard gone = snapshotCard();
  int goneRendered = 0;
  fx.render(gone, Fidelity::standard, Quality::standard, &goneRendered);
  EXPECT_EQ(goneRendered, 0) << "a card missing from the state renders nothing";
}

// While the editor holds the cards' renders (a save writes), no face is drawn: neither of a card asked for then, nor
// of one whose media came in meanwhile; once the hold ends, each renders once and its caller is told.
TEST(CardSnapshotCache, NoFaceIsDrawnWhileTheEditorHoldsTheRendersAndEachRendersOnceAfter) {
  CacheFixture fx;
  std::vector<CardSnapshotRendering::MediaReply> loading;
  // Keeps the slow card's reply back so the test can deliver it during the hold; any other card
  // gets its reply at once.
  fx.cache.setMediaLoader([&](const CanvasCard& card, Fidelity, Quality, const CardSnapshotRenderContext&, QObject*,
                              CardSnapshotRendering::MediaReply reply) {
    if (card.label == QStringLiteral("Slow")) {
      loading.push_back(std::move(reply));
      return;
    }
    reply(std::nullopt);
  });
  CanvasCard slow = snapshotCard();
  slow.label = QStringLiteral("Slow");
  const CanvasCard later = snapshotCard();
  fx.state.setCards({slow, later});
  int slowRendered = 0;
  int laterRendered = 0;
  fx.cache.requestRender(slow, Fidelity::standard, Quality::standard, fx.context(),
                         [&](const QImage&) { ++slowRendered; });
  // The hold must start after the load has begun, or the slow card would only be a second case of
  // a card asked for during the hold.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loading.empty(); }, test::kHangMilliseconds));

  fx.state.setHoldsCardRenders(true);
  fx.cache.requestRender(later, Fidelity::standard, Quality::standard, fx.context(),
                         [&](const QImage&) { ++laterRendered; });
  // The loader appends to the same list, so the replies are moved out first: a load started from
  // within a reply would otherwise change the list while it is being walked.
  std::vector<CardSnapshotRendering::MediaReply> replies = std::move(loading);
  loading.clear();
  for (auto& reply : replies) reply(std::nullopt);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(fx.faceRenders, 0) << "nothing is drawn while held";
  EXPECT_EQ(slowRendered + laterRendered, 0);

  // No events are run between the end of the hold and the change of loader below.
  fx.state.setHoldsCardRenders(false);
  // The slow card loads its media again, now at once.
  fx.cache.setMediaLoader([](const CanvasCard&, Fidelity, Quality, const CardSnapshotRenderContext&, QObject*,
                             CardSnapshotRendering::MediaReply reply) { reply(std::nullopt); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return slowRendered == 1 && laterRendered == 1; }, test::kHangMilliseconds));
  // One face for each card: the reply delivered during the hold led to no drawing of its own, then
  // or later.
  EXPECT_EQ(fx.faceRenders, 2);
  EXPECT_TRUE(fx.cache.cachedImage(slow, Fidelity::standard, Quality::standard));
  EXPECT_TRUE(fx.cache.cachedImage(later, Fidelity::standard, Quality::standard));
}

TEST(CardSnapshotCache, AFailedRenderLogsStoresNothingAndLeavesTheKeyFree) {
  CacheFixture fx;
  fx.failRenders = true;
  const CanvasCard card = snapshotCard();
  fx.state.setCards({card});
  // Static, because a Qt message handler is a plain function pointer and its lambda can capture
  // nothing. It is cleared since it would keep its lines if the test ran twice in one process.
  static QStringList messages;
  messages.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QByteArray(context.category).contains("rendering")) messages.append(message);
      });
  int rendered = 0;
  fx.render(card, Fidelity::standard, Quality::standard, &rendered);
  // Put back before the checks, so a failing assertion cannot leave the test's handler installed
  // for later tests.
  qInstallMessageHandler(previous);
  EXPECT_EQ(rendered, 0);
  EXPECT_EQ(fx.cache.count(), 0);
  // A key left pending would swallow later requests for the card as merged ones, and it would
  // never be drawn again.
  EXPECT_FALSE(fx.cache.isPending({card.id, Fidelity::standard, Quality::standard}));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.first(),
            QStringLiteral("CardSnapshotCache: ImageRenderer.cgImage returned nil for card %1 (kind: image)")
                .arg(card.id.toString(QUuid::WithoutBraces).toUpper()));
}

TEST(CardSnapshotCache, KeepsTheNewest256AndAFifthOfTheMachineBudget) {
  CacheFixture fx;
  QList<CanvasCard> cards;
  // One card more than the cache keeps. Rendered in order, the first is the oldest and the only
  // one to go, which leaves 256 entries of 64 bytes, 16384 in all.
  for (int i = 0; i < 257; ++i) cards.append(snapshotCard());
  fx.state.setCards(cards);
  for (const CanvasCard& card : cards) fx.render(card);
  EXPECT_EQ(fx.cache.count(), 256);
  EXPECT_FALSE(fx.cache.entry({cards.first().id, Fidelity::standard, Quality::standard}));
  EXPECT_EQ(fx.cache.totalBytes(), 256 * 64);

  // A fifth of 104857600 bytes is 20971520. A fifth of 96 MiB is 20132659.2, and the fraction is
  // cut off. A fifth of 10 MiB would be 2097152, so the floor of 16 MiB, 16777216, applies
  // instead.
  EXPECT_EQ(CardSnapshotCache::byteBudgetFor(100LL * 1024 * 1024), 20971520);
  EXPECT_EQ(CardSnapshotCache::byteBudgetFor(96LL * 1024 * 1024), 20132659);
  EXPECT_EQ(CardSnapshotCache::byteBudgetFor(10LL * 1024 * 1024), 16777216);

  // One raster of 64 bytes fits in 100 and two, at 128, do not, so a single entry stays.
  fx.cache.setByteBudgetProvider([] { return std::int64_t(100); });
  fx.cache.applyBudget(0);
  EXPECT_EQ(fx.cache.count(), 1) << "the newest entry fits the budget";
  EXPECT_EQ(fx.cache.totalBytes(), 64);
}

TEST(CardSnapshotCache, TrimEmptiesTheStoreAndPurgeAlsoForgetsPendingRenders) {
  CacheFixture fx;
  const CanvasCard card = snapshotCard();
  const CanvasCard other = snapshotCard();
  fx.state.setCards({card, other});
  fx.render(card);
  // The argument is the share to keep: 1.0 removes nothing, 0 removes everything stored.
  fx.cache.trim(1.0);
  EXPECT_EQ(fx.cache.count(), 1);
  // An empty callback is accepted; the raster is still stored.
  fx.cache.requestRender(other, Fidelity::standard, Quality::standard, fx.context(), {});
  fx.cache.trim(0);
  EXPECT_EQ(fx.cache.currentBytes(), 0);
  EXPECT_TRUE(fx.cache.isPending({other.id, Fidelity::standard, Quality::standard}));
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.cache.count(), 1) << "a render under way stores into the emptied store";

  // The trim above removed this card's raster, so the request really starts a render and leaves a
  // pending key for the purge to forget. A card still stored would have ended the request at once.
  fx.cache.requestRender(card, Fidelity::standard, Quality::standard, fx.context(), {});
  fx.cache.purge();
  EXPECT_EQ(fx.cache.currentBytes(), 0);
  EXPECT_EQ(fx.cache.count(), 0);
  EXPECT_FALSE(fx.cache.isPending({card.id, Fidelity::standard, Quality::standard}));
}

TEST(CardSnapshotCache, DiscardingForgetsStoredRastersAndDropsTheResultOfARenderUnderWay) {
  CacheFixture fx;
  const CanvasCard card = snapshotCard();
  const CanvasCard other = snapshotCard();
  fx.state.setCards({card, other});
  fx.render(card);
  ASSERT_EQ(fx.cache.count(), 1);
  // A render whose media is still loading when the cache is told its sources changed.
  CardSnapshotRendering::MediaReply loading;
  // The reply is kept instead of called, so the render stays open between its load and its drawing
  // for as long as the test needs.
  fx.cache.setMediaLoader([&](const CanvasCard&, Fidelity, Quality, const CardSnapshotRenderContext&, QObject*,
                              CardSnapshotRendering::MediaReply reply) { loading = std::move(reply); });
  int rendered = 0;
  fx.render(other, Fidelity::standard, Quality::standard, &rendered);
  ASSERT_TRUE(loading);

  fx.cache.discardAll();
  EXPECT_EQ(fx.cache.count(), 0);
  EXPECT_EQ(fx.cache.currentBytes(), 0);
  // The late reply arrives after the discard. Its render must neither store a raster nor call
  // back, or a picture of the old sources would return to the emptied cache.
  loading(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.cache.count(), 0) << "a raster drawn from the old sources is not kept";
  EXPECT_EQ(rendered, 0);

  // Asked again, the card renders afresh.
  fx.cache.setMediaLoader([](const CanvasCard&, Fidelity, Quality, const CardSnapshotRenderContext&, QObject*,
                             CardSnapshotRendering::MediaReply reply) { reply(std::nullopt); });
  // The discarded render must not keep the key occupied, or this request would be merged into it
  // and never be answered.
  fx.render(other, Fidelity::standard, Quality::standard, &rendered);
  EXPECT_EQ(rendered, 1);
  EXPECT_EQ(fx.cache.count(), 1);
}

// A canvas that asks for many renders at once (a board of notes zoomed out) gets them a turn at a time: work queued
// after the asking pass (input, timers, the editor's own steps) comes in after the first turn, not after them all.
// Every render still comes, in the order asked.
TEST(CardSnapshotCache, ManyRendersRunInTurnsThatLetOtherWorkIn) {
  CacheFixture fx;
  // Time moves only when a face is drawn, so the length of a turn does not depend on the speed of
  // the machine.
  std::int64_t clock = 0;
  fx.cache.setRenderTurnClock([&clock] { return clock; });
  fx.cache.setFaceRenderer(
      [&](const CanvasCard&, Fidelity, const CardSnapshotRenderContext&, const std::optional<CardSnapshotMedia>&) {
        ++fx.faceRenders;
        clock += 5;  // each face takes 5 ms
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
      });
  QList<CanvasCard> cards;
  for (int i = 0; i < 20; ++i) cards.append(snapshotCard(CardKind::stickyNote));
  fx.state.setCards(cards);
  QList<QUuid> order;
  for (const CanvasCard& card : cards) {
    fx.cache.requestRender(card, Fidelity::standard, Quality::standard, fx.context(),
                           [&order, id = card.id](const QImage&) { order.append(id); });
  }
  // Stays -1 if the timer never fires, which tells that apart from firing before any face was
  // drawn.
  int doneWhenOtherWorkRan = -1;
  // Queued after all twenty requests, so it can run early only if the cache gives the event loop
  // back between turns.
  QTimer::singleShot(0, [&] { doneWhenOtherWorkRan = fx.faceRenders; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return fx.cache.pendingCount() == 0; }, test::kHangMilliseconds));
  // The first turn ends once 12 ms have gone: three faces of 5 ms.
  EXPECT_EQ(doneWhenOtherWorkRan, 3);
  EXPECT_EQ(fx.faceRenders, 20);
  QList<QUuid> asked;
  for (const CanvasCard& card : cards) asked.append(card.id);
  EXPECT_EQ(order, asked);
}

TEST(CardSnapshotRendering, RasterSizesFollowFidelityAndBackingScaleWithinTheCap) {
  struct Case {
    double width;
    double height;
    Fidelity fidelity;
    double backing;
    QSize pixels;
  };
  // The sizes include 32 units added to each side length: at standard, (400 + 32) * 1.5 = 648 and
  // (300 + 32) * 1.5 = 498. At full fidelity the factor is 5 for a backing scale of 2, and 2.5 for
  // 0.5, which counts as 1. Above 8192 both sides shrink together: 9032 by 4532 becomes 8192 by
  // 4111.
  const Case cases[] = {
      {400, 300, Fidelity::standard, 2, {648, 498}}, {400, 300, Fidelity::high, 2, {972, 747}},
      {400, 300, Fidelity::full, 2, {2160, 1660}},   {400, 300, Fidelity::full, 0.5, {1080, 830}},
      {9000, 9000, Fidelity::full, 2, {8192, 8192}}, {9000, 4500, Fidelity::full, 2, {8192, 4111}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fidelity " << int(c.fidelity));
    EXPECT_EQ(
        CardSnapshotRendering::rasterGeometry(snapshotCard(CardKind::image, c.width, c.height), c.fidelity, c.backing)
            .pixels,
        c.pixels);
  }
  // A card with no width gives an empty size rather than a raster of margins alone.
  EXPECT_TRUE(
      CardSnapshotRendering::rasterGeometry(snapshotCard(CardKind::image, 0, 300), Fidelity::full, 2).pixels.isEmpty());

  CardSnapshotRenderContext context;
  const QImage note =
      CardSnapshotRendering::renderImage(snapshotCard(CardKind::stickyNote), Fidelity::standard, context, std::nullopt);
  ASSERT_EQ(note.size(), QSize(648, 498));
  EXPECT_EQ(qAlpha(note.pixel(2, 2)), 0) << "the margin is transparent";
  // This is the centre of the 648 by 498 raster.
  EXPECT_GT(qAlpha(note.pixel(324, 249)), 0) << "the face is drawn in the middle";
}

// Either one being full is enough for 2048 pixels; full fidelity gets it even at standard quality.
TEST(CardSnapshotRendering, ImageThumbnailsAreLargerAtFullFidelityOrQuality) {
  EXPECT_EQ(CardSnapshotRendering::imageThumbnailMaxPixels(Fidelity::high, Quality::standard), 1024);
  EXPECT_EQ(CardSnapshotRendering::imageThumbnailMaxPixels(Fidelity::high, Quality::full), 2048);
  EXPECT_EQ(CardSnapshotRendering::imageThumbnailMaxPixels(Fidelity::full, Quality::standard), 2048);
}

TEST(CardSnapshotRendering, TheModifierPreviewGetsOnlyPreviewableModifiersOfVisualCardsWithAThumbnail) {
  // The filter is shared by all callers of the rendering code, so it is taken out again at the end
  // of the test. No renderer is installed here, as each call below passes its own.
  CardSnapshotRendering::installModifierPreview(
      [](const QList<Modifier>& modifiers) {
        QList<Modifier> kept;
        for (const Modifier& modifier : modifiers) {
          if (modifier.kindID == QStringLiteral("blur")) kept.append(modifier);
        }
        return kept;
      },
      {});
  QList<QList<Modifier>> calls;
  const CardSnapshotRendering::ModifierPreviewRenderer renderer =
      [&](const QImage& source, const QList<Modifier>& modifiers, const QUuid&, std::uint64_t, QObject*,
          std::function<void(QImage)> reply) {
        calls.append(modifiers);
        reply(source.mirrored());
      };
  CardSnapshotMedia withThumbnail;
  // The pixels are left unset: only the presence of a thumbnail matters here.
  withThumbnail.thumbnail = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  Modifier blur;
  blur.kindID = QStringLiteral("blur");
  Modifier speed;
  speed.kindID = QStringLiteral("speed");

  struct Case {
    const char* name;
    CardKind kind;
    QList<Modifier> modifiers;
    bool hasThumbnail;
    bool expectsPreview;
  };
  // In the first case the filter reduces speed and blur to blur alone, and the renderer must
  // receive just that. Each other case lacks one condition: a modifier that passes the filter, a
  // thumbnail, or a visual card kind.
  const Case cases[] = {
      {"image with a previewable modifier", CardKind::image, {speed, blur}, true, true},
      {"image without one", CardKind::image, {speed}, true, false},
      {"video without a thumbnail", CardKind::video, {blur}, false, false},
      {"text", CardKind::text, {blur}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    CanvasCard card = snapshotCard(c.kind);
    card.modifiers = c.modifiers;
    std::optional<CardSnapshotMedia> result;
    CardSnapshotRendering::applyModifierPreview(c.hasThumbnail ? std::optional(withThumbnail) : CardSnapshotMedia{},
                                                card, renderer, nullptr,
                                                [&](std::optional<CardSnapshotMedia> media) { result = media; });
    // Checked without running the event loop: the media comes back during the call, also when no
    // preview is made.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->modifierPreviewThumbnail.has_value(), c.expectsPreview);
    EXPECT_EQ(calls, c.expectsPreview ? QList<QList<Modifier>>{{blur}} : QList<QList<Modifier>>{});
  }
  CardSnapshotRendering::installModifierPreview({}, {});
}

TEST(TextCardSnapshotCache, AHugeCardIsDrawnAtALoweredScaleWithinTheCap) {
  CanvasCard card = snapshotCard(CardKind::text, 9000, 9000);
  card.metadata.scriptText = QStringLiteral("Big");
  // The drawn width is 30 less than the card's. At 1.5 it would be 13455 pixels, so the scale
  // drops to 8192 / 8970, about 0.913. The 400 wide card needs 925 pixels at 2.5 and keeps its
  // scale.
  EXPECT_DOUBLE_EQ(TextCardSnapshotCache::cappedRenderScale(card, 1.5), 1.5 * 8192 / (1.5 * 8970));
  EXPECT_DOUBLE_EQ(TextCardSnapshotCache::cappedRenderScale(snapshotCard(CardKind::text), 2.5), 2.5);
  CanvasCard strip = snapshotCard(CardKind::text, 9000, 100);  // a long strip keeps the raster small
  strip.metadata.scriptText = QStringLiteral("Long");
  TextCardSnapshotCache cache;
  const std::optional<QImage> image = cache.image(strip, 5);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 8192);
}

}  // namespace
}  // namespace vorn
