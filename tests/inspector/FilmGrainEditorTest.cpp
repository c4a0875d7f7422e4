/*
 * Drives a film grain editor through named controls and direct calls, then checks both what
 * reached the store and what the controls read. An editor is built from a parameter bag and a
 * random source; user actions flow through the view into the stored bag, and the view's texts and
 * enabled states are read back afterwards. Event lists are compared whole, so an extra write or a
 * missing edit start fails a test. Keys left out of a bag matter: the view reads them as defaults,
 * and several tests rely on that to tell a real change from a repeat.
 */
#include "VisualEditorTestSupport.h"

#include "design/controls/SegmentedControl.h"
#include "design/property/PropertySlider.h"
#include "inspector/modifiers/visual/FilmGrainModifierView.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/FilmGrainModifier.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::HapticRecorder;
using testing::num;
using Preset = FilmGrainModifier::Preset;
using GrainEditor = testing::ShownEditor<FilmGrainModifierView>;

// A random source that hands out the given numbers in turn.
FilmGrainModifierView::RandomSource sequence(QList<int> numbers) {
  // The returned function may be copied, so the list sits behind a shared pointer and the copies
  // draw from one sequence instead of restarting it. takeFirst requires a non-empty list, so a
  // test must supply at least as many numbers as the editor draws.
  auto shared = std::make_shared<QList<int>>(std::move(numbers));
  return [shared] { return shared->takeFirst(); };
}

// The default source holds no numbers. A test that triggers a seed draw has to pass its own
// sequence, as the regenerate test does.
GrainEditor grainEditor(ModifierParameterBag bag = FilmGrainModifier::shared().defaultParameters(),
                        FilmGrainModifierView::RandomSource random = sequence({})) {
  return GrainEditor(QStringLiteral("filter.filmGrain"), std::move(bag), std::move(random));
}

// An index outside the control's segments yields a null button, because QList::value returns a
// default-constructed element there. The control itself must exist, since the lookup result is
// dereferenced at once.
QAbstractButton* segment(const GrainEditor& editor, const QString& control, int index) {
  return editor.find<VornFoundation::SegmentedControl>(control)->segmentButtons().value(index);
}

// The expected texts pin the modifier's own defaults: they match the preset at segment 1, which is
// why no reset is offered.
TEST(FilmGrainEditorTest, ANewModifierShowsSubtle35mmClosedAndNothingToReset) {
  GrainEditor editor = grainEditor();
  EXPECT_EQ(editor.view->presetText(), QStringLiteral("Subtle 35mm"));
  EXPECT_EQ(editor.view->presetControl()->selectedIndex(), 1);
  EXPECT_EQ(editor.find<VornFoundation::Property::GradientTrackSlider>(QStringLiteral("inspector-film-grain-amount"))
                ->valueText(),
            QStringLiteral("24%"));
  EXPECT_EQ(editor.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-film-grain-grain-size"))
                ->valueText(),
            QStringLiteral("1.0"));
  EXPECT_EQ(editor.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-film-grain-edge-softness"))
                ->valueText(),
            QStringLiteral("18%"));
  EXPECT_FALSE(editor.view->isCharacterExpanded());
  EXPECT_EQ(editor.view->characterToggle()->badge(), QStringLiteral("Monochrome"));
  EXPECT_FALSE(editor.view->resetButton()->isEnabled());
  EXPECT_EQ(editor.view->seedReadout(), QStringLiteral("#1248"));
}

TEST(FilmGrainEditorTest, PresetSegmentsApplyOnlyTheThreeLookValues) {
  // Amount, size and softness are left out on purpose. They read as their defaults, which already
  // match Subtle 35mm, so clicking segment 1 below must store nothing even though other keys
  // differ from the defaults.
  GrainEditor editor =
      grainEditor(bagOf({{"monochrome", ModifierValue::makeBool(false)}, {"redBalance", num(1.2)}, {"seed", num(77)}}));
  QTest::mouseClick(segment(editor, QStringLiteral("inspector-film-grain-preset"), 1), Qt::LeftButton);
  EXPECT_TRUE(editor.stored.events.isEmpty());

  QTest::mouseClick(segment(editor, QStringLiteral("inspector-film-grain-preset"), 2), Qt::LeftButton);
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  // The three keys present at the start keep their values, while the three look values are added
  // in one write. Comparing the whole bag also catches a preset that touches color or seed.
  EXPECT_EQ(editor.bag(), bagOf({{"monochrome", ModifierValue::makeBool(false)},
                                 {"redBalance", num(1.2)},
                                 {"seed", num(77)},
                                 {"amount", num(0.54)},
                                 {"size", num(2.2)},
                                 {"softness", num(0.32)}}));
  EXPECT_EQ(editor.view->presetText(), QStringLiteral("Heavy"));
  EXPECT_TRUE(editor.view->resetButton()->isEnabled());
}

TEST(FilmGrainEditorTest, CustomValuesNameNoPresetAndCleanStaysChoosable) {
  // An amount of 0.3 lies between Subtle at 0.24 and Heavy at 0.54, so no preset matches although
  // size and softness still read as defaults.
  GrainEditor editor = grainEditor(bagOf({{"amount", num(0.3)}}));
  EXPECT_EQ(editor.view->presetText(), QStringLiteral("Custom"));
  QTest::mouseClick(segment(editor, QStringLiteral("inspector-film-grain-preset"), 0), Qt::LeftButton);
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  EXPECT_EQ(editor.view->presetText(), QStringLiteral("Clean"));
}

