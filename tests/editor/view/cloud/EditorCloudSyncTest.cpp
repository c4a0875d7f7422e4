#include "EditorStateFixture.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "editor/view/cloud/EditorCloudActions.h"
#include "editor/view/cloud/EditorCloudSyncPresentationSource.h"
#include "support/AwaitTask.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// The lines the capture holds that contain `text`.
QStringList linesWith(const test::LogCapture& log, const QString& text) { return log.messages().filter(text); }

QUuid cloudViewID(int n) { return test::uuid(n, {.first = 0xc1000000}); }

CloudProjectDTO listedProject(const QUuid& id, qint64 bytes, bool uploaded, const QDateTime& updatedAt) {
  CloudProjectDTO dto;
  dto.id = id;
  dto.name = QStringLiteral("Listed");
  dto.bytesUsed = bytes;
  if (uploaded) dto.headRevisionId = cloudViewID(99);
  dto.updatedAt = updatedAt;
  return dto;
}

// An editor state on a manual clock, a cloud projects service whose list, deletion and lookups the test scripts, and
// the application's side recorded.
class EditorCloudSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stub.id = cloudViewID(1);
    stub.name = QStringLiteral("Harbour");
    EditorState::Environment environment;
    environment.scheduler = scheduler;
    environment.wallClock = [this] { return scheduler->seconds(); };
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{defaults}, environment);

    CloudProjectsService::Exchanges exchanges = CloudProjectsService::Exchanges::unavailable();
    exchanges.list = [this]() -> QCoro::Task<QList<CloudProjectDTO>> {
      ++listings;
      co_return listed;
    };
    exchanges.deleteProject = [this](QUuid id) -> QCoro::Task<void> {
      deleted.append(id);
      if (deleteFails) throw std::runtime_error("The network connection was lost.");
      co_return;
    };
    exchanges.locateLocalBundle = [this](QUuid) -> QCoro::Task<ProjectsLibrary::LocalBundleLookup> {
      ++lookups;
      co_return ProjectsLibrary::LocalBundleLookup{};
    };
    service = std::make_unique<CloudProjectsService>(exchanges, CloudLinkageRepairJournal());

    services.isSignedIn = [this] { return signedIn; };
    services.cloudProjects = [this] { return service.get(); };
    services.requestDeleteFromCloud = [this](EditorCloudDeleteRequest request) { deleteRequests.append(request); };
    services.requestReplaceCloudCopy = [this](const ProjectStub& project, std::function<void()> onConfirmed) {
      replaceRequests.append(project.id);
      replaceConfirm = std::move(onConfirmed);
    };
    services.requestMoveToCloud = [this](const ProjectStub& project, std::function<void(MoveToCloudOutcome)>) {
      moveRequests.append(project.id);
    };
    services.signIn = [this] { ++signIns; };
    services.showProjectList = [this] { ++projectLists; };
    services.openCloudStoragePanel = [this] { ++storagePanels; };
  }

  void listAndRefresh(QList<CloudProjectDTO> projects) {
    listed = std::move(projects);
    test::awaitTask(service->refresh());
  }
  CloudSyncPresentation build(ProjectSyncEngine* engine = nullptr) {
    return EditorCloudSyncPresentationSource::build(editor.get(), engine, stub, service.get(), services);
  }
  // Runs what a confirmation's task posted. Each check after it follows the outcome it depends on (the failure
  // logged, the removal made), so the task has already taken the branch the check is about.
  void settle() { QCoreApplication::processEvents(); }

  test::TempDir dir;
  std::shared_ptr<QSettings> defaults =
      std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  ProjectStub stub;
  std::unique_ptr<EditorState> editor;
  std::unique_ptr<CloudProjectsService> service;
  EditorCloudServices services;
  QList<CloudProjectDTO> listed;
  bool deleteFails = false;
  bool signedIn = true;
  int listings = 0;
  int lookups = 0;
  int signIns = 0;
  int projectLists = 0;
  int storagePanels = 0;
  QList<QUuid> deleted;
  QList<EditorCloudDeleteRequest> deleteRequests;
  QList<QUuid> replaceRequests;
  std::function<void()> replaceConfirm;
  QList<QUuid> moveRequests;
};

