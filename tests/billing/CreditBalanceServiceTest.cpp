/*
 * Checks how the credit service loads a balance and a paged ledger, and what it leaves behind when
 * a load fails, is cancelled or overlaps another. A test puts answers in balanceScript or
 * ledgerScript, runs a service call and then reads the service's state and the failure events. To
 * catch a call half way, it closes a hold first and opens it later. A failed load does not make
 * its task fail, so failure has to be read from that state. The last test uses the live fetchers
 * on a fake back end instead.
 */
#include "CreditServiceFixture.h"
#include "billing/CreditBalanceService.h"
#include "support/FakeBackend.h"
#include "support/LogCapture.h"

#include "backend/APIClientTransport.h"
#include "backend/APIEnvironment.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QTest>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

class CreditBalanceRefresh : public CreditServiceFixture {};

// Failed tries are spaced by a pause that doubles, 1000 ms then 2000 ms, and a third failure ends
// the refresh with no further pause.
TEST_F(CreditBalanceRefresh, SucceedsRetriesAndGivesUpWithinItsBounds) {
  struct Case {
    const char* name;
    QList<BalanceAnswer> script;
    // How long each scripted fetch counts as taking. At 29500 ms one failed fetch leaves 500 ms of
    // the budget, so the first pause is cut from 1000 ms to 500 ms. A second fetch still runs, but
    // no third, though the script holds a good answer for it.
    std::chrono::milliseconds fetchTakes;
    int fetches;
    QList<std::chrono::milliseconds> pauses;
    std::optional<qint64> balance;
    // At most one event for a refresh, carrying the number of tries made and whether the session
    // had expired. A refresh that recovers reports nothing, although its failed tries are logged.
    QList<CreditFailureEvent> events;
    QStringList logged;
  };
  const CreditBalance fresh{1500, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)};
  const QList<Case> cases = {
      {"at once", {fresh}, 0ms, 1, {}, 1500, {}, {}},
      {"after two failures",
       {networkFailure(), error(VornError::http(500)), fresh},
       0ms,
       3,
       {1000ms, 2000ms},
       1500,
       {},
       {QStringLiteral("Credit balance refresh failed (attempt 1): "),
        QStringLiteral("Credit balance refresh failed (attempt 2): ")}},
      {"three failures",
       {networkFailure(), networkFailure(), error(VornError::rateLimited(std::nullopt, std::nullopt))},
       0ms,
       3,
       {1000ms, 2000ms},
       std::nullopt,
       {{"balance", "3", "false"}},
       {QStringLiteral("(attempt 1)"), QStringLiteral("(attempt 2)"), QStringLiteral("(attempt 3)")}},
      {"a budget nearly spent",
       {networkFailure(), networkFailure(), fresh},
       29500ms,
       2,
       {500ms},
       std::nullopt,
       {{"balance", "2", "false"}},
       {QStringLiteral("(attempt 1)"), QStringLiteral("(attempt 2)")}},
      {"an expired session after a network failure",
       {networkFailure(), error(VornError::http(401)), fresh},
       0ms,
       2,
       {1000ms},
       std::nullopt,
       {{"balance", "2", "true"}},
       {QStringLiteral("(attempt 1)"), QStringLiteral("Credit balance refresh failed authentication: ")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashReporter::shared().resetForTesting();
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
    // A failed refresh keeps the balance already held, so a reused service would show 1500 from an
    // earlier case where none is expected.
    service = std::make_unique<CreditBalanceService>(dependencies());
    service->onAuthenticationExpired = [this] { ++expirations; };
    balanceScript = c.script;
    fetchTakes = c.fetchTakes;
    balanceFetches = 0;
    expirations = 0;
    pauses.clear();
    LogCapture log;
    QSignalSpy loading(service.get(), &CreditBalanceService::isLoadingChanged);
    ASSERT_TRUE(awaitTask(service->refresh()).succeeded());
    EXPECT_EQ(balanceFetches, c.fetches);
    EXPECT_EQ(pauses, c.pauses);
    EXPECT_EQ(service->balance(), c.balance);
    if (c.balance) {
      EXPECT_EQ(service->balanceRecord(), fresh);
    }
    EXPECT_EQ(creditEvents(), c.events);
    // QList::value gives a default-built event for an empty list, so a case without events expects
    // no call of the hook.
    EXPECT_EQ(expirations, c.events.value(0).authExpired == QLatin1String("true") ? 1 : 0);
    EXPECT_FALSE(service->isLoading());
    // Two changes in all mean that the flag stays up through pauses and retries instead of
    // dropping between tries.
    EXPECT_EQ(loading.size(), 2) << "set once, cleared once";
    const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.network"));
    ASSERT_EQ(lines.size(), c.logged.size()) << lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(lines.at(i).contains(c.logged.at(i))) << lines.at(i).toStdString();
  }
}

TEST_F(CreditBalanceRefresh, KeepsTheHeldBalanceWhenItFails) {
  balanceScript = {CreditBalance{40, {}}};
  ASSERT_TRUE(awaitTask(service->refresh()).succeeded());
  balanceScript = {networkFailure(), networkFailure(), networkFailure()};
  // Made after the first refresh, so the change to 40 is not counted and zero shows that the
  // failed refresh notifies no one.
  QSignalSpy changed(service.get(), &CreditBalanceService::balanceChanged);
  ASSERT_TRUE(awaitTask(service->refresh()).succeeded());
  EXPECT_EQ(service->balance(), 40);
  EXPECT_EQ(changed.size(), 0);
}

// A good answer follows each failure in the script, so a retry would show as a second fetch.
TEST_F(CreditBalanceRefresh, EveryAuthenticationFailureEndsAtOnceEvenWithoutAHook) {
  for (VornError failure : {VornError::http(401), VornError::mfaRequired(), VornError::sessionInvalidated("gone"),
                            VornError::notAuthenticated(), VornError::authExpired()}) {
    balanceScript = {error(failure), CreditBalance{1, {}}};
    balanceFetches = 0;
    // With the hook empty, the refresh still has to finish and report its event.
    service->onAuthenticationExpired = {};
    ASSERT_TRUE(awaitTask(service->refresh()).succeeded());
    EXPECT_EQ(balanceFetches, 1) << failure.what();
    EXPECT_TRUE(pauses.isEmpty());
  }
  EXPECT_EQ(creditEvents().size(), 5) << "still reported with no one to tell";
  EXPECT_FALSE(CreditBalanceService::isAuthenticationFailure(error(VornError::http(403))));
  EXPECT_FALSE(CreditBalanceService::isAuthenticationFailure(error(VornError::legalAcceptanceRequired())));
  EXPECT_FALSE(CreditBalanceService::isAuthenticationFailure(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST_F(CreditBalanceRefresh, ASecondCallWhileOneRunsReturnsAtOnce) {
  balanceHold.close();
  balanceScript = {CreditBalance{7, {}}};
  auto first = std::make_shared<Awaited<void>>();
  await_detail::collect<void>(service->refresh(), first);
  EXPECT_TRUE(service->isLoading());
  // The hold is still closed, so a second call that waited for the first could not finish within
  // 1000 ms. It has to return without a fetch of its own and without clearing the first call's
  // flag.
  ASSERT_TRUE(awaitTask(service->refresh(), 1000).finished);
  EXPECT_EQ(balanceFetches, 1);
  EXPECT_TRUE(service->isLoading());
  balanceHold.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->finished; }, test::kHangMilliseconds));
  EXPECT_EQ(service->balance(), 7);
  EXPECT_FALSE(service->isLoading());
}

TEST_F(CreditBalanceRefresh, CancellationDuringAPauseEndsQuietly) {
  CancellationToken cancel;
  balanceScript = {networkFailure(), CreditBalance{9, {}}};
  // Cancels as the pause after the first failure begins. The lambda's copy of the token acts on
  // the same cancellation as the one handed to refresh.
  onPause = [cancel] { cancel.cancel(); };
  ASSERT_TRUE(awaitTask(service->refresh(cancel)).succeeded());
  EXPECT_EQ(balanceFetches, 1);
  EXPECT_EQ(service->balance(), std::nullopt);
  EXPECT_TRUE(creditEvents().isEmpty());
  EXPECT_FALSE(service->isLoading());
  // Cancelled before it starts: no fetch at all.
  ASSERT_TRUE(awaitTask(service->refresh(cancel)).succeeded());
  EXPECT_EQ(balanceFetches, 1);
}

class CreditLedger : public CreditServiceFixture {};

// A refresh sends no cursor and replaces the list; a load-more sends the held cursor and appends.
TEST_F(CreditLedger, FirstPageReplacesAndNextPagesSkipListedEntries) {
  ledgerScript = {ledgerPage({"a", "b"}, QStringLiteral("c2"))};
  ASSERT_TRUE(awaitTask(service->refreshLedger()).succeeded());
  EXPECT_EQ(entryIDs(), QStringList({"a", "b"}));
  EXPECT_TRUE(service->canLoadMoreLedger());

  // A repeat of "b" is skipped; a repeat inside the page itself is not.
  ledgerScript = {ledgerPage({"b", "c", "c"}, QString())};
  QSignalSpy appended(service.get(), &CreditBalanceService::ledgerEntriesChanged);
  ASSERT_TRUE(awaitTask(service->loadMoreLedger()).succeeded());
  EXPECT_EQ(entryIDs(), QStringList({"a", "b", "c", "c"}));
  EXPECT_EQ(ledgerCursors.last(), QStringLiteral("c2"));
  // An empty cursor still counts: it asks again from the start.
  EXPECT_EQ(service->nextLedgerCursor(), QString());
  EXPECT_TRUE(service->canLoadMoreLedger());
  ledgerScript = {ledgerPage({}, std::nullopt)};
  ASSERT_TRUE(awaitTask(service->loadMoreLedger()).succeeded());
  EXPECT_EQ(entryIDs(), QStringList({"a", "b", "c", "c"}));
  // The empty page counts here as well as the one that added entries.
  EXPECT_EQ(appended.size(), 2) << "every page appended notifies";
  EXPECT_FALSE(service->canLoadMoreLedger());
  // Without a cursor nothing is asked.
  ASSERT_TRUE(awaitTask(service->loadMoreLedger()).succeeded());
  EXPECT_EQ(ledgerCursors.size(), 3);

  ledgerScript = {ledgerPage({"z"})};
  ASSERT_TRUE(awaitTask(service->refreshLedger()).succeeded());
  EXPECT_EQ(entryIDs(), QStringList({"z"}));
  EXPECT_EQ(ledgerCursors.last(), std::nullopt);
}

TEST_F(CreditLedger, ARefreshDuringALoadMoreIsNotHeldBack) {
  ledgerScript = {ledgerPage({"a"}, QStringLiteral("c1"))};
  ASSERT_TRUE(awaitTask(service->refreshLedger()).succeeded());
  ledgerHold.close();
  ledgerScript = {ledgerPage({"b"}, QStringLiteral("c2")), ledgerPage({"a2"}, QStringLiteral("c9"))};
  auto more = std::make_shared<Awaited<void>>();
  await_detail::collect<void>(service->loadMoreLedger(), more);
  EXPECT_TRUE(service->isLoadingMoreLedger());
  // The cursor c1 is still held, so it is the running load that makes this false.
  EXPECT_FALSE(service->canLoadMoreLedger());
  auto refresh = std::make_shared<Awaited<void>>();
  await_detail::collect<void>(service->refreshLedger(), refresh);
  // The first refresh, the waiting load-more and the new refresh make three. Cursors are recorded
  // before the hold, so they can be counted while it is closed.
  EXPECT_EQ(ledgerCursors.size(), 3) << "both requests are in flight";
  EXPECT_TRUE(service->isLoadingLedger());
  ledgerHold.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return more->finished && refresh->finished; }, test::kHangMilliseconds));
  EXPECT_FALSE(service->isLoadingLedger());
  EXPECT_FALSE(service->isLoadingMoreLedger());
}

