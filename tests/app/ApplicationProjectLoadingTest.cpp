// The card the canvas shows while the application opens a project, watched on the process's animation clock.

#include "ApplicationEditorFixture.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/ProjectsLibraryAccess.h"
#include "app/shell/RouteLayer.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/ControlConventions.h"
#include "editor/EditorState.h"
#include "editor/dialogs/ProjectLoadingOverlay.h"
#include "editor/view/EditorView.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "storage/SaveScheduler.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn {
namespace {

class ApplicationProjectLoading : public test::ApplicationEditorFixture {
 protected:
  // "Harbour", one video track whose clip shows one movie.
  Project harbourWithOneClip() {
    Project made = project(QStringLiteral("Harbour"), {Track::TrackType::video});
    const Asset asset = videoAsset(QStringLiteral("shot.mov"), Qt::darkCyan);
    made.assets = {asset};
    made.timeline.tracks[0].clips = {clipOf(asset, CardKind::video, 2)};
    return made;
  }
  // `made` written as a new bundle in the home's projects folder; answers its path.
  QString writeHarbourBundle(const Project& made) {
    const QString bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
    QDir().mkpath(home.path(QStringLiteral("projects")));
    ProjectDocumentIO::writeNewBundle(made, bundle);
    return bundle;
  }
  // The application launched as a person does to open `bundle` from the command line.
  void launchOpening(const QString& bundle) {
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
        {},
        home.path(QStringLiteral("settings.ini"))});
  }
};

// Calls back with the first loading card to be shown, on the turn after it is first on screen: shown, or drawn into
// the picture of the editor's screen that fades in over the entry canvas.
class FirstShown final : public QObject {
 public:
  explicit FirstShown(std::function<void(QWidget*)> onShown) : m_onShown(std::move(onShown)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool onScreen = event->type() == QEvent::Show || event->type() == QEvent::Paint;
    if (!onScreen || m_seen || !dynamic_cast<ProjectLoadingOverlay*>(watched)) return false;
    m_seen = true;
    QTimer::singleShot(0, this, [this, shown = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
      if (shown) m_onShown(shown);
    });
    return false;
  }

 private:
  std::function<void(QWidget*)> m_onShown;
  bool m_seen = false;
};

// Opening a project: the loading card comes in from the top edge, and when the project is open it fades back out
// that way over the motion's length instead of vanishing.
TEST_F(ApplicationProjectLoading, TheLoadingCardComesInAndLeavesThroughTheTopEdge) {
  // The card moves over 0.22 s scaled by the machine's effects intensity.
  const int motion = VornFoundation::effectsScaledMilliseconds(0.22);
  if (motion <= 1) GTEST_SKIP() << "effects are off on this machine: the card comes and goes at once";
  VornFoundation::ManualAnimationClock clock;
  const Project made = project(QStringLiteral("Harbour"), {Track::TrackType::video});
  const QString bundle = writeHarbourBundle(made);
  // The card as the window first shows it, looked at once it has been shown.
  QPointer<ProjectLoadingOverlay> card;
  std::optional<double> presenceWhenShown;
  FirstShown watch([&](QWidget* shown) {
    card = static_cast<ProjectLoadingOverlay*>(shown);
    presenceWhenShown = card->presence();
  });
  app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      home.path(QStringLiteral("settings.ini"))});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();

  // Open once the editor has applied the project, whether or not its screen has finished fading in by then.
  const auto loaded = [&] {
    EditorView* view = app->mainWindow()->findChild<EditorView*>();
    EditorState* state = view ? view->state() : nullptr;
    return state && !state->isLoadingProject() && state->fullProject().name == QStringLiteral("Harbour");
  };
  // The window's own transitions run on the same clock: it moves a frame at a time until the project is open, and
  // from then on only as the test says.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (loaded()) return true;
        clock.advanceBy(16);
        return false;
      },
      test::kHangMilliseconds));
  ASSERT_TRUE(presenceWhenShown.has_value()) << "no loading card while the project opened";
  EXPECT_EQ(card ? card->projectName() : QString(), QStringLiteral("Harbour"));
  EXPECT_LT(*presenceWhenShown, 1) << "it comes in from the top edge rather than standing there";

  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(card) << "the card vanished at once";
  // Still there: on screen, or in the picture of the editor's screen while that fades in.
  EXPECT_FALSE(card->isHidden());
  const double atLoad = card->presence();
  clock.advanceBy(motion / 2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(card) << "halfway out, the card is still on its way";
  EXPECT_LE(card->presence(), atLoad);
  clock.advanceBy(motion);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(card) << "a card that has left is gone";
}