TEST_F(EditorCloudSyncTest, PresentationTakesTheEngineTheListAndTheLinkage) {
  const QDateTime pushed(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
  const QDateTime updated(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
  stub.cloudLinkage = CloudLinkage{stub.id, cloudViewID(7), pushed};
  service->setStorageLimitBytes(10'000'000);

  // Not listed yet: no project bytes, the last sync from the linkage.
  CloudSyncPresentation p = build();
  EXPECT_FALSE(p.state);
  EXPECT_FALSE(p.uploadFraction);
  EXPECT_EQ(p.uploadedBytes, 0);
  EXPECT_EQ(p.projectBytesUsed, std::nullopt);
  EXPECT_EQ(p.lastSyncedAt, pushed);
  EXPECT_EQ(p.storageLimitBytes, 10'000'000);
  EXPECT_FALSE(p.readOnlyHolder);
  // The linkage's date is the content's, not a sync from this computer.
  EXPECT_EQ(p.lastPushedFromHereAt, std::nullopt);

  // Listed twice: the first entry counts.
  listAndRefresh({listedProject(stub.id, 4000, true, updated), listedProject(stub.id, 9000, true, pushed),
                  listedProject(cloudViewID(2), 1000, true, pushed)});
  ProjectSyncEngine engine;
  engine.setState(SyncState::syncing);
  engine.setUploadProgress(500, 250, 1000);
  p = build(&engine);
  EXPECT_EQ(p.state, SyncState::syncing);
  EXPECT_DOUBLE_EQ(p.uploadFraction.value_or(-1), 0.75);
  EXPECT_EQ(p.uploadedBytes, 500);
  EXPECT_EQ(p.totalUploadBytes, 1000);
  EXPECT_EQ(p.pendingUploadBytes, 1000);
  EXPECT_EQ(p.projectBytesUsed, 4000);
  EXPECT_EQ(p.lastSyncedAt, updated);
  EXPECT_EQ(p.accountBytesUsed, 14000);
  EXPECT_EQ(p.lastPushedFromHereAt, std::nullopt) << "an engine that never pushed, on a bundle without a record";
  const QDateTime fromHere(QDate(2026, 5, 3), QTime(9, 30), Qt::UTC);
  engine.noteEarlierPushFromHere(fromHere);
  EXPECT_EQ(build(&engine).lastPushedFromHereAt, fromHere);

  // Nothing to upload yet counts as no fraction, even with bytes sent.
  engine.setUploadProgress(10, 0, 0);
  EXPECT_EQ(build(&engine).uploadFraction, std::nullopt);

  // Read-only names the other computer.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Edit Bay")));
  ASSERT_TRUE(build().readOnlyHolder);
  EXPECT_EQ(build().readOnlyHolder->deviceName, QStringLiteral("Edit Bay"));
}

TEST_F(EditorCloudSyncTest, AnUnlinkedEditorShowsNoStateAndIsOfferedOnlyWhileSignedIn) {
  // The source counts the editor's engine only while the project is linked; an editor that is not linked has none.
  EditorCloudSyncPresentationSource source(
      *editor, [this] { return stub; }, services);
  const CloudSyncPresentation p = source.presentation();
  EXPECT_FALSE(p.state);
  EXPECT_FALSE(p.uploadFraction);
  EXPECT_EQ(p.totalUploadBytes, 0);
  EXPECT_FALSE(p.hasPendingChanges);
  // Offered while someone is signed in, hidden otherwise.
  EXPECT_TRUE(source.isOffered());
  signedIn = false;
  EXPECT_FALSE(source.isOffered());
}

TEST_F(EditorCloudSyncTest, DeleteAsksWithTheRightSubjectAndBytes) {
  struct Case {
    const char* name;
    QList<CloudProjectDTO> list;
    std::optional<QUrl> url;
    EditorCloudDeleteRequest::Subject subject;
    std::optional<std::int64_t> bytes;
    bool local;
  };
  const QDateTime at(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
  const QList<Case> cases = {
      {"not listed",
       {},
       QUrl::fromLocalFile(dir.path(QStringLiteral("Harbour.vornproj"))),
       EditorCloudDeleteRequest::Subject::cloudCopy,
       std::nullopt,
       true},
      {"reserved, never uploaded",
       {listedProject(cloudViewID(1), 300, false, at)},
       std::nullopt,
       EditorCloudDeleteRequest::Subject::strandedReservation,
       300,
       false},
      {"uploaded",
       {listedProject(cloudViewID(1), 5000, true, at)},
       std::nullopt,
       EditorCloudDeleteRequest::Subject::cloudCopy,
       5000,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deleteRequests.clear();
    listAndRefresh(c.list);
    stub.url = c.url;
    build().onDeleteFromCloud();
    ASSERT_EQ(deleteRequests.size(), 1);
    EXPECT_EQ(deleteRequests[0].projectName, QStringLiteral("Harbour"));
    EXPECT_EQ(deleteRequests[0].subject, c.subject);
    EXPECT_EQ(deleteRequests[0].bytesUsed, c.bytes);
    EXPECT_EQ(deleteRequests[0].hasLocalCopy, c.local);
    EXPECT_TRUE(deleted.isEmpty());  // nothing happens before the confirmation
  }
}

TEST_F(EditorCloudSyncTest, ConfirmedRemovalDeletesAndRefreshesAndAFailureIsLoggedAndRelinked) {
  build().onDeleteFromCloud();
  ASSERT_EQ(deleteRequests.size(), 1);
  const int listingsBefore = listings;
  deleteRequests[0].onConfirmed();
  ASSERT_TRUE(QTest::qWaitFor([this, listingsBefore] { return listings > listingsBefore; }, test::kHangMilliseconds));
  EXPECT_EQ(deleted, QList<QUuid>{stub.id});
  EXPECT_EQ(lookups, 1);  // without a bundle the local copy is looked up by id

  test::LogCapture log;
  deleteFails = true;
  const int listingsThen = listings;
  build().onDeleteFromCloud();
  deleteRequests.last().onConfirmed();
  ASSERT_TRUE(
      QTest::qWaitFor([&log] { return !linesWith(log, QStringLiteral("Cloud detach failed")).isEmpty(); }, 2000));
  const QStringList lines = linesWith(log, QStringLiteral("Cloud detach failed"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("Cloud detach failed for Harbour"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("network connection was lost"))) << lines[0].toStdString();
  settle();
  EXPECT_EQ(listings, listingsThen);  // a failed removal does not refresh
}

TEST_F(EditorCloudSyncTest, ReplacingWhileSignedOutRemovesNothingAndAsksForSignIn) {
  build().onReplaceCloudCopy();
  ASSERT_EQ(replaceRequests, QList<QUuid>{stub.id});
  ASSERT_TRUE(replaceConfirm);
  signedIn = false;  // between the confirmation and the removal
  test::LogCapture log;
  replaceConfirm();
  settle();
  EXPECT_TRUE(deleted.isEmpty());
  EXPECT_TRUE(moveRequests.isEmpty());
  EXPECT_EQ(signIns, 1);
  EXPECT_EQ(linesWith(log, QStringLiteral("Cloud copy not replaced for Harbour")).size(), 1);

  // Signed in, the cloud copy goes and the move of this computer's version is asked for.
  signedIn = true;
  replaceConfirm();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !moveRequests.isEmpty(); }, test::kHangMilliseconds));
  EXPECT_EQ(deleted, QList<QUuid>{stub.id});
  EXPECT_EQ(moveRequests, QList<QUuid>{stub.id});

  // A failed removal starts no upload.
  deleteFails = true;
  moveRequests.clear();
  replaceConfirm();
  ASSERT_TRUE(QTest::qWaitFor([this] { return deleted.size() == 2; }, test::kHangMilliseconds));
  ASSERT_TRUE(
      QTest::qWaitFor([&log] { return !linesWith(log, QStringLiteral("Cloud detach failed")).isEmpty(); }, 2000));
  settle();
  EXPECT_TRUE(moveRequests.isEmpty());
}

TEST_F(EditorCloudSyncTest, EditorActionsWithoutAnEngineOrEditorDoNothing) {
  CloudSyncPresentation p = build();
  // No engine: sync now and stop reach nothing.
  p.onSyncNow();
  p.onStopUpload();
  // The fork's Show Copy clears the notice and goes to the project list.
  editor->cloudLink().setCloudForkNotice(CloudForkNotice::separateCopy(QStringLiteral("Harbour (2)"), cloudViewID(5)));
  p.onShowConflictedCopy(cloudViewID(5));
  EXPECT_FALSE(editor->cloudLink().cloudForkNotice());
  EXPECT_EQ(projectLists, 1);
  p.onManageStorage();
  EXPECT_EQ(storagePanels, 1);
  // Without a bundle nothing is revealed.
  int reveals = 0;
  services.revealFile = [&reveals](const QUrl&) { ++reveals; };
  build().onRevealMissingFile(QStringLiteral("media/a.mov"));
  EXPECT_EQ(reveals, 0);
  QUrl revealed;
  services.revealFile = [&revealed](const QUrl& file) { revealed = file; };
  stub.url = QUrl::fromLocalFile(dir.path(QStringLiteral("Harbour.vornproj")));
  build().onRevealMissingFile(QStringLiteral("media/a.mov"));
  EXPECT_EQ(revealed, QUrl::fromLocalFile(dir.path(QStringLiteral("Harbour.vornproj/media/a.mov"))));

  // Once the editor is gone its steps are skipped.
  editor.reset();
  p.onSyncNow();
  p.onShowConflictedCopy(cloudViewID(5));
  EXPECT_EQ(projectLists, 2);
}

}  // namespace
}  // namespace vorn
