/*
 * Runs the real editor against a fake back end and checks how a paid account's credit balance
 * reaches the toolbar, the history dialog and the plans dialog. The fixture seeds the session, the
 * balance and a two-entry ledger before it builds the application state, and each test then calls
 * `open()` to put an editor over that state. Balance and history arrive asynchronously, so the
 * tests poll with `qWaitFor` before they read the widgets. The signed-in session is shared by the
 * whole process, so the fixture clears it again at the end.
 */
#include "AccountFlowFixture.h"
#include "app/AppState.h"
#include "app/ApplicationCreditBalance.h"
#include "app/ApplicationEditorScreen.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/CreditBalanceService.h"
#include "billing/views/CreditHistoryListView.h"
#include "billing/views/CreditHistoryRowView.h"
#include "billing/views/CreditHistorySectionView.h"
#include "billing/views/CreditsHistoryView.h"
#include "design/controls/ActionButton.h"
#include "editor/dialogs/CreditsHistoryDialog.h"
#include "editor/view/EditorView.h"
#include "editor/view/toolbar/CreditBalanceButton.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// The editor as the application makes it, over the application's own credit balance service talking to the fake
// back end, for an account on a paid plan.
class ApplicationCreditsTest : public ::testing::Test {
 protected:
  // `apiBase` takes its value from `backend.url()`, which works because `backend` is declared
  // first and is therefore already constructed. The variable is set before the body makes the
  // credit balance service.
  ApplicationCreditsTest() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
    backend.setCreditBalance(2345);
    // One entry is stamped with the current time and the other with a fixed day in 2024, so the
    // history has to split them into two day sections.
    backend.setCreditLedger(
        {test::FakeBackend::creditLedgerEntry(QStringLiteral("e1"), QStringLiteral("GRANT"), 1500,
                                              QDateTime::currentDateTimeUtc().toString(Qt::ISODate)),
         test::FakeBackend::creditLedgerEntry(QStringLiteral("e2"), QStringLiteral("SETTLE"), -25,
                                              QStringLiteral("2024-05-01T10:00:00Z"), QStringLiteral("job-123456789"))},
        10);
    AppState::Services services;
    auto scriptedBilling = std::make_unique<test::ScriptedBillingService>();
    // The plain pointer is taken before the `unique_ptr` is moved into the services; afterwards it
    // is null in `scriptedBilling`, and this pointer owns nothing.
    billing = scriptedBilling.get();
    billing->setAvailableTiers({test::tier("pro", 1200, true)});
    services.billing = std::move(scriptedBilling);
    services.creditBalance = makeApplicationCreditBalanceService();
    AppLaunchConfiguration configuration;
    configuration.mode = AppLaunchMode::verification;
    state = std::make_unique<AppState>(configuration, 0, std::move(services));
    state->setCurrentUser(test::account("user-1", true, "pro"));
    defaults = std::make_shared<QSettings>(home.path("defaults.ini"), QSettings::IniFormat);
  }
  // The editor was made over `state.get()`, so it goes before the state does.
  ~ApplicationCreditsTest() override {
    view.reset();
    state.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // A failed `ASSERT_TRUE` here returns from `open()` only; the calling test carries on.
  void open() {
    ProjectStub project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Credits");
    view.reset(qobject_cast<EditorView*>(makeApplicationEditor(state.get(), nullptr, project, defaults)));
    view->resize(1440, 900);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() != nullptr; }, test::kHangMilliseconds));
  }
  CreditBalanceButton* pill() const {
    return view->findChild<CreditBalanceButton*>(QStringLiteral("editor.toolbar.credits"));
  }

  // Members are destroyed in reverse order, so `defaults` lets go of its settings file before
  // `home`, the folder holding it, goes away.
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
  test::TempDir home;
  test::ScriptedBillingService* billing = nullptr;
  std::unique_ptr<AppState> state;
  std::shared_ptr<QSettings> defaults;
  std::unique_ptr<EditorView> view;
};

TEST_F(ApplicationCreditsTest, APaidAccountsPillShowsTheBalanceAndOpensItsHistory) {
  open();
  CreditBalanceButton* button = pill();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return button->options().creditText == QStringLiteral("2,345"); }, test::kHangMilliseconds))
      << button->options().creditText.toStdString();
  EXPECT_FALSE(button->options().opensPlans);

  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(view->visibleDialog(), EditorView::Dialog::credits);
  auto* dialog = qobject_cast<CreditsHistoryDialog*>(view->dialogWidget());
  ASSERT_NE(dialog, nullptr);
  auto* history = qobject_cast<CreditsHistoryView*>(dialog->historyView());
  ASSERT_NE(history, nullptr);
  // Rows are summed over the day sections made so far, so the wait ends once both ledger entries
  // have a row: 1 + 1 = 2.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        int rows = 0;
        for (CreditHistorySectionView* section : history->listView()->madeSections())
          rows += section->rowViews().size();
        return rows == 2;
      },
      test::kHangMilliseconds));
  EXPECT_EQ(history->balanceLabel()->text(), QStringLiteral("2,345"));
  EXPECT_TRUE(button->options().isSelected);
  const QList<CreditHistorySectionView*> days = history->listView()->madeSections();
  ASSERT_EQ(days.size(), 2);
  EXPECT_EQ(days.first()->section().title, QStringLiteral("Today"));
  // The older entry's job, `job-123456789`, is shown by its first eight characters, `job-1234`,
  // after the word "Job".
  EXPECT_EQ(days.last()->section().rows.first().jobID, QStringLiteral("Job job-1234"));

  // Buying credits closes the history and opens the plans on the credit packs.
  auto* buy = history->findChild<VornFoundation::ActionButton*>(QStringLiteral("editor.dialog.credits.buy-credits"));
  ASSERT_NE(buy, nullptr);
  EXPECT_EQ(buy->options().title, QStringLiteral("Buy credits"));
  QTest::mouseClick(buy, Qt::LeftButton);
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::none);
  // The history is already closed right after the click, while the plans dialog may take some
  // turns of the event loop to be asked for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return state->plansDialogContext().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::creditPacks);
}

TEST_F(ApplicationCreditsTest, AnotherAccountSigningInDoesNotSeeThePreviousBalance) {
  open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pill()->options().creditText == QStringLiteral("2,345"); },
                              test::kHangMilliseconds));
  // Signing out keeps the balance; another account signing in drops it until its own arrives.
  state->signOut();
  EXPECT_EQ(state->creditBalance().balance(), 2345);
  // The fake back end holds one balance, 2345, whoever asks. The empty balance is therefore
  // checked at once, without a wait in which the new account's equal figure could arrive.
  state->setCurrentUser(test::account("user-2", true, "pro"));
  EXPECT_EQ(state->creditBalance().balance(), std::nullopt);
}

}  // namespace
}  // namespace vorn
