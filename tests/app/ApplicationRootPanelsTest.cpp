// What a person sees when the account, cloud, plans and quit flows ask for a window-wide surface in the running
// application: the surface over the whole window, and its closing clearing the request.

#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/QuitUploadCoordinator.h"
#include "app/VornAppDelegate.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "billing/views/PlansView.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/views/CloudStoragePanel.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/ActivityToast.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ReplaceCloudCopyConfirmationModal.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Runs a whole Application in a temporary home and checks the surfaces that its state lays over
// the main window. Each test raises a request through AppState or the delegate, finds the surface
// by object name, closes it with a simulated mouse press, then reads the state back. Raising a
// request is expected to show its surface at once, so lookups follow without a wait. The surface
// may take longer to go, so its absence is waited for. Each test builds its own application, but
// the sync engine registry is shared.
class ApplicationRootPanels : public ::testing::Test {
 protected:
  ApplicationRootPanels() : homeFolder("HOME", home.path("home")) {
    // The folder has to exist before the application is built with HOME pointing at it.
    QDir().mkpath(home.path("home"));
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")}, {},
        home.path("settings.ini")});
    app->mainWindow()->resize(1300, 800);
    app->mainWindow()->show();
    // EXPECT, because the return inside an ASSERT does not compile in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
  }

  // Null means absent, hidden or letting the mouse through. A layer that is still in the widget
  // tree but no longer takes presses therefore counts as closed.
  QWidget* shown(const QString& identifier) const {
    QWidget* layer = app->mainWindow()->findChild<QWidget*>(identifier);
    return layer && layer->isVisible() && !layer->testAttribute(Qt::WA_TransparentForMouseEvents) ? layer : nullptr;
  }
  // A failed ASSERT here returns from this helper only; the calling test goes on.
  static void click(QWidget* widget, QPoint at) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  }
  // A press on the dimmed window at its top left corner, beside every panel.
  static void clickBackdrop(QWidget* layer) {
    // childAt gives null when only the layer itself lies at the point, so the backdrop must be a
    // child widget of the layer.
    QWidget* target = layer->childAt(4, 4);
    ASSERT_NE(target, nullptr);
    // The press is in the target's own coordinates: a target placed at (1, 1) in the layer is
    // pressed at (3, 3).
    click(target, target->mapFrom(layer, QPoint(4, 4)));
  }
  static VornFoundation::ActionButton* button(QWidget* in, const QString& title) {
    for (auto* candidate : in->findChildren<VornFoundation::ActionButton*>()) {
      if (candidate->options().title == title && candidate->isVisible()) return candidate;
    }
    return nullptr;
  }

  // The order of these members matters: homeFolder is initialised from home, and destruction in
  // reverse ends the application while its HOME and folder are still there.
  test::TempDir home;
  test::ScopedEnvironmentVariable homeFolder;
  std::unique_ptr<Application> app;
};

