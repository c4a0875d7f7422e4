// The window-wide panels and confirmations over the root: which request shows which surface, what the backdrops
// and buttons do, and how the surfaces stack.

#include "FakeScheduler.h"
#include "app/AppNotificationCenter.h"
#include "app/AppNotificationHost.h"
#include "app/AppState.h"
#include "app/MainWindow.h"
#include "app/QuitUploadCoordinator.h"
#include "app/VornAppDelegate.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "app/shell/RootPanels.h"
#include "app/shell/RootView.h"
#include "billing/views/PlansView.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/views/CloudStoragePanel.h"
#include "design/controls/ActionButton.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/surfaces/Modals.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ReplaceCloudCopyConfirmationModal.h"
#include "support/AssetPackFixtures.h"
#include "support/Waits.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Surface = RootPanels::Surface;
using Subject = DeleteFromCloudConfirmationOptions::Subject;

// Fills in the name and leaves the rest of the request at its defaults, including the callback. It
// is enough where a test cares only that the question appears; a test of the confirmation adds its
// own onConfirmed.
AppState::DeleteFromCloudRequest removalOf(const QString& name) {
  AppState::DeleteFromCloudRequest request;
  request.projectName = name;
  return request;
}

// The default id is made anew at each call, so two stubs share an id only if the test passes the
// same one. Without a url the stub stands for a project that is known here but has no file on this
// machine.
ProjectStub panelStub(const QString& name, QUuid id = QUuid::createUuid(), std::optional<QUrl> url = std::nullopt) {
  ProjectStub stub;
  stub.id = id;
  stub.name = name;
  stub.url = std::move(url);
  return stub;
}

// A project counts as uploaded when it has a head revision. With false the id stays unset, which
// together with zero bytes gives the "Reserved" row of the removal test its different subject.
CloudProjectDTO cloudProject(const QString& name, qint64 bytes, bool uploaded, QUuid id = QUuid::createUuid()) {
  CloudProjectDTO project;
  project.id = id;
  project.name = name;
  project.bytesUsed = bytes;
  if (uploaded) project.headRevisionId = QUuid::createUuid();
  return project;
}

