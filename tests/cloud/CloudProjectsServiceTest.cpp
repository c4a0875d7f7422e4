/*
 * Drives the cloud projects service through its fixture and checks what it exposes after list
 * refreshes, removals, device id reads and failed moves. A typical refresh test lists projects,
 * runs refresh() to its end with awaitTask, then reads the projects, byte total, signals, log
 * lines and bundle files. Tests about timing swap in a sleeper they release by hand and stall a
 * list request, so that an account change or a second list can come in between. They wait until
 * the request is stalled before going on, and answer it before awaiting its task.
 */
#include "cloud/CloudProjectsService.h"

#include "CloudProjectsServiceFixture.h"
#include "backend/APIClient.h"
#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "platform/AwaitLatch.h"
#include "storage/BundleLock.h"
#include "support/HeldSleeps.h"
#include "support/LogCapture.h"
#include "support/Waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace vorn {
namespace {

using test::CloudProjectsServiceFixture;
using Response = test::FakeHttpServer::Response;

// Fixed rather than random, because log lines and request paths are compared with the ids spelled
// out.
const QUuid kLive = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid kDeleted = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

// A tombstone stays in the list's answer with a deletedAt, so the service has to split the answer
// itself: with 300 live bytes and 5000 deleted ones the total is 300, not 5300. The deleted
// project's bundle loses its link and base revision, yet its project file stays on disk.
TEST(CloudProjectsServiceRefresh, DeletedProjectIsNeitherListedNorCountedButItsBundleLosesItsLinkage) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300, QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
  f.listProject(kDeleted, 5000, QStringLiteral("aaaaaaaa-0000-4000-8000-000000000002"), /*deleted=*/true);
  const QString bundle = f.makeBundle(QStringLiteral("Gone"), kDeleted);
  const QUuid head = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000002"));
  // Gives the bundle a link to the deleted project first; without one there would be nothing to
  // strip and the checks for nullopt below would hold before the refresh too.
  CloudProjectsService::writeCloudLinkage(head, kDeleted, std::nullopt, bundle);
  test::LogCapture log;

  const test::Awaited<bool> refreshed = test::awaitTask(f.cloud().refresh());
  ASSERT_TRUE(refreshed.succeeded());
  EXPECT_TRUE(*refreshed.value);
  ASSERT_EQ(f.cloud().remoteProjects().size(), 1);
  EXPECT_EQ(f.cloud().remoteProjects().first().id, kLive);
  EXPECT_EQ(f.cloud().accountBytesUsed(), 300);
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), std::nullopt);
  EXPECT_EQ(f.baseRevision(bundle), std::nullopt);
  EXPECT_TRUE(QFileInfo::exists(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName)));
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync"))
                  .contains(QStringLiteral("Cloud project 22222222-2222-4222-8222-222222222222 was deleted elsewhere; "
                                           "detached this computer's local bundle and left every byte of it in "
                                           "place.")));
}

TEST(CloudProjectsServiceRefresh, EmptyListClearsTheTotalsAndAnUnchangedZeroStaysSilent) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300);
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  ASSERT_EQ(f.cloud().accountBytesUsed(), 300);

  f.backend.projects().clear();
  // The spies start after the first list, so they count only what the later refreshes send: one
  // signal each for going from 300 bytes to 0 and from one project to none.
  QSignalSpy bytes(&f.cloud(), &CloudProjectsService::accountBytesUsedChanged);
  QSignalSpy projects(&f.cloud(), &CloudProjectsService::remoteProjectsChanged);
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_TRUE(f.cloud().remoteProjects().isEmpty());
  EXPECT_EQ(f.cloud().accountBytesUsed(), 0);
  EXPECT_EQ(bytes.count(), 1);
  EXPECT_EQ(projects.count(), 1);

  // The same empty answer once more: a successful refresh by itself is no reason to signal, only a
  // changed value is.
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_EQ(bytes.count(), 1) << "0 again notifies nobody";
  EXPECT_EQ(projects.count(), 1);
}

