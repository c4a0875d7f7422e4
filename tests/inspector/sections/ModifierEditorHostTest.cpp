/*
 * Exercises the row widget that shows one modifier, or one catalogue entry that can be added.
 * HostFixture plays the owner: the row reads and writes the modifier and its expansion through
 * bindings, while toggle requests are merely counted. The tests click the row's buttons, then
 * compare the fixture's state with what the row displays. Titles, value texts, help texts and
 * motion times come from static functions and are checked without building a widget.
 */
#include "inspector/sections/ModifierEditorHost.h"

#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"

#include <QAbstractButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// A modifier, its expansion and the toggles the row asked for, as the list would own them.
struct HostFixture {
  // Changes only when a test assigns it or the row writes through its binding. A toggle request
  // leaves it alone.
  Modifier modifier;
  bool expanded = false;
  int toggles = 0;

  explicit HostFixture(const QString& kindID, bool enabled = true) {
    modifier.id = QUuid::createUuid();
    modifier.kindID = kindID;
    modifier.isEnabled = enabled;
  }

  // The bindings and the toggle callback capture this fixture by pointer, so it must outlive the
  // row and stay in place. The tests declare the fixture before the row, which destroys the row
  // first.
  std::unique_ptr<ModifierEditorHost> make(const ModifierDescriptor* descriptor, bool allowsMutation = true) {
    ModifierEditorHostOptions options;
    options.descriptor = descriptor;
    options.modifier = VornFoundation::Binding<Modifier>([this] { return modifier; },
                                                         [this](const Modifier& next) { modifier = next; });
    options.isExpanded =
        VornFoundation::Binding<bool>([this] { return expanded; }, [this](bool next) { expanded = next; });
    options.onToggle = [this] { ++toggles; };
    options.allowsMutation = allowsMutation;
    // A row without a descriptor is always built as a fallback row.
    options.isFallback = descriptor == nullptr;
    auto host = std::make_unique<ModifierEditorHost>(std::move(options));
    host->resize(280, 200);
    host->show();
    return host;
  }
};

TEST(ModifierEditorHostTest, TitlesValuesAndHelpFollowTheInputs) {
  Modifier grain;
  grain.kindID = QStringLiteral("filter.filmGrain");
  grain.isEnabled = false;
  // The title comes from the descriptor if there is one, else from the raw kind id, and from a
  // fixed text when both are missing.
  EXPECT_EQ(ModifierEditorHost::title(&FilmGrainModifier::shared(), grain), QStringLiteral("Film Grain"));
  EXPECT_EQ(ModifierEditorHost::title(nullptr, grain), QStringLiteral("filter.filmGrain"));
  EXPECT_EQ(ModifierEditorHost::title(nullptr, std::nullopt), QStringLiteral("Unknown modifier"));

  grain.isEnabled = true;
  EXPECT_EQ(ModifierEditorHost::rowValue(grain, false, true), QStringLiteral("On, collapsed, editable"));
  grain.isEnabled = false;
  EXPECT_EQ(ModifierEditorHost::rowValue(grain, true, false), QStringLiteral("Off, expanded, read only"));
  // Without a modifier the row stands for a catalogue entry, and only the permission to change
  // things decides the text.
  EXPECT_EQ(ModifierEditorHost::rowValue(std::nullopt, false, true), QStringLiteral("Available to add"));
  EXPECT_EQ(ModifierEditorHost::rowValue(std::nullopt, false, false), QStringLiteral("Unavailable"));

  // The permission picks the wording: an editable row expands and collapses, a read-only one shows
  // and hides details. The expansion state then picks which of the two verbs applies.
  const struct {
    bool expanded;
    bool allowsMutation;
    const char* help;
  } helps[] = {{true, true, "Collapse Blur"},
               {false, true, "Expand Blur"},
               {true, false, "Hide Blur details"},
               {false, false, "Show Blur details"}};
  for (const auto& row : helps) {
    EXPECT_EQ(ModifierEditorHost::expandHelp(QStringLiteral("Blur"), row.expanded, row.allowsMutation),
              QString::fromUtf8(row.help));
  }
}

