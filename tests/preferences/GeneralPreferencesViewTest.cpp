/*
 * Exercises the general preferences pane: update switches, agent access, and the size limit, usage
 * and clearing of the preview cache. Each test prepares the fake settings, agent switch or cache,
 * opens the pane and works its controls by object name or position. Cache operations stay pending
 * in the fake until finishAll(), which lets a test look at the pane both before and after an
 * answer. Values the pane reads on opening must therefore be set before open().
 */
#include "preferences/GeneralPreferencesView.h"

#include "PreferencesFakes.h"
#include "design/controls/ActionButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/controls/Switch.h"
#include "platform/SoftwareUpdater.h"
#include "preferences/AgentConnectSection.h"
#include "support/LogCapture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::SegmentedControl;
using VornFoundation::Input::Switch;

struct GeneralPaneFixture : ::testing::Test {
  // Declared before the pane, so the pane is destroyed while its services still exist.
  test::FakePreferencesServices services;
  std::unique_ptr<GeneralPreferencesView> pane;

  void open() {
    pane = std::make_unique<GeneralPreferencesView>(services);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  // In the order of the pane: automatic checks, automatic install, Agent Access.
  Switch* switchAt(int index) const { return pane->findChildren<Switch*>().value(index); }
  Switch* agentSwitch() const { return pane->findChild<Switch*>(QStringLiteral("preferences.general.agent-access")); }
  // The click lands in the middle of the track rather than the middle of the whole widget.
  void flip(Switch* toggle) const {
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->trackRect().center().toPoint());
  }
  SegmentedControl* capControl() const {
    return pane->findChild<SegmentedControl*>(QStringLiteral("preferences.general.disk-cache-cap"));
  }
  // Accepts either the visible text or the accessible name of a segment. When nothing matches,
  // FAIL records the failure and leaves only this helper.
  void chooseCap(const QString& label) const {
    for (QAbstractButton* segment : capControl()->segmentButtons()) {
      if (segment->text() == label || segment->accessibleName() == label) {
        QTest::mouseClick(segment, Qt::LeftButton);
        return;
      }
    }
    FAIL() << "no segment " << label.toStdString();
  }
  ActionButton* clearButton() const {
    return pane->findChild<ActionButton*>(QStringLiteral("preferences.general.clear-disk-cache"));
  }
  QString usage() const {
    return pane->findChild<QLabel*>(QStringLiteral("preferences.general.disk-cache-usage"))->text();
  }
};

TEST_F(GeneralPaneFixture, WithNoStoredKeysChecksAreOnInstallIsOffAndTheLimitIsFiveGigabytes) {
  services.cache.totalBytes = 1500000;
  open();
  EXPECT_TRUE(switchAt(0)->isOn());
  EXPECT_FALSE(switchAt(1)->isOn());
  // isEnabledTo also takes in the widgets between the switch and the pane, so it notices when the
  // surrounding row is disabled.
  EXPECT_TRUE(switchAt(1)->isEnabledTo(pane.get()));
  // Index 3 of the seven segments is "5 GB".
  EXPECT_EQ(capControl()->selectedIndex(), 3);
  EXPECT_EQ(capControl()->segmentButtons().size(), 7);
  EXPECT_EQ(usage(), QStringLiteral("Measuring cache size…"));
  // Until this call the measurement is pending and the label shows its placeholder. Usage is
  // written in decimal units: 1500000 bytes read as 1.5 MB.
  services.cache.finishAll();
  EXPECT_EQ(usage(), QStringLiteral("Using 1.5 MB on disk"));
  EXPECT_FALSE(pane->agentConnectSection());
}

TEST_F(GeneralPaneFixture, AScreenReaderNamesEachSwitchByItsRow) {
  open();
  QStringList names;
  for (Switch* toggle : pane->findChildren<Switch*>()) {
    // Asks the accessibility interface, as a screen reader would, rather than the widget's own
    // property.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(element, nullptr);
    names.append(element->text(QAccessible::Name));
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("Automatically check for updates on launch"),
                                QStringLiteral("Automatically download and install updates"),
                                QStringLiteral("Allow AI agents to control this app via MCP (localhost only)")}));
}

// Settings and Help > Check for Updates say the same about where updates come from on this platform.
TEST_F(GeneralPaneFixture, TheUpdatesSectionSaysWhatCheckForUpdatesSays) {
  open();
  auto* note = pane->findChild<QLabel*>(QStringLiteral("preferences.general.updates-note"));
  ASSERT_NE(note, nullptr);
  // The expected opening comes from the updater itself, so the two texts cannot drift apart
  // unnoticed.
  EXPECT_TRUE(note->text().startsWith(SoftwareUpdater().checkForUpdates())) << note->text().toStdString();
  EXPECT_TRUE(note->text().contains(QStringLiteral("package manager")));
}

TEST_F(GeneralPaneFixture, TurningChecksOffDisablesTheInstallRowAndKeepsItsValue) {
  // Stored as on beforehand, because the default is off and would not show whether the value
  // survives.
  services.settings.setValue(GeneralPreferencesView::kAutoInstallKey, true);
  open();
  flip(switchAt(0));
  EXPECT_EQ(services.settings.value(GeneralPreferencesView::kAutoCheckKey), QVariant(false));
  EXPECT_FALSE(switchAt(1)->isEnabledTo(pane.get()));
  EXPECT_TRUE(switchAt(1)->isOn());
  EXPECT_EQ(services.settings.value(GeneralPreferencesView::kAutoInstallKey), QVariant(true));
  flip(switchAt(0));
  EXPECT_TRUE(switchAt(1)->isEnabledTo(pane.get()));
}

