/*
 * Checks the blur editor by clicking its tiles and reset button in a shown window and comparing
 * the recorded events, haptics and parameter bag. The chosen type decides which sections appear
 * and how the radius slider is labelled, and reset is enabled only when the values as read differ
 * from the defaults. A click that changes something is recorded as began, write, ended, so it
 * forms one editing group; a click that changes nothing leaves the event list empty.
 */
#include "VisualEditorTestSupport.h"

#include "design/property/PropertySlider.h"
#include "inspector/modifiers/visual/BlurModifierView.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/BlurModifier.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::HapticRecorder;
using testing::num;
using BlurType = BlurModifier::BlurType;
using BlurEditor = testing::ShownEditor<BlurModifierView>;

BlurEditor blurEditor(ModifierParameterBag bag = BlurModifier::shared().defaultParameters()) {
  // The editor is built straight into the caller's variable, so returning it by value never moves
  // a window that is already shown.
  return BlurEditor(QStringLiteral("filter.blur"), std::move(bag));
}

TEST(BlurEditorTest, DefaultsShowGaussianWithNothingToResetAndTheSelectedTileIsSilent) {
  BlurEditor editor = blurEditor();
  EXPECT_EQ(editor.view->typeName(), QStringLiteral("Gaussian"));
  EXPECT_FALSE(editor.view->resetButton()->isEnabled());
  EXPECT_FALSE(editor.view->angleSection()->isShown());
  EXPECT_FALSE(editor.view->centreSection()->isShown());
  EXPECT_TRUE(editor.find<BlurTypeTile>(QStringLiteral("inspector-blur-type-gaussian"))->isSelected());

  HapticRecorder haptics;
  // Gaussian is already the type, so the tap must neither write nor give a haptic.
  editor.click(QStringLiteral("inspector-blur-type-gaussian"));
  EXPECT_TRUE(editor.stored.events.isEmpty());
  EXPECT_TRUE(haptics.patterns.isEmpty());
  // Reset is disabled here, so the click has no effect.
  editor.click(QStringLiteral("inspector-blur-reset"));
  EXPECT_TRUE(editor.stored.events.isEmpty());
}

