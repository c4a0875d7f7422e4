/*
 * Checks the colour adjust editor, above all its collapsible grade section. The stored bag decides
 * whether the section starts open, whether the badge reads "Active" and whether the reset button
 * is enabled; after that, the toggle opens and closes the section without touching the bag. The
 * remaining tests cover the text of the readouts, the sliders' reading and writing of their own
 * keys, and the colour stops behind the tracks.
 */
#include "VisualEditorTestSupport.h"

#include "design/property/PropertySlider.h"
#include "inspector/modifiers/visual/ColorAdjustModifierView.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/ColorAdjustModifier.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::num;
using ColorEditor = testing::ShownEditor<ColorAdjustModifierView>;

ColorEditor colorEditor(ModifierParameterBag bag = ColorAdjustModifier::shared().defaultParameters()) {
  return ColorEditor(QStringLiteral("image.brightnessContrast"), std::move(bag));
}

TEST(ColorAdjustEditorTest, TheGradeSectionOpensWhenTheModifierCarriesAGrade) {
  // A grade counts only beyond a small threshold, which lies between 0.00005 and 0.0002, so a tiny
  // remainder leaves the section closed. The integer temperature 40 is not a double and reads as
  // neutral.
  const struct {
    const char* name;
    ModifierParameterBag bag;
    bool graded;
  } cases[] = {
      {"fresh", ColorAdjustModifier::shared().defaultParameters(), false},
      {"tint 20", bagOf({{"tint", num(20)}}), true},
      {"shadows 0.00005", bagOf({{"shadows", num(0.00005)}}), false},
      {"shadows 0.0002", bagOf({{"shadows", num(0.0002)}}), true},
      {"int temperature", bagOf({{"temperature", ModifierValue::makeInt(40)}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColorEditor editor = colorEditor(c.bag);
    EXPECT_EQ(editor.view->isGradeExpanded(), c.graded);
    EXPECT_EQ(editor.view->gradeSection()->isShown(), c.graded);
    EXPECT_EQ(editor.view->gradeToggle()->badge(), c.graded ? QStringLiteral("Active") : QString());
    EXPECT_EQ(editor.view->gradeToggle()->property("accessibilityValue").toString(),
              c.graded ? QStringLiteral("Active") : QStringLiteral("Neutral"));
    EXPECT_EQ(editor.view->gradeResetButton()->isEnabled(), c.graded);
  }
}

TEST(ColorAdjustEditorTest, ResetGradeWritesTheFiveKeysOnceAndLeavesTheSectionOpen) {
  // Brightness does not belong to the grade, so its 0.3 has to survive the reset.
  ColorEditor editor = colorEditor(bagOf({{"tint", num(20)}, {"brightness", num(0.3)}}));
  editor.click(QStringLiteral("inspector-color-adjust-grade-reset"));
  // One editing-began and one write; this editor's reset has no ended call.
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  // The reset writes all the grade keys, not just the one that was set: tint goes from 20 to 0 and
  // the four absent keys are added as 0.
  EXPECT_EQ(editor.bag(), bagOf({{"tint", num(0)},
                                 {"brightness", num(0.3)},
                                 {"temperature", num(0)},
                                 {"shadows", num(0)},
                                 {"midtones", num(0)},
                                 {"highlights", num(0)}}));
  // The section does not follow the values back to neutral. If it did, it would close under the
  // pointer right after the click.
  EXPECT_TRUE(editor.view->isGradeExpanded());
  EXPECT_TRUE(editor.view->gradeToggle()->badge().isEmpty());
  EXPECT_FALSE(editor.view->gradeResetButton()->isEnabled());

  editor.stored.events.clear();
  // Called directly because the button is now disabled and a click would not reach it. With the
  // grade already neutral, the call must not even announce an edit.
  editor.view->resetGrade();
  EXPECT_TRUE(editor.stored.events.isEmpty());
}

TEST(ColorAdjustEditorTest, TheToggleOpensAndClosesWithoutWriting) {
  ColorEditor editor = colorEditor();
  editor.click(QStringLiteral("inspector-color-adjust-grade-toggle"));
  EXPECT_TRUE(editor.view->isGradeExpanded());
  // The accessible name tells what the next click does, so it reads "Collapse" while the section
  // is open.
  EXPECT_EQ(editor.view->gradeToggle()->accessibleName(), QStringLiteral("Collapse color grade"));
  editor.click(QStringLiteral("inspector-color-adjust-grade-toggle"));
  EXPECT_FALSE(editor.view->isGradeExpanded());
  EXPECT_EQ(editor.view->gradeToggle()->accessibleName(), QStringLiteral("Expand color grade"));
  EXPECT_TRUE(editor.stored.events.isEmpty());
}

TEST(ColorAdjustEditorTest, GradeReadoutsRoundHalvesAwayFromZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.4, "0"}, {0.5, "+1"}, {-12.5, "-13"}, {-0.4, "0"}, {12, "+12"}, {std::nan(""), "0"}, {1e300, "0"}};
  // 0.5 becomes +1 and -12.5 becomes -13. A value that rounds to zero has no sign, so -0.4 gives
  // "0" and not "-0". NaN and 1e300 cannot be turned into a usable integer and read as "0".
  for (const auto& c : cases) EXPECT_EQ(ColorAdjustModifierView::gradeReadout(c.value), QString::fromUtf8(c.text));
}

TEST(ColorAdjustEditorTest, SlidersReadOnlyDoublesAndWriteTheirOwnKeyAsADouble) {
  ColorEditor editor = colorEditor(bagOf({{"contrast", ModifierValue::makeInt(2)}, {"hue", num(12.4)}}));
  auto* contrast = editor.find<VornFoundation::Property::GradientTrackSlider>(
      QStringLiteral("inspector-modifier-color-slider-contrast"));
  auto* hue =
      editor.find<VornFoundation::Property::GradientTrackSlider>(QStringLiteral("inspector-modifier-color-slider-hue"));
  // The stored contrast is the integer 2, which is ignored in favour of the default 1.00.
  EXPECT_EQ(contrast->valueText(), QStringLiteral("1.00"));
  EXPECT_EQ(hue->valueText(), QStringLiteral("+12°"));
  // One step adds 0.01 to the displayed 1.00, not to the stored 2, and the resulting double 1.01
  // replaces the integer.
  contrast->accessibilityIncrement();
  EXPECT_DOUBLE_EQ(readDouble(editor.bag(), QStringLiteral("contrast"), 0), 1.01);
  // Still the same two keys: the step neither added a second contrast entry nor wrote the defaults
  // of other sliders.
  EXPECT_EQ(editor.bag().values.size(), 2);
}

TEST(ColorAdjustEditorTest, TheHueTrackRunsThroughSevenColoursOfTheWheel) {
  const QGradientStops hue = ColorAdjustModifierView::trackGradient(QStringLiteral("hue"));
  ASSERT_EQ(hue.size(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(hue[i].first, i / 6.0, 1e-12);
    const QColor hsv = hue[i].second.toHsv();
    // QColor reports a hue of -1 for colours without one, which is treated as 0 here. The last
    // stop closes the wheel at the hue of the first, so 0 is expected at i = 6 instead of 1.
    EXPECT_NEAR(hsv.hsvHueF() < 0 ? 0 : hsv.hsvHueF(), i == 6 ? 0 : i / 6.0, 0.01);
    EXPECT_NEAR(hsv.hsvSaturationF(), 0.78, 0.01);
    EXPECT_NEAR(hsv.valueF(), 0.95, 0.01);
  }
  EXPECT_EQ(ColorAdjustModifierView::trackGradient(QStringLiteral("contrast")).size(), 4);
}

}  // namespace
}  // namespace vorn::inspector
