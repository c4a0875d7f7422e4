// Two accounts on one computer, one install and one settings folder: a cloud project belongs to the account whose
// cloud holds it. Another account that opens its bundle neither unlinks it nor pushes to it, and is told so; the
// owner opens it linked as before, and its edits reach its cloud project. Against the fake back end, which answers
// another account's project as one it does not know.

#include "ApplicationEditorFixture.h"
#include "EditorCloseSettled.h"

#include "app/AppState.h"
#include "app/Application.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/HeadDocument.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using Response = FakeHttpServer::Response;

const QString kOwner = QStringLiteral("usr_01");
const QString kOther = QStringLiteral("usr_02");
const QString kName = QStringLiteral("Shared Desk Film");

class ApplicationCloudAccounts : public ApplicationEditorFixture {
 protected:
  ApplicationCloudAccounts() {
    AuthSessionCoordinator::shared().clearSession();
    backend.addAccount(kOther, QStringLiteral("grace@example.com"));
  }
  ~ApplicationCloudAccounts() override { quitApp(); }

  void quitApp() {
    if (EditorState* state = editor()) {
      state->close();
      // The account's event stream runs on while signed in; the editor's own cloud work is what ends here.
      EXPECT_TRUE(QTest::qWaitFor(
          [this, state] {
            const std::string awaited = whatEditorCloseAwaits(*state);
            return awaited.empty() || awaited == "requests still running: " + backendEvents;
          },
          test::kHangMilliseconds))
          << whatEditorCloseAwaits(*state);
    }
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // The owner's cloud project with its first head and a bundle linked to it, as a download leaves it; the link names
  // `linkAccount` (none: a link written before links named their account).
  void writeLinkedBundle(const std::optional<QString>& linkAccount) {
    cloudID = QUuid::createUuid();
    Project linked = project(kName, {Track::TrackType::video});
    linked.id = cloudID;
    linked.canvas.savedViewport = SavedViewport{0, 0, 1};
    const QString document =
        HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(linked, {})));
    firstHead = QUuid::fromString(backend.addProjectWithHead(cloudText(), linked.name, QJsonArray{}, document));
    linked.baseRevisionID = firstHead;
    bundle = home.path(QStringLiteral("projects/Shared Desk Film.vornproj"));
    QDir().mkpath(home.path(QStringLiteral("projects")));
    ProjectDocumentIO::writeNewBundle(linked, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    CloudLinkage link{cloudID, firstHead, linked.modifiedAt};
    link.accountID = linkAccount;
    listing.cloud = link;
    BundleFiles::writeListing(bundle, listing);
  }
  // Launches the application signed in as `account` with the bundle opened; true once it shows.
  bool openAs(const QString& account) {
    const auto [access, refresh] = backend.issueTokenPair(account);
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    if (!launch(bundle, kName, {}, true)) return false;
    return QTest::qWaitFor([&] { return app->appState()->currentUser() && !editor()->isLoadingProject(); }, 10'000) &&
           app->appState()->currentUser()->id == account;
  }
  QString cloudText() const { return cloudID.toString(QUuid::WithoutBraces).toLower(); }
  // Requests the other account sent about the owner's project since `from`.
  QStringList projectRequestsSince(qsizetype from) const {
    QStringList sent;
    for (qsizetype index = from; index < backend.requests().size(); ++index) {
      const auto& request = backend.requests().at(index);
      if (request.path.contains(cloudText())) sent.append(QString::fromLatin1(request.method) + u' ' + request.path);
    }
    return sent;
  }
  // The owner, signed in again, opens the project linked to its cloud, and a note added there reaches that cloud.
  void expectOwnerSyncsItAgain() {
    quitApp();
    ASSERT_TRUE(openAs(kOwner));
    EditorState* state = editor();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->cloudLink().syncEngine() && backend.leases().contains(cloudText()); }, 10'000))
        << "the owner's project is no longer linked to its cloud";
    EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle)->accountID, kOwner);
    ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
    ASSERT_TRUE(state->saveNow());
    ProjectSyncEngine* engine = state->cloudLink().syncEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isDirty() || engine->isRunning(); }, test::kHangMilliseconds));
    engine->flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.revisions(cloudText()).size() == 2; }, 20'000))
        << "the owner's edit never reached its cloud project";
  }

  FakeBackend backend;
  const std::string backendEvents = backend.url(QStringLiteral("/v1/me/events")).toString().toStdString();
  ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  QUuid cloudID;
  QUuid firstHead;
  QString bundle;
};

// The link names its owner (as this computer writes it once the owner has opened or moved it): another account
// opening the bundle reaches nothing of the owner's cloud project, keeps the link as it was and is told whose it is.
TEST_F(ApplicationCloudAccounts, AnotherAccountOpeningTheOwnersProjectNeitherUnlinksNorPushesIt) {
  writeLinkedBundle(kOwner);
  const qsizetype before = backend.requests().size();
  ASSERT_TRUE(openAs(kOther));
  EditorState* state = editor();
  ASSERT_TRUE(state->transientMessage());
  EXPECT_EQ(state->transientMessage()->text, EditorCloudLink::anotherAccountsProjectText(kName));
  EXPECT_FALSE(state->cloudLink().cloudDetachNotice()) << "told it was removed from the cloud";
  EXPECT_FALSE(state->cloudLink().syncEngine()) << "linked to a cloud project of another account";
  ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
  ASSERT_TRUE(state->saveNow());
  quitApp();
  EXPECT_EQ(projectRequestsSince(before), QStringList{}) << "the other account asked about the owner's project";
  const std::optional<CloudLinkage> link = CloudProjectsService::readCloudLinkage(bundle);
  ASSERT_TRUE(link) << "the bundle was unlinked from its owner's cloud";
  EXPECT_EQ(link->projectID, cloudID);
  EXPECT_EQ(link->accountID, kOwner);
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1);

  expectOwnerSyncsItAgain();
}

// A link written before links named their account: the back end answers the other account that it knows no such
// project (404), or refuses it (403). Neither unlinks the bundle nor records that account as its owner; the owner's
// next open records the owner and syncs as before.
TEST_F(ApplicationCloudAccounts, ALinkThatNamesNoAccountIsNotUnlinkedByAnotherAccountsAnswer) {
  for (const int status : {404, 403}) {
    SCOPED_TRACE(status);
    writeLinkedBundle(std::nullopt);
    if (status == 403) {
      backend.script("GET", QStringLiteral("/v1/projects/{id}/revisions/head"),
                     Response::errorEnvelope(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Not yours")));
    }
    ASSERT_TRUE(openAs(kOther));
    EditorState* state = editor();
    EXPECT_FALSE(state->cloudLink().cloudDetachNotice()) << "told it was removed from the cloud";
    EXPECT_FALSE(state->cloudLink().syncEngine());
    if (status == 404) {
      ASSERT_TRUE(state->transientMessage());
      EXPECT_EQ(state->transientMessage()->text, EditorCloudLink::notThisAccountsProjectText(kName));
    }
    quitApp();
    const std::optional<CloudLinkage> link = CloudProjectsService::readCloudLinkage(bundle);
    ASSERT_TRUE(link) << "the bundle was unlinked from its owner's cloud";
    EXPECT_EQ(link->projectID, cloudID);
    EXPECT_FALSE(link->accountID) << "the other account was recorded as the owner";
    backend.unscript("GET", QStringLiteral("/v1/projects/{id}/revisions/head"));

    expectOwnerSyncsItAgain();
    quitApp();
    QDir(bundle).removeRecursively();
  }
}

}  // namespace
}  // namespace vorn::test
