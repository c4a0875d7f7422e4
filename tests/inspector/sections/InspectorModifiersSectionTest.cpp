/*
 * Checks how the modifier section builds, adds, switches and expands modifiers, with a plain QList
 * taking the place of a clip. The fixture binds the section to that list through a getter and a
 * setter, so a click or an add() writes the list and the tests read the result there. A test that
 * appends to the list directly goes round the setter, so it calls refresh() before it looks at the
 * rows. The first test needs no widgets and compares only the parameters that newModifier fills
 * in.
 */
#include "inspector/sections/InspectorModifiersSection.h"

#include "inspector/InspectorEnvironment.h"
#include "inspector/pane/ModifierPickerHost.h"
#include "inspector/sections/ModifierEditorHost.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/audio/AudioEQModifier.h"
#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/visual/BlurModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// Gives no value both for an absent key and for one whose value has no double form, so a
// comparison with a number simply fails in either case.
std::optional<double> storedDouble(const Modifier& modifier, const QString& key) {
  const auto value = modifier.parameters.value(key);
  return value ? value->doubleValue() : std::nullopt;
}

TEST(InspectorModifiersSectionTest, OnlyFrameRateKindsLearnTheSourceRate) {
  const Modifier rate = InspectorModifiersSection::newModifier(FPSChangeModifier::shared(), 23.976);
  // The stored fps is the smaller of the source rate and the kind's default: 23.976 lies below 30,
  // so both keys hold 23.976.
  EXPECT_EQ(storedDouble(rate, QStringLiteral("originalFps")), 23.976);
  EXPECT_EQ(storedDouble(rate, QStringLiteral("fps")), 23.976);
  EXPECT_TRUE(rate.isEnabled);

  // A faster source keeps the kind's default rate, being the smaller.
  const Modifier fast = InspectorModifiersSection::newModifier(FPSChangeModifier::shared(), 59.94);
  EXPECT_EQ(storedDouble(fast, QStringLiteral("originalFps")), 59.94);
  EXPECT_EQ(storedDouble(fast, QStringLiteral("fps")), 30);

  // Unknown source rate: the defaults stay.
  EXPECT_EQ(InspectorModifiersSection::newModifier(FPSChangeModifier::shared(), std::nullopt).parameters,
            FPSChangeModifier::shared().defaultParameters());

  // A braced list in a range-for needs one element type, hence the casts to the base pointer.
  for (const ModifierDescriptor* other : {static_cast<const ModifierDescriptor*>(&BlurModifier::shared()),
                                          static_cast<const ModifierDescriptor*>(&FilmGrainModifier::shared()),
                                          static_cast<const ModifierDescriptor*>(&AudioEQModifier::shared())}) {
    SCOPED_TRACE(other->kindID().toStdString());
    const Modifier added = InspectorModifiersSection::newModifier(*other, 23.976);
    // The rate is passed in but must leave no trace: the parameters equal the defaults exactly.
    EXPECT_EQ(added.parameters, other->defaultParameters());
  }
}

// A clip's modifier list with the pane's picker around the section.
struct SectionFixture {
  // Declared before the window so that it outlives it: members go in reverse order, and the
  // section inside the window holds a binding that reads and writes this list.
  QList<Modifier> modifiers;
  QWidget window;
  ModifierPickerHost picker;
  // Created with the window as its parent, which deletes it; the fixture keeps only the pointer.
  InspectorModifiersSection* section = nullptr;

