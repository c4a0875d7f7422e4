#include "AgentApplicationFixture.h"
#include "AgentEditorDriver.h"
#include "EditorCloseSettled.h"
#include "FakeEditor.h"
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "agent/DiscoveryFile.h"
#include "app/AppAgentHost.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "design/surfaces/Banner.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace vorn {
namespace {

// The open project's editor as the application core sees it, passing the agent's undo label and the
// editing mode through to the editor state behind it, as the editor view's own adapter does.
class DrivenEditor : public test::FakeEditor {
 public:
  explicit DrivenEditor(test::AgentEditorDriver* driver) : m_driver(driver) {}
  bool isEditable() const override { return m_driver->isEditable(); }
  void setAgentUndoLabel(const std::optional<QString>& label) override { m_driver->setAgentUndoLabel(label); }

 private:
  test::AgentEditorDriver* m_driver;
};

TEST_F(AgentToolsApplication, AnAgentEditsTheOpenProjectThroughTheEndpointAndTheEditSaves) {
  discovery::setDiscoveryBaseOverride(home.path("data"));
  Application app({{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")},
                   {},
                   home.path("settings.ini")});
  AgentMCPServer* server = app.appState()->agentAccess()->server();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(server->port());
  port = *server->port();
  token = server->token();
  ASSERT_TRUE(QFile::exists(*discovery::defaultDiscoveryFileURL()));

  // Nothing is open yet.
  EXPECT_EQ(call("observe"), (QJsonObject{{"projectOpen", false}}));

  // A project made on disk, with one ten-second video asset, opened through the application.
  const QString mediaPath = home.path("media/shot.mov");
  QDir().mkpath(home.path("media"));
  QFile media(mediaPath);
  ASSERT_TRUE(media.open(QIODevice::WriteOnly));
  media.write("not really a movie");
  media.close();
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Agent Cut");
  project.shortID = QStringLiteral("AC-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  Asset shot;
  shot.id = QUuid::createUuid();
  shot.type = Asset::AssetType::video;
  shot.name = QStringLiteral("Shot");
  shot.url = QUrl::fromLocalFile(mediaPath);
  shot.duration = 10;
  shot.createdAt = project.createdAt;
  project.assets = {shot};
  const QString bundle = home.path("projects/Agent Cut.vornproj");
  QDir().mkpath(home.path("projects"));
  ProjectDocumentIO::writeNewBundle(project, bundle);
  app.appState()->openProjectFile(QUrl::fromLocalFile(bundle));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.appState()->route().stub().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(app.appState()->route().stub()->id, project.id);

  // The editor view's part: an editor state for the routed project, reachable by the agent host.
  driver = std::make_unique<test::AgentEditorDriver>(project.id, project.name, bundle, home.path("editor.ini"));
  ASSERT_TRUE(driver->isLoaded());
  DrivenEditor active(driver.get());
  test::AgentEditorDriver* drivenBy = driver.get();
  app.agentHost()->setEditorStateResolver(
      [&active, drivenBy](ActiveEditor* editor) { return editor == &active ? drivenBy->editor() : nullptr; });
  app.appState()->activateEditor(&active);

  const QString shotID = shot.id.toString(QUuid::WithoutBraces).toUpper();
  EXPECT_EQ(call("observe").value("projectName").toString(), "Agent Cut");
  const QString trackID = call("timeline_add_track", {{"type", "video"}}).value("id").toString();
  const QString clipID =
      call("timeline_add_clip", {{"source", "asset"}, {"id", shotID}, {"startTime", 0}}).value("id").toString();
  EXPECT_EQ(call("timeline_trim_clip", {{"clipID", clipID}, {"edge", "end"}, {"time", 8}}).value("duration").toDouble(),
            8);
  const QJsonObject split = call("timeline_split_at", {{"time", 3}});
  ASSERT_EQ(split.value("newClipIDs").toArray().size(), 1);
  const QString tailID = split.value("newClipIDs")[0].toString();
  EXPECT_EQ(call("timeline_move_clip", {{"clipID", tailID}, {"startTime", 4}}).value("startTime").toDouble(), 4);
  // The move left a gap, so there is no junction; moving back restores it and a transition fits.
  call("timeline_move_clip", {{"clipID", tailID}, {"startTime", 3}});
  const QJsonObject transition = call("timeline_set_transition", {{"trackID", trackID},
                                                                  {"fromClipID", clipID},
                                                                  {"toClipID", tailID},
                                                                  {"kind", "dipToBlack"},
                                                                  {"duration", 1},
                                                                  {"hold", 0.25}});
  EXPECT_EQ(transition.value("kind").toString(), "dipToBlack");

  EXPECT_EQ(driver->undoLabels(),
            (QStringList{"Agent: timeline_add_track", "Agent: timeline_add_clip", "Agent: timeline_trim_clip",
                         "Agent: timeline_split_at", "Agent: timeline_move_clip", "Agent: timeline_move_clip",
                         "Agent: timeline_set_transition"}));
  // Undo takes the transition away, redo brings it back.
  EXPECT_TRUE(call("undo").value("canRedo").toBool());
  EXPECT_TRUE(call("timeline_get").value("tracks")[0].toObject().value("transitions").toArray().isEmpty());
  EXPECT_FALSE(call("redo").value("canRedo").toBool());

  // The autosave writes the edited timeline into the bundle once its quiet window has passed.
  driver->advance(2000);
  const Project saved = ProjectDocumentIO::readProject(bundle);
  ASSERT_EQ(saved.timeline.tracks.size(), 1);
  const Track& track = saved.timeline.tracks.at(0);
  ASSERT_EQ(track.clips.size(), 2);
  EXPECT_EQ(track.clips.at(0).duration, 3);
  EXPECT_EQ(track.clips.at(1).startTime, 3);
  EXPECT_EQ(track.clips.at(1).duration, 5);
  ASSERT_EQ(track.transitions.size(), 1);
  EXPECT_EQ(track.transitions.at(0).kind, TimelineTransitionKind::dipToBlack);

  app.appState()->deactivateEditor(&active);
  EXPECT_EQ(call("observe"), (QJsonObject{{"projectOpen", false}}));
  app.agentHost()->setEditorStateResolver(nullptr);
  driver.reset();
}

// The project written as a bundle in the temporary home, with what `fill` puts in it.
QString writeSampleBundle(test::TempDir& home, const QString& name, const std::function<void(Project&)>& fill = {}) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = name;
  project.shortID = QStringLiteral("ED-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  if (fill) fill(project);
  const QString bundle = home.path("projects/" + name + ".vornproj");
  QDir().mkpath(home.path("projects"));
  ProjectDocumentIO::writeNewBundle(project, bundle);
  return bundle;
}

// An agent that polls observe while a project opens finds it open only once its project is there: the
// first reads see every card, and the first edit is taken.
TEST_F(AgentToolsApplication, AProjectCountsAsOpenOnceItHasLoaded) {
  discovery::setDiscoveryBaseOverride(home.path("data"));
  const QString bundle = writeSampleBundle(home, QStringLiteral("Storyboard"));
  Project project = ProjectDocumentIO::readProject(bundle);
  for (int i = 0; i < 24; ++i) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.kind = CardKind::text;
    card.label = QStringLiteral("Shot %1").arg(i);
    card.metadata.scriptText = card.label;
    card.worldPosition = {(i % 10) * 400.0, (i / 10) * 300.0};
    card.worldSize = {300, 200};
    project.canvas.cards.append(card);
  }
  ProjectDocumentIO::write(project, bundle);
  Application app({{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
                   {},
                   home.path("settings.ini")});
  attachTo(app);

  const auto observe = [&] {
    return rpc("tools/call", {{"name", "observe"}, {"arguments", QJsonObject()}}).value("structuredContent").toObject();
  };
  QElapsedTimer clock;
  clock.start();
  QJsonObject observed = observe();
  while (!observed.value("projectOpen").toBool() && clock.elapsed() < 10000) observed = observe();
  ASSERT_TRUE(observed.value("projectOpen").toBool());
  EXPECT_EQ(observed.value("canvasCardCount").toInt(), 24);
  EXPECT_EQ(call("canvas_list_cards").value("cards").toArray().size(), 24);
  EXPECT_FALSE(call("canvas_add_text_card", {{"text", "Closing line"}}).value("id").toString().isEmpty());
  EXPECT_EQ(call("observe").value("canvasCardCount").toInt(), 25);
  app.appState()->closeProject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.appState()->activeEditorState() == nullptr; }, test::kHangMilliseconds));
}

