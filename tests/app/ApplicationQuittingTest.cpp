// Quitting with a cloud project open, the way the application quits: the menu's Quit (Ctrl+Q) or a termination
// signal, each ending the event loop Application::run() runs, against the fake back end.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/QuitUploadCoordinator.h"
#include "app/WaitingCloudChanges.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "backend/APIClient.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"
#include "support/NetworkSettled.h"
#include "support/Waits.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace vorn::test {
namespace {

using Response = FakeHttpServer::Response;

enum class Quit { menu, signal };

const char* quitName(Quit how) { return how == Quit::menu ? "Ctrl+Q" : "SIGTERM"; }

// Longer than everything quitting may wait for (the save, the push and the lease releases, each bounded), so that it
// trips only when quitting hangs.
constexpr qint64 kQuitHangsAfterMilliseconds = 40'000;

class ApplicationQuitting : public ApplicationEditorFixture {
 protected:
  ApplicationQuitting() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationQuitting() override {
    backend.answerStalled(Response::dropped());
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // A cloud project with its first head, its bundle linked to that head (as a download leaves it) and opened with the
  // session stored (in a verification run, which signs nobody in, unless `asAPerson`); true once this computer holds
  // the project's lease.
  bool openCloudProject(bool asAPerson = false) {
    cloudID = QUuid::createUuid();
    Project linked = project(QStringLiteral("Harbour"), {Track::TrackType::video});
    linked.id = cloudID;
    // The viewport an opened project keeps, so that opening it changes nothing there is to push.
    linked.canvas.savedViewport = SavedViewport{0, 0, 1};
    const QString document =
        HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(linked, {})));
    firstHead = QUuid::fromString(backend.addProjectWithHead(cloudText(), linked.name, QJsonArray{}, document));
    linked.baseRevisionID = firstHead;
    bundle = home.path(QStringLiteral("projects/Harbour-%1.vornproj").arg(cloudText().left(8)));
    QDir().mkpath(home.path(QStringLiteral("projects")));
    ProjectDocumentIO::writeNewBundle(linked, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    listing.cloud = CloudLinkage{cloudID, firstHead, linked.modifiedAt};
    BundleFiles::writeListing(bundle, listing);

    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    if (!launch(bundle, linked.name, {}, asAPerson)) return false;
    EditorState* state = editor();
    return QTest::qWaitFor(
        [&] {
          return (!asAPerson || app->appState()->currentUser()) && state->cloudLink().syncEngine() &&
                 state->cloudLink().leaseClient() && state->cloudLink().leaseClient()->holdsLease() &&
                 backend.leases().contains(cloudText());
        },
        10'000);
  }
  QString cloudText() const { return cloudID.toString(QUuid::WithoutBraces).toLower(); }

  // A sticky note dropped from the canvas rail and not saved yet: the autosave's quiet window is still running.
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

  // Quits as the person (or the session ending) does and runs the application until its run has ended; answers the
  // time that took. `whileQuitting` runs every 20 ms meanwhile.
  qint64 quit(Quit how, const std::function<void()>& whileQuitting = {}) {
    QTimer::singleShot(0, app->mainWindow(), [this, how] {
      if (how == Quit::menu) {
        app->commands()->action(QStringLiteral("quit"))->trigger();
      } else {
        ::kill(::getpid(), SIGTERM);
      }
    });
    QTimer watching;
    if (whileQuitting) {
      QObject::connect(&watching, &QTimer::timeout, whileQuitting);
      watching.start(20);
    }
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(app->run(), 0);
    return elapsed.elapsed();
  }

  // The card ids of the cloud head's document.
  QStringList headCardIDs() const {
    QStringList ids;
    const auto gzip = HeadDocument::strictBase64(
        backend.revisions(cloudText()).last().value(QStringLiteral("documentGzipBase64")).toString());
    if (!gzip) return ids;
    for (const CanvasCard& card : HeadDocument::decodeProject(Gzip::decode(*gzip)).canvas.cards)
      ids.append(card.id.toString(QUuid::WithoutBraces));
    return ids;
  }
  bool leaseReleaseRunning() const { return runningRequests().contains(QStringLiteral("/lease")); }

  FakeBackend backend;
  ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  QUuid cloudID;
  QUuid firstHead;
  QString bundle;
};

// Quitting gives the lease back and waits, bounded, for the back end's answer: when the answer comes the other
// computer can edit at once; when it never comes quitting still ends, within its bounds.
TEST_F(ApplicationQuitting, GivesTheEditLeaseBackAndWaitsBoundedForTheAnswer) {
  for (const Quit how : {Quit::menu, Quit::signal}) {
    for (const bool answered : {true, false}) {
      SCOPED_TRACE(std::string(quitName(how)) + (answered ? ", answered" : ", never answered"));
      ASSERT_TRUE(openCloudProject());
      if (!answered) {
        backend.script("DELETE", QStringLiteral("/v1/projects/{id}/lease"), Response::stalled(),
                       2 * APIClient::kMaxAttempts);
      }
      const qint64 took = quit(how);
      EXPECT_LT(took, kQuitHangsAfterMilliseconds);
      if (answered) {
        EXPECT_FALSE(backend.leases().contains(cloudText())) << "another computer can edit at once";
        EXPECT_FALSE(leaseReleaseRunning()) << "the release was answered before the application ended";
      } else {
        EXPECT_GE(backend.stalledCount(), 1) << "the release was sent";
      }
      backend.unscript("DELETE", QStringLiteral("/v1/projects/{id}/lease"));
      backend.answerStalled(Response::dropped());
      view = nullptr;
      app.reset();
    }
  }
}

// A note added a moment before quitting, inside the autosave's quiet window: quitting saves it, pushes it (its
// progress shown while the back end takes its time to answer) and only then gives the lease back. The cloud's head
// holds the note, built on the head the bundle was opened at. The finalise reaches the back end before the progress
// shows, or (as on a busy machine) only after it, behind a slow preparation.
TEST_F(ApplicationQuitting, PushesANoteAddedJustBeforeWithItsProgressShown) {
  const struct {
    Quit how;
    bool preparedSlowly;
  } cases[] = {{Quit::menu, false}, {Quit::signal, false}, {Quit::menu, true}, {Quit::signal, true}};
  for (const auto& [how, preparedSlowly] : cases) {
    SCOPED_TRACE(std::string(quitName(how)) + (preparedSlowly ? ", the push prepared slowly" : ""));
    ASSERT_TRUE(openCloudProject());
    const std::optional<QUuid> note = addNote();
    ASSERT_TRUE(note);
    backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"), Response::stalled());
    if (preparedSlowly) {
      // Nothing to upload (the project has no media), answered well after the progress shows.
      Response prepared = Response::json(
          200, QJsonDocument(QJsonObject{{QStringLiteral("missing"), QJsonArray{}},
                                         {QStringLiteral("expiresAt"),
                                          QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate)}})
                   .toJson(QJsonDocument::Compact));
      prepared.delayMilliseconds = int(QuitUploadCoordinator::kShowClosingPushAfterSeconds * 1000) + 1000;
      backend.script("POST", QStringLiteral("/v1/projects/{id}/push/prepare"), prepared);
    }
    QString shownTitle;
    bool finaliseAnswered = false;
    const qint64 took = quit(how, [&] {
      // The finalise is held until the progress has been seen, and answered once it has reached the back end: on a
      // busy machine it may come only after the progress shows, behind the push's preparation (the files' digests
      // written down, the upload asked for, the revision noted in the bundle).
      if (auto* dialog = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
          dialog && dialog->isVisible() && shownTitle.isEmpty()) {
        shownTitle = dialog->title()->text();
      }
      if (!shownTitle.isEmpty() && !finaliseAnswered) {
        finaliseAnswered = backend.answerStalled(Response::dropped()) > 0;
      }
    });
    EXPECT_LT(took, kQuitHangsAfterMilliseconds);
    EXPECT_EQ(shownTitle, QStringLiteral("Finishing the upload\u2026"));
    // The dropped finalise is sent again by the client and lands.
    const QList<QJsonObject> revisions = backend.revisions(cloudText());
    ASSERT_EQ(revisions.size(), 2);
    EXPECT_EQ(revisions.last().value(QStringLiteral("parentRevisionId")).toString(),
              firstHead.toString(QUuid::WithoutBraces).toLower());
    EXPECT_TRUE(headCardIDs().contains(note->toString(QUuid::WithoutBraces)));
    EXPECT_FALSE(backend.leases().contains(cloudText()));
    EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy";
    view = nullptr;
    app.reset();
    backend.projects().clear();
  }
}

// A note whose push the back end never answers while quitting: quitting still ends within its bounds, with the note
// in the bundle and not in the cloud. The next launch, signed in, says that changes are waiting and pushes the note on
// top of the head it was made on, before the person opens anything: no conflicted copy. When another computer moved
// the head meanwhile, the launch makes no copy either: it says the changes still wait, for the editor to settle.
TEST_F(ApplicationQuitting, ANoteQuittingCouldNotPushIsPushedAtTheNextLaunchWithoutACopy) {
  for (const bool movedElsewhere : {false, true}) {
    SCOPED_TRACE(movedElsewhere ? "the head moved elsewhere meanwhile" : "the head as it was");
    ASSERT_TRUE(openCloudProject());
    const std::optional<QUuid> note = addNote();
    ASSERT_TRUE(note);
    backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"), Response::stalled(), 10);
    EXPECT_LT(quit(Quit::menu), kQuitHangsAfterMilliseconds);
    EXPECT_EQ(backend.revisions(cloudText()).size(), 1) << "nothing reached the cloud";
    bool inBundle = false;
    for (const CanvasCard& card : ProjectDocumentIO::readProject(bundle).canvas.cards) inBundle |= card.id == *note;
    EXPECT_TRUE(inBundle) << "the note was saved";
    view = nullptr;
    app.reset();
    backend.answerStalled(Response::dropped());
    backend.unscript("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"));
    const QString head =
        movedElsewhere
            ? backend.pushRevisionAsOtherDevice(
                  cloudText(),
                  backend.revisions(cloudText()).last().value(QStringLiteral("documentGzipBase64")).toString())
            : firstHead.toString(QUuid::WithoutBraces).toLower();

    // The next launch, as the person starts the application: signed in, on the project list.
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))});
    app->mainWindow()->show();
    const QStringList name{QFileInfo(bundle).completeBaseName()};
    const auto notice = [&]() -> std::optional<AppNotification> {
      for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
        if (shown.id() == QLatin1String(WaitingCloudChanges::kNoticeID)) return shown;
      }
      return std::nullopt;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice() && notice()->message == WaitingCloudChanges::waitingText(name); },
                                test::kHangMilliseconds));
    const QString last =
        movedElsewhere ? WaitingCloudChanges::stillWaitingText(name) : WaitingCloudChanges::pushedText(name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice() && notice()->message == last; }, 20'000))
        << (notice() ? notice()->message.toStdString() : std::string("no notice"));
    const QList<QJsonObject> revisions = backend.revisions(cloudText());
    if (movedElsewhere) {
      EXPECT_EQ(revisions.size(), 2) << "the other computer's revision only";
    } else {
      ASSERT_EQ(revisions.size(), 2);
      EXPECT_EQ(revisions.last().value(QStringLiteral("parentRevisionId")).toString(), head);
      EXPECT_TRUE(headCardIDs().contains(note->toString(QUuid::WithoutBraces)));
    }
    EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.leases().contains(cloudText()); }, test::kHangMilliseconds))
        << "the lease taken to push goes back";
    EXPECT_EQ(QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
                  .value(QLatin1String(WaitingCloudChanges::kSettingsKey))
                  .toStringList()
                  .isEmpty(),
              !movedElsewhere)
        << "what could not go stays waiting";
    view = nullptr;
    app.reset();
    backend.projects().clear();
    QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
        .remove(QLatin1String(WaitingCloudChanges::kSettingsKey));
  }
}

