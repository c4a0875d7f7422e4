/*
 * Exercises the create and edit flows of ProjectFormState without the form's widgets, from name
 * and frame rules up to a bundle on disk. The fixture uses a real ProjectsLibrary in a temporary
 * folder and replaces the outside services with lambdas that give prepared answers and log their
 * calls, so a test can compare the whole order of events. Work continues after submit() returns:
 * tests either run the event loop until a condition holds or drain a few turns to show that
 * nothing more happens. Two tests use the real application services instead of the lambdas.
 */
#include "projects/ProjectFormState.h"

#include "cloud/ProjectListState.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPromise>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vorn {
namespace {

// The version 5 UUID is computed from its two arguments, so the stub has the same id in each run.
// The URL is just a name here, as the fixture's update does not open it.
ProjectStub formEditedStub(ProjectResolution resolution) {
  ProjectStub stub;
  stub.id = QUuid::createUuidV5(QUuid(), QStringLiteral("edited"));
  stub.name = QStringLiteral("Harbour");
  stub.resolution = resolution;
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj"));
  return stub;
}

// A form over a real library in a temporary folder; the panels, the bundle update and the previews are
// answered by the test, and every outside call is recorded in order.
class ProjectFormStateTest : public ::testing::Test {
 protected:
  // The library is built from paths inside m_dir, so m_dir has to be declared, and thereby
  // constructed, before it. The list state takes the library's address and is made last.
  ProjectFormStateTest()
      : m_library(std::make_shared<QSettings>(m_dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
                  m_dir.path(QStringLiteral("Library")), m_dir.path(QStringLiteral("scratch"))) {
    ProjectListState::Actions actions;
    // Both seeding steps report completion at once, so they add no project of their own and do not
    // hold up a reload.
    actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    // Answers from the stubs the library has cached, without scanning a folder. That makes a
    // project appear in a reload only if the library already knows it.
    actions.listProjects = [this](ProjectListState::Listed listed) {
      m_calls.append(QStringLiteral("reload"));
      listed(m_library.cachedProjectStubs());
    };
    m_listState = std::make_unique<ProjectListState>(actions, &m_library);
  }

  // The lambdas read the fixture's members when they are called, not when they are made, so a test
  // may change an answer after the form exists. They capture `this`, so a form must not outlive
  // the fixture.
  ProjectFormState::Services services() {
    ProjectFormState::Services s;
    s.runSavePanel = [this](const ProjectSavePanelRequest& request) {
      m_saveRequests.append(request);
      return m_saveAnswer;
    };
    s.runImagePanel = [this] { return m_imageAnswer; };
    s.preferredProjectsDirectory = [this] { return m_preferred; };
    s.setPreferredProjectsDirectory = [this](const QUrl& folder) { m_preferred = folder; };
    s.moviesDirectory = [] { return std::optional<QString>(QStringLiteral("/home/user/Videos")); };
    // A fixed tone in place of a random one, so that the created stub can be compared.
    s.randomTone = [] { return Project::ProjectTone::grove; };
    s.updateProject = [this](const QUrl& url, const QString& name, const ProjectResolution& resolution,
                             const ProjectsLibrary::ThumbnailEdit& thumbnail) {
      m_calls.append(QStringLiteral("update"));
      m_updates.append({url, name, resolution, thumbnail});
      if (m_updateError) {
        // The failure travels inside the future, and the call itself does not throw. The form has
        // to fetch the error from the result, just as it would with work done in the background.
        return QtFuture::makeExceptionalFuture<QUuid>(std::make_exception_ptr(std::runtime_error("locked")));
      }
      return QtFuture::makeReadyFuture(m_updatedID);
    };
    s.invalidateThumbnails = [this](const QUuid& id) { m_calls.append(QStringLiteral("invalidate ") + id.toString()); };
    s.refreshLibrary = [this](std::function<void()> done) {
      m_calls.append(QStringLiteral("refresh"));
      // Finishes within the call, so the log shows the order the form asks for and not the timing
      // of a scan.
      done();
    };
    s.loadPreview = [this](const QUrl& url, const QUuid&, const QString& version, int maxPixels) {
      EXPECT_EQ(maxPixels, 768);
      m_previewVersions.append(version);
      auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
      // The promise is started but left unfinished, and is kept in m_previews. The test decides
      // when a preview arrives and in which order.
      promise->start();
      m_previews.append({url, promise});
      return promise->future();
    };
    return s;
  }

  // Dismissing and opening go into the same log as the service calls, which lets a test check
  // their order against the reload. The form is filled from its stub before it is returned, so
  // tests start with the fields as a user would find them.
  std::unique_ptr<ProjectFormState> makeForm(ProjectFormState::Mode mode) {
    auto form = std::make_unique<ProjectFormState>(
        std::move(mode), m_listState.get(), services(), [this] { m_calls.append(QStringLiteral("dismiss")); },
        [this](const ProjectStub& stub) {
          m_calls.append(QStringLiteral("open"));
          m_openedStubs.append(stub);
        });
    form->populateFromStub();
    return form;
  }

  // Runs the event loop until `done` holds.
  template <typename Predicate>
  void runUntil(Predicate done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Runs a fixed number of turns and returns even if nothing happens. Checks that something does
  // not happen need this, since runUntil would wait without end.
  void drainEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // One recorded call of updateProject with the arguments the form passed.
  struct Update {
    QUrl url;
    QString name;
    ProjectResolution resolution;
    ProjectsLibrary::ThumbnailEdit thumbnail;
  };
  // The promise is shared because QPromise cannot be copied, while the entries of a QList have to
  // be.
  struct Preview {
    QUrl url;
    std::shared_ptr<QPromise<std::optional<QImage>>> promise;
  };

  // Members are destroyed in reverse order: the list state goes before the library it points to,
  // and the library before the folder that holds its files.
  test::TempDir m_dir;
  ProjectsLibrary m_library;
  std::unique_ptr<ProjectListState> m_listState;
  std::optional<QUrl> m_saveAnswer;
  std::optional<QUrl> m_imageAnswer;
  std::optional<QUrl> m_preferred;
  bool m_updateError = false;
  // Differs from the id of the edited stub, so a test can tell which of the two the form uses
  // after a save.
  QUuid m_updatedID = QUuid::createUuid();
  QList<ProjectSavePanelRequest> m_saveRequests;
  QList<Update> m_updates;
  QList<QString> m_previewVersions;
  QList<Preview> m_previews;
  QStringList m_calls;
  QList<ProjectStub> m_openedStubs;
};

TEST(ProjectFormNames, TrimsSpacesAndTabsOnlyAndCleansTheSuggestedFileName) {
  // Besides plain spaces and tabs, the no-break space U+00A0 and the em space U+2003 are trimmed.
  // A line break is kept, and a name of nothing but blanks becomes empty.
  const std::pair<QString, QString> trimmed[] = {
      {QStringLiteral(" \t Trip \t"), QStringLiteral("Trip")},
      {QStringLiteral("Trip\n"), QStringLiteral("Trip\n")},
      {QStringLiteral("\u00A0Trip\u2003"), QStringLiteral("Trip")},
      {QStringLiteral(" \t "), QString()},
  };
  for (const auto& [name, expected] : trimmed) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ProjectFormState::trimmedName(name), expected);
  }
  // Characters that are not allowed in file names are replaced one for one by a hyphen, so "A/B?"
  // becomes "A-B-". Spaces inside the name stay, and a hyphen at either end is not removed.
  const std::pair<QString, QString> suggested[] = {
      {QStringLiteral("A/B?"), QStringLiteral("A-B-")},
      {QStringLiteral("Trip: Day 1/2"), QStringLiteral("Trip- Day 1-2")},
      {QStringLiteral("a\\b*c\"d<e>f|g"), QStringLiteral("a-b-c-d-e-f-g")},
      {QStringLiteral("/ x /"), QStringLiteral("- x -")},
  };
  for (const auto& [name, expected] : suggested) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ProjectFormState::suggestedFileName(name), expected);
  }
}

