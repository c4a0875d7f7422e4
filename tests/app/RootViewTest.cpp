/*
 * Drives a RootView through AppState and checks which layers, screens and routes come out. The
 * tests change the route, user or entry source on the state, the root view's EntryFlowCoordinator
 * moves through its stages on a fake clock, and the layers are then read back. The fixtures share
 * that clock and record the routes, links, refreshes and network statuses they are told of. A test
 * has to call build before it uses the state or the root view. Two smaller groups check the timing
 * of stage changes and of a RouteLayer by itself, and the last test saves a picture of the
 * sign-in.
 */
#include "FakeScheduler.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppNotificationHost.h"
#include "app/AppState.h"
#include "app/MainWindow.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/VornAppDelegate.h"
#include "app/shell/RootView.h"
#include "app/shell/RouteLayer.h"
#include "backend/views/SignInView.h"
#include "design/ManualAnimationClock.h"
#include "support/ScriptedSignInHost.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

using FlowStage = EntryFlowStage;

// Fills the haptics slot of the RootView constructor. Feedback does nothing, and no test here
// looks for it.
class RootTapCounter : public EntryFlowHapticPerforming {
 public:
  void performStageFeedback() override {}
};

// Each call makes a fresh random id, so two stubs of the same name are still different projects. A
// test that compares routes has to keep the stub and use it again.
ProjectStub rootProject(const QString& name) {
  ProjectStub stub;
  stub.id = QUuid::createUuid();
  stub.name = name;
  return stub;
}

// The braces value-initialise the fields that are not set here; the id is the one field these
// tests fill in.
UserDTO signedInUser() {
  UserDTO user{};
  user.id = QStringLiteral("user-1");
  return user;
}

AppLaunchConfiguration rootLaunchIn(AppLaunchMode mode) {
  AppLaunchConfiguration configuration;
  configuration.mode = mode;
  return configuration;
}

// A root view at 1280 × 800 over its own application state, with the entry steps on a hand-driven clock.
class RootViewFixture : public ::testing::Test {
 protected:
  // Not called from SetUp, because tests first pick a launch mode, pass their own screens or
  // deliver a link before the root view exists. It returns void because the ASSERT macros need
  // that.
  void build(AppLaunchMode mode = AppLaunchMode::standard, RootView::Screens screens = {}) {
    state = std::make_unique<AppState>(rootLaunchIn(mode), 0);
    // Connected before the root view is made, so the recorder hears a route change ahead of
    // anything the root view connects. It has no context object and so lasts as long as the state
    // does.
    QObject::connect(state.get(), &AppState::routeChanged, [this] { routes.push_back(state->route()); });
    RootView::Services services;
    services.delegate = &delegate;
    services.handleLink = [this](const QUrl& url) { links.push_back(url); };
    services.refreshAfterActivation = [this] { ++refreshes; };
    services.connectivity = &monitor;
    services.updateSyncConnectivity = [this](NetworkConnectivityStatus status) { syncStatuses.push_back(status); };
    // The root view gets plain pointers to the state and the clock, so both have to outlive it.
    root = std::make_unique<RootView>(state.get(), std::move(screens), std::move(services), &clock,
                                      std::make_unique<RootTapCounter>());
    root->resize(1280, 800);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  }

  // The root view points at the state, so it goes first. Left to member order, routes and links
  // would be destroyed before both of them, while their callbacks still write to those vectors.
  void TearDown() override {
    root.reset();
    state.reset();
  }

  // Moved by hand in seconds; an opening or a return makes no progress until a test advances it.
  test::FakeScheduler clock;
  VornAppDelegate delegate;
  // Has a scheduler of its own, so advancing the fixture's clock does not run the monitor's
  // timers.
  NetworkConnectivityMonitor monitor{0, nullptr, std::make_unique<test::FakeScheduler>()};
  // What the root view passed on to the sync service, in order, starting with the status sent when
  // it first appeared.
  std::vector<NetworkConnectivityStatus> syncStatuses;
  std::unique_ptr<AppState> state;
  std::unique_ptr<RootView> root;
  // Every route change the state announces, in order, including those a test makes itself.
  std::vector<AppRoute> routes;
  std::vector<QUrl> links;
  int refreshes = 0;
};

