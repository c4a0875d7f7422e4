/*
 * Drives the gate dialog with real mouse and key events and checks its texts, its buttons and
 * which of its two callbacks runs. ShownGate puts the dialog over a shown window and counts the
 * plans and dismiss calls. The dialog only reports a dismissal and stays in place, so one instance
 * can be dismissed several times in a row.
 */
#include "generation/views/GenerationGateDialog.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using VornFoundation::ActionButton;

// The dialog over a 900 × 700 window, as the editor view lays it.
struct ShownGate {
  // The callbacks capture this, so the struct must stay where it was built. The window is the
  // dialog's parent and deletes it.
  ShownGate(const EditorGenerationGate& reason, bool loading, bool withPlans) {
    window.resize(900, 700);
    std::function<void()> plans;
    // Without plans the function stays empty, which is how the dialog learns that it should have
    // no plans button.
    if (withPlans) plans = [this] { ++plansAsked; };
    dialog = new GenerationGateDialog(
        reason, loading, plans, [this] { ++dismissed; }, &window);
    dialog->setGeometry(window.rect());
    window.show();
    // EXPECT is needed because the fatal ASSERT macros cannot be used in a constructor. The window
    // must be shown first, as windowHandle() is null until a native window exists.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
  }
  QStringList texts() const {
    QStringList shown;
    // Searches at any depth, so the checks do not depend on how the labels are nested.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) shown.append(label->text());
    return shown;
  }

  QWidget window;
  GenerationGateDialog* dialog = nullptr;
  int plansAsked = 0;
  int dismissed = 0;
};

TEST(GenerationGateDialog, EachReasonShowsItsTitleMessageAndPlansButton) {
  // The limits 1 and 2 cover the singular and plural wording of the same message.
  const struct {
    EditorGenerationGate reason;
    QString title;
    QString message;
    QString button;
  } cases[] = {
      {EditorGenerationGate::insufficientCredits(1200, 40), QStringLiteral("Not enough credits"),
       QStringLiteral("This generation needs 1200 credits and you have 40. Buy credits or upgrade your tier."),
       QStringLiteral("Buy credits")},
      {EditorGenerationGate::concurrencyReached(1), QStringLiteral("Generation limit reached"),
       QStringLiteral("Your plan allows 1 generation at once. Wait for one to finish, or upgrade your tier."),
       QStringLiteral("View plans")},
      {EditorGenerationGate::concurrencyReached(2), QStringLiteral("Generation limit reached"),
       QStringLiteral("Your plan allows 2 generations at once. Wait for one to finish, or upgrade your tier."),
       QStringLiteral("View plans")},
      {EditorGenerationGate::planRequired(), QStringLiteral("Choose a plan to generate"),
       QStringLiteral("AI generation runs through Vorn's hosted models and requires an active plan. You can keep "
                      "editing on Free, or choose a plan to generate from this draft."),
       QStringLiteral("View plans")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    ShownGate shown(c.reason, false, true);
    EXPECT_TRUE(shown.texts().contains(c.title));
    EXPECT_TRUE(shown.texts().contains(c.message));
    ActionButton* plans = shown.dialog->findChild<ActionButton*>(QStringLiteral("generation-gate-view-plans"));
    ASSERT_EQ(plans, shown.dialog->plansButton());
    // Needed besides the comparison above, which would also pass if both lookups gave null.
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->options().title, c.button);
    EXPECT_TRUE(plans->isEnabled());
    QTest::mouseClick(plans, Qt::LeftButton);
    EXPECT_EQ(shown.plansAsked, 1);
    // Asking for plans does not dismiss the dialog as well.
    EXPECT_EQ(shown.dismissed, 0);
  }
}

TEST(GenerationGateDialog, LoadingPlansDisablesTheButtonAndWithoutAPlansActionThereIsNone) {
  ShownGate loading(EditorGenerationGate::planRequired(), true, true);
  ASSERT_TRUE(loading.dialog->plansButton());
  EXPECT_FALSE(loading.dialog->plansButton()->isEnabled());
  EXPECT_TRUE(loading.dialog->plansButton()->options().isLoading);
  // Qt does not deliver mouse clicks to a disabled widget, so the count must stay 0.
  QTest::mouseClick(loading.dialog->plansButton(), Qt::LeftButton);
  EXPECT_EQ(loading.plansAsked, 0);

  ShownGate bare(EditorGenerationGate::planRequired(), false, false);
  EXPECT_EQ(bare.dialog->plansButton(), nullptr);
  // Searching by name also rules out a button that exists but is not returned by plansButton().
  EXPECT_EQ(bare.dialog->findChild<ActionButton*>(QStringLiteral("generation-gate-view-plans")), nullptr);
  ASSERT_TRUE(bare.dialog->dismissButton());
}

TEST(GenerationGateDialog, DismissTheBackdropAndEscapeEachDismiss) {
  ShownGate shown(EditorGenerationGate::concurrencyReached(3), false, true);
  QTest::mouseClick(shown.dialog->dismissButton(), Qt::LeftButton);
  EXPECT_EQ(shown.dismissed, 1);
  // Far from the centred card, as the platform delivers it; a click on the card itself dismisses nothing.
  QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(shown.dismissed, 2);
  // Sent to the window rather than the card, so Qt picks the widget under the point. The card
  // position is mapped to window coordinates for this.
  QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, {},
                    shown.dialog->card()->mapTo(&shown.window, QPoint(30, 10)));
  EXPECT_EQ(shown.dismissed, 2);
  QTest::keyClick(shown.window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(shown.dismissed, 3);
  EXPECT_EQ(shown.plansAsked, 0);
}

}  // namespace
}  // namespace vorn