TEST(ProjectFormFrames, FindsTheNearestPresetAndBuildsTheChosenFrame) {
  struct Case {
    qint64 width;
    qint64 height;
    AspectRatioPreset preset;
  };
  // The preset with the closest ratio wins. 1000 by 700 is about 1.43, nearer to 4:3 (1.33) than
  // to 16:9 (1.78), and 2000 by 1000 is 2.0, nearer to 16:9 than to 2520 by 1080 (2.33). A height
  // of 0 gives landscape, whatever the width, and a width of 0 over a real height gives portrait.
  const Case cases[] = {
      {1080, 1920, AspectRatioPreset::portrait}, {2000, 1000, AspectRatioPreset::landscape},
      {1000, 1000, AspectRatioPreset::square},   {1000, 700, AspectRatioPreset::classic},
      {1000, 0, AspectRatioPreset::landscape},   {0, 0, AspectRatioPreset::landscape},
      {0, 1000, AspectRatioPreset::portrait},    {2520, 1080, AspectRatioPreset::cinematic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.width).arg(c.height).toStdString());
    EXPECT_EQ(ProjectFormState::nearestAspectPreset(c.width, c.height), c.preset);
  }

  // Choosing a frame needs neither a project list nor services, so the form is built with empty
  // ones.
  ProjectFormState form(ProjectFormState::Create{}, nullptr, {}, {}, {});
  EXPECT_EQ(form.chosenResolution(), (ProjectResolution{1920, 1080}));
  form.setSelectedFamily(RatioFamily::fourThree);
  form.setLandscape(false);
  form.setSelectedTier(ResolutionTier::p720);
  EXPECT_EQ(form.aspectPreset(), AspectRatioPreset::portraitClassic);
  // The tier sets the short side: 720 wide at 3:4 is 720 * 4 / 3 = 960 high.
  EXPECT_EQ(form.chosenResolution(), (ProjectResolution{720, 960}));
  // A family without orientation turns the form back to landscape, and that stays for the next family.
  form.setSelectedFamily(RatioFamily::square);
  EXPECT_TRUE(form.isLandscape());
  form.setSelectedFamily(RatioFamily::fiveFour);
  EXPECT_TRUE(form.isLandscape());
  EXPECT_EQ(form.aspectPreset(), AspectRatioPreset::fiveFour);
}

