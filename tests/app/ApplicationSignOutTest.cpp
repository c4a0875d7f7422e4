// Signing out with a cloud project open, the way a person does it: Settings > Account > Sign Out, confirmed while
// an edit made a moment before is still in the autosave's quiet window, against the fake back end.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/QuitUploadCoordinator.h"
#include "app/SettingsWindow.h"
#include "app/WaitingCloudChanges.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "app/shell/RootNotices.h"
#include "backend/APIClient.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectListState.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/Modals.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "mediasupport/MediaProbe.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "projects/ProjectListView.h"
#include "render/export/ExportOptions.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "support/FakeBackend.h"
#include "support/Waits.h"

#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using Response = FakeHttpServer::Response;

const QString kFinalize = QStringLiteral("/v1/projects/{id}/revisions/{revision}");
const QString kPrepare = QStringLiteral("/v1/projects/{id}/push/prepare");
const QString kRefresh = QStringLiteral("/v1/auth/refresh");
const QString kSessionExpired = QStringLiteral("Your session expired. Please sign in again.");

class ApplicationSignOut : public ApplicationEditorFixture {
 protected:
  ApplicationSignOut() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationSignOut() override {
    backend.answerStalled(Response::dropped());
    PreferencesNavigation::shared().setTab(PreferencesTab::Case::general);
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // A cloud project with its first head, its bundle linked to that head and opened signed in; true once this computer
  // holds the project's lease.
  bool openCloudProject() {
    cloudID = QUuid::createUuid();
    Project linked = project(QStringLiteral("Harbour"), {Track::TrackType::video});
    linked.id = cloudID;
    linked.canvas.savedViewport = SavedViewport{0, 0, 1};
    const QString document =
        HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(linked, {})));
    firstHead = QUuid::fromString(backend.addProjectWithHead(cloudText(), linked.name, QJsonArray{}, document));
    linked.baseRevisionID = firstHead;
    bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
    QDir().mkpath(home.path(QStringLiteral("projects")));
    ProjectDocumentIO::writeNewBundle(linked, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    listing.cloud = CloudLinkage{cloudID, firstHead, linked.modifiedAt};
    BundleFiles::writeListing(bundle, listing);

    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    if (!launch(bundle, linked.name, {}, true)) return false;
    EditorState* state = editor();
    return QTest::qWaitFor(
        [&] {
          return app->appState()->currentUser() && state->cloudLink().syncEngine() &&
                 state->cloudLink().leaseClient() && state->cloudLink().leaseClient()->holdsLease() &&
                 backend.leases().contains(cloudText());
        },
        10'000);
  }
  QString cloudText() const { return cloudID.toString(QUuid::WithoutBraces).toLower(); }

  // A sticky note dropped from the canvas rail and not saved yet.
  std::optional<QUuid> addNote() {
    EditorState* state = editor();
    QSet<QUuid> before;
    for (const CanvasCard& card : state->canvasState().cards()) before.insert(card.id);
    if (!state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280))) return std::nullopt;
    for (const CanvasCard& card : state->canvasState().cards()) {
      if (!before.contains(card.id)) return card.id;
    }
    return std::nullopt;
  }

  QStringList headCardIDs() const {
    QStringList ids;
    const auto gzip = HeadDocument::strictBase64(
        backend.revisions(cloudText()).last().value(QStringLiteral("documentGzipBase64")).toString());
    if (!gzip) return ids;
    for (const CanvasCard& card : HeadDocument::decodeProject(Gzip::decode(*gzip)).canvas.cards)
      ids.append(card.id.toString(QUuid::WithoutBraces));
    return ids;
  }
  std::optional<AppNotification> notice(const char* id) const {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.id() == QLatin1String(id)) return shown;
    }
    return std::nullopt;
  }
  bool signedOut() const {
    return app->appState()->route() == AppRoute::signIn() && !app->appState()->currentUser() &&
           !AuthSessionCoordinator::shared().accessToken();
  }

  // The back end no longer takes the session (its password was changed elsewhere): the next push is refused and so
  // is the renewal it asks for.
  void endSessionAtBackEnd() {
    backend.script("POST", kPrepare, Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED")), 4);
    backend.script("POST", kRefresh,
                   Response::errorEnvelope(400, QStringLiteral("AUTH_REFRESH_INVALID"), QStringLiteral("Revoked")), 4);
  }
  void answerAgain() {
    backend.unscript("POST", kPrepare);
    backend.unscript("POST", kRefresh);
  }
  QSettings storedSettings() const { return QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat); }
  // The waiting change goes up at the next sign-in of the same account, on the head it was made on.
  // The change is said not to have reached the cloud, and recorded as waiting for the signed-out account.
  void expectRecordedAsWaitingAndSaid(const char* unsaid) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(WaitingCloudChanges::kNotUploadedNoticeID).has_value(); },
                                test::kHangMilliseconds))
        << unsaid;
    EXPECT_EQ(notice(WaitingCloudChanges::kNotUploadedNoticeID)->message,
              WaitingCloudChanges::signedOutText({QStringLiteral("Harbour")}, QStringLiteral("ada@example.com")));
    EXPECT_EQ(storedSettings().value(WaitingCloudChanges::kSettingsKey).toStringList(), QStringList{bundle});
    EXPECT_EQ(storedSettings().value(WaitingCloudChanges::kAccountsKey).toMap().value(bundle).toString(),
              QStringLiteral("usr_01"));
  }

  void expectWaitingChangePushedAtNextSignIn(const QUuid& note) {
    app->appState()->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return notice(WaitingCloudChanges::kNoticeID) &&
                 notice(WaitingCloudChanges::kNoticeID)->message ==
                     WaitingCloudChanges::pushedText({QStringLiteral("Harbour")});
        },
        20'000));
    ASSERT_EQ(backend.revisions(cloudText()).size(), 2);
    EXPECT_EQ(backend.revisions(cloudText()).last().value(QStringLiteral("parentRevisionId")).toString(),
              firstHead.toString(QUuid::WithoutBraces).toLower());
    EXPECT_TRUE(headCardIDs().contains(note.toString(QUuid::WithoutBraces)));
    EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy";
  }

  FakeBackend backend;
  ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  QUuid cloudID;
  QUuid firstHead;
  QString bundle;
};