// A null point means the centre of the widget, so this helper cannot click exactly at (0, 0). A
// failed ASSERT here ends the helper and not the test that called it.
void click(QWidget* widget, QPoint at = {}) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// A root view in a main window over a root state whose cloud service lists what the test sets, with a notification
// centre, a quit coordinator over a registry of the test's and a starter pack answered from memory.
class RootPanelsFixture : public ::testing::Test {
 protected:
  // Every cloud exchange starts out unavailable and only the listing is given an answer. The order
  // below follows the dependencies: the view takes pointers to the state, the coordinator, the
  // pack service and the centre, so all of these exist before it is made.
  RootPanelsFixture() {
    AppState::Services services;
    CloudProjectsService::Exchanges exchanges = CloudProjectsService::Exchanges::unavailable();
    // The answer is read from listed when the request runs, so a test changes the cloud by
    // assigning the member and refreshing, not by building a new service.
    exchanges.list = [this]() -> QCoro::Task<QList<CloudProjectDTO>> { co_return listed; };
    services.cloudProjects = std::make_unique<CloudProjectsService>(exchanges, CloudLinkageRepairJournal());
    state = std::make_unique<AppState>(AppLaunchConfiguration{}, 0, std::move(services));
    // The last callback stands in for the answer to the system's quit request. It adds one entry
    // to replies for each answer, so a test can check how often the coordinator replied as well as
    // what it said.
    quit = std::make_unique<QuitUploadCoordinator>(
        &registry, [] { return std::optional<QFuture<void>>(); }, [this](bool terminate) { replies.push_back(terminate); },
        std::make_unique<test::FakeScheduler>());
    packs.offer(test::starterZip(1));
    packs.make();
    RootView::Services rootServices;
    rootServices.notificationCenter = &center;
    rootServices.quitGuard = quit.get();
    rootServices.assetPacks = packs.service.get();
    // Reads cached at each call, which lets a test fill the list after the view has been built.
    rootServices.cachedProjectStubs = [this] { return cached; };
    window = std::make_unique<MainWindow>(&center);
    // Handed to the window on the next line. The fixture does not delete the view itself, so root
    // must not be used once the window is gone.
    root = new RootView(state.get(), {}, std::move(rootServices), &clock, nullptr);
    window->setRootView(root);
    // Leaves room around the panels, which clickBackdrop relies on: the point (4, 4) has to lie on
    // the dimmed area and not on a panel.
    window->resize(1280, 800);
    window->show();
    // Visibility checks, clicks and the picture need a window that is really on screen. EXPECT is
    // used because the fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The window goes first, because the view inside it holds raw pointers to the coordinator and
  // the state. The registry, the centre, the clock and the packs are destroyed after this body and
  // so outlive all three.
  ~RootPanelsFixture() override {
    window.reset();
    quit.reset();
    state.reset();
  }

  RootPanels* panels() const { return root->panels(); }
  QWidget* presented(Surface surface) const { return panels()->presented(surface); }
  // Gives null both when the surface is not shown and when it holds no such widget. findChild
  // looks at the descendants and not at the layer itself, so a surface that is itself the wanted
  // type needs a cast of presented instead.
  template <typename T>
  T* inside(Surface surface) const {
    QWidget* layer = presented(surface);
    return layer ? layer->findChild<T*>() : nullptr;
  }
  // Sets the answer first and then refreshes, so the service takes in the new list. It returns
  // after the refresh has finished, and whatever follows can rely on the service's projects.
  void listInTheCloud(QList<CloudProjectDTO> projects) {
    listed = std::move(projects);
    bool loaded = false;
    // The service and the flag are passed as parameters and not captured. A coroutine keeps its
    // parameters in its own frame, while captures stay in the lambda object and are lost with it
    // if the coroutine is still suspended.
    auto refreshing = [](CloudProjectsService* service, bool* done) -> QCoro::Task<void> {
      co_await service->refresh();
      *done = true;
    };
    static_cast<void>(refreshing(&state->cloudProjects(), &loaded));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, test::kHangMilliseconds));
  }
  // A press on the dimmed window beside every panel.
  void clickBackdrop(Surface surface) {
    // Finds the child that is really under the corner point and clicks there, as a mouse would.
    // The point is given in the layer's coordinates and has to be mapped to the child's, which
    // differ when the child does not start at the layer's corner.
    QWidget* layer = presented(surface);
    ASSERT_NE(layer, nullptr);
    QWidget* target = layer->childAt(4, 4);
    ASSERT_NE(target, nullptr);
    click(target, target->mapFrom(layer, QPoint(4, 4)));
  }

  test::FakeScheduler clock;
  // The centre has a scheduler of its own, separate from the clock given to the view, so moving
  // one does not move the other.
  AppNotificationCenter center{std::make_unique<test::FakeScheduler>()};
  // Declared before the coordinator that points to it, and so still alive when the coordinator is
  // destroyed.
  ProjectSyncEngineRegistry registry;
  std::vector<bool> replies;
  QList<CloudProjectDTO> listed;
  QList<ProjectStub> cached;
  test::InMemoryAssetPacks packs;
  std::unique_ptr<AppState> state;
  std::unique_ptr<QuitUploadCoordinator> quit;
  std::unique_ptr<MainWindow> window;
  RootView* root = nullptr;
};

