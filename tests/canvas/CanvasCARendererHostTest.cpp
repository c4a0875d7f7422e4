/*
 * Checks when the renderer host does work and what ends up on its layers. State changes reach the
 * host's coordinator, which runs passes on the event loop; a pass applies the camera and, when
 * needed, mounts the cards that the view can show, with pictures taken from a snapshot cache. The
 * tests count passes and read the mounted layers, and they replace the face renderer with plain
 * colours so a single pixel tells which picture is shown. Pictures are made in the background, so
 * tests that need one wait for it with a time limit.
 */
#include "canvas/renderer/CanvasCARendererHost.h"

#include "canvas/layers/CanvasGenerationCardsReconciler.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "editor/CanvasState.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Each call gives new card and asset ids, so two cards never share an entry. With generating set,
// the card is in the generating phase with the value 0.1.
CanvasCard hostCard(double x, double y, bool generating = false) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = CardKind::image;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{400, 300};
  if (generating) card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.1);
  return card;
}

// A host of 800 × 600 over one card at the world origin, with faces that are plain red rasters.
struct HostFixture {
  // The host is declared last, so it is destroyed while the state still exists.
  CanvasState state;
  CanvasCard card = hostCard(0, 0);
  std::unique_ptr<CanvasCARendererHost> host;

  explicit HostFixture(bool active = true) {
    state.setCards({card});
    // Half of 800 × 600, which puts the world origin in the middle of the view.
    state.setViewportOffset(QPointF(400, 300));
    host = std::make_unique<CanvasCARendererHost>(state, active, CanvasCardEntryAnimation::none);
    // The drawing is replaced so that each face is the same red 8 × 8 image, whatever the card,
    // its fidelity or its media.
    host->coordinator().snapshotCache().setFaceRenderer([](const CanvasCard&, CanvasCardFidelity,
                                                           const CardSnapshotRenderContext&,
                                                           const std::optional<CardSnapshotMedia>&) {
      QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::red);
      return image;
    });
    host->resize(800, 600);
  }
  CanvasCARendererCoordinator& coordinator() { return host->coordinator(); }
  void settle() {
    // One turn may queue work for the next, so a single call could stop too early; five turns let
    // such a chain run out.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

TEST(CanvasCARendererHost, AnInactiveHostChangesNoLayerUntilItBecomesActive) {
  HostFixture fx(false);
  // The camera is changed while the host is inactive, so the first pass has something to catch up
  // on.
  fx.state.setViewportOffset(QPointF(50, 60));
  fx.settle();
  EXPECT_EQ(fx.coordinator().passCount(), 0);
  EXPECT_TRUE(fx.host->renderView()->contentLayer()->transform().isIdentity());
  EXPECT_TRUE(fx.host->renderView()->cardsLayer()->sublayers().empty());

  fx.host->setActive(true);
  // No events are processed after the activation, so this pass must have run inside the call
  // itself. It uses the offset set earlier, (50, 60).
  EXPECT_EQ(fx.coordinator().passCount(), 1) << "becoming active runs one pass at once";
  EXPECT_EQ(fx.host->renderView()->contentLayer()->transform().map(QPointF(0, 0)), QPointF(50, 60));
  int passes = fx.coordinator().passCount();
  fx.host->setAssetResolvers([](const QUuid&) { return std::optional<QUrl>(); }, {});
  EXPECT_EQ(fx.coordinator().passCount(), passes + 1) << "the first resolvers redraw what was drawn without them";
  passes = fx.coordinator().passCount();
  fx.host->setAssetResolvers([](const QUuid&) { return std::optional<QUrl>(); }, {});
  EXPECT_EQ(fx.coordinator().passCount(), passes) << "a change of the resolvers alone runs no pass";
  // Unlike the resolvers, a new entry animation runs a pass straight away.
  fx.host->setEntryAnimation(CanvasCardEntryAnimation::projectLoad);
  EXPECT_EQ(fx.coordinator().passCount(), passes + 1);
}

// Out of sight, a host that prepares ahead has the pictures of the cards it would show made, and nothing else: no
// layer changes and no pass runs until it becomes active, and then its one pass shows every card at once.
TEST(CanvasCARendererHost, AnInactiveHostPreparingAheadShowsEveryCardInItsFirstPass) {
  HostFixture fx(false);
  fx.host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fx.host.get()));
  // At zoom 1 this card lies around x = 20400 on screen, far outside the 800 pixels of the view.
  const CanvasCard farAway = hostCard(20000, 0);
  fx.state.setCards({fx.card, farAway});
  CardSnapshotCache& cache = fx.coordinator().snapshotCache();
  // Asks for exactly the picture that a pass would use now, at the fidelity the coordinator
  // chooses. One made at another fidelity would not count.
  const auto made = [&](const CanvasCard& card) {
    return cache.cachedImage(card, fx.coordinator().resolveFidelity(card), CardSnapshotMediaQuality::standard)
        .has_value();
  };
  fx.settle();
  EXPECT_FALSE(made(fx.card)) << "nothing is made ahead unless asked";

  fx.host->setPreparesWhileInactive(true);
  // Waiting for the queue to empty as well matters for the next check: a picture of the far card
  // that was merely late would otherwise go unnoticed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return made(fx.card) && cache.pendingCount() == 0; }, test::kHangMilliseconds));
  fx.settle();
  EXPECT_FALSE(made(farAway)) << "only what the view would show";
  EXPECT_EQ(fx.coordinator().passCount(), 0);
  EXPECT_TRUE(fx.host->renderView()->cardsLayer()->sublayers().empty()) << "out of sight, no layer changes";

  fx.host->setActive(true);
  // The layers are read without another turn of the event loop, so the picture has to come from
  // the cache and not from work started by the activation.
  const auto& mounted = fx.coordinator().reconciler()->mounted();
  ASSERT_TRUE(mounted.contains(fx.card.id)) << "the first pass shows the card with its picture";
  EXPECT_FALSE(mounted.value(fx.card.id)->contents().isNull());
  EXPECT_EQ(fx.host->renderView()->cardsLayer()->sublayers().size(), 1u);
}