TEST_F(AgentToolsApplication, ABundleOpensInTheEditorScreenWhereTheAgentEditsItsCanvas) {
  discovery::setDiscoveryBaseOverride(home.path("data"));
  const QString bundle = writeSampleBundle(home, QStringLiteral("Screen Cut"));
  // The bundle given on the command line.
  Application app({{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
                   {},
                   home.path("settings.ini")});
  attachTo(app);

  auto openEditorState = [&]() -> EditorState* {
    return editorStateOfActiveEditor(app.appState()->activeEditorState());
  };
  auto waitForLoadedEditor = [&] {
    return QTest::qWaitFor(
        [&] {
          EditorState* state = openEditorState();
          return state && !state->isLoadingProject() && state->projectLoadErrorMessage() == std::nullopt &&
                 state->fullProject().name == QStringLiteral("Screen Cut");
        },
        10000);
  };
  ASSERT_TRUE(waitForLoadedEditor());
  EditorView* view = app.mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->state(), openEditorState());
  EXPECT_EQ(call("observe").value("projectOpen").toBool(), true);

  // A text card through the endpoint lands on the canvas the editor shows; undo takes it away.
  call("canvas_add_text_card", {{"text", "Opening line"}});
  EXPECT_EQ(openEditorState()->canvasState().cards().size(), 1);
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("editor.canvas.board")), nullptr);
  call("undo");
  EXPECT_TRUE(openEditorState()->canvasState().cards().isEmpty());

  // Closing the project leaves the agent nothing to act on.
  app.appState()->closeProject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.appState()->activeEditorState() == nullptr; }, test::kHangMilliseconds));
  EXPECT_EQ(call("observe"), (QJsonObject{{"projectOpen", false}}));

  // File ▸ Open brings the same project back into an editor.
  app.appState()->setOpenPanelRunner([bundle](const ProjectOpenPanelRequest&) { return QUrl::fromLocalFile(bundle); });
  QAction* open = app.mainWindow()->menuBar()->findChild<QAction*>(QStringLiteral("vorn-menu-openProject"));
  ASSERT_NE(open, nullptr);
  open->trigger();
  ASSERT_TRUE(waitForLoadedEditor());
  EXPECT_EQ(call("observe").value("projectOpen").toBool(), true);
}

