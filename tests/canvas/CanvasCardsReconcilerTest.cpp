#include "canvas/renderer/CanvasCardsReconciler.h"

#include "canvas/layers/CardLayerPool.h"
#include "editor/CanvasState.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The position is the centre of a 400 × 300 card, so a card at (0, 0) covers -200 to 200 by -150
// to 150.
CanvasCard reconcilerCard(double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = CardKind::image;
  card.label = QStringLiteral("Card");
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{400, 300};
  return card;
}

QColor fidelityColour(CanvasCardFidelity fidelity) { return fidelity == CanvasCardFidelity::high ? Qt::blue : Qt::red; }

// Immediate media and small faces coloured by fidelity, so a fallback and its replacement differ.
struct ReconcilerFixture {
  CanvasState state;
  CardSnapshotCache cache;
  CardLayerPool pool;
  std::shared_ptr<Layer> cardsLayer = std::make_shared<Layer>();
  std::shared_ptr<Layer> proxyLayer = std::make_shared<Layer>();
  CanvasCardFidelity fidelity = CanvasCardFidelity::standard;
  int faceRenders = 0;
  int readyCalls = 0;
  QList<int> entryIndexes;
  // Declared last and therefore destroyed first, while the cache, pool, layers and counters that
  // it and its callbacks use are still alive.
  std::unique_ptr<CanvasCardsReconciler> reconciler;

  ReconcilerFixture() {
    // A budget of 2^40 bytes keeps the tiny faces from being evicted, so a test that wants
    // eviction has to call trim itself.
    cache.setByteBudgetProvider([] { return std::int64_t(1) << 40; });
    // Replies at once with no media, so a render never waits for a load.
    cache.setMediaLoader([](const CanvasCard&, CanvasCardFidelity, CardSnapshotMediaQuality,
                            const CardSnapshotRenderContext&, QObject*,
                            CardSnapshotRendering::MediaReply reply) { reply(std::nullopt); });
    cache.setFaceRenderer([this](const CanvasCard&, CanvasCardFidelity f, const CardSnapshotRenderContext&,
                                 const std::optional<CardSnapshotMedia>&) {
      ++faceRenders;
      QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
      image.fill(fidelityColour(f));
      return image;
    });
    CanvasCardsReconciler::Policies policies;
    policies.fidelity = [this](const CanvasCard&) { return fidelity; };
    // Entry animation is on for projectLoad alone; the default, none, leaves entryIndexes
    // untouched.
    policies.entryAnimationIsEnabled = [](CanvasCardEntryAnimation a) {
      return a == CanvasCardEntryAnimation::projectLoad;
    };
    // Records the stagger index in place of animating the layer.
    policies.entryAnimationApplier = [this](Layer&, int index) { entryIndexes.append(index); };
    policies.snapshotReadyHandler = [this] { ++readyCalls; };
    reconciler = std::make_unique<CanvasCardsReconciler>(cardsLayer, proxyLayer, cache, pool, policies);
  }
  CardSnapshotRenderContext context() {
    CardSnapshotRenderContext context;
    context.canvasState = &state;
    return context;
  }
  // The defaults describe a resting canvas. Two calls with the same cards and no change to the
  // state give equal inputs, and the second does nothing.
  void pass(const QList<CanvasCard>& cards, const QSet<QUuid>& dragging = {}, const QSizeF& offset = {},
            std::optional<QUuid> hovered = std::nullopt,
            CanvasCardEntryAnimation entry = CanvasCardEntryAnimation::none) {
    reconciler->reconcile(cards, dragging, context(), hovered, {}, entry, state.cardsVersion(), offset);
  }
  void renderIntoCache(const CanvasCard& card, CanvasCardFidelity f) {
    cache.requestRender(card, f, CardSnapshotMediaQuality::standard, context(), {});
    // The finished face is delivered by the event loop; without this the next pass would not find
    // it in the cache.
    QCoreApplication::processEvents();
  }
  // Asks about the fidelity the fixture currently wants, not about one that a test rendered by
  // hand.
  bool pending(const CanvasCard& card) {
    return cache.isPending({card.id, fidelity, CardSnapshotMediaQuality::standard});
  }
};