// What the list says is the signed-in account's own: until a list has come for the account signed in nothing is
// known of whose a project is; another account signing in forgets the last list (its projects, their bytes and its
// tombstones), and a list asked for under an account that has signed out since is dropped when it comes.
TEST(CloudProjectsServiceRefresh, TheListIsOnlyEverTheSignedInAccounts) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300);
  f.listProject(kDeleted, 100, std::nullopt, /*deleted=*/true);
  f.cloud().setAccountID(QStringLiteral("usr_01"));
  // No list yet is nullopt, which is not the same as an empty set: an empty set would say that the
  // account has no projects.
  EXPECT_EQ(f.cloud().listedProjectIDs(), std::nullopt);
  const test::Awaited<bool> listed = test::awaitTask(f.cloud().refresh());
  ASSERT_TRUE(listed.succeeded() && *listed.value);
  // The tombstone's id is in the set although remoteProjects() leaves it out, since a deleted
  // project is still known to be this account's.
  EXPECT_EQ(f.cloud().listedProjectIDs(), (QSet<QUuid>{kLive, kDeleted}));

  QSignalSpy projects(&f.cloud(), &CloudProjectsService::remoteProjectsChanged);
  // Changing the account clears the state at once, before any request for the new one, and the
  // projects signal comes once for it.
  f.cloud().setAccountID(QStringLiteral("usr_02"));
  EXPECT_EQ(projects.count(), 1);
  EXPECT_TRUE(f.cloud().remoteProjects().isEmpty());
  EXPECT_EQ(f.cloud().accountBytesUsed(), 0);
  EXPECT_FALSE(f.cloud().listsAsDeleted(kDeleted));
  EXPECT_EQ(f.cloud().listedProjectIDs(), std::nullopt);

  f.backend.script("GET", QStringLiteral("/v1/projects"), Response::stalled());
  QCoro::Task<bool> refreshing = f.cloud().refresh();
  // The account may change only after the request has reached the back end; changed earlier, the
  // list could be asked for under the new account and would rightly be accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.backend.stalledCount() == 1; }, test::kHangMilliseconds));
  f.cloud().setAccountID(QStringLiteral("usr_03"));
  // A well-formed list with a live project in it, so that only the account change can be the
  // reason it is dropped.
  const QJsonObject answer{
      {QStringLiteral("projects"), QJsonArray{f.backend.projects().value(CloudProjectsServiceFixture::lower(kLive))}}};
  ASSERT_EQ(f.backend.answerStalled(Response::json(200, QJsonDocument(answer).toJson())), 1);
  // The dropped list ends the task normally with false: refresh() reports it as no list taken, not
  // as an exception.
  const test::Awaited<bool> late = test::awaitTask(std::move(refreshing));
  ASSERT_TRUE(late.succeeded());
  EXPECT_FALSE(*late.value) << "the signed-out account's list was taken for the next one's";
  EXPECT_TRUE(f.cloud().remoteProjects().isEmpty());
  EXPECT_EQ(f.cloud().listedProjectIDs(), std::nullopt);
}

// A list of the signed-in account's that fails is asked again, each wait on the service's clock longer than the
// last, until one comes; the list that comes ends it. Another account signing in, or nobody, ends the asking for the
// account before; a failure of a list asked before one that came since, and a refusal of the sign-in itself (the
// session's to settle), are no failure to reach the cloud: nothing is asked again then.
TEST(CloudProjectsServiceRefresh, AFailedListIsAskedAgainAfterAGrowingBackOffUntilOneComes) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300);
  // Each wait of the service's is held until the test lets it go; its caller goes on inside that call.
  const auto waits = test::HeldSleeps::make();
  f.cloud().setSleeper(waits->sleeper());
  QList<std::chrono::milliseconds> asked;
  // A failed ASSERT inside a lambda leaves only the lambda, which is why the calls are wrapped in
  // ASSERT_NO_FATAL_FAILURE. The duration is read before the release, while the wait is still
  // among those held.
  const auto letTheWaitGo = [&] {
    ASSERT_EQ(waits->held().size(), 1);
    asked.append(waits->held().first().duration);
    waits->release();
  };
  const auto held = [&] { return waits->heldDurations(); };
  const auto lists = [&] { return f.requestsTo("GET", QStringLiteral("/v1/projects")); };
  f.cloud().setAccountID(QStringLiteral("usr_01"));
  QSignalSpy failed(&f.cloud(), &CloudProjectsService::listFailedChanged);
  // Two failures are scripted, so the first request and the first repeat fail and the third
  // request gets the fake's own list.
  f.backend.script("GET", QStringLiteral("/v1/projects"), Response::errorEnvelope(500, QStringLiteral("BOOM")), 2);
  const test::Awaited<bool> first = test::awaitTask(f.cloud().refresh());
  ASSERT_TRUE(first.succeeded());
  EXPECT_FALSE(*first.value);
  EXPECT_TRUE(f.cloud().listFailed());
  EXPECT_EQ(lists(), 1);
  ASSERT_NO_FATAL_FAILURE(letTheWaitGo());
  // A new wait being held shows that the repeat has been asked, has failed and has led to another
  // back-off.
  ASSERT_TRUE(QTest::qWaitFor([&] { return held().size() == 1; }, test::kHangMilliseconds)) << "asked again only once";
  EXPECT_EQ(lists(), 2);
  EXPECT_TRUE(f.cloud().listFailed());
  ASSERT_NO_FATAL_FAILURE(letTheWaitGo());
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.cloud().listedProjectIDs().has_value(); }, test::kHangMilliseconds))
      << "the failed list was not asked again";
  EXPECT_FALSE(f.cloud().listFailed());
  // One signal for turning true at the first failure and one for turning false when the list came;
  // the second failure changed nothing and sent none.
  EXPECT_EQ(failed.count(), 2);
  EXPECT_EQ(lists(), 3);
  EXPECT_TRUE(held().isEmpty()) << "asked again after the list came";
  ASSERT_EQ(asked.size(), 2);
  // The bounds are 2000 ms and then 4000 ms, each give or take a quarter. They don't overlap (2500
  // is below 3000), so the second wait is longer than the first wherever each falls in its range.
  EXPECT_GE(asked[0], std::chrono::milliseconds(1500));
  EXPECT_LE(asked[0], std::chrono::milliseconds(2500));
  EXPECT_GE(asked[1], std::chrono::milliseconds(3000));
  EXPECT_LE(asked[1], std::chrono::milliseconds(5000));

  // Both ways an account can go, another one signing in and nobody signed in, have to end the
  // asking alike.
  for (const std::optional<QString>& next :
       {std::optional<QString>(QStringLiteral("usr_02")), std::optional<QString>()}) {
    SCOPED_TRACE(next.value_or(QStringLiteral("nobody")).toStdString());
    f.cloud().setAccountID(QStringLiteral("usr_01"));
    f.backend.script("GET", QStringLiteral("/v1/projects"), Response::errorEnvelope(500, QStringLiteral("BOOM")), 1);
    ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
    ASSERT_TRUE(f.cloud().listFailed());
    const int before = lists();
    // The back-off of the account before is still held here. The failure flag has to drop at once,
    // without waiting for that back-off to run out.
    f.cloud().setAccountID(next);
    EXPECT_FALSE(f.cloud().listFailed());
    // Lets the old wait end after the account has gone: its caller wakes up, must notice that it
    // is no longer wanted and must neither ask nor wait again.
    ASSERT_NO_FATAL_FAILURE(letTheWaitGo());
    EXPECT_EQ(lists(), before) << "the account before's list was asked for again";
    EXPECT_TRUE(held().isEmpty());
  }

  // A list asked for before one that has come since fails late: it says nothing of the cloud now.
  f.cloud().setAccountID(QStringLiteral("usr_01"));
  // Only one request is stalled, so the second refresh below gets a normal answer and overtakes
  // the first.
  f.backend.script("GET", QStringLiteral("/v1/projects"), Response::stalled(), 1);
  QCoro::Task<bool> late = f.cloud().refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.backend.stalledCount() == 1; }, test::kHangMilliseconds));
  const test::Awaited<bool> since = test::awaitTask(f.cloud().refresh());
  ASSERT_TRUE(since.succeeded() && *since.value);
  // The older request fails only now, after the newer list has been taken. Its own task still
  // returns false, but the flag and the back-off belong to the latest state and stay as they are.
  ASSERT_EQ(f.backend.answerStalled(Response::errorEnvelope(500, QStringLiteral("BOOM"))), 1);
  const test::Awaited<bool> failedLate = test::awaitTask(std::move(late));
  ASSERT_TRUE(failedLate.succeeded());
  EXPECT_FALSE(*failedLate.value);
  EXPECT_FALSE(f.cloud().listFailed()) << "a late failure was taken for the cloud as it is now";
  EXPECT_TRUE(held().isEmpty());

  // Scripted ten times rather than once, so that a repeat of the request after the refusal is
  // refused as well instead of getting a list.
  f.backend.script("GET", QStringLiteral("/v1/projects"), Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED")),
                   10);
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_FALSE(f.cloud().listFailed()) << "a refused sign-in was taken for an unreachable cloud";
  EXPECT_TRUE(held().isEmpty());
}

