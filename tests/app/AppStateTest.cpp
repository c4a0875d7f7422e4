/*
 * Checks how the application state moves between sign-in, project list, library and editor, when
 * it signals a change, and how an agent gets hold of the open editor. Each test builds its own
 * state, calls it as the user interface would, and reads back routes and signal counts. Opening a
 * bundle goes through a library object that the test supplies: one fake answers inside the call,
 * the other keeps the callbacks so that the test decides when the listing and the document arrive.
 * Work put off to a later turn only happens when a test pumps the event loop, so the place of
 * those calls is part of what is checked.
 */
#include "app/AppAgentHost.h"
#include "app/AppState.h"
#include "storage/ProjectDocumentIO.h"
#include "media/devices/AudioDeviceStore.h"

#include "FakeEditor.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Every test gets the same environment, so two configurations from here differ only in their
// launch mode.
AppLaunchConfiguration config(AppLaunchMode mode) {
  AppLaunchConfiguration c;
  c.mode = mode;
  c.sentry.environment = QStringLiteral("development");
  return c;
}

// The id is fixed and the default date is in UTC, so two calls with the same name give equal stubs
// on any machine, and a test can compare a route with a freshly made one. No url is set, which
// makes this a project without a bundle location.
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
  // The second constructor argument comes back unchanged as the cap: 5 in, 5 out.
  EXPECT_EQ(standard.previewDiskCacheCapBytes(), 5);
}

TEST(AppState, NavigationNotifiesOnlyRealChangesAndRecordsTheRouteLeft) {
  AppState state(config(AppLaunchMode::verification), 0);
  QSignalSpy route(&state, &AppState::routeChanged);
  QSignalSpy previous(&state, &AppState::previousRouteChanged);

  // The state already stands on the project list, so this must neither signal nor overwrite the
  // previous route.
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
  // Equal routes have to hash alike to work as keys in a hash container. Unequal routes may in
  // principle collide, so the first check is about these two values and not a rule for all routes.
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
  // One signal for the first close shows that the source was something other than editorReturn
  // before it.
  EXPECT_EQ(source.count(), 1);
  state.openProject(stub("Trip"));
  state.closeProject();
  EXPECT_EQ(source.count(), 1);  // already editorReturn: only the routes moved

  state.openProject(stub("Trip"));
  state.navigate(AppRoute::library());
  // The closes above left the source at editorReturn. Leaving the library puts it at
  // storedSession, even though an editor was open before the library, and the route recorded as
  // left is the library, not that editor.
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
  // Activating the editor that is already active is no change, so two calls give one signal.
  EXPECT_EQ(changes.count(), 1);
  state.activateEditor(&second);
  // The first view goes away after the second was shown: the second stays active.
  state.deactivateEditor(&first);
  EXPECT_EQ(state.activeEditorState(), &second);
  // The count is 2 for the two editors shown. Deactivating the first added nothing, because a view
  // may only clear the slot while it still holds it.
  EXPECT_EQ(changes.count(), 2);
  state.deactivateEditor(&second);
  EXPECT_EQ(state.activeEditorState(), nullptr);
  EXPECT_EQ(changes.count(), 3);
}

TEST(AppState, OneAudioDeviceStoreServesTheWholeProcess) {
  AppState state(config(AppLaunchMode::verification), 0);
  AudioDeviceStore& devices = state.audioDevices();
  // Comparing addresses shows that the second call hands out the same object and not merely an
  // equal one.
  EXPECT_EQ(&state.audioDevices(), &devices);
}

TEST(AppState, FlagsAndUserFollowTheAssignmentRule) {
  AppState state(config(AppLaunchMode::standard), 0);
  QSignalSpy sheet(&state, &AppState::showNewProjectSheetChanged);
  QSignalSpy user(&state, &AppState::currentUserChanged);
  state.setShowNewProjectSheet(true);
  // The flag already has this value, so the second call stays silent. The account below behaves
  // differently: assigning an equal value signals again, and listeners must cope with repeats.
  state.setShowNewProjectSheet(true);
  EXPECT_EQ(sheet.count(), 1);
  UserDTO account{QStringLiteral("u1"), std::nullopt, true, false, true};
  state.setCurrentUser(account);
  state.setCurrentUser(account);
  EXPECT_EQ(user.count(), 2);  // the account notifies on every assignment
}

// Answers a load before loadProject returns, so the state is called back while it is still inside
// its own request. It does not override readListing and leaves that to the base class.
class FakeLibrary : public ProjectsLibraryAccess {
 public:
  void loadProject(const QUrl& url, LoadDone done) override {
    loaded.push_back(url);
    // A project goes with an empty message and a missing project with the failure text, so the two
    // arguments never contradict each other.
    done(result, result ? QString() : failure);
  }
  void recordRecentProject(const QUrl& url) override { recent.push_back(url); }
  QString locationKey(const QUrl& url) const override { return QStringLiteral("key:") + url.path(); }

