/*
 * Checks the wording and behaviour of the views shown when another computer holds a project, and
 * of the wrapper that dims and disables widgets in read-only mode. Time-dependent texts are
 * computed against one fixed instant that is handed in, not read from a clock. Dialog and banner
 * get counting callbacks and simulated clicks, so a press that must do nothing shows as an
 * unchanged count. The wrapper tests share a fixture that changes the process-wide hardware
 * profile, and its teardown sets the nominal level again for later tests.
 */
#include "design/controls/ActionButton.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "editor/support/LeaseCollisionDialog.h"
#include "editor/support/ReadOnlyBanner.h"
#include "media/HardwareProfile.h"
#include "platform/RelativeTimePhrase.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

// With the default the lease runs out at 10:01:00 UTC, one minute after kNow.
LeaseHolder holderNamed(const QString& name, int expiresInSeconds = 60) {
  return LeaseHolder{QStringLiteral("device-1"), name, kNow.addSecs(expiresInSeconds)};
}

TEST(RelativeTimePhrase, PicksTheLargestWholeUnit) {
  struct Case {
    qint64 seconds;
    const char* phrase;
  };
  // Units are cut, not rounded: 90 seconds give 1 minute, 15 days 2 weeks and 400 days 1 year.
  // Zero takes the future form, and a count of one the singular.
  const Case cases[] = {{-30, "30 seconds ago"}, {-1, "1 second ago"},         {0, "in 0 seconds"},
                        {45, "in 45 seconds"},   {-90, "1 minute ago"},        {-7200, "2 hours ago"},
                        {86400, "in 1 day"},     {-15 * 86400, "2 weeks ago"}, {-400 * 86400, "1 year ago"}};
  for (const Case& c : cases) {
    EXPECT_EQ(relativeTimePhrase(kNow.addSecs(c.seconds), kNow), QString::fromUtf8(c.phrase)) << c.seconds;
  }
}

TEST(LeaseCollisionDialog, TextsNameTheProjectAndTheOtherComputer) {
  EXPECT_EQ(LeaseCollisionDialog::titleText(QStringLiteral("Demo")),
            QStringLiteral("\u201CDemo\u201D is open on another computer"));
  struct Case {
    QString deviceName;
    QString opening;
  };
  // The name is trimmed before it is quoted; an empty or blank one gets the general wording.
  for (const Case& c : {Case{QStringLiteral("  Studio iMac \n"), QStringLiteral("\u201CStudio iMac\u201D has")},
                        Case{QString(), QStringLiteral("Another computer has")},
                        Case{QStringLiteral(" \t "), QStringLiteral("Another computer has")}}) {
    const QString paragraph = LeaseCollisionDialog::firstParagraph(holderNamed(c.deviceName), kNow);
    EXPECT_TRUE(paragraph.startsWith(c.opening)) << paragraph.toStdString();
  }
  // The lease was last renewed 90 s before it runs out: 60 s ahead means editing since 30 s ago.
  EXPECT_EQ(
      LeaseCollisionDialog::firstParagraph(holderNamed(QStringLiteral("Studio")), kNow),
      QStringLiteral("\u201CStudio\u201D has been editing this project since 30 seconds ago. Two computers editing "
                     "at once is how a version gets lost, so Vorn asks first."));
}

TEST(LeaseCollisionDialog, ADoublePressTakesOverOnceAndDisablesBothChoices) {
  // The take-over callback needs the dialog, but the dialog is built from the options that hold
  // the callback. This pointer closes the circle and must be set before the first click.
  LeaseCollisionDialog* dialog = nullptr;
  int takeOvers = 0;
  int readOnlyChoices = 0;
  LeaseCollisionDialog::Options options;
  options.projectName = QStringLiteral("Demo");
  options.holder = holderNamed(QStringLiteral("Studio"));
  // The presenter marks the dialog busy as it starts the take-over, as the editor view does.
  options.onTakeOver = [&] {
    ++takeOvers;
    dialog->setTakingOver(true);
  };
  options.onOpenReadOnly = [&] { ++readOnlyChoices; };
  options.now = [] { return kNow; };
  LeaseCollisionDialog shown(options);
  dialog = &shown;
  shown.show();
  EXPECT_EQ(shown.objectName(), QStringLiteral("editor.lease-collision-modal"));
  EXPECT_EQ(shown.accessibleName(), QStringLiteral("This project is open on another computer"));
  EXPECT_EQ(shown.takeOverButton()->objectName(), QStringLiteral("editor.lease-collision.take-over"));

  QTest::mouseClick(shown.takeOverButton(), Qt::LeftButton);
  // The first click made the dialog busy inside its own callback, so this one lands on a disabled
  // button.
  QTest::mouseClick(shown.takeOverButton(), Qt::LeftButton);
  EXPECT_EQ(takeOvers, 1);
  EXPECT_FALSE(shown.takeOverButton()->isEnabled());
  EXPECT_TRUE(shown.takeOverButton()->options().isLoading);
  EXPECT_FALSE(shown.openReadOnlyButton()->isEnabled());
  QTest::mouseClick(shown.openReadOnlyButton(), Qt::LeftButton);
  EXPECT_EQ(readOnlyChoices, 0);

  // Leaving the busy state frees both choices; the read-only click that was ignored above now
  // counts.
  shown.setTakingOver(false);
  EXPECT_TRUE(shown.takeOverButton()->isEnabled());
  QTest::mouseClick(shown.openReadOnlyButton(), Qt::LeftButton);
  EXPECT_EQ(readOnlyChoices, 1);
}

