#include "app/AppAgentHost.h"
#include "app/AppState.h"
#include "media/devices/AudioDeviceStore.h"

#include "FakeEditor.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

AppLaunchConfiguration config(AppLaunchMode mode) {
  AppLaunchConfiguration c;
  c.mode = mode;
  c.sentry.environment = QStringLiteral("development");
  return c;
}

ProjectStub stub(const QString& name, QDateTime modified = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)) {
  ProjectStub s;
  s.id = QUuid::fromString(QStringLiteral("{6f1c2a34-7a0e-4a5e-9d3b-2f8f0c1d2e3f}"));
  s.libraryID.projectID = s.id;
  s.name = name;
  s.modifiedAt = modified;
  return s;
}

TEST(AppState, FirstRouteDependsOnTheLaunchMode) {
  AppState verification(config(AppLaunchMode::verification), 0);
  EXPECT_EQ(verification.route(), AppRoute::projectList());
  EXPECT_EQ(verification.previousRoute(), AppRoute::projectList());
  EXPECT_TRUE(verification.hasCompletedInitialSessionValidation());

  AppState standard(config(AppLaunchMode::standard), 5);
  EXPECT_EQ(standard.route(), AppRoute::signIn());
  EXPECT_EQ(standard.previousRoute(), AppRoute::signIn());
  EXPECT_FALSE(standard.hasCompletedInitialSessionValidation());
  EXPECT_EQ(standard.projectListEntrySource(), EntryFlowAuthSource::storedSession);
  EXPECT_EQ(standard.previewDiskCacheCapBytes(), 5);
}

TEST(AppState, NavigationNotifiesOnlyRealChangesAndRecordsTheRouteLeft) {
  AppState state(config(AppLaunchMode::verification), 0);
  QSignalSpy route(&state, &AppState::routeChanged);
  QSignalSpy previous(&state, &AppState::previousRouteChanged);

  state.navigate(AppRoute::projectList());
  EXPECT_EQ(route.count(), 0);
  EXPECT_EQ(previous.count(), 0);

  state.openProject(stub("Trip"));
  EXPECT_EQ(state.route(), AppRoute::editor(stub("Trip")));
  EXPECT_EQ(state.previousRoute(), AppRoute::projectList());
  EXPECT_EQ(route.count(), 1);

  // The same project with a later modification date is a different route.
  state.openProject(stub("Trip"));
  EXPECT_EQ(route.count(), 1);
  state.openProject(stub("Trip", QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC)));
  EXPECT_EQ(route.count(), 2);
  EXPECT_NE(qHash(AppRoute::editor(stub("Trip"))), qHash(AppRoute::projectList()));
  EXPECT_EQ(qHash(AppRoute::editor(stub("Trip"))), qHash(AppRoute::editor(stub("Trip"))));
}

TEST(AppState, ClosingTheEditorOrTheLibraryReturnsToTheProjectList) {
  AppState state(config(AppLaunchMode::verification), 0);
  QSignalSpy source(&state, &AppState::projectListEntrySourceChanged);
  state.openProject(stub("Trip"));
  state.closeProject();
  EXPECT_EQ(state.route(), AppRoute::projectList());
  EXPECT_EQ(state.projectListEntrySource(), EntryFlowAuthSource::editorReturn);
  EXPECT_EQ(source.count(), 1);
  state.openProject(stub("Trip"));
  state.closeProject();
  EXPECT_EQ(source.count(), 1);  // already editorReturn: only the routes moved

  state.openProject(stub("Trip"));
  state.navigate(AppRoute::library());
  state.closeLibrary();
  EXPECT_EQ(state.route(), AppRoute::projectList());
  EXPECT_EQ(state.previousRoute(), AppRoute::library());
  EXPECT_EQ(state.projectListEntrySource(), EntryFlowAuthSource::storedSession);
}

TEST(AppState, ActiveEditorPassesFromOneEditorViewToTheNext) {
  AppState state(config(AppLaunchMode::verification), 0);
  test::FakeEditor first;
  test::FakeEditor second;
  QSignalSpy changes(&state, &AppState::activeEditorStateChanged);

  state.activateEditor(&first);
  state.activateEditor(&first);
  EXPECT_EQ(changes.count(), 1);
  state.activateEditor(&second);
  // The first view goes away after the second was shown: the second stays active.
  state.deactivateEditor(&first);
  EXPECT_EQ(state.activeEditorState(), &second);
  EXPECT_EQ(changes.count(), 2);
  state.deactivateEditor(&second);
  EXPECT_EQ(state.activeEditorState(), nullptr);
  EXPECT_EQ(changes.count(), 3);
}

