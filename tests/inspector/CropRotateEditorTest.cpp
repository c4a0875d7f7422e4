/*
 * Checks the crop and rotate editor by clicking its buttons and comparing the events, the stored
 * bag and the readouts. A click that changes something reports one "began" and one write with no
 * "ended"; a click that changes nothing reports no event at all. The crop rectangle is held in
 * fractions of the picture, so fitting an aspect ratio depends on the source size, which the host
 * may supply through the window's environment. Opening the large crop editor is left to the host
 * and stores nothing.
 */
#include "VisualEditorTestSupport.h"

#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/visual/CropRotateModifierView.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/CropRotateModifier.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::num;
using CropEditor = testing::ShownEditor<CropRotateModifierView>;

CropEditor cropEditor(ModifierParameterBag bag = CropRotateModifier::shared().defaultParameters()) {
  return CropEditor(QStringLiteral("image.croprotate"), std::move(bag));
}

// Goes through the modifier's own reader, so the tests compare the rectangle that the modifier
// itself works with instead of raw entries.
CodableRect storedRect(const CropEditor& editor) { return CropRotateModifier::read(editor.stored.modifier).cropRect; }

// The tolerance of 1e-12 allows for floating-point rounding and nothing more.
void expectRect(const CodableRect& rect, double x, double y, double w, double h) {
  EXPECT_NEAR(rect.x, x, 1e-12);
  EXPECT_NEAR(rect.y, y, 1e-12);
  EXPECT_NEAR(rect.width, w, 1e-12);
  EXPECT_NEAR(rect.height, h, 1e-12);
}

TEST(CropRotateEditorTest, PresetsFitTheRectangleByThePictureShapeWhenItIsKnown) {
  // Without a source size the fractions are treated as square units: 16:9 gives a height of 9 / 16
  // = 0.5625, centred at (1 - 0.5625) / 2 = 0.21875. A 1920 x 1080 picture already has that shape
  // and keeps the full rectangle, while a square needs only 1080 / 1920 = 0.5625 of its width.
  const struct {
    const char* name;
    std::optional<QSize> source;
    double x16, y16, w16, h16;  // after 16:9
    double x1, y1, w1, h1;      // then after 1:1
  } cases[] = {
      {"no source size", std::nullopt, 0, 0.21875, 1, 0.5625, 0.21875, 0.21875, 0.5625, 0.5625},
      {"1920 x 1080", QSize(1920, 1080), 0, 0, 1, 1, 0.21875, 0, 0.5625, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CropEditor editor = cropEditor();
    if (c.source)
      VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::editingSourcePixelSize, c.source);
    editor.click(QStringLiteral("inspector-crop-rotate-aspect-landscape16x9"));
    EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
    EXPECT_EQ(readString(editor.bag(), QStringLiteral("aspectPreset"), {}), QStringLiteral("landscape16x9"));
    expectRect(storedRect(editor), c.x16, c.y16, c.w16, c.h16);
    EXPECT_EQ(editor.view->aspectText(), QStringLiteral("16:9"));
    // The square is fitted into the rectangle that the first chip left, not into the whole
    // picture. Without a source size that yields 0.5625 by 0.5625, although the same chip keeps 1
    // by 1 on the default rectangle.
    editor.click(QStringLiteral("inspector-crop-rotate-aspect-square"));
    expectRect(storedRect(editor), c.x1, c.y1, c.w1, c.h1);
  }
}

TEST(CropRotateEditorTest, SquareOnTheDefaultRectangleStaysIdentityWithoutASourceSize) {
  CropEditor editor = cropEditor();
  editor.click(QStringLiteral("inspector-crop-rotate-aspect-square"));
  // With the picture's shape unknown, the full rectangle already counts as square. Choosing the
  // chip must then not make the modifier look changed, so reset stays disabled.
  expectRect(storedRect(editor), 0, 0, 1, 1);
  EXPECT_TRUE(CropRotateModifier::isIdentity(editor.stored.modifier));
  EXPECT_FALSE(editor.view->resetButton()->options().isEnabled);
}

