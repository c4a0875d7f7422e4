// A move to the cloud whose process is killed mid-way, and the reconciliation that settles it on the next sign-in.
#include "CloudProjectsServiceFixture.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::CloudProjectsServiceFixture;
using Response = test::FakeHttpServer::Response;

// The variable both switches the child test on and carries its settings as JSON, so parent and
// child must use the same name.
constexpr char kChildVariable[] = "VORN_TEST_INTERRUPTED_MOVE";
const QUuid kInterrupted = QUuid::fromString(QStringLiteral("eeeeeeee-4444-4444-8444-444444444444"));

// The child: moves the bundle it is told about with a session of its own over the parent's fake back end, and
// waits until it is killed. Skipped in every ordinary run.
TEST(CloudProjectsInterruptedMoveChild, MovesUntilKilled) {
  const QByteArray brief = qgetenv(kChildVariable);
  if (brief.isEmpty()) GTEST_SKIP() << "runs only as the interrupted move's child process";
  const QJsonObject told = QJsonDocument::fromJson(brief).object();
  // A key absent from the brief gives an empty string and no error, so the keys read here must
  // match those written by moveUntilStalledThenKill.
  const auto text = [&](const char* key) { return told.value(QLatin1String(key)).toString(); };
  const APIEnvironment env = APIEnvironment::fixed(QUrl(text("url")));
  AuthSessionCoordinator session(
      env, std::make_shared<EphemeralSessionTokenStore>(),
      AuthSessionCoordinator::liveRefreshExchange(env, URLSessionTransport::shared()),
      []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, URLSessionTransport::shared());
  // The tokens must be in place before the move starts, since the service takes its client from
  // this session.
  session.storeTokens(text("access"), text("refresh"));
  ProjectsLibrary library(std::make_shared<QSettings>(text("settings"), QSettings::IniFormat), text("library"),
                          text("scratch"));
  // The service's callbacks refer to library and session by reference. Both are declared before it
  // and are therefore destroyed after it.
  CloudProjectsService service(CloudProjectsService::Exchanges::live(
                                   library, [&] { return session.authorizedClient(); },
                                   []() -> QCoro::Task<QString> { co_return QStringLiteral("Child computer"); }),
                               CloudLinkageRepairJournal(text("journal")));
  const std::optional<ProjectStub> stub = ProjectsLibrary::makeStub(QUrl::fromLocalFile(text("bundle")));
  ASSERT_TRUE(stub);
  // The limit of 60 seconds is longer than the 15 seconds the parent waits for the request to
  // stall, so the parent gives up or kills the child first. Reaching the line below means the move
  // ended on its own.
  test::awaitTask(service.moveToCloud(*stub), 60000);
  FAIL() << "the move was meant to be killed";
}

// Runs a move in a second process, because a kill inside the test's own process would take the
// test with it. What the child leaves behind is the bundle, the journal file and whatever the fake
// server accepted; the parent then reconciles from these.
struct InterruptedMoveFixture : CloudProjectsServiceFixture {
  QString bundle = makeBundle(QStringLiteral("Interrupted"), kInterrupted, 64);

