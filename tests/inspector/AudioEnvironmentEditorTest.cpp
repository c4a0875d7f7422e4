/*
 * Runs the audio environment editor in a shown window and checks both what it displays and what it
 * writes into the modifier's parameter bag. The preset name and the selected tile follow the
 * stored numbers, while the stored "preset" id decides where reset goes; several tests set the two
 * apart on purpose. Tests act through clicks, accessibility steps or direct view calls, then read
 * the bag, the event list and the widgets. The event list keeps growing, so a test that has
 * already made an edit clears it before counting the next one.
 */
#include "ModifierEditorTestSupport.h"

#include "design/property/CompactVerticalFader.h"
#include "design/property/PropertySlider.h"
#include "inspector/modifiers/ModifierEditorFactory.h"
#include "inspector/modifiers/audio/AudioEnvironmentModifierView.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/audio/AudioEnvironmentModifier.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagWith;
using testing::CountingModifier;
using VornFoundation::HapticFeedback;
using EnvironmentPreset = AudioEnvironmentModifier::Preset;

// Member order matters: members are destroyed in reverse, so the window and the view inside it go
// before the modifier that the view's binding writes to. The view pointer does not own; the window
// does, as its Qt parent.
struct EnvironmentFixture {
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  AudioEnvironmentModifierView* view = nullptr;

  explicit EnvironmentFixture(ModifierParameterBag bag = AudioEnvironmentModifier::shared().defaultParameters())
      : stored(QStringLiteral("audio.environment"), std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new AudioEnvironmentModifierView(stored.binding(), window.get());
    layout->addWidget(view);
    window->resize(300, 700);
    // Showing the window runs the layout, so children have real geometry before QTest aims a click
    // at a widget's centre.
    window->show();
  }

  template <typename T>
  T* find(const QString& name) const {
    // The search goes through all descendants by object name. EXPECT does not end the test, so a
    // missing child is reported by name and null goes back to the caller.
    T* child = window->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }
  EnvironmentPresetTile* tile(const QString& id) const {
    return find<EnvironmentPresetTile>(QStringLiteral("inspector-audio-environment-preset-") + id);
  }
  // Returns a list rather than one id, so a comparison also catches two tiles selected at once,
  // and an empty list means that no preset matches.
  QStringList selectedTiles() const {
    QStringList ids;
    for (auto* tile : view->tiles())
      if (tile->isSelected()) ids << tile->preset().id;
    return ids;
  }
  QString presetName() const { return find<QLabel>(QStringLiteral("inspector-audio-environment-preset-name"))->text(); }
};

ModifierParameterBag bagOf(const EnvironmentPreset& preset, const QString& storedID) {
  ModifierParameterBag bag;
  AudioEnvironmentModifier::apply(preset, bag);
  // The id is set after the preset is applied, so storedID stands whatever apply put under that
  // key. This lets a test pair one preset's numbers with another preset's id.
  bag.setValue(QStringLiteral("preset"), ModifierValue::makeString(storedID));
  return bag;
}

TEST(AudioEnvironmentEditorTest, ANewModifierShowsSmallRoomSelectedWithNothingToReset) {
  EnvironmentFixture fixture;
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Small Room"));
  EXPECT_EQ(fixture.selectedTiles(), QStringList{QStringLiteral("small_room")});
  EXPECT_EQ(fixture.view->tiles().size(), 15);
  EXPECT_FALSE(fixture.view->isEQFlat());
  EXPECT_FALSE(fixture.view->resetButton()->isEnabled());
  EXPECT_FALSE(fixture.view->isEQExpanded());
  // Faders exist only while the EQ section is open, so a collapsed view has an empty list.
  EXPECT_TRUE(fixture.view->faders().isEmpty());
}

TEST(AudioEnvironmentEditorTest, ADiffusionStepGivesCustomAndResetRestoresSmallRoomWithAHaptic) {
  EnvironmentFixture fixture;
  auto* diffusion =
      fixture.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-audio-environment-diffusion"));
  // One step moves diffusion from 30 to 31, which is enough to match no preset.
  diffusion->accessibilityIncrement();
  EXPECT_DOUBLE_EQ(readDouble(fixture.stored.modifier.parameters, "diffusion", 0), 31);
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Custom"));
  EXPECT_TRUE(fixture.selectedTiles().isEmpty());
  EXPECT_TRUE(fixture.view->resetButton()->isEnabled());
  // The edit leaves the stored id alone. Reset depends on that: it is how the view still knows to
  // go back to Small Room after the numbers have moved away.
  EXPECT_EQ(readString(fixture.stored.modifier.parameters, "preset", {}), QStringLiteral("small_room"));

  QList<HapticFeedback::Pattern> haptics;
  // The performer is shared by the whole process and the lambda captures a local list by
  // reference, so the previous one must be put back before the list goes out of scope.
  const auto previous = HapticFeedback::replacePerformer([&](HapticFeedback::Pattern p) { haptics << p; });
  fixture.stored.events.clear();
  QTest::mouseClick(fixture.view->resetButton(), Qt::LeftButton);
  HapticFeedback::replacePerformer(previous);

  // The id and the numbers go back in a single write, however many keys differ.
  EXPECT_EQ(fixture.stored.events, (QStringList{"began", "write"}));
  EXPECT_EQ(haptics, QList<HapticFeedback::Pattern>{HapticFeedback::Pattern::alignment});
  EXPECT_DOUBLE_EQ(readDouble(fixture.stored.modifier.parameters, "diffusion", 0), 30);
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Small Room"));
  EXPECT_FALSE(fixture.view->resetButton()->isEnabled());
}

