#include "ApplicationEditorFixture.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "cloud/views/CloudNoticeBanner.h"
#include "cloud/views/CloudSyncStatusView.h"
#include "design/controls/ActionButton.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"
#include "support/Waits.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using ApplicationCloudSyncTest = test::ApplicationEditorFixture;

CloudSyncStatusView* cloudGlyph(EditorView* view) {
  return view->toolbar()->findChild<CloudSyncStatusView*>(QStringLiteral("editor.toolbar.cloud"));
}

// A person with an account opens a project that lives only on this computer: the toolbar's cloud glyph offers the
// move, and clicking it brings up the application's move-to-cloud dialog for this project. Signed out, the glyph
// is not there.
TEST_F(ApplicationCloudSyncTest, TheCloudGlyphOffersTheMoveOnceSignedIn) {
  ASSERT_NE(open(project(QStringLiteral("Harbour"), {Track::TrackType::video})), nullptr);
  CloudSyncStatusView* glyph = cloudGlyph(view);
  ASSERT_NE(glyph, nullptr);
  EXPECT_FALSE(glyph->isVisible());

  AppState* state = app->appState();
  UserDTO user;
  user.id = QStringLiteral("u1");
  user.email = QStringLiteral("editor@example.com");
  state->setCurrentUser(user);
  ASSERT_TRUE(glyph->isVisible());
  EXPECT_EQ(glyph->toolTip(), QStringLiteral("Move to Cloud"));
  EXPECT_EQ(glyph->accessibleName(), QStringLiteral("Cloud sync"));
  QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
  ASSERT_TRUE(state->moveToCloudRequest());
  EXPECT_EQ(state->moveToCloudRequest()->stub.id, editor()->project().id);
  EXPECT_FALSE(glyph->isOverlayPresented());
}

// This computer's work was saved as a separate copy: a banner under the toolbar says so, and Show Copy takes the
// person back to the project list, where the copy is.
TEST_F(ApplicationCloudSyncTest, AForkNoticeShowsItsBannerAndShowCopyGoesToTheProjectList) {
  ASSERT_NE(open(project(QStringLiteral("Harbour"), {Track::TrackType::video})), nullptr);
  editor()->cloudLink().setCloudForkNotice(
      CloudForkNotice::separateCopy(QStringLiteral("Harbour (2)"), QUuid::createUuid()));
  CloudNoticeBanner* banner = view->cloudForkBanner();
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([banner] { return banner->isVisible(); }, test::kHangMilliseconds));
  const QRect toolbar(view->toolbar()->mapTo(view, QPoint()), view->toolbar()->size());
  const QRect shown(banner->mapTo(view, QPoint()), banner->size());
  EXPECT_GE(shown.top(), toolbar.bottom());
  EXPECT_LT(shown.top(), toolbar.bottom() + 40);
  EXPECT_TRUE(banner->shownDetail().startsWith(QStringLiteral("Another computer had already changed")));

  auto* showCopy = banner->findChild<VornFoundation::ActionButton*>(QStringLiteral("editor.cloud-forked.show-copy"));
  ASSERT_NE(showCopy, nullptr);
  QTest::mouseClick(showCopy, Qt::LeftButton, {}, showCopy->rect().center());
  EXPECT_EQ(app->appState()->route().kind(), AppRoute::Case::projectList);
}