// The note added while the question was up goes to the cloud before the session ends, on the head the bundle was
// opened at, and the lease goes back after it: another computer opens the project with the note and no copy is made.
TEST_F(ApplicationSignOut, AnEditMadeWhileTheQuestionIsUpReachesTheCloudBeforeTheSessionEnds) {
  ASSERT_TRUE(openCloudProject());
  std::optional<QUuid> note;
  signOutFromSettings([&] { note = addNote(); });
  ASSERT_TRUE(note);
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  const QList<QJsonObject> revisions = backend.revisions(cloudText());
  ASSERT_EQ(revisions.size(), 2) << "the note was pushed";
  EXPECT_EQ(revisions.last().value(QStringLiteral("parentRevisionId")).toString(),
            firstHead.toString(QUuid::WithoutBraces).toLower());
  EXPECT_TRUE(headCardIDs().contains(note->toString(QUuid::WithoutBraces)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.leases().contains(cloudText()); }, test::kHangMilliseconds))
      << "the lease went back";
  EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy";
  EXPECT_FALSE(notice(WaitingCloudChanges::kNotUploadedNoticeID)) << "nothing is said to wait";
  EXPECT_TRUE(QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
                  .value(WaitingCloudChanges::kSettingsKey)
                  .isNull());
}

// The back end does not take the note's push: the finishing stage shows, named for signing out, and Sign Out Anyway
// ends the session at once. The window says the change has not reached the cloud and waits for the account; the next
// sign-in of that account pushes it on the head it was made on, with no copy.
TEST_F(ApplicationSignOut, AChangeTheCloudDidNotTakeIsSaidToWaitAndGoesUpAtTheNextSignIn) {
  ASSERT_TRUE(openCloudProject());
  backend.script("PUT", kFinalize, Response::stalled(), 2 * APIClient::kMaxAttempts);
  std::optional<QUuid> note;
  signOutFromSettings([&] { note = addNote(); });
  ASSERT_TRUE(note);
  QuitWhileUploadingDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
        return dialog && dialog->isVisible();
      },
      20'000));
  EXPECT_EQ(dialog->title()->text(), QStringLiteral("Finishing the upload\u2026"));
  ASSERT_NE(dialog->quitAnywayButton(), nullptr);
  EXPECT_EQ(dialog->quitAnywayButton()->options().title, QStringLiteral("Sign Out Anyway"));
  EXPECT_FALSE(signedOut()) << "the session waits for the push";
  QTest::mouseClick(dialog->quitAnywayButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1) << "nothing reached the cloud";

  ASSERT_TRUE(QTest::qWaitFor([&] { return notice(WaitingCloudChanges::kNotUploadedNoticeID).has_value(); },
                              test::kHangMilliseconds));
  EXPECT_EQ(notice(WaitingCloudChanges::kNotUploadedNoticeID)->message,
            WaitingCloudChanges::signedOutText({QStringLiteral("Harbour")}, QStringLiteral("ada@example.com")));
  const QSettings stored(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  EXPECT_EQ(stored.value(WaitingCloudChanges::kSettingsKey).toStringList(), QStringList{bundle});
  EXPECT_EQ(stored.value(WaitingCloudChanges::kAccountsKey).toMap().value(bundle).toString(), QStringLiteral("usr_01"));

  // The back end answers again; the same account signs in.
  backend.answerStalled(Response::dropped());
  backend.unscript("PUT", kFinalize);
  app->appState()->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return notice(WaitingCloudChanges::kNoticeID) &&
               notice(WaitingCloudChanges::kNoticeID)->message ==
                   WaitingCloudChanges::pushedText({QStringLiteral("Harbour")});
      },
      20'000))
      << (notice(WaitingCloudChanges::kNoticeID) ? notice(WaitingCloudChanges::kNoticeID)->message.toStdString()
                                                 : std::string("no notice"));
  ASSERT_EQ(backend.revisions(cloudText()).size(), 2);
  EXPECT_EQ(backend.revisions(cloudText()).last().value(QStringLiteral("parentRevisionId")).toString(),
            firstHead.toString(QUuid::WithoutBraces).toLower());
  EXPECT_TRUE(headCardIDs().contains(note->toString(QUuid::WithoutBraces)));
  EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.leases().contains(cloudText()); }, test::kHangMilliseconds));
  // What the sign-out said is no longer true: its warning goes.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !notice(WaitingCloudChanges::kNotUploadedNoticeID); }, test::kHangMilliseconds))
      << "the warning that the change had not reached the cloud stays up after it did";
}