// The account's first list left unanswered: once it has been asked for a few seconds on the service's clock, the
// service says it is late, until the list comes, fails (then the list failed, which says more) or another account
// signs in. A list asked once one has come is never late: what the project list shows of the cloud is there.
TEST(CloudProjectsServiceRefresh, AFirstListLeftUnansweredIsLateUntilItComesFailsOrTheAccountChanges) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300);
  const auto waits = test::HeldSleeps::make();
  f.cloud().setSleeper(waits->sleeper());
  // Built once up front, since it serves both as the answer in the first case and as the closing
  // answer where a case leaves the request stalled.
  const QByteArray listed =
      QJsonDocument(QJsonObject{{QStringLiteral("projects"),
                                 QJsonArray{f.backend.projects().value(CloudProjectsServiceFixture::lower(kLive))}}})
          .toJson();
  // One way for the lateness to end: end makes it happen while the list is stalled, and listFailed
  // is what the service should say afterwards.
  struct Case {
    const char* name;
    std::function<void()> end;
    bool listFailed;
  };
  const QList<Case> cases{
      {"the list comes", [&] { f.backend.answerStalled(Response::json(200, listed)); }, false},
      {"the list fails", [&] { f.backend.answerStalled(Response::errorEnvelope(500, QStringLiteral("BOOM"))); }, true},
      {"another account signs in", [&] { f.cloud().setAccountID(QStringLiteral("usr_02")); }, false},
  };
  int account = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Gives usr_11, usr_12 and usr_13. A new account each time matters, because a list that has
    // come for an account rules out lateness for it from then on.
    f.cloud().setAccountID(QStringLiteral("usr_1%1").arg(++account));
    QSignalSpy late(&f.cloud(), &CloudProjectsService::listIsLateChanged);
    f.backend.script("GET", QStringLiteral("/v1/projects"), Response::stalled(), 1);
    QCoro::Task<bool> refreshing = f.cloud().refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.backend.stalledCount() == 1; }, test::kHangMilliseconds));
    EXPECT_FALSE(f.cloud().listIsLate()) << "late before its wait ran out";
    // The only wait held is the watch over the request, and it has exactly the service's own
    // limit; a back-off can't be there yet, as nothing has failed.
    ASSERT_EQ(waits->heldDurations(), QList<std::chrono::milliseconds>{CloudProjectsService::kListLateAfter});
    // Runs the limit out by hand while the request is still unanswered, which is the one condition
    // for being late.
    ASSERT_TRUE(waits->release());
    EXPECT_TRUE(f.cloud().listIsLate());
    EXPECT_EQ(late.count(), 1);

    each.end();
    // Signing in another account leaves the old request open, and its task can't end without an
    // answer. In the other two cases the request has been answered already.
    if (f.backend.stalledCount() > 0) f.backend.answerStalled(Response::json(200, listed));
    ASSERT_TRUE(test::awaitTask(std::move(refreshing)).succeeded());
    EXPECT_FALSE(f.cloud().listIsLate());
    // Once for becoming late and once for ceasing to be; no case may signal a third time.
    EXPECT_EQ(late.count(), 2);
    EXPECT_EQ(f.cloud().listFailed(), each.listFailed);
    if (each.listFailed) {
      // Its back-off's wait is the one held now; the list that comes after it ends the asking.
      ASSERT_EQ(waits->held().size(), 1);
      waits->release();
      ASSERT_TRUE(QTest::qWaitFor([&] { return f.cloud().listedProjectIDs().has_value(); }, test::kHangMilliseconds));
      EXPECT_FALSE(f.cloud().listIsLate());
    }
    // Nothing may be left waiting, or the next case would find two waits held where it expects
    // one.
    EXPECT_TRUE(waits->held().isEmpty());
  }

  // The list has come for this account: a later one left unanswered leaves nothing to wait for.
  f.cloud().setAccountID(QStringLiteral("usr_20"));
  // An ordinary list for a fresh account, so that the next refresh is this account's second one.
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  ASSERT_TRUE(f.cloud().listedProjectIDs());
  f.backend.script("GET", QStringLiteral("/v1/projects"), Response::stalled(), 1);
  QCoro::Task<bool> again = f.cloud().refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.backend.stalledCount() == 1; }, test::kHangMilliseconds));
  // No watch is started at all for the second request, so there is no wait whose end could make
  // the list late.
  EXPECT_TRUE(waits->held().isEmpty());
  // The request is still answered, so that the task can end and the lateness be checked after it
  // too.
  f.backend.answerStalled(Response::json(200, listed));
  ASSERT_TRUE(test::awaitTask(std::move(again)).succeeded());
  EXPECT_FALSE(f.cloud().listIsLate());
}