// Motion does not shrink in straight proportion: at 0.2 that would give 0.03 seconds, but 0.05 is
// expected. At zero intensity the time is tiny yet still above zero.
TEST(ModifierEditorHostTest, MotionShrinksWithTheEffectsIntensity) {
  const struct {
    double intensity;
    double seconds;
  } rows[] = {{1, 0.15}, {0.2, 0.05}, {0, 0.0001}};
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(ModifierEditorHost::motionSeconds(row.intensity), row.seconds);
}

TEST(ModifierEditorHostTest, IdentifiersEndInTheSlugOfTheTitle) {
  // The row, its expand button and its switch carry the same ending, made from the title: Film
  // Grain becomes film-grain.
  HostFixture grain(QStringLiteral("filter.filmGrain"));
  auto host = grain.make(&FilmGrainModifier::shared());
  EXPECT_EQ(host->objectName(), QStringLiteral("inspector-modifier-row-film-grain"));
  ASSERT_NE(host->expandButton(), nullptr);
  EXPECT_EQ(host->expandButton()->objectName(), QStringLiteral("inspector-modifier-expand-film-grain"));
  EXPECT_EQ(host->enableSwitch()->objectName(), QStringLiteral("inspector-modifier-visibility-film-grain"));
  EXPECT_EQ(host->enableSwitch()->accessibleName(), QStringLiteral("Film Grain enabled"));

  // With no descriptor the title is this kind id. It has no letter or digit to build a slug from,
  // so the name ends in the fallback word control.
  HostFixture symbols(QStringLiteral("!!! ..."));
  auto unnamed = symbols.make(nullptr);
  EXPECT_EQ(unnamed->objectName(), QStringLiteral("inspector-modifier-row-control"));
}

TEST(ModifierEditorHostTest, ExpandingBuildsTheEditorAndHidesTheSummary) {
  HostFixture grain(QStringLiteral("filter.filmGrain"));
  // The defaults go in first, since assigning them after the amount would wipe it out. The amount
  // of 0.9 is what the summary prints as 90%.
  grain.modifier.parameters = FilmGrainModifier::shared().defaultParameters();
  grain.modifier.parameters.setValue(QStringLiteral("amount"), ModifierValue::makeDouble(0.9));
  auto host = grain.make(&FilmGrainModifier::shared());
  const QString summary = FilmGrainModifier::shared().summary(grain.modifier).value_or(QString());
  EXPECT_EQ(summary, QStringLiteral("90%"));
  EXPECT_EQ(host->shownSummary(), summary);
  EXPECT_FALSE(host->isBodyShown());

  // The click has to do two things: store the new state through the binding and rebuild the row,
  // with no call to refresh in between.
  QTest::mouseClick(host->expandButton(), Qt::LeftButton);
  EXPECT_TRUE(grain.expanded);
  EXPECT_TRUE(host->isBodyShown());
  EXPECT_NE(host->editor(), nullptr);
  // Summary and editor take turns: the summary is empty while the body is open and returns with
  // the same text once it closes.
  EXPECT_TRUE(host->shownSummary().isEmpty());
  EXPECT_EQ(host->accessibilityValue(), QStringLiteral("On, expanded, editable"));

  QTest::mouseClick(host->expandButton(), Qt::LeftButton);
  EXPECT_FALSE(grain.expanded);
  EXPECT_FALSE(host->isBodyShown());
  EXPECT_EQ(host->shownSummary(), summary);
}

TEST(ModifierEditorHostTest, ReadOnlyRowsOpenButNeitherEditNorToggle) {
  HostFixture grain(QStringLiteral("filter.filmGrain"));
  // Passing false forbids changes, but opening the row only alters what is shown, so it still
  // works. The editor is built and then disabled.
  auto host = grain.make(&FilmGrainModifier::shared(), false);
  QTest::mouseClick(host->expandButton(), Qt::LeftButton);
  ASSERT_TRUE(host->isBodyShown());
  ASSERT_NE(host->editor(), nullptr);
  EXPECT_FALSE(host->editor()->isEnabled());
  EXPECT_EQ(host->expandButton()->toolTip(), QStringLiteral("Hide Film Grain details"));

  // The locked switch is drawn dimmed, does not react to the pointer and swallows the click, so no
  // toggle request reaches the fixture.
  CompactModifierSwitch* enable = host->enableSwitch();
  EXPECT_DOUBLE_EQ(enable->drawnOpacity(), 0.56);
  QTest::mouseMove(enable);
  EXPECT_FALSE(enable->isHovered());
  QTest::mouseClick(enable, Qt::LeftButton);
  EXPECT_EQ(grain.toggles, 0);
}