TEST(ReadOnlyBanner, NamesTheEditingMacAndCutsALongMessage) {
  EXPECT_EQ(ReadOnlyBanner::messageText(QStringLiteral("  Demo ")),
            QStringLiteral("\u201CDemo\u201D is editing this project. You can still play, inspect and export it."));
  EXPECT_EQ(ReadOnlyBanner::messageText(QStringLiteral("   ")),
            QStringLiteral("Another computer is editing this project. You can still play, inspect and export it."));

  int takeBacks = 0;
  ReadOnlyBanner::Options options;
  options.holder = holderNamed(QStringLiteral("Demo"));
  options.onTakeBack = [&] { ++takeBacks; };
  ReadOnlyBanner banner(std::move(options));
  // At this width the full sentence does not fit, so the shown message ends in an ellipsis. The
  // accessible name keeps the whole text and the button its preferred width: only the message
  // gives way.
  banner.resize(360, banner.sizeHint().height());
  banner.show();
  EXPECT_EQ(banner.objectName(), QStringLiteral("editor.read-only-banner"));
  EXPECT_EQ(banner.accessibleName(),
            QStringLiteral("Read-only. ") + ReadOnlyBanner::messageText(QStringLiteral("Demo")));
  EXPECT_TRUE(banner.shownMessage().endsWith(QStringLiteral("\u2026")));
  EXPECT_EQ(banner.takeBackButton()->width(), banner.takeBackButton()->sizeHint().width());

  QTest::mouseClick(banner.takeBackButton(), Qt::LeftButton);
  banner.setTakingBack(true);
  QTest::mouseClick(banner.takeBackButton(), Qt::LeftButton);
  EXPECT_EQ(takeBacks, 1);
  EXPECT_TRUE(banner.takeBackButton()->options().isLoading);
}

// A window whose content the editor marks read-only, with a control and a panel wrapped at each level.
struct EditorReadOnlyInertTest : ::testing::Test {
  // Declared first because the widgets below take it as parent while members are initialised in
  // order. As the root parent it also deletes them.
  QWidget window;
  QWidget* panel = new QWidget(&window);
  QPushButton* button = new QPushButton(QStringLiteral("Trim"), &window);
  QPushButton* innerButton = new QPushButton(QStringLiteral("Apply"), panel);
  EditorReadOnlyInert* buttonInert = nullptr;
  EditorReadOnlyInert* panelInert = nullptr;

  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(panel);
    layout->addWidget(button);
    // The level decides the dimmed opacity: 0.5 for controls, 0.68 for a readable surface.
    buttonInert = EditorReadOnlyInert::wrap(button, EditorInertLevel::controls);
    panelInert = EditorReadOnlyInert::wrap(panel, EditorInertLevel::readableSurface);
    // A critical budget: effects off, changes land at once.
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    window.show();
  }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
  void setReadOnly(bool readOnly) {
    VornFoundation::ViewEnvironment::set(&window, EditorEnvironment::isEditorReadOnly, readOnly);
  }
};

TEST_F(EditorReadOnlyInertTest, ReadOnlyDimsAndDisablesAndEditableRestoresWhatWasThere) {
  EXPECT_DOUBLE_EQ(buttonInert->currentOpacity(), 1.0);
  EXPECT_TRUE(button->isEnabled());
  // A fully shown view carries no effect of its own, so effects of its descendants still draw.
  EXPECT_EQ(panel->graphicsEffect(), nullptr);
  EXPECT_EQ(button->graphicsEffect(), nullptr);

  setReadOnly(true);
  EXPECT_DOUBLE_EQ(buttonInert->currentOpacity(), 0.5);
  EXPECT_DOUBLE_EQ(panelInert->currentOpacity(), 0.68);
  EXPECT_NE(panel->graphicsEffect(), nullptr);
  EXPECT_FALSE(button->isEnabled());
  // This button has no wrapper of its own: Qt disables it along with its parent panel.
  EXPECT_FALSE(innerButton->isEnabled());

  setReadOnly(false);
  EXPECT_DOUBLE_EQ(buttonInert->currentOpacity(), 1.0);
  EXPECT_DOUBLE_EQ(panelInert->currentOpacity(), 1.0);
  EXPECT_EQ(panel->graphicsEffect(), nullptr);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(innerButton->isEnabled());
}

TEST_F(EditorReadOnlyInertTest, AViewDisabledBeforeReadOnlyStaysDisabledAfterIt) {
  // Disabled before read-only begins, so leaving read-only must bring back this state instead of
  // simply enabling the button.
  button->setEnabled(false);
  setReadOnly(true);
  setReadOnly(false);
  EXPECT_FALSE(button->isEnabled()) << "its owner disabled it";

  // A container that disables itself keeps a wrapped child disabled too.
  setReadOnly(true);
  window.setEnabled(false);
  setReadOnly(false);
  EXPECT_FALSE(panel->isEnabled());
  // Qt enables a child along with its parent unless the child was disabled explicitly, so the
  // panel comes back only if the wrapper left no such mark on it.
  window.setEnabled(true);
  EXPECT_TRUE(panel->isEnabled());
}

TEST_F(EditorReadOnlyInertTest, TheDimmingAnimatesOverTheScaledDuration) {
  // Undoes the critical level from SetUp, under which the opacity would land at once and leave no
  // movement to observe.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  EXPECT_EQ(VornFoundation::effectsScaledMilliseconds(EditorReadOnlyInert::kAnimationSeconds), 220);
  setReadOnly(true);
  // The target changes at once, while the current value is still on its way down from 1.0 to 0.5.
  EXPECT_DOUBLE_EQ(buttonInert->targetOpacity(), 0.5);
  EXPECT_GT(buttonInert->currentOpacity(), 0.5) << "still on its way";
}

}  // namespace
}  // namespace vorn