// The session expires under the sign-out's closing push (the back end refuses the push and its renewal): the person
// is told the session expired, and the change it could not push is still recorded and said to wait for the account,
// whose next sign-in pushes it.
TEST_F(ApplicationSignOut, ASessionThatExpiresDuringTheClosingPushStillLeavesTheChangeWaiting) {
  ASSERT_TRUE(openCloudProject());
  std::optional<QUuid> note;
  signOutFromSettings([&] {
    note = addNote();
    endSessionAtBackEnd();
  });
  ASSERT_TRUE(note);
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  EXPECT_EQ(app->appState()->authError(), kSessionExpired);
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1) << "nothing reached the cloud";
  ASSERT_NO_FATAL_FAILURE(expectRecordedAsWaitingAndSaid("nothing says the change has not reached the cloud"));

  answerAgain();
  expectWaitingChangePushedAtNextSignIn(*note);
}

// What a sign-out told one account stays with it: another account signing in on this computer no longer sees the
// warning, which names the first account's project and address; the first account's next sign-in says what became of
// its change, which goes up then.
TEST_F(ApplicationSignOut, WhatTheSignOutToldOneAccountIsNotShownToTheNextOne) {
  backend.addAccount(QStringLiteral("usr_02"), QStringLiteral("grace@example.com"));
  ASSERT_TRUE(openCloudProject());
  std::optional<QUuid> note;
  signOutFromSettings([&] {
    note = addNote();
    endSessionAtBackEnd();
  });
  ASSERT_TRUE(note);
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  ASSERT_NO_FATAL_FAILURE(expectRecordedAsWaitingAndSaid("nothing says the change has not reached the cloud"));
  answerAgain();

  app->appState()->signIn(QStringLiteral("grace@example.com"), QStringLiteral("correct horse"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return app->appState()->currentUser() && app->appState()->currentUser()->id == QStringLiteral("usr_02") &&
               !app->appState()->isAuthenticating();
      },
      20'000));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !notice(WaitingCloudChanges::kNotUploadedNoticeID); }, test::kHangMilliseconds))
      << "the other account is shown the first account's warning";
  for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
    EXPECT_FALSE(shown.message.contains(QStringLiteral("ada@example.com"))) << shown.message.toStdString();
  }
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1) << "the other account pushed the first account's change";
  EXPECT_EQ(storedSettings().value(WaitingCloudChanges::kAccountsKey).toMap().value(bundle).toString(),
            QStringLiteral("usr_01"))
      << "the change no longer waits for its account";

  app->appState()->signOut();
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut() && !app->appState()->isAuthenticating(); }, 20'000));
  expectWaitingChangePushedAtNextSignIn(*note);
}

