// The project list as the application builds it, signed in against the fake back end: cloud projects appear
// beside the local bundles with their badges, and a cloud-only project downloads and opens from the list.
#include "AccountFlowFixture.h"
#include "app/AppProjectListHost.h"
#include "app/AppState.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/ProjectsLibraryAccess.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/sync/api/HeadDocument.h"
#include "design/controls/ActionButton.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "support/TempDir.h"

#include "QtPrinters.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// The recent list only; nothing here loads through it.
class CloudListRecents : public ProjectsLibraryAccess {
 public:
  void loadProject(const QUrl&, std::function<void(std::optional<Project>)> done) override { done(std::nullopt); }
  void recordRecentProject(const QUrl& url) override { recent.append(url); }
  QString locationKey(const QUrl& url) const override { return url.path(); }
  QList<QUrl> recent;
};

const QUuid kCloudOnly = QUuid::fromString(QStringLiteral("0c0c0c0c-1111-4111-8111-111111111111"));
const QUuid kLinked = QUuid::fromString(QStringLiteral("1b1b1b1b-2222-4222-8222-222222222222"));

struct CloudListFixture : test::AccountFlowFixture {
  test::TempDir dir;
  QString libraryRoot = dir.path(QStringLiteral("Projects"));
  std::unique_ptr<ProjectsLibrary> library;
  CloudListRecents recents;
  // Online until the test reports a loss; a loss counts at once.
  NetworkConnectivityMonitor connectivity{0.0, nullptr};
  std::unique_ptr<ProjectListView> view;

  CloudListFixture() {
    QDir().mkpath(libraryRoot);
    library = std::make_unique<ProjectsLibrary>(
        std::make_shared<QSettings>(dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat), libraryRoot,
        dir.path(QStringLiteral("scratch")));
    makeCloudProjects = [this] {
      return std::make_unique<CloudProjectsService>(
          CloudProjectsService::Exchanges::live(
              *library, [this] { return session.authorizedClient(); },
              []() -> QCoro::Task<QString> { co_return QStringLiteral("Test computer"); }),
          CloudLinkageRepairJournal(dir.path(QStringLiteral("Data/cloud-linkage-repair.json"))));
    };
  }
  ~CloudListFixture() {
    view.reset();
    state.reset();
  }

  static Project project(const QUuid& id, const QString& name) {
    Project made = ProjectsLibrary::makeNewProject(name, Project::ProjectTone::vorn, ProjectResolution{});
    made.id = id;
    return made;
  }
  void showList() {
    state->setProjectsLibrary(&recents);
    state->navigate(AppRoute::projectList());
    ApplicationProjectListParts parts;
    parts.listState = new ProjectListState(ProjectListState::libraryActions(*library), library.get(), {});
    parts.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
    parts.connectivity = &connectivity;
    view.reset(makeApplicationProjectList(state.get(), nullptr, std::move(parts)));
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  ProjectCard* card(const QUuid& id) const {
    for (ProjectCard* found : view->findChildren<ProjectCard*>()) {
      if (found->isVisibleTo(view.get()) && found->inputs().project.id == id) return found;
    }
    return nullptr;
  }
};

TEST(ApplicationCloudProjects, CloudOnlyAndLinkedProjectsShowTheirBadgesAndACloudOnlyOneOpensAfterItsDownload) {
  CloudListFixture f;
  f.backend.addProjectWithHead(
      kCloudOnly.toString(QUuid::WithoutBraces), QStringLiteral("From the cloud"), QJsonArray{},
      HeadDocument::encode(
          ProjectDocumentIO::projectEncoder(CloudListFixture::project(kCloudOnly, QStringLiteral("From the cloud")))));
  const QString linkedBundle = QDir(f.libraryRoot).filePath(QStringLiteral("Linked.vornproj"));
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kLinked, QStringLiteral("Linked")), linkedBundle);
  const QString head = f.backend.addProjectWithHead(kLinked.toString(QUuid::WithoutBraces), QStringLiteral("Linked"),
                                                    QJsonArray{}, QString());
  CloudProjectsService::writeCloudLinkage(QUuid::fromString(head), kLinked, std::nullopt, linkedBundle);

  f.make();
  f.storeSession();
  f.signInAs(test::account("usr_01"));
  f.showList();

  ASSERT_TRUE(f.settle([&] { return f.card(kCloudOnly) && f.card(kLinked); }));
  ProjectCard* cloudOnly = f.card(kCloudOnly);
  EXPECT_EQ(cloudOnly->inputs().badge().kind, ProjectCloudBadge::Kind::notDownloaded);
  EXPECT_TRUE(cloudOnly->accessibilityValue().contains(QStringLiteral("in cloud, not downloaded")))
      << cloudOnly->accessibilityValue().toStdString();
  EXPECT_EQ(f.card(kLinked)->inputs().badge().kind, ProjectCloudBadge::Kind::synced);
  // Offline, a linked project whose last push is not known to cover its edits has changes pending.
  f.connectivity.handlePathUpdate(false);
  EXPECT_TRUE(f.card(kLinked)->accessibilityValue().contains(QStringLiteral("offline, changes pending")))
      << f.card(kLinked)->accessibilityValue().toStdString();
  f.connectivity.handlePathUpdate(true);
  EXPECT_EQ(f.card(kLinked)->inputs().badge().kind, ProjectCloudBadge::Kind::synced);

  cloudOnly->inputs().onOpen();
  ASSERT_TRUE(f.settle([&] { return f.state->route().kind() == AppRoute::Case::editor; }));
  const std::optional<ProjectStub> opened = f.state->route().stub();
  ASSERT_TRUE(opened && opened->url);
  EXPECT_EQ(opened->id, kCloudOnly);
  EXPECT_EQ(QFileInfo(opened->url->toLocalFile()).absolutePath(), QFileInfo(f.libraryRoot).absoluteFilePath());
  EXPECT_TRUE(QFileInfo::exists(QDir(opened->url->toLocalFile()).filePath(QStringLiteral("project.json"))));
  EXPECT_TRUE(f.state->cloudProjects().activeDownloads().isEmpty());
}

