/*
 * Drives the application's project list through opening, creating, editing and moving projects,
 * with the panels, the loads and the listing answered from members of the fixture. SetUp builds a
 * real AppState, list state and view and gives them lambdas that read those members when called,
 * so a test changes an answer by assigning the member after the view exists. Requests go in
 * through the state, the view or a card's callbacks; results are read back from the route, the
 * error banner, the visible form sheets and the recorded recent bundles. Results that may need the
 * event loop are waited for with runUntil.
 */
#include "app/AppProjectListHost.h"
#include "app/AppState.h"
#include "app/ProjectsLibraryAccess.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectFormSheet.h"
#include "projects/ProjectListSections.h"
#include "projects/ProjectListView.h"
#include "projects/fcpxml/FCPXMLImporter.h"
#include "storage/ProjectsLibrary.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vorn {
namespace {

// The id is a name-based UUID, so the same name gives the same project id on each call and two
// names give two projects. Dates are fixed in UTC, which keeps the result independent of the clock
// and the time zone.
Project applicationListProject(const QString& name) {
  Project project;
  project.id = QUuid::createUuidV5(QUuid(), name);
  project.name = name;
  project.shortID = QStringLiteral("T-0001");
  project.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
  project.modifiedAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
  return project;
}

// Records the recent bundles instead of the user's library; nothing here loads through it.
class RecentBundles : public ProjectsLibraryAccess {
 public:
  // Answers before it returns, with no project and a reason.
  void loadProject(const QUrl&, LoadDone done) override { done(std::nullopt, QStringLiteral("not readable")); }
  void recordRecentProject(const QUrl& url) override { recent.append(url); }
  QString locationKey(const QUrl& url) const override { return url.path(); }