// A signed-in person with a cloud project, against the fake back end: the bundle on disk holds exactly what the
// cloud head holds (so it opens synced) plus one picture the cloud does not have yet, which the next upload sends.
class ApplicationCloudSyncOnBackendTest : public test::ApplicationEditorFixture {
 protected:
  ApplicationCloudSyncOnBackendTest() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationCloudSyncOnBackendTest() override {
    // Whatever upload is held goes through, so the closing push and the lease's release end while the application
    // still runs.
    backend.unscript("PUT", QStringLiteral("/blobs/{key}"));
    backend.answerStalled(test::FakeHttpServer::Response::dropped());
    if (EditorState* state = editor()) {
      state->close();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.leases().contains(cloudText()); }, test::kHangMilliseconds));
    }
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  EditorView* openSyncedProject() {
    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
    Project linked = project(QStringLiteral("Harbour"), {Track::TrackType::video});
    Asset still;
    still.id = QUuid::createUuid();
    still.type = Asset::AssetType::image;
    still.name = QStringLiteral("Still");
    still.url = QUrl::fromLocalFile(bundle + QStringLiteral("/Media/still.png"));
    still.width = 16;
    still.height = 12;
    still.createdAt = linked.createdAt;
    linked.assets.append(still);
    linked.canvas.cards.append(cardOf(still, CardKind::image, 0, 0));
    QDir().mkpath(home.path("projects"));
    ProjectDocumentIO::writeNewBundle(linked, bundle);
    QDir().mkpath(bundle + QStringLiteral("/Media"));
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    EXPECT_TRUE(picture.save(bundle + QStringLiteral("/Media/still.png")));

    const QString document = HeadDocument::encode(
        ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(linked, bundle)));
    head = QUuid::fromString(backend.addProjectWithHead(cloudText(), linked.name, QJsonArray{}, document));
    linked.baseRevisionID = head;
    ProjectDocumentIO::write(linked, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    listing.cloud = CloudLinkage{cloudID, head, linked.modifiedAt};
    BundleFiles::writeListing(bundle, listing);
    return launch(bundle, linked.name);
  }
  QString cloudText() const { return cloudID.toString(QUuid::WithoutBraces).toLower(); }
  QByteArray bundleFile(const QString& name) const {
    QFile file(bundle + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  VornFoundation::ActionButton* overlayButton(CloudSyncStatusView* glyph, CloudSyncOverlayModel::Action action) {
    if (!glyph->overlay()) return nullptr;
    return glyph->overlay()->findChild<VornFoundation::ActionButton*>(CloudSyncOverlayModel::accessibilityIdentifier(action));
  }
  static QString overlayTitle(CloudSyncStatusView* glyph) {
    const auto* title = glyph->overlay() ? glyph->overlay()->findChild<QLabel*>(QStringLiteral("editor.cloud-overlay.title"))
                                         : nullptr;
    return title && title->isVisible() ? title->text() : QString();
  }

  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  QUuid cloudID = QUuid::createUuid();
  QUuid head;
  QString bundle;
};

// The glyph of a synced project opens its details, which say so. After an edit, Sync Now starts the upload of the
// picture the cloud lacks; while it is held, the details offer Stop, which ends the upload: the engine is no longer
// uploading, the cloud head is the one before and the bundle keeps the edit and its picture as they are.
TEST_F(ApplicationCloudSyncOnBackendTest, TheOverlayOfASyncedProjectStopsARunningUpload) {
  ASSERT_NE(openSyncedProject(), nullptr);
  EditorState* state = editor();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return state->cloudLink().isCloudLinked() && state->cloudLink().syncEngine(); }, 5000));
  ProjectSyncEngine* engine = state->cloudLink().syncEngine();
  CloudSyncStatusView* glyph = cloudGlyph(view);
  ASSERT_NE(glyph, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return glyph->isVisible(); }, test::kHangMilliseconds));
  EXPECT_EQ(glyph->toolTip(), QStringLiteral("Synced to cloud"));

  QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
  ASSERT_TRUE(glyph->isOverlayPresented());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return glyph->overlay() && glyph->overlay()->isVisible(); }, test::kHangMilliseconds));
  EXPECT_EQ(overlayTitle(glyph), QStringLiteral("Synced"));
  EXPECT_NE(overlayButton(glyph, CloudSyncOverlayModel::Action::deleteFromCloud), nullptr);

  // An edit, saved with File > Save: the details now offer Sync Now.
  state->timelineState().addTrack(Track::TrackType::audio);
  const qsizetype tracks = state->timelineState().timeline().tracks.size();
  app->commands()->action(QStringLiteral("save"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ProjectDocumentIO::readProject(bundle).timeline.tracks.size() == tracks; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlayTitle(glyph) == QStringLiteral("Changes pending"); },
                              test::kHangMilliseconds));
  const QByteArray savedDocument = bundleFile(QStringLiteral("project.json"));
  const QByteArray picture = bundleFile(QStringLiteral("Media/still.png"));

  backend.script("PUT", QStringLiteral("/blobs/{key}"), test::FakeHttpServer::Response::stalled());
  VornFoundation::ActionButton* syncNow = overlayButton(glyph, CloudSyncOverlayModel::Action::syncNow);
  ASSERT_NE(syncNow, nullptr);
  QTest::mouseClick(syncNow, Qt::LeftButton, {}, syncNow->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 1; }, test::kHangMilliseconds))
      << "the picture's upload is held";
  EXPECT_EQ(engine->state(), SyncState::syncing);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return overlayTitle(glyph) == QStringLiteral("Syncing"); }, test::kHangMilliseconds));

  VornFoundation::ActionButton* stop = overlayButton(glyph, CloudSyncOverlayModel::Action::stopUpload);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->options().title, QStringLiteral("Stop"));
  EXPECT_TRUE(stop->isVisible());
  QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
  EXPECT_EQ(engine->state(), SyncState::pausedByUser);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isRunning(); }, test::kHangMilliseconds));
  EXPECT_EQ(engine->state(), SyncState::pausedByUser) << "the stopped upload is not taken up again";
  EXPECT_TRUE(engine->isDirty());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return overlayTitle(glyph) == QStringLiteral("Upload paused"); }, test::kHangMilliseconds));
  EXPECT_NE(overlayButton(glyph, CloudSyncOverlayModel::Action::resumeUpload), nullptr);

  // Nothing reached the cloud, and the bundle is as it was on this computer.
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1);
  EXPECT_EQ(backend.projects().value(cloudText()).value(QStringLiteral("headRevisionId")).toString(),
            head.toString(QUuid::WithoutBraces));
  EXPECT_EQ(bundleFile(QStringLiteral("project.json")), savedDocument);
  EXPECT_EQ(bundleFile(QStringLiteral("Media/still.png")), picture);
  EXPECT_EQ(BundleFiles::readListing(bundle)->cloud->baseRevisionID, head);
  EXPECT_EQ(state->timelineState().timeline().tracks.size(), tracks);
}