// All cases share one application and run in turn, so each has to leave the window clear for the
// next.
TEST_F(ApplicationRootPanels, EachRequestShowsItsSurfaceOverTheWindowAndClosingItClearsTheRequest) {
  AppState* state = app->appState();
  ProjectStub stub;
  stub.id = QUuid::createUuid();
  stub.name = QStringLiteral("Harbour");
  const struct {
    const char* identifier;
    std::function<void()> request;
    // What the person presses to close it: a button's title, or the backdrop when empty.
    const char* close;
    std::function<bool()> requested;
    // Looks the panel up by type, so a layer with the right name but the wrong content fails.
    std::function<QWidget*(QWidget*)> content;
  } cases[] = {
      {"plans-dialog", [&] { state->setPlansDialogContext(PlansDialogContext::upgrade); }, "",
       [&] { return state->plansDialogContext().has_value(); },
       [](QWidget* layer) -> QWidget* { return layer->findChild<PlansView*>(); }},
      {"cloud-storage-panel", [&] { state->setCloudStoragePanelPresented(true); }, "",
       [&] { return state->isCloudStoragePanelPresented(); },
       [](QWidget* layer) -> QWidget* { return layer->findChild<CloudStoragePanel*>(); }},
      {"editor-move-to-cloud", [&] { state->setMoveToCloudRequest(AppState::MoveToCloudRequest{stub, {}}); }, "Cancel",
       [&] { return state->moveToCloudRequest().has_value(); },
       [](QWidget* layer) -> QWidget* { return layer->findChild<MoveToCloudDialog*>(); }},
      {"editor-delete-from-cloud",
       [&] {
         AppState::DeleteFromCloudRequest request;
         request.projectName = stub.name;
         state->setDeleteFromCloudRequest(request);
       },
       "Cancel", [&] { return state->deleteFromCloudRequest().has_value(); },
       [](QWidget* layer) -> QWidget* { return layer->findChild<DeleteFromCloudConfirmationModal*>(); }},
      {"editor-replace-cloud-copy",
       [&] { state->setReplaceCloudCopyRequest(AppState::ReplaceCloudCopyRequest{stub, {}}); }, "Cancel",
       [&] { return state->replaceCloudCopyRequest().has_value(); },
       [](QWidget* layer) -> QWidget* { return layer->findChild<ReplaceCloudCopyConfirmationModal*>(); }},
  };
  QWidget* content = app->mainWindow()->centralWidget();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    const QString identifier = QString::fromLatin1(c.identifier);
    ASSERT_EQ(shown(identifier), nullptr);
    c.request();
    QWidget* layer = shown(identifier);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->size(), content->size());
    QWidget* surface = c.content(layer);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->isVisible());
    // Nothing of the route area takes the window's middle while the surface is up.
    const QPoint middle(content->width() / 2, content->height() / 2);
    // For a content area of 1300 by 800 the point is (650, 400). childAt returns the topmost child
    // there, and isAncestorOf is false for the layer itself, so something inside the layer must
    // cover the middle.
    QWidget* atMiddle = content->childAt(middle);
    ASSERT_NE(atMiddle, nullptr);
    EXPECT_TRUE(layer->isAncestorOf(atMiddle));

    // An empty string starts with its terminator, which is false, and so selects the backdrop.
    if (*c.close) {
      QWidget* close = button(layer, QString::fromLatin1(c.close));
      ASSERT_NE(close, nullptr);
      click(close, close->rect().center());
    } else {
      clickBackdrop(layer);
    }
    // The request must be cleared by the time the click returns, even if the layer is still on its
    // way out.
    EXPECT_FALSE(c.requested());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(identifier) == nullptr; }, test::kHangMilliseconds));
  }
}

TEST_F(ApplicationRootPanels, AQuitWhileUploadingAsksOverTheWindowAndItsBackdropKeepsTheApplication) {
  ProjectSyncEngine engine;
  engine.setState(ProjectSyncEngine::SyncState::syncing);
  engine.setUploadProgress(10, 0, 100);
  ProjectSyncEngineRegistry::shared().registerEngine(QUuid::createUuid(), &engine,
                                                     [] { return QStringLiteral("Harbour"); });
  // Asking the delegate directly gets its reply without ending the process; terminateLater leaves
  // the quit pending on the answer.
  EXPECT_EQ(app->delegate()->terminationReply(), VornAppDelegate::TerminateReply::terminateLater);
  QWidget* layer = shown(QStringLiteral("quit-while-uploading"));
  ASSERT_NE(layer, nullptr);
  auto* dialog = layer->findChild<QuitWhileUploadingDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // The question is a child laid inside the main window, not a top-level dialog.
  EXPECT_FALSE(dialog->isWindow());

  clickBackdrop(layer);
  EXPECT_FALSE(app->quitCoordinator()->stage());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("quit-while-uploading")) == nullptr; },
                              test::kHangMilliseconds));
  // The registry was given the address of a local engine, so the entry has to go before that
  // engine does.
  ProjectSyncEngineRegistry::shared().unregisterEngine(&engine);
}

TEST_F(ApplicationRootPanels, AnAuthenticationOutcomeShowsAsANoticeAndClosingItClearsIt) {
  AppState* state = app->appState();
  state->setAuthNotice(AuthNotice::of(AuthNotice::Kind::passwordResetComplete));
  auto* toast = app->mainWindow()->findChild<VornFoundation::Surface::ActivityToast*>(QStringLiteral("root-auth-notice"));
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->textBlock()->accessibleName(),
            QStringLiteral("Success. Password reset complete. Sign in with your new password."));
  ASSERT_FALSE(toast->actionButtons().isEmpty());
  // Dismiss is taken to be the last button; one added after it would be pressed instead. The check
  // above matters because last() needs a non-empty list.
  QAbstractButton* dismiss = toast->actionButtons().last();
  QTest::mouseClick(dismiss, Qt::LeftButton, {}, dismiss->rect().center());
  // Unlike the requests in the first test, the notice may be cleared some time after the click.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state->authNotice(); }, test::kHangMilliseconds));
}

}  // namespace
}  // namespace vorn