  QList<QUrl> recent;
};

// The application's project list on the project-list route with the open panel answered by `pick`, bundles
// loaded from `loadable` (anything else fails to load), the listing `listed`, and a save panel that is
// counted and cancelled.
class ApplicationProjectListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<AppState>(AppLaunchConfiguration{}, 0);
    state->navigate(AppRoute::projectList());
    // The state is given the address of a fixture member, which is still alive when TearDown
    // resets the state.
    state->setProjectsLibrary(&library);
    state->setOpenPanelRunner([this](const ProjectOpenPanelRequest& request) {
      requests.append(request);
      return pick;
    });
    ApplicationProjectListParts parts;
    ProjectListState::Actions actions;
    // Both seeding steps report done at once and add nothing, so the listing holds what a test put
    // in `listed`.
    actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    // Reads `listed` at the time of the call. It is still empty while SetUp runs, so a test that
    // wants a card assigns it and then reloads the list state.
    actions.listProjects = [this](ProjectListState::Listed done) { done(listed); };
    QDir().mkpath(dir.path(QStringLiteral("Projects")));
    QDir().mkpath(dir.path(QStringLiteral("scratch")));
    // The settings file and both folders lie in the temporary directory, which keeps the test away
    // from the user's own settings and projects.
    projects = std::make_unique<ProjectsLibrary>(
        std::make_shared<QSettings>(dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
        dir.path(QStringLiteral("Projects")), dir.path(QStringLiteral("scratch")));
    parts.listState = new ProjectListState(std::move(actions), projects.get(), listed);
    // Both outcomes are futures that have already finished. A failed load carries its exception
    // inside the future, so it surfaces when the result is taken and not as a throw from this
    // call.
    parts.openFlow.loadProject = [this](const QUrl& url) {
      if (loadable.contains(url)) return QtFuture::makeReadyFuture(loadable.value(url));
      return QtFuture::makeExceptionalFuture<Project>(std::make_exception_ptr(std::runtime_error("unreadable")));
    };
    parts.openFlow.isFCPXMLImportEnabled = [this] { return importEnabled; };
    // The directory the open flow is told to prefer is the temporary one, where the import test
    // later looks for bundles left behind.
    parts.openFlow.preferredProjectsDirectory = [this] { return std::optional<QUrl>(QUrl::fromLocalFile(dir.path())); };
    parts.openFlow.importFCPXML = &FCPXMLImporter::importProject;
    // Hands back whatever `saveAnswer` holds when the panel is asked for; empty stands for a
    // cancelled panel, a URL for a chosen destination.
    parts.form.runSavePanel = [this](const ProjectSavePanelRequest&) {
      ++savePanels;
      return saveAnswer;
    };
    // Never calls back, so no thumbnail arrives during a test.
    parts.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
    view.reset(makeApplicationProjectList(state.get(), nullptr, std::move(parts)));
    view->resize(1000, 700);
    view->show();
    // The window has to be up before a test starts, since the tests check sheets and the banner
    // with isVisible(), which is false under a hidden parent. A fatal failure here skips the test
    // body, while TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // The view goes first because it was built on raw pointers to the state and, through the list
  // state, to the projects library.
  void TearDown() override {
    view.reset();
    state.reset();
    projects.reset();
  }

  // Runs events until `done` holds; fails instead of hanging when it never does.
  static void runUntil(const std::function<bool()>& done) {
    // The condition is tested again after each round of events and once more after the 10 seconds.
    // The assertion leaves this helper alone: the test is marked failed but its caller carries on
    // with the next line.
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(done());
  }
  // Hidden sheets are left out, because a closed one can remain a child of the view until its
  // deferred deletion has run.
  QList<ProjectFormSheet*> sheets() const {
    QList<ProjectFormSheet*> shown;
    for (ProjectFormSheet* sheet : view->findChildren<ProjectFormSheet*>()) {
      if (sheet->isVisible()) shown.append(sheet);
    }
    return shown;
  }

  test::TempDir dir;
  RecentBundles library;
  std::unique_ptr<AppState> state;
  // Empty means the person cancelled the open panel.
  std::optional<QUrl> pick;
  QList<ProjectOpenPanelRequest> requests;
  // Looked up by exact URL, so a bundle inserted under one path is unreadable under another.
  QHash<QUrl, Project> loadable;
  QList<ProjectStub> listed;
  bool importEnabled = false;
  int savePanels = 0;
  std::optional<QUrl> saveAnswer;
  std::unique_ptr<ProjectsLibrary> projects;
  std::unique_ptr<ProjectListView> view;
};

TEST_F(ApplicationProjectListTest, OpenButtonAndMenuAskThePanelForFCPXMLOnlyWithTheSwitch) {
  struct Case {
    const char* name;
    bool fromMenu;
    bool switchOn;
  };
  const Case cases[] = {
      {"Open button, switch off", false, false},
      {"Open button, switch on", false, true},
      {"File > Open, switch off", true, false},
      {"File > Open, switch on", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting each case from no requests makes the size check below mean one panel for this case,
    // not a running total.
    requests.clear();
    // Flipped after the view was built: the request has to follow the switch as it stands when the
    // panel is asked for.
    importEnabled = c.switchOn;
    if (c.fromMenu) {
      state->presentOpenProjectPanel();
    } else {
      view->presentOpenPanel();
    }
    // Checked without running events, so both ways in must ask the panel before they return.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(), projectOpenPanelRequest(c.switchOn));
  }
  // Cancelling leaves the list and the route alone.
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->openErrorMessage());
  EXPECT_EQ(state->route(), AppRoute::projectList());
}

TEST_F(ApplicationProjectListTest, APickedFileOpensTheListedEntryOrExplainsOnTheBanner) {
  importEnabled = true;
  const QUrl noProject = QUrl::fromLocalFile(
      dir.write(QStringLiteral("Empty.fcpxml"), "<fcpxml version=\"1.10\"><resources/><library/></fcpxml>"));
  // Nothing is written at this path and it is not in `loadable`, so the load ends in the
  // exceptional future.
  const QUrl unreadable = QUrl::fromLocalFile(dir.path(QStringLiteral("Broken.vornproj")));
  struct Failure {
    const char* name;
    QUrl picked;
    QString banner;
  };
  const Failure failures[] = {
      {"an FCPXML file without a project", noProject, QStringLiteral("FCPXML did not contain a <project>.")},
      {"a bundle that cannot be read", unreadable, QStringLiteral("Could not open this project.")},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Without this the second case would find the first one's message still set, and runUntil
    // would return before the new failure had arrived.
    view->setOpenErrorMessage(std::nullopt);
    pick = f.picked;
    view->presentOpenPanel();
    runUntil([this] { return view->openErrorMessage().has_value(); });
    EXPECT_EQ(view->openErrorMessage(), f.banner);
    EXPECT_TRUE(view->openErrorBanner()->isVisible());
    EXPECT_EQ(view->openErrorBanner()->message(), f.banner);
    EXPECT_EQ(state->route(), AppRoute::projectList());
  }
  // A failed import must not leave a bundle behind. Bundles are directories, hence the Dirs
  // filter, and the listing covers the top level of the temporary directory without descending.
  const QStringList leftovers = QDir(dir.path()).entryList({QStringLiteral("*.vornproj")}, QDir::Dirs);
  EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u',').toStdString();