// Right after this computer's own push, the details say it synced moments ago, whether this computer's clock runs
// nine minutes ahead of the back end's or behind it: the back end's time is read against its own clock, and the
// cloud changed no earlier than that push.
TEST_F(ApplicationCloudSyncOnBackendTest, TheDetailsRightAfterAPushSayItSyncedMomentsAgo) {
  for (const int minutesAhead : {-9, 9}) {
    SCOPED_TRACE(minutesAhead < 0 ? "this computer's clock nine minutes fast" : "nine minutes slow");
    backend.setClockOffset(std::chrono::minutes(minutesAhead));
    ASSERT_NE(openSyncedProject(), nullptr);
    EditorState* state = editor();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state->cloudLink().isCloudLinked() && state->cloudLink().syncEngine(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->cloudLink().leaseClient() && state->cloudLink().leaseClient()->holdsLease(); }, 5000));
    ProjectSyncEngine* engine = state->cloudLink().syncEngine();
    state->timelineState().addTrack(Track::TrackType::audio);
    app->commands()->action(QStringLiteral("save"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isDirty() || engine->isRunning(); }, test::kHangMilliseconds));
    engine->flush();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backend.revisions(cloudText()).size() == 2 && !engine->isRunning(); }, 20'000));
    // The account's list read again, as the project list and the storage panel do.
    app->appState()->cloudProjects().refresh();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const CloudProjectDTO& listed : app->appState()->cloudProjects().remoteProjects()) {
            if (listed.id == cloudID && listed.headRevisionId &&
                listed.headRevisionId->toString(QUuid::WithoutBraces) ==
                    backend.revisions(cloudText()).last().value(QStringLiteral("revisionId")).toString())
              return true;
          }
          return false;
        },
        test::kHangMilliseconds));
    CloudSyncStatusView* glyph = cloudGlyph(view);
    ASSERT_NE(glyph, nullptr);
    QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return glyph->overlay() && glyph->overlay()->isVisible(); }, test::kHangMilliseconds));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return overlayTitle(glyph) == QStringLiteral("Synced"); }, test::kHangMilliseconds));
    const auto* detail = glyph->overlay()->findChild<QLabel*>(QStringLiteral("editor.cloud-overlay.detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->text().contains(QStringLiteral("second"))) << detail->text().toStdString();
    EXPECT_FALSE(detail->text().startsWith(QStringLiteral("in ")) && detail->text() != QStringLiteral("in 0 seconds"))
        << "never a moment still to come: " << detail->text().toStdString();
    state->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.leases().contains(cloudText()); }, test::kHangMilliseconds));
    view = nullptr;
    app.reset();
    QDir(bundle).removeRecursively();
    cloudID = QUuid::createUuid();
  }
}