// The service's waits on its clock (a failed list's back-off, the watch over a list on its way) end with it: the
// frames that wait are resumed and freed once it has gone, not left suspended on a timer that may never fire. The
// waits here are the live sleeper's, an hour long, so only their end can free them.
TEST(CloudProjectsServiceWaits, EveryWaitOfTheServicesEndsWhenItGoes) {
  // The answer decides which wait is left standing: a failure leads to a back-off, a stalled
  // request keeps its watch.
  struct Case {
    const char* name;
    Response listAnswer;
  };
  for (const Case& each : {Case{"a failed list's back-off", Response::errorEnvelope(500, QStringLiteral("BOOM"))},
                           Case{"the watch over a list on its way", Response::stalled()}}) {
    SCOPED_TRACE(each.name);
    CloudProjectsServiceFixture f;
    // Held by every wait's frame while it lives.
    const auto frames = std::make_shared<int>(0);
    // Counts waits by shared ownership: the test holds one reference, the sleeper's capture
    // another, and each suspended frame one more, so a single wait gives 3.
    f.cloud().setSleeper([frames](std::chrono::milliseconds, CancellationToken cancel) -> QCoro::Task<void> {
      // A lambda's captures live in the closure and not in its coroutine's frame, so the frame
      // needs this copy of its own to be counted.
      const std::shared_ptr<int> inTheFrame = frames;
      QCoro::Task<void> waiting = APIClient::retrySleep(3600.0, std::move(cancel));
      co_await waiting;
    });
    f.cloud().setAccountID(QStringLiteral("usr_01"));
    f.backend.script("GET", QStringLiteral("/v1/projects"), each.listAnswer, 1);
    QCoro::Task<bool> refreshing = f.cloud().refresh();
    // One wait beside the test's count and the sleeper's: the back-off, once the watch it ended is gone, or the watch
    // over the list the back end holds.
    const bool fails = !each.listAnswer.stall;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The last comparison is between a count and a bool: 0 stalled requests when the list
          // fails, 1 when it is left open. Checking all three makes sure the service goes while
          // the intended wait is the one standing.
          return frames.use_count() == 3 && f.cloud().listFailed() == fails && f.backend.stalledCount() == !fails;
        },
        test::kHangMilliseconds))
        << frames.use_count();

    // Destroys the service with its wait suspended and, in the second case, with refresh() still
    // waiting for its answer.
    f.service.reset();
    // Down to the test's own reference: the sleeper's capture has gone with the service and so has
    // the frame. The wait is given time for this, as the frames need not be freed inside reset().
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.use_count() == 1; }, test::kHangMilliseconds))
        << frames.use_count() - 1 << " waits outlived the service";
    // In the second case the request is still open at the back end and has to be answered before
    // the refresh can be awaited.
    if (f.backend.stalledCount() > 0) f.backend.answerStalled(Response::errorEnvelope(500, QStringLiteral("BOOM")));
    const test::Awaited<bool> refreshed = test::awaitTask(std::move(refreshing));
    ASSERT_TRUE(refreshed.succeeded());
    // The task started by the service that has gone still ends in an orderly way, with false and
    // no exception.
    EXPECT_FALSE(*refreshed.value);
  }
}