TEST(ApplicationCloudProjects, SigningInSettlesAMoveThatAnEarlierSessionLeftUnfinished) {
  CloudListFixture f;
  // A reservation whose move never pushed a revision, and the journal record the move left.
  f.backend.projects().insert(kCloudOnly.toString(QUuid::WithoutBraces),
                              QJsonObject{{QStringLiteral("id"), kCloudOnly.toString(QUuid::WithoutBraces)},
                                          {QStringLiteral("name"), QStringLiteral("Stranded")},
                                          {QStringLiteral("bytesUsed"), 10},
                                          {QStringLiteral("headRevisionId"), QJsonValue::Null},
                                          {QStringLiteral("updatedAt"), QStringLiteral("2026-05-04T10:00:00Z")}});
  const CloudLinkageRepairJournal journal(f.dir.path(QStringLiteral("Data/cloud-linkage-repair.json")));
  journal.record(kCloudOnly, QUrl::fromLocalFile(f.dir.path(QStringLiteral("Stranded.vornproj"))),
                 QStringLiteral("Stranded"));

  f.make();
  f.storeSession();
  f.signInAs(test::account("usr_01"));
  const QString reservation = QStringLiteral("/v1/projects/") + kCloudOnly.toString(QUuid::WithoutBraces);
  ASSERT_TRUE(f.settle([&] { return journal.entries().isEmpty(); }));
  int deletes = 0;
  for (const auto& request : f.backend.requests()) deletes += request.method == "DELETE" && request.path == reservation;
  EXPECT_EQ(deletes, 1);
}

const QString kCloudHeadRoute = QStringLiteral("/v1/projects/{id}/revisions/head");

// Signed in with one cloud-only project whose download broke off: the list shows why.
void showCloudDownloadFailure(CloudListFixture& f) {
  f.backend.addProjectWithHead(
      kCloudOnly.toString(QUuid::WithoutBraces), QStringLiteral("From the cloud"), QJsonArray{},
      HeadDocument::encode(
          ProjectDocumentIO::projectEncoder(CloudListFixture::project(kCloudOnly, QStringLiteral("From the cloud")))));
  f.make();
  f.storeSession();
  f.signInAs(test::account("usr_01"));
  f.showList();
  ASSERT_TRUE(f.settle([&] { return f.card(kCloudOnly) != nullptr; }));
  f.backend.script("GET", kCloudHeadRoute, test::FakeHttpServer::Response::dropped(), 20);
  f.card(kCloudOnly)->inputs().onDownload();
  ASSERT_TRUE(f.settle([&] { return f.view->downloadFailureDialog() != nullptr; }));
}

// A download that fails is explained over the list; Try Again downloads it after all, and Close puts it away.
TEST(ApplicationCloudProjects, AFailedDownloadIsExplainedOverTheListAndCanBeTriedAgain) {
  CloudListFixture f;
  ASSERT_NO_FATAL_FAILURE(showCloudDownloadFailure(f));
  QWidget* dialog = f.view->downloadFailureDialog();
  EXPECT_EQ(dialog->objectName(), QStringLiteral("cloud-download-failure-modal"));
  EXPECT_TRUE(dialog->isVisible());
  auto* title = dialog->findChild<QLabel*>(QStringLiteral("vorn-modal-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Downloading \u201CFrom the cloud\u201D did not finish"));

  f.backend.unscript("GET", kCloudHeadRoute);
  auto* retry =
      dialog->findChild<VornFoundation::ActionButton*>(QStringLiteral("cloud-download-failure-retry-button"));
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
  EXPECT_EQ(f.view->downloadFailureDialog(), nullptr);
  EXPECT_FALSE(f.view->downloadFailureCandidate());
  ASSERT_TRUE(f.settle([&] {
    for (const ProjectStub& listed : f.view->listState()->projects())
      if (listed.id == kCloudOnly && listed.url) return true;
    return false;
  }));
  EXPECT_EQ(f.view->downloadFailureDialog(), nullptr);
}

// A failure's Close clears it and leaves the project where it was.
TEST(ApplicationCloudProjects, ClosingTheDownloadFailureClearsIt) {
  CloudListFixture f;
  ASSERT_NO_FATAL_FAILURE(showCloudDownloadFailure(f));
  auto* close = f.view->downloadFailureDialog()->findChild<VornFoundation::ActionButton*>(
      QStringLiteral("cloud-download-failure-close-button"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_EQ(f.view->downloadFailureDialog(), nullptr);
  EXPECT_FALSE(f.view->downloadFailureCandidate());
  EXPECT_NE(f.card(kCloudOnly), nullptr);
}

}  // namespace
}  // namespace vorn