// A snapshot of one layer for comparing in a single expectation. An absent layer is written with
// scale and opacity 0 rather than the defaults of 1, and routeLayerStateOf and kLayerAbsent have
// to agree on that.
struct RouteLayerState {
  bool present;
  double scale = 1;
  double opacity = 1;
  bool input = false;

  // Compares the doubles exactly, so a layer has to be at rest before its snapshot is taken.
  friend bool operator==(const RouteLayerState&, const RouteLayerState&) = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RouteLayerState. Without it a failed comparison would print raw bytes.
void PrintTo(const RouteLayerState& s, std::ostream* os) {
  if (!s.present) {
    *os << "absent";
    return;
  }
  *os << "{scale " << s.scale << ", opacity " << s.opacity << ", input " << s.input << "}";
}

// Reads the values by property name. A name that does not exist gives an invalid QVariant, which
// reads as 0 or false, so renaming a property on the layer shows up as a failed expectation and
// not as a compile error.
RouteLayerState routeLayerStateOf(const RouteLayer* layer) {
  if (!layer) return {false, 0, 0, false};
  return {true, layer->property("layerScale").toDouble(), layer->property("layerOpacity").toDouble(),
          layer->property("acceptsInput").toBool()};
}

constexpr RouteLayerState kLayerAbsent{false, 0, 0, false};

// Each stage of the entry, on the route and with the entry source that leads through it.
TEST_F(RootViewFixture, LayersFollowTheStageRouteAndEntrySource) {
  build();
  const ProjectStub p = rootProject(QStringLiteral("Opening"));
  // Lets the table name a route without building it; the editor's route also needs the project,
  // which is added in the switch below.
  enum class Route { signIn, projectList, editor };
  struct Case {
    const char* name;
    Route route;
    EntryFlowAuthSource source;
    bool signedIn;
    // The integer value matters too: the canvas check at the end of the loop expects opacity 1
    // below 4 and 0 from 4 on, so reordering the stages changes what is expected.
    FlowStage stage;
    bool holdsEditorProject;
    RouteLayerState auth, list, editor;
  };
  // The layer columns read present, scale, opacity, input. A leaving layer stays present while it
  // is invisible: the dismissing sign-in is {true, 0.76, 0, false}, shrunk and transparent but
  // still there. In "list without a user" the route alone does not bring up the list, and the
  // sign-in stays without taking input.
  const std::vector<Case> cases{
      {"sign-in",
       Route::signIn,
       EntryFlowAuthSource::storedSession,
       false,
       FlowStage::authCanvas,
       false,
       {true, 1, 1, true},
       kLayerAbsent,
       kLayerAbsent},
      {"sign-in while dismissing",
       Route::signIn,
       EntryFlowAuthSource::storedSession,
       false,
       FlowStage::authDismissing,
       false,
       {true, 0.76, 0, false},
       kLayerAbsent,
       kLayerAbsent},
      {"list reached interactively, before the sign-in leaves",
       Route::projectList,
       EntryFlowAuthSource::interactive,
       true,
       FlowStage::authCanvas,
       false,
       {true, 1, 1, false},
       {true, 1, 1, false},
       kLayerAbsent},
      {"list reached interactively, sign-in leaving",
       Route::projectList,
       EntryFlowAuthSource::interactive,
       true,
       FlowStage::authDismissing,
       false,
       {true, 0.76, 0, false},
       {true, 1, 1, false},
       kLayerAbsent},
      {"list without a user",
       Route::projectList,
       EntryFlowAuthSource::interactive,
       false,
       FlowStage::authCanvas,
       false,
       {true, 1, 1, false},
       kLayerAbsent,
       kLayerAbsent},
      {"list from a stored session",
       Route::projectList,
       EntryFlowAuthSource::storedSession,
       true,
       FlowStage::projectsCanvas,
       false,
       kLayerAbsent,
       {true, 1, 1, true},
       kLayerAbsent},
      {"list as the editor returns",
       Route::projectList,
       EntryFlowAuthSource::editorReturn,
       true,
       FlowStage::projectDismissing,
       true,
       kLayerAbsent,
       {true, 0.96, 1, false},
       {true, 1, 0, false}},
      {"list as a project opens, canvas darkening",
       Route::projectList,
       EntryFlowAuthSource::storedSession,
       true,
       FlowStage::darkeningCanvas,
       false,
       kLayerAbsent,
       {true, 0.96, 0, false},
       kLayerAbsent},
      {"list as the editor is framed",
       Route::projectList,
       EntryFlowAuthSource::storedSession,
       true,
       FlowStage::framingEditor,
       true,
       kLayerAbsent,
       {true, 0.96, 0, false},
       {true, 1, 1, false}},
      {"editor",
       Route::editor,
       EntryFlowAuthSource::storedSession,
       true,
       FlowStage::editorVisible,
       true,
       kLayerAbsent,
       kLayerAbsent,
       {true, 1, 1, true}},
  };
  // All cases run on one root view, so each sets the user, source, route, project and stage afresh
  // and takes nothing from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state->setCurrentUser(c.signedIn ? std::optional<UserDTO>(signedInUser()) : std::nullopt);
    // Set ahead of the route, so that the route change finds the source it is meant to be judged
    // by.
    state->setProjectListEntrySource(c.source);
    switch (c.route) {
      case Route::signIn:
        state->navigate(AppRoute::signIn());
        break;
      case Route::projectList:
        state->navigate(AppRoute::projectList());
        break;
      case Route::editor:
        state->navigate(AppRoute::editor(p));
        break;
    }
    // Put the flow at the stage, as a sequence would, with nothing else running.
    EntryFlowCoordinator* flow = root->entryFlow();
    // This has to follow the navigation, since a route change can give the flow a sequence, a
    // project and a stage of its own, which would overwrite the ones set here.
    flow->setActiveSequenceID(QUuid::createUuid());
    flow->setVisibleEditorProject(c.holdsEditorProject ? std::optional<ProjectStub>(p) : std::nullopt);
    flow->setStage(c.stage);
    // Brings the layers to their final scale and opacity. Without it the exact comparisons below
    // could meet values from the middle of a fade.
    root->finishAnimations();
    EXPECT_EQ(routeLayerStateOf(root->authLayer()), c.auth);
    EXPECT_EQ(routeLayerStateOf(root->projectListLayer()), c.list);
    EXPECT_EQ(routeLayerStateOf(root->editorLayer()), c.editor);
    // The canvas fades out from the darkening on.
    EXPECT_EQ(root->entryCanvas()->displayedCanvasOpacity(), static_cast<int>(c.stage) < 4 ? 1.0 : 0.0);
  }
}

