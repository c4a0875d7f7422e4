/*
 * Exercises the layer that pictures a generating card and the reconciler that keeps such layers
 * mounted in a container. The layer tests call configure directly and read the result: the content
 * picture, the geometry, the two endless rotations and the fixed drawing values. The reconciler
 * test hands in a factory of layers that record their configure calls, and a recording host counts
 * changes, so skipped work can be told from repeated work.
 */
#include "canvas/layers/CanvasGenerationCardsReconciler.h"
#include "canvas/layers/GenerationCardLayer.h"

#include "RecordingLayerHost.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// worldPosition is the card's centre: at (300, 200) the card covers x 200 to 400 and y 140 to 260.
// Each call makes a new id, so a test has to reuse one card to mean the same card.
CanvasCard generationTestCard(double x, double y, std::optional<qint64> credits = 1) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::image;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{200, 120};
  card.metadata.prompt = QStringLiteral("A lighthouse at dusk");
  card.metadata.estimatedGenerationCredits = credits;
  return card;
}

TEST(GenerationCardLayer, MakesTheContentPictureOnlyWhenItsKeyChanges) {
  GenerationCardLayer layer;
  const CanvasCard card = generationTestCard(0, 0);
  layer.configure(card, QRectF(0, 0, 200, 120), 2);
  // A cache key identifies the image data, not its look: an equal key means the picture was kept,
  // where a redraw to the same pixels would give a new key.
  const qint64 first = layer.contentLayer()->contents().cacheKey();
  ASSERT_FALSE(layer.contentLayer()->contents().isNull());
  EXPECT_EQ(layer.contentLayer()->contents().size(), QSize(400, 240));

  struct Case {
    const char* name;
    QRectF frame;
    double scale;
    bool renders;
  };
  // The cases run in order on one layer, and each is compared with the picture left by the one
  // before. The move keeps size and scale and so the picture; 2.5 changes the scale and needs a
  // new one.
  const Case cases[] = {
      {"the same input again", QRectF(0, 0, 200, 120), 2, false},
      {"a move", QRectF(500, -40, 200, 120), 2, false},
      {"a scale of 2.5", QRectF(500, -40, 200, 120), 2.5, true},
  };
  qint64 previous = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer.configure(card, c.frame, c.scale);
    const qint64 now = layer.contentLayer()->contents().cacheKey();
    EXPECT_EQ(now != previous, c.renders);
    // Only the position carries a move: the frame at (500, -40) gives the centre (600, 20), while
    // the bounds still start at zero.
    EXPECT_EQ(layer.position(), c.frame.center());
    EXPECT_EQ(layer.bounds(), QRectF(0, 0, c.frame.width(), c.frame.height()));
    previous = now;
  }
}

TEST(GenerationCardLayer, RendersBelowScaleOneAtOne) {
  GenerationCardLayer layer;
  layer.configure(generationTestCard(0, 0), QRectF(0, 0, 200, 120), 0.5);
  // The layer keeps the requested scale of 0.5, but its picture is made at 1, which gives 200 by
  // 120 pixels and not 100 by 60.
  EXPECT_EQ(layer.contentLayer()->contentsScale(), 0.5);
  EXPECT_EQ(layer.contentLayer()->contents().size(), QSize(200, 120));
}

TEST(GenerationCardLayer, WithoutAFramePlacesTheLayerOnTheCard) {
  GenerationCardLayer layer;
  layer.configure(generationTestCard(300, 200), std::nullopt, 1);
  // The centre (300, 200) less half of 200 by 120 gives the corner (200, 140).
  EXPECT_EQ(layer.frame(), QRectF(200, 140, 200, 120));
}

TEST(GenerationCardLayer, AnEmptyFrameHasNoPictureUntilItGrows) {
  GenerationCardLayer layer;
  const CanvasCard card = generationTestCard(0, 0);
  // A width of zero leaves nothing to render, and that must not count as a finished picture, or
  // the layer would stay blank once it grows.
  layer.configure(card, QRectF(0, 0, 0, 120), 1);
  EXPECT_TRUE(layer.contentLayer()->contents().isNull());
  layer.configure(card, QRectF(0, 0, 200, 120), 1);
  EXPECT_FALSE(layer.contentLayer()->contents().isNull());
}