// Opening a project from the command line: the editor's screen fades in over the entry canvas, and the editor is made
// and reads the project while it does (its first load is not held until the fade ends); once the fade is over, the
// person has the editor active and showing the project as the bundle holds it.
TEST_F(ApplicationProjectLoading, TheEditorOpensTheProjectWhileItsScreenIsStillFadingIn) {
  if (VornFoundation::effectsScaledMilliseconds(0.32) <= 1) {
    GTEST_SKIP() << "effects are off on this machine: the editor's screen shows at once";
  }
  // The window's transitions stand still until the test moves them.
  VornFoundation::ManualAnimationClock clock;
  const Project made = harbourWithOneClip();
  const QString bundle = writeHarbourBundle(made);
  launchOpening(bundle);
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();

  const auto editorView = [&] { return app->mainWindow()->findChild<EditorView*>(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorView* shown = editorView();
        EditorState* state = shown ? shown->state() : nullptr;
        return state && !state->isLoadingProject() && state->fullProject().name == QStringLiteral("Harbour");
      },
      test::kHangMilliseconds))
      << "the editor waited for its screen's fade before reading the project";
  EditorView* view = editorView();
  auto* layer = app->mainWindow()->findChild<RouteLayer*>(QStringLiteral("route-editor-layer"));
  ASSERT_NE(layer, nullptr);
  EXPECT_LT(layer->layerOpacity(), 1) << "the fade was meant to be still under way";
  EXPECT_EQ(app->appState()->activeEditorState(), nullptr) << "an editor becomes the active one once on screen";

  for (int step = 0; step < 60 && layer->layerOpacity() < 1; ++step) clock.advanceBy(16);
  QCoreApplication::processEvents();
  EXPECT_EQ(layer->layerOpacity(), 1);
  EXPECT_TRUE(view->isVisible());
  ASSERT_NE(view->shell(), nullptr);
  EXPECT_TRUE(view->shell()->isVisible());
  EXPECT_EQ(editorStateOfActiveEditor(app->appState()->activeEditorState()), view->state());
  const Project read = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  EXPECT_EQ(view->state()->fullProject().timeline, read.timeline);
  EXPECT_EQ(view->state()->timelineState().timeline(), read.timeline);
  EXPECT_EQ(view->state()->fullProject().assets, read.assets);
}

// Opening a project from the command line: the projects library reads the bundle to open it and the editor takes
// that very read (nothing is left handed over once the project is open), and what the editor shows is the bundle's
// project as a read of it gives it.
TEST_F(ApplicationProjectLoading, TheEditorTakesTheDocumentTheOpenReadRatherThanDecodingItAgain) {
  Project project = ApplicationProjectLoading::project(QStringLiteral("Harbour"), {Track::TrackType::video});
  const Asset asset = videoAsset(QStringLiteral("shot.mov"), Qt::darkCyan);
  project.assets = {asset};
  project.timeline.tracks[0].clips = {clipOf(asset, CardKind::video, 2)};
  project.canvas.cards = {cardOf(asset, CardKind::video, 0, 0)};
  ASSERT_NE(open(project), nullptr);
  const QString bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
  EXPECT_FALSE(app->appState()->projectStorage().holdsOpenedDocument());
  const Project read = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  EXPECT_EQ(editor()->fullProject().timeline, read.timeline);
  EXPECT_EQ(editor()->fullProject().assets, read.assets);
  EXPECT_EQ(editor()->fullProject().canvas.cards, read.canvas.cards);
}

// The application's own projects library, with the end of an open held once its read is done, until the test lets
// it go.
class HeldOpen final : public ProjectsLibraryAccess {
 public:
  explicit HeldOpen(ProjectsLibrary& library) : m_library(makeProjectsLibraryAccess(library)) {}

  void loadProject(const QUrl& url, LoadDone done) override {
    m_library->loadProject(url, [this, done = std::move(done)](std::optional<Project> project, const QString& failure) {
      m_release = [done, project, failure] { done(project, failure); };
    });
  }
  void readListing(const QUrl& url, ListingRead done) override { m_library->readListing(url, std::move(done)); }
  void recordRecentProject(const QUrl& url) override { m_library->recordRecentProject(url); }
  QString locationKey(const QUrl& url) const override { return m_library->locationKey(url); }

  // The read is done and its end waits.
  bool holds() const { return bool(m_release); }
  void release() { std::exchange(m_release, {})(); }

 private:
  std::unique_ptr<ProjectsLibraryAccess> m_library;
  std::function<void()> m_release;
};

