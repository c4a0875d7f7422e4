#include "ApplicationEditorFixture.h"
#include "EditorCloseSettled.h"

#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "backend/APIClient.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/ProjectSyncEngine.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/Banner.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/support/LeaseCollisionDialog.h"
#include "editor/support/ReadOnlyBanner.h"
#include "editor/view/EditorView.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"
#include "support/Waits.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// A person opens a cloud project that another computer is editing, with the application signed in against the fake
// back end: everything below is what the application itself built (its editor environment, its lease control).
class ApplicationEditorLeaseTest : public ApplicationEditorFixture {
 protected:
  ApplicationEditorLeaseTest() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationEditorLeaseTest() override {
    // The editor's last save and its closing push and lease release end while the application still runs.
    if (EditorState* state = editor()) {
      state->close();
      EXPECT_TRUE(QTest::qWaitFor([state] { return editorCloseHasEnded(*state); }, test::kHangMilliseconds))
          << whatEditorCloseAwaits(*state);
    }
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // Writes the bundle linked to a cloud project the fake knows, which the other desk holds, and opens it.
  EditorState* openHeldProject() {
    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    Project linked = project(QStringLiteral("Harbour"), {Track::TrackType::video});
    const QString bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
    QDir().mkpath(home.path("projects"));
    ProjectDocumentIO::writeNewBundle(linked, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    listing.cloud = CloudLinkage{cloudID, std::nullopt, std::nullopt};
    BundleFiles::writeListing(bundle, listing);
    backend.projects().insert(cloudText(), QJsonObject{{QStringLiteral("id"), cloudText()},
                                                       {QStringLiteral("name"), QStringLiteral("Harbour")}});
    backend.takeLeaseAsOtherDevice(cloudText(), QStringLiteral("other-device"), QStringLiteral("Studio Desk"));

    launch(bundle, linked.name);
    return editor();
  }
  QString cloudText() const { return cloudID.toString(QUuid::WithoutBraces).toLower(); }
  int forcedAcquisitions() const {
    int count = 0;
    for (const auto& request : backend.requests()) {
      if (request.method != "POST" || !request.path.endsWith(QStringLiteral("/lease"))) continue;
      count += QJsonDocument::fromJson(request.body).object().value(QStringLiteral("force")).toBool();
    }
    return count;
  }

  // The lease the fake back end holds for the project belongs to this computer.
  bool leaseIsHere() const {
    return backend.leases().contains(cloudText()) &&
           backend.leases().value(cloudText()).deviceId != QStringLiteral("other-device");
  }
  // A sticky note dropped from the canvas rail, saved and sent at once; true once its push went through.
  bool addNoteAndPush(EditorState& state) {
    if (!state.generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280))) return false;
    if (!state.saveNow()) return false;
    ProjectSyncEngine* engine = state.cloudLink().syncEngine();
    if (!engine || !QTest::qWaitFor([&] { return engine->isDirty() || engine->isRunning(); }, 5000)) return false;
    engine->flush();
    return QTest::qWaitFor([&] { return !engine->isDirty() && !engine->isRunning() && pushRequests() > 0; }, 20'000);
  }
  // Waits for the collision dialog and presses "Take Over" while the back end drops every attempt of the first `asks`
  // lease asks (the network stack may send a dropped one twice); false when no dialog showed.
  bool takeOverWhileAsksAreDropped(int asks) {
    LeaseCollisionDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = app->mainWindow()->findChild<LeaseCollisionDialog*>()); }, 10000))
      return false;
    backend.script("POST", QStringLiteral("/v1/projects/{id}/lease"), FakeHttpServer::Response::dropped(),
                   2 * APIClient::kMaxAttempts * asks);
    QTest::mouseClick(dialog->takeOverButton(), Qt::LeftButton);
    return true;
  }
  // The toast the editor shows, as a person reads it.
  QString toastText() const {
    auto* toast = view ? view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast")) : nullptr;
    return toast && toast->isVisible() ? toast->messageLabel()->text() : QString();
  }

  int pushRequests() const {
    int count = 0;
    for (const auto& request : backend.requests()) count += request.path.endsWith(QStringLiteral("/push/prepare"));
    return count;
  }

  FakeBackend backend;
  ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  QUuid cloudID = QUuid::createUuid();
};

TEST_F(ApplicationEditorLeaseTest, AProjectAnotherComputerEditsOpensReadOnlyAndCanBeTakenBack) {
  EditorState* state = openHeldProject();
  ASSERT_TRUE(state);
  EXPECT_TRUE(QTest::qWaitFor([&] { return state->cloudLink().isCloudLinked(); }, test::kHangMilliseconds));

  // The collision dialog names the other desk, and the project stays editable until the person answers.
  LeaseCollisionDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = app->mainWindow()->findChild<LeaseCollisionDialog*>()); },
                              test::kHangMilliseconds));
  EXPECT_EQ(dialog->options().holder.deviceName, QStringLiteral("Studio Desk"));
  EXPECT_FALSE(state->editingMode().readOnly);

  QTest::mouseClick(dialog->openReadOnlyButton(), Qt::LeftButton);
  ReadOnlyBanner* banner = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (banner = app->mainWindow()->findChild<ReadOnlyBanner*>()); },
                              test::kHangMilliseconds));
  EXPECT_TRUE(state->editingMode().readOnly);
  EXPECT_EQ(banner->options().holder.deviceId, QStringLiteral("other-device"));
  EXPECT_EQ(banner->options().holder.deviceName, QStringLiteral("Studio Desk"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return banner->isVisible() && banner->shownMessage().contains(QStringLiteral("Studio Desk")); }, 5000))
      << banner->shownMessage().toStdString();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !app->mainWindow()->findChild<LeaseCollisionDialog*>(); }, test::kHangMilliseconds));

  // The bundle holds work the cloud lacks, but without the lease nothing goes out, not even on Sync Now.
  ProjectSyncEngine* engine = state->cloudLink().syncEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->isDirty());
  bool flushed = false;
  engine->flush([&] { flushed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return flushed; }, test::kHangMilliseconds));
  EXPECT_EQ(pushRequests(), 0);
  EXPECT_TRUE(engine->isDirty());

  // Two quick clicks on "Take Back Editing" take the lease once.
  const int before = forcedAcquisitions();
  QTest::mouseClick(banner->takeBackButton(), Qt::LeftButton);
  QTest::mouseClick(banner->takeBackButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->editingMode().readOnly; }, test::kHangMilliseconds));
  EXPECT_EQ(forcedAcquisitions(), before + 1);
  EXPECT_NE(backend.leases().value(cloudText()).deviceId, QStringLiteral("other-device"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->isDirty() && !engine->isRunning(); }, 10000))
      << "the work goes out once the lease is this computer's";
  EXPECT_GE(pushRequests(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app->mainWindow()->findChild<ReadOnlyBanner*>() ||
                                           !app->mainWindow()->findChild<ReadOnlyBanner*>()->isVisible(); },
                              test::kHangMilliseconds));
}