// A computer that only watched another edit (read-only under its lease, following its pushes) has no change of its own
// to leave: quitting records nothing as waiting for the next launch.
TEST_F(ApplicationQuitting, AComputerThatOnlyWatchedLeavesNothingWaiting) {
  ASSERT_TRUE(openCloudProject());
  EditorState* state = editor();
  backend.takeLeaseAsOtherDevice(cloudText(), QStringLiteral("other-device"), QStringLiteral("Studio Desk"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->editingMode().readOnly; }, test::kHangMilliseconds));
  const QString head = backend.pushRevisionAsOtherDevice(
      cloudText(), backend.revisions(cloudText()).last().value(QStringLiteral("documentGzipBase64")).toString());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return state->fullProject().baseRevisionID == QUuid::fromString(head); }, 10'000))
      << "the read-only computer follows the other's push";
  EXPECT_LT(quit(Quit::menu), kQuitHangsAfterMilliseconds);
  EXPECT_TRUE(QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
                  .value(QLatin1String(WaitingCloudChanges::kSettingsKey))
                  .toStringList()
                  .isEmpty())
      << "a computer that changed nothing recorded the project as waiting";
}

// What the next launch says of changes a quit left waiting is what became of them: a move the person quit without
// finishing is told as a move that did not finish, a project whose folder went elsewhere meanwhile as one whose
// changes were not uploaded, and a bundle that held nothing of this computer's (a read-only computer that only
// watched) not at all. None of them is said to be in the cloud.
class ApplicationQuittingWaiting : public ApplicationQuitting {
 protected:
  // The next launch, as the person starts the application: signed in, on the project list; the notices it shows
  // once its waiting changes are settled.
  QList<AppNotification> relaunchAndSettle() {
    view = nullptr;
    app.reset();
    backend.answerStalled(Response::dropped());
    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))});
    app->mainWindow()->show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return app->appState()->currentUser() &&
                 QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
                     .value(QLatin1String(WaitingCloudChanges::kSettingsKey))
                     .isNull();
        },
        20'000))
        << "the waiting changes were settled";
    QList<AppNotification> shown;
    for (const AppNotification& notice : app->notificationCenter()->visibleNotifications()) {
      if (notice.id() == QLatin1String(WaitingCloudChanges::kNoticeID) ||
          notice.id() == QLatin1String(WaitingCloudChanges::kNotUploadedNoticeID))
        shown.append(notice);
    }
    return shown;
  }
  static bool saysInTheCloud(const QList<AppNotification>& shown) {
    for (const AppNotification& notice : shown) {
      if (notice.message.contains(QStringLiteral("in the cloud now"))) return true;
    }
    return false;
  }
};