TEST(BlurEditorTest, EachTypeShowsItsOwnControlsAndIsOneEditingGroup) {
  // Gaussian has no row because it is the starting type and clicking it would write nothing. Zoom
  // is the odd one out: it shows the centre and calls the slider Amount, while motion shows the
  // angle and box neither.
  const struct {
    const char* tile;
    const char* stored;
    const char* sliderLabel;
    bool angle;
    bool centre;
  } cases[] = {{"zoom", "zoom", "Amount", false, true},
               {"motion", "motion", "Radius", true, false},
               {"box", "box", "Radius", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    // A fresh editor for each row makes every click start from Gaussian and every event list start
    // empty.
    BlurEditor editor = blurEditor();
    HapticRecorder haptics;
    editor.click(QStringLiteral("inspector-blur-type-") + QString::fromLatin1(c.tile));
    EXPECT_EQ(editor.stored.events, (QStringList{"began", "write", "ended"}));
    EXPECT_EQ(haptics.patterns.size(), 1);
    EXPECT_EQ(readString(editor.bag(), QStringLiteral("type"), {}), QString::fromLatin1(c.stored));
    EXPECT_EQ(editor.view->radiusSlider()->options().label, QString::fromLatin1(c.sliderLabel));
    EXPECT_EQ(editor.view->angleSection()->isShown(), c.angle);
    EXPECT_EQ(editor.view->centreSection()->isShown(), c.centre);
    EXPECT_TRUE(editor.view->resetButton()->isEnabled());
  }
}

// Keys absent from a bag read as their defaults, so each row tests one key alone. An integer 9 for
// radius is not a double and shows as 5, unmodified. An angle of 0.00005 is within the tolerance
// and 0.0002 is beyond it. Type names are case-sensitive: "Zoom" is unknown and counts as the
// default.
TEST(BlurEditorTest, ModifiedCountsOnlyDoublesBeyondTheTolerance) {
  const struct {
    const char* name;
    ModifierParameterBag bag;
    double shownRadius;
    bool modified;
  } cases[] = {
      {"int radius", bagOf({{"radius", ModifierValue::makeInt(9)}}), 5, false},
      {"angle 0.00005", bagOf({{"angle", num(0.00005)}}), 5, false},
      {"angle 0.0002", bagOf({{"angle", num(0.0002)}}), 5, true},
      {"radius 12", bagOf({{"radius", num(12)}}), 12, true},
      {"centre y 0.6", bagOf({{"centerY", num(0.6)}}), 5, true},
      {"unknown type", bagOf({{"type", ModifierValue::makeString(QStringLiteral("Zoom"))}}), 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlurEditor editor = blurEditor(c.bag);
    EXPECT_EQ(editor.view->isModified(), c.modified);
    EXPECT_EQ(editor.view->resetButton()->isEnabled(), c.modified);
    EXPECT_DOUBLE_EQ(editor.view->radiusSlider()->currentValue(), c.shownRadius);
  }
}

TEST(BlurEditorTest, ResetWritesAllFiveKeysOnceAndDisablesItself) {
  // The bag lacks the angle and centre keys and carries a foreign "note", so reset has to add the
  // missing keys and leave the unrelated one alone.
  BlurEditor editor = blurEditor(bagOf({{"type", ModifierValue::makeString(QStringLiteral("motion"))},
                                        {"radius", num(20)},
                                        {"note", ModifierValue::makeString(QStringLiteral("kept"))}}));
  HapticRecorder haptics;
  editor.click(QStringLiteral("inspector-blur-reset"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write", "ended"}));
  EXPECT_EQ(haptics.patterns, QList{VornFoundation::HapticFeedback::Pattern::alignment});
  // Whole-bag equality catches a key that reset forgets as well as one that it should not have
  // added or removed.
  const ModifierParameterBag expected = bagOf({{"type", ModifierValue::makeString(QStringLiteral("gaussian"))},
                                               {"radius", num(5)},
                                               {"angle", num(0)},
                                               {"centerX", num(0.5)},
                                               {"centerY", num(0.5)},
                                               {"note", ModifierValue::makeString(QStringLiteral("kept"))}});
  EXPECT_EQ(editor.bag(), expected);
  EXPECT_FALSE(editor.view->resetButton()->isEnabled());
  EXPECT_FALSE(editor.view->angleSection()->isShown());
}

TEST(BlurEditorTest, TilesCarryTheirIdentifiersAndSpokenNames) {
  BlurEditor editor = blurEditor();
  const struct {
    BlurType type;
    const char* identifier;
    const char* spoken;
  } cases[] = {{BlurType::gaussian, "inspector-blur-type-gaussian", "Gaussian blur"},
               {BlurType::box, "inspector-blur-type-box", "Box blur"},
               {BlurType::motion, "inspector-blur-type-motion", "Motion blur"},
               {BlurType::zoom, "inspector-blur-type-zoom", "Zoom blur"}};
  // ASSERT stops the test on a wrong count, so the indexing below stays in range. The loop also
  // fixes the order of the tiles.
  ASSERT_EQ(editor.view->tiles().size(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].identifier);
    BlurTypeTile* tile = editor.view->tiles()[i];
    EXPECT_EQ(tile->type(), cases[i].type);
    EXPECT_EQ(tile->objectName(), QString::fromLatin1(cases[i].identifier));
    EXPECT_EQ(tile->accessibleName(), QString::fromLatin1(cases[i].spoken));
  }
  EXPECT_NE(editor.window->findChild<QWidget*>(QStringLiteral("inspector-blur-type-grid")), nullptr);
}

TEST(BlurEditorTest, TheRadiusReadsWithOneDecimalAndPixels) {
  // The label rounds to one decimal, so 12.34 reads as 12.3.
  BlurEditor editor = blurEditor(bagOf({{"radius", num(12.34)}}));
  EXPECT_EQ(editor.view->radiusSlider()->valueText(), QStringLiteral("12.3 px"));
}

}  // namespace
}  // namespace vorn::inspector