// "Take Over" pressed while the back end drops every request for a moment: the take-over is asked again while the
// dialog waits, and the lease becomes this computer's. The note made afterwards goes into the project itself: the
// editor never turns read-only under the other desk, and no copy is made.
// The collision dialog's "since" is a time of the back end's clock: with this computer's clock nine minutes slow or
// fast it still reads as the minute before, never as a time still to come nor as one longer ago.
TEST_F(ApplicationEditorLeaseTest, TheCollisionDialogReadsTheHoldersTimeAgainstTheBackEndsClock) {
  for (const int minutesAhead : {9, -9}) {
    SCOPED_TRACE(minutesAhead > 0 ? "this computer's clock nine minutes slow" : "nine minutes fast");
    backend.setClockOffset(std::chrono::minutes(minutesAhead));
    // The other desk took its lease 75 seconds ago by the back end's reckoning: it runs out 15 seconds from now.
    backend.setLeaseLifetimeSeconds(15);
    EditorState* state = openHeldProject();
    ASSERT_TRUE(state);
    LeaseCollisionDialog* dialog = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = app->mainWindow()->findChild<LeaseCollisionDialog*>()); }, 10000));
    EXPECT_EQ(dialog->firstParagraphShown(),
              QStringLiteral("\u201CStudio Desk\u201D has been editing this project since 1 minute ago. Two computers "
                             "editing at once is how a version gets lost, so Vorn asks first."));
    QTest::mouseClick(dialog->openReadOnlyButton(), Qt::LeftButton);
    state->close();
    EXPECT_TRUE(QTest::qWaitFor([state] { return editorCloseHasEnded(*state); }, test::kHangMilliseconds));
    view = nullptr;
    app.reset();
    QDir(home.path(QStringLiteral("projects/Harbour.vornproj"))).removeRecursively();
    cloudID = QUuid::createUuid();
  }
}

TEST_F(ApplicationEditorLeaseTest, ATakeOverTheCloudMissesIsAskedAgainAsATakeOver) {
  EditorState* state = openHeldProject();
  ASSERT_TRUE(state);
  const int before = forcedAcquisitions();
  ASSERT_TRUE(takeOverWhileAsksAreDropped(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return leaseIsHere(); }, 20'000)) << "the take-over was never made";
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !app->mainWindow()->findChild<LeaseCollisionDialog*>(); }, test::kHangMilliseconds));
  EXPECT_GE(forcedAcquisitions(), before + 2);
  EXPECT_FALSE(state->editingMode().readOnly);
  EXPECT_FALSE(state->cloudLink().editsWithoutLease());
  EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();

  ASSERT_TRUE(addNoteAndPush(*state));
  EXPECT_FALSE(state->editingMode().readOnly);
  EXPECT_FALSE(state->cloudLink().cloudForkNotice());
  EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy";
  EXPECT_TRUE(leaseIsHere());
}

// "Take Over" while the back end answers none of its asks: the dialog goes and, before any edit, the window says that
// this computer has not taken over. Once the back end answers (the note's push is refused for the other desk's lease)
// the lease is taken over, not merely asked for: the note goes into the project, without a copy, and the editor
// stays editable.
TEST_F(ApplicationEditorLeaseTest, ATakeOverThatCannotReachTheCloudSaysSoAndTakesOverOnceItAnswers) {
  EditorState* state = openHeldProject();
  ASSERT_TRUE(state);
  ASSERT_TRUE(takeOverWhileAsksAreDropped(EditorCloudLink::kTakeOverAttempts));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->mainWindow()->findChild<LeaseCollisionDialog*>(); }, 30'000));
  EXPECT_FALSE(state->editingMode().readOnly);
  EXPECT_TRUE(state->cloudLink().takesOverWhenReachable());
  EXPECT_TRUE(QTest::qWaitFor([&] { return toastText() == EditorCloudLink::takeOverUnavailableText(); },
                              test::kHangMilliseconds))
      << toastText().toStdString();
  EXPECT_FALSE(leaseIsHere());

  backend.unscript("POST", QStringLiteral("/v1/projects/{id}/lease"));
  ASSERT_TRUE(addNoteAndPush(*state));
  EXPECT_TRUE(leaseIsHere());
  EXPECT_FALSE(state->cloudLink().takesOverWhenReachable());
  EXPECT_FALSE(state->editingMode().readOnly);
  EXPECT_FALSE(state->cloudLink().cloudForkNotice());
  EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy";
}

}  // namespace
}  // namespace vorn::test
