#include "ApplicationEditorFixture.h"
#include "app/AppCommands.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/RootNotices.h"
#include "app/shell/RootView.h"
#include "app/shell/RouteLayer.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/toolbar/CreditBalanceButton.h"
#include "projects/ProjectListView.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The whole application in verification mode (no account service) on an open project: the places a person could be
// stranded away from their work.
class ApplicationNoDeadEnds : public test::ApplicationEditorFixture {
 protected:
  EditorView* openEditor() { return open(project(QStringLiteral("Stranded"), {Track::TrackType::video})); }
  RootView* root() const { return app->mainWindow()->findChild<RootView*>(); }
  static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, test::kHangMilliseconds); }
  QAbstractButton* backToProject() const {
    RouteLayer* layer = root() ? root()->authLayer() : nullptr;
    return layer ? layer->content()->findChild<QAbstractButton*>(QStringLiteral("auth-back-to-project-button"))
                 : nullptr;
  }
};

TEST_F(ApplicationNoDeadEnds, GetPlanWithoutAnAccountServiceSaysSoAndKeepsTheProjectOpen) {
  EditorView* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  AppState* state = app->appState();
  const AppRoute opened = state->route();
  ASSERT_EQ(opened.kind(), AppRoute::Case::editor);
  auto* pill = editor->findChild<CreditBalanceButton*>(QStringLiteral("editor.toolbar.credits"));
  ASSERT_NE(pill, nullptr);
  ASSERT_EQ(pill->options().creditText, QStringLiteral("Get plan"));
  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  QCoreApplication::processEvents();
  EXPECT_EQ(state->route(), opened);
  bool told = false;
  for (const AppNotification& notice : app->notificationCenter()->visibleNotifications()) {
    if (notice.id() == QString::fromLatin1(RootNotices::kAuthNoticeID)) {
      told = notice.message.contains(QStringLiteral("need a Vorn account"));
    }
  }
  EXPECT_TRUE(told);
}

TEST_F(ApplicationNoDeadEnds, ASignInScreenReachedFromAnOpenProjectLeadsBackToItByButtonOrEscape) {
  ASSERT_NE(openEditor(), nullptr);
  AppState* state = app->appState();
  const AppRoute opened = state->route();
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Escape" : "button");
    // What the cloud glyph's "Sign in" does.
    state->navigate(AppRoute::signIn());
    ASSERT_TRUE(settle([this] { return backToProject() && backToProject()->isVisible(); }));
    QAbstractButton* back = backToProject();
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back to project"));
    if (byKey) {
      back->window()->activateWindow();
      root()->authLayer()->content()->setFocus();
      QTest::keyClick(root()->authLayer()->content(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    }
    EXPECT_TRUE(settle([state, opened] { return state->route() == opened; }));
  }
  // Signed out at the project list, there is no project to go back to.
  state->navigate(AppRoute::projectList());
  state->navigate(AppRoute::signIn());
  EXPECT_FALSE(state->signInReturnRoute());
}

TEST_F(ApplicationNoDeadEnds, NewProjectFromAnOpenProjectShowsTheNewProjectSheetOnTheProjectList) {
  ASSERT_NE(openEditor(), nullptr);
  AppState* state = app->appState();
  QAction* newProject = app->commands()->action(QStringLiteral("newProject"));
  ASSERT_TRUE(newProject->isEnabled());
  newProject->trigger();
  EXPECT_EQ(state->route(), AppRoute::projectList());
  ASSERT_TRUE(settle([this] {
    auto* list = app->mainWindow()->findChild<ProjectListView*>();
    return list && list->isShowingNewProject();
  }));
  EXPECT_FALSE(state->showNewProjectSheet());
  // Signed out on the sign-in screen the command is off.
  state->navigate(AppRoute::signIn());
  EXPECT_FALSE(newProject->isEnabled());
}

// Back from the editor, the project list fades in over the entry canvas while its items play their own entrance:
// the window paints it all without Qt complaining that one device has two painters.
TEST_F(ApplicationNoDeadEnds, ReturningToTheProjectListPaintsWithoutPainterWarnings) {
  ASSERT_NE(openEditor(), nullptr);
  AppState* state = app->appState();
  RootView* rootView = root();
  ASSERT_NE(rootView, nullptr);
  test::LogCapture log;
  state->closeProject();
  ASSERT_TRUE(settle([rootView] {
    RouteLayer* list = rootView->projectListLayer();
    return list && !rootView->editorLayer() && list->layerOpacity() == 1 && list->layerScale() == 1 &&
           list->content()->isVisible();
  }));
  // The fade was drawn, and the list's items have finished coming in.
  ProjectListView* listView = rootView->projectListLayer()->content()->findChild<ProjectListView*>();
  if (!listView) listView = qobject_cast<ProjectListView*>(rootView->projectListLayer()->content());
  ASSERT_NE(listView, nullptr);
  listView->repaint();
  QCoreApplication::processEvents();
  QStringList painterWarnings;
  for (const QString& message : log.messages()) {
    if (message.contains(QStringLiteral("QPainter"))) painterWarnings.append(message);
  }
  EXPECT_TRUE(painterWarnings.isEmpty()) << painterWarnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace vorn