TEST(AudioEnvironmentEditorTest, TileTapsWriteOnlyWhenTheyChangeSomething) {
  EnvironmentFixture fixture;
  // Small Room is already selected, so this tap has nothing to change and must not even begin an
  // edit.
  QTest::mouseClick(fixture.tile("small_room"), Qt::LeftButton);
  EXPECT_TRUE(fixture.stored.events.isEmpty());

  QTest::mouseClick(fixture.tile("cathedral"), Qt::LeftButton);
  EXPECT_EQ(fixture.stored.events, (QStringList{"began", "write"}));
  const ModifierParameterBag& bag = fixture.stored.modifier.parameters;
  EXPECT_EQ(readString(bag, "preset", {}), QStringLiteral("cathedral"));
  EXPECT_DOUBLE_EQ(readDouble(bag, "decay", 0), 5.4);
  EXPECT_DOUBLE_EQ(readDouble(bag, "eqHighShelf", 0), -6);
  EXPECT_EQ(fixture.selectedTiles(), QStringList{QStringLiteral("cathedral")});
  // The tap stored the cathedral id along with its numbers, so the two agree and reset has nothing
  // to do. The reset target moves with the chosen tile.
  EXPECT_FALSE(fixture.view->resetButton()->isEnabled());

  fixture.stored.events.clear();
  // An id that matches no preset is ignored without an edit.
  fixture.view->selectPreset(QStringLiteral("no_such_room"));
  EXPECT_TRUE(fixture.stored.events.isEmpty());
}