TEST(ModifierEditorHostTest, KindsWithoutDescriptorOrEditorAreNotExpandable) {
  // An unregistered kind, and a described kind whose editor does not exist here (every built-in kind has one
  // now, so the descriptor is paired with a kind id the editor factory does not know).
  const struct {
    const char* kindID;
    const ModifierDescriptor* descriptor;
    const char* title;
  } rows[] = {{"vendor.Custom.kind", nullptr, "vendor.Custom.kind"},
              {"video.fps.legacy", &FPSChangeModifier::shared(), "Frame Rate"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kindID);
    HostFixture fixture(QString::fromUtf8(row.kindID));
    // The stored state already says expanded. The row must still keep its body closed, because
    // this kind has no editor to show.
    fixture.expanded = true;
    auto host = fixture.make(row.descriptor);
    EXPECT_EQ(host->title(), QString::fromUtf8(row.title));
    EXPECT_FALSE(host->isEditableEntry());
    EXPECT_EQ(host->expandButton(), nullptr);
    EXPECT_FALSE(host->isBodyShown());
    EXPECT_TRUE(host->shownSummary().isEmpty());
    // Being unable to expand does not lock the row: its switch still sends the toggle request.
    QTest::mouseClick(host->enableSwitch(), Qt::LeftButton);
    EXPECT_EQ(fixture.toggles, 1);
  }
}

TEST(ModifierEditorHostTest, TheSwitchShowsTheStateItIsGiven) {
  HostFixture grain(QStringLiteral("filter.filmGrain"));
  auto host = grain.make(&FilmGrainModifier::shared());
  // The click only sends a request. The fixture leaves the modifier enabled, so the switch has to
  // stay on and not flip itself.
  QTest::mouseClick(host->enableSwitch(), Qt::LeftButton);
  EXPECT_EQ(grain.toggles, 1);
  EXPECT_TRUE(host->enableSwitch()->isOn());
  grain.modifier.isEnabled = false;
  // The field was assigned directly, not through the binding, and refresh makes the row read it
  // again.
  host->refresh();
  EXPECT_FALSE(host->enableSwitch()->isOn());
  EXPECT_EQ(host->enableSwitch()->accessibilityValue(), QStringLiteral("Off"));
  // The tooltip names what a click would do next, so a switch that is off offers to enable.
  EXPECT_EQ(host->enableSwitch()->toolTip(), QStringLiteral("Enable Film Grain"));
}

TEST(ModifierEditorHostTest, CatalogueEntriesOfferAnAddButton) {
  int adds = 0;
  for (const bool allowsMutation : {true, false}) {
    // No modifier binding is set, which makes this a catalogue entry: it has an add button in
    // place of the enable switch.
    ModifierEditorHostOptions options;
    options.descriptor = &FilmGrainModifier::shared();
    options.isExpanded = VornFoundation::Binding<bool>::stored(false);
    // Adding arrives through the same callback that reports toggles on a row with a modifier.
    options.onToggle = [&adds] { ++adds; };
    options.allowsMutation = allowsMutation;
    ModifierEditorHost host(std::move(options));
    host.show();
    ASSERT_NE(host.addButton(), nullptr);
    EXPECT_EQ(host.addButton()->objectName(), QStringLiteral("inspector-modifier-add-film-grain"));
    EXPECT_EQ(host.addButton()->isEnabled(), allowsMutation);
    EXPECT_EQ(host.enableSwitch(), nullptr);
    QTest::mouseClick(host.addButton(), Qt::LeftButton);
  }
  // Both passes click, but in the second the button is disabled and ignores it, so a single add is
  // counted.
  EXPECT_EQ(adds, 1);
}

}  // namespace
}  // namespace vorn