// The panels follow the state: setting a request shows the surface and clearing it takes the
// surface away, with no call to the panels in between. The object names and accessible names are
// pinned because they are how the surfaces are found from outside.
TEST_F(RootPanelsFixture, EachRequestShowsItsNamedSurfaceAndClearingItTakesItAway) {
  const ProjectStub stub = panelStub(QStringLiteral("Harbour"));
  const struct {
    Surface surface;
    const char* identifier;
    const char* label;
    std::function<void(AppState&)> request;
    std::function<void(AppState&)> clear;
  } cases[] = {
      {Surface::plans, "plans-dialog", "Vorn Studio Plans and credits",
       [](AppState& s) { s.setPlansDialogContext(PlansDialogContext::upgrade); },
       [](AppState& s) { s.dismissPlansDialog(); }},
      {Surface::cloudStorage, "cloud-storage-panel", "Cloud storage",
       [](AppState& s) { s.setCloudStoragePanelPresented(true); },
       [](AppState& s) { s.setCloudStoragePanelPresented(false); }},
      {Surface::moveToCloud, "editor-move-to-cloud", "Move to Cloud",
       [&](AppState& s) { s.setMoveToCloudRequest(AppState::MoveToCloudRequest{stub, {}}); },
       [](AppState& s) { s.setMoveToCloudRequest(std::nullopt); }},
      {Surface::removeFromCloud, "editor-delete-from-cloud", "Remove from Cloud Confirmation",
       [](AppState& s) { s.setDeleteFromCloudRequest(removalOf(QStringLiteral("Harbour"))); },
       [](AppState& s) { s.setDeleteFromCloudRequest(std::nullopt); }},
      {Surface::replaceCloudCopy, "editor-replace-cloud-copy", "Replace Cloud Copy Confirmation",
       [&](AppState& s) { s.setReplaceCloudCopyRequest(AppState::ReplaceCloudCopyRequest{stub, {}}); },
       [](AppState& s) { s.setReplaceCloudCopyRequest(std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(presented(c.surface), nullptr);
    c.request(*state);
    QWidget* layer = presented(c.surface);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->objectName(), QString::fromLatin1(c.identifier));
    EXPECT_EQ(layer->accessibleName(), QString::fromLatin1(c.label));
    // The layer covers the whole view and not just its panel, which is what lets it catch clicks
    // on the backdrop.
    EXPECT_EQ(layer->geometry(), root->rect());
    EXPECT_TRUE(layer->isVisible());
    // Two different moments are checked. presented gives null as soon as the request is cleared,
    // while the widget may live on for its way out; the QPointer turns null when it is deleted, so
    // the wait proves that it does not stay behind.
    QPointer<QWidget> leaving(layer);
    c.clear(*state);
    EXPECT_EQ(presented(c.surface), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, test::kHangMilliseconds));
  }
}

// A press beside the panel may close it in two of the four cases. After sign-in the person has to
// choose inside the dialog, and an open cancellation question blocks the backdrop even for an
// upgrade, which would close without it.
TEST_F(RootPanelsFixture, ThePlansBackdropClosesOnlyAnUpgradeOrManagementThatIsNotBusy) {
  const struct {
    const char* name;
    PlansDialogContext context;
    bool cancellationUp;
    bool closes;
  } cases[] = {
      {"after sign-in", PlansDialogContext::postSignIn, false, false},
      {"upgrade with a cancellation confirmation", PlansDialogContext::upgrade, true, false},
      {"upgrade", PlansDialogContext::upgrade, false, true},
      {"managing the subscription", PlansDialogContext::manageSubscription, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state->setPlansDialogContext(c.context);
    // Starts away from the default section, so the check after closing can tell that the section
    // was put back to plans and had not simply been there all along.
    state->setPlansDialogSection(PlansDialogSection::creditPacks);
    state->setPlanCancellationConfirmationPresented(c.cancellationUp);
    auto* view = inside<PlansView>(Surface::plans);
    ASSERT_NE(view, nullptr);
    // The panel appeared when the context was set, before the section and the confirmation were.
    // Drawing it again makes it take in both before the click.
    view->redraw();
    clickBackdrop(Surface::plans);
    EXPECT_EQ(state->plansDialogContext().has_value(), !c.closes);
    EXPECT_EQ(presented(Surface::plans) != nullptr, !c.closes);
    if (c.closes) {
      EXPECT_EQ(state->plansDialogSection(), PlansDialogSection::plans);
    }
    // Needed for the cases that stay open, so that the next one starts without a dialog left over
    // from the last.
    state->dismissPlansDialog();
  }
}

// The prompt's flag and its surface are separate. The plans panel hides the surface and leaves the
// flag standing, so the prompt comes back by itself when the plans go. A flag cleared on hiding
// would lose the prompt for good.
TEST_F(RootPanelsFixture, TheAssetPackPromptWaitsUnderThePlansPanel) {
  packs.service->setShouldShowFirstLaunchPrompt(true);
  QWidget* prompt = presented(Surface::assetPackPrompt);
  ASSERT_NE(prompt, nullptr);
  QStringList shown;
  for (QLabel* label : prompt->findChildren<QLabel*>()) shown << label->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("Download ") + packs.service->packName() + QStringLiteral("?")));
  EXPECT_TRUE(shown.contains(packs.service->firstLaunchPromptMessage()));

  // No call is made to the pack service here or two lines down, so hiding and showing again must
  // come from the change of the plans context alone.
  state->setPlansDialogContext(PlansDialogContext::postSignIn);
  EXPECT_EQ(presented(Surface::assetPackPrompt), nullptr);
  state->dismissPlansDialog();
  EXPECT_NE(presented(Surface::assetPackPrompt), nullptr);
}