TEST_F(ApplicationQuittingWaiting, QuitAnywayDuringAMoveToCloudIsToldAsAMoveThatDidNotFinish) {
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
  backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"), Response::stalled(), 10);
  state->requestMoveToCloud(*state->route().stub(), {});
  MoveToCloudDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = app->mainWindow()->findChild<MoveToCloudDialog*>();
        return dialog && dialog->projectSizeBytes().has_value();
      },
      test::kHangMilliseconds));
  dialog->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0; }, test::kHangMilliseconds));
  // The question about the upload comes up; the person quits anyway.
  bool answered = false;
  EXPECT_LT(quit(Quit::menu,
                 [&] {
                   auto* asked = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
                   if (!answered && asked && asked->isVisible() && asked->quitAnywayButton()) {
                     answered = true;
                     asked->quitAnywayButton()->click();
                   }
                 }),
            kQuitHangsAfterMilliseconds);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(CloudProjectsService::readCloudLinkage(bundle)) << "the project stayed local";

  const QList<AppNotification> shown = relaunchAndSettle();
  EXPECT_FALSE(saysInTheCloud(shown));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.front().message, WaitingCloudChanges::moveUnfinishedText({QStringLiteral("Sketches")}));
}

// The account the change was made under is told; a change left waiting while nobody was signed in (a verification
// run) has nothing left that says whose it was once its folder has gone, and is told to nobody.
TEST_F(ApplicationQuittingWaiting, AFolderRenamedWhileTheApplicationWasClosedIsToldAsNotUploaded) {
  ASSERT_TRUE(openCloudProject(/*asAPerson=*/true));
  ASSERT_TRUE(addNote());
  backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"), Response::stalled(), 10);
  EXPECT_LT(quit(Quit::menu), kQuitHangsAfterMilliseconds);
  view = nullptr;
  app.reset();
  const QString renamed = home.path(QStringLiteral("projects/Harbour (renamed).vornproj"));
  ASSERT_TRUE(QDir().rename(bundle, renamed));
  backend.unscript("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"));

  const QList<AppNotification> shown = relaunchAndSettle();
  EXPECT_FALSE(saysInTheCloud(shown));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.front().message, WaitingCloudChanges::folderGoneText(QFileInfo(bundle).completeBaseName(), bundle));
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1) << "nothing was pushed";

  // The same left waiting for no account.
  QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
      .setValue(QLatin1String(WaitingCloudChanges::kSettingsKey), QStringList{bundle});
  const QList<AppNotification> toldNobody = relaunchAndSettle();
  EXPECT_TRUE(toldNobody.isEmpty()) << toldNobody.front().message.toStdString();
}

TEST_F(ApplicationQuittingWaiting, ABundleThatHeldNothingOfThisComputersSaysNothing) {
  // A bundle linked to its head with nothing unpushed, as a read-only computer that only watched the project
  // leaves it, listed as waiting by the quit.
  cloudID = QUuid::createUuid();
  Project watched = project(QStringLiteral("Watched"), {Track::TrackType::video});
  watched.id = cloudID;
  firstHead = QUuid::fromString(backend.addProjectWithHead(cloudText(), watched.name, QJsonArray{}, QString()));
  watched.baseRevisionID = firstHead;
  bundle = home.path(QStringLiteral("projects/Watched.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  ProjectDocumentIO::writeNewBundle(watched, bundle);
  ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
  listing.cloud = CloudLinkage{cloudID, firstHead, ProjectDocumentIO::readProject(bundle).modifiedAt};
  BundleFiles::writeListing(bundle, listing);
  QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
      .setValue(QLatin1String(WaitingCloudChanges::kSettingsKey), QStringList{bundle});

  const QList<AppNotification> shown = relaunchAndSettle();
  EXPECT_TRUE(shown.isEmpty()) << shown.front().message.toStdString();
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1);
}

}  // namespace
}  // namespace vorn::test
