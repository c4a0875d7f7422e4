/*
 * Checks the marker settings card in two ways. The static functions for texts, chip state, size
 * heading and sample stroke are called with plain values and need no window. The last test then
 * shows a real card on an editor's canvas state, clicks its buttons by object name and reads the
 * result from the canvas state, the interface flags and the visible labels. Its steps build on one
 * another: the reset click sets the colour and thickness that the later clicks start from.
 */
#include "canvas/board/DoodleMarkerInspectorCard.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/EditorStateFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Card = DoodleMarkerInspectorCard;

TEST(DoodleMarkerInspectorCard, EraserModeChangesTheTexts) {
  const Card::ModeTexts eraser = Card::modeTexts(true);
  EXPECT_EQ(eraser.headerSymbol, QStringLiteral("eraser"));
  EXPECT_EQ(eraser.subtitle, QStringLiteral("Drag over strokes to remove portions."));
  EXPECT_EQ(eraser.modeValue, QStringLiteral("Erase"));
  EXPECT_EQ(eraser.sizeHeading, QStringLiteral("Eraser Size"));
  EXPECT_EQ(eraser.sliderLabel, QStringLiteral("Radius"));
  // The suffix begins with a space because it follows the chip's number, as in the tooltip "3 px
  // marker thickness" checked further down.
  EXPECT_EQ(eraser.chipTooltipSuffix, QStringLiteral(" px eraser radius"));
  const Card::ModeTexts marker = Card::modeTexts(false);
  EXPECT_EQ(marker.headerSymbol, QStringLiteral("pencil.tip"));
  EXPECT_EQ(marker.subtitle, QStringLiteral("Draw directly on the canvas plane."));
  EXPECT_EQ(marker.sizeHeading, QStringLiteral("Stroke"));
  EXPECT_EQ(marker.sliderLabel, QStringLiteral("Thickness"));
  EXPECT_EQ(marker.chipTooltipSuffix, QStringLiteral(" px marker thickness"));
  EXPECT_EQ(Card::previewStroke(true, DoodleColor::amber, 3, QSizeF(300, 82)).color, DoodleColor::ink)
      << "the eraser's sample is drawn in ink";
  EXPECT_EQ(Card::previewStroke(false, DoodleColor::amber, 3, QSizeF(300, 82)).color, DoodleColor::amber);
}

TEST(DoodleMarkerInspectorCard, ThicknessChipsAndHeading) {
  struct Case {
    double thickness;
    bool chip3Current;
    const char* heading;
  };
  // A chip counts as current within a small tolerance, which takes in 3.005 but not 3.02. The
  // heading is rounded on its own, so 3.02 still reads "3 px" with no chip current. Halves go to
  // the even number: 2.5 gives 2 and 3.5 gives 4.
  const Case cases[] = {
      {3, true, "3 px"}, {3.005, true, "3 px"}, {3.02, false, "3 px"}, {2.5, false, "2 px"}, {3.5, false, "4 px"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Card::isChipCurrent(c.thickness, 3), c.chip3Current) << c.thickness;
    EXPECT_EQ(Card::sizeValueText(c.thickness), QString::fromLatin1(c.heading)) << c.thickness;
  }
}

TEST(DoodleMarkerInspectorCard, TheSampleStrokeFollowsTheCurveAndThickness) {
  // The sample is drawn thicker than the setting, by a factor of 1.85, but not thinner than 2: a
  // thickness of 1 would give 1.85 and is raised.
  EXPECT_DOUBLE_EQ(Card::previewStroke(false, DoodleColor::ink, 1, QSizeF(300, 82)).baseThickness, 2);
  EXPECT_DOUBLE_EQ(Card::previewStroke(false, DoodleColor::ink, 12, QSizeF(300, 82)).baseThickness, 12 * 1.85);

  const QList<DoodlePoint> points = Card::previewStrokePoints(300, 100);
  ASSERT_EQ(points.size(), 23);
  EXPECT_DOUBLE_EQ(points.front().x, 34);
  EXPECT_DOUBLE_EQ(points.front().y, 61);
  EXPECT_DOUBLE_EQ(points.front().pressure, 0.22);
  // The curve keeps a margin of 34 at both sides, so at width 300 it ends at 300 - 34 = 266.
  EXPECT_DOUBLE_EQ(points.back().x, 266);
  EXPECT_DOUBLE_EQ(points.back().y, 47);
  EXPECT_DOUBLE_EQ(points.back().pressure, 0.9);

  // At width 60 the right margin would put the end at 26, left of the start at 34. The end is held
  // at 35 at least, so the points do not run backwards.
  for (const DoodlePoint& point : Card::previewStrokePoints(60, 82)) {
    EXPECT_GE(point.x, 34);
    EXPECT_LE(point.x, 35) << "a narrow preview keeps the whole stroke between 34 and 35";
  }
}