  // Empty until a test fills it, which means that loads fail by default.
  std::optional<Project> result;
  QString failure = QStringLiteral("the file could not be read");
  // Kept apart from the recent list so that a test can tell a panel that was cancelled (no load)
  // from a bundle that could not be read (a load, but no recent entry).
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
  // Runs whatever the call posted to the event loop. Without it, the check that nothing was loaded
  // could pass simply because the panel had not had its turn yet.
  QCoreApplication::processEvents();
  EXPECT_TRUE(library.loaded.empty());

  // The bundle cannot be read: the route and the recent list stay as they were.
  state.setOpenPanelRunner([url](const ProjectOpenPanelRequest&) { return std::optional<QUrl>(url); });
  state.presentOpenProjectPanel();
  QCoreApplication::processEvents();
  // One load proves that the chosen url reached the library, so the unchanged route below comes
  // from the failed read and not from a panel that never ran.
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
  // The runner from the failing attempt is still installed, so the same url is chosen again and
  // only the library's answer differs. That makes two loads in all.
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
  // Comparing the text with its own upper-case form checks the casing without tying the test to a
  // wording or a date format.
  EXPECT_EQ(opened.lastOpened, opened.lastOpened.toUpper());
  // Exactly one entry after a failed and a successful attempt: the failed one left no trace.
  EXPECT_EQ(library.recent, std::vector<QUrl>{url});

  // A stub without a bundle location opens without touching the recent list.
  state.openProject(stub("Scratch"));
  EXPECT_EQ(library.recent.size(), 1u);
}

// A library whose reads the test answers: the listing and the document each when it says.
class HeldLibrary : public ProjectsLibraryAccess {
 public:
  // Only stores the callback, so the open stays under way until the test calls it. A later request
  // replaces the stored callback.
  void loadProject(const QUrl&, LoadDone done) override { loadDone = std::move(done); }
  void readListing(const QUrl&, ListingRead done) override { listingDone = std::move(done); }
  void recordRecentProject(const QUrl& url) override { recent.push_back(url); }
  QString locationKey(const QUrl& url) const override { return QStringLiteral("key:") + url.path(); }

  LoadDone loadDone;
  ListingRead listingDone;
  std::vector<QUrl> recent;
};

// Dates, short id and tone are fixed, so projects made here differ only in name and id. That is
// what tells a listing of the right project from one of another.
Project projectNamed(const QString& name, const QUuid& id) {
  Project project;
  project.id = id;
  project.name = name;
  project.shortID = QStringLiteral("T1");
  project.createdAt = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
  project.modifiedAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
  project.tone = Project::ProjectTone::ember;
  return project;
}

