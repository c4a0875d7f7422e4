/*
 * Follows a local bundle's move to the cloud through its stages: the quota check, the journal
 * record, the reservation on the server, the push by a sync engine, and the linkage written at the
 * end. The fixture builds one bundle and wraps the engine factory, so tests can watch the engine
 * while it runs and see that it is gone afterwards. Tests that step in halfway stall one request
 * on the fake back end, act, then answer it and wait for the outcome. A failure after the record
 * is written leaves that record for the reconciliation and the bundle unlinked.
 */
#include "CloudProjectsServiceFixture.h"
#include "backend/ProjectsAPIError.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/ProjectSyncEngineRegistry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using test::CloudProjectsServiceFixture;
using Response = test::FakeHttpServer::Response;

const QUuid kMoved = QUuid::fromString(QStringLiteral("dddddddd-3333-4333-8333-333333333333"));

struct MoveFixture : CloudProjectsServiceFixture {
  QString bundle;
  QList<double> progress;
  // Valid only while the move runs, since the move's engine is destroyed with it. Tests that use
  // it do so while a request is stalled.
  ProjectSyncEngine* engine = nullptr;
  // Cleared when the engine is gone: nothing of the service keeps a finished move's engine.
  QPointer<ProjectSyncEngine> engineAlive;
  // The default of 100 bytes is part of the numbers below: the declared size and the quota cases
  // count on it.
  explicit MoveFixture(qint64 assetBytes = 100) {
    bundle = makeBundle(QStringLiteral("Move"), kMoved, assetBytes);
    // live holds the previous factory, copied before the assignment, so the wrapper can call it
    // without calling itself.
    exchanges.makeSyncEngine = [this, live = exchanges.makeSyncEngine](QUuid id, QString path) {
      std::unique_ptr<ProjectSyncEngine> made = live(id, std::move(path));
      engine = made.get();
      engineAlive = made.get();
      return made;
    };
  }
  test::Awaited<void> move(int timeout = 10000) {
    // Connected before the move starts so that the first value is caught. The signal also fires
    // when the entry is removed at the end; the contains check keeps that from being noted as a
    // 0.0.
    QObject::connect(&cloud(), &CloudProjectsService::moveProgressChanged, &cloud(), [this] {
      if (cloud().moveProgress().contains(kMoved)) progress.append(cloud().moveProgress().value(kMoved));
    });
    return test::awaitTask(cloud().moveToCloud(stubOf(bundle)), timeout);
  }
  QString prepare() const { return QStringLiteral("/v1/projects/") + lower(kMoved) + QStringLiteral("/push/prepare"); }
  // Holds after success and failure alike. A move refused before an engine was made passes as
  // well, because the guarded pointer is then still null.
  void expectNothingLeft() {
    EXPECT_TRUE(cloud().moveProgress().isEmpty());
    EXPECT_TRUE(engineAlive.isNull()) << "the move's engine outlived it";
  }
};

TEST(CloudProjectsMove, PushesTheFirstRevisionAndLinksTheBundleLast) {
  MoveFixture f;
  const test::Awaited<void> moved = f.move();
  ASSERT_TRUE(moved.succeeded()) << CloudProjectsService::moveFailureMessage(moved.error).toStdString();

  // The fake keys its projects by the lower-case id.
  const QJsonObject listed = f.backend.projects().value(f.lower(kMoved));
  const QString head = listed.value(QStringLiteral("headRevisionId")).toString();
  ASSERT_FALSE(head.isEmpty());
  const std::optional<CloudLinkage> linkage = CloudProjectsService::readCloudLinkage(f.bundle);
  ASSERT_TRUE(linkage);
  EXPECT_EQ(linkage->projectID, kMoved);
  EXPECT_EQ(linkage->baseRevisionID, QUuid::fromString(head));
  EXPECT_EQ(f.baseRevision(f.bundle), QUuid::fromString(head));
  // The record is there to repair a move that stopped halfway, so it goes once the bundle is
  // linked.
  EXPECT_TRUE(f.journal.entries().isEmpty());
  f.expectNothingLeft();
  ASSERT_FALSE(f.progress.isEmpty());
  EXPECT_EQ(f.progress.first(), 0.0);
  for (double fraction : f.progress) {
    EXPECT_GE(fraction, 0.0);
    EXPECT_LE(fraction, 1.0);
  }
  // The reservation declared the files' bytes.
  for (const auto& request : f.backend.requests()) {
    if (request.method == "POST" && request.path == QStringLiteral("/v1/projects")) {
      EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("declaredBytes")).toInteger(), 100);
    }
  }
}