  // A listed bundle opens its listed entry (matched by id, wherever it lies) and clears the error.
  const Project project = applicationListProject(QStringLiteral("Harbour"));
  const QUrl picked = QUrl::fromLocalFile(dir.path(QStringLiteral("Harbour.vornproj")));
  loadable.insert(picked, project);
  ProjectStub entry =
      ProjectOpenFlow::stubFor(project, QUrl::fromLocalFile(dir.path(QStringLiteral("Moved.vornproj"))));
  // Set on the listed entry alone. Finding it on the route later shows that the editor was given
  // the listed entry, not a stub made from the picked bundle.
  entry.thumbnailURL = QUrl::fromLocalFile(dir.path(QStringLiteral("cover.jpg")));
  listed = {entry};
  pick = picked;
  // The banner still shows the last failure, "Could not open this project.", when this starts, so
  // the two checks at the end see it being cleared. The pick is Harbour.vornproj while the entry
  // with the same id is at Moved.vornproj, and Moved.vornproj is what reaches the route and the
  // recent list.
  state->presentOpenProjectPanel();
  runUntil([this] { return state->route().kind() == AppRoute::Case::editor; });
  EXPECT_EQ(state->route().stub()->url, entry.url);
  EXPECT_EQ(state->route().stub()->thumbnailURL, entry.thumbnailURL);
  EXPECT_EQ(library.recent, QList<QUrl>{*entry.url});
  EXPECT_FALSE(view->openErrorMessage());
  EXPECT_FALSE(view->openErrorBanner()->isVisible());
}

TEST_F(ApplicationProjectListTest, NewProjectShowsOneFormForTwoQuickRequestsAndAgainAfterItCloses) {
  state->setShowNewProjectSheet(true);
  state->setShowNewProjectSheet(true);
  // A third request, made directly on the view, must find the form already up as well.
  view->setShowingNewProject(true);
  ASSERT_EQ(sheets().size(), 1);
  ProjectFormSheet* sheet = sheets().first();
  EXPECT_FALSE(sheet->state()->isEditing());
  EXPECT_EQ(sheet->objectName(), QStringLiteral("project-new-modal"));
  EXPECT_EQ(view->overlayStack(), QList<QWidget*>{sheet});
  // The flag is back to false while the form is still open: it carries a request and does not
  // mirror what is shown. That lets the last step below raise it again as a new request.
  EXPECT_FALSE(state->showNewProjectSheet());

  QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton, {}, sheet->cancelButton()->rect().center());
  // Deferred deletions wait for an event loop, and none is running between these lines, so they
  // are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheets().isEmpty());
  EXPECT_FALSE(view->isShowingNewProject());

  state->setShowNewProjectSheet(true);
  EXPECT_EQ(sheets().size(), 1);
}

