// The card the canvas shows while the application opens a project, watched on the process's animation clock.

#include "ApplicationEditorFixture.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/shell/RouteLayer.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/ControlConventions.h"
#include "editor/EditorState.h"
#include "editor/dialogs/ProjectLoadingOverlay.h"
#include "editor/view/EditorView.h"
#include "storage/ProjectDocumentIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vorn {
namespace {

class ApplicationProjectLoading : public test::ApplicationEditorFixture {};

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
  const QString bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  ProjectDocumentIO::writeNewBundle(made, bundle);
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
      10000));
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
  Project made = project(QStringLiteral("Harbour"), {Track::TrackType::video});
  const Asset asset = videoAsset(QStringLiteral("shot.mov"), Qt::darkCyan);
  made.assets = {asset};
  made.timeline.tracks[0].clips = {clipOf(asset, CardKind::video, 2)};
  const QString bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  ProjectDocumentIO::writeNewBundle(made, bundle);
  app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      home.path(QStringLiteral("settings.ini"))});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();

  const auto editorView = [&] { return app->mainWindow()->findChild<EditorView*>(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorView* shown = editorView();
        EditorState* state = shown ? shown->state() : nullptr;
        return state && !state->isLoadingProject() && state->fullProject().name == QStringLiteral("Harbour");
      },
      10000))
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

}  // namespace
}  // namespace vorn