// The check compares the used bytes plus the bundle's 100 with the limit and comes before any
// request or journal record. A refusal therefore leaves nothing to repair.
TEST(CloudProjectsMove, QuotaPreCheck) {
  struct Case {
    const char* name;
    std::optional<qint64> limit;
    qint64 used;
    bool passes;
  };
  // With 1000 bytes used, the sum is 1100: it fits a limit of 1100 and fails at 1099. A limit of 0
  // is a real limit and not a sign for unlimited; that is nullopt. In the last row the sum lies 50
  // past the largest 64-bit value, and a wrapped, negative sum would wrongly pass.
  const Case cases[] = {
      {"no known limit", std::nullopt, std::numeric_limits<qint64>::max(), true},
      {"limit 0", 0, 0, false},
      {"used plus size equal to the limit", 1100, 1000, true},
      {"one byte short", 1099, 1000, false},
      {"sum past 64 bits", std::numeric_limits<qint64>::max() - 1, std::numeric_limits<qint64>::max() - 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveFixture f;
    if (c.used > 0) {
      // The used bytes belong to another project with a head. The service learns of them through
      // the refresh, so the refresh has to come before the move.
      f.listProject(QUuid::createUuid(), c.used, QStringLiteral("cccccccc-0000-4000-8000-000000000001"));
      ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
    }
    f.cloud().setStorageLimitBytes(c.limit);
    // Counted after the refresh, whose own request would otherwise spoil the comparison.
    const int before = f.projectRequests();
    const test::Awaited<void> moved = f.move();
    ASSERT_TRUE(moved.finished);
    if (c.passes) {
      EXPECT_TRUE(moved.succeeded());
    } else {
      ASSERT_TRUE(moved.errorAs<ProjectsAPIError>());
      EXPECT_EQ(moved.errorAs<ProjectsAPIError>()->kind(), ProjectsAPIError::Kind::quotaExceeded);
      EXPECT_EQ(f.projectRequests(), before) << "no request before the check";
      EXPECT_TRUE(f.journal.entries().isEmpty());
    }
    f.expectNothingLeft();
  }
}

// The bytes an earlier, unfinished attempt of this move reserved are replaced by the upload, not added to: the
// account holds 1000 bytes of which 900 are this project's reservation, and the project's 100 bytes fit a limit of
// 200.
TEST(CloudProjectsMove, TheProjectsOwnReservationDoesNotCountAgainstTheQuota) {
  MoveFixture f;
  f.listProject(kMoved, 900);
  f.listProject(QUuid::createUuid(), 100, QStringLiteral("cccccccc-0000-4000-8000-000000000001"));
  ASSERT_TRUE(test::awaitTask(f.cloud().refresh()).succeeded());
  ASSERT_EQ(f.cloud().accountBytesUsed(), 1000);
  // The limit is exact: the other project's 100 plus this upload's 100 make 200. With the old
  // reservation counted as well, the sum would be 1000 + 100 = 1100 and the move would be refused.
  f.cloud().setStorageLimitBytes(200);
  const test::Awaited<void> moved = f.move();
  EXPECT_TRUE(moved.succeeded()) << CloudProjectsService::moveFailureMessage(moved.error).toStdString();
  f.expectNothingLeft();
}

TEST(CloudProjectsMove, AnEmptyReservationIsReusedAndOneWithAHeadIsNotTouched) {
  {
    MoveFixture f;
    // A project with this id but no head is what an interrupted move leaves behind, so a new
    // attempt continues with it instead of failing because the id is taken.
    f.listProject(kMoved, 0);
    const test::Awaited<void> moved = f.move();
    EXPECT_TRUE(moved.succeeded()) << CloudProjectsService::moveFailureMessage(moved.error).toStdString();
    EXPECT_TRUE(CloudProjectsService::readCloudLinkage(f.bundle));
  }
  {
    MoveFixture f;
    const QString head = QStringLiteral("cccccccc-0000-4000-8000-000000000001");
    // With a head, the id already holds a committed revision. Pushing a first revision over it
    // could replace that content, so the move stops before the push is prepared and leaves bundle
    // and server as they were.
    f.listProject(kMoved, 0, head);
    const QByteArray metadata = f.metadata(f.bundle);
    const test::Awaited<void> moved = f.move();
    ASSERT_TRUE(moved.errorAs<ProjectsAPIError>());
    EXPECT_EQ(moved.errorAs<ProjectsAPIError>()->kind(), ProjectsAPIError::Kind::projectAlreadyExists);
    EXPECT_EQ(f.metadata(f.bundle), metadata);
    EXPECT_EQ(f.backend.projects().value(f.lower(kMoved)).value(QStringLiteral("headRevisionId")).toString(), head);
    EXPECT_EQ(f.requestsTo("POST", f.prepare()), 0);
    EXPECT_EQ(f.journal.entries().size(), 1) << "the record stays for the reconciliation";
    f.expectNothingLeft();
  }
}

// A push that fails gives one error kind, pushDidNotComplete, and the engine's final state inside
// it tells the cases apart. The server may hold a reservation by then, so the record stays.
TEST(CloudProjectsMove, AnEngineThatDoesNotEndIdleWithAPushFailsWithItsState) {
  struct Case {
    const char* name;
    // Empty means that the fake answers the request in its ordinary way.
    std::optional<Response> prepare;
    SyncState::Kind state;
    bool removeAsset = false;
  };
  // Just the quota code ends in overQuota. The other refusals and a missing file end in failed,
  // although the last one has no server error behind it.
  const Case cases[] = {
      {"quota", Response::errorEnvelope(403, QStringLiteral("PROJECT_QUOTA_EXCEEDED")), SyncState::Kind::overQuota},
      {"payload too large", Response::errorEnvelope(413, QStringLiteral("PAYLOAD_TOO_LARGE")), SyncState::Kind::failed},
      {"server refusal", Response::errorEnvelope(400, QStringLiteral("PROJECT_ASSET_REQUEST_INVALID")),
       SyncState::Kind::failed},
      {"missing file", std::nullopt, SyncState::Kind::failed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveFixture f;
    if (c.prepare) f.backend.script("POST", QStringLiteral("/v1/projects/{id}/push/prepare"), *c.prepare);
    // The file is deleted after the fixture has built the bundle, so the project still refers to
    // it when the push looks for it.
    if (c.removeAsset) QFile::remove(QDir(f.bundle).filePath(QStringLiteral("assets/clip.mov")));
    const test::Awaited<void> moved = f.move();
    const auto error = moved.errorAs<CloudProjectsServiceError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CloudProjectsServiceError::Kind::pushDidNotComplete);
    ASSERT_TRUE(error->state());
    EXPECT_EQ(error->state()->kind(), c.state);
    EXPECT_EQ(CloudProjectsService::readCloudLinkage(f.bundle), std::nullopt);
    EXPECT_EQ(f.baseRevision(f.bundle), std::nullopt);
    EXPECT_EQ(f.journal.entries().size(), 1);
    f.expectNothingLeft();
  }
}

// Ending idle is not enough for success: the engine must also have pushed. Otherwise a bundle
// could be linked to a project that has no revision.
TEST(CloudProjectsMove, AnEngineThatEndsIdleWithoutPushingFailsIdle) {
  MoveFixture f;
  f.exchanges.makeSyncEngine = [](QUuid id, QString path) {
    auto engine = std::make_unique<ProjectSyncEngine>(id, std::move(path), ProjectSyncEngine::Exchanges{}, true,
                                                      ProjectSyncEngine::Environment{});
    // Shut down before the move receives it, the engine has no chance to push and stays idle.
    engine->shutDown();
    return engine;
  };
  const auto error = f.move().errorAs<CloudProjectsServiceError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->state(), SyncState::idle);
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(f.bundle), std::nullopt);
}