TEST_F(RootViewFixture, LayersCarryTheirNamesAndAPlaceholderStandsInForEachMissingScreen) {
  build();
  ASSERT_NE(root->authLayer(), nullptr);
  EXPECT_EQ(root->objectName(), QStringLiteral("root-view"));
  EXPECT_EQ(root->accessibleName(), QStringLiteral("Vorn Studio"));
  EXPECT_EQ(root->authLayer()->objectName(), QStringLiteral("route-auth-layer"));
  EXPECT_EQ(root->authLayer()->accessibleName(), QStringLiteral("Authentication"));
  EXPECT_EQ(root->authLayer()->content()->objectName(), QStringLiteral("route-placeholder"));
  EXPECT_EQ(root->authLayer()->content()->accessibleName(), QStringLiteral("Sign in"));

  // In a standard launch the list layer needs a user as well as the route, so signing in comes
  // first.
  state->setCurrentUser(signedInUser());
  state->navigate(AppRoute::projectList());
  ASSERT_NE(root->projectListLayer(), nullptr);
  EXPECT_EQ(root->projectListLayer()->objectName(), QStringLiteral("route-project-list-layer"));
  EXPECT_EQ(root->projectListLayer()->accessibleName(), QStringLiteral("Projects"));
  EXPECT_EQ(root->projectListLayer()->content()->accessibleName(), QStringLiteral("Projects"));

  state->openProject(rootProject(QStringLiteral("Harbour")));
  ASSERT_NE(root->editorLayer(), nullptr);
  EXPECT_EQ(root->editorLayer()->objectName(), QStringLiteral("route-editor-layer"));
  EXPECT_EQ(root->editorLayer()->accessibleName(), QStringLiteral("Editor"));
  EXPECT_EQ(root->editorLayer()->content()->accessibleName(), QStringLiteral("Editor: Harbour"));

  // The waitlist is not part of the entry, so the canvas goes together with its layers and a
  // single replacement screen takes their place.
  state->navigate(AppRoute::waitlist());
  EXPECT_EQ(root->entryCanvas(), nullptr);
  EXPECT_EQ(root->authLayer(), nullptr);
  ASSERT_NE(root->replacementScreen(), nullptr);
  EXPECT_EQ(root->replacementScreen()->accessibleName(), QStringLiteral("Waitlist"));
  EXPECT_TRUE(root->replacementScreen()->isVisible());
}

