// The project list as the application builds it, signed in against the fake back end: cloud projects appear
// beside the local bundles with their badges, and a cloud-only project downloads and opens from the list.
#include "AccountFlowFixture.h"
#include "CloudProjectListFixture.h"
#include "app/AppProjectListHost.h"
#include "app/AppState.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/ProjectsLibraryAccess.h"
#include "cloud/CloudDetachNotice.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "design/controls/ActionButton.h"
#include "platform/AwaitLatch.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ProjectAccountStrip.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectListSections.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "support/HeldSleeps.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

const QUuid kCloudOnly = QUuid::fromString(QStringLiteral("0c0c0c0c-1111-4111-8111-111111111111"));
const QUuid kLinked = QUuid::fromString(QStringLiteral("1b1b1b1b-2222-4222-8222-222222222222"));

using test::CloudListFixture;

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
  const std::optional<CloudLinkage> downloaded = CloudProjectsService::readCloudLinkage(opened->url->toLocalFile());
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->accountID, QStringLiteral("usr_01")) << "the download's link names no account";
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

const QUuid kLocal = QUuid::fromString(QStringLiteral("2a2a2a2a-3333-4333-8333-333333333333"));

// A local project's Move to Cloud opens the list's own dialog. A move the server refuses leaves the card with its
// failed badge, is told once (on the list's line, with no second notice from the window) and reloads the list.
TEST(ApplicationCloudProjects, AFailedMoveFromTheListMarksItsCardAndIsToldOnce) {
  CloudListFixture f;
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kLocal, QStringLiteral("Local")),
                                    QDir(f.libraryRoot).filePath(QStringLiteral("Local.vornproj")));
  f.make();
  f.storeSession();
  f.signInAs(test::account("usr_01"));
  f.showList();
  ASSERT_TRUE(f.settle([&] { return f.card(kLocal) != nullptr; }));
  EXPECT_NE(f.card(kLocal)->inputs().badge().kind, ProjectCloudBadge::Kind::failed);

  f.backend.script("POST", QStringLiteral("/v1/projects"),
                   test::FakeHttpServer::Response::errorEnvelope(500, QStringLiteral("INTERNAL")), 20);
  f.card(kLocal)->inputs().onMoveToCloud();
  auto* dialog = qobject_cast<MoveToCloudDialog*>(f.view->moveToCloudDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(f.view->overlayStack().contains(dialog));
  EXPECT_FALSE(f.state->moveToCloudRequest()) << "the window's own dialog is not asked for";
  ASSERT_TRUE(f.settle([&] { return dialog->projectSizeBytes().has_value(); }));
  QSignalSpy reloaded(f.view->listState(), &ProjectListState::isLoadingChanged);
  dialog->confirm();
  ASSERT_TRUE(dialog->isCommitting()) << "the move was refused before it started";

  ASSERT_TRUE(f.settle(
      [&] { return f.card(kLocal) && f.card(kLocal)->inputs().badge().kind == ProjectCloudBadge::Kind::failed; }));
  ASSERT_TRUE(f.view->openErrorMessage());
  EXPECT_FALSE(f.view->openErrorMessage()->isEmpty());
  EXPECT_TRUE(f.view->openErrorBanner()->isVisible());
  EXPECT_FALSE(f.state->moveToCloudRequest());
  EXPECT_TRUE(f.settle([&] { return reloaded.count() > 0; })) << "the list is read again";
  EXPECT_TRUE(f.settle([&] { return !f.view->moveToCloudCandidate(); })) << "the dialog closes after confirming";
}

// A project moved to the cloud from the list is linked to the signed-in account's cloud project, and its link says
// whose it is from the start: another account signed in later on this computer tells it apart before it asks the
// cloud anything.
TEST(ApplicationCloudProjects, AProjectMovedFromTheListIsLinkedToTheAccountThatMovedIt) {
  CloudListFixture f;
  const QString bundle = QDir(f.libraryRoot).filePath(QStringLiteral("Local.vornproj"));
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kLocal, QStringLiteral("Local")), bundle);
  f.make();
  f.storeSession();
  f.signInAs(test::account("usr_01"));
  f.showList();
  ASSERT_TRUE(f.settle([&] { return f.card(kLocal) != nullptr; }));
  f.card(kLocal)->inputs().onMoveToCloud();
  auto* dialog = qobject_cast<MoveToCloudDialog*>(f.view->moveToCloudDialog());
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(f.settle([&] { return dialog->projectSizeBytes().has_value(); }));
  dialog->confirm();
  // The move's engine links the bundle as it pushes; the move ends by writing the link it keeps.
  ASSERT_TRUE(f.settle([&] {
    return CloudProjectsService::readCloudLinkage(bundle) && f.state->cloudProjects().moveProgress().isEmpty() &&
           f.state->cloudProjects().movingBundlePaths().isEmpty();
  })) << "the move never ended";
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle)->accountID, QStringLiteral("usr_01"))
      << "the moved project's link names no account";
  EXPECT_TRUE(f.settle([&] { return !f.view->moveToCloudCandidate(); }));
}

