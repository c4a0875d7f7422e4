/*
 * Puts a real project list view on top of a real application state and checks what the host
 * between them passes on. The fixture swaps both form presenters for lambdas that append a word to
 * a list, so a test sees which form opened and how often. One test raises the state's menu flags
 * and expects them lowered when the setter returns; the other opens the library from the view and
 * reads the routes from the state.
 */
#include "app/AppProjectListHost.h"
#include "app/AppState.h"
#include "projects/ProjectListView.h"

#include "support/QtPrinters.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// A shown project list over the application state through the application's host, with both forms recorded.
class AppProjectListHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<AppState>(AppLaunchConfiguration{}, 0);
    // Created without a parent because the view does not exist yet. setParent() below hands
    // ownership to the view, so the fixture must not delete this pointer, and it dangles once the
    // view is reset.
    host = new AppProjectListHost(state.get(), nullptr);
    host->setNewProjectFormPresenter([this] { forms << QStringLiteral("new project"); });
    host->setFeedbackFormPresenter([this] { forms << QStringLiteral("feedback"); });
    ProjectListState::Actions actions;
    actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.listProjects = [](ProjectListState::Listed done) { done({}); };
    listState = std::make_unique<ProjectListState>(std::move(actions), nullptr);
    ProjectListView::Options options;
    options.presentation = ProjectListPresentation::entryCanvas;
    options.host = host;
    view = std::make_unique<ProjectListView>(listState.get(), std::move(options));
    host->setParent(view.get());
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  void TearDown() override {
    // The view goes first: it uses the list state and owns the host, which was built on the
    // application state.
    view.reset();
    listState.reset();
    state.reset();
  }

  std::unique_ptr<AppState> state;
  AppProjectListHost* host = nullptr;
  std::unique_ptr<ProjectListState> listState;
  std::unique_ptr<ProjectListView> view;
  QStringList forms;
};

TEST_F(AppProjectListHostTest, MenuFlagsReachTheListOnceAndAreSetBack) {
  struct Case {
    const char* name;
    std::optional<bool> userMayFeedback;  // none: signed out
    bool newProject;
    QStringList forms;
  };
  const Case cases[] = {
      {"New Project from the menu", std::nullopt, true, {QStringLiteral("new project")}},
      {"feedback while signed out", std::nullopt, false, {}},
      {"feedback from a user without permission", false, false, {}},
      {"feedback from an allowed user", true, false, {QStringLiteral("feedback")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forms.clear();
    view->setShowingNewProject(false);
    view->setFeedbackPresented(false);
    std::optional<UserDTO> user;
    if (c.userMayFeedback) {
      user = UserDTO{};
      user->id = QStringLiteral("user-1");
      user->canSubmitFeedback = *c.userMayFeedback;
    }
    state->setCurrentUser(user);
    if (c.newProject) {
      state->setShowNewProjectSheet(true);
    } else {
      state->setFeedbackRequested(true);
    }
    // Both flags are checked in all rows, so a feedback request that opens no form must still be
    // lowered.
    EXPECT_FALSE(state->showNewProjectSheet());
    EXPECT_FALSE(state->feedbackRequested());
    EXPECT_EQ(forms, c.forms);
  }
}

TEST_F(AppProjectListHostTest, LibraryRouteRemembersTheProjectList) {
  state->navigate(AppRoute::projectList());
  view->openLibrary();
  EXPECT_EQ(state->route(), AppRoute::library());
  EXPECT_EQ(state->previousRoute(), AppRoute::projectList());
}

}  // namespace
}  // namespace vorn
