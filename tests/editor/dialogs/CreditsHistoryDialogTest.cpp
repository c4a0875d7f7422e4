/*
 * Tests the credits dialog through the services it is given. The harness supplies a plain widget
 * as the history view, keeps the content the dialog passes to it and counts the calls that come
 * back. Its close callback just counts and leaves the dialog up, which lets one test try several
 * ways of closing in a row.
 */
#include "WindowInput.h"
#include "editor/dialogs/CreditsHistoryDialog.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// The credits dialog over a stand-in history view that records what it was given.
struct CreditsHarness {
  CreditsHarness() {
    window = std::make_unique<QWidget>();
    window->resize(1300, 900);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  CreditsHistoryDialog* present() {
    CreditsDialogServices services;
    services.makeHistoryView = [this](CreditsHistoryContent content, QWidget* parent) {
      // Keeps the content so that a test can call its callbacks, as the real view's buttons would.
      given = content;
      CreditsHistoryViewHandle handle;
      handle.view = new QWidget(parent);
      // Records what the dialog tells the view after it was built; the first value travels in the
      // content instead.
      handle.setManagePlanLoading = [this](bool loading) { forwarded.push_back(loading); };
      return handle;
    };
    services.canPurchaseCreditPacks = true;
    // Asked through a function and not copied, so a test can change the flag while the dialog is
    // open.
    services.isManagePlanLoading = [this] { return plansLoading; };
    services.onBuyCredits = [this] { ++buys; };
    services.onManagePlan = [this] { ++manages; };
    services.onClose = [this] { ++closes; };
    CreditsHistoryDialog* dialog = CreditsHistoryDialog::present(std::move(services), window.get());
    dialog->show();
    return dialog;
  }

  std::unique_ptr<QWidget> window;
  std::optional<CreditsHistoryContent> given;
  std::vector<bool> forwarded;
  bool plansLoading = false;
  int buys = 0;
  int manages = 0;
  int closes = 0;
};

TEST(CreditsHistoryDialogTest, TheCloseButtonEscapeTheAccessibilityEscapeAndTheBackdropAllCloseButTheHistoryNever) {
  CreditsHarness harness;
  CreditsHistoryDialog* dialog = harness.present();
  EXPECT_EQ(dialog->surfaceGeometry().size(), QSize(920, 720));
  ASSERT_TRUE(harness.given);
  EXPECT_TRUE(harness.given->canPurchaseCreditPacks);
  harness.given->onBuyCredits();
  harness.given->onManagePlan();
  EXPECT_EQ(harness.buys, 1);
  EXPECT_EQ(harness.manages, 1);

  test::clickAt(harness.window.get(), dialog->surfaceGeometry().center());
  EXPECT_EQ(harness.closes, 0) << "a click on the history view never closes";

  auto* close = qobject_cast<QAbstractButton*>(dialog->closeButton());
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->objectName(), QStringLiteral("editor.dialog.credits.close"));
  EXPECT_EQ(close->toolTip(), QStringLiteral("Close credits"));
  const QRect surface = dialog->surfaceGeometry();
  const QRect button(close->mapTo(harness.window.get(), QPoint()), close->size());
  EXPECT_EQ(button.top() - surface.top(), 20);
  // QRect::right() is one less than the true edge for both rectangles, so the difference is still
  // the real gap of 24.
  EXPECT_EQ(surface.right() - button.right(), 24);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(harness.closes, 1);
  QTest::keyClick(harness.window.get(), Qt::Key_Escape);
  EXPECT_EQ(harness.closes, 2);
  dialog->performAccessibilityAction(QStringLiteral("Escape"));
  EXPECT_EQ(harness.closes, 3);
  // A point close to the window's corner, outside the surface and therefore on the backdrop.
  test::clickAt(harness.window.get(), QPoint(8, 8));
  EXPECT_EQ(harness.closes, 4);
}

TEST(CreditsHistoryDialogTest, TheManagePlanLoadingFlagFollowsTheApplication) {
  CreditsHarness harness;
  harness.plansLoading = true;
  CreditsHistoryDialog* dialog = harness.present();
  EXPECT_TRUE(harness.given->isManagePlanLoading);
  EXPECT_TRUE(dialog->isManagePlanLoading());

  // The dialog asks for the flag on refresh and compares it with the value it holds, so an
  // unchanged flag is not passed on.
  dialog->refresh();
  EXPECT_TRUE(harness.forwarded.empty()) << "no change, nothing to tell";
  harness.plansLoading = false;
  dialog->refresh();
  EXPECT_FALSE(dialog->isManagePlanLoading());
  harness.plansLoading = true;
  dialog->refresh();
  // Three refreshes but two changes: to false, then back to true.
  EXPECT_EQ(harness.forwarded, (std::vector<bool>{false, true}));
}

// No view factory is set here. The dialog then can't be built, and present() returns null but
// still reports the close, so the caller learns that nothing is open.
TEST(CreditsHistoryDialogTest, WithoutAHistoryViewNoEmptyDialogIsShown) {
  QWidget window;
  int closes = 0;
  CreditsDialogServices services;
  services.onClose = [&] { ++closes; };
  EXPECT_EQ(CreditsHistoryDialog::present(std::move(services), &window), nullptr);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(window.findChild<CreditsHistoryDialog*>(), nullptr);
}

}  // namespace
}  // namespace vorn