class DoodleMarkerInspectorCardEditor : public test::EditorStateFixture {};

TEST_F(DoodleMarkerInspectorCardEditor, ResetCloseAndSwatchesWriteTheCanvasState) {
  EditorState& editor = makeEditor(stubFor(sampleProject(), false));
  CanvasState& canvas = editor.canvasState();
  // Set before the card is built, so the first label checks show that it reads the existing state.
  // Both values differ from what reset gives, so the reset click has something to change.
  canvas.setDoodleColor(DoodleColor::green);
  canvas.setDoodleBaseThickness(9);
  Card card(canvas, editor.interfaceFlags(), {1, 3, 6, 12});
  card.resize(320, 640);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  // The lookup covers nested children and gives null when no button has that name, so a renamed
  // button shows up as a failure here.
  const auto button = [&card](const QString& name) {
    return card.findChild<QAbstractButton*>(QStringLiteral("canvas.markerSettings.") + name);
  };
  // The labels are read anew on each call, since clicks change their texts, and hidden ones are
  // left out so that a stale text cannot satisfy a check.
  const auto labelTexts = [&card] {
    QStringList texts;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&card)) texts << label->text();
    }
    return texts;
  };
  EXPECT_TRUE(labelTexts().contains(QStringLiteral("Green")));
  EXPECT_TRUE(labelTexts().contains(QStringLiteral("9 px")));
  EXPECT_EQ(button(QStringLiteral("chip.3"))->toolTip(), QStringLiteral("3 px marker thickness"));

  QTest::mouseClick(button(QStringLiteral("reset")), Qt::LeftButton);
  EXPECT_EQ(canvas.doodleColor(), DoodleColor::ink);
  EXPECT_EQ(canvas.doodleBaseThickness(), 3);
  EXPECT_TRUE(labelTexts().contains(QStringLiteral("Ink")));
  EXPECT_TRUE(labelTexts().contains(QStringLiteral("3 px")));

  // The spies start after the reset, so its own signals are not counted. Ink and 3 are now the
  // current values, which makes the next two clicks repeats that must emit nothing.
  QSignalSpy colorChanges(&canvas, &CanvasState::doodleColorChanged);
  QSignalSpy thicknessChanges(&canvas, &CanvasState::doodleBaseThicknessChanged);
  QTest::mouseClick(button(QStringLiteral("swatch.Ink")), Qt::LeftButton);
  QTest::mouseClick(button(QStringLiteral("chip.3")), Qt::LeftButton);
  EXPECT_EQ(colorChanges.count(), 0) << "the selected swatch changes nothing";
  EXPECT_EQ(thicknessChanges.count(), 0) << "the current chip changes nothing";
  QTest::mouseClick(button(QStringLiteral("swatch.Amber")), Qt::LeftButton);
  QTest::mouseClick(button(QStringLiteral("chip.12")), Qt::LeftButton);
  EXPECT_EQ(canvas.doodleColor(), DoodleColor::amber);
  EXPECT_EQ(canvas.doodleBaseThickness(), 12);

  // Both are set to something other than what Done leaves behind, so the checks prove that the
  // click itself hides the settings and returns to the select tool.
  editor.interfaceFlags().setMarkerSettingsVisible(true);
  canvas.setActiveTool(CanvasState::CanvasTool::arrow);
  QTest::mouseClick(button(QStringLiteral("done")), Qt::LeftButton);
  EXPECT_EQ(canvas.activeTool(), CanvasState::CanvasTool::select);
  EXPECT_FALSE(editor.interfaceFlags().isMarkerSettingsVisible());
}

}  // namespace
}  // namespace vorn