// The two sizes pass the largest qint64 by 90 (max - 10 + 100). Signed overflow is undefined in
// C++ and would typically show as a negative total, so the sum has to stop at the maximum.
TEST(CloudProjectsServiceRefresh, ByteSumSaturatesInsteadOfWrapping) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, std::numeric_limits<qint64>::max() - 10);
  f.listProject(kDeleted, 100);
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_EQ(f.cloud().accountBytesUsed(), std::numeric_limits<qint64>::max());
}

TEST(CloudProjectsServiceRefresh, FailedListKeepsEverythingAndSaysSo) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300);
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  // Added after the good list, so the only way the service could learn of this tombstone is from
  // the refresh that fails.
  f.listProject(kDeleted, 100, std::nullopt, /*deleted=*/true);
  f.backend.script("GET", QStringLiteral("/v1/projects"), Response::errorEnvelope(500, QStringLiteral("BOOM")), 3);
  test::LogCapture log;

  const test::Awaited<bool> refreshed = test::awaitTask(f.cloud().refresh());
  ASSERT_TRUE(refreshed.succeeded());
  EXPECT_FALSE(*refreshed.value);
  ASSERT_EQ(f.cloud().remoteProjects().size(), 1);
  EXPECT_EQ(f.cloud().accountBytesUsed(), 300);
  // The tombstone is in the back end but never reached the service, so no bundle may be searched
  // for on its account.
  EXPECT_EQ(f.lookups, 0) << "no detach pass without a list";
  const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.sync"));
  // Only the start of the line is compared, which leaves whatever follows it open.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    return line.startsWith(QStringLiteral("Cloud project list refresh failed; storage meter left stale"));
  }));
}

TEST(CloudProjectsServiceRefresh, TombstoneWithoutBundleIsLookedUpOncePerService) {
  CloudProjectsServiceFixture f;
  f.listProject(kDeleted, 100, std::nullopt, /*deleted=*/true);
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  // The list names the same tombstone again, but the first search found no bundle and isn't
  // repeated by this instance.
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_EQ(f.lookups, 1);

  // A new instance (a new launch) looks once more.
  f.service.reset();
  // The count is kept by the fixture and the memory of what was looked up by the service, so a new
  // service starts without that memory and adds one to the same counter.
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_EQ(f.lookups, 2);
}

TEST(CloudProjectsServiceRefresh, ABundleThatCannotBeDetachedIsTriedAgainOnTheNextRefresh) {
  CloudProjectsServiceFixture f;
  f.listProject(kDeleted, 100, std::nullopt, /*deleted=*/true);
  const QString bundle = f.makeBundle(QStringLiteral("Open"), kDeleted);
  CloudProjectsService::writeCloudLinkage(QUuid::createUuid(), kDeleted, std::nullopt, bundle);
  // Holding the bundle's lock makes the detach fail, as if the project were open elsewhere.
  auto lock = BundleLock::acquire(bundle);
  {
    test::LogCapture log;
    ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
    // The link is still whole after the failed attempt, which is what lets the next refresh find
    // and finish the work.
    EXPECT_TRUE(CloudProjectsService::readCloudLinkage(bundle));
    const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.sync"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
      return line.startsWith(
          QStringLiteral("Could not detach the local bundle for deleted cloud project "
                         "22222222-2222-4222-8222-222222222222; will retry on the next refresh"));
    }));
  }
  // Frees the bundle; nothing else changes between the failed refresh and the one that succeeds.
  lock.reset();
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), std::nullopt);
  // One search for the attempt that failed and one for the attempt that worked. Only success marks
  // the tombstone as dealt with, so a failure must not be remembered as done.
  EXPECT_EQ(f.lookups, 2);
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  EXPECT_EQ(f.lookups, 2) << "tombstoned once detached";
}