TEST_F(RootViewFixture, ProvidedScreensAreShownAndTheLibraryReplacesTheCanvasUntilItGoesBack) {
  RootView::Screens screens;
  screens.library = [](RootView* root) {
    auto* back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("library-back"));
    // The library closes from inside the button's own click, so the root view swaps this screen
    // out while it is still handling an event.
    QObject::connect(back, &QPushButton::clicked, root, [root] { root->appState()->closeLibrary(); });
    return back;
  };
  // In verification mode the list needs no user, so going back can land on the project list
  // without signing anyone in.
  build(AppLaunchMode::verification, std::move(screens));
  state->navigate(AppRoute::library());
  ASSERT_NE(root->replacementScreen(), nullptr);
  EXPECT_EQ(root->entryCanvas(), nullptr);
  QTest::mouseClick(root->findChild<QPushButton*>(QStringLiteral("library-back")), Qt::LeftButton);
  EXPECT_EQ(state->route(), AppRoute::projectList());
  ASSERT_NE(root->entryCanvas(), nullptr);
  EXPECT_EQ(root->replacementScreen(), nullptr);
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::projectsCanvas);
}

// The counterpart of the "list without a user" case: the same route with no user, but here the
// list is shown and takes input.
TEST_F(RootViewFixture, VerificationSkipsValidationAndShowsTheListWithNobodySignedIn) {
  build(AppLaunchMode::verification);
  EXPECT_FALSE(state->hasStartedInitialSessionValidation());
  EXPECT_FALSE(state->currentUser());
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::projectsCanvas);
  ASSERT_NE(root->projectListLayer(), nullptr);
  EXPECT_EQ(routeLayerStateOf(root->projectListLayer()), (RouteLayerState{true, 1, 1, true}));
  EXPECT_EQ(root->authLayer(), nullptr);
}

TEST_F(RootViewFixture, AStandardLaunchValidatesOnceAndThenShowsTheNotes) {
  build();
  EXPECT_TRUE(state->hasStartedInitialSessionValidation());
  EXPECT_TRUE(state->hasCompletedInitialSessionValidation());
  EXPECT_TRUE(root->entryCanvas()->options().showsNotes);
  int starts = 0;
  // Counts changes of the flag in either direction, which is why the count is cleared again after
  // the test resets the flag.
  QObject::connect(state.get(), &AppState::hasStartedInitialSessionValidationChanged, [&] { ++starts; });
  // Makes the state look as if validation had never started. The first show below then starts it,
  // for a count of 1, and the second show finds the flag set and leaves it alone.
  state->setHasStartedInitialSessionValidation(false);
  starts = 0;
  root->hide();
  root->show();
  root->hide();
  root->show();
  // Once started, appearing again starts nothing.
  EXPECT_EQ(starts, 1);
}