TEST(CanvasCARendererHost, RastersDrawnBeforeTheResolversArriveAreDrawnAgainWithThem) {
  HostFixture fx;
  fx.host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fx.host.get()));
  // The face shows green once its asset resolves to a file, red before.
  fx.coordinator().snapshotCache().setFaceRenderer([](const CanvasCard& card, CanvasCardFidelity,
                                                      const CardSnapshotRenderContext& context,
                                                      const std::optional<CardSnapshotMedia>&) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    // Before any resolver is set the function is empty, and calling it would throw; the first half
    // of the condition guards against that.
    image.fill(context.assetURLResolver && context.assetURLResolver(card.assetID) ? Qt::green : Qt::red);
    return image;
  });
  // Returns an invalid colour while the card has no layer or no picture. That equals neither red
  // nor green, so the waits below simply go on.
  const auto shownColour = [&] {
    const auto& mounted = fx.coordinator().reconciler()->mounted();
    const auto layer = mounted.constFind(fx.card.id);
    if (layer == mounted.constEnd() || (*layer)->contents().isNull()) return QColor();
    return QColor((*layer)->contents().pixel(0, 0));
  };
  // Red has to be seen first. Without this wait the resolvers could arrive before the first
  // drawing, and green would not prove that anything was drawn again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownColour() == QColor(Qt::red); }, test::kHangMilliseconds));

  fx.host->setAssetResolvers([](const QUuid&) { return std::optional(QUrl::fromLocalFile("/media/card.png")); }, {});
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownColour() == QColor(Qt::green); }, test::kHangMilliseconds));
}

TEST(CanvasCARendererHost, ZoomGesturesReconcileOnlyWhenTheViewLeavesTheLastCullOrGenerationStarts) {
  HostFixture fx;
  fx.settle();
  CanvasCARendererCoordinator& coordinator = fx.coordinator();
  fx.state.setZooming(true);
  fx.settle();
  // The count is taken once the gesture has started and settled, so the later checks depend on the
  // difference and not on how many passes the start took.
  const int atStart = coordinator.cardsPassCount();
  EXPECT_TRUE(coordinator.cullCache().key.has_value());

  // Zooming in shows less of the world: 400 / 1.05 is about 381 units on each side of the origin
  // instead of 400, all of it inside what was culled before.
  fx.state.setViewportZoom(1.05);
  fx.settle();
  EXPECT_EQ(coordinator.cardsPassCount(), atStart) << "the last cull still covers the view";

  QList<CanvasCard> cards = fx.state.cards();
  cards.append(hostCard(100, 100, true));
  fx.state.setCards(cards);
  fx.settle();
  EXPECT_EQ(coordinator.cardsPassCount(), atStart + 1) << "a new generating card forces the pass";

  // A copy, because the next pass replaces the rectangle in the cache and the comparison would
  // otherwise be with itself.
  const QRectF lastCull = coordinator.cullCache().cullRect;
  // The left edge of the view moves to world x = 5000 / 1.05, about 4762, well away from the cards
  // and the last cull.
  fx.state.setViewportOffset(QPointF(-5000, 300));
  fx.settle();
  EXPECT_EQ(coordinator.cardsPassCount(), atStart + 2) << "leaving the cull clears the key and culls again";
  EXPECT_NE(coordinator.cullCache().cullRect, lastCull);
}