// Both buttons take the prompt away, but only "Not now" writes the seen key to the settings. The
// two halves run on one service, so what the first half stored has to be removed before the
// second.
TEST_F(RootPanelsFixture, NotNowIsRememberedAndDownloadIsNot) {
  const QString seenKey = QString::fromLatin1(AssetPackService::kPromptSeenKey);
  packs.service->setShouldShowFirstLaunchPrompt(true);
  // The layer of this surface is the confirmation modal itself, so it is cast; inside would search
  // beneath it and miss it.
  auto* prompt = dynamic_cast<VornFoundation::VornConfirmationModal*>(presented(Surface::assetPackPrompt));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->cancelButton()->options().title, QStringLiteral("Not now"));
  click(prompt->cancelButton());
  EXPECT_FALSE(packs.service->shouldShowFirstLaunchPrompt());
  EXPECT_EQ(presented(Surface::assetPackPrompt), nullptr);
  EXPECT_TRUE(packs.folders.defaults->value(seenKey).toBool());

  packs.folders.defaults->remove(seenKey);
  // Keeps the download from finishing, so the downloading phase is still there to be checked after
  // the click.
  packs.downloadStalls = true;
  packs.service->setShouldShowFirstLaunchPrompt(true);
  // Fetched again because the first prompt was closed, so the earlier pointer belongs to a modal
  // that has gone or is going.
  prompt = dynamic_cast<VornFoundation::VornConfirmationModal*>(presented(Surface::assetPackPrompt));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->confirmButton()->options().title, QStringLiteral("Download"));
  click(prompt->confirmButton());
  EXPECT_FALSE(packs.service->shouldShowFirstLaunchPrompt());
  EXPECT_EQ(packs.service->phase(), AssetPackService::Phase::downloading);
  // A missing key reads as false, so this holds whether the key was left out or stored as false.
  EXPECT_FALSE(packs.folders.defaults->value(seenKey).toBool());
  packs.service->cancelDownload();
}

