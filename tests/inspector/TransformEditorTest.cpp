/*
 * Exercises the transform editor: scale sliders with linked axes, reset, the three rotation chips
 * and the angle dial. Each test builds a shown editor from a parameter bag, acts on it by mouse,
 * by click or through accessibility, and reads the stored bag back. Event lists prove how the
 * writes are grouped between the began and ended callbacks, and a haptic recorder counts the
 * feedback. Numeric type matters throughout, because an integer rotation is not read like a
 * double.
 */
#include "VisualEditorTestSupport.h"

#include "design/controls/GlyphButton.h"
#include "design/property/AngleDial.h"
#include "design/property/PropertySlider.h"
#include "inspector/modifiers/visual/TransformModifierView.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/TransformModifier.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::dragSlider;
using testing::HapticRecorder;
using testing::num;
using TransformEditor = testing::ShownEditor<TransformModifierView>;

// The result is constructed directly in the caller's variable, with no move. This is needed
// because the binding and the window's callbacks point into the editor's own `stored` member.
TransformEditor transformEditor(ModifierParameterBag bag = TransformModifier::shared().defaultParameters()) {
  return TransformEditor(QStringLiteral("transform.2d"), std::move(bag));
}

// The fallback of -99 lies far from the values compared here, so a key that could not be read does
// not pass for a real one.
double stored(const TransformEditor& editor, const char* key) {
  return readDouble(editor.bag(), QString::fromLatin1(key), -99);
}

// While linked, a drag on the X slider must store the same number for both axes. After unlinking,
// dragging Y to about 0.8 leaves X untouched. The tolerance of 0.02 covers the drag, which can
// only land on whole pixels; the comparison between the axes stays exact.
TEST(TransformEditorTest, LinkedScaleMovesBothAxesAndUnlinkedOnlyOne) {
  TransformEditor editor = transformEditor();
  EXPECT_EQ(editor.view->statusText(), QStringLiteral("Default"));
  EXPECT_FALSE(editor.view->resetButton()->isEnabled());
  EXPECT_TRUE(editor.view->linkButton()->options().isActive);

  dragSlider(editor.view->scaleSlider(true), 1.5);
  EXPECT_NEAR(stored(editor, "scaleX"), 1.5, 0.02);
  EXPECT_EQ(stored(editor, "scaleY"), stored(editor, "scaleX"));
  EXPECT_EQ(editor.view->statusText(), QStringLiteral("Modified"));

  editor.click(QStringLiteral("inspector-transform-scale-link"));
  EXPECT_FALSE(editor.view->scaleAxesLinked());
  EXPECT_EQ(editor.view->linkButton()->options().systemImage, QStringLiteral("link.badge.plus"));
  const double x = stored(editor, "scaleX");
  dragSlider(editor.view->scaleSlider(false), 0.8);
  EXPECT_NEAR(stored(editor, "scaleY"), 0.8, 0.02);
  EXPECT_EQ(stored(editor, "scaleX"), x);

  // Linking again changes nothing until the next scale edit.
  const ModifierParameterBag before = editor.bag();
  editor.click(QStringLiteral("inspector-transform-scale-link"));
  EXPECT_EQ(editor.bag(), before);
}

// The bag starts with three keys, but reset writes five, one per default, all between a single
// began and ended. The link is switched off first so that relinking can be seen. The recorder is
// created after that step and therefore counts only the feedback of the reset.
TEST(TransformEditorTest, ResetWritesTheFiveDefaultsInOneGroupAndRelinks) {
  TransformEditor editor = transformEditor(bagOf({{"scaleX", num(2)}, {"rotation", num(30)}, {"offsetY", num(0.25)}}));
  editor.view->toggleLink();
  HapticRecorder haptics;
  editor.click(QStringLiteral("inspector-transform-reset"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write", "write", "write", "write", "write", "ended"}));
  EXPECT_EQ(editor.bag(), TransformModifier::shared().defaultParameters());
  EXPECT_TRUE(editor.view->scaleAxesLinked());
  EXPECT_EQ(haptics.patterns.size(), 1);
  EXPECT_EQ(editor.view->statusText(), QStringLiteral("Default"));
}

// Being selected and being exactly at the angle are separate things. At 89.7 the +90 chip is
// selected, being 0.3 degrees away, yet a click still writes 90; at exactly 90 a click does
// nothing. The integer 45 reads as 0, so the zero chip is selected and the status says Default,
// while a double 45 selects no chip and counts as modified.
TEST(TransformEditorTest, SnapChipsSelectWithinHalfADegreeAndWriteOnlyWhenOff) {
  const struct {
    const char* name;
    ModifierParameterBag bag;
    int selectedChip;  // -1: none
    bool modified;
    bool plus90Writes;
  } cases[] = {
      {"at 90", bagOf({{"rotation", num(90)}}), 2, true, false},
      {"at 89.7", bagOf({{"rotation", num(89.7)}}), 2, true, true},
      {"at 0.3", bagOf({{"rotation", num(0.3)}}), 1, true, true},
      {"int rotation", bagOf({{"rotation", ModifierValue::makeInt(45)}}), 1, false, true},
      {"at 45", bagOf({{"rotation", num(45)}}), -1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformEditor editor = transformEditor(c.bag);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(editor.view->snapChips()[i]->isSelected(), i == c.selectedChip) << i;
    EXPECT_EQ(editor.view->statusText(), c.modified ? QStringLiteral("Modified") : QStringLiteral("Default"));
    HapticRecorder haptics;
    editor.view->snapChips()[2]->click();
    if (c.plus90Writes) {
      EXPECT_EQ(editor.stored.events, (QStringList{"began", "write", "ended"}));
      EXPECT_EQ(editor.bag().value(QStringLiteral("rotation")), num(90));
      EXPECT_EQ(haptics.patterns.size(), 1);
    } else {
      // A click without effect must not open an empty edit group or play feedback either.
      EXPECT_TRUE(editor.stored.events.isEmpty());
      EXPECT_TRUE(haptics.patterns.isEmpty());
    }
  }
}

// The first and last chips share one identifier, so a lookup by name cannot tell them apart; tests
// reach them by index. The first label uses the Unicode minus sign U+2212, not a hyphen, and the
// accessible name repeats it.
TEST(TransformEditorTest, SnapChipsAreLabelledAndIdentifiedBySlug) {
  TransformEditor editor = transformEditor();
  const struct {
    const char* label;
    const char* identifier;
  } cases[] = {{"\u221290°", "inspector-transform-snap-90"},
               {"0°", "inspector-transform-snap-0"},
               {"+90°", "inspector-transform-snap-90"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(editor.view->snapChips()[i]->text(), QString::fromUtf8(cases[i].label));
    EXPECT_EQ(editor.view->snapChips()[i]->objectName(), QString::fromLatin1(cases[i].identifier));
    EXPECT_EQ(editor.view->snapChips()[i]->accessibleName(),
              QStringLiteral("Rotate to ") + QString::fromUtf8(cases[i].label));
  }
}

// The increment starts from the displayed 0, not from the stored 45, so the result is 1.0 and not
// 46.
TEST(TransformEditorTest, AnIntRotationShowsZeroAndTheFirstEditStoresADouble) {
  TransformEditor editor = transformEditor(bagOf({{"rotation", ModifierValue::makeInt(45)}}));
  EXPECT_EQ(editor.view->dial()->displayedValue(), 0);
  editor.view->dial()->accessibilityIncrement();
  EXPECT_EQ(editor.bag().value(QStringLiteral("rotation")), num(1));
}

}  // namespace
}  // namespace vorn::inspector