// The password was changed on another computer: the edit made here as the session ended cannot go up with it. It is
// recorded as waiting for the account and said so, and goes up at the account's next sign-in.
TEST_F(ApplicationSignOut, AnEditTheEndedSessionCouldNotPushWaitsForTheAccountAndIsSaidToWait) {
  ASSERT_TRUE(openCloudProject());
  endSessionAtBackEnd();
  const std::optional<QUuid> note = addNote();
  ASSERT_TRUE(note);
  app->commands()->action(QStringLiteral("save"))->trigger();
  ProjectSyncEngine* engine = editor()->cloudLink().syncEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isDirty() || engine->isRunning(); }, test::kHangMilliseconds));
  engine->flush();
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  EXPECT_EQ(app->appState()->authError(), kSessionExpired);
  ASSERT_NO_FATAL_FAILURE(expectRecordedAsWaitingAndSaid("nothing says the edit has not reached the cloud"));

  answerAgain();
  expectWaitingChangePushedAtNextSignIn(*note);
}

// Signing out while a local project is being moved to the cloud: the move does not finish, and the window says so;
// the storage it reserved at the back end is given back, and after signing in again the project, still on this
// computer only, moves to the cloud as it did the first time.
TEST_F(ApplicationSignOut, SigningOutDuringAMoveToCloudSaysItDidNotFinishAndLetsItBeMovedAgain) {
  Project local = project(QStringLiteral("Sketches"), {Track::TrackType::video});
  local.canvas.savedViewport = SavedViewport{0, 0, 1};
  bundle = home.path(QStringLiteral("projects/Sketches.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  ProjectDocumentIO::writeNewBundle(local, bundle);
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  ASSERT_TRUE(launch(bundle, local.name, {}, true));
  AppState* state = app->appState();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentUser().has_value(); }, test::kHangMilliseconds));
  const std::optional<ProjectStub> stub = state->route().stub();
  ASSERT_TRUE(stub);
  const QString projectText = local.id.toString(QUuid::WithoutBraces).toLower();

  // The move's first revision does not land while the person signs out.
  backend.script("PUT", kFinalize, Response::stalled(), 2 * APIClient::kMaxAttempts);
  const auto move = [&] {
    state->requestMoveToCloud(*stub, {});
    MoveToCloudDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          dialog = app->mainWindow()->findChild<MoveToCloudDialog*>();
          return dialog && dialog->projectSizeBytes().has_value();
        },
        test::kHangMilliseconds));
    if (dialog) dialog->confirm();
  };
  move();
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.projects().contains(projectText); }, test::kHangMilliseconds))
      << "the move reserved its storage";
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0; }, test::kHangMilliseconds));
  signOutFromSettings({});
  // The push the sign-out waits for never lands: the person signs out without waiting.
  QuitWhileUploadingDialog* finishing = nullptr;
  if (QTest::qWaitFor(
          [&] {
            finishing = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
            return signedOut() || (finishing && finishing->isVisible());
          },
          20'000) &&
      !signedOut()) {
    QTest::mouseClick(finishing->quitAnywayButton(), Qt::LeftButton);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice(RootNotices::kMoveToCloudFailedID).has_value(); }, 20'000))
      << "the window says the move did not finish";
  EXPECT_EQ(notice(RootNotices::kMoveToCloudFailedID)->message,
            QStringLiteral("Moving this project to the cloud didn't finish because you signed out, so it isn't in the "
                           "cloud. It's on this computer only; sign in and use Move to Cloud to try again."));
  EXPECT_FALSE(notice(WaitingCloudChanges::kNotUploadedNoticeID)) << "the move is not a change said to wait";
  EXPECT_TRUE(state->cloudProjects().moveProgress().isEmpty()) << "nothing says the move still runs";
  EXPECT_TRUE(backend.projects().value(projectText).contains(QStringLiteral("deletedAt")))
      << "the storage the move reserved was given back before the session ended";
  EXPECT_FALSE(CloudProjectsService::readCloudLinkage(bundle)) << "the project stays on this computer only";

  // Signed in again: the reservation is gone from the account, and the project moves as it did the first time.
  backend.answerStalled(Response::dropped());
  backend.unscript("PUT", kFinalize);
  state->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentUser().has_value() && !state->isAuthenticating(); },
                              test::kHangMilliseconds));
  move();
  ASSERT_TRUE(QTest::qWaitFor([&] { return CloudProjectsService::readCloudLinkage(bundle).has_value(); }, 20'000))
      << "moved again";
  EXPECT_EQ(backend.revisions(projectText).size(), 1);
}


// A move started from the project list, and the person signs out while it uploads: the finishing stage says the move
// will not finish (it does not promise an upload at the next sign-in), and once signed out the window says the move
// did not finish, though the list that started it has gone.
TEST_F(ApplicationSignOut, SigningOutDuringAMoveStartedFromTheProjectListSaysItDidNotFinish) {
  Project local = project(QStringLiteral("Sketches"), {Track::TrackType::video});
  local.canvas.savedViewport = SavedViewport{0, 0, 1};
  const QString library = ProjectsLibrary::shared().libraryRootURL();
  QDir().mkpath(library);
  bundle = QDir(library).filePath(QStringLiteral("Sketches.vornproj"));
  ProjectDocumentIO::writeNewBundle(local, bundle);
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  app = std::make_unique<Application>(
      Application::LaunchInputs{{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path("settings.ini")});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();
  AppState* state = app->appState();
  ProjectListView* list = nullptr;
  std::optional<ProjectStub> stub;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        list = state->currentUser() ? app->mainWindow()->findChild<ProjectListView*>() : nullptr;
        if (!list) return false;
        for (const ProjectStub& listed : list->listState()->projects()) {
          if (listed.id == local.id && listed.url) stub = listed;
        }
        return stub.has_value();
      },
      test::kHangMilliseconds));
  const QString projectText = local.id.toString(QUuid::WithoutBraces).toLower();

  backend.script("PUT", kFinalize, Response::stalled(), 2 * APIClient::kMaxAttempts);
  list->requestMoveToCloud(*stub);
  MoveToCloudDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = qobject_cast<MoveToCloudDialog*>(list->moveToCloudDialog());
        return dialog && dialog->projectSizeBytes().has_value();
      },
      test::kHangMilliseconds));
  dialog->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0; }, test::kHangMilliseconds));

  signOutFromSettings({});
  QuitWhileUploadingDialog* finishing = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        finishing = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
        return finishing && finishing->isVisible();
      },
      20'000));
  QStringList said;
  for (QLabel* label : finishing->findChildren<QLabel*>()) said.append(label->text());
  const QString saidText = said.join(QLatin1Char('\n'));
  EXPECT_FALSE(saidText.contains(QStringLiteral("upload the next time you sign in"))) << saidText.toStdString();
  EXPECT_TRUE(saidText.contains(QStringLiteral("use Move to Cloud to try again"))) << saidText.toStdString();
  QTest::mouseClick(finishing->quitAnywayButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice(RootNotices::kMoveToCloudFailedID).has_value(); }, 20'000))
      << "the window never says the move did not finish";
  EXPECT_EQ(notice(RootNotices::kMoveToCloudFailedID)->message,
            QStringLiteral("Moving this project to the cloud didn't finish because you signed out, so it isn't in the "
                           "cloud. It's on this computer only; sign in and use Move to Cloud to try again."));
  EXPECT_FALSE(notice(WaitingCloudChanges::kNotUploadedNoticeID)) << "the move is not a change said to wait";
  EXPECT_FALSE(CloudProjectsService::readCloudLinkage(bundle)) << "the project stays on this computer only";
  EXPECT_TRUE(backend.projects().value(projectText).contains(QStringLiteral("deletedAt")));
}

