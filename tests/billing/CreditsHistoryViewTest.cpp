/*
 * Drives the credit history view over the scripted service and checks its balance label, list
 * states, buttons and paging. A test fills the scripts, shows the view or refreshes the service,
 * and calls settle() so that queued coroutine and layout work runs before it looks at the result.
 * Requests are judged by the recorded cursors: their number shows whether the view asked too
 * often, and their values show which page it wanted. Further pages have two triggers, the last row
 * coming into view and a filter that leaves nothing to show, and they are tested apart.
 */
#include "billing/views/CreditHistoryListView.h"
#include "billing/views/CreditHistoryRowView.h"
#include "billing/views/CreditHistorySectionView.h"
#include "billing/views/CreditHistoryStatusView.h"
#include "billing/views/CreditsHistoryView.h"
#include "design/ManualAnimationClock.h"
#include "design/controls/ActionButton.h"
#include "design/tokens/Palette.h"

#include "CreditServiceFixture.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace vorn::test {
namespace {

class CreditsHistoryViewTest : public CreditServiceFixture {
 protected:
  // The balance label is compared with comma-grouped text and parsed back through the default
  // locale, so that locale is fixed here. The member m_previous is initialized before this body
  // runs and so holds the earlier default.
  CreditsHistoryViewTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~CreditsHistoryViewTest() override {
    // The view was given a bare pointer to the service, so it must go before the base destructor
    // deletes the service.
    view.reset();
    QLocale::setDefault(m_previous);
  }