// Ledger loads are tried once: a single network failure ends the call and sets the text, where the
// balance would be fetched again.
TEST_F(CreditLedger, ErrorsShowExceptForAuthentication) {
  ledgerScript = {ledgerPage({"a"}, QStringLiteral("c1"))};
  ASSERT_TRUE(awaitTask(service->refreshLedger()).succeeded());

  ledgerScript = {networkFailure()};
  ASSERT_TRUE(awaitTask(service->loadMoreLedger()).succeeded());
  ASSERT_TRUE(service->ledgerErrorMessage());
  EXPECT_FALSE(service->ledgerErrorMessage()->isEmpty());
  EXPECT_EQ(service->nextLedgerCursor(), QStringLiteral("c1")) << "the cursor stays for another try";

  // A load-more leaves the text; a refresh clears it as it starts and sets its own on failure.
  ledgerScript = {error(VornError::decoding(std::make_exception_ptr(std::runtime_error("bad kind"))))};
  ASSERT_TRUE(awaitTask(service->refreshLedger()).succeeded());
  EXPECT_EQ(entryIDs(), QStringList({"a"}));
  EXPECT_TRUE(service->ledgerErrorMessage());

  ledgerScript = {error(VornError::http(401))};
  ASSERT_TRUE(awaitTask(service->refreshLedger()).succeeded());
  // The decoding failure's text went when this refresh started, and an expired session sets none
  // of its own; the hook is called instead.
  EXPECT_EQ(service->ledgerErrorMessage(), std::nullopt);
  EXPECT_EQ(expirations, 1);
  ledgerScript = {error(VornError::notAuthenticated())};
  ASSERT_TRUE(awaitTask(service->loadMoreLedger()).succeeded());
  EXPECT_EQ(service->ledgerErrorMessage(), std::nullopt);
  EXPECT_EQ(expirations, 2);

  // In the order of the four failures above. The successful refresh reports nothing, and the count
  // stays 1 because no load is repeated.
  const QList<CreditFailureEvent> expected = {{"ledger_load_more", "1", "false"},
                                              {"ledger", "1", "false"},
                                              {"ledger", "1", "true"},
                                              {"ledger_load_more", "1", "true"}};
  EXPECT_EQ(creditEvents(), expected);
}

