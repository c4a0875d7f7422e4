/*
 * Checks how the text style editor reads a parameter bag and which keys its controls write back.
 * Each test builds a fixture around one bag, reads the controls through the view's accessors, then
 * clicks them or sets a selection binding. Edits travel through the counting modifier's binding,
 * so a test can compare the stored parameters, the number of writes and the order of events. The
 * tests also cover values of the wrong type, out of range or absent.
 */
#include "ModifierEditorTestSupport.h"

#include "design/controls/GlyphButton.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/SegmentedControl.h"
#include "design/overlay/PopupPicker.h"
#include "inspector/modifiers/text/TextStyleModifierView.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagWith;
using testing::CountingModifier;

// The members are destroyed in reverse order, so the window and the view inside it go before
// `stored`. That order matters because the binding and the window's callbacks hold a pointer to
// `stored`. For the same reason a fixture must stay where it was built and not be moved.
struct TextStyleFixture {
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  TextStyleModifierView* view = nullptr;

  explicit TextStyleFixture(ModifierParameterBag bag) : stored(QStringLiteral("text.style"), std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new TextStyleModifierView(stored.binding(), 32, 76, window.get());
    layout->addWidget(view);
    window->resize(320, 320);
    window->show();
  }
  // Gives the index of the first selected preset, or -1 when the colour matches none.
  int selectedPreset() const {
    for (int i = 0; i < view->presets().size(); ++i)
      if (view->presets()[i]->isSelected()) return i;
    return -1;
  }
};

TEST(TextStyleEditorTest, AnEmptyBagShowsTheDefaults) {
  TextStyleFixture fixture({});
  EXPECT_EQ(fixture.view->fontPicker()->options().selection.get().toString(), "System");
  EXPECT_EQ(fixture.view->sizeStepper()->valueText(), "15");
  EXPECT_EQ(fixture.view->alignment()->options().selection.get().toString(), "Left");
  EXPECT_TRUE(fixture.view->autoColorButton()->options().isActive);
  EXPECT_FALSE(fixture.view->boldButton()->options().isActive);
  EXPECT_FALSE(fixture.view->italicButton()->options().isActive);
  EXPECT_EQ(fixture.selectedPreset(), -1);
}

// The match has no tolerance, alpha included: white at alpha 0.999 selects no preset. Any stored
// colour, preset or not, turns the automatic button off. The second half goes the other way:
// clicking preset 3 stores exactly the components that the first case recognised.
TEST(TextStyleEditorTest, ColoursMatchPresetsExactly) {
  struct Case {
    ModifierColor color;
    int preset;
  };
  const Case cases[] = {{{0.639, 0.227, 0.322, 1}, 3}, {{1, 1, 1, 0.999}, -1}, {{0.5, 0.5, 0.5, 1}, -1}};
  for (const Case& c : cases) {
    TextStyleFixture fixture(bagWith("color", ModifierValue::makeColor(c.color)));
    EXPECT_EQ(fixture.selectedPreset(), c.preset);
    EXPECT_FALSE(fixture.view->autoColorButton()->options().isActive);
  }
  TextStyleFixture fixture({});
  auto* vorn = fixture.view->presets()[3];
  EXPECT_EQ(vorn->objectName(), "text-style-color-vorn");
  EXPECT_EQ(vorn->toolTip(), "Vorn text color");
  QTest::mouseClick(vorn, Qt::LeftButton);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("color"), ModifierValue::makeColor({0.639, 0.227, 0.322, 1}));
  EXPECT_EQ(fixture.selectedPreset(), 3);
}

// Automatic colour is stored as the absence of the key, not as a special value. With an empty bag
// the click changes no parameter, yet exactly one write is still expected.
TEST(TextStyleEditorTest, AutoRemovesTheColourAndWritesEvenWhenItIsMissing) {
  for (ModifierParameterBag bag : {bagWith("color", ModifierValue::makeColor({1, 0, 0, 1})), ModifierParameterBag{}}) {
    TextStyleFixture fixture(bag);
    QTest::mouseClick(fixture.view->autoColorButton(), Qt::LeftButton);
    ASSERT_EQ(fixture.stored.writes.size(), 1);
    EXPECT_FALSE(fixture.stored.modifier.parameters.value("color").has_value());
    EXPECT_TRUE(fixture.view->autoColorButton()->options().isActive);
  }
}

// A stored 120 is shown as it is, not clamped on reading. One step down lands on 96 rather than
// just below 120, since the result is brought back into the range. The event list holds a lone
// write, so the stepper does not report the start or end of an edit here.
TEST(TextStyleEditorTest, SizeAboveTheRangeStepsBackInsideIt) {
  TextStyleFixture fixture(bagWith("fontSize", ModifierValue::makeDouble(120)));
  EXPECT_EQ(fixture.view->sizeStepper()->valueText(), "120");
  QTest::mouseClick(fixture.view->sizeStepper()->minusButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("fontSize"), ModifierValue::makeDouble(96));
  EXPECT_EQ(fixture.stored.events, QStringList({"write"}));
}

// The string "yes" is not a boolean, so bold reads as off and the first click stores true instead
// of toggling to false. The font size of 30 must survive all the edits, which shows that each
// write carries the other keys along.
TEST(TextStyleEditorTest, FlagsAndAlignmentWriteOnlyTheirKey) {
  ModifierParameterBag bag = bagWith("bold", ModifierValue::makeString("yes"));
  bag.setValue("alignment", ModifierValue::makeString("Justify"));
  bag.setValue("fontSize", ModifierValue::makeDouble(30));
  TextStyleFixture fixture(bag);
  EXPECT_FALSE(fixture.view->boldButton()->options().isActive);
  QTest::mouseClick(fixture.view->boldButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("bold"), ModifierValue::makeBool(true));
  EXPECT_TRUE(fixture.view->boldButton()->options().isActive);
  QTest::mouseClick(fixture.view->italicButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("italic"), ModifierValue::makeBool(true));
  EXPECT_EQ(fixture.view->alignment()->options().selection.get().toString(), "Justify");
  QTest::mouseClick(fixture.view->alignment()->segmentButtons()[1], Qt::LeftButton);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("alignment"), ModifierValue::makeString("Center"));
  EXPECT_EQ(fixture.stored.modifier.parameters.value("fontSize"), ModifierValue::makeDouble(30));
  // Sets the selection through the picker's own binding, so no popup has to be opened.
  fixture.view->fontPicker()->options().selection.set(QStringLiteral("Serif"));
  EXPECT_EQ(fixture.stored.modifier.parameters.value("fontName"), ModifierValue::makeString("Serif"));
  // One write each for bold, italic, alignment and font name; a control that wrote twice would
  // show up here.
  EXPECT_EQ(fixture.stored.writes.size(), 4);
}

}  // namespace
}  // namespace vorn::inspector
