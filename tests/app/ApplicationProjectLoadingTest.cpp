// The card the canvas shows while the application opens a project, watched on the process's animation clock.

#include "ApplicationEditorFixture.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/ControlConventions.h"
#include "editor/EditorState.h"
#include "editor/dialogs/ProjectLoadingOverlay.h"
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

// Calls back with the first loading card to be shown, on the turn after its show.
class FirstShown final : public QObject {
 public:
  explicit FirstShown(std::function<void(QWidget*)> onShown) : m_onShown(std::move(onShown)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || m_seen || !dynamic_cast<ProjectLoadingOverlay*>(watched)) return false;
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

  const auto loaded = [&] {
    EditorState* state = editorStateOfActiveEditor(app->appState()->activeEditorState());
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
  EXPECT_TRUE(card->isVisible());
  const double atLoad = card->presence();
  clock.advanceBy(motion / 2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(card) << "halfway out, the card is still on its way";
  EXPECT_LE(card->presence(), atLoad);
  clock.advanceBy(motion);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(card) << "a card that has left is gone";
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