// The owner deleted its cloud project on another computer: at this computer's next sign-in the list finds the
// deletion, unlinks the bundle here (every byte of it kept), shows its card as local and says so as the editor says
// it when it finds a deletion itself.
TEST(ApplicationCloudProjects, AProjectDeletedOnAnotherComputerTurnsLocalHereAndIsSaidSo) {
  CloudListFixture f;
  const QString bundle = QDir(f.libraryRoot).filePath(QStringLiteral("Linked.vornproj"));
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kLinked, QStringLiteral("Linked")), bundle);
  const QString head = f.backend.addProjectWithHead(kLinked.toString(QUuid::WithoutBraces), QStringLiteral("Linked"),
                                                    QJsonArray{}, QString());
  CloudProjectsService::writeCloudLinkage(QUuid::fromString(head), kLinked, std::nullopt, bundle,
                                          QStringLiteral("usr_01"));
  f.backend.deleteProjectAsOtherDevice(kLinked.toString(QUuid::WithoutBraces));
  QStringList said;
  f.make();
  f.state->setCloudNoticeReporter(
      [&said](const QUuid&, const CloudDetachNotice& notice) { said << notice.title + u'|' + notice.detail; });
  f.storeSession();
  f.signInAs(test::account("usr_01"));
  f.showList();
  ASSERT_TRUE(f.settle([&] { return f.card(kLinked) && !CloudProjectsService::readCloudLinkage(bundle); }))
      << "the bundle of the deleted project is still linked";
  EXPECT_TRUE(QFileInfo::exists(QDir(bundle).filePath(QStringLiteral("project.json"))));
  EXPECT_TRUE(f.settle([&] {
    return f.card(kLinked) && f.card(kLinked)->inputs().badge().kind == ProjectCloudBadge::Kind::local;
  })) << "the card still shows the cloud";
  const CloudDetachNotice expected = CloudDetachNotice::removedElsewhere(QStringLiteral("Linked"));
  EXPECT_EQ(said, QStringList{expected.title + u'|' + expected.detail});
}