TEST_F(RootViewFixture, ALinkFromBeforeTheWindowIsHandledOnceAndLaterOnesAtOnce) {
  const QUrl early(QStringLiteral("https://vorn.studio/auth/verify?token=1"));
  const QUrl later(QStringLiteral("https://vorn.studio/billing/return"));
  // No root view exists yet, so the delegate has to hold the link until build shows one.
  delegate.deliverURL(early);
  build();
  EXPECT_EQ(links, std::vector<QUrl>{early});
  // Showing the window again must not replay a link that was already handled.
  root->hide();
  root->show();
  EXPECT_EQ(links, std::vector<QUrl>{early});
  delegate.deliverURL(later);
  EXPECT_EQ(links, (std::vector<QUrl>{early, later}));
  // Without the window, links wait again.
  root.reset();
  // A count of 1 also shows that the two links handled before were taken out of the queue.
  delegate.deliverURL(early);
  EXPECT_EQ(delegate.pendingURLs().size(), 1);
}

TEST_F(RootViewFixture, BecomingActiveRefreshesEachTime) {
  build();
  // The platform activates the window it has just shown; the application becoming active then (when it was not yet)
  // refreshes too. That activation is taken in before counting.
  QCoreApplication::processEvents();
  const int before = refreshes;
  root->applicationStateChanged(Qt::ApplicationInactive);
  root->applicationStateChanged(Qt::ApplicationHidden);
  EXPECT_EQ(refreshes, before);
  // Two active notices in a row count twice: the refresh follows the notice itself, not a change
  // from the state before.
  root->applicationStateChanged(Qt::ApplicationActive);
  root->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(refreshes, before + 2);
}

TEST_F(RootViewFixture, TheSyncEnginesLearnTheNetworkOnAppearingAndAtEveryChange) {
  build();
  // The monitor has had no path update yet, so the status sent on appearing is checking.
  EXPECT_EQ(syncStatuses, std::vector<NetworkConnectivityStatus>{NetworkConnectivityStatus::checking});
  monitor.handlePathUpdate(false);
  // The repeated offline update is not passed on, so three updates add two statuses.
  monitor.handlePathUpdate(false);
  monitor.handlePathUpdate(true);
  EXPECT_EQ(syncStatuses, (std::vector<NetworkConnectivityStatus>{NetworkConnectivityStatus::checking,
                                                                  NetworkConnectivityStatus::offline,
                                                                  NetworkConnectivityStatus::online}));
}

TEST(RootViewInWindow, IsTheWindowContentUnderTheNotifications) {
  AppNotificationCenter center(std::make_unique<test::FakeScheduler>());
  MainWindow window(&center);
  AppState state(rootLaunchIn(AppLaunchMode::verification), 0);
  test::FakeScheduler clock;
  // Screens and services are empty, so the root view has to work without a delegate, link handler
  // or monitor. It is a plain pointer because it becomes the central widget, which a QMainWindow
  // owns.
  auto* root = new RootView(&state, {}, {}, &clock, std::make_unique<RootTapCounter>());
  window.setRootView(root);
  window.resize(1300, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.centralWidget(), root);
  AppNotification n("saved");
  n.message = QStringLiteral("Project saved");
  center.post(n);
  QWidget* host = window.notificationHost();
  // The position check below is in the parent's coordinates, so it makes sense only if the host
  // sits directly in the root view. It adds 1 because QRect::bottom() is top plus height minus 1.
  ASSERT_EQ(host->parentWidget(), root);
  EXPECT_TRUE(host->isVisible());
  // The lowest card keeps the gap; its shadow reaches into it.
  EXPECT_EQ(host->geometry().bottom() + 1,
            root->height() - MainWindow::kNotificationBottomGap + AppNotificationHost::shadowMargins().bottom());
  // Nothing the root adds later covers it.
  state.navigate(AppRoute::library());
  state.closeLibrary();
  // Opening and closing the library made the root view build new children, and Qt stacks a new
  // child above its older siblings. childAt returns the topmost one, so the hit has to be the host
  // or something inside it.
  QWidget* hit = root->childAt(host->geometry().center());
  EXPECT_TRUE(hit == host || host->isAncestorOf(hit));
}

// The expected values fit 0.15 s times the intensity with a floor of 0.05: 0.5 gives 0.075, while
// 0.2 would give 0.03 and is held at 0.05. Intensity 0 stands apart, with a length that is tiny
// but not zero.
TEST(RootViewAnimation, StageChangesScaleWithTheEffectsBudget) {
  struct Case {
    double intensity;
    double seconds;
  };
  for (const Case& c : {Case{0, 0.0001}, Case{0.2, 0.05}, Case{0.5, 0.075}, Case{1, 0.15}}) {
    SCOPED_TRACE(c.intensity);
    EXPECT_DOUBLE_EQ(RootView::stageAnimationSeconds(c.intensity), c.seconds);
  }
}