// The pass over the tombstones unlinks only what it finds linked to the deleted project, and tells only of that: a
// bundle the library still gives for the project whose link names another project now (another bundle took its
// path) keeps its link and its base revision, and one found without a link (unlinked here earlier) is not told of.
TEST(CloudProjectsServiceRefresh, ATombstoneUnlinksAndTellsOfOnlyABundleLinkedToItsProject) {
  // Both cases hand the service a bundle that isn't linked to the deleted project: one has a link
  // to another project, the other has none.
  for (const bool linkedElsewhere : {true, false}) {
    SCOPED_TRACE(linkedElsewhere ? "linked to another project" : "linked to none");
    CloudProjectsServiceFixture f;
    f.listProject(kDeleted, 100, std::nullopt, /*deleted=*/true);
    f.listProject(kLive, 300, QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
    const QString bundle = f.makeBundle(QStringLiteral("Taken Over"), kLive);
    const QUuid head = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
    if (linkedElsewhere) CloudProjectsService::writeCloudLinkage(head, kLive, std::nullopt, bundle);
    // Both files are kept byte for byte, so even a rewrite that changed only formatting would show
    // in the comparisons below.
    const QByteArray document = f.read(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName));
    const QByteArray metadata = CloudProjectsServiceFixture::metadata(bundle);
    // Replaced before the first cloud() call, which copies the exchanges. The lookup gives the
    // bundle for kDeleted although its link says otherwise, so the service has to read the link
    // itself before it strips anything.
    f.exchanges.locateLocalBundle = [bundle](QUuid id) -> QCoro::Task<ProjectsLibrary::LocalBundleLookup> {
      ProjectsLibrary::LocalBundleLookup lookup;
      if (id == kDeleted) lookup.found = QUrl::fromLocalFile(bundle);
      co_return lookup;
    };
    QSignalSpy told(&f.cloud(), &CloudProjectsService::projectDetachedElsewhere);
    ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
    // The lookup did run and did give a bundle, so the silence below comes from the check of the
    // link and not from a search that was skipped.
    EXPECT_EQ(f.lookups, 1);
    EXPECT_EQ(told.count(), 0) << "a bundle that lost nothing was said to have been unlinked";
    EXPECT_EQ(CloudProjectsServiceFixture::metadata(bundle), metadata) << "the other project's link was stripped";
    EXPECT_EQ(f.read(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName)), document);
  }
}

TEST(CloudProjectsServiceRemoval, DeletesTheCloudCopyDropsTheRecordAndUnlinksTheNamedBundle) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300, QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
  const QString bundle = f.makeBundle(QStringLiteral("Linked"), kLive);
  CloudProjectsService::writeCloudLinkage(QUuid::createUuid(), kLive, std::nullopt, bundle);
  // A pending repair for the project would link the bundle to it again later, so removal has to
  // drop the record along with the link.
  f.journal.record(kLive, QUrl::fromLocalFile(bundle), QStringLiteral("Linked"));

  // The caller names the bundle, so the service unlinks that one straight away; the other form of
  // target makes it search by project id.
  ASSERT_TRUE(
      test::awaitTask(f.cloud().removeFromCloud(kLive, DetachTarget::fromBundleURL(QUrl::fromLocalFile(bundle))))
          .succeeded());
  EXPECT_EQ(f.requestsTo("DELETE", QStringLiteral("/v1/projects/") + f.lower(kLive)), 1);
  EXPECT_TRUE(f.journal.entries().isEmpty());
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), std::nullopt);
  EXPECT_EQ(f.lookups, 0) << "a named bundle needs no lookup";
}

TEST(CloudProjectsServiceRemoval, WithoutLocalBundleSucceedsAfterTheDeleteAndAFailedDeleteChangesNothing) {
  CloudProjectsServiceFixture f;
  f.listProject(kLive, 300);
  f.journal.record(kLive, QUrl::fromLocalFile(f.dir.path(QStringLiteral("x.vornproj"))), QStringLiteral("X"));

  // One refusal is scripted, so the first removal fails and the second reaches the fake's normal
  // delete.
  f.backend.script("DELETE", QStringLiteral("/v1/projects/{id}"),
                   Response::errorEnvelope(404, QStringLiteral("PROJECT_NOT_FOUND")));
  const test::Awaited<void> failed =
      test::awaitTask(f.cloud().removeFromCloud(kLive, DetachTarget::lookUpByProjectID()));
  // Checks finished and not succeeded: the task has to end, and to end by throwing, with the 404
  // turned into the typed notFound error.
  ASSERT_TRUE(failed.finished);
  ASSERT_TRUE(failed.errorAs<ProjectsAPIError>());
  EXPECT_EQ(failed.errorAs<ProjectsAPIError>()->kind(), ProjectsAPIError::Kind::notFound);
  // The cloud delete has to come before any local change. If the record were dropped first, a
  // refused delete would leave a project in the cloud whose repair had been forgotten.
  EXPECT_EQ(f.journal.entries().size(), 1) << "the journal is untouched by a failed delete";

  test::LogCapture log;
  ASSERT_TRUE(test::awaitTask(f.cloud().removeFromCloud(kLive, DetachTarget::lookUpByProjectID())).succeeded());
  EXPECT_TRUE(f.journal.entries().isEmpty());
  // Only the successful removal searches for a bundle; the refused one stops before that. Finding
  // none is no error, it is just logged.
  EXPECT_EQ(f.lookups, 1);
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync"))
                  .contains(QStringLiteral("Removed cloud project 11111111-1111-4111-8111-111111111111 from the "
                                           "account; this device has no local bundle for it, so no linkage was "
                                           "stripped.")));
}

TEST(CloudProjectsServiceDetachTarget, BuiltFromAnOptionalBundle) {
  const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/A.vornproj"));
  // No bundle means a search by project id and not a target with an empty address, so a caller can
  // pass its optional on as it is.
  EXPECT_TRUE(DetachTarget::fromBundleURL(std::nullopt).isLookUp());
  EXPECT_EQ(DetachTarget::fromBundleURL(std::nullopt), DetachTarget::lookUpByProjectID());
  EXPECT_EQ(DetachTarget::fromBundleURL(url), DetachTarget::bundleAt(url));
  EXPECT_NE(DetachTarget::fromBundleURL(url), DetachTarget::lookUpByProjectID());
}