TEST_F(GeneralPaneFixture, OpeningMirrorsAgentAccessWithoutApplyingItAndChangesAreHandedOnInOrder) {
  // Set on the field, not through setEnabled(), so that the list of applied values starts empty
  // and shows that opening applies nothing.
  services.access.enabled = true;
  open();
  EXPECT_TRUE(agentSwitch()->isOn());
  EXPECT_TRUE(pane->agentConnectSection());
  EXPECT_TRUE(services.access.applied.isEmpty());

  flip(agentSwitch());
  flip(agentSwitch());
  EXPECT_EQ(services.access.applied, (QList<bool>{false, true}));
  EXPECT_TRUE(pane->agentConnectSection());
}

TEST_F(GeneralPaneFixture, WithoutAnAgentSwitchAChangeIsLoggedOnceAndTheSwitchStaysOn) {
  // Makes agentAccess() return null, so the pane has nothing to hand the change to.
  services.hasAgentAccess = false;
  open();
  test::LogCapture log;
  flip(agentSwitch());
  QList<test::CapturedLine> lines;
  // Other parts may log meanwhile; only the lines of the agent category count.
  for (const test::CapturedLine& line : log.lines()) {
    if (line.category == QStringLiteral("studio.vorn.editor.agent")) lines.append(line);
  }
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].type, QtCriticalMsg);
  EXPECT_TRUE(lines[0].text.contains(QStringLiteral("changed to true"))) << lines[0].text.toStdString();
  // The switch keeps the position the user chose although nothing could apply it.
  EXPECT_TRUE(agentSwitch()->isOn());
  EXPECT_TRUE(pane->agentConnectSection());
}

TEST_F(GeneralPaneFixture, TheLimitReadsTheStoredTextAndAChoiceIsStoredAndAppliedToTheRunningCache) {
  // This text matches no limit on offer, and the pane falls back to the same segment as with no
  // stored key.
  services.settings.setValue(PreviewDiskCachePreference::kStorageKey, QStringLiteral("gb7"));
  open();
  EXPECT_EQ(capControl()->selectedIndex(), 3);  // "5 GB"

  struct Choice {
    QString label;
    QString stored;
    std::int64_t cap;
  };
  // Limits are counted in binary units, unlike the usage text: 10 GB is 10 * 1024^3 = 10737418240
  // bytes, and "Off" is a cap of 0.
  for (const Choice& choice :
       {Choice{"10 GB", "gb10", 10737418240LL}, Choice{"Off", "off", 0}, Choice{"50 GB", "gb50", 53687091200LL}}) {
    services.cache.totalBytes = 42000;
    chooseCap(choice.label);
    EXPECT_EQ(services.settings.value(PreviewDiskCachePreference::kStorageKey).toString(), choice.stored);
    // last() needs a list that is not empty, so the test stops here if no cap was handed on.
    ASSERT_FALSE(services.cache.caps.isEmpty());
    EXPECT_EQ(services.cache.caps.last(), choice.cap);
    services.cache.finishAll();
    // The label takes the total that the cap change answers with: 42000 bytes read as 42 KB.
    EXPECT_EQ(usage(), QStringLiteral("Using 42 KB on disk"));
  }
  // Three choices give exactly three caps, so opening the pane did not apply one of its own.
  EXPECT_EQ(services.cache.caps.size(), 3);
}

TEST_F(GeneralPaneFixture, TwoQuickClearsRunOneAndTheButtonComesBackAfterIt) {
  services.cache.totalBytes = 9000000;
  open();
  // Finishes the measurement begun by opening, so that only the clear is pending from here on.
  services.cache.finishAll();
  QTest::mouseClick(clearButton(), Qt::LeftButton);
  // Called directly because the button is already disabled and would swallow a click; the method
  // itself has to refuse a second run.
  pane->clearDiskCache();
  QTest::mouseClick(clearButton(), Qt::LeftButton);
  EXPECT_EQ(services.cache.clears, 1);
  EXPECT_TRUE(pane->isClearingDiskCache());
  EXPECT_FALSE(clearButton()->options().isEnabled);
  EXPECT_TRUE(clearButton()->options().isLoading);

  services.cache.finishAll();
  EXPECT_FALSE(pane->isClearingDiskCache());
  EXPECT_TRUE(clearButton()->options().isEnabled);
  // The fake sets its total to 0 only when the clear finishes, and that answer becomes the usage
  // text.
  EXPECT_EQ(usage(), QStringLiteral("Using 0 KB on disk"));
  QTest::mouseClick(clearButton(), Qt::LeftButton);
  EXPECT_EQ(services.cache.clears, 2);
}

TEST_F(GeneralPaneFixture, EachAppearanceMeasuresAgainAndDropsAnEarlierMeasurement) {
  open();
  EXPECT_EQ(services.cache.measures, 1);
  pane->hide();
  services.cache.totalBytes = 5000;
  // The first measurement finishes while the pane is hidden. It would give "Using 5 KB on disk",
  // so the unchanged placeholder proves that its answer was dropped.
  services.cache.finishAll();
  EXPECT_EQ(usage(), QStringLiteral("Measuring cache size…"));
  pane->show();
  EXPECT_EQ(services.cache.measures, 2);
  // Only the measurement begun by the second appearance is pending now, and its answer is
  // accepted.
  services.cache.finishAll();
  EXPECT_EQ(usage(), QStringLiteral("Using 5 KB on disk"));
}

}  // namespace
}  // namespace vorn