TEST(AppState, OneAudioDeviceStoreServesTheWholeProcess) {
  AppState state(config(AppLaunchMode::verification), 0);
  AudioDeviceStore& devices = state.audioDevices();
  EXPECT_EQ(&state.audioDevices(), &devices);
}

TEST(AppState, FlagsAndUserFollowTheAssignmentRule) {
  AppState state(config(AppLaunchMode::standard), 0);
  QSignalSpy sheet(&state, &AppState::showNewProjectSheetChanged);
  QSignalSpy user(&state, &AppState::currentUserChanged);
  state.setShowNewProjectSheet(true);
  state.setShowNewProjectSheet(true);
  EXPECT_EQ(sheet.count(), 1);
  UserDTO account{QStringLiteral("u1"), std::nullopt, true, false, true};
  state.setCurrentUser(account);
  state.setCurrentUser(account);
  EXPECT_EQ(user.count(), 2);  // the account notifies on every assignment
}

class FakeLibrary : public ProjectsLibraryAccess {
 public:
  void loadProject(const QUrl& url, LoadDone done) override {
    loaded.push_back(url);
    done(result, result ? QString() : failure);
  }
  void recordRecentProject(const QUrl& url) override { recent.push_back(url); }
  QString locationKey(const QUrl& url) const override { return QStringLiteral("key:") + url.path(); }

  std::optional<Project> result;
  QString failure = QStringLiteral("the file could not be read");
  std::vector<QUrl> loaded;
  std::vector<QUrl> recent;
};

TEST(AppState, OpenPanelOpensTheChosenBundleAndIgnoresUnreadableOnes) {
  AppState state(config(AppLaunchMode::verification), 0);
  FakeLibrary library;
  state.setProjectsLibrary(&library);
  const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Trip.vornproj"));

  // Cancelled: nothing happens.
  state.setOpenPanelRunner([](const ProjectOpenPanelRequest&) { return std::optional<QUrl>(); });
  state.presentOpenProjectPanel();
  QCoreApplication::processEvents();
  EXPECT_TRUE(library.loaded.empty());

  // The bundle cannot be read: the route and the recent list stay as they were.
  state.setOpenPanelRunner([url](const ProjectOpenPanelRequest&) { return std::optional<QUrl>(url); });
  state.presentOpenProjectPanel();
  QCoreApplication::processEvents();
  ASSERT_EQ(library.loaded.size(), 1u);
  EXPECT_EQ(state.route(), AppRoute::projectList());
  EXPECT_TRUE(library.recent.empty());

  Project project;
  project.id = QUuid::createUuid();
  project.name = QStringLiteral("Trip");
  project.shortID = QStringLiteral("T1");
  project.createdAt = QDateTime::currentDateTimeUtc();
  project.modifiedAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
  project.tone = Project::ProjectTone::ember;
  library.result = project;
  state.presentOpenProjectPanel();
  QCoreApplication::processEvents();
  ASSERT_EQ(library.loaded.size(), 2u);
  ASSERT_EQ(state.route().kind(), AppRoute::Case::editor);
  const ProjectStub& opened = *state.route().stub();
  EXPECT_EQ(opened.name, QStringLiteral("Trip"));
  EXPECT_EQ(opened.libraryID.projectID, library.result->id);
  EXPECT_EQ(opened.url, url);
  EXPECT_EQ(opened.tone, Project::ProjectTone::ember);
  EXPECT_EQ(opened.libraryID.locationKey, QStringLiteral("key:/nonexistent/Trip.vornproj"));
  EXPECT_EQ(opened.lastOpened, opened.lastOpened.toUpper());
  EXPECT_EQ(library.recent, std::vector<QUrl>{url});

  // A stub without a bundle location opens without touching the recent list.
  state.openProject(stub("Scratch"));
  EXPECT_EQ(library.recent.size(), 1u);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(AppAgentHost, HandsAgentToolsTheOpenEditorWithoutKeepingItAlive) {
  AppState state(config(AppLaunchMode::verification), 0);
  AppAgentHost host(&state, false);
  EXPECT_EQ(host.activeEditor(), nullptr);

  auto editor = std::make_unique<test::FakeEditor>();
  state.activateEditor(editor.get());
  std::shared_ptr<AgentEditorAccess> access = host.activeEditor();
  ASSERT_NE(access, nullptr);
  editor->editable = false;
  EXPECT_FALSE(access->isEditable());
  access->setAgentUndoLabel(QStringLiteral("Agent: trim"));
  EXPECT_EQ(editor->undoLabel, QStringLiteral("Agent: trim"));

  // A tool call that outlives its editor finds nothing to act on and an editable project.
  editor.reset();
  EXPECT_TRUE(access->isEditable());
  access->setAgentUndoLabel(std::nullopt);
  EXPECT_EQ(host.activeEditor(), nullptr);
}

}  // namespace
}  // namespace vorn