TEST(CanvasCardsReconciler, MountsCachedCardsInCanvasOrderAndEqualInputsDoNothing) {
  ReconcilerFixture fx;
  const CanvasCard a = reconcilerCard(0, 0);
  const CanvasCard b = reconcilerCard(500, 0);
  fx.state.setCards({a, b});
  fx.renderIntoCache(a, CanvasCardFidelity::standard);
  fx.renderIntoCache(b, CanvasCardFidelity::standard);
  fx.pass({a, b}, {}, {}, std::nullopt, CanvasCardEntryAnimation::projectLoad);
  ASSERT_EQ(fx.cardsLayer->sublayers().size(), 2u);
  EXPECT_EQ(fx.cardsLayer->sublayers()[0], fx.reconciler->mounted().value(a.id));
  const Layer& layer = *fx.reconciler->mounted().value(b.id);
  // The frame is centred on (500, 0): 400 + 2 × 16 = 432 wide and 300 + 2 × 16 = 332 high, so it
  // starts at x 284 and y -166.
  EXPECT_EQ(layer.frame(), QRectF(500 - 216, -166, 432, 332)) << "16 world units of margin on each side";
  EXPECT_EQ(layer.contents().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_TRUE(fx.reconciler->mountedStamps().contains(b.id));
  EXPECT_EQ(fx.entryIndexes, (QList<int>{0, 1}));

  fx.cardsLayer->removeAllSublayers();  // planted: only a pass that works puts them back
  fx.pass({a, b});
  EXPECT_TRUE(fx.cardsLayer->sublayers().empty());
  // The random id belongs to no card, so nothing else about the inputs differs.
  fx.pass({a, b}, {}, {}, QUuid::createUuid());
  EXPECT_EQ(fx.cardsLayer->sublayers().size(), 2u) << "the hovered host alone makes the pass run";

  fx.pass({b});
  EXPECT_EQ(fx.cardsLayer->sublayers().size(), 1u);
  EXPECT_FALSE(fx.reconciler->mounted().contains(a.id));
  EXPECT_FALSE(fx.reconciler->mountedStamps().contains(a.id));
  EXPECT_EQ(fx.pool.parkedCount(), 1u) << "a card that left is recycled";
}

TEST(CanvasCardsReconciler, AnUnchangedStampRequestsNoRenderAfterEviction) {
  ReconcilerFixture fx;
  const CanvasCard card = reconcilerCard(0, 0);
  fx.state.setCards({card});
  fx.renderIntoCache(card, CanvasCardFidelity::standard);
  fx.pass({card});
  fx.cache.trim(0);
  // The new hovered id gets past the equal-input check. A plain repeat would return early and
  // prove nothing about the stamp.
  fx.pass({card}, {}, {}, QUuid::createUuid());
  EXPECT_FALSE(fx.pending(card));
  EXPECT_EQ(fx.cardsLayer->sublayers().size(), 1u) << "the layer keeps its contents";
}

TEST(CanvasCardsReconciler, AFallbackIsShownThenReplacedWithoutAnotherPass) {
  ReconcilerFixture fx;
  const CanvasCard card = reconcilerCard(0, 0);
  fx.state.setCards({card});
  // Caches the high face while the fixture asks for standard, so the pass finds an image of the
  // wrong fidelity.
  fx.renderIntoCache(card, CanvasCardFidelity::high);
  fx.pass({card});
  const Layer& layer = *fx.reconciler->mounted().value(card.id);
  EXPECT_EQ(layer.contents().pixelColor(0, 0), QColor(Qt::blue));
  // A fallback gets no stamp, so the card does not count as up to date while its real render is
  // pending.
  EXPECT_FALSE(fx.reconciler->mountedStamps().contains(card.id));
  EXPECT_TRUE(fx.pending(card));
  QCoreApplication::processEvents();
  // The same layer object turns from blue to red in place. As it was already mounted, no further
  // pass has to be asked for and readyCalls stays 0.
  EXPECT_EQ(layer.contents().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_TRUE(fx.reconciler->mountedStamps().contains(card.id));
  EXPECT_EQ(fx.readyCalls, 0);
}

TEST(CanvasCardsReconciler, ACardWithoutAnyImageIsMountedByThePassAfterItsRender) {
  ReconcilerFixture fx;
  const CanvasCard card = reconcilerCard(0, 0);
  fx.state.setCards({card});
  fx.pass({card});
  EXPECT_TRUE(fx.cardsLayer->sublayers().empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.readyCalls, 1);
  // The finished render resets the hash to 0. Otherwise the next pass, with identical inputs,
  // would be skipped and the card would never be mounted.
  EXPECT_EQ(fx.reconciler->lastInputHash(), 0u);
  fx.pass({card});
  ASSERT_EQ(fx.cardsLayer->sublayers().size(), 1u);
  EXPECT_TRUE(fx.reconciler->mountedStamps().contains(card.id));
}

TEST(CanvasCardsReconciler, DraggedCardsRideTheProxyByTheDragDeltaAndRequestNoRender) {
  ReconcilerFixture fx;
  const CanvasCard cached = reconcilerCard(0, 0);
  const CanvasCard bare = reconcilerCard(600, 0);
  fx.state.setCards({cached, bare});
  fx.renderIntoCache(cached, CanvasCardFidelity::standard);
  // Both cards are dragged, but one has no image: it is neither mounted nor requested. The
  // projectLoad entry is passed to show that dragging suppresses it.
  fx.pass({cached, bare}, {cached.id, bare.id}, QSizeF(30, 40), std::nullopt, CanvasCardEntryAnimation::projectLoad);
  ASSERT_EQ(fx.proxyLayer->sublayers().size(), 1u);
  EXPECT_TRUE(fx.cardsLayer->sublayers().empty());
  EXPECT_EQ(fx.proxyLayer->transform(), QTransform::fromTranslate(30, 40));
  EXPECT_EQ(fx.proxyLayer->sublayers()[0]->position(), QPointF(0, 0)) << "the layer keeps the committed position";
  EXPECT_FALSE(fx.pending(bare));
  EXPECT_TRUE(fx.entryIndexes.isEmpty()) << "dragged cards do not fade in";

  // Ending the drag moves the cached card back to the cards layer and clears the proxy's offset.
  // The count stays at one because the other card still has no image.
  fx.pass({cached, bare});
  EXPECT_EQ(fx.cardsLayer->sublayers().size(), 1u);
  EXPECT_TRUE(fx.proxyLayer->transform().isIdentity());
}

TEST(CanvasCardsReconciler, EntryDelaysAreStaggeredAndCappedAndTheLiftAnimatesOnlyAChange) {
  // The delay is 0.012 s per index up to index 15, which gives 0.18; index 20 would give 0.24 but
  // stays at 0.18.
  for (const auto& [index, delay] :
       {std::pair{0, 0.0}, std::pair{1, 0.012}, std::pair{15, 0.18}, std::pair{20, 0.18}}) {
    EXPECT_NEAR(CanvasCardsReconciler::entryDelay(index), delay, 1e-12) << index;
  }
  Layer layer;
  // A new layer already has scale 1, so nothing changes and no animation is added.
  CanvasCardsReconciler::applyVisualScale(layer, 1);
  EXPECT_FALSE(layer.hasAnimations());
  CanvasCardsReconciler::applyEntryAnimation(layer, 3);
  ASSERT_TRUE(layer.animation(QStringLiteral("canvasCardEntry.transform")));
  EXPECT_NEAR(layer.animation(QStringLiteral("canvasCardEntry.transform"))->beginTime, 0.036, 1e-12);
  // The lift removes the running entry animation and adds its own, so the two do not both drive
  // the transform. The layer's own transform takes the final scale at once.
  CanvasCardsReconciler::applyVisualScale(layer, 1.04);
  EXPECT_FALSE(layer.animation(QStringLiteral("canvasCardEntry.transform")));
  EXPECT_TRUE(layer.animation(QStringLiteral("vorn.hoverLift.transform")));
  EXPECT_EQ(layer.transform(), QTransform::fromScale(1.04, 1.04));
}

}  // namespace
}  // namespace vorn