// A file put into a Library that cannot be changed is refused with the reason in the person's words, not as a fault of
// the system nor as an error number, to the agent that imports it and to the person who saves a generated card to the
// Library: the Library's folder is a file in the way (whoever runs the tests), or read-only (when they do not run as
// the superuser, whom no permission stops).
TEST_F(AgentToolsApplication, PuttingAFileIntoALibraryThatCannotBeChangedSaysWhyInWords) {
  discovery::setDiscoveryBaseOverride(home.path("data"));
  const QString picture = home.path("still.png");
  QImage still(8, 8, QImage::Format_RGB32);
  still.fill(Qt::red);
  ASSERT_TRUE(still.save(picture));
  // A generated picture: what the card's "Save to Library" offers to keep.
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::image;
  card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
  const QString name = QStringLiteral("Library Cut");
  const QString bundle = writeSampleBundle(home, name, [&](Project& project) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::image;
    asset.name = QStringLiteral("still.png");
    asset.url = QUrl::fromLocalFile(picture);
    asset.createdAt = project.createdAt;
    project.assets = {asset};
    card.assetID = asset.id;
    project.canvas.cards = {card};
  });

  struct Case {
    const char* name;
    // Makes the Library's folder under `root` unusable; the reason it is refused with.
    std::function<QString(const QString& root)> spoil;
    bool needsPermissions = false;
  };
  const QList<Case> cases = {
      {"a file in the way of its folder",
       [](const QString& root) {
         QDir().mkpath(root);
         QFile in(root + "/Library");
         EXPECT_TRUE(in.open(QIODevice::WriteOnly));
         return QStringLiteral("Couldn\u2019t add \u201cstill.png\u201d to the Library: \u201cLibrary\u201d in %1 is a "
                               "file, not a folder.")
             .arg(root);
       }},
      {"a read-only folder",
       [](const QString& root) {
         for (const char* folder : {"/Library/media", "/Library/thumbnails"}) QDir().mkpath(root + folder);
         EXPECT_TRUE(QFile::setPermissions(root + "/Library", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
         return QStringLiteral("Couldn\u2019t add \u201cstill.png\u201d to the Library: the Library\u2019s folder "
                               "(%1/Library) can\u2019t be written to.")
             .arg(root);
       },
       true},
  };
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.needsPermissions && ::geteuid() == 0) continue;
    const QString root = home.path(QStringLiteral("library-%1").arg(i));
    test::ScopedEnvironmentVariable libraryRoot("VORN_LIBRARY_ROOT_FOR_TESTS", root);
    const QString refusal = c.spoil(root);
    const auto restore = qScopeGuard([&] {
      QFile::setPermissions(root + "/Library",
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    Application app({{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
                     {},
                     home.path("settings.ini")});
    attachTo(app);
    const QJsonObject result =
        rpc("tools/call", {{"name", "library_import_file"}, {"arguments", QJsonObject{{"path", picture}}}});
    EXPECT_TRUE(result.value("isError").toBool());
    const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().value("message").toString(), refusal);

    // The card's "Save to Library", as its menu asks for it: the editor's toast gives the same reason.
    EditorState* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          editor = editorStateOfActiveEditor(app.appState()->activeEditorState());
          return editor && !editor->isLoadingProject() && editor->fullProject().name == name;
        },
        20000));
    editor->saveCardToLibrary(card.id);
    EditorView* view = app.mainWindow()->findChild<EditorView*>();
    ASSERT_NE(view, nullptr);
    VornFoundation::Surface::Banner* toast = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          toast = view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast"));
          return toast && toast->isVisible() && toast->messageLabel()->text() == refusal;
        },
        20000))
        << (editor->transientMessage() ? editor->transientMessage()->text.toStdString() : std::string("no message"));
  }
}