  explicit SectionFixture(bool readOnly = false, std::optional<double> fps = std::nullopt) {
    ModifierRegistry::registerBuiltIns();
    // The section gets the picker from the window's environment, not from its options, so this is
    // set before the section is built. The picker is destroyed before the window, and the QPointer
    // then reads null.
    VornFoundation::ViewEnvironment::set(&window, inspector::InspectorEnvironment::modifierPickerHost,
                                         QPointer<ModifierPickerHost>(&picker));
    InspectorModifiersSectionOptions options;
    // The getter returns a copy and the setter replaces the whole list. Both capture this, so the
    // fixture has to stay where it was constructed.
    options.modifiers = VornFoundation::Binding<QList<Modifier>>(
        [this] { return modifiers; }, [this](const QList<Modifier>& next) { modifiers = next; });
    options.kind = InspectorKind::video;
    // The random id names no clip of a timeline; edits land in the list because they go through
    // the binding.
    options.mutationOwnership = readOnly ? InspectorModifierMutationOwnership::readOnly()
                                         : InspectorModifierMutationOwnership::timelineClip(QUuid::createUuid());
    options.assetOriginalFps = fps;
    section = new InspectorModifiersSection(std::move(options), &window);
    window.resize(300, 400);
    window.show();
  }
};

TEST(InspectorModifiersSectionTest, PickingAddsThroughThePaneAndRowsFollow) {
  SectionFixture fixture(false, 25);
  fixture.modifiers << BlurModifier::shared().makeModifier();
  fixture.section->refresh();
  ASSERT_EQ(fixture.section->hosts().size(), 1);

  QTest::mouseClick(fixture.section->addButton(), Qt::LeftButton);
  ASSERT_TRUE(fixture.picker.isPresented());
  EXPECT_EQ(fixture.picker.existingModifierKindIDs(), QSet<QString>{QStringLiteral("filter.blur")});
  fixture.picker.pick(FPSChangeModifier::shared());
  ASSERT_EQ(fixture.modifiers.size(), 2);
  // The section hands its assetOriginalFps on when it builds the picked modifier: 25 is below the
  // default 30, so 25 is stored.
  EXPECT_EQ(storedDouble(fixture.modifiers[1], QStringLiteral("fps")), 25);
  EXPECT_EQ(fixture.section->hosts().size(), 2);

  // A single-instance kind is not added twice.
  fixture.section->add(FPSChangeModifier::shared());
  EXPECT_EQ(fixture.modifiers.size(), 2);

  // The switch flips the stored flag.
  QTest::mouseClick(fixture.section->hosts()[0]->enableSwitch(), Qt::LeftButton);
  EXPECT_FALSE(fixture.modifiers[0].isEnabled);
  EXPECT_FALSE(fixture.section->hosts()[0]->enableSwitch()->isOn());
}

TEST(InspectorModifiersSectionTest, OneRowIsOpenAtATime) {
  SectionFixture fixture;
  fixture.modifiers << BlurModifier::shared().makeModifier() << FilmGrainModifier::shared().makeModifier();
  fixture.section->refresh();
  // These host objects are used after both clicks, so opening a row must not rebuild the others.
  const auto hosts = fixture.section->hosts();
  QTest::mouseClick(hosts[0]->expandButton(), Qt::LeftButton);
  EXPECT_TRUE(hosts[0]->isBodyShown());
  QTest::mouseClick(hosts[1]->expandButton(), Qt::LeftButton);
  EXPECT_FALSE(hosts[0]->isBodyShown());
  EXPECT_TRUE(hosts[1]->isBodyShown());
  EXPECT_EQ(fixture.section->expandedModifierID(), fixture.modifiers[1].id);
}

TEST(InspectorModifiersSectionTest, ReadOnlySubjectsChangeNothing) {
  SectionFixture fixture(true);
  fixture.modifiers << BlurModifier::shared().makeModifier();
  fixture.section->refresh();
  EXPECT_FALSE(fixture.section->addButton()->isEnabled());
  // A disabled button takes no clicks, so requestAdd() and add() are called directly: the refusal
  // has to hold in the section itself and not just in the button's state.
  fixture.section->requestAdd();
  EXPECT_FALSE(fixture.picker.isPresented());
  fixture.section->add(FilmGrainModifier::shared());
  QTest::mouseClick(fixture.section->hosts()[0]->enableSwitch(), Qt::LeftButton);
  EXPECT_EQ(fixture.modifiers.size(), 1);
  EXPECT_TRUE(fixture.modifiers[0].isEnabled);
}

}  // namespace
}  // namespace vorn