TEST_F(ApplicationProjectListTest, ACreatedProjectOpensInTheEditorAndTheFormCloses) {
  state->setShowNewProjectSheet(true);
  ASSERT_EQ(sheets().size(), 1);
  sheets().first()->state()->setName(QStringLiteral("Trip"));
  // Chosen without an extension: Projects/Trip goes in and the route is expected to hold
  // Projects/Trip.vornproj. It has to be set before the click, as the save panel reads it when
  // asked.
  saveAnswer = QUrl::fromLocalFile(dir.path(QStringLiteral("Projects/Trip")));
  QTest::mouseClick(sheets().first()->submitButton(), Qt::LeftButton, {},
                    sheets().first()->submitButton()->rect().center());
  runUntil([this] { return state->route().kind() == AppRoute::Case::editor; });
  EXPECT_EQ(savePanels, 1);
  EXPECT_EQ(state->route().stub()->name, QStringLiteral("Trip"));
  EXPECT_EQ(state->route().stub()->url, QUrl::fromLocalFile(dir.path(QStringLiteral("Projects/Trip.vornproj"))));
  EXPECT_EQ(view->openingProjectID(), std::nullopt) << "a created project opens without the opening badge";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheets().isEmpty());
  EXPECT_FALSE(view->isShowingNewProject());
}

TEST_F(ApplicationProjectListTest, ACardsEditShowsTheFormForItsProject) {
  const Project project = applicationListProject(QStringLiteral("Harbour"));
  listed = {ProjectOpenFlow::stubFor(project, QUrl::fromLocalFile(dir.path(QStringLiteral("Harbour.vornproj"))))};
  bool reloaded = false;
  // The list was built while `listed` was empty, so the card exists only after a reload.
  view->listState()->reload([&reloaded] { reloaded = true; });
  runUntil([&reloaded] { return reloaded; });
  ASSERT_FALSE(view->resultItems().isEmpty());
  auto* card = qobject_cast<ProjectCard*>(view->resultItems().first());
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->inputs().onEdit);
  card->inputs().onEdit();
  // The second request must not stack another sheet on the first.
  card->inputs().onEdit();
  ASSERT_EQ(sheets().size(), 1);
  // Editing mode, the project's name and the object name together tell this form from the one for
  // a new project.
  EXPECT_TRUE(sheets().first()->state()->isEditing());
  EXPECT_EQ(sheets().first()->state()->name(), QStringLiteral("Harbour"));
  EXPECT_EQ(sheets().first()->objectName(), QStringLiteral("project-edit-modal"));
}

// Signed out, a card's Move to Cloud says what it needs on the list's line instead of doing nothing, and no move
// dialog appears anywhere.
TEST_F(ApplicationProjectListTest, MoveToCloudWhileSignedOutSaysToSignIn) {
  // Nothing in the fixture signs anyone in, so the state is signed out as it stands.
  const Project project = applicationListProject(QStringLiteral("Harbour"));
  listed = {ProjectOpenFlow::stubFor(project, QUrl::fromLocalFile(dir.path(QStringLiteral("Harbour.vornproj"))))};
  bool reloaded = false;
  view->listState()->reload([&reloaded] { reloaded = true; });
  runUntil([&reloaded] { return reloaded; });
  ASSERT_FALSE(view->resultItems().isEmpty());
  auto* card = qobject_cast<ProjectCard*>(view->resultItems().first());
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->inputs().onMoveToCloud);
  card->inputs().onMoveToCloud();
  EXPECT_EQ(view->openErrorMessage(), std::optional<QString>(ProjectListView::kMoveNeedsSignInMessage));
  EXPECT_TRUE(view->openErrorBanner()->isVisible());
  EXPECT_EQ(view->moveToCloudDialog(), nullptr);
  // The state is checked as well as the view, so a request left pending without a dialog would
  // also fail the test.
  EXPECT_FALSE(state->moveToCloudRequest());
}

}  // namespace
}  // namespace vorn