TEST(AudioEnvironmentEditorTest, BathroomNumbersUnderASmallRoomIdSelectBathroomAndResetRestoresSmallRoom) {
  // The numbers win for display, so the view says Bathroom, but the stored id says small_room,
  // which is why reset is enabled and brings decay back to 0.3.
  EnvironmentFixture fixture(bagOf(AudioEnvironmentModifier::preset("bathroom"), QStringLiteral("small_room")));
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Bathroom"));
  EXPECT_EQ(fixture.selectedTiles(), QStringList{QStringLiteral("bathroom")});
  EXPECT_TRUE(fixture.view->resetButton()->isEnabled());
  QTest::mouseClick(fixture.view->resetButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Small Room"));
  EXPECT_DOUBLE_EQ(readDouble(fixture.stored.modifier.parameters, "decay", 0), 0.3);
}

TEST(AudioEnvironmentEditorTest, AnUnknownStoredIdResetsToSmallRoom) {
  EnvironmentFixture fixture(bagOf(AudioEnvironmentModifier::preset("cathedral"), QStringLiteral("nowhere")));
  // "nowhere" matches no preset, so the reset target falls back to small_room. The numbers are the
  // cathedral's, which leaves something to reset, and the reset also replaces the unknown id.
  EXPECT_EQ(fixture.view->storedPreset().id, QStringLiteral("small_room"));
  EXPECT_TRUE(fixture.view->resetButton()->isEnabled());
  fixture.view->resetToStoredPreset();
  EXPECT_EQ(readString(fixture.stored.modifier.parameters, "preset", {}), QStringLiteral("small_room"));
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Small Room"));
}

TEST(AudioEnvironmentEditorTest, AMistypedNumberReadsAsItsDefault) {
  ModifierParameterBag bag = AudioEnvironmentModifier::shared().defaultParameters();
  bag.setValue(QStringLiteral("decay"), ModifierValue::makeString(QStringLiteral("long")));
  EnvironmentFixture fixture(bag);
  auto* decay =
      fixture.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-audio-environment-decay"));
  // A string under a number key reads as the default 0.3, so the numbers still match Small Room.
  // The next step starts from that default, and 0.3 + 0.05 stores 0.35 as a real number over the
  // string.
  EXPECT_DOUBLE_EQ(decay->currentValue(), 0.3);
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Small Room"));
  decay->accessibilityIncrement();
  EXPECT_DOUBLE_EQ(readDouble(fixture.stored.modifier.parameters, "decay", 0), 0.35);
}

TEST(AudioEnvironmentEditorTest, TileDecayTextsAndBars) {
  struct Case {
    const char* id;
    const char* text;
  };
  // The samples below one second show two decimals and those above it one, so short decays stay
  // distinguishable.
  for (const Case& c : {Case{"small_room", "0.30s"}, Case{"phone_call", "0.05s"}, Case{"bathroom", "1.1s"},
                        Case{"cathedral", "5.4s"}}) {
    EXPECT_EQ(EnvironmentPresetTile::decayText(AudioEnvironmentModifier::preset(c.id).decay), QString(c.text)) << c.id;
  }
  // The second argument is the full width, which a decay of 6 fills. A linear share for 0.05 would
  // be 0.05 / 6 * 100, about 0.8, yet the bar is 6 wide, so a very short decay stays visible.
  EXPECT_DOUBLE_EQ(EnvironmentPresetTile::decayBarWidth(0.05, 100), 6);
  EXPECT_DOUBLE_EQ(EnvironmentPresetTile::decayBarWidth(0.05, 20), 2);
  EXPECT_DOUBLE_EQ(EnvironmentPresetTile::decayBarWidth(6, 100), 100);
  EnvironmentFixture fixture;
  EXPECT_EQ(fixture.tile("bathroom")->property("accessibilityValue").toString(), QStringLiteral("Decay 1.1s"));
}

TEST(AudioEnvironmentEditorTest, TheEQRowReadsFlatOnlyWithinAThousandthAndOpensTheFaders) {
  struct Case {
    double low, mid, high;
    bool flat;
  };
  // The limit is strict and ignores sign: 0.0009 and -0.0009 count as flat, exactly 0.001 does
  // not, and one band at -1 is enough to read as Shaped.
  for (const Case& c :
       {Case{0, 0, 0, true}, Case{0.0009, -0.0009, 0, true}, Case{0, 0, 0.001, false}, Case{0, -1, 0, false}}) {
    ModifierParameterBag bag = AudioEnvironmentModifier::shared().defaultParameters();
    bag.setValue(QStringLiteral("eqLowShelf"), ModifierValue::makeDouble(c.low));
    bag.setValue(QStringLiteral("eqMid"), ModifierValue::makeDouble(c.mid));
    bag.setValue(QStringLiteral("eqHighShelf"), ModifierValue::makeDouble(c.high));
    EnvironmentFixture fixture(bag);
    EXPECT_EQ(fixture.view->isEQFlat(), c.flat) << c.low << " " << c.mid << " " << c.high;
    EXPECT_EQ(fixture.view->eqToggle()->property("accessibilityValue").toString(),
              c.flat ? QStringLiteral("Flat") : QStringLiteral("Shaped"));
  }
  // Keeps every built-in preset shaped; a new preset with all three bands at zero would fail here.
  for (const EnvironmentPreset& preset : EnvironmentPreset::all()) {
    EnvironmentFixture fixture(bagOf(preset, preset.id));
    EXPECT_FALSE(fixture.view->isEQFlat()) << preset.id.toStdString();
  }

  EnvironmentFixture fixture;
  QTest::mouseClick(fixture.view->eqToggle(), Qt::LeftButton);
  EXPECT_TRUE(fixture.view->isEQExpanded());
  ASSERT_EQ(fixture.view->faders().size(), 3);
  // Opening the section is view state only and must not touch the modifier.
  EXPECT_TRUE(fixture.stored.events.isEmpty());
  auto* mid = fixture.find<VornFoundation::Property::CompactVerticalFader>(
      QStringLiteral("inspector-audio-environment-eq-mid"));
  EXPECT_DOUBLE_EQ(mid->shownValue(), 1);
  mid->accessibilityIncrement();
  // The middle band starts at 1 and one step adds 0.1. The comparison allows for binary rounding
  // in that sum.
  EXPECT_NEAR(readDouble(fixture.stored.modifier.parameters, "eqMid", 0), 1.1, 1e-9);
  EXPECT_EQ(fixture.presetName(), QStringLiteral("Custom"));
  QTest::mouseClick(fixture.view->eqToggle(), Qt::LeftButton);
  EXPECT_FALSE(fixture.view->isEQExpanded());
  EXPECT_TRUE(fixture.view->faders().isEmpty());
}

TEST(AudioEnvironmentEditorTest, TheFactoryMakesIt) {
  CountingModifier stored(QStringLiteral("audio.environment"));
  QWidget parent;
  EXPECT_TRUE(ModifierEditorFactory::hasEditor("audio.environment"));
  // The cast checks the concrete view class, so a factory entry that builds some other widget
  // fails even though it returns non-null.
  EXPECT_NE(qobject_cast<AudioEnvironmentModifierView*>(
                ModifierEditorFactory::make("audio.environment", stored.binding(), &parent)),
            nullptr);
}

}  // namespace
}  // namespace vorn::inspector