TEST(CanvasCARendererHost, PansOfAZoomedOutCanvasSkipTheCardsPassWithinABucket) {
  HostFixture fx;
  fx.state.setViewportZoom(0.5);
  fx.state.setPanning(true);
  fx.settle();
  const int passes = fx.coordinator().cardsPassCount();
  // At zoom 0.5 these 10 pixels are 20 world units, a step small enough to stay within the bucket.
  fx.state.setViewportOffset(QPointF(410, 300));
  fx.settle();
  EXPECT_EQ(fx.coordinator().cardsPassCount(), passes);
}

TEST(CanvasCARendererHost, SnapshotsArriveAndTheCardShowsOnScreenUntilTearDown) {
  HostFixture fx;
  fx.host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fx.host.get()));
  // Stops as soon as a layer appears and gives up after 20 turns, so a card that never shows fails
  // the check below and does not hang the test.
  for (int i = 0; i < 20 && fx.host->renderView()->cardsLayer()->sublayers().empty(); ++i) {
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(fx.host->renderView()->cardsLayer()->sublayers().size(), 1u);
  const QImage grab = fx.host->renderView()->grab().toImage();
  // The middle is taken from the picture's own size, which keeps it right on a screen with more
  // than one device pixel per point.
  const QPoint centre(grab.width() / 2, grab.height() / 2);
  EXPECT_EQ(QColor(grab.pixel(centre)), QColor(Qt::red));

  // Sharing the ownership keeps the cache alive after the host is gone, so its count can still be
  // read.
  std::shared_ptr<CardSnapshotCache> cache = fx.coordinator().sharedSnapshotCache();
  EXPECT_GT(cache->count(), 0);
  fx.host.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(cache->count(), 0) << "the torn-down renderer empties its snapshot cache";
  // The state lives longer than the host. Changing the camera now and running the event loop would
  // reach any connection that the teardown had left behind.
  fx.state.setViewportZoom(2);
  QCoreApplication::processEvents();
}