// A stage change is timed from when it was asked for: a main thread held before the change's first step (by the
// editor's first layout and drawing, on a busy machine) does not make the fade, and the picture it brings, end that
// much later; held past the change's length, it is at rest at its first step. That step draws the content once at
// most, as every step does (a picture of the editor is a good part of a frame on a busy machine).
TEST(RouteLayerMotion, AChangeIsTimedFromWhenItWasAskedForWhateverHoldsItsFirstStep) {
  // Counts how often the content is drawn and paints nothing itself.
  struct Counted : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
  };
  // Nothing hands this clock to the layer, so it has to exist before the layer starts to move.
  VornFoundation::ManualAnimationClock clock;
  // The clock runs on from case to case, as it does while other motions play.
  clock.keepRunning();
  clock.advanceBy(16);
  // held and stepped are milliseconds, and their sum is the time since the change was asked for.
  // The first three cases all add up to 240 and so expect the same opacity; the last reaches 416,
  // past the 320 of the whole change, and expects rest at 1.
  struct Case {
    qint64 held;
    qint64 stepped;
    double opacity;
    bool moving;
  };
  // 240 ms of 320 along the ease-in-out is 1 - 2 * 0.25^2.
  for (const Case& c :
       {Case{0, 240, 0.875, true}, Case{120, 120, 0.875, true}, Case{200, 40, 0.875, true}, Case{400, 16, 1, false}}) {
    SCOPED_TRACE(c.held);
    // Never shown, so the paints counted come from the content being drawn into a picture and not
    // from the window system.
    QWidget window;
    window.resize(320, 200);
    auto* content = new Counted;
    auto* layer = new RouteLayer(QStringLiteral("route-test-layer"), QStringLiteral("Test"), content, &window);
    layer->setGeometry(window.rect());
    // A length of 0 applies the appearance at once and gives the fade a fixed start at opacity 0.
    // The next call asks for the change that is timed.
    layer->setAppearance(1, 0, false, 0);
    layer->setAppearance(1, 1, true, RouteLayer::kAnimationSeconds);
    clock.passWithoutFrames(c.held);
    // Taken after the hold, so that only the drawing done by the step itself is counted.
    const int paints = content->paints;
    clock.advanceBy(c.stepped);
    EXPECT_LE(content->paints, paints + 1) << "the step drew the content more than once";
    EXPECT_NEAR(layer->layerOpacity(), c.opacity, 0.01);
    EXPECT_EQ(layer->isMoving(), c.moving);
    // The first three cases stood at 240 ms, so 80 more lands exactly on 320, where the layer has
    // to be at rest and its opacity exactly 1.
    clock.advanceBy(80);
    EXPECT_FALSE(layer->isMoving());
    EXPECT_DOUBLE_EQ(layer->layerOpacity(), 1);
  }
}

// Route synchronisation and opening.

class RootOpeningFixture : public RootViewFixture {
 protected:
  // Leaves each test on the project list with a user and nothing playing. The stored session
  // matters, because an interactive source would first play the sign-in leaving. The routes are
  // cleared last, so tests see only the changes they cause.
  void SetUp() override {
    build();
    state->setCurrentUser(signedInUser());
    state->setProjectListEntrySource(EntryFlowAuthSource::storedSession);
    state->navigate(AppRoute::projectList());
    routes.clear();
  }
};

// An opening takes between 0.65 and 0.67 s from its selection. At the first check 0.95 s have
// passed since the first selection, so that one would have opened by then had it not been
// cancelled, while the second is just short of its end.
TEST_F(RootOpeningFixture, ANewerSelectionCancelsTheOlderAndOnlyItOpens) {
  const ProjectStub first = rootProject(QStringLiteral("First"));
  const ProjectStub second = rootProject(QStringLiteral("Second"));
  root->selectProject(first);
  clock.advance(0.3);
  root->selectProject(second);
  clock.advance(0.65);
  EXPECT_TRUE(routes.empty());
  clock.advance(0.02);
  EXPECT_EQ(routes, std::vector<AppRoute>{AppRoute::editor(second)});
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::editorVisible);
  // Long enough for anything left of the first opening to run, and still no second route may
  // appear.
  clock.advance(5);
  EXPECT_EQ(routes.size(), 1u);
}