TEST(CloudDeviceID, StoredValuesAreKeptRepairedOrReplaced) {
  // Anchored at both ends, so braces, capitals or anything around the identifier fail the match.
  const QRegularExpression lowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  // What is stored before the call, what should come back, and whether the settings file may
  // change.
  struct Case {
    const char* name;
    std::optional<QString> stored;
    std::optional<QString> expected;  // none: a fresh identifier
    bool writes;
  };
  const QString lower = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
  // Capitals alone are repaired, so the device keeps its identity: 6F9619FF-... comes back as
  // 6f9619ff-.... Braces are not stripped; that value is replaced by a new identifier, just like
  // text that is no identifier at all.
  const Case cases[] = {
      {"upper case", lower.toUpper(), lower, true},
      {"lower case", lower, lower, false},
      {"garbage", QStringLiteral("not-a-device"), std::nullopt, true},
      {"braces", QStringLiteral("{") + lower + QStringLiteral("}"), std::nullopt, true},
      {"nothing", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    QSettings defaults(dir.path(QStringLiteral("d.ini")), QSettings::IniFormat);
    if (c.stored) defaults.setValue(QLatin1String(CloudProjectsService::kDeviceIDKey), *c.stored);
    // Puts the stored value on disk now, so that the time and bytes read next aren't changed later
    // by this delayed write.
    defaults.sync();
    const QDateTime before = QFileInfo(defaults.fileName()).lastModified();
    const QByteArray bytesBefore = test::CloudProjectsServiceFixture::read(defaults.fileName());

    const QString id = CloudProjectsService::cloudDeviceID(defaults);
    EXPECT_TRUE(lowerUuid.match(id).hasMatch()) << id.toStdString();
    if (c.expected) {
      EXPECT_EQ(id, *c.expected);
    }
    // With a fresh identifier there is no exact value to expect, only that it isn't the rejected
    // one in lower case.
    if (!c.expected && c.stored) {
      EXPECT_NE(id, c.stored->toLower());
    }
    // What was returned must also be what is stored, or the next launch would see a different
    // device.
    EXPECT_EQ(defaults.value(QLatin1String(CloudProjectsService::kDeviceIDKey)).toString(), id);
    // Content and time together: equal bytes alone would miss a rewrite of the same value, and an
    // equal time alone could miss one within the clock's resolution.
    if (!c.writes) {
      EXPECT_EQ(test::CloudProjectsServiceFixture::read(defaults.fileName()), bytesBefore);
      EXPECT_EQ(QFileInfo(defaults.fileName()).lastModified(), before);
    }
    EXPECT_EQ(CloudProjectsService::cloudDeviceID(defaults), id) << "stable once stored";
  }
}

// With nothing stored, two calls could each find no value and each make one; the later store would
// then win and leave one caller with an identifier nobody kept. Looking and storing have to act as
// one step.
TEST(CloudDeviceID, ConcurrentFirstCallsAgreeOnOneIdentifier) {
  test::TempDir dir;
  QSettings defaults(dir.path(QStringLiteral("d.ini")), QSettings::IniFormat);
  QString first;
  QString second;
  std::thread a([&] { first = CloudProjectsService::cloudDeviceID(defaults); });
  std::thread b([&] { second = CloudProjectsService::cloudDeviceID(defaults); });
  // Both joins come before the comparison, since the strings are written by the threads.
  a.join();
  b.join();
  EXPECT_FALSE(first.isEmpty());
  EXPECT_EQ(first, second);
}

// Every way a move can fail, with the sentence the Move to Cloud dialog shows.
TEST(CloudProjectsServiceMessages, EveryErrorHasItsSentence) {
  // For causes the user can do nothing particular about, including errors of a foreign type. The
  // text of such an error, such as the permission message in the last case, must not reach the
  // dialog.
  const QString generic = QStringLiteral(
      "Moving this project to the cloud didn't finish. Your project is safe on this computer — nothing was changed "
      "locally. Try again.");
  // Shared by the states in which the upload is unfinished or waiting (syncing, offline pending,
  // retrying) and by a transport error from the API itself.
  const QString offline = QStringLiteral(
      "Moving this project to the cloud didn't finish — the upload couldn't reach the server. Your project is safe "
      "on this computer; try again when you're back online.");
  const QString quota = QStringLiteral(
      "Moving this project to the cloud didn't finish — there isn't enough room on your plan. Free space by making a "
      "cloud project local, or move to a larger plan.");
  const QString prefix = QStringLiteral("Moving this project to the cloud didn't finish. ");
  // A diverged sync and a head conflict from the API are the same situation for the user, so both
  // have to give this sentence.
  const QString diverged =
      prefix + QStringLiteral("Vorn couldn't line this project up with the cloud copy, and it isn't clear why. ") +
      QStringLiteral(
          "Nothing was changed on this computer. Open the project and choose Replace Cloud Copy to "
          "overwrite the cloud version with this one.");
  // Used for three causes: the sync's own too-large failure, a refused manifest and a refused
  // payload. It is the one that says trying again won't help, so it must not end with the usual
  // invitation to try again.
  const QString tooLarge =
      prefix + QStringLiteral("This project is past what the server accepts in one upload, so it can't finish. ") +
      QStringLiteral(
          "Nothing was changed on this computer, and trying again won't help until the project is "
          "smaller.");
  // Starts with a space because it is joined to a reason that already ends its own sentence, for
  // the server and local failures.
  const QString safe =
      QStringLiteral(" Your project is safe on this computer — nothing was changed locally. Try again.");
  using API = ProjectsAPIError;
  using Kind = ProjectsAPIError::Kind;
  // Wraps a final sync state in the error a move throws when its push stops short, so the table
  // can list states directly.
  auto push = [](SyncState state) {
    return std::make_exception_ptr(CloudProjectsServiceError::pushDidNotComplete(std::move(state)));
  };
  // For the kinds that carry no data. Head conflict, missing assets, a held lease and transport
  // have their own makers and are built in the table.
  auto api = [](Kind kind) { return std::make_exception_ptr(API::simple(kind)); };
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString sentence;
  };
  // The same cause can arrive as a sync state or as an API error, and the table has both: over
  // quota and quota exceeded, for instance, share one sentence. A missing file, a fork's name and
  // a local failure's text are worked into the sentence, while the server failure's code X is left
  // out. For the fork the expected text is made with a different id, so the id can't be part of
  // it.
  const Case cases[] = {
      {"bundle unavailable", std::make_exception_ptr(CloudProjectsServiceError::bundleUnavailable()),
       QStringLiteral("This project's files could not be found on disk.")},
      {"linkage not saved",
       std::make_exception_ptr(
           CloudProjectsServiceError::linkagePersistFailed(std::make_exception_ptr(std::runtime_error("x")))),
       QStringLiteral("This project finished uploading to the cloud, but its local record of that could not be "
                      "saved. Vorn Studio will reconnect the two the next time you sign in.")},
      {"idle", push(SyncState::idle), generic},
      {"syncing", push(SyncState::syncing), offline},
      {"offline pending", push(SyncState::offlinePending), offline},
      {"retrying", push(SyncState::retrying), offline},
      {"over quota", push(SyncState::overQuota), quota},
      {"signed out", push(SyncState::signedOut),
       QStringLiteral("Moving this project to the cloud didn't finish — Vorn couldn't reach your account. Your "
                      "project is safe on this computer; sign in and try again.")},
      {"paused", push(SyncState::pausedByUser),
       QStringLiteral("You stopped moving this project to the cloud. Nothing was changed on this computer, and you "
                      "can start the move again whenever you like.")},
      {"missing file", push(SyncState::failed(SyncFailure::missingFile(QStringLiteral("assets/a.mov")))),
       prefix +
           QStringLiteral("assets/a.mov isn't in the project bundle any more, so this project can't finish uploading. "
                          "Nothing was changed on this computer. Put the file back, or remove the clip that uses it, "
                          "then start the move again.")},
      {"forked", push(SyncState::failed(SyncFailure::conflictForked(QUuid::createUuid(), QStringLiteral("Edit 2")))),
       prefix + SyncFailure::conflictForked(QUuid(), QStringLiteral("Edit 2")).userMessage() +
           QStringLiteral(" Both versions are on this computer. Open the copy from the projects screen.")},
      {"server", push(SyncState::failed(SyncFailure::server(QStringLiteral("X")))),
       prefix + QStringLiteral("The server turned this upload down.") + safe},
      {"local", push(SyncState::failed(SyncFailure::local(QStringLiteral("Disk said no.")))),
       prefix + QStringLiteral("Disk said no.") + safe},
      {"diverged", push(SyncState::failed(SyncFailure::diverged())), diverged},
      {"too large", push(SyncState::failed(SyncFailure::tooLarge())), tooLarge},
      {"head conflict", std::make_exception_ptr(API::headConflict(std::nullopt)), diverged},
      {"assets missing", std::make_exception_ptr(API::assetsMissing({})), generic},
      {"lease held", std::make_exception_ptr(API::leaseHeld(LeaseHolder{})), generic},
      {"transport", std::make_exception_ptr(API::transport(nullptr)), offline},
      {"quota exceeded", api(Kind::quotaExceeded), quota},
      {"already exists", api(Kind::projectAlreadyExists),
       QStringLiteral("Moving this project to the cloud didn't finish — your cloud already holds a different project "
                      "with this project's id, and Vorn won't overwrite it. Nothing was changed on this computer. Open "
                      "the project and use Replace Cloud Copy if you want this version to win.")},
      {"not found", api(Kind::notFound), generic},
      {"head not found", api(Kind::headNotFound), generic},
      {"asset request invalid", api(Kind::assetRequestInvalid), generic},
      {"thumbnail invalid", api(Kind::thumbnailInvalid), generic},
      {"manifest invalid", api(Kind::manifestInvalid), tooLarge},
      {"payload too large", api(Kind::payloadTooLarge), tooLarge},
      {"foreign error", std::make_exception_ptr(std::runtime_error("project.json: permission denied")), generic},
  };
  for (const Case& c : cases) {
    // Names the case in a failure's output, which the sentences alone couldn't do, as several
    // cases share one.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CloudProjectsService::moveFailureMessage(c.error), c.sentence);
  }
}

}  // namespace
}  // namespace vorn