TEST(CanvasCARendererHost, FidelityFollowsKindInteractionGenerationAndTheQualityLevel) {
  struct Case {
    const char* name;
    CardKind kind;
    bool generating;
    bool editing, dragging, resizing, previewing;
    ImageZoomBucket bucket;
    int level;
    CanvasCardFidelity expected;
  };
  using F = CanvasCardFidelity;
  using B = ImageZoomBucket;
  // Text is full at rest but standard while dragged, even with the full bucket and level 2.
  // Dragging audio, resizing an image or generating gives full, while editing an image leaves it
  // at standard. For an image at rest in the full bucket the level decides: 0 holds it at
  // standard, 1 lets it rise to high.
  const Case cases[] = {
      {"text at rest", CardKind::text, false, false, false, false, false, B::standard, 0, F::full},
      {"text dragged", CardKind::text, false, false, true, false, false, B::full, 2, F::standard},
      {"image resized", CardKind::image, false, false, false, true, false, B::standard, 0, F::full},
      {"audio dragged", CardKind::audio, false, false, true, false, false, B::standard, 0, F::full},
      {"audio edited", CardKind::audio, false, true, false, false, false, B::standard, 0, F::full},
      {"image edited", CardKind::image, false, true, false, false, false, B::standard, 1, F::standard},
      {"generating", CardKind::video, true, false, false, false, false, B::standard, 0, F::full},
      {"level 0, full bucket", CardKind::image, false, false, false, false, false, B::full, 0, F::standard},
      {"level 1, full bucket", CardKind::image, false, false, false, false, false, B::full, 1, F::high},
  };
  for (const Case& c : cases) {
    CanvasCard card = hostCard(0, 0, c.generating);
    card.kind = c.kind;
    EXPECT_EQ(cardFidelity(card, c.bucket, c.editing, c.dragging, c.resizing, c.previewing, c.level), c.expected)
        << c.name;
  }
  // entry = 0, pro = 2; unconstrained = 0, strained = 1, critical = 2.
  EXPECT_EQ(snapshotQualityLevel(0, 1), 0);
  // The first argument is the machine's class, the second its load. A critical load takes even
  // class 2 down to 0, while a strained one leaves 2 and 1 as they are.
  EXPECT_EQ(snapshotQualityLevel(2, 2), 0);
  EXPECT_EQ(snapshotQualityLevel(2, 1), 2);
  EXPECT_EQ(snapshotQualityLevel(1, 1), 1);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(CanvasCARendererHost, WhileInputsArePickedCardsThePickCannotTakeAreGreyAndFaint) {
  HostFixture fx;
  CanvasCard still = hostCard(-200, 0);
  // With the origin at (400, 300), the cards at x = -200 and 200 land on pixels (200, 300) and
  // (600, 300), where the colours are read later. At 200 wide they do not overlap.
  still.worldSize = WorldSize{200, 150};
  CanvasCard voice = hostCard(200, 0);
  voice.kind = CardKind::audio;
  voice.worldSize = WorldSize{200, 150};
  CanvasCard rendering = hostCard(0, 260, true);
  rendering.kind = CardKind::video;
  fx.state.setCards({still, voice, rendering});
  fx.host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fx.host.get()));

  // A start frame takes images and finished videos: the sound card and the rendering video are dimmed.
  InputSelectionMode picking;
  picking.acceptedInputKinds = {CardKind::image, CardKind::video};
  picking.imageCapacity = 1;
  picking.videoFrameTarget = InputSelectionMode::VideoFrameTarget::startFrame;
  fx.state.setInputSelection(picking);
  // A reference to the live map, so the reads after the pick closes see the layers as they are
  // then.
  const auto& mounted = fx.coordinator().reconciler()->mounted();
  // Only the two finished cards are waited for here; the generating one has its layer in a
  // separate reconciler and is looked up there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mounted.contains(still.id) && mounted.contains(voice.id); },
                              test::kHangMilliseconds));
  fx.settle();
  EXPECT_DOUBLE_EQ(mounted.value(voice.id)->opacity(), InputSelectionMode::kDimmedOpacity);
  EXPECT_TRUE(mounted.value(voice.id)->isGrayscale());
  EXPECT_DOUBLE_EQ(mounted.value(still.id)->opacity(), 1.0);
  EXPECT_FALSE(mounted.value(still.id)->isGrayscale());
  const std::shared_ptr<GenerationCardLayer> generation =
      fx.coordinator().generationReconciler()->mountedLayer(rendering.id);
  ASSERT_NE(generation, nullptr);
  EXPECT_DOUBLE_EQ(generation->opacity(), InputSelectionMode::kDimmedOpacity);
  EXPECT_TRUE(generation->isGrayscale());

  // On screen the eligible face keeps its red; the dimmed one shows no red of its own.
  const QImage grab = fx.host->renderView()->grab().toImage();
  EXPECT_EQ(QColor(grab.pixel(200, 300)), QColor(Qt::red));
  const QColor dimmed(grab.pixel(600, 300));
  // The face is drawn with red 255 and green 0. In grey the two are equal, so a difference below
  // 60 shows that the colour is gone, whatever the card's faintness lets through from behind.
  EXPECT_LT(dimmed.red() - dimmed.green(), 60) << "the sound card's red is gone";

  // Hovering a dimmed card does nothing; closing the pick draws every card normally again.
  fx.state.setHoveredCardID(voice.id);
  EXPECT_EQ(fx.state.hoveredHostObservation(), std::nullopt);
  fx.state.setInputSelection(std::nullopt);
  fx.settle();
  EXPECT_DOUBLE_EQ(mounted.value(voice.id)->opacity(), 1.0);
  EXPECT_FALSE(mounted.value(voice.id)->isGrayscale());
  EXPECT_DOUBLE_EQ(generation->opacity(), 1.0);
  // The same card that was refused during the pick now counts as hovered, so the refusal came from
  // the pick and not from the card.
  fx.state.setHoveredCardID(voice.id);
  EXPECT_EQ(fx.state.hoveredHostObservation(), voice.id);
}

}  // namespace
}  // namespace vorn