TEST_F(CreditLedger, AnotherAccountDoesNotSeeThePreviousAccountsCredits) {
  service->bindAccount(QStringLiteral("user-a"));
  balanceScript = {CreditBalance{500, {}}};
  ledgerScript = {ledgerPage({"a"}, QStringLiteral("c1"))};
  ASSERT_TRUE(awaitTask(service->refresh()).succeeded());
  ASSERT_TRUE(awaitTask(service->refreshLedger()).succeeded());

  // Signing in again as the same account keeps everything.
  service->bindAccount(QStringLiteral("user-a"));
  EXPECT_EQ(service->balance(), 500);

  // A load of the first account still running when the second signs in lands nowhere.
  ledgerHold.close();
  ledgerScript = {ledgerPage({"late"}, QStringLiteral("c5"))};
  auto late = std::make_shared<Awaited<void>>();
  // Has to start before the switch, with the hold closed, for its answer to arrive under the other
  // account.
  await_detail::collect<void>(service->loadMoreLedger(), late);
  service->bindAccount(QStringLiteral("user-b"));
  EXPECT_EQ(service->balance(), std::nullopt);
  EXPECT_TRUE(service->ledgerEntries().isEmpty());
  EXPECT_EQ(service->nextLedgerCursor(), std::nullopt);
  ledgerHold.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return late->finished; }, test::kHangMilliseconds));
  // The late page has been dropped by now; taking it would have shown user-b an entry and a cursor
  // of user-a.
  EXPECT_TRUE(service->ledgerEntries().isEmpty());
  EXPECT_EQ(service->nextLedgerCursor(), std::nullopt);
}