// The back end refuses this account's push outright (403): the window says at once, without a click, that the server
// turned the upload down and that it keeps trying, and says it once; the upload goes again on its own after its
// back-off, as after any failure, and lands once the back end takes it. The edit is kept here meanwhile.
TEST_F(ApplicationCloudSyncOnBackendTest, APushTheServerRefusesIsSaidOnceAndTriedAgainOnItsOwn) {
  ASSERT_NE(openSyncedProject(), nullptr);
  EditorState* state = editor();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return state->cloudLink().isCloudLinked() && state->cloudLink().syncEngine(); }, 5000));
  ProjectSyncEngine* engine = state->cloudLink().syncEngine();
  const QString prepare = QStringLiteral("/v1/projects/{id}/push/prepare");
  backend.script("POST", prepare,
                 test::FakeHttpServer::Response::errorEnvelope(403, QStringLiteral("PROJECT_FORBIDDEN"),
                                                               QStringLiteral("Not allowed")),
                 50);
  const auto prepares = [&] {
    int sent = 0;
    for (const auto& request : backend.requests()) {
      sent += request.method == "POST" && request.path.endsWith(QStringLiteral("/push/prepare")) ? 1 : 0;
    }
    return sent;
  };
  const QString told = EditorCloudLink::refusedUploadText(SyncFailure::server(QStringLiteral("PROJECT_FORBIDDEN")));
  int toldTimes = 0;
  QObject::connect(state, &EditorState::transientMessageChanged, state,
                   [&] { toldTimes += state->transientMessage() && state->transientMessage()->text == told ? 1 : 0; });
  state->timelineState().addTrack(Track::TrackType::audio);
  const qsizetype tracks = state->timelineState().timeline().tracks.size();
  app->commands()->action(QStringLiteral("save"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isDirty() || engine->isRunning(); }, test::kHangMilliseconds));
  engine->flush();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->state().kind() == SyncState::Kind::retrying && prepares() > 0; },
                              test::kHangMilliseconds))
      << "the refused upload rests instead of trying again";
  EXPECT_TRUE(engine->nextRetryAt().has_value());
  ASSERT_TRUE(state->transientMessage()) << "the refusal is said only inside the sync details";
  EXPECT_EQ(state->transientMessage()->text, told);
  EXPECT_EQ(state->transientMessage()->kind, EditorState::TransientMessage::Kind::warning);
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).timeline.tracks.size(), tracks) << "the edit is not kept here";
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1);
  // The details say what happened: the upload reached the server, which turned it down.
  CloudSyncStatusView* glyph = cloudGlyph(view);
  ASSERT_NE(glyph, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return glyph->isVisible(); }, test::kHangMilliseconds));
  QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return glyph->overlay() && glyph->overlay()->isVisible(); }, test::kHangMilliseconds));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return overlayTitle(glyph) == QStringLiteral("Trying again"); }, test::kHangMilliseconds))
      << overlayTitle(glyph).toStdString();
  QStringList paragraphs;
  for (const QLabel* paragraph :
       glyph->overlay()->findChildren<QLabel*>(QStringLiteral("editor.cloud-overlay.paragraph")))
    paragraphs << paragraph->text();
  EXPECT_EQ(paragraphs, QStringList{told}) << "a refusal taken for an upload that never reached the server";

  // The back-off ends on its own and the upload asks again, refused again: not said a second time.
  const int asked = prepares();
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepares() > asked; }, test::kHangMilliseconds))
      << "the upload waits for Try Again";
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return engine->state().kind() == SyncState::Kind::retrying; }, test::kHangMilliseconds));
  EXPECT_EQ(toldTimes, 1) << "the refusal was said again";

  // The back end takes it again: the next attempt, on its own, lands.
  backend.unscript("POST", prepare);
  EXPECT_TRUE(QTest::qWaitFor([&] { return backend.revisions(cloudText()).size() == 2; }, test::kHangMilliseconds))
      << "the upload never went again";
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return engine->state().kind() == SyncState::Kind::idle; }, test::kHangMilliseconds));
  EXPECT_EQ(toldTimes, 1);
}

// Signing out with a synced project open stops its sync engine (it leaves the registry the quit flow reads), once the
// sign-out's closing work has ended, and gives its edit lease back while the account's tokens are still there.
TEST_F(ApplicationCloudSyncOnBackendTest, SigningOutShutsTheOpenProjectsSyncEngineDown) {
  ASSERT_NE(openSyncedProject(), nullptr);
  EditorState* state = editor();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return state->cloudLink().isCloudLinked() && state->cloudLink().syncEngine(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return state->cloudLink().leaseClient() && state->cloudLink().leaseClient()->holdsLease(); }, 5000));
  ASSERT_TRUE(backend.leases().contains(cloudText()));
  QPointer<ProjectSyncEngine> engine = state->cloudLink().syncEngine();
  ASSERT_EQ(ProjectSyncEngineRegistry::shared().entryCount(), 1);

  app->appState()->signOut();
  // The sign-out's closing work (the open project's save, its push and the lease) runs first, bounded.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->isSigningOut(); }, 20'000));
  ASSERT_FALSE(app->appState()->currentUser());
  EXPECT_TRUE(engine.isNull() || engine->isShutDown());
  EXPECT_EQ(ProjectSyncEngineRegistry::shared().entryCount(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.leases().contains(cloudText()); }, test::kHangMilliseconds));
}

}  // namespace
}  // namespace vorn