TEST(ProjectFormFrames, AddsTheBundleExtensionWhenThePanelDroppedIt) {
  // The extension is added to the complete file name. A foreign one such as ".mov" is kept in
  // front of it, and a name that already ends correctly is not changed.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("/p/Trip.vornproj"), QStringLiteral("/p/Trip.vornproj")},
      {QStringLiteral("/p/Trip"), QStringLiteral("/p/Trip.vornproj")},
      {QStringLiteral("/p/Trip.mov"), QStringLiteral("/p/Trip.mov.vornproj")},
  };
  for (const auto& [chosen, expected] : cases) {
    EXPECT_EQ(ProjectFormState::withBundleExtension(QUrl::fromLocalFile(chosen)), QUrl::fromLocalFile(expected));
  }
}

TEST_F(ProjectFormStateTest, RefusesAnEmptyNameWithoutTakingTheGate) {
  auto form = makeForm(ProjectFormState::Create{});
  form->setName(QStringLiteral(" \t "));
  form->submit();
  // The save panel opens in a later turn of the event loop. Without draining, the empty request
  // list at the end would prove nothing.
  drainEvents();
  EXPECT_EQ(form->errorMessage(), QStringLiteral("Project name required."));
  EXPECT_FALSE(form->submitGate().isSubmitting);
  EXPECT_FALSE(form->isSubmitting());
  EXPECT_TRUE(m_saveRequests.isEmpty());
}