// The live fetchers on the fake back end: the balance, and the ledger paged by its cursors.
TEST(CreditBalanceServiceLive, ReadsTheBackEndsBalanceAndPagesItsLedger) {
  // Declared before the service, as is the token, because the client factory captures both by
  // reference and they have to outlive it.
  FakeBackend backend;
  backend.setCreditBalance(2345);
  backend.setCreditLedger(
      {FakeBackend::creditLedgerEntry(QStringLiteral("e1"), QStringLiteral("GRANT"), 100,
                                      QStringLiteral("2024-05-02T10:00:00Z")),
       FakeBackend::creditLedgerEntry(QStringLiteral("e2"), QStringLiteral("SETTLE"), -4,
                                      QStringLiteral("2024-05-01T10:00:00.5Z"), QStringLiteral("job-123456789")),
       FakeBackend::creditLedgerEntry(QStringLiteral("e3"), QStringLiteral("REFUND"), 4,
                                      QStringLiteral("2024-05-01T09:00:00Z"))},
      2);
  std::optional<QString> token = QStringLiteral("access-1");
  // The factory runs when a load needs a client, not just once at construction, so the token reset
  // further down reaches the next refresh. Throwing here ends that refresh before anything is
  // sent.
  CreditBalanceService service(CreditBalanceService::Dependencies::live([&backend, &token] {
    if (!token) throw VornError::notAuthenticated();
    return APIClient(APIEnvironment::fixed(backend.url()), token, URLSessionTransport::shared(), {},
                     std::make_shared<EntitlementsChangeMonitor>());
  }));
  int expirations = 0;
  service.onAuthenticationExpired = [&expirations] { ++expirations; };

  ASSERT_TRUE(awaitTask(service.refresh()).succeeded());
  EXPECT_EQ(service.balance(), 2345);
  ASSERT_TRUE(awaitTask(service.refreshLedger()).succeeded());
  // The page holds e1 and e2, so a time with a fraction of a second is read as well as one
  // without.
  EXPECT_EQ(service.ledgerEntries().size(), 2);
  // Three entries in pages of two leave e3 for a second page, reached with c2.
  EXPECT_EQ(service.nextLedgerCursor(), QStringLiteral("c2"));
  ASSERT_TRUE(awaitTask(service.loadMoreLedger()).succeeded());
  ASSERT_EQ(service.ledgerEntries().size(), 3);
  EXPECT_EQ(service.ledgerEntries().at(2).id, QStringLiteral("e3"));
  EXPECT_EQ(service.nextLedgerCursor(), std::nullopt);
  EXPECT_EQ(backend.requests().last().path, QStringLiteral("/v1/credits/ledger?cursor=c2"));

  // Nobody signed in: nothing is sent and the application hears of it.
  const qsizetype sent = backend.requests().size();
  token.reset();
  ASSERT_TRUE(awaitTask(service.refresh()).succeeded());
  EXPECT_EQ(backend.requests().size(), sent);
  EXPECT_EQ(expirations, 1);
  EXPECT_EQ(service.balance(), 2345);
}

}  // namespace
}  // namespace vorn::test