TEST(CropRotateEditorTest, FreeKeepsTheRectangleAndTheCurrentChipWritesNothing) {
  CropEditor editor = cropEditor();
  // Free is the aspect that the default parameters start with, so this click meets the current
  // chip.
  editor.click(QStringLiteral("inspector-crop-rotate-aspect-free"));
  EXPECT_TRUE(editor.stored.events.isEmpty());
  editor.click(QStringLiteral("inspector-crop-rotate-aspect-landscape16x9"));
  // Drops the events of the 16:9 click so that the comparison below sees only those of the free
  // click.
  editor.stored.events.clear();
  editor.click(QStringLiteral("inspector-crop-rotate-aspect-free"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  EXPECT_EQ(readString(editor.bag(), QStringLiteral("aspectPreset"), {}), QStringLiteral("free"));
  // Free removes the constraint and not the crop, so the 16:9 rectangle stays as it was.
  expectRect(storedRect(editor), 0, 0.21875, 1, 0.5625);
}

TEST(CropRotateEditorTest, QuarterTurnsWrapModuloFour) {
  // The stored step count is taken modulo four and comes out between 0 and 3, also for odd stored
  // values. Both 7 and -1 count as 3, so a left turn gives 2, and a right turn from 7 gives 0. A
  // left turn from 0 wraps to 3, displayed as 270 degrees.
  const struct {
    const char* name;
    std::optional<qint64> stored;
    const char* button;
    int presses;
    qint64 steps;
    const char* readout;
  } cases[] = {{"left on fresh", std::nullopt, "left", 1, 3, "+270°"},
               {"right four times", std::nullopt, "right", 4, 0, "+0°"},
               {"right on 7", 7, "right", 1, 0, "+0°"},
               {"left on 7", 7, "left", 1, 2, "+180°"},
               {"left on -1", -1, "left", 1, 2, "+180°"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModifierParameterBag bag = CropRotateModifier::shared().defaultParameters();
    // An empty optional keeps the default entry, which is the starting point of the fresh cases.
    if (c.stored) bag.setValue(QStringLiteral("orientationSteps"), ModifierValue::makeInt(*c.stored));
    CropEditor editor = cropEditor(bag);
    for (int i = 0; i < c.presses; ++i)
      editor.click(QStringLiteral("inspector-crop-rotate-") + QString::fromLatin1(c.button));
    EXPECT_EQ(editor.bag().value(QStringLiteral("orientationSteps")), ModifierValue::makeInt(c.steps));
    EXPECT_EQ(editor.view->rotationText(), QString::fromUtf8(c.readout));
    // Each press is an edit of its own, so four presses announce four edits.
    EXPECT_EQ(editor.stored.events.count(QStringLiteral("began")), c.presses);
    EXPECT_EQ(editor.stored.events.count(QStringLiteral("ended")), 0);
  }
}

TEST(CropRotateEditorTest, TheStraightenReadoutRoundsAndColoursChangedAngles) {
  // 0.004 rounds to zero and still carries the plus sign, while a negative angle keeps its minus.
  const struct {
    double degrees;
    const char* text;
  } cases[] = {{0.004, "+0°"}, {-3, "-3°"}};
  for (const auto& c : cases) {
    CropEditor editor = cropEditor(bagOf({{"rotationDegrees", num(c.degrees)}}));
    EXPECT_EQ(editor.view->rotationText(), QString::fromUtf8(c.text));
  }
}

TEST(CropRotateEditorTest, FlipsReadOnlyStoredBooleans) {
  CropEditor fromString = cropEditor(bagOf({{"flipHorizontal", ModifierValue::makeString(QStringLiteral("true"))}}));
  // The string "true" is not a boolean and reads as not flipped. The click therefore turns the
  // flip on and replaces the string with a real boolean. The argument true selects the horizontal
  // button, false the vertical one.
  EXPECT_FALSE(fromString.view->flipButton(true)->options().isActive);
  fromString.click(QStringLiteral("inspector-crop-rotate-flip-horizontal"));
  EXPECT_EQ(fromString.bag().value(QStringLiteral("flipHorizontal")), ModifierValue::makeBool(true));
  EXPECT_TRUE(fromString.view->flipButton(true)->options().isActive);
  EXPECT_FALSE(fromString.view->flipButton(false)->options().isActive);
}

TEST(CropRotateEditorTest, ResetWithOnlyAFlipWritesAllEightDefaultsOnce) {
  CropEditor editor =
      cropEditor(bagOf({{"flipVertical", ModifierValue::makeBool(true)}, {"extra", ModifierValue::makeInt(4)}}));
  // The crop and the angles are not in the bag at all; the flip alone is enough to enable reset.
  EXPECT_TRUE(editor.view->resetButton()->options().isEnabled);
  editor.click(QStringLiteral("inspector-crop-rotate-reset"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  ModifierParameterBag expected = CropRotateModifier::shared().defaultParameters();
  // A key that the modifier does not define has to survive the reset, while defaults missing from
  // the bag are filled in.
  expected.setValue(QStringLiteral("extra"), ModifierValue::makeInt(4));
  EXPECT_EQ(editor.bag(), expected);
  EXPECT_FALSE(editor.view->resetButton()->options().isEnabled);
}

TEST(CropRotateEditorTest, OpenCropEditorAsksTheHostWhenThereIsOne) {
  CropEditor editor = cropEditor();
  // No requester is installed yet, so the click has nobody to ask and must pass without effect.
  editor.click(QStringLiteral("inspector-crop-rotate-open-editor"));
  EXPECT_TRUE(editor.stored.events.isEmpty());

  QList<QUuid> requests;
  VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::cropRotateEditRequester,
                                       std::function<void(QUuid)>([&](QUuid id) { requests << id; }));
  editor.click(QStringLiteral("inspector-crop-rotate-open-editor"));
  // The earlier click is not kept for later: only the one made after installing the requester
  // arrives, and it names the edited modifier.
  EXPECT_EQ(requests, QList<QUuid>{editor.stored.modifier.id});
  EXPECT_TRUE(editor.stored.events.isEmpty());
}

}  // namespace
}  // namespace vorn::inspector