TEST(GenerationCardLayer, KeepsExactlyOneTurningAnimationPerGradient) {
  GenerationCardLayer layer;
  const CanvasCard card = generationTestCard(0, 0);
  // Place, width and scale change on each pass, up to a width of 219 and a scale of 2.9, and still
  // no second animation may pile up on a gradient.
  for (int i = 0; i < 20; ++i) layer.configure(card, QRectF(i, 0, 200 + i, 120), 1 + i * 0.1);
  struct Case {
    const char* name;
    const GradientLayer* gradient;
    QString key;
    double period;
  };
  const Case cases[] = {
      {"wash", layer.washGradientLayer().get(), GenerationCardLayer::kWashRotationKey, 6},
      {"ring", layer.borderGradientLayer().get(), GenerationCardLayer::kRingRotationKey, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An assert, because the animation looked up by this key is dereferenced right after.
    ASSERT_EQ(c.gradient->animationKeys(), std::vector<QString>{c.key});
    const LayerAnimation* rotation = c.gradient->animation(c.key);
    EXPECT_EQ(rotation->keyPath, QStringLiteral("transform.rotation.z"));
    EXPECT_DOUBLE_EQ(rotation->duration, c.period);
    EXPECT_EQ(rotation->repeatCount, LayerAnimation::kRepeatForever);
  }
}

TEST(GenerationCardLayer, DrawsAFaintWashAThinRingAndASoftGlow) {
  GenerationCardLayer layer;
  layer.configure(generationTestCard(0, 0), QRectF(0, 0, 200, 120), 1);
  EXPECT_DOUBLE_EQ(layer.washGradientLayer()->opacity(), 0.04);
  EXPECT_DOUBLE_EQ(layer.borderClipLayer()->opacity(), 0.7);
  EXPECT_DOUBLE_EQ(layer.borderMaskLayer()->lineWidth(), 1.5);
  // A stroke is centred on its path, so the path lies half of the 1.5 line width inside the card:
  // it starts at 0.75 and measures 198.5 by 118.5. The ring's outer edge then meets the card's
  // edge.
  EXPECT_EQ(layer.borderMaskLayer()->path().boundingRect(), QRectF(0.75, 0.75, 198.5, 118.5));
  EXPECT_EQ(layer.borderClipLayer()->mask(), layer.borderMaskLayer());
  EXPECT_DOUBLE_EQ(layer.shadowOpacity(), 0.16);
  EXPECT_DOUBLE_EQ(layer.shadowRadius(), 10);
  // The turning squares cover the card at every angle.
  const double diagonal = std::hypot(200.0, 120.0);
  // The side is about 233.2, the card's diagonal. A square that wide holds the circle through the
  // card's corners, so no angle uncovers one.
  EXPECT_EQ(layer.washGradientLayer()->bounds(), QRectF(0, 0, diagonal, diagonal));
  EXPECT_EQ(layer.washGradientLayer()->position(), QPointF(100, 60));
}

// Records every configure, so a test can tell which layers were updated.
class RecordingGenerationLayer : public GenerationCardLayer {
 public:
  void configure(const CanvasCard& card, const std::optional<QRectF>& frame, double scale) override {
    ++configures;
    lastFrame = frame;
    lastScale = scale;
    GenerationCardLayer::configure(card, frame, scale);
  }
  int configures = 0;
  std::optional<QRectF> lastFrame;
  double lastScale = 0;
};

struct GenerationFixture {
  std::shared_ptr<Layer> container = std::make_shared<Layer>();
  RecordingLayerHost host{container};
  // Initialised after the container it is given, as members are built in the order they are
  // declared.
  CanvasGenerationCardsReconciler reconciler{container, [] { return std::make_shared<RecordingGenerationLayer>(); }};

  RecordingGenerationLayer& layer(const QUuid& id) const {
    // The cast holds because the factory above makes only this type. Ask only for mounted ids,
    // since the result is dereferenced.
    return static_cast<RecordingGenerationLayer&>(*reconciler.mountedLayer(id));
  }
};

TEST(CanvasGenerationCardsReconciler, MovesDraggedCardsByTheDeltaAndSkipsUnchangedInput) {
  GenerationFixture fixture;
  const CanvasCard a = generationTestCard(100, 100);
  const CanvasCard b = generationTestCard(400, 100);
  const CanvasCard c = generationTestCard(700, 100);
  fixture.reconciler.reconcile({a, b, c}, {}, QSizeF(0, 0), 2);
  ASSERT_EQ(fixture.container->sublayers().size(), 3u);

  fixture.reconciler.reconcile({a, b, c}, {a.id, c.id}, QSizeF(15, -5), 2);
  // Card a is centred on (100, 100), so its frame starts at (0, 40) and the delta (15, -5) takes
  // it to (15, 35). Card b is not among the dragged ids and stays at (300, 40).
  EXPECT_EQ(fixture.layer(a.id).lastFrame, QRectF(15, 35, 200, 120));
  EXPECT_EQ(fixture.layer(b.id).lastFrame, QRectF(300, 40, 200, 120));
  EXPECT_EQ(fixture.layer(c.id).lastFrame, QRectF(615, 35, 200, 120));

  const int before = fixture.layer(a.id).configures;
  // Cleared so that the count covers the next call alone, which repeats the same cards, drag and
  // scale.
  fixture.host.changes = 0;
  fixture.reconciler.reconcile({a, b, c}, {a.id, c.id}, QSizeF(15, -5), 2);
  EXPECT_EQ(fixture.layer(a.id).configures, before);
  EXPECT_EQ(fixture.host.changes, 0);

  // The drag ends: the cards go back to their stored places; a new backing scale reaches every layer.
  fixture.reconciler.reconcile({a, b, c}, {}, QSizeF(0, 0), 3);
  EXPECT_EQ(fixture.layer(a.id).lastFrame, QRectF(0, 40, 200, 120));
  EXPECT_EQ(fixture.layer(c.id).lastScale, 3);

  fixture.reconciler.reconcile({}, {}, QSizeF(0, 0), 3);
  // An empty list has to clear both the container and the reconciler's own lookup.
  EXPECT_TRUE(fixture.container->sublayers().empty());
  EXPECT_FALSE(fixture.reconciler.mountedLayer(a.id));
}

}  // namespace
}  // namespace vorn
