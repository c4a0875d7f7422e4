/*
 * Applies input snapshots to a selection chrome reconciler and inspects the marquee layer and the
 * card outlines it leaves behind. An input holds the selected, input and hovered cards, the
 * marquee, the drag and the camera, while a separate effects budget governs animation. Outlines
 * persist between applies and are found by card id, so many tests apply once to set a starting
 * state, change one or two fields and apply again. The first apply can leave a fade on a new
 * outline, which tests about later movement clear before they go on.
 */
#include "canvas/layers/CanvasSelectionChromeReconciler.h"

#include "RecordingLayerHost.h"
#include "canvas/cards/CardChrome.h"

#include <gtest/gtest.h>

#include <variant>

namespace vorn {
namespace {

// All cards are 200 by 100, and the expected sizes further down are worked out from that.
CanvasCard chromeCard(CardKind kind, double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{200, 100};
  return card;
}

QColor chromeColorAt(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Both layers hang under the root that the host was given, so changes to either can reach its
// counter. The budget callbacks capture this and read the fields when called, so a test may set
// intensity or unconstrained after construction, but the fixture must not be copied or moved.
struct ChromeFixture {
  std::shared_ptr<Layer> root = std::make_shared<Layer>();
  std::shared_ptr<ShapeLayer> marquee = std::make_shared<ShapeLayer>();
  std::shared_ptr<Layer> chrome = std::make_shared<Layer>();
  RecordingLayerHost host{root};
  double intensity = 1;
  bool unconstrained = true;
  CanvasSelectionChromeReconciler reconciler{marquee, chrome};

  ChromeFixture() {
    root->addSublayer(marquee);
    root->addSublayer(chrome);
    reconciler.setEffectsBudget({[this] { return intensity; }, [this] { return unconstrained; }});
  }
  std::shared_ptr<Layer> drawn(std::size_t index) const { return chrome->sublayers().at(index); }
};

TEST(CanvasSelectionChrome, GivesEachOutlinedCardOneOutlineByRole) {
  ChromeFixture fixture;
  const CanvasCard a = chromeCard(CardKind::image, 0, 0);
  const CanvasCard b = chromeCard(CardKind::video, 400, 0);
  const CanvasCard c = chromeCard(CardKind::audio, 800, 0);
  CanvasSelectionChromeReconciler::Input input;
  input.selectedCards = {a, b};
  // The selected cards come first, so a is already placed when this list is read and only c is
  // added, giving a, b, c.
  input.inputCards = {c, a};
  input.hoveredCard = b;
  fixture.reconciler.apply(input);

  // a is both selected and an input, b is hovered and selected: each drawn once, in the selected list's order.
  ASSERT_EQ(fixture.chrome->sublayers().size(), 3u);
  EXPECT_EQ(fixture.drawn(0), fixture.reconciler.outline(a.id));
  EXPECT_EQ(fixture.drawn(1), fixture.reconciler.outline(b.id));
  EXPECT_EQ(fixture.drawn(2), fixture.reconciler.outline(c.id));
  struct Case {
    const char* name;
    QUuid id;
    QColor stroke;
    double width;
  };
  // Being an input outranks being selected, so a takes the input colour. A selected card that is
  // not an input takes the accent of its kind, and hovering b does not thin its line to the hover
  // width.
  const Case cases[] = {
      {"selected and input", a.id, chromeColorAt(CanvasSelectionChromeReconciler::inputColor(), 0.9), 3.0},
      {"hovered and selected", b.id, chromeColorAt(layerAccentColor(CardKind::video), 0.9), 3.0},
      {"input only", c.id, chromeColorAt(CanvasSelectionChromeReconciler::inputColor(), 0.9), 3.0},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    const auto outline = fixture.reconciler.outline(entry.id);
    EXPECT_EQ(outline->strokeColor(), entry.stroke);
    EXPECT_DOUBLE_EQ(outline->lineWidth(), entry.width);
    EXPECT_EQ(outline->lineJoin(), Qt::RoundJoin);
    EXPECT_EQ(outline->lineCap(), Qt::RoundCap);
  }

  // A hovered card in neither list gets the thinner, fainter hover outline on top.
  const CanvasCard d = chromeCard(CardKind::music, 1200, 0);
  // Replaces b as the hovered card. b keeps its outline because it is still selected, so the count
  // grows from three to four.
  input.hoveredCard = d;
  fixture.reconciler.apply(input);
  ASSERT_EQ(fixture.chrome->sublayers().size(), 4u);
  EXPECT_EQ(fixture.drawn(3), fixture.reconciler.outline(d.id));
  EXPECT_DOUBLE_EQ(fixture.reconciler.outline(d.id)->lineWidth(), 2.25);
  EXPECT_EQ(fixture.reconciler.outline(d.id)->strokeColor(), chromeColorAt(layerAccentColor(CardKind::music), 0.72));

  // A default input clears what earlier applies drew: the outlines are removed, while the marquee
  // layer stays mounted, hidden and with an empty path.
  fixture.reconciler.apply(CanvasSelectionChromeReconciler::Input{});
  EXPECT_TRUE(fixture.chrome->sublayers().empty());
  EXPECT_TRUE(fixture.marquee->isHidden());
  EXPECT_TRUE(fixture.marquee->path().isEmpty());
}

TEST(CanvasSelectionChrome, DrawsTheMarqueeInTheColourOfTheGesture) {
  ChromeFixture fixture;
  CanvasSelectionChromeReconciler::Input input;
  input.marqueeRect = QRectF(10, 20, 30, 40);
  // Both modes run on one fixture with the same rectangle, so the second pass shows that a change
  // of mode alone recolours the marquee.
  for (bool picking : {false, true}) {
    SCOPED_TRACE(picking ? "picking inputs" : "selecting");
    input.isPickingInputs = picking;
    fixture.reconciler.apply(input);
    const QColor color = CanvasSelectionChromeReconciler::marqueeColor(picking);
    EXPECT_FALSE(fixture.marquee->isHidden());
    EXPECT_EQ(fixture.marquee->frame(), QRectF(10, 20, 30, 40));
    // The path is relative to the layer's frame, so the marquee's offset of 10, 20 must not appear
    // in it a second time.
    EXPECT_EQ(fixture.marquee->path().boundingRect(), QRectF(0, 0, 30, 40));
    EXPECT_EQ(fixture.marquee->fillColor(), chromeColorAt(color, 0.04));
    EXPECT_EQ(fixture.marquee->strokeColor(), chromeColorAt(color, 0.3));
  }
  // Pins the actual colour, since the checks in the loop take their expected value from the same
  // function as the reconciler's callers can.
  EXPECT_EQ(CanvasSelectionChromeReconciler::marqueeColor(false), QColor(163, 58, 82));
}

TEST(CanvasSelectionChrome, DraggedOutlineFollowsTheLiveDeltaWithoutAnimating) {
  ChromeFixture fixture;
  const CanvasCard card = chromeCard(CardKind::image, 100, 100);
  CanvasSelectionChromeReconciler::Input input;
  input.selectedCards = {card};
  input.draggingCardIDs = {card.id};
  input.zoom = 2;
  input.viewportOffset = QPointF(5, 5);
  fixture.reconciler.apply(input);
  const auto outline = fixture.reconciler.outline(card.id);
  // Drops any fade left by the first apply, so the final check sees just what the second one adds.
  outline->removeAllAnimations();

  // The lift would animate a card in place; a dragged one jumps, whatever its scale does.
  input.liveDragDelta = QSizeF(30, -10);
  input.visualScales = {{card.id, 1.05}};
  fixture.reconciler.apply(input);
  // The drawn card is world size times zoom times visual scale: 200 * 2 * 1.05 = 420 by 100 * 2 *
  // 1.05 = 210.
  const double w = 200 * 2 * 1.05;
  const double h = 100 * 2 * 1.05;
  // A card's position is its centre. The drag delta is in world units and is added before zooming,
  // the viewport offset after it, which gives 265, 185.
  const QPointF centre(5 + 2 * (100 + 30), 5 + 2 * (100 - 10));
  EXPECT_NEAR(outline->frame().center().x(), centre.x(), 1e-9);
  EXPECT_NEAR(outline->frame().center().y(), centre.y(), 1e-9);
  // The outline is 3 larger than the card on each axis, here 423 by 213. That margin is not
  // multiplied by the zoom or the scale.
  EXPECT_NEAR(outline->frame().width(), w + 3, 1e-9);
  EXPECT_NEAR(outline->frame().height(), h + 3, 1e-9);
  EXPECT_FALSE(outline->hasAnimations());
}

TEST(CanvasSelectionChrome, CameraMovementAloneDoesNoWork) {
  ChromeFixture fixture;
  CanvasSelectionChromeReconciler::Input input;
  input.selectedCards = {chromeCard(CardKind::image, 0, 0)};
  input.marqueeRect = QRectF(0, 0, 10, 10);
  fixture.reconciler.apply(input);
  // Mounting has already raised the counter, so it is reset to count the second apply alone.
  fixture.host.changes = 0;
  input.isCameraMoving = true;
  fixture.reconciler.apply(input);
  EXPECT_EQ(fixture.host.changes, 0);
  // Equal sets and dictionaries filled in another order are the same input.
  const QUuid x = QUuid::createUuid();
  const QUuid y = QUuid::createUuid();
  input.draggingCardIDs = {x, y};
  input.visualScales = {{x, 1.1}, {y, 1.2}};
  // The copy is emptied and refilled in the opposite order, so the contents match while the
  // insertion history differs.
  CanvasSelectionChromeReconciler::Input reordered = input;
  reordered.draggingCardIDs = {};
  reordered.draggingCardIDs.insert(y);
  reordered.draggingCardIDs.insert(x);
  reordered.visualScales = {};
  reordered.visualScales.insert(y, 1.2);
  reordered.visualScales.insert(x, 1.1);
  // -0.0 equals 0.0 but has different bits, so a hash over the raw bits would tell these two
  // inputs apart.
  reordered.liveDragDelta = QSizeF(-0.0, -0.0);
  EXPECT_EQ(CanvasSelectionChromeReconciler::inputHash(input), CanvasSelectionChromeReconciler::inputHash(reordered));
}

TEST(CanvasSelectionChrome, FadesNewSelectedOutlinesInByTheEffectsIntensity) {
  struct Case {
    const char* name;
    double intensity;
    bool hovered;
    std::optional<double> duration;
  };
  // The duration is not simply proportional to the intensity: 0.35 gives 0.05, where 0.08 * 0.35
  // would be 0.028. At 0 no animation is added at all, rather than one of zero length.
  const Case cases[] = {
      {"full effects", 1, false, 0.08},
      {"strained entry machine", 0.35, false, 0.05},
      {"no effects", 0, false, std::nullopt},
      {"a hover outline never fades", 1, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChromeFixture fixture;
    fixture.intensity = c.intensity;
    const CanvasCard card = chromeCard(CardKind::image, 0, 0);
    CanvasSelectionChromeReconciler::Input input;
    if (c.hovered) {
      input.hoveredCard = card;
    } else {
      input.selectedCards = {card};
    }
    fixture.reconciler.apply(input);
    const LayerAnimation* appear = fixture.reconciler.outline(card.id)->animation("vorn.selectionChrome.appear");
    // Checks presence in both directions, and stops here on a mismatch so that neither the
    // animation nor the expected duration is read when it is missing.
    ASSERT_EQ(appear != nullptr, c.duration.has_value());
    if (!appear) continue;
    EXPECT_DOUBLE_EQ(appear->duration, *c.duration);
    EXPECT_EQ(appear->keyPath, QStringLiteral("opacity"));
    EXPECT_EQ(std::get<double>(*appear->from), 0.0);
    EXPECT_EQ(std::get<double>(*appear->to), 1.0);
  }
}

TEST(CanvasSelectionChrome, LiftsInPlaceOnlyWhenUnconstrainedAndStill) {
  struct Case {
    const char* name;
    bool unconstrained;
    bool cameraMoving;
    bool animates;
  };
  // Both conditions must hold for the lift to animate, and each of the last two rows breaks one of
  // them.
  const Case cases[] = {
      {"unconstrained and still", true, false, true},
      {"while the camera moves", true, true, false},
      {"under a constrained budget", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChromeFixture fixture;
    fixture.unconstrained = c.unconstrained;
    const CanvasCard card = chromeCard(CardKind::image, 100, 100);
    CanvasSelectionChromeReconciler::Input input;
    input.selectedCards = {card};
    input.isCameraMoving = c.cameraMoving;
    fixture.reconciler.apply(input);
    const auto outline = fixture.reconciler.outline(card.id);
    // Copied before the second apply because the same outline layer is updated in place.
    const QRectF before = outline->frame();
    const QPainterPath pathBefore = outline->path();
    outline->removeAllAnimations();

    // Going from no entry to 1.05 is the sole change between the two applies, so any animation
    // found below comes from the scale.
    input.visualScales = {{card.id, 1.05}};
    fixture.reconciler.apply(input);
    const QRectF after = outline->frame();
    // Checked in all three cases: 200 * 1.05 + 3 = 213, up from 203. Without an animation the
    // outline still reaches its new size, it just jumps there.
    EXPECT_NEAR(after.width(), 200 * 1.05 + 3, 1e-9);
    const LayerAnimation* bounds = outline->animation("vorn.hoverLift.selectionBounds");
    const LayerAnimation* position = outline->animation("vorn.hoverLift.selectionPosition");
    const LayerAnimation* path = outline->animation("vorn.hoverLift.selectionPath");
    EXPECT_EQ(bounds != nullptr, c.animates);
    EXPECT_EQ(position != nullptr, c.animates);
    EXPECT_EQ(path != nullptr, c.animates);
    // The remaining checks dereference the animations, which are null in the cases that do not
    // animate.
    if (!c.animates) continue;
    EXPECT_DOUBLE_EQ(bounds->duration, 0.22);
    EXPECT_EQ(bounds->timing, LayerTimingFunction::easeInEaseOut());
    // Bounds start at 0, 0 and carry the size alone, from 203 by 103 to 213 by 108. Where the
    // outline sits is animated separately, as the centre of its frame.
    EXPECT_EQ(std::get<QRectF>(*bounds->from), QRectF(0, 0, before.width(), before.height()));
    EXPECT_EQ(std::get<QRectF>(*bounds->to), QRectF(0, 0, after.width(), after.height()));
    EXPECT_EQ(std::get<QPointF>(*position->from), before.center());
    EXPECT_DOUBLE_EQ(path->duration, 0.22);
    // Half way the drawn outline lies between the old and the new one; at the end it is the new one.
    const double start = fixture.host.time;
    const QRectF halfway = outline->presentedPath(start + 0.11).boundingRect();
    EXPECT_GT(halfway.width(), pathBefore.boundingRect().width());
    EXPECT_LT(halfway.width(), outline->path().boundingRect().width());
    EXPECT_EQ(outline->presentedPath(start + 0.3), outline->path());
  }
}

}  // namespace
}  // namespace vorn