TEST(CloudProjectsMove, ProgressWaitsForTheTotalAndNeverPassesOne) {
  MoveFixture f;
  f.backend.script("POST", QStringLiteral("/v1/projects/{id}/push/prepare"), Response::stalled());
  auto outcome = std::make_shared<test::Awaited<void>>();
  // Connected by hand because the fixture's move() waits for the end, while this test has to act
  // in the middle.
  QObject::connect(&f.cloud(), &CloudProjectsService::moveProgressChanged, &f.cloud(), [&] {
    if (f.cloud().moveProgress().contains(kMoved)) f.progress.append(f.cloud().moveProgress().value(kMoved));
  });
  test::await_detail::collect<void>(f.cloud().moveToCloud(f.stubOf(f.bundle)), outcome);
  QDeadlineTimer deadline(5000);
  while (f.backend.stalledCount() == 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(f.backend.stalledCount(), 1);
  ASSERT_TRUE(f.engine);
  while (f.sleeps.size() < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The fixture notes each pause of the progress loop in sleeps, so three entries mean that the
  // loop has run for a while. The default of -1 tells a missing entry from a real 0.0.
  EXPECT_EQ(f.cloud().moveProgress().value(kMoved, -1), 0.0) << "no total yet";
  EXPECT_EQ(f.sleeps.first(), CloudProjectsService::kMoveProgressInterval);

  // 60 bytes done and 70 in flight make 130 of 100, a fraction of 1.3, which has to be shown as
  // 1.0.
  f.engine->setUploadProgress(60, 70, 100);
  const qsizetype ticks = f.sleeps.size();
  // Waits for two more pauses and not one, so that at least one full round of the loop has read
  // the new numbers.
  while (f.sleeps.size() < ticks + 2 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(f.cloud().moveProgress().value(kMoved, -1), 1.0) << "in-flight bytes overshooting the total";

  // The script is removed before the held request is answered, so that a further prepare request
  // would not be held too.
  f.backend.unscript("POST", QStringLiteral("/v1/projects/{id}/push/prepare"));
  f.backend.answerStalled(Response::errorEnvelope(403, QStringLiteral("PROJECT_QUOTA_EXCEEDED")));
  while (!outcome->finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(outcome->finished);
  EXPECT_TRUE(outcome->errorAs<CloudProjectsServiceError>());
  f.expectNothingLeft();
  for (double fraction : f.progress) EXPECT_LE(fraction, 1.0);
}

// The move's engine is in the registry while it uploads, so signing out (which shuts every registered engine down)
// ends the move as well: it fails without linking the bundle, and the engine leaves the registry.
TEST(CloudProjectsMove, ShuttingAllEnginesDownEndsAMoveUnlinked) {
  MoveFixture f;
  // The registry is shared by the whole process, so the entry counts below rely on no other engine
  // being registered at this point.
  ProjectSyncEngineRegistry& registry = ProjectSyncEngineRegistry::shared();
  f.backend.script("POST", QStringLiteral("/v1/projects/{id}/push/prepare"), Response::stalled());
  auto outcome = std::make_shared<test::Awaited<void>>();
  test::await_detail::collect<void>(f.cloud().moveToCloud(f.stubOf(f.bundle)), outcome);
  QDeadlineTimer deadline(5000);
  while (f.backend.stalledCount() == 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(f.backend.stalledCount(), 1);
  ASSERT_TRUE(f.engine);
  const QList<ProjectSyncEngineRegistry::Entry> syncing = registry.syncingEntries();
  ASSERT_EQ(syncing.size(), 1);
  EXPECT_EQ(syncing.first().id, kMoved);
  EXPECT_EQ(syncing.first().engine.data(), f.engine);
  EXPECT_EQ(syncing.first().name(), QStringLiteral("Move"));

  registry.shutDownAll();
  // The engine can still be asked here because the move has not returned yet. Shutting down
  // removes the registry's entry at once, without waiting for the held request.
  EXPECT_TRUE(f.engine->isShutDown());
  EXPECT_EQ(registry.entryCount(), 0);
  f.backend.unscript("POST", QStringLiteral("/v1/projects/{id}/push/prepare"));
  // The late answer lets the move come to its end. Since the engine is already shut down, the
  // outcome is an uncompleted push.
  f.backend.answerStalled(Response::errorEnvelope(503, QStringLiteral("UNAVAILABLE")));
  while (!outcome->finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(outcome->finished);
  const auto error = outcome->errorAs<CloudProjectsServiceError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), CloudProjectsServiceError::Kind::pushDidNotComplete);
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(f.bundle), std::nullopt);
  f.expectNothingLeft();
}

TEST(CloudProjectsMove, ARecordWhoseProjectIsBeingMovedIsDeferredAndKept) {
  MoveFixture f;
  // Holds the very first step on the server, the creation of the project. The record is already in
  // the journal by then, so a kill at this point would leave a trace to repair from.
  f.backend.script("POST", QStringLiteral("/v1/projects"), Response::stalled());
  auto outcome = std::make_shared<test::Awaited<void>>();
  test::await_detail::collect<void>(f.cloud().moveToCloud(f.stubOf(f.bundle)), outcome);
  QDeadlineTimer deadline(5000);
  while (f.backend.stalledCount() == 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(f.journal.entries().size(), 1);
  const QByteArray metadata = f.metadata(f.bundle);

  const test::Awaited<CloudLinkageReconciliation> pass = test::awaitTask(f.cloud().reconcileCloudLinkages());
  ASSERT_TRUE(pass.succeeded());
  // Settling the record now would work on the same project and bundle as the running move, so the
  // pass puts it off and leaves both the record and the metadata alone.
  EXPECT_EQ(pass.value->deferred, QList<QUuid>{kMoved});
  EXPECT_EQ(f.journal.entries().size(), 1);
  EXPECT_EQ(f.metadata(f.bundle), metadata);

  f.backend.answerStalled(Response::errorEnvelope(500, QStringLiteral("BOOM")));
  while (!outcome->finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(outcome->error);
  f.expectNothingLeft();
}

// The stub has an id but no bundle. The spy stays at zero, which shows that no progress entry was
// added and then taken away again.
TEST(CloudProjectsMove, WithoutABundleFailsAtOnceWithoutAProgressEntry) {
  CloudProjectsServiceFixture f;
  ProjectStub stub;
  stub.id = kMoved;
  QSignalSpy progress(&f.cloud(), &CloudProjectsService::moveProgressChanged);
  const auto error = test::awaitTask(f.cloud().moveToCloud(stub)).errorAs<CloudProjectsServiceError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), CloudProjectsServiceError::Kind::bundleUnavailable);
  EXPECT_EQ(progress.count(), 0);
}

TEST(CloudProjectsMove, UploadSizeCountsTheFilesOfUsedAssetsOnly) {
  test::TempDir dir;
  Project project =
      ProjectsLibrary::makeNewProject(QStringLiteral("Size"), Project::ProjectTone::vorn, ProjectResolution{});
  // Adds an asset and, if used is set, a canvas card that refers to it. The card is what makes an
  // asset count as used.
  auto addAsset = [&](std::optional<QString> file, std::optional<QString> thumbnail, bool used) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.createdAt = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    // An https address is kept as a remote URL; any other text is taken as a path on disk.
    if (file) asset.url = file->startsWith(QStringLiteral("https:")) ? QUrl(*file) : QUrl::fromLocalFile(*file);
    if (thumbnail) asset.thumbnailURL = QUrl::fromLocalFile(*thumbnail);
    project.assets.append(asset);
    if (used) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = asset.id;
      project.canvas.cards.append(card);
    }
  };
  addAsset(dir.write(QStringLiteral("a.mov"), QByteArray(1000, 'a')),
           dir.write(QStringLiteral("a.jpg"), QByteArray(10, 't')), true);
  addAsset(dir.write(QStringLiteral("unused.mov"), QByteArray(5000, 'u')), std::nullopt, false);
  // A missing file, a remote one and an asset without any URL each add 0 bytes and do not make the
  // calculation fail.
  addAsset(dir.path(QStringLiteral("missing.mov")), std::nullopt, true);
  addAsset(QStringLiteral("https://example.invalid/remote.mov"), std::nullopt, true);
  addAsset(std::nullopt, std::nullopt, true);
  // The used movie's 1000 bytes and its thumbnail's 10 make 1010. The 5000 bytes of the unused
  // asset are left out.
  EXPECT_EQ(CloudProjectsService::uploadSizeBytes(project), 1010);
}

}  // namespace
}  // namespace vorn
