/*
 * Checks how the service runs downloads of cloud projects: calls for the same project join one
 * downloader and share its outcome, and an entry with a progress value exists while it runs. The
 * fixture wraps the downloader factory to count what is made, and publishes a project with a head
 * on the fake back end. Tests that need two callers or a cancellation start the download without
 * waiting and then process events by hand until the outcomes arrive. The last test maps downloader
 * phases to fractions without running a download.
 */
#include "CloudProjectsServiceFixture.h"
#include "cloud/sync/api/HeadDocument.h"
#include "support/NetworkSettled.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using test::CloudProjectsServiceFixture;
using Phase = ProjectDownloader::Phase;
using Response = test::FakeHttpServer::Response;

struct DownloadServiceFixture : CloudProjectsServiceFixture {
  // Plain pointers that own nothing and may dangle once a download has ended. The tests use just
  // the size of the list, as the number of downloaders made.
  QList<ProjectDownloader*> made;
  DownloadServiceFixture() {
    // live copies the current factory before the assignment replaces it. Calling
    // exchanges.makeDownloader inside the lambda instead would call the lambda itself again
    // without end.
    exchanges.makeDownloader = [this, live = exchanges.makeDownloader](QUuid id) {
      std::unique_ptr<ProjectDownloader> downloader = live(id);
      // The probe reports no known capacity, so the outcome does not depend on the free space of
      // the machine running the tests.
      downloader->setCapacityProbe([](const QString&) { return std::nullopt; });
      made.append(downloader.get());
      return downloader;
    };
  }
  void publish() {
    Project project =
        ProjectsLibrary::makeNewProject(QStringLiteral("Edit"), Project::ProjectTone::vorn, ProjectResolution{});
    // makeNewProject gives the project an id of its own. It is replaced before encoding, so that
    // the head document and the server's entry name the same project.
    project.id = projectID;
    backend.addProjectWithHead(projectText(), QStringLiteral("Edit"), QJsonArray{},
                               HeadDocument::encode(ProjectDocumentIO::projectEncoder(project)));
  }
  RemoteProjectSummary summary() const {
    RemoteProjectSummary remote;
    remote.projectID = projectID;
    remote.name = QStringLiteral("Edit");
    return remote;
  }
  QString headPath() const {
    return QStringLiteral("/v1/projects/") + projectText() + QStringLiteral("/revisions/head");
  }
};

