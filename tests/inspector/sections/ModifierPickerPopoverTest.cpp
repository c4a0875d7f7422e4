/*
 * Checks which modifier kinds the picker offers for a subject and what a pick does. The first
 * tests call the static groups() with a subject kind, the kind IDs already present and a search
 * text, and compare the result without a widget. The last two build the popover itself, one to
 * sample its painted colour, the other to type, click and record the order of its callbacks. The
 * expected lists are written out in full, so a new built-in kind for audio changes them.
 */
#include "inspector/sections/ModifierPickerPopover.h"

#include "design/inputs/SearchField.h"
#include "design/tokens/Palette.h"
#include "modifiers/ModifierDescriptor.h"
#include "modifiers/ModifierRegistry.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// SetUp runs before each test, so registerBuiltIns() is called several times in one process and
// has to bear repetition.
class ModifierPickerPopoverTest : public ::testing::Test {
 protected:
  void SetUp() override { ModifierRegistry::registerBuiltIns(); }

  // Flattens the groups in order. Group boundaries are lost, so a comparison of IDs checks the
  // sequence but not which group a kind sits in.
  static QStringList ids(const QList<ModifierPickerPopover::Group>& groups) {
    QStringList result;
    for (const auto& group : groups) {
      for (const ModifierDescriptor* descriptor : group.descriptors) result << descriptor->kindID();
    }
    return result;
  }
};

TEST_F(ModifierPickerPopoverTest, SearchMatchesNamesThenCategoryTitlesAsTyped) {
  // The fade comes first because its FILTER group precedes AUDIO. That is also why mid(1) below
  // gives the audio category alone.
  const QStringList allAudio{QStringLiteral("transition.fade"),   QStringLiteral("audio.speed"),
                             QStringLiteral("audio.environment"), QStringLiteral("audio.eq"),
                             QStringLiteral("audio.gain"),        QStringLiteral("audio.volume")};
  const struct {
    const char* search;
    QStringList ids;
  } rows[] = {
      {"", allAudio},
      // The category title matches every audio kind, whatever the case.
      {"AUDIO", allAudio.mid(1)},
      {"eq", {QStringLiteral("audio.eq")}},
      // Spaces count: only names with a space.
      {" ", {QStringLiteral("transition.fade"), QStringLiteral("audio.speed")}},
      {"gain ", {}},
      // Accents count.
      {"gaïn", {}},
  };
  // The search is decoded as UTF-8 because the accented row is a plain char literal; another
  // decoding would test different characters.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.search);
    EXPECT_EQ(ids(ModifierPickerPopover::groups(InspectorKind::audio, {}, QString::fromUtf8(row.search))), row.ids);
  }
}

// The whole list is compared, so an empty group, a repeated category or a changed order fails.
TEST_F(ModifierPickerPopoverTest, GroupsFollowTheCategoryOrder) {
  const auto groups = ModifierPickerPopover::groups(InspectorKind::video, {}, {});
  ASSERT_FALSE(groups.isEmpty());
  QList<ModifierCategory> categories;
  for (const auto& group : groups) categories << group.category;
  EXPECT_EQ(categories, (QList<ModifierCategory>{ModifierCategory::color, ModifierCategory::filter,
                                                 ModifierCategory::audio, ModifierCategory::transform}));
}

TEST_F(ModifierPickerPopoverTest, KindsOnTheSubjectAreHiddenUnlessTheyMayRepeat) {
  // The equalizer may appear twice; volume and the fade may not.
  const QSet<QString> existing{QStringLiteral("audio.eq"), QStringLiteral("audio.volume"),
                               QStringLiteral("transition.fade")};
  // Of the six audio kinds, volume and the fade drop out and four remain. The equalizer keeps its
  // usual place although it is already on the subject.
  EXPECT_EQ(ids(ModifierPickerPopover::groups(InspectorKind::audio, existing, {})),
            (QStringList{QStringLiteral("audio.speed"), QStringLiteral("audio.environment"), QStringLiteral("audio.eq"),
                         QStringLiteral("audio.gain")}));
}

// Wherever it is shown (the pane lays it over a light or a dark surface), the list stands on the popover's own
// surface colour.
TEST_F(ModifierPickerPopoverTest, TheListStandsOnThePopoversSurface) {
  QWidget host;
  QPalette light = host.palette();
  // White is put in the roles a list would normally inherit, so a list that filled itself from the
  // host's palette would show up at the sampled pixel.
  light.setColor(QPalette::Window, Qt::white);
  light.setColor(QPalette::Base, Qt::white);
  host.setPalette(light);
  host.resize(240, 320);
  auto* picker = new ModifierPickerPopover(InspectorKind::audio, {}, {}, VornFoundation::Binding<bool>::stored(true),
                                           &host);
  // Filtering down to one row leaves the lower part of the list empty for the sample.
  picker->setSearchText(QStringLiteral("Gain"));
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QImage picture = picker->grab().toImage();
  // Below the one matching row, over the empty rest of the list.
  const QColor under = picture.pixelColor(picture.width() / 2, picture.height() - 40);
  // rgb() leaves alpha out, so only the colour channels are compared.
  EXPECT_EQ(under.rgb(), Palette::surface().rgb());
}

TEST_F(ModifierPickerPopoverTest, TheViewListsFiltersAndPicksThenCloses) {
  // Both callbacks write into this one list, which makes their relative order testable. It is
  // declared before the popover and so outlives the lambdas that refer to it.
  QStringList events;
  bool presented = true;
  ModifierPickerPopover popover(
      InspectorKind::audio, {},
      [&](const ModifierDescriptor& descriptor) { events << QStringLiteral("add ") + descriptor.kindID(); },
      VornFoundation::Binding<bool>([&] { return presented; },
                                    [&](bool next) {
                                      events << QStringLiteral("presented %1").arg(next);
                                      presented = next;
                                    }));
  popover.show();
  EXPECT_EQ(popover.shownGroupTitles(), (QStringList{QStringLiteral("FILTER"), QStringLiteral("AUDIO")}));
  // Showing the popover must not move the focus into the search field.
  EXPECT_FALSE(popover.searchField()->lineEdit()->hasFocus());

  QLineEdit* field = popover.searchField()->lineEdit();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("Gain"));
  EXPECT_EQ(popover.searchText(), QStringLiteral("Gain"));
  EXPECT_EQ(popover.shownKindIDs(), QStringList{QStringLiteral("audio.gain")});
  // Return picks nothing and keeps the popover open.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(events.isEmpty());

  // The keys are added to what is already typed, so the search becomes "Gainzz" and matches
  // nothing.
  QTest::keyClicks(field, QStringLiteral("zz"));
  EXPECT_TRUE(popover.showsEmptyText());
  EXPECT_TRUE(popover.shownKindIDs().isEmpty());
  popover.setSearchText(QStringLiteral("gain"));
  EXPECT_FALSE(popover.showsEmptyText());

  // Rows are found by object name, a fixed prefix followed by the kind ID, so renaming either
  // breaks the lookup.
  auto* row = popover.findChild<QAbstractButton*>(QStringLiteral("inspector-modifier-picker-audio.gain"));
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  // The pick is reported before the binding is set to false, and each happens once. The bool is
  // formatted as 0.
  EXPECT_EQ(events, (QStringList{QStringLiteral("add audio.gain"), QStringLiteral("presented 0")}));
  EXPECT_EQ(popover.searchText(), QStringLiteral("gain"));
}

}  // namespace
}  // namespace vorn