TEST_F(ProjectFormStateTest, TwoQuickPressesOpenOneSavePanelAndACancelLeavesTheFormAsItWas) {
  auto form = makeForm(ProjectFormState::Create{});
  form->setName(QStringLiteral("  A/B?  "));
  form->submit();
  // The gate is taken inside submit() itself, before an event is processed. This is what stops the
  // second call two lines below.
  EXPECT_TRUE(form->submitGate().isSubmitting);
  EXPECT_TRUE(form->isSubmitting());
  form->submit();
  drainEvents();
  ASSERT_EQ(m_saveRequests.size(), 1);
  const ProjectSavePanelRequest& request = m_saveRequests[0];
  EXPECT_EQ(request.title, QStringLiteral("Save Project"));
  EXPECT_EQ(request.message, QStringLiteral("Choose where to save your project."));
  // The name is trimmed first and then cleaned: "  A/B?  " becomes "A/B?", then "A-B-", and the
  // bundle extension follows.
  EXPECT_EQ(request.suggestedFileName, QStringLiteral("A-B-.vornproj"));
  // No preferred folder is set in this test, so the panel starts in the videos folder.
  EXPECT_EQ(request.startDirectory, QStringLiteral("/home/user/Videos"));
  // Cancelled: the form is open again without a message, and the preferred folder is untouched.
  EXPECT_FALSE(form->submitGate().isSubmitting);
  EXPECT_FALSE(form->isSubmitting());
  EXPECT_EQ(form->errorMessage(), std::nullopt);
  EXPECT_EQ(m_preferred, std::nullopt);
  // A cancelled panel must not reload the list, close the form or open a project.
  EXPECT_TRUE(m_calls.isEmpty());
}

TEST_F(ProjectFormStateTest, CreatesTheProjectWhereThePanelSaysAndOpensIt) {
  m_preferred = QUrl::fromLocalFile(m_dir.path(QStringLiteral("Earlier")));
  QDir().mkpath(m_dir.path(QStringLiteral("Earlier")));
  // Chosen without the extension on purpose; the stub's URL further down shows that the form added
  // it.
  m_saveAnswer = QUrl::fromLocalFile(m_dir.path(QStringLiteral("Chosen/Trip")));
  QDir().mkpath(m_dir.path(QStringLiteral("Chosen")));
  auto form = makeForm(ProjectFormState::Create{});
  form->setName(QStringLiteral(" Trip: Day 1\t"));
  form->setSelectedTier(ResolutionTier::p720);
  form->submit();
  // Opening the project is the last step of a create, so waiting for it means the earlier steps
  // are in the log too.
  runUntil([this] { return m_calls.contains(QStringLiteral("open")); });

  ASSERT_EQ(m_saveRequests.size(), 1);
  EXPECT_EQ(m_saveRequests[0].startDirectory, m_dir.path(QStringLiteral("Earlier")));
  // The folder around the chosen bundle is remembered, not the bundle itself, and it replaces the
  // earlier one.
  EXPECT_EQ(m_preferred, QUrl::fromLocalFile(m_dir.path(QStringLiteral("Chosen"))));
  // The list is reloaded before the form closes, and the project opens last, when the form has
  // already been dismissed.
  EXPECT_EQ(m_calls, (QStringList{QStringLiteral("reload"), QStringLiteral("dismiss"), QStringLiteral("open")}));
  ASSERT_EQ(m_openedStubs.size(), 1);
  const ProjectStub& stub = m_openedStubs[0];
  // The project keeps its colon. Cleaning applies to the suggested file name, while the name
  // itself is only trimmed.
  EXPECT_EQ(stub.name, QStringLiteral("Trip: Day 1"));
  EXPECT_EQ(stub.tone, Project::ProjectTone::grove);
  EXPECT_EQ(stub.resolution, (ProjectResolution{1280, 720}));
  EXPECT_EQ(stub.url, QUrl::fromLocalFile(m_dir.path(QStringLiteral("Chosen/Trip.vornproj"))));
  // The library is real, so a successful create leaves a bundle folder with its project.json on
  // disk.
  EXPECT_TRUE(QFileInfo(m_dir.path(QStringLiteral("Chosen/Trip.vornproj/project.json"))).isFile());
  EXPECT_FALSE(form->submitGate().isSubmitting);
}