// The second call has to arrive while the first is still running, otherwise it would start a
// downloader of its own. For this reason both are started with collect, and events are processed
// only afterwards.
TEST(CloudProjectsDownload, TwoCallsShareOneDownloaderOneHeadRequestAndOneOutcome) {
  DownloadServiceFixture f;
  f.publish();
  auto first = std::make_shared<test::Awaited<QUrl>>();
  auto second = std::make_shared<test::Awaited<QUrl>>();
  test::await_detail::collect<QUrl>(f.cloud().download(f.summary()), first);
  test::await_detail::collect<QUrl>(f.cloud().download(f.summary()), second);
  EXPECT_EQ(f.made.size(), 1);
  EXPECT_EQ(f.cloud().activeDownloads().size(), 1);
  // A running download reports 0.0 before any bytes arrive, while nullopt, checked at the end,
  // means that no download exists.
  EXPECT_EQ(f.cloud().downloadProgress(f.projectID), 0.0) << "while the head is fetched";
  QDeadlineTimer deadline(10000);
  while (!(first->finished && second->finished) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(first->succeeded());
  ASSERT_TRUE(second->succeeded());
  EXPECT_EQ(*first->value, *second->value);
  EXPECT_EQ(QFileInfo(first->value->toLocalFile()).absolutePath(), QFileInfo(f.libraryRoot).absoluteFilePath())
      << "no preferred folder: the default projects folder";
  EXPECT_EQ(f.requestsTo("GET", f.headPath()), 1);
  EXPECT_TRUE(f.cloud().activeDownloads().isEmpty());
  EXPECT_EQ(f.cloud().downloadProgress(f.projectID), std::nullopt);
}

TEST(CloudProjectsDownload, JoinedCallersShareAFailureAndANewCallStartsAgain) {
  DownloadServiceFixture f;
  // The project exists but has no head revision.
  auto first = std::make_shared<test::Awaited<QUrl>>();
  auto second = std::make_shared<test::Awaited<QUrl>>();
  // Listed without a head, the project is known to the server but has nothing to download, which
  // gives noCloudCopy.
  f.listProject(f.projectID, 0);
  test::await_detail::collect<QUrl>(f.cloud().download(f.summary()), first);
  test::await_detail::collect<QUrl>(f.cloud().download(f.summary()), second);
  QDeadlineTimer deadline(10000);
  while (!(first->finished && second->finished) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(first->errorAs<ProjectDownloadFailure>());
  EXPECT_EQ(first->errorAs<ProjectDownloadFailure>()->kind, ProjectDownloadFailure::Kind::noCloudCopy);
  EXPECT_EQ(second->errorAs<ProjectDownloadFailure>(), first->errorAs<ProjectDownloadFailure>());
  EXPECT_EQ(f.made.size(), 1);

  f.publish();
  const test::Awaited<QUrl> again = test::awaitTask(f.cloud().download(f.summary()));
  EXPECT_TRUE(again.succeeded());
  // The failed download left no entry behind to join, so the new call made a second downloader.
  EXPECT_EQ(f.made.size(), 2);
}

TEST(CloudProjectsDownload, CancellingStopsTheRunningDownloadAndDoesNothingWithoutOne) {
  DownloadServiceFixture f;
  f.publish();
  // There is no download to cancel yet. The call must not leave a mark that would cancel the one
  // started below.
  f.cloud().cancelDownload(f.projectID);
  f.backend.script("GET", QStringLiteral("/v1/projects/{id}/revisions/head"), Response::stalled());
  auto outcome = std::make_shared<test::Awaited<QUrl>>();
  test::await_detail::collect<QUrl>(f.cloud().download(f.summary()), outcome);
  QDeadlineTimer deadline(10000);
  // Waits until the server holds the head request, so that the cancellation meets a download that
  // is under way.
  while (f.backend.stalledCount() == 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  f.cloud().cancelDownload(f.projectID);
  EXPECT_EQ(f.cloud().activeDownloads().size(), 1) << "entries stay until the downloader returns";
  while (!outcome->finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(outcome->errorAs<ProjectDownloadFailure>());
  EXPECT_EQ(outcome->errorAs<ProjectDownloadFailure>()->kind, ProjectDownloadFailure::Kind::cancelled);
  EXPECT_TRUE(f.cloud().activeDownloads().isEmpty());
  // The head request the download left behind runs on until answered; it ends before the server goes.
  EXPECT_EQ(f.backend.answerStalled(Response::errorEnvelope(404, QStringLiteral("NOT_FOUND"))), 1);
  EXPECT_TRUE(QTest::qWaitFor([] { return test::noRequestRunning(); }, test::kHangMilliseconds));
}

TEST(CloudProjectsDownload, WithoutTheCloudADownloadFailsWithoutReachingAServer) {
  test::TempDir dir;
  UnavailableCloudProjectsService cloud;
  RemoteProjectSummary summary;
  summary.projectID = QUuid::createUuid();
  const test::Awaited<QUrl> outcome = test::awaitTask(cloud.download(summary));
  ASSERT_TRUE(outcome.errorAs<ProjectDownloadFailure>());
  EXPECT_EQ(outcome.errorAs<ProjectDownloadFailure>()->kind, ProjectDownloadFailure::Kind::transport);
  EXPECT_TRUE(cloud.activeDownloads().isEmpty());
}

// Fractions are clamped to the range 0 to 1: 1.3 gives 1.0 and -0.2 gives 0.0. A NaN has to be
// handled separately, because it compares false with both limits and would pass through a plain
// clamp; it counts as 0.0. A failed phase has no fraction at all.
TEST(CloudProjectsDownload, ProgressFractionOfEveryPhase) {
  const ProjectDownloadFailure failure = ProjectDownloadFailure::transport(QStringLiteral("x"));
  struct Case {
    const char* name;
    Phase phase;
    std::optional<double> fraction;
  };
  const Case cases[] = {
      {"idle", Phase::idle(), 0.0},
      {"fetching head", Phase::fetchingHead(), 0.0},
      {"downloading", Phase::downloading(0.4), 0.4},
      {"above one", Phase::downloading(1.3), 1.0},
      {"below zero", Phase::downloading(-0.2), 0.0},
      {"not a number", Phase::downloading(std::numeric_limits<double>::quiet_NaN()), 0.0},
      {"materializing", Phase::materializing(), 1.0},
      {"finished", Phase::finished(QUrl::fromLocalFile(QStringLiteral("/a.vornproj"))), 1.0},
      {"failed", Phase::failed(failure), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CloudProjectsService::progressFraction(c.phase), c.fraction);
  }
}

}  // namespace
}  // namespace vorn