// An agent asks for the summary of a project synced to the cloud: it reports sync as on, the engine's state, the bytes
// the application's cloud project list gives for it, and this computer's lease.
TEST_F(AgentToolsApplication, ProjectGetReportsTheSyncOfACloudProject) {
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  AuthSessionCoordinator::shared().clearSession();
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  discovery::setDiscoveryBaseOverride(home.path("data"));
  const QString bundle = writeSampleBundle(home, QStringLiteral("Harbour"));
  Project project = ProjectDocumentIO::readProject(bundle);
  project.canvas.savedViewport = SavedViewport{0, 0, 1};
  // A project moved to the cloud keeps its id there.
  const QUuid cloudID = project.id;
  const QString cloudText = cloudID.toString(QUuid::WithoutBraces).toLower();
  const QUuid head = QUuid::fromString(backend.addProjectWithHead(
      cloudText, project.name, QJsonArray{},
      HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(project, bundle)))));
  backend.projects()[cloudText].insert(QStringLiteral("bytesUsed"), 4096);
  project.baseRevisionID = head;
  ProjectDocumentIO::write(project, bundle);
  ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
  listing.cloud = CloudLinkage{cloudID, head, project.modifiedAt};
  BundleFiles::writeListing(bundle, listing);

  {
    Application app({{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
                     {},
                     home.path("settings.ini")});
    attachTo(app);
    EditorState* state = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          state = editorStateOfActiveEditor(app.appState()->activeEditorState());
          return state && !state->isLoadingProject() && state->cloudLink().syncEngine() &&
                 state->cloudLink().leaseClient() && state->cloudLink().leaseClient()->holdsLease();
        },
        test::kHangMilliseconds));
    ASSERT_TRUE(*test::awaitTask(app.appState()->cloudProjects().refresh()).value);

    const QJsonObject cloud = call("project_get").value("cloud").toObject();
    EXPECT_TRUE(cloud.value("enabled").toBool());
    EXPECT_EQ(cloud.value("syncState").toString(), "idle");
    EXPECT_EQ(cloud.value("syncError"), QJsonValue::Null);
    EXPECT_EQ(cloud.value("bytesUsed").toDouble(), 4096);
    EXPECT_FALSE(cloud.value("readOnly").toBool());
    EXPECT_EQ(cloud.value("lease").toObject().value("status").toString(), "held");

    // Another computer takes the lease: still synced, now read-only.
    backend.takeLeaseAsOtherDevice(cloudText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->editingMode().readOnly; }, test::kHangMilliseconds));
    const QJsonObject readOnly = call("project_get").value("cloud").toObject();
    EXPECT_TRUE(readOnly.value("enabled").toBool());
    EXPECT_TRUE(readOnly.value("readOnly").toBool());
    EXPECT_EQ(readOnly.value("bytesUsed").toDouble(), 4096);
    EXPECT_EQ(readOnly.value("lease").toObject().value("status").toString(), "heldElsewhere");
    state->close();
    EXPECT_TRUE(QTest::qWaitFor([state] { return test::editorCloseHasEnded(*state); }, test::kHangMilliseconds))
        << test::whatEditorCloseAwaits(*state);
  }
  AuthSessionCoordinator::shared().clearSession();
}

}  // namespace
}  // namespace vorn