TEST(FilmGrainEditorTest, ColorShowsTheBalanceSlidersAndMonochromeHidesThemKeepingTheValues) {
  GrainEditor editor = grainEditor();
  editor.click(QStringLiteral("inspector-film-grain-character-toggle"));
  ASSERT_TRUE(editor.view->isCharacterExpanded());
  // Opening the section is not enough to show the balance sliders: the default grain is
  // monochrome, and they stay hidden until Color is chosen.
  EXPECT_FALSE(editor.view->balanceSection()->isShown());

  QTest::mouseClick(segment(editor, QStringLiteral("inspector-film-grain-grain-color"), 1), Qt::LeftButton);
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  EXPECT_EQ(editor.bag().value(QStringLiteral("monochrome")), ModifierValue::makeBool(false));
  EXPECT_TRUE(editor.view->balanceSection()->isShown());
  EXPECT_EQ(editor.view->characterToggle()->badge(), QStringLiteral("Color"));
  EXPECT_EQ(editor.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-film-grain-balance-red"))
                ->valueText(),
            QStringLiteral("100%"));

  // One accessibility step raises red from 1.00 to 1.05. The switch back to monochrome then hides
  // the slider, and the last check proves the value survives in the bag; its fallback of 0 makes a
  // dropped key fail.
  editor.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-film-grain-balance-red"))
      ->accessibilityIncrement();
  QTest::mouseClick(segment(editor, QStringLiteral("inspector-film-grain-grain-color"), 0), Qt::LeftButton);
  EXPECT_FALSE(editor.view->balanceSection()->isShown());
  EXPECT_DOUBLE_EQ(readDouble(editor.bag(), QStringLiteral("redBalance"), 0), 1.05);
}

// A missing or wrongly typed value counts as monochrome, so choosing monochrome there writes
// nothing, while choosing color does. With a stored false the outcome flips: color is silent and
// monochrome writes.
TEST(FilmGrainEditorTest, MonochromeWritesOnlyWhenItChangesTheStoredValue) {
  const struct {
    const char* name;
    ModifierParameterBag bag;
    bool chosen;
    bool writes;
  } cases[] = {{"missing, monochrome", {}, true, false},
               {"string, monochrome", bagOf({{"monochrome", ModifierValue::makeString("no")}}), true, false},
               {"missing, color", {}, false, true},
               {"false, color", bagOf({{"monochrome", ModifierValue::makeBool(false)}}), false, false},
               {"false, monochrome", bagOf({{"monochrome", ModifierValue::makeBool(false)}}), true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GrainEditor editor = grainEditor(c.bag);
    editor.view->setMonochrome(c.chosen);
    EXPECT_EQ(editor.stored.writes.size(), c.writes ? 1 : 0);
  }
}

TEST(FilmGrainEditorTest, ResetRestoresTheEightDefaultsAndKeepsTheSectionOpen) {
  GrainEditor editor = grainEditor(bagOf({{"monochrome", ModifierValue::makeBool(false)}, {"redBalance", num(1.3)}}));
  // Nothing has been clicked yet: a bag with color grain and a changed red balance makes the
  // editor start with the section open.
  ASSERT_TRUE(editor.view->isCharacterExpanded());
  ASSERT_TRUE(editor.view->balanceSection()->isShown());
  HapticRecorder haptics;
  editor.click(QStringLiteral("inspector-film-grain-reset"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  EXPECT_EQ(haptics.patterns.size(), 1);
  // The bag began with two keys, yet it must equal the full default bag afterwards, so reset also
  // writes the defaults that were absent.
  EXPECT_EQ(editor.bag(), FilmGrainModifier::shared().defaultParameters());
  EXPECT_TRUE(editor.view->isCharacterExpanded());
  // Reset brings monochrome back, which hides the balance sliders, but the surrounding section
  // stays as the user had it.
  EXPECT_FALSE(editor.view->balanceSection()->isShown());
  EXPECT_FALSE(editor.view->resetButton()->isEnabled());
}

TEST(FilmGrainEditorTest, ARegeneratedSeedIsNeverTheStoredOne) {
  // The source first repeats the stored seed; the editor draws again.
  GrainEditor editor = grainEditor(FilmGrainModifier::shared().defaultParameters(), sequence({1248, 1248, 4021}));
  editor.click(QStringLiteral("inspector-film-grain-character-toggle"));
  HapticRecorder haptics;
  editor.click(QStringLiteral("inspector-film-grain-regenerate"));
  // The draws run 1248, 1248, 4021. The first two equal the stored seed and are thrown away before
  // anything is stored, so three draws still make a single write and a single haptic.
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write"}));
  EXPECT_EQ(editor.bag().value(QStringLiteral("seed")), num(4021));
  EXPECT_EQ(editor.view->seedReadout(), QStringLiteral("#4021"));
  EXPECT_EQ(haptics.patterns.size(), 1);
}

TEST(FilmGrainEditorTest, SeedReadoutsShowWholeNumbersOrADash) {
  // Halves round away from zero: 41.5 reads 42 and -2.5 reads -3. NaN, infinity and values beyond
  // the signed 64-bit range, which ends near 9.22e18, have no whole number to show and read as a
  // dash.
  const struct {
    double seed;
    const char* text;
  } cases[] = {{1248, "#1248"},
               {41.5, "#42"},
               {-2.5, "#-3"},
               {std::nan(""), "#—"},
               {std::numeric_limits<double>::infinity(), "#—"},
               {1e19, "#—"},
               {-9.3e18, "#—"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(FilmGrainModifierView::seedText(c.seed), QString::fromUtf8(c.text));
  }
  // The same dash must come out when the bad number arrives through a stored bag, not just through
  // the static formatter.
  GrainEditor editor = grainEditor(bagOf({{"seed", num(std::nan(""))}}));
  EXPECT_EQ(editor.view->seedReadout(), QStringLiteral("#—"));
}

}  // namespace
}  // namespace vorn::inspector