TEST_F(ProjectFormStateTest, TheApplicationsSavePanelOpensInTheRememberedFolderWhileItExistsElseVideosElseHome) {
  const QString home = m_dir.path(QStringLiteral("home"));
  const QString videos = home + QStringLiteral("/Videos");
  const QString earlier = m_dir.path(QStringLiteral("Earlier"));
  QDir().mkpath(videos);
  QDir().mkpath(earlier);
  // Qt finds the home and videos folders through these variables. The test points both into the
  // temporary folder, so a videos folder configured for the user running the tests has no
  // influence.
  test::ScopedEnvironmentVariable homeVariable("HOME", home);
  test::ScopedEnvironmentVariable configVariable("XDG_CONFIG_HOME", m_dir.path(QStringLiteral("config")));
  ProjectFormState::Services application = ProjectFormState::applicationServices(m_library);
  // Keeps the real panel function before the member is replaced below. Calling the member from the
  // replacement would call the replacement again.
  const auto runSavePanel = application.runSavePanel;
  QStringList shown;
  // The panel the application runs, closed as soon as it has shown where it opened.
  application.runSavePanel = [&](const ProjectSavePanelRequest& request) {
    // The real panel blocks in its own event loop. The timer therefore has to be set before the
    // panel runs; it then fires inside that loop, while the panel is the active modal widget.
    QTimer::singleShot(0, [&] {
      if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        shown.append(panel->directory().absolutePath());
        // Closing the panel counts as a cancel, so nothing is created and the same form can be
        // submitted again.
        panel->reject();
      }
    });
    return runSavePanel(request);
  };
  ProjectFormState form(ProjectFormState::Create{}, m_listState.get(), application, {}, {});
  form.setName(QStringLiteral("Trip"));
  const auto submit = [&] {
    form.submit();
    // Waits for the gate to open again, because a submit while the last one is still running would
    // be ignored.
    runUntil([&] { return !form.isSubmitting(); });
  };

  m_library.setPreferredProjectsDirectory(QUrl::fromLocalFile(earlier));
  submit();
  // The library still remembers this folder, but it is gone from the disk, so the second panel
  // falls back to the videos folder.
  QDir(earlier).removeRecursively();
  submit();
  // With nothing remembered and no videos folder left, the home folder is the last choice.
  m_library.setPreferredProjectsDirectory(std::nullopt);
  QDir(videos).removeRecursively();
  submit();
  EXPECT_EQ(shown, (QStringList{earlier, videos, home}));
}

TEST_F(ProjectFormStateTest, AFailedCreateShowsTheErrorAndEnablesTheFormAgain) {
  // A folder already stands where the bundle should go, which makes the creation fail after the
  // panel has given its answer.
  QDir().mkpath(m_dir.path(QStringLiteral("Taken.vornproj")));
  m_saveAnswer = QUrl::fromLocalFile(m_dir.path(QStringLiteral("Taken.vornproj")));
  auto form = makeForm(ProjectFormState::Create{});
  form->setName(QStringLiteral("Taken"));
  form->submit();
  runUntil([&form] { return !form->isSubmitting(); });
  ASSERT_TRUE(form->errorMessage().has_value());
  EXPECT_FALSE(form->errorMessage()->isEmpty());
  EXPECT_FALSE(form->submitGate().isSubmitting);
  // What the user typed stays in the form, so another attempt can start from it.
  EXPECT_EQ(form->name(), QStringLiteral("Taken"));
  EXPECT_EQ(m_preferred, QUrl::fromLocalFile(m_dir.path())) << "kept even though the creation failed";
  EXPECT_FALSE(m_calls.contains(QStringLiteral("open")));
}