  // Starts the child, waits until the fake holds the request the move is stuck in, then kills it.
  void moveUntilStalledThenKill() {
    const auto [access, refresh] = backend.issueTokenPair();
    // The child gets a settings file of its own but works on the parent's library, journal and
    // bundle. The shared journal path is what lets the parent find the record after the kill.
    const QJsonObject brief{{QStringLiteral("url"), backend.url().toString()},
                            {QStringLiteral("access"), access},
                            {QStringLiteral("refresh"), refresh},
                            {QStringLiteral("settings"), dir.path(QStringLiteral("child.ini"))},
                            {QStringLiteral("library"), libraryRoot},
                            {QStringLiteral("scratch"), dir.path(QStringLiteral("Scratch"))},
                            {QStringLiteral("journal"), journal.filePath()},
                            {QStringLiteral("bundle"), bundle}};
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable),
                       QString::fromUtf8(QJsonDocument(brief).toJson(QJsonDocument::Compact)));
    child.setProcessEnvironment(environment);
    // Starts this same test program again, with a filter that selects just the child's test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CloudProjectsInterruptedMoveChild.MovesUntilKilled")});
    // The ASSERT macros return from the function they stand in, so a failure here ends this helper
    // and not the test that called it.
    ASSERT_TRUE(child.waitForStarted(test::kHangMilliseconds));
    const QDeadlineTimer deadline(15000);
    // Events are processed while waiting because the fake back end the child talks to lives in
    // this process. The loop also ends if the child exits early, and the check below then prints
    // the end of its error output.
    while (backend.stalledCount() == 0 && child.state() == QProcess::Running && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(backend.stalledCount(), 1) << child.readAllStandardError().right(2000).toStdString();
    // A killed process runs no destructors and no error handling, so the move cannot tidy up after
    // itself. The CrashExit check confirms that the child did not simply finish.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(test::kHangMilliseconds));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(journal.entries().size(), 1) << "the killed move left its record";
    // Linking the bundle is the last step of a move, so at either point of interruption the bundle
    // is still unlinked.
    EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), std::nullopt);
  }
  CloudLinkageReconciliation reconcile() {
    test::Awaited<CloudLinkageReconciliation> pass = test::awaitTask(cloud().reconcileCloudLinkages());
    EXPECT_TRUE(pass.succeeded());
    return pass.value.value_or(CloudLinkageReconciliation{});
  }
};

TEST(CloudProjectsInterruptedMove, KilledAfterTheReservationIsReclaimed) {
  InterruptedMoveFixture f;
  // Preparing the push comes after the project is created on the server. Holding this request
  // stops the move with a reservation but no revision.
  f.backend.script("POST", QStringLiteral("/v1/projects/{id}/push/prepare"), Response::stalled());
  f.moveUntilStalledThenKill();
  ASSERT_TRUE(f.backend.projects().contains(f.lower(kInterrupted))) << "the reservation was made";

  const CloudLinkageReconciliation result = f.reconcile();
  // The project is listed without a head, so it is deleted on the server and its record removed,
  // and the bundle stays a purely local one.
  EXPECT_EQ(result.reclaimed, QList<QUuid>{kInterrupted});
  EXPECT_EQ(f.requestsTo("DELETE", QStringLiteral("/v1/projects/") + f.lower(kInterrupted)), 1);
  EXPECT_TRUE(f.journal.entries().isEmpty());
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(f.bundle), std::nullopt);
  EXPECT_EQ(f.baseRevision(f.bundle), std::nullopt);
}

TEST(CloudProjectsInterruptedMove, KilledAfterTheRevisionLandedIsAdopted) {
  InterruptedMoveFixture f;
  // The server commits the revision and then withholds its answer, so the child is killed without
  // having learned the new head.
  f.backend.answerCommittedFinalizesWith(Response::stalled());
  f.moveUntilStalledThenKill();
  // Read before the reconciliation, so the linkage is compared with the head the child's push
  // created.
  const QString head =
      f.backend.projects().value(f.lower(kInterrupted)).value(QStringLiteral("headRevisionId")).toString();
  ASSERT_FALSE(head.isEmpty()) << "the revision was committed";

  const CloudLinkageReconciliation result = f.reconcile();
  EXPECT_EQ(result.adopted, QList<QUuid>{kInterrupted});
  EXPECT_TRUE(f.journal.entries().isEmpty());
  const std::optional<CloudLinkage> linkage = CloudProjectsService::readCloudLinkage(f.bundle);
  ASSERT_TRUE(linkage);
  EXPECT_EQ(linkage->projectID, kInterrupted);
  EXPECT_EQ(linkage->baseRevisionID, QUuid::fromString(head));
  EXPECT_EQ(f.baseRevision(f.bundle), QUuid::fromString(head));
  // Deleting here would destroy a committed revision, so adoption must not send a delete.
  EXPECT_EQ(f.requestsTo("DELETE", QStringLiteral("/v1/projects/") + f.lower(kInterrupted)), 0);
}

}  // namespace
}  // namespace vorn