// A bundle given to open while no editor is on screen: the editor comes as soon as the listing names the project,
// and what waits for the open runs only once the document has been read, in a later turn. Once the document is in,
// the routes are those the document's project gives, or those from before when it could not be read.
TEST(AppState, AnOpenedBundleShowsItsEditorFromTheListingAndPutsTheRoutesBackWhenTheDocumentFails) {
  const QUuid id = QUuid::createUuid();
  const Project document = projectNamed(QStringLiteral("Trip"), id);
  // The rows combine what the listing says with whether the document can be read. In the third row
  // the listing names "Old" under another id, so the editor first shows "Old" and must change to
  // "Trip" once the document is in.
  const struct {
    const char* what;
    std::optional<ProjectListingMetadata> listing;
    bool read;
    // The editor of the listing's project shows before the document is read.
    bool showsEarly;
  } cases[] = {
      {"listing, then the document", ProjectDocumentIO::listingFor(document), true, true},
      {"listing, then a document that cannot be read", ProjectDocumentIO::listingFor(document), false, true},
      {"a listing of another project, then the document",
       ProjectDocumentIO::listingFor(projectNamed(QStringLiteral("Old"), QUuid::createUuid())), true, true},
      {"no listing, then the document", std::nullopt, true, false},
      {"no listing, then a document that cannot be read", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // State and library are new for each row, so no route, recent entry or held callback carries
    // over from the row before.
    AppState state(config(AppLaunchMode::verification), 0);
    HeldLibrary library;
    state.setProjectsLibrary(&library);
    std::vector<QString> reported;
    state.setProjectOpenFailureReporter([&](const QString& message) { reported.push_back(message); });
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Trip.vornproj"));
    const AppRoute before = state.route();
    // The previous route is saved as well, because showing the editor early changes both, and a
    // failed read has to put both back.
    const AppRoute previousBefore = state.previousRoute();
    state.openProjectFile(url);
    // Both reads must have been asked for before the test may call their callbacks, so the test
    // stops here otherwise.
    ASSERT_TRUE(library.loadDone);
    ASSERT_TRUE(library.listingDone);
    // A counter and not a flag, so that a wait which ends twice would show.
    int waited = 0;
    state.afterProjectFileOpen(url.toLocalFile(), [&] { ++waited; });

    library.listingDone(c.listing);
    if (c.showsEarly) {
      ASSERT_EQ(state.route().kind(), AppRoute::Case::editor);
      EXPECT_EQ(state.route().stub()->id, c.listing->id);
      EXPECT_EQ(state.route().stub()->name, c.listing->name);
      EXPECT_EQ(state.route().stub()->url, url);
      EXPECT_EQ(state.route().stub()->libraryID.locationKey, QStringLiteral("key:/nonexistent/Trip.vornproj"));
      EXPECT_TRUE(library.recent.empty()) << "a bundle becomes recent once it has opened";
    } else {
      EXPECT_EQ(state.route(), before);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(waited, 0) << "the document is still being read";

    // The error text is passed even when the document is read. That nothing is reported then shows
    // that the project decides the outcome, not the text.
    library.loadDone(c.read ? std::optional<Project>(document) : std::nullopt, QStringLiteral("it is damaged"));
    EXPECT_EQ(waited, 0) << "the waiting goes on in a later turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(waited, 1);
    if (c.read) {
      ASSERT_EQ(state.route().kind(), AppRoute::Case::editor);
      EXPECT_EQ(state.route().stub()->id, id);
      // The listing's name stays if it belongs to the document's project. In the row with "Old"
      // the ids differ, so the document's own name is expected.
      EXPECT_EQ(state.route().stub()->name, c.listing && c.listing->id == id ? c.listing->name : document.name);
      EXPECT_EQ(library.recent, std::vector<QUrl>{url});
      EXPECT_TRUE(reported.empty());
    } else {
      EXPECT_EQ(state.route(), before);
      EXPECT_EQ(state.previousRoute(), previousBefore) << "no way back to an editor of nothing";
      EXPECT_TRUE(library.recent.empty());
      ASSERT_EQ(reported.size(), 1u);
      EXPECT_TRUE(reported[0].contains(QStringLiteral("it is damaged"))) << reported[0].toStdString();
    }
    // Nothing is under way any more: a later wait ends at once.
    bool atOnce = false;
    // The event loop is not pumped between this call and the check, so the callback must have run
    // inside the call.
    state.afterProjectFileOpen(url.toLocalFile(), [&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
  }
}

// With an editor on screen, a bundle that is given to open changes nothing until its document has been read: one
// that cannot be read leaves that editor as it was.
TEST(AppState, AnOpenedBundleLeavesTheEditorOnScreenUntilItsDocumentIsRead) {
  AppState state(config(AppLaunchMode::verification), 0);
  HeldLibrary library;
  state.setProjectsLibrary(&library);
  state.openProject(stub("Harbour"));
  const AppRoute editing = state.route();
  const Project document = projectNamed(QStringLiteral("Trip"), QUuid::createUuid());
  const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/Trip.vornproj"));

  state.openProjectFile(url);
  library.listingDone(ProjectDocumentIO::listingFor(document));
  EXPECT_EQ(state.route(), editing);
  // The failure ends this attempt, and the same url can be opened again right after it.
  library.loadDone(std::nullopt, QStringLiteral("it is damaged"));
  EXPECT_EQ(state.route(), editing);

  state.openProjectFile(url);
  library.listingDone(ProjectDocumentIO::listingFor(document));
  EXPECT_EQ(state.route(), editing);
  library.loadDone(document, QString());
  ASSERT_EQ(state.route().kind(), AppRoute::Case::editor);
  EXPECT_EQ(state.route().stub()->id, document.id);
  // The route left is the editor of "Harbour" itself. The project list never came between the two
  // editors.
  EXPECT_EQ(state.previousRoute(), editing);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(AppAgentHost, HandsAgentToolsTheOpenEditorWithoutKeepingItAlive) {
  AppState state(config(AppLaunchMode::verification), 0);
  AppAgentHost host(&state, false);
  // Before an editor is activated the host gives null, so a caller has to test what it gets.
  EXPECT_EQ(host.activeEditor(), nullptr);

  auto editor = std::make_unique<test::FakeEditor>();
  state.activateEditor(editor.get());
  std::shared_ptr<AgentEditorAccess> access = host.activeEditor();
  ASSERT_NE(access, nullptr);
  // Changed after the access was handed out: the access must ask the editor each time and not keep
  // an earlier answer.
  editor->editable = false;
  EXPECT_FALSE(access->isEditable());
  access->setAgentUndoLabel(QStringLiteral("Agent: trim"));
  EXPECT_EQ(editor->undoLabel, QStringLiteral("Agent: trim"));

  // A tool call that outlives its editor finds nothing to act on and an editable project.
  editor.reset();
  EXPECT_TRUE(access->isEditable());
  access->setAgentUndoLabel(std::nullopt);
  // Nobody called deactivateEditor. The editor's destruction alone must be enough for the host to
  // stop offering it.
  EXPECT_EQ(host.activeEditor(), nullptr);
}

}  // namespace
}  // namespace vorn