// The back end takes neither the note's push nor the lease's release before the person signs out without waiting:
// once the session has ended, what it still had out is not sent again with its tokens (a push, a release, a renewal).
// Only the revocation of its refresh token goes.
TEST_F(ApplicationSignOut, NothingGoesOutWithTheEndedSessionsTokensButItsRevocation) {
  ASSERT_TRUE(openCloudProject());
  backend.script("PUT", kFinalize, Response::stalled(), 2 * APIClient::kMaxAttempts);
  backend.script("DELETE", QStringLiteral("/v1/projects/{id}/lease"), Response::stalled(), 2 * APIClient::kMaxAttempts);
  const QByteArray bearer = "Bearer " + AuthSessionCoordinator::shared().accessToken()->toUtf8();
  signOutFromSettings([&] { ASSERT_TRUE(addNote()); });
  QuitWhileUploadingDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
        return dialog && dialog->isVisible();
      },
      20'000));
  QTest::mouseClick(dialog->quitAnywayButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut(); }, 20'000));
  qsizetype ended = -1;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (qsizetype index = 0; index < backend.requests().size(); ++index) {
          if (backend.requests().at(index).path == QStringLiteral("/v1/auth/logout")) ended = index;
        }
        return ended >= 0;
      },
      test::kHangMilliseconds))
      << "the session's refresh token was never revoked";
  const QString refresh = QJsonDocument::fromJson(backend.requests().at(ended).body)
                              .object()
                              .value(QStringLiteral("refreshToken"))
                              .toString();
  ASSERT_FALSE(refresh.isEmpty());
  // The connections of what was still out break: a request still alive would try again within a second or two.
  backend.dropStalled();
  const auto sentWithEndedTokens = [&] {
    QStringList sent;
    for (qsizetype index = ended + 1; index < backend.requests().size(); ++index) {
      const auto& request = backend.requests().at(index);
      if (request.headers.value("authorization") == bearer || request.body.contains(refresh.toUtf8()))
        sent.append(QString::fromLatin1(request.method) + u' ' + request.path);
    }
    return sent;
  };
  EXPECT_FALSE(QTest::qWaitFor([&] { return !sentWithEndedTokens().isEmpty(); }, 4000))
      << sentWithEndedTokens().join(QStringLiteral(", ")).toStdString();
}

