/*
 * Exercises the handheld motion editor, whose three sliders and preset tiles share one parameter
 * bag. Besides the slider values the bag carries a preset reference, the preset that customised
 * values started from, and reset depends on it. The tests therefore check two separate answers:
 * which preset the current values match, shown by the selected tile, and which one the reference
 * resolves to.
 */
#include "VisualEditorTestSupport.h"

#include "inspector/modifiers/clip/HandheldModifierView.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::HapticRecorder;
using testing::num;
using HandheldEditor = testing::ShownEditor<HandheldModifierView>;
using HandheldPreset = HandheldModifier::Preset;

HandheldEditor handheldEditor(ModifierParameterBag bag = HandheldModifier::shared().defaultParameters()) {
  return HandheldEditor(QStringLiteral("video.handheld"), std::move(bag));
}

// Collects every selected tile instead of the first one, so a comparison also catches two tiles
// lit at once; an empty list means the values match no preset.
QList<HandheldPreset> selectedHandheldTiles(const HandheldEditor& editor) {
  QList<HandheldPreset> selected;
  for (const HandheldPresetTile* tile : editor.view->tiles())
    if (tile->isSelected()) selected << tile->preset();
  return selected;
}

// A slider that cannot be found gives an empty text, so the comparison fails with a message rather
// than a null access.
QString sliderText(const HandheldEditor& editor, const char* identifier) {
  auto* slider = editor.find<VornFoundation::Property::PropertySliderBase>(QString::fromLatin1(identifier));
  return slider ? slider->valueText() : QString();
}

TEST(HandheldEditorTest, ANewModifierShowsNaturalWithNothingToReset) {
  HandheldEditor editor = handheldEditor();
  EXPECT_EQ(editor.view->presetText(), QStringLiteral("Natural"));
  EXPECT_EQ(selectedHandheldTiles(editor), QList<HandheldPreset>{HandheldPreset::natural});
  EXPECT_EQ(sliderText(editor, "inspector-handheld-strength"), QStringLiteral("30"));
  EXPECT_EQ(sliderText(editor, "inspector-handheld-speed"), QStringLiteral("1.0×"));
  EXPECT_EQ(sliderText(editor, "inspector-handheld-drift"), QStringLiteral("50"));
  EXPECT_FALSE(editor.view->resetButton()->isEnabled());
  EXPECT_EQ(editor.view->resetButton()->text(), QStringLiteral("Reset to Natural"));
  // The identifier uses hyphens, while the stored reference for the same preset is written
  // "run_and_gun".
  EXPECT_EQ(editor.view->tiles().value(3)->objectName(), QStringLiteral("inspector-handheld-preset-run-and-gun"));
}

TEST(HandheldEditorTest, MovingStrengthMakesCustomAndResetRestoresNatural) {
  HandheldEditor editor = handheldEditor();
  HapticRecorder haptics;
  // Moves strength from its default of 30 to 40. That alone breaks the match with Natural, yet the
  // reset button must go on naming Natural, because the reference remembers the starting point.
  testing::dragSlider(
      editor.find<VornFoundation::Property::PropertySliderBase>(QStringLiteral("inspector-handheld-strength")), 40);
  EXPECT_EQ(editor.bag().value(QStringLiteral("amount")), num(40));
  EXPECT_EQ(editor.view->presetText(), QStringLiteral("Custom"));
  EXPECT_TRUE(selectedHandheldTiles(editor).isEmpty());
  EXPECT_TRUE(editor.view->resetButton()->isEnabled());
  EXPECT_EQ(editor.view->resetButton()->text(), QStringLiteral("Reset to Natural"));

  // Drops the events of the drag, leaving those of the reset. The haptic recorder is not cleared,
  // so the single pattern expected at the end also shows that the drag itself gave none.
  editor.stored.events.clear();
  editor.click(QStringLiteral("inspector-handheld-reset-preset"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  EXPECT_EQ(editor.bag(), HandheldModifier::shared().defaultParameters());
  EXPECT_EQ(selectedHandheldTiles(editor), QList<HandheldPreset>{HandheldPreset::natural});
  EXPECT_EQ(haptics.patterns, QList{VornFoundation::HapticFeedback::Pattern::alignment});
}

TEST(HandheldEditorTest, TheFirstSliderEditRecordsThePresetTheValuesStartedFrom) {
  struct Case {
    ModifierParameterBag bag;
    const char* reference;
  };
  // With no reference, or one that is not a string, the preset is worked out from the values
  // before the edit. A string already stored is kept, even when it names no known preset, as
  // "other" shows.
  const Case cases[] = {
      {bagOf({{"amount", num(80)}, {"speed", num(1.8)}, {"drift", num(26)}}), "run_and_gun"},
      {bagOf({{"amount", num(14)}, {"speed", num(0.7)}, {"drift", num(70)}}), "subtle"},
      {bagOf({{"amount", num(14)}, {"speed", num(0.7)}, {"drift", num(70)}, {"presetReference", num(3)}}), "subtle"},
      {bagOf({{"amount", num(80)}, {"presetReference", ModifierValue::makeString(QStringLiteral("other"))}}), "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    HandheldEditor editor = handheldEditor(c.bag);
    auto* drift = editor.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-handheld-drift"));
    // Two edits are needed here. After the first the values no longer match a preset, so the
    // second proves that the recorded reference is kept and not worked out again from customised
    // values.
    drift->options().value.set(31);
    drift->options().value.set(32);
    ASSERT_EQ(editor.stored.writes.size(), 2);
    for (const Modifier& written : editor.stored.writes)
      EXPECT_EQ(written.parameters.value(QStringLiteral("presetReference")),
                ModifierValue::makeString(QString::fromLatin1(c.reference)));
    EXPECT_EQ(editor.bag().value(QStringLiteral("drift")), num(32));
  }
}

TEST(HandheldEditorTest, ATileIsSilentOnlyWhenItIsBothTheMatchedAndTheResolvedPreset) {
  struct Case {
    const char* reference;
    bool writes;
  };
  const Case cases[] = {{"natural", false}, {"run_and_gun", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    // The values match Natural in both cases, so its tile is the matched one; just the reference
    // varies. With "run_and_gun" a click still has to write, because otherwise a later reset would
    // return to the wrong preset.
    ModifierParameterBag bag = HandheldModifier::shared().defaultParameters();
    bag.setValue(QStringLiteral("presetReference"), ModifierValue::makeString(QString::fromLatin1(c.reference)));
    HandheldEditor editor = handheldEditor(bag);
    HapticRecorder haptics;
    editor.click(QStringLiteral("inspector-handheld-preset-natural"));
    EXPECT_EQ(editor.stored.events, c.writes ? (QStringList{"began", "write"}) : QStringList{});
    EXPECT_EQ(haptics.patterns.size(), c.writes ? 1 : 0);
    EXPECT_EQ(editor.bag().value(QStringLiteral("presetReference")),
              ModifierValue::makeString(QStringLiteral("natural")));
  }
}

}  // namespace
}  // namespace vorn::inspector