// Signed in as another account, a bundle linked to the first account's cloud project offers nothing of the cloud: the
// back end does not know that project for this account. Nor does an older link that names no account, to a project
// this account's cloud does not list. A removal of the account's own project that the cloud turns down is said on the
// list's line, and the project stays as it was, here and in the cloud.
TEST(ApplicationCloudProjects, AnotherAccountsProjectOffersNoRemovalAndAFailedRemovalIsSaid) {
  CloudListFixture f;
  const QString named = QDir(f.libraryRoot).filePath(QStringLiteral("Named.vornproj"));
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kLinked, QStringLiteral("Named")), named);
  const QString namedHead = f.backend.addProjectWithHead(kLinked.toString(QUuid::WithoutBraces),
                                                         QStringLiteral("Named"), QJsonArray{}, QString());
  CloudProjectsService::writeCloudLinkage(QUuid::fromString(namedHead), kLinked, std::nullopt, named,
                                          QStringLiteral("usr_01"));
  const QString older = QDir(f.libraryRoot).filePath(QStringLiteral("Older.vornproj"));
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kCloudOnly, QStringLiteral("Older")), older);
  const QString olderHead = f.backend.addProjectWithHead(kCloudOnly.toString(QUuid::WithoutBraces),
                                                         QStringLiteral("Older"), QJsonArray{}, QString());
  CloudProjectsService::writeCloudLinkage(QUuid::fromString(olderHead), kCloudOnly, std::nullopt, older);
  const QString own = QDir(f.libraryRoot).filePath(QStringLiteral("Own.vornproj"));
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kLocal, QStringLiteral("Own")), own);
  const QString ownHead = f.backend.addProjectWithHead(kLocal.toString(QUuid::WithoutBraces), QStringLiteral("Own"),
                                                       QJsonArray{}, QString());
  f.backend.giveProjectTo(kLocal.toString(QUuid::WithoutBraces), QStringLiteral("usr_02"));
  CloudProjectsService::writeCloudLinkage(QUuid::fromString(ownHead), kLocal, std::nullopt, own);
  f.backend.script(
      "DELETE", QStringLiteral("/v1/projects/{id}"),
      test::FakeHttpServer::Response::errorEnvelope(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Not now")), 10);
  f.backend.addAccount(QStringLiteral("usr_02"), QStringLiteral("grace@example.com"));
  f.make();
  const auto [access, refresh] = f.backend.issueTokenPair(QStringLiteral("usr_02"));
  f.session.storeTokens(access, refresh);
  f.signInAs(test::account("usr_02"));
  f.showList();
  // Its own project is known as its own once its cloud has listed it.
  ASSERT_TRUE(f.settle([&] {
    return f.card(kLinked) && f.card(kCloudOnly) && f.card(kLocal) && !f.card(kLocal)->inputs().isAnotherAccounts;
  }));
  for (const QUuid& another : {kLinked, kCloudOnly}) {
    EXPECT_TRUE(f.card(another)->inputs().isAnotherAccounts);
    EXPECT_FALSE(f.card(another)->accessibilityActionNames().contains(QStringLiteral("Remove from Cloud")))
        << f.card(another)->accessibilityActionNames().join(u',').toStdString();
  }
  EXPECT_TRUE(f.card(kLocal)->accessibilityActionNames().contains(QStringLiteral("Remove from Cloud")));

  f.card(kLocal)->inputs().onDeleteFromCloud();
  auto* modal = dynamic_cast<DeleteFromCloudConfirmationModal*>(f.view->deleteFromCloudConfirmation());
  ASSERT_NE(modal, nullptr);
  modal->confirmButton()->click();
  EXPECT_TRUE(f.settle([&] {
    return f.view->openErrorMessage() == ProjectListView::removeFromCloudFailedText(QStringLiteral("Own"));
  })) << (f.view->openErrorMessage() ? f.view->openErrorMessage()->toStdString() : std::string("nothing said"));
  EXPECT_TRUE(CloudProjectsService::readCloudLinkage(own)) << "the bundle was unlinked";
  EXPECT_FALSE(f.backend.projects().value(kLocal.toString(QUuid::WithoutBraces)).contains(QStringLiteral("deletedAt")));
  for (const auto& request : f.backend.requests()) {
    EXPECT_FALSE(request.method == "DELETE" && (request.path.contains(kCloudOnly.toString(QUuid::WithoutBraces)) ||
                                                request.path.contains(kLinked.toString(QUuid::WithoutBraces))))
        << "another account's project was asked to be removed: " << request.path.toStdString();
  }
}

// Offline, the account's cloud list fails: the list's strip says the cloud cannot be reached, and a project whose link
// names no account, which only the list vouches for, is offered as another account's. With the network back the list
// is asked again at once, not at the end of its back-off, and the strip and the card are the account's own again.
TEST(ApplicationCloudProjects, AFailedCloudListIsAskedAgainAtOnceWhenTheNetworkComesBack) {
  CloudListFixture f;
  const QString bundle = QDir(f.libraryRoot).filePath(QStringLiteral("Linked.vornproj"));
  ProjectDocumentIO::writeNewBundle(CloudListFixture::project(kLinked, QStringLiteral("Linked")), bundle);
  const QString head = f.backend.addProjectWithHead(kLinked.toString(QUuid::WithoutBraces), QStringLiteral("Linked"),
                                                    QJsonArray{}, QString());
  CloudProjectsService::writeCloudLinkage(QUuid::fromString(head), kLinked, std::nullopt, bundle);
  f.make();
  // The back-off's waits are held: only the network's return may ask again.
  const auto waits = test::HeldSleeps::make();
  f.state->cloudProjects().setSleeper(waits->sleeper());
  f.storeSession();
  f.signInAs(test::account("usr_01"));
  f.connectivity.handlePathUpdate(false);
  f.backend.script("GET", QStringLiteral("/v1/projects"),
                   test::FakeHttpServer::Response::errorEnvelope(500, QStringLiteral("BOOM"), QStringLiteral("Down")),
                   1000);
  f.showList();
  const auto storageDetail = [&]() -> QString {
    ProjectAccountRow* strip = f.view->accountStatusStrip();
    return strip && strip->storage() ? strip->storage()->detailLabel()->text() : QString();
  };
  ASSERT_TRUE(f.settle([&] { return storageDetail() == ProjectAccountText::cloudUnreachableText(); }))
      << storageDetail().toStdString();
  ASSERT_TRUE(f.settle([&] { return f.card(kLinked) != nullptr && !waits->held().isEmpty(); }));
  EXPECT_TRUE(f.card(kLinked)->inputs().isAnotherAccounts);
  const int listedBefore = f.requestsTo(QStringLiteral("/v1/projects"));

  f.backend.unscript("GET", QStringLiteral("/v1/projects"));
  f.connectivity.handlePathUpdate(true);
  EXPECT_TRUE(f.settle([&] {
    return f.card(kLinked) && !f.card(kLinked)->inputs().isAnotherAccounts && !storageDetail().isEmpty() &&
           storageDetail() != ProjectAccountText::cloudUnreachableText();
  })) << storageDetail().toStdString();
  EXPECT_EQ(f.requestsTo(QStringLiteral("/v1/projects")), listedBefore + 1);
  EXPECT_FALSE(f.state->cloudProjects().listFailed());
  f.view.reset();
  f.state.reset();
  EXPECT_TRUE(f.settle([&] { return waits->held().isEmpty(); })) << "a wait outlived its service";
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