// Opening a project from the command line: the editor's screen comes, its editor is made and its first load's wait
// runs while the projects library is still reading the bundle; the load then waits for that read and takes it, and
// the editor shows the project as the bundle holds it.
TEST_F(ApplicationProjectLoading, TheEditorIsMadeAndWaitsForTheReadThatOpensTheProject) {
  const Project made = harbourWithOneClip();
  const QString bundle = writeHarbourBundle(made);
  launchOpening(bundle);
  HeldOpen library(app->appState()->projectStorage());
  app->appState()->setProjectsLibrary(&library);
  // However the test ends, the application goes before the library it was given: its reads and their answers hold
  // on to it.
  const auto appGoesFirst = qScopeGuard([this] { app.reset(); });
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();

  const auto editorState = [&]() -> EditorState* {
    EditorView* shown = app->mainWindow()->findChild<EditorView*>();
    return shown ? shown->state() : nullptr;
  };
  // The first load asks for the project once its wait is over.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return library.holds() && editorState() &&
               editorState()->projectLoadPhase() == EditorState::ProjectLoadPhase::readingFile;
      },
      test::kHangMilliseconds))
      << "the editor came only once the bundle had been read";
  QCoreApplication::processEvents();
  EditorState* state = editorState();
  ASSERT_EQ(app->appState()->route().kind(), AppRoute::Case::editor);
  EXPECT_EQ(app->appState()->route().stub()->id, made.id);
  EXPECT_TRUE(state->isLoadingProject()) << "the load waits for the open's read";
  EXPECT_TRUE(state->timelineState().timeline().tracks.isEmpty() ||
              state->timelineState().timeline().allClips().isEmpty());
  EXPECT_TRUE(app->appState()->projectStorage().holdsOpenedDocument());

  library.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isLoadingProject(); }, test::kHangMilliseconds));
  EXPECT_EQ(editorState(), state) << "the editor shown from the listing is the one that opens the project";
  EXPECT_FALSE(state->projectLoadErrorMessage());
  EXPECT_FALSE(app->appState()->projectStorage().holdsOpenedDocument()) << "the editor took the open's read";
  const Project read = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  EXPECT_EQ(state->fullProject().name, QStringLiteral("Harbour"));
  EXPECT_EQ(state->fullProject().timeline, read.timeline);
  EXPECT_EQ(state->timelineState().timeline(), read.timeline);
  EXPECT_EQ(state->fullProject().assets, read.assets);
}

// A bundle whose listing reads but whose document does not: the editor shown from the listing goes again, the
// window is back where it was, the person is told why, and the bundle is left as it was.
TEST_F(ApplicationProjectLoading, AnEditorShownForADocumentThatCannotBeReadGoesAndLeavesTheBundleAlone) {
  const Project made = project(QStringLiteral("Harbour"), {Track::TrackType::video});
  const QString bundle = writeHarbourBundle(made);
  const QString document = BundleFiles::filePath(bundle, BundleFiles::kProjectFileName);
  const QByteArray damaged(R"({"name": 5, "timeline": "none", "canvas": []})");
  {
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damaged);
  }
  app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      home.path(QStringLiteral("settings.ini"))});
  HeldOpen library(app->appState()->projectStorage());
  app->appState()->setProjectsLibrary(&library);
  // However the test ends, the application goes before the library it was given: its reads and their answers hold
  // on to it.
  const auto appGoesFirst = qScopeGuard([this] { app.reset(); });
  const AppRoute before = app->appState()->route();
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();

  ASSERT_TRUE(QTest::qWaitFor([&] { return library.holds() && app->mainWindow()->findChild<EditorView*>() != nullptr; },
                              test::kHangMilliseconds));
  QPointer<EditorView> shown = app->mainWindow()->findChild<EditorView*>();
  library.release();
  const auto notice = [&]() -> std::optional<AppNotification> {
    for (const AppNotification& shownNotice : app->notificationCenter()->visibleNotifications()) {
      if (shownNotice.id() == QStringLiteral("launch.projectNotOpened")) return shownNotice;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice().has_value() && !shown; }, test::kHangMilliseconds));
  EXPECT_TRUE(notice()->message.startsWith(QStringLiteral("\u201cHarbour.vornproj\u201d could not be opened: ")))
      << notice()->message.toStdString();
  EXPECT_EQ(app->appState()->route(), before);
  EXPECT_NE(app->appState()->previousRoute().kind(), AppRoute::Case::editor) << "no way back to an editor of nothing";
  EXPECT_EQ(app->mainWindow()->findChild<EditorView*>(), nullptr);
  EXPECT_EQ(app->appState()->activeEditorState(), nullptr);
  QFile file(document);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), damaged) << "nothing was written over the document";
}

// The application's projects library is let go of (its application closed) while it reads a bundle: the read ends
// later, in what comes next, and answers none of the callers the library was reading for, which are gone with it.
TEST_F(ApplicationProjectLoading, AReadThatEndsAfterItsLibraryWentAnswersNoOne) {
  const QUrl bundle = QUrl::fromLocalFile(writeHarbourBundle(harbourWithOneClip()));
  app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")},
      {},
      home.path(QStringLiteral("settings.ini"))});
  int answers = 0;
  std::unique_ptr<ProjectsLibraryAccess> library = makeProjectsLibraryAccess(app->appState()->projectStorage());
  library->loadProject(bundle, [&](const std::optional<Project>&, const QString&) { ++answers; });
  library->readListing(bundle, [&](const std::optional<ProjectListingMetadata>&) { ++answers; });
  library.reset();
  // The reads end and their ends come back through the event loop.
  using namespace std::chrono_literals;
  ASSERT_TRUE(QtSaveScheduler::finishBackgroundWork(120s)) << "the reads never ended";
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace vorn