// The stage alone does not tell which route is open: the cancelled opening still reaches
// editorVisible, but it must not navigate, so the library remains the one route recorded.
TEST_F(RootOpeningFixture, ARouteChangeDuringAnOpeningOpensNothing) {
  root->selectProject(rootProject(QStringLiteral("Left behind")));
  clock.advance(0.3);
  state->navigate(AppRoute::library());
  clock.advance(5);
  EXPECT_EQ(routes, std::vector<AppRoute>{AppRoute::library()});
  // The cancelled opening ran on to its end without pauses.
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::editorVisible);
  EXPECT_EQ(root->entryCanvas(), nullptr);
}

TEST_F(RootOpeningFixture, TheOpenedRouteLeavesTheFinishedOpeningAlone) {
  const ProjectStub p = rootProject(QStringLiteral("P"));
  root->selectProject(p);
  // Longer than an opening takes, so the sequence has finished and has set the editor route
  // itself.
  clock.advance(1);
  ASSERT_EQ(state->route(), AppRoute::editor(p));
  const QUuid owner = root->entryFlow()->activeSequenceID();
  const qsizetype entered = root->entryFlow()->stageHistory().size();
  // The opening's own navigation comes back as a route change. For the same project the sync has
  // to do nothing, or the finished flow would start over; the unchanged owner and history length
  // show that it did not.
  root->syncEntryFlow(AppRoute::editor(p));
  EXPECT_EQ(root->entryFlow()->activeSequenceID(), owner);
  EXPECT_EQ(root->entryFlow()->stageHistory().size(), entered);
  EXPECT_EQ(root->projectListLayer(), nullptr);

  // Any difference in the project jumps straight to its editor.
  ProjectStub renamed = p;
  renamed.name = QStringLiteral("P, renamed");
  // The id is the same and only the name differs, so the whole project is compared. The new
  // sequence reaches the editor without the clock being advanced.
  state->navigate(AppRoute::editor(renamed));
  EXPECT_NE(root->entryFlow()->activeSequenceID(), owner);
  EXPECT_EQ(root->entryFlow()->visibleEditorProject(), renamed);
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::editorVisible);
}

TEST_F(RootOpeningFixture, ClosingTheWindowDuringAnOpeningOpensNothing) {
  root->selectProject(rootProject(QStringLiteral("Never opened")));
  clock.advance(0.3);
  // Hiding cancels the opening as a route change does; the state stays on the list even after the
  // clock has run past the end.
  root->hide();
  clock.advance(5);
  EXPECT_TRUE(routes.empty());
  EXPECT_EQ(state->route(), AppRoute::projectList());
}

TEST_F(RootOpeningFixture, LeavingTheEditorPlaysTheReturnAndSigningOutResets) {
  const ProjectStub p = rootProject(QStringLiteral("P"));
  state->openProject(p);
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::editorVisible);
  state->closeProject();
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::projectDismissing);
  // The flow keeps the project while the editor leaves, because its layer is still on screen for
  // the fade. Once the 0.22 s have passed, the layer is gone.
  EXPECT_EQ(root->entryFlow()->visibleEditorProject(), p);
  ASSERT_NE(root->editorLayer(), nullptr);
  clock.advance(0.22);
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::projectsCanvas);
  EXPECT_EQ(root->editorLayer(), nullptr);

  state->navigate(AppRoute::signIn());
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::authCanvas);
  // Signing out clears the history instead of adding to it, so the one entry left is the stage it
  // starts again from.
  EXPECT_EQ(root->entryFlow()->stageHistory(), QList<FlowStage>{FlowStage::authCanvas});
}