// Checks that the panel reads the service live: the project count goes from 1 to 2 after a second
// refresh while the same panel stays open. Then it checks the order in which the panel and the
// plans change the state.
TEST_F(RootPanelsFixture, TheStoragePanelShowsTheCloudAndItsViewPlansClosesItFirst) {
  listInTheCloud({cloudProject(QStringLiteral("Harbour"), 2'000'000, true)});
  state->cloudProjects().setStorageLimitBytes(10'000'000);
  state->setCloudStoragePanelPresented(true);
  auto* panel = inside<CloudStoragePanel>(Surface::cloudStorage);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->options().remoteProjects.size(), 1);
  EXPECT_EQ(panel->options().storageLimitBytes, 10'000'000);
  // The panel follows the service while it shows.
  listInTheCloud({cloudProject(QStringLiteral("Harbour"), 2'000'000, true),
                  cloudProject(QStringLiteral("Quay"), 1'000, false)});
  EXPECT_EQ(panel->options().remoteProjects.size(), 2);

  // Without an account the plans ask for a sign-in; the panel has closed first either way.
  state->navigate(AppRoute::projectList());
  std::vector<bool> panelShownAtRouteChange;
  // Notes at each route change whether the panel is still asked for. The expected single false
  // says two things: the route changed once, and the panel had been closed by then.
  QObject::connect(state.get(), &AppState::routeChanged, [&] {
    panelShownAtRouteChange.push_back(state->isCloudStoragePanelPresented());
  });
  // Calls the panel's callback directly, so the check does not depend on where the button sits or
  // on its title.
  panel->options().onViewPlans();
  EXPECT_FALSE(state->isCloudStoragePanelPresented());
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_EQ(panelShownAtRouteChange, std::vector<bool>{false});

  state->setCloudStoragePanelPresented(true);
  clickBackdrop(Surface::cloudStorage);
  EXPECT_FALSE(state->isCloudStoragePanelPresented());
}

// The first half checks how a cloud project is turned into a question, the second how confirming
// it unwinds. The storage panel stays open throughout, since the question belongs above it and
// must not close it.
TEST_F(RootPanelsFixture, RemovingFromTheCloudAsksAboveThePanelAndClosesTheQuestionFirst) {
  const QUuid local = QUuid::createUuid();
  const QUuid elsewhere = QUuid::createUuid();
  cached = {panelStub(QStringLiteral("Harbour"), local, QUrl::fromLocalFile(QStringLiteral("/p/Harbour.vornproj"))),
            panelStub(QStringLiteral("Not here"), elsewhere)};
  state->setCloudStoragePanelPresented(true);
  // A local copy needs a matching id and a file. "Harbour" has both; "Not here" matches by id but
  // its stub has no url, so it counts as absent; "Reserved" has no stub at all and no head
  // revision, and so becomes a stranded reservation.
  const struct {
    CloudProjectDTO project;
    Subject subject;
    bool hasLocalCopy;
  } cases[] = {
      {cloudProject(QStringLiteral("Harbour"), 5'000, true, local), Subject::cloudCopy, true},
      {cloudProject(QStringLiteral("Not here"), 5'000, true, elsewhere), Subject::cloudCopy, false},
      {cloudProject(QStringLiteral("Reserved"), 0, false), Subject::strandedReservation, false},
  };
  for (const auto& c : cases) {
    // The request is not cleared between rounds, so each project must replace the question about
    // the one before.
    panels()->requestDeleteFromCloud(c.project);
    const std::optional<AppState::DeleteFromCloudRequest>& request = state->deleteFromCloudRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->projectName, c.project.name);
    EXPECT_EQ(request->subject, c.subject) << c.project.name.toStdString();
    EXPECT_EQ(request->hasLocalCopy, c.hasLocalCopy) << c.project.name.toStdString();
    EXPECT_EQ(request->bytesUsed, c.project.bytesUsed);
    ASSERT_NE(inside<DeleteFromCloudConfirmationModal>(Surface::removeFromCloud), nullptr);
  }

  bool requestGoneWhenConfirmed = false;
  AppState::DeleteFromCloudRequest request = removalOf(QStringLiteral("Harbour"));
  // Notes whether the request has already gone at the moment the action runs. An action that asks
  // a new question from its callback depends on this order, because clearing afterwards would wipe
  // the new request.
  request.onConfirmed = [&] { requestGoneWhenConfirmed = !state->deleteFromCloudRequest(); };
  state->setDeleteFromCloudRequest(request);
  click(inside<DeleteFromCloudConfirmationModal>(Surface::removeFromCloud)->confirmButton());
  EXPECT_TRUE(requestGoneWhenConfirmed);
  EXPECT_EQ(presented(Surface::removeFromCloud), nullptr);
  EXPECT_NE(presented(Surface::cloudStorage), nullptr);
  EXPECT_TRUE(state->isCloudStoragePanelPresented());
}

// The order of the cached list decides, but only among stubs that have a file. "Unbundled" comes
// first and is skipped for want of a url, "First" is taken, and "Second" does not overwrite it.
TEST_F(RootPanelsFixture, TheFirstOfTwoCachedProjectsWithOneIdIsKept) {
  const QUuid id = QUuid::createUuid();
  cached = {panelStub(QStringLiteral("Unbundled"), id),
            panelStub(QStringLiteral("First"), id, QUrl::fromLocalFile(QStringLiteral("/p/a.vornproj"))),
            panelStub(QStringLiteral("Second"), id, QUrl::fromLocalFile(QStringLiteral("/p/b.vornproj")))};
  const QHash<QUuid, ProjectStub> byID = panels()->localProjectsByID();
  ASSERT_EQ(byID.size(), 1);
  EXPECT_EQ(byID.value(id).name, QStringLiteral("First"));
}

TEST_F(RootPanelsFixture, ReplacingTheCloudCopyClosesTheQuestionBeforeItsAction) {
  bool requestGoneWhenConfirmed = false;
  int cancelled = 0;
  AppState::ReplaceCloudCopyRequest request{panelStub(QStringLiteral("Harbour")), {}};
  request.onConfirmed = [&] { requestGoneWhenConfirmed = !state->replaceCloudCopyRequest(); };
  // The same request is set twice, first to be cancelled and then to be confirmed. Cancelling must
  // leave the flag false, so the true at the end can only come from the confirm click.
  state->setReplaceCloudCopyRequest(request);
  click(inside<ReplaceCloudCopyConfirmationModal>(Surface::replaceCloudCopy)->cancelButton());
  EXPECT_FALSE(state->replaceCloudCopyRequest());
  EXPECT_FALSE(requestGoneWhenConfirmed);
  static_cast<void>(cancelled);

  state->setReplaceCloudCopyRequest(request);
  click(inside<ReplaceCloudCopyConfirmationModal>(Surface::replaceCloudCopy)->confirmButton());
  EXPECT_TRUE(requestGoneWhenConfirmed);
  EXPECT_EQ(presented(Surface::replaceCloudCopy), nullptr);
}

// An engine that is still uploading makes the coordinator put the quit off, which promises the
// system one answer later. Pressing the backdrop gives that answer, false, and it must not be
// given twice.
TEST_F(RootPanelsFixture, TheQuitBackdropCancelsTheQuitWithOneNo) {
  ProjectSyncEngine engine;
  engine.setState(ProjectSyncEngine::SyncState::syncing);
  engine.setUploadProgress(10, 0, 100);
  registry.registerEngine(QUuid::createUuid(), &engine, [] { return QStringLiteral("Harbour"); });
  EXPECT_EQ(quit->handleTerminateRequest(), VornAppDelegate::TerminateReply::terminateLater);
  QWidget* layer = presented(Surface::quitWhileUploading);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->objectName(), QStringLiteral("quit-while-uploading"));
  auto* dialog = layer->findChild<QuitWhileUploadingDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The dialog lives inside the layer and not in a window of its own, so the backdrop can lie
  // around it in the same view.
  EXPECT_FALSE(dialog->isWindow());
  EXPECT_TRUE(dialog->isVisible());

  clickBackdrop(Surface::quitWhileUploading);
  EXPECT_EQ(replies, std::vector<bool>{false});
  EXPECT_EQ(presented(Surface::quitWhileUploading), nullptr);
  // The quit has already been cancelled, so this second call finds nothing pending and must leave
  // replies as it was.
  quit->cancelQuit();
  EXPECT_EQ(replies, std::vector<bool>{false});
}

// The surfaces are asked for in an order that differs from their stacking: the replace question
// comes before the storage panel, and the quit dialog before the removal question. The result
// therefore shows that the place depends on the surface and not on when it was opened.
TEST_F(RootPanelsFixture, SurfacesStackByTheirPlaceUnderTheNotifications) {
  state->setPlansDialogContext(PlansDialogContext::upgrade);
  state->setReplaceCloudCopyRequest(AppState::ReplaceCloudCopyRequest{panelStub(QStringLiteral("Harbour")), {}});
  state->setCloudStoragePanelPresented(true);
  ProjectSyncEngine engine;
  engine.setState(ProjectSyncEngine::SyncState::syncing);
  registry.registerEngine(QUuid::createUuid(), &engine, [] { return QStringLiteral("Harbour"); });
  quit->handleTerminateRequest();
  state->setDeleteFromCloudRequest(removalOf(QStringLiteral("Harbour")));

  // Runs from bottom to top. Popups lie above the panels but under the quit dialog, and the
  // notifications lie above everything. A surface that failed to appear would put a null in this
  // list, which the collected order cannot contain, so the comparison would fail.
  const QList<QWidget*> expected{presented(Surface::plans),
                                 presented(Surface::cloudStorage),
                                 presented(Surface::removeFromCloud),
                                 presented(Surface::replaceCloudCopy),
                                 root->popupOverlayLayer(),
                                 presented(Surface::quitWhileUploading),
                                 window->notificationHost()};
  QList<QWidget*> order;
  // Qt keeps sibling widgets in the parent's child list in stacking order, the topmost last, so
  // walking the list gives the order on screen. Children that are not in the expected list are
  // left out.
  for (QObject* child : root->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child); widget && expected.contains(widget)) order << widget;
  }
  EXPECT_EQ(order, expected);
  EXPECT_EQ(root->popupOverlayLayer()->objectName(), QStringLiteral("root-popup-overlay-layer"));
  EXPECT_EQ(root->popupOverlayLayer()->accessibleName(), QStringLiteral("Popup overlay"));
  quit->cancelQuit();
}

// When one popup takes over from another, the old host lives on for its way out and can still
// report that it closed. That late report must apply to its own popup and not to the one now
// showing.
TEST_F(RootPanelsFixture, AStalePopupHostClosesNothing) {
  VornFoundation::PopupPortal* portal = root->popupPortal();
  VornFoundation::PopupOverlayItem first;
  first.id = QStringLiteral("first");
  first.anchor = QRectF(100, 100, 40, 20);
  first.content = [] { return new QLabel(QStringLiteral("First")); };
  portal->present(first);
  // A QPointer, because the host is deleted once it has left; the assertion below would then show
  // that the test came too late to use it.
  QPointer<VornFoundation::OverlayHost> stale = root->popupOverlayLayer()->findChild<VornFoundation::OverlayHost*>();
  ASSERT_NE(stale, nullptr);
  // Copies the anchor and the content, so the id is all that tells the two popups apart.
  VornFoundation::PopupOverlayItem second = first;
  second.id = QStringLiteral("second");
  portal->present(second);
  ASSERT_FALSE(stale.isNull());  // on its way out
  stale->options().isPresented.set(false);
  EXPECT_TRUE(portal->isPresenting(QStringLiteral("second")));
  portal->dismiss();
}

// The picture of the storage panel with a removal asked for above it, kept with the test's output.
TEST_F(RootPanelsFixture, PictureOfTheStoragePanelWithARemovalAbove) {
  listInTheCloud({cloudProject(QStringLiteral("Harbour at dusk"), 1'800'000'000, true),
                  cloudProject(QStringLiteral("Interview B-roll"), 640'000'000, true),
                  cloudProject(QStringLiteral("Unfinished upload"), 0, false)});
  state->cloudProjects().setStorageLimitBytes(5'000'000'000);
  state->setCloudStoragePanelPresented(true);
  // Goes through the panels and not through the state's setter, so the question is filled from the
  // listed project in the same way as when it is asked from the storage panel.
  panels()->requestDeleteFromCloud(state->cloudProjects().remoteProjects().front());
  // Brings the surfaces to their final place and opacity, and the next line lets pending layout
  // and painting run. Otherwise the picture could catch them halfway.
  panels()->finishAnimations();
  QCoreApplication::processEvents();
  auto* panel = inside<CloudStoragePanel>(Surface::cloudStorage);
  auto* confirmation = inside<DeleteFromCloudConfirmationModal>(Surface::removeFromCloud);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(confirmation, nullptr);
  const QImage picture = root->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  const double ratio = picture.devicePixelRatio();
  // The question's card stands out from the twice-dimmed panel around it.
  QWidget* card = confirmation->card();
  // A point halfway across the card and 12 below its top edge, mapped to the view because the
  // picture was taken of the view.
  const QPoint inCard = card->mapTo(root, QPoint(card->width() / 2, 12));
  // The image counts device pixels while the points are in widget units, so both are scaled. At a
  // ratio of 2, the corner point (4, 4) is read at pixel (8, 8).
  EXPECT_NE(picture.pixelColor(inCard * ratio), picture.pixelColor(QPoint(4, 4) * ratio));
  const QString folder = QDir::current().absoluteFilePath(QStringLiteral("artefacts"));
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/root-cloud-storage-remove-from-cloud.png")));
}

}  // namespace
}  // namespace vorn