// A session the back end ends while a local export of an open project runs (the account, read again, is refused
// and so is the renewal): the export needs no account. It runs to its end and its file is whole; the project stays
// open signed out, as a project kept for its failed save does, and the window says so. Closing it then leads to the
// sign-in.
TEST_F(ApplicationSignOut, ASessionThatEndsWhileAnExportRunsLetsTheExportFinishInTheProjectKeptOpen) {
  Project film = project(QStringLiteral("Reel"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  film.assets = {shot};
  constexpr int kClips = 30;
  for (int i = 0; i < kClips; ++i) {
    Clip clip = clipOf(shot, CardKind::video, 2);
    clip.startTime = 2.0 * i;
    film.timeline.tracks[0].clips.append(clip);
  }
  bundle = home.path(QStringLiteral("projects/Reel.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  ProjectDocumentIO::writeNewBundle(film, bundle);
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  ASSERT_NE(launch(bundle, film.name, {}, true), nullptr);
  AppState* state = app->appState();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentUser().has_value(); }, test::kHangMilliseconds));
  EditorState* reel = editor();

  ExportOptions options(film.resolution, ExportRange{});
  options.projectFrameRate = 30;
  options.quality = ExportQuality::low;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(640, 360);
  const QString movie = home.path(QStringLiteral("out/reel.mp4"));
  QDir().mkpath(home.path(QStringLiteral("out")));
  reel->exports().beginExport(QUrl::fromLocalFile(movie), options);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const EditorExport::ExportState& running = reel->exports().exportState();
        return !running.isRunning() ||
               (running.kind == EditorExport::ExportState::Kind::exporting && running.progress > 0.02);
      },
      test::kHangMilliseconds));
  ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the session could";

  // The back end refuses every token; the account is read again as the window comes to the front.
  backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("AUTH_UNAUTHORIZED")), 8);
  backend.script("POST", kRefresh,
                 Response::errorEnvelope(400, QString::fromLatin1(AuthSessionCoordinator::kRefreshInvalid)), 8);
  state->scheduleEntitlementsRefresh(EntitlementsRefreshReason::foreground);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->currentUser(); }, test::kHangMilliseconds))
      << "the back end's refusal did not end the session";
  EXPECT_EQ(state->route().kind(), AppRoute::Case::editor) << "the session's end closed the project";
  ASSERT_EQ(editor(), reel) << "the session's end closed the project";
  const bool stillExporting = reel->exports().exportState().isRunning();
  ASSERT_TRUE(stillExporting) << "the export ended before the session did; nothing was tested";
  const auto kept = [&]() -> std::optional<AppNotification> {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.id() == QLatin1String(Application::kKeptProjectNoticeID)) return shown;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(kept()) << "nothing said why the project stayed open signed out";
  EXPECT_EQ(kept()->message, QStringLiteral("Your session ended, so you're signed out. The export of \u201cReel\u201d "
                                            "goes on, and the project stays open until you close it."));

  EXPECT_TRUE(QTest::qWaitFor([&] { return editor() != reel || !reel->exports().exportState().isRunning(); }, 300000));
  EXPECT_EQ(state->route().kind(), AppRoute::Case::editor) << "the project closed under its export";
  ASSERT_EQ(editor(), reel) << "the project closed under its export";
  const EditorExport::ExportState end = reel->exports().exportState();
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  EXPECT_NEAR(test::probeFile(movie).duration, 2.0 * kClips, 0.2) << "the file is not whole";
  // The export no longer goes on: what the notice says still holds.
  ASSERT_TRUE(kept()) << "nothing says why the project stays open signed out";
  EXPECT_EQ(kept()->message,
            QStringLiteral("Your session ended, so you're signed out. The project stays open until you close it."));

  // Closed, the project leads to the sign-in, which says why; the notice that it stays open goes.
  reel->exports().dismissExport();
  state->closeProject();
  EXPECT_TRUE(QTest::qWaitFor([&] { return state->route() == AppRoute::signIn(); }, test::kHangMilliseconds));
  EXPECT_EQ(state->authError(), kSessionExpired);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !kept(); }, test::kHangMilliseconds))
      << "the sign-in screen says the project stays open";
}

}  // namespace
}  // namespace vorn::test