TEST_F(ProjectFormStateTest, AnEditKeepsAFrameThatIsNoPresetUnlessAFrameControlChanged) {
  struct Case {
    const char* name;
    std::function<void(ProjectFormState&)> change;
    ProjectResolution saved;
  };
  // The edited frame is 1000 by 700, which matches no preset. It is saved unchanged while the
  // controls stand where they started, even if one was moved and moved back. Otherwise the preset
  // frame is computed: tier 1080 at 4:3 gives 1440 by 1080, portrait at tier 720 gives 720 by 960,
  // and square gives 720 by 720.
  const Case cases[] = {
      {"name only", [](ProjectFormState& f) { f.setName(QStringLiteral("Renamed")); }, {1000, 700}},
      {"changed and changed back",
       [](ProjectFormState& f) {
         f.setSelectedTier(ResolutionTier::p2160);
         f.setSelectedTier(ResolutionTier::p720);
       },
       {1000, 700}},
      {"tier", [](ProjectFormState& f) { f.setSelectedTier(ResolutionTier::p1080); }, {1440, 1080}},
      {"orientation", [](ProjectFormState& f) { f.setLandscape(false); }, {720, 960}},
      {"family", [](ProjectFormState& f) { f.setSelectedFamily(RatioFamily::square); }, {720, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so an update left from the case before would satisfy the wait
    // below at once.
    m_updates.clear();
    auto form = makeForm(ProjectFormState::Edit{formEditedStub({1000, 700})});
    // The controls can only show presets, so they start at the nearest ones: 4:3, landscape, and
    // 720 for the short side of 700.
    EXPECT_EQ(form->selectedFamily(), RatioFamily::fourThree);
    EXPECT_TRUE(form->isLandscape());
    EXPECT_EQ(form->selectedTier(), ResolutionTier::p720);
    c.change(*form);
    form->submit();
    runUntil([this] { return !m_updates.isEmpty(); });
    EXPECT_EQ(m_updates[0].resolution, c.saved);
  }
}

TEST_F(ProjectFormStateTest, ASavedEditDropsThumbnailsRescansReloadsAndCloses) {
  auto form = makeForm(ProjectFormState::Edit{formEditedStub({1920, 1080})});
  EXPECT_EQ(form->name(), QStringLiteral("Harbour"));
  // The trailing tab is trimmed on saving, so the update below receives the plain name.
  form->setName(QStringLiteral("Harbour\t"));
  form->submit();
  runUntil([this] { return m_calls.contains(QStringLiteral("dismiss")); });
  // The order matters: thumbnails are dropped once the bundle is written, under the id the update
  // returned. The library is refreshed before the list is reloaded, as the reload reads the
  // library's cached stubs. The form closes last.
  EXPECT_EQ(m_calls, (QStringList{QStringLiteral("update"), QStringLiteral("invalidate ") + m_updatedID.toString(),
                                  QStringLiteral("refresh"), QStringLiteral("reload"), QStringLiteral("dismiss")}));
  ASSERT_EQ(m_updates.size(), 1);
  EXPECT_EQ(m_updates[0].url, QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj")));
  EXPECT_EQ(m_updates[0].name, QStringLiteral("Harbour"));
  EXPECT_EQ(m_updates[0].thumbnail.kind, ProjectsLibrary::ThumbnailEdit::Kind::keep);
  // Unlike a create, a saved edit does not open the project.
  EXPECT_TRUE(m_openedStubs.isEmpty());
  EXPECT_FALSE(form->submitGate().isSubmitting);
}

TEST_F(ProjectFormStateTest, EditFailuresAreShownAndReleaseTheGate) {
  ProjectStub withoutURL = formEditedStub({1920, 1080});
  withoutURL.url.reset();
  auto missing = makeForm(ProjectFormState::Edit{withoutURL});
  missing->submit();
  // No events are processed before this check, so a missing URL is reported inside submit() and
  // the gate is free again when it returns.
  EXPECT_EQ(missing->errorMessage(), QStringLiteral("Cannot edit: project URL is missing."));
  EXPECT_FALSE(missing->submitGate().isSubmitting);
  EXPECT_FALSE(missing->isSubmitting());

  m_updateError = true;
  auto failing = makeForm(ProjectFormState::Edit{formEditedStub({1920, 1080})});
  failing->submit();
  // Here the error arrives through the future, so the event loop has to run until the form lets go
  // of its gate.
  runUntil([&failing] { return !failing->isSubmitting(); });
  ASSERT_TRUE(failing->errorMessage().has_value());
  EXPECT_FALSE(failing->submitGate().isSubmitting);
  // After a failure the form stays open to show the message, and the list is left as it was.
  EXPECT_FALSE(m_calls.contains(QStringLiteral("dismiss")));
  EXPECT_FALSE(m_calls.contains(QStringLiteral("reload")));
}

TEST_F(ProjectFormStateTest, TheCoverSectionTurnsPicksAndRemovalsIntoTheEdit) {
  using Kind = ProjectsLibrary::ThumbnailEdit::Kind;
  const QUrl picked = QUrl::fromLocalFile(QStringLiteral("/pictures/new.png"));
  // `effective` is the cover that counts after the steps: the picked file, the existing one, or
  // nullopt for none.
  struct Case {
    const char* name;
    QStringList steps;  // "pick" or "remove"
    Kind edit;
    std::optional<QUrl> effective;
  };
  const QUrl existing = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj/thumbnail.jpg"));
  // Removing works in layers. With a pick present, it drops the pick and the existing cover counts
  // again, so the edit is back to keep. Without one, it marks the existing cover for removal, and
  // a later pick turns that into a replacement.
  const Case cases[] = {
      {"untouched", {}, Kind::keep, existing},
      {"remove", {QStringLiteral("remove")}, Kind::remove, std::nullopt},
      {"pick then remove", {QStringLiteral("pick"), QStringLiteral("remove")}, Kind::keep, existing},
      {"remove then pick", {QStringLiteral("remove"), QStringLiteral("pick")}, Kind::replace, picked},
      {"pick twice", {QStringLiteral("pick"), QStringLiteral("pick")}, Kind::replace, picked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectStub stub = formEditedStub({1920, 1080});
    stub.thumbnailURL = existing;
    m_imageAnswer = picked;
    // Cleared for each case, so after the loop the list holds just the two requests of the last
    // case, "pick twice".
    m_previewVersions.clear();
    auto form = makeForm(ProjectFormState::Edit{stub});
    for (const QString& step : c.steps) {
      if (step == QLatin1String("pick")) {
        form->chooseThumbnail();
      } else {
        form->removeThumbnail();
      }
    }
    EXPECT_EQ(form->thumbnailEdit().kind, c.edit);
    if (c.edit == Kind::replace) {
      EXPECT_EQ(form->thumbnailEdit().imagePath, QStringLiteral("/pictures/new.png"));
    }
    EXPECT_EQ(form->effectiveThumbnailURL(), c.effective);
  }
  // Two picks of one file are two versions, so the second decodes afresh.
  EXPECT_EQ(m_previewVersions.size(), 2);
  EXPECT_NE(m_previewVersions[0], m_previewVersions[1]);
}

TEST_F(ProjectFormStateTest, RequestsAnExistingCoverAsLegacyAndShowsOnlyTheLatestPreview) {
  ProjectStub stub = formEditedStub({1920, 1080});
  stub.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj/thumbnail.jpg"));
  auto form = makeForm(ProjectFormState::Edit{stub});
  ASSERT_TRUE(form->thumbnailRequest().has_value());
  EXPECT_EQ(form->thumbnailRequest()->sourceVersion, QStringLiteral("legacy"));

  m_imageAnswer = QUrl::fromLocalFile(QStringLiteral("/pictures/first.png"));
  form->chooseThumbnail();
  m_imageAnswer = QUrl::fromLocalFile(QStringLiteral("/pictures/second.png"));
  form->chooseThumbnail();
  // Two picks make two requests, so opening the form on an existing cover does not itself ask
  // loadPreview for a picture.
  ASSERT_EQ(m_previews.size(), 2);
  // The newer request is answered first. The sizes 8 and 4 tell the two pictures apart.
  m_previews[1].promise->addResult(QImage(8, 8, QImage::Format_ARGB32));
  m_previews[1].promise->finish();
  drainEvents();
  ASSERT_TRUE(form->thumbnailPreview().has_value());
  EXPECT_EQ(form->thumbnailPreview()->width(), 8);
  m_previews[0].promise->addResult(QImage(4, 4, QImage::Format_ARGB32));
  m_previews[0].promise->finish();
  drainEvents();
  EXPECT_EQ(form->thumbnailPreview()->width(), 8) << "the older pick's preview arrived late and is dropped";

  // A picture that cannot be decoded leaves no preview; the pick stands.
  m_imageAnswer = QUrl::fromLocalFile(QStringLiteral("/pictures/broken.png"));
  form->chooseThumbnail();
  // The future succeeds with an empty result, so a picture that cannot be decoded is not treated
  // as an error. The form clears the preview it was showing.
  m_previews.last().promise->addResult(std::nullopt);
  m_previews.last().promise->finish();
  drainEvents();
  EXPECT_EQ(form->thumbnailPreview(), std::nullopt);
  EXPECT_EQ(form->pickedThumbnail(), m_imageAnswer);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST_F(ProjectFormStateTest, TheApplicationsBundleUpdateRewritesTheBundleAndCarriesItsErrors) {
  const Project project = ProjectsLibrary::makeNewProject(QStringLiteral("Before"), Project::ProjectTone::oak,
                                                          ProjectResolution{1000, 700});
  const QString bundle = m_dir.path(QStringLiteral("Before.vornproj"));
  // A real bundle is written first, because the application's update works on files and is not
  // replaced here.
  ProjectDocumentIO::writeNewBundle(project, bundle);
  // Takes the application's own services, not those of the fixture, so neither m_updates nor
  // m_calls records anything in this test.
  const ProjectFormState::Services services = ProjectFormState::applicationServices(m_library);

  QFuture<QUuid> updated = services.updateProject(QUrl::fromLocalFile(bundle), QStringLiteral("After"), {1280, 720},
                                                  ProjectsLibrary::ThumbnailEdit::keep());
  updated.waitForFinished();
  // The future yields the id of the project that was rewritten, and an edit does not change that
  // id.
  EXPECT_EQ(updated.result(), project.id);
  // Reads the bundle again from disk, so the check covers what was really written and not a value
  // held in memory.
  const Project reread = ProjectDocumentIO::readProject(bundle);
  EXPECT_EQ(reread.name, QStringLiteral("After"));
  EXPECT_EQ(reread.resolution, (ProjectResolution{1280, 720}));

  QFuture<QUuid> missing =
      services.updateProject(QUrl::fromLocalFile(m_dir.path(QStringLiteral("Gone.vornproj"))), QStringLiteral("X"),
                             {1280, 720}, ProjectsLibrary::ThumbnailEdit::keep());
  // waitForFinished() rethrows an exception stored in the future. The call with the missing bundle
  // above returns normally, and its error shows up only here.
  EXPECT_ANY_THROW(missing.waitForFinished());
}

}  // namespace
}  // namespace vorn