TEST_F(RootOpeningFixture, AChangedEntrySourceOnTheListRestartsTheEntry) {
  state->navigate(AppRoute::signIn());
  state->setProjectListEntrySource(EntryFlowAuthSource::interactive);
  state->navigate(AppRoute::projectList());
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::authDismissing);
  // The return source alone goes straight to the list; only a route change plays the return.
  state->setProjectListEntrySource(EntryFlowAuthSource::editorReturn);
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::projectsCanvas);
  // Gives the interrupted sign-in sequence time to go on; the stage must not move, so that
  // sequence no longer has a say.
  clock.advance(1);
  EXPECT_EQ(root->entryFlow()->stage(), FlowStage::projectsCanvas);
}

// Input, with clicks sent to the window.
TEST_F(RootViewFixture, OnlyALayerThatTakesInputReceivesClicksAndFocus) {
  int clicks = 0;
  RootView::Screens screens;
  screens.projectList = [&clicks](RootView*) {
    auto* open = new QPushButton(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("list-open"));
    open->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(open, &QPushButton::clicked, [&clicks] { ++clicks; });
    return open;
  };
  build(AppLaunchMode::verification, std::move(screens));
  auto* open = root->findChild<QPushButton*>(QStringLiteral("list-open"));
  ASSERT_NE(open, nullptr);
  // The middle of the 1280 × 800 window, which the button covers as the content of the list layer.
  const QPoint centre(640, 400);
  // Sent to the window and not to the button, so Qt's own hit testing decides who receives it. A
  // click sent straight to the widget would skip what is being tested.
  QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(open->focusPolicy(), Qt::StrongFocus);

  // At this stage the list is still fully opaque, at scale 0.96, so the click below is refused
  // because of the input rule and not because the layer is hidden.
  root->entryFlow()->setStage(FlowStage::projectDismissing);
  EXPECT_FALSE(root->projectListLayer()->acceptsInput());
  // Blocking clicks is not enough, as the Tab key could still reach the button. The layer takes
  // its focus policy away and has to give back the original one, StrongFocus, when it accepts
  // input again.
  EXPECT_EQ(open->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(clicks, 1);

  root->entryFlow()->setStage(FlowStage::projectsCanvas);
  root->finishAnimations();
  EXPECT_EQ(open->focusPolicy(), Qt::StrongFocus);
  QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(clicks, 2);
}

// The sign-in picture of the window, kept beside the test results for review.
TEST_F(RootViewFixture, SignInPictureIsKeptAsAnArtefact) {
  test::ScriptedSignInHost host;
  host.intensity = 0;
  RootView::Screens screens;
  screens.signIn = [&host](RootView*) -> QWidget* {
    return new SignInView(&host, SignInPresentation::entryCanvas, false, SignInView::AuthMode::signIn, false);
  };
  build(AppLaunchMode::standard, std::move(screens));
  state->setHasCompletedInitialSessionValidation(true);
  root->finishAnimations();
  // The cast gives null for a placeholder, so the test stops before it could save a picture of the
  // wrong screen.
  auto* screen = qobject_cast<SignInView*>(root->authLayer()->content());
  ASSERT_NE(screen, nullptr);
  const QImage picture = root->grab().toImage();
  // The grabbed image is in device pixels: at a ratio of 2 it is 2560 × 1600, and dividing by the
  // ratio gives back 1280 × 800.
  ASSERT_EQ(picture.size() / picture.devicePixelRatio(), QSize(1280, 800));
  // The sign-in card's surface, beside its submit button, stands out from the dark canvas.
  const double ratio = picture.devicePixelRatio();
  // A point 30 from the card's left edge and 40 above its bottom, mapped to the root view. It is
  // in logical units, so it is multiplied by the ratio before a pixel is read.
  const QPoint inCard = screen->formCard()->mapTo(root.get(), QPoint(30, screen->formCard()->height() - 40));
  EXPECT_NE(picture.pixelColor(inCard * ratio), picture.pixelColor(5 * ratio, 5 * ratio));
  const QString folder = QDir::current().absoluteFilePath(QStringLiteral("artefacts"));
  // mkpath also succeeds when the folder already exists, so a later run writes its picture over
  // the earlier one.
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/root-view-sign-in-1280x800.png")));
}

}  // namespace
}  // namespace vorn