  // The view as the dialog makes it, shown at the dialog's smallest size.
  CreditsHistoryView& show(bool canPurchase = true, std::optional<UserDTO> user = std::nullopt, bool shown = true) {
    CreditsHistoryView::Options options;
    options.service = service.get();
    options.user = std::move(user);
    options.canPurchaseCreditPacks = canPurchase;
    options.onBuyCredits = [this] { ++buys; };
    options.onManagePlan = [this] { ++manages; };
    view = std::make_unique<CreditsHistoryView>(std::move(options));
    view->resize(720, 560);
    if (shown) view->show();
    return *view;
  }
  void settle() {
    // Work done in one pass can queue more for the next, so a single pass might stop halfway
    // through a chain of coroutines and updates.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Empty while rows are listed; a message in the list's footer is not reported here.
  QString statusText() const {
    return view->listState() == CreditsHistoryView::ListState::list ? QString() : view->statusView()->message();
  }
  QList<CreditHistoryRowView*> rowViews() const {
    QList<CreditHistoryRowView*> rows;
    // Covers just the sections that have been built, so the result can be shorter than the list of
    // entries the service holds.
    for (CreditHistorySectionView* section : view->listView()->madeSections()) rows += section->rowViews();
    return rows;
  }
  // Both the ID and the date follow from the index, so pages join up when the next one starts
  // where the last ended: pageOf(0, 3) gives e0 to e2, and pageOf(3, 20) gives e3 to e22 on the
  // days before.
  static CreditLedgerResponse pageOf(int from, int count, qint64 delta, std::optional<QString> cursor) {
    CreditLedgerResponse made;
    for (int i = from; i < from + count; ++i) {
      CreditLedgerEntry listed = entry("", delta);
      listed.id = QStringLiteral("e%1").arg(i);
      // One a day, newest first, so each row is a day of its own.
      listed.createdAt = listed.createdAt.addDays(-i);
      made.entries.append(listed);
    }
    made.nextCursor = std::move(cursor);
    return made;
  }
  template <typename Button>
  Button* control(const char* name) const {
    // Gives null when no child has both this object name and this type.
    return view->findChild<Button*>(QString::fromLatin1(name));
  }

  std::unique_ptr<CreditsHistoryView> view;
  int buys = 0;
  int manages = 0;

 private:
  QLocale m_previous;
};

TEST_F(CreditsHistoryViewTest, ShowingRefreshesTheBalanceAndFirstPageTogether) {
  // With both holds closed neither answer can arrive, so two recorded requests prove that one
  // doesn't wait for the other.
  balanceHold.close();
  ledgerHold.close();
  balanceScript = {CreditBalance{1234567, std::nullopt}};
  ledgerScript = {pageOf(0, 2, -5, std::nullopt)};
  show();
  settle();
  EXPECT_EQ(balanceFetches, 1);
  EXPECT_EQ(ledgerCursors.size(), 1) << "both requests are in flight at once";
  EXPECT_EQ(view->balanceLabel()->text(), QStringLiteral("--"));
  EXPECT_EQ(view->balanceColor(), Palette::textTertiary());
  EXPECT_EQ(statusText(), QStringLiteral("Loading credit history…"));
  EXPECT_EQ(view->statusView()->systemImage(), QStringLiteral("clock"));
  balanceHold.open();
  ledgerHold.open();
  settle();
  EXPECT_EQ(view->balanceLabel()->text(), QStringLiteral("1,234,567"));
  EXPECT_EQ(view->listState(), CreditsHistoryView::ListState::list);

  // Leaving the screen stops the balance's retries; showing again refreshes again while the rows stay listed.
  balanceScript = {networkFailure(), CreditBalance{5, {}}};
  onPause = [this] { view->hide(); };
  ledgerHold.close();
  view->hide();
  view->show();
  EXPECT_EQ(view->listState(), CreditsHistoryView::ListState::list) << "a refresh with rows held shows the rows";
  settle();
  EXPECT_EQ(balanceFetches, 2) << "no retry after the view left";
  EXPECT_EQ(service->balance(), 1234567);
  EXPECT_FALSE(service->isLoading());
  ledgerHold.open();
}

TEST_F(CreditsHistoryViewTest, ANewBalanceCountsFromTheOneShownToIt) {
  // Moves animation time by hand, so the count can be stopped partway without depending on real
  // time.
  VornFoundation::ManualAnimationClock clock;
  balanceScript = {CreditBalance{100, std::nullopt}};
  show();
  settle();
  ASSERT_EQ(view->balanceLabel()->text(), QStringLiteral("100")) << "the first balance is shown as it is";
  balanceScript = {CreditBalance{5100, std::nullopt}};
  // Hiding and showing again is what triggers the second refresh.
  view->hide();
  view->show();
  settle();
  // The service already holds the new balance while the label is still counting towards it.
  ASSERT_EQ(service->balance(), 5100);
  clock.advanceBy(110);
  // The label may contain a comma, so it is read with the locale that the constructor set.
  const qint64 midway = QLocale().toLongLong(view->balanceLabel()->text());
  EXPECT_GT(midway, 100) << "it counts up";
  EXPECT_LT(midway, 5100);
  clock.advanceBy(300);
  EXPECT_EQ(view->balanceLabel()->text(), QStringLiteral("5,100"));
}

TEST_F(CreditsHistoryViewTest, ListAreaShowsOneStateInOrder) {
  ledgerHold.close();
  ledgerScript = {networkFailure()};
  show();
  settle();
  EXPECT_EQ(statusText(), QStringLiteral("Loading credit history…"));
  ledgerHold.open();
  settle();
  EXPECT_EQ(view->listState(), CreditsHistoryView::ListState::failed);
  EXPECT_EQ(statusText(), *service->ledgerErrorMessage());
  EXPECT_EQ(view->statusView()->systemImage(), QStringLiteral("exclamationmark.triangle"));

  ledgerScript = {CreditLedgerResponse{}};
  awaitTask(service->refreshLedger());
  settle();
  EXPECT_EQ(statusText(), QStringLiteral("No credit history yet."));

  // This page has no next cursor, so the filter below that hides both gains leaves nothing more to
  // load and the message can stay.
  ledgerScript = {pageOf(0, 2, 5, std::nullopt)};
  awaitTask(service->refreshLedger());
  settle();
  EXPECT_EQ(view->listState(), CreditsHistoryView::ListState::list);
  view->setActivityFilter(CreditActivityFilter::used);
  settle();
  EXPECT_EQ(statusText(), QStringLiteral("No matching activity."));
  view->setActivityFilter(CreditActivityFilter::all);
  EXPECT_EQ(view->listState(), CreditsHistoryView::ListState::list) << "back to all at once, without a request";
  // One request from showing and one from each of the two refreshes: the failed page was not
  // retried, and the filter changes asked for nothing.
  EXPECT_EQ(ledgerCursors.size(), 3);
}

TEST_F(CreditsHistoryViewTest, SummaryShowsTheBalancePlanAndButtons) {
  UserDTO user;
  user.id = QStringLiteral("u1");
  // The name has spaces around it on purpose; the plan label is expected without them.
  user.tier = UserTierDTO{QStringLiteral("pro"), QStringLiteral(" Pro "), {}, 1500, {}};
  balanceScript = {CreditBalance{-40, std::nullopt}};
  // Purchases are off here, which changes the explanation and the button's title and icon, yet a
  // click still arrives at the buy callback.
  show(false, user);
  settle();
  EXPECT_EQ(view->balanceLabel()->text(), QStringLiteral("-40"));
  EXPECT_EQ(view->balanceColor(), Palette::danger());
  EXPECT_EQ(view->lastUpdatedText(), std::nullopt);
  EXPECT_EQ(control<QLabel>("editor.dialog.credits.plan")->text(), QStringLiteral("Pro"));
  EXPECT_EQ(control<QLabel>("editor.dialog.credits.explanation")->text(),
            QStringLiteral("Choose a paid plan to add credits. Editing and export are included."));
  auto* buy = control<VornFoundation::ActionButton>("editor.dialog.credits.buy-credits");
  auto* manage = control<VornFoundation::ActionButton>("editor.dialog.credits.manage-plan");
  ASSERT_TRUE(buy && manage);
  EXPECT_EQ(buy->options().title, QStringLiteral("View paid plans"));
  EXPECT_EQ(buy->options().systemImage, QStringLiteral("arrow.up.right"));
  QTest::mouseClick(buy, Qt::LeftButton);
  QTest::mouseClick(manage, Qt::LeftButton);
  EXPECT_EQ(buys, 1);
  EXPECT_EQ(manages, 1);

  // Both buttons are blocked while the plan page loads, but just the first shows progress. The
  // click below must leave the count at 1.
  view->setManagePlanLoading(true);
  EXPECT_FALSE(buy->isEnabled());
  EXPECT_TRUE(buy->options().isLoading);
  EXPECT_FALSE(manage->isEnabled());
  EXPECT_FALSE(manage->options().isLoading);
  QTest::mouseClick(buy, Qt::LeftButton);
  EXPECT_EQ(buys, 1);

  view->setUser(std::nullopt);
  EXPECT_EQ(control<QLabel>("editor.dialog.credits.plan")->text(), QStringLiteral("Plan unavailable"));
}

TEST_F(CreditsHistoryViewTest, TheLastRowComingIntoViewAsksForOneNextPage) {
  // Three rows fit, so the last one is in view at once: exactly one next page is asked for.
  ledgerScript = {pageOf(0, 3, -1, QStringLiteral("c3")), pageOf(3, 20, -1, QStringLiteral("c23"))};
  show();
  settle();
  ASSERT_EQ(ledgerCursors.size(), 2);
  EXPECT_EQ(ledgerCursors.last(), QStringLiteral("c3"));
  EXPECT_EQ(service->ledgerEntries().size(), 23);
  // All 23 entries are held by the service, but row widgets exist for a part of them.
  EXPECT_LT(rowViews().size(), 23) << "days out of view are not made";
  settle();
  EXPECT_EQ(ledgerCursors.size(), 2) << "the new last row is out of view";

  // Scrolling to the end brings the last row into view: one request, held, and none more while it runs.
  ledgerHold.close();
  ledgerScript = {networkFailure()};
  QScrollBar* bar = view->listView()->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settle();
  ASSERT_TRUE(view->listView()->footer());
  EXPECT_EQ(view->listView()->footer()->message(), QStringLiteral("Loading more history…"));
  // Leaving the end and coming back brings the last row into view a second time while the request
  // is still held. The count stays at three: the first page, c3 and c23.
  bar->setValue(0);
  settle();
  bar->setValue(bar->maximum());
  settle();
  EXPECT_EQ(ledgerCursors.size(), 3);
  ledgerHold.open();
  settle();
  // A failed page with rows held shows the message as the list's footer; the cursor stays for another try.
  EXPECT_EQ(view->listState(), CreditsHistoryView::ListState::list);
  ASSERT_TRUE(view->listView()->footer());
  EXPECT_EQ(view->listView()->footer()->message(), *service->ledgerErrorMessage());
  EXPECT_EQ(service->nextLedgerCursor(), QStringLiteral("c23"));
  // The row has to leave the view and return, because coming into view is what asks. The script is
  // used up by now, so this fourth request gets the fixture's default empty page.
  bar->setValue(0);
  settle();
  bar->setValue(bar->maximum());
  settle();
  EXPECT_EQ(ledgerCursors.size(), 4) << "bringing the last row back asks again";
}

TEST_F(CreditsHistoryViewTest, AFilterWithNothingToShowPagesUntilARowPassesOrAPageFails) {
  // Not on screen, so no row comes into view: only the loader asks.
  ledgerScript = {pageOf(0, 2, 5, QStringLiteral("c2"))};
  awaitTask(service->refreshLedger());
  show(true, std::nullopt, false);
  // The entries held and the first of these pages are gains, so the used filter passes nothing
  // until the -3 on the second page. Loading then stops although c5 is still there to follow.
  ledgerScript = {pageOf(2, 2, 5, QStringLiteral("c4")), pageOf(4, 1, -3, QStringLiteral("c5"))};
  view->setActivityFilter(CreditActivityFilter::used);
  settle();
  EXPECT_EQ(ledgerCursors, QList<std::optional<QString>>({std::nullopt, QStringLiteral("c2"), QStringLiteral("c4")}));
  EXPECT_EQ(view->visibleRows().size(), 1);
  EXPECT_EQ(view->listState(), CreditsHistoryView::ListState::list);

  // Only spends held, and every further page fails: the loader stops at the first failure instead of asking on.
  ledgerScript = {pageOf(0, 1, -1, QStringLiteral("c1"))};
  awaitTask(service->refreshLedger());
  // Three failures are queued but one request is expected; a loader that kept asking would use up
  // the others and raise the count.
  ledgerScript = {networkFailure(), networkFailure(), networkFailure()};
  const qsizetype before = ledgerCursors.size();
  view->setActivityFilter(CreditActivityFilter::added);
  settle();
  EXPECT_EQ(ledgerCursors.size(), before + 1);
  EXPECT_EQ(statusText(), QStringLiteral("No matching activity.")) << "the error belongs to the list's footer";

  // The last page reached without a match ends the loader too.
  ledgerScript = {pageOf(0, 1, -1, QStringLiteral("c1")), pageOf(1, 1, -1, std::nullopt)};
  awaitTask(service->refreshLedger());
  // The filter is still set to added from the step before, so going by way of all makes the next
  // call a real change.
  view->setActivityFilter(CreditActivityFilter::all);
  view->setActivityFilter(CreditActivityFilter::added);
  settle();
  EXPECT_EQ(service->nextLedgerCursor(), std::nullopt);
  EXPECT_EQ(statusText(), QStringLiteral("No matching activity."));
}

}  // namespace
}  // namespace vorn::test
