/*
 * Checks the pill button that a text card gets near its bottom right corner: when it shows, where
 * it sits, its colours, when its layers are touched and the shape of its icon. Most tests fill an
 * Input, pass it to apply and read the button, icon and text layers back. The recorder watches the
 * same host layer and counts changes, which tells a real update from a skipped one.
 */
#include "canvas/layers/CanvasTextCardActionReconciler.h"

#include "RecordingLayerHost.h"
#include "editor/TextStudioButtonGeometry.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The world position is the card's centre, so half the size puts the top left corner at the world
// origin, which appears at the viewport offset.
CanvasCard actionTextCard(double width, double height) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::text;
  card.worldPosition = WorldPoint{width / 2, height / 2};
  card.worldSize = WorldSize{width, height};
  return card;
}

struct ActionFixture {
  std::shared_ptr<Layer> host = std::make_shared<Layer>();
  RecordingLayerHost recorder{host};
  CanvasTextCardActionReconciler reconciler{host};

  bool allHidden() const {
    return reconciler.buttonLayer()->isHidden() && reconciler.iconLayer()->isHidden() &&
           reconciler.textLayer()->isHidden();
  }
};

TEST(CanvasTextCardAction, ShowsTheButtonOnlyOnCardsOfAtLeast190By120OnScreen) {
  struct Case {
    const char* name;
    double width;
    double height;
    bool shown;
  };
  const Case cases[] = {
      {"189 wide", 189, 300, false},
      {"119 high", 300, 119, false},
      {"190 by 120", 190, 120, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionFixture fixture;
    // Zoom 2 shows the card at twice its world size, 30 points in from the view's corner.
    CanvasTextCardActionReconciler::Input input;
    // Dividing by the zoom makes the table's sizes screen sizes: 190 by 120 becomes 95 by 60 in
    // the world, and zoom 2 doubles it again.
    input.card = actionTextCard(c.width / 2, c.height / 2);
    input.zoom = 2;
    input.viewportOffset = QPointF(30, 30);
    fixture.reconciler.apply(input);
    EXPECT_EQ(fixture.allHidden(), !c.shown);
    if (!c.shown) continue;
    const double labelWidth = textStudioButtonLabelWidth();
    // The pill ends 10 points inside the card's right and bottom edges, so its top is at 30 + 120
    // - 10 - 26 = 114. The 39 beyond the label are 11 before the icon, 11 of icon, 6 of gap and 11
    // after the text.
    const QRectF pill(30 + 190 - 10 - (labelWidth + 39), 30 + 120 - 10 - 26, labelWidth + 39, 26);
    EXPECT_EQ(fixture.reconciler.buttonLayer()->frame(), pill);
    EXPECT_EQ(fixture.reconciler.iconLayer()->frame(), QRectF(pill.left() + 11, pill.center().y() - 5.5, 11, 11));
    EXPECT_DOUBLE_EQ(fixture.reconciler.textLayer()->frame().left(), pill.left() + 28);
    EXPECT_DOUBLE_EQ(fixture.reconciler.textLayer()->frame().center().y(), pill.center().y());
    EXPECT_EQ(fixture.reconciler.textLayer()->string(), QStringLiteral("Open in Text Studio"));
    // 11 points as the rest of the interface counts them, semibold, the face the label width was measured in.
    EXPECT_EQ(fixture.reconciler.textLayer()->font(), textStudioButtonFont());
    EXPECT_EQ(textStudioButtonFont().pixelSize(), 11);
    EXPECT_EQ(textStudioButtonFont().weight(), QFont::DemiBold);
    // The canvas hit-tests the same pill, grown by 4.
    EXPECT_EQ(textStudioButtonHitFrame(QRectF(30, 30, 190, 120)), pill.adjusted(-4, -4, 4, 4));
  }

  ActionFixture fixture;
  CanvasTextCardActionReconciler::Input input;
  input.card = actionTextCard(400, 300);
  fixture.reconciler.apply(input);
  // Makes sure the button was showing, since hidden layers after the reset would otherwise prove
  // nothing.
  ASSERT_FALSE(fixture.allHidden());
  input.card.reset();
  fixture.reconciler.apply(input);
  EXPECT_TRUE(fixture.allHidden());
}

TEST(CanvasTextCardAction, ColoursThePillByHoverAndPress) {
  const auto colour = [](double r, double g, double b, double a) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
  };
  const QColor bright = colour(0.929, 0.910, 0.878, 0.42);
  const QColor dim = colour(0.929, 0.910, 0.878, 0.2);
  struct Case {
    const char* name;
    bool hovered;
    bool pressed;
    QColor background;
    QColor border;
  };
  const Case cases[] = {
      {"idle", false, false, colour(0.078, 0.071, 0.063, 0.86), dim},
      {"hovered", true, false, colour(0.145, 0.133, 0.122, 0.96), bright},
      {"pressed", false, true, colour(0.055, 0.051, 0.047, 0.98), dim},
      {"pressed and hovered", true, true, colour(0.055, 0.051, 0.047, 0.98), bright},
  };
  // One reconciler runs through the rows in turn, so later rows also check that earlier colours
  // are replaced. Pressing decides the background even under hover, while the border follows hover
  // alone.
  ActionFixture fixture;
  CanvasTextCardActionReconciler::Input input;
  input.card = actionTextCard(400, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input.isHovered = c.hovered;
    input.isPressed = c.pressed;
    fixture.reconciler.apply(input);
    EXPECT_EQ(fixture.reconciler.buttonLayer()->backgroundColor(), c.background);
    EXPECT_EQ(fixture.reconciler.buttonLayer()->borderColor(), c.border);
  }
}

TEST(CanvasTextCardAction, RedrawsOnlyWhenItsInputChanges) {
  ActionFixture fixture;
  CanvasTextCardActionReconciler::Input input;
  input.card = actionTextCard(400, 300);
  input.contentsScale = 2;
  fixture.reconciler.apply(input);
  // The first apply has to set the layers up, so the count restarts here and covers just the
  // repeat with an equal input.
  fixture.recorder.changes = 0;
  fixture.reconciler.apply(input);
  EXPECT_EQ(fixture.recorder.changes, 0);

  input.contentsScale = 1;
  fixture.reconciler.apply(input);
  EXPECT_GT(fixture.recorder.changes, 0);
  EXPECT_EQ(fixture.reconciler.textLayer()->contentsScale(), 1);
  EXPECT_EQ(fixture.reconciler.iconLayer()->contentsScale(), 1);
}

TEST(CanvasTextCardAction, ExpandGlyphIsTwoOppositeBrackets) {
  const QPainterPath glyph = CanvasTextCardActionReconciler::expandGlyphPath(11);
  // Margin 0.88, arms 4.62 long and 1.76 thick.
  EXPECT_TRUE(glyph.contains(QPointF(1.2, 1.2)));
  EXPECT_TRUE(glyph.contains(QPointF(9.8, 9.8)));
  // Inside the upper arm of the top left bracket, which spans 0.88 to 5.5 across and 0.88 to 2.64
  // down. The centre and the top right corner stay empty.
  EXPECT_TRUE(glyph.contains(QPointF(5, 1.5)));
  EXPECT_FALSE(glyph.contains(QPointF(5.5, 5.5)));
  EXPECT_FALSE(glyph.contains(QPointF(9.8, 1.2)));
  EXPECT_NEAR(glyph.boundingRect().left(), 0.88, 1e-9);
  EXPECT_NEAR(glyph.boundingRect().right(), 11 - 0.88, 1e-9);
}

}  // namespace
}  // namespace vorn
