// The main window's root view in every route and entry stage. It lives apart from the design gallery's
// own sections because the root view belongs to the application library, which only the gallery program
// and the application gallery's tests link.
#include "DesignGallery.h"

#include "app/AppNotificationCenter.h"
#include "app/AppSignInHost.h"
#include "app/AppState.h"
#include "app/QuitUploadCoordinator.h"
#include "app/shell/RootPanels.h"
#include "app/shell/RootView.h"
#include "app/shell/SignInReturnControl.h"
#include "backend/views/SignInView.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "library/service/assetpacks/AssetPackService.h"

#include "app/shell/EntryCanvasShell.h"
#include "design/tokens/Palette.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QSettings>
#include <QUuid>

namespace vorn::DesignGallery {
namespace {

// Registers four gallery sections that put real application views into chosen states. An entry
// pairs a builder, which returns a new widget, with an optional settle step that later receives
// that same widget, shows it, makes its requests and ends its animations. Builders that need an
// AppState parent it to the widget they return, so the state lives as long as the view and a
// settle step can reach it through the root. The root settle steps cast the widget to RootView
// without checking, so they belong only with builders that return one.
ProjectStub galleryProject() {
  ProjectStub stub;
  stub.id = QUuid::fromString(QStringLiteral("{6a0d3f1e-3c55-4c57-9a57-6f9b1c0de001}"));
  stub.name = QStringLiteral("Harbour at dusk");
  return stub;
}

// Makes a root view over its own application state, shown off screen at 1280 × 800 so its layers lay out.
QWidget* buildRoot(AppLaunchMode mode) {
  AppLaunchConfiguration configuration;
  configuration.mode = mode;
  // The root's constructor takes the state, so the state has to exist first and can be given a
  // parent only afterwards. As a child of the root it is deleted by the QWidget base, after
  // RootView's own destructor has run.
  auto* state = new AppState(configuration, 0);
  auto* root = new RootView(state, {}, {});
  state->setParent(root);
  root->setMinimumSize(1280, 800);
  return root;
}

// One row of the table in addAppShell: how to launch, where to go, and which entry stage to stop
// at.
struct RootState {
  const char* name;
  AppLaunchMode mode;
  // Empty keeps the route the launch mode starts with.
  std::function<void(AppState&)> route;
  // With nullopt, prepareRoot leaves the entry flow alone altogether.
  std::optional<EntryFlowStage> stage;
  // Read only when a stage is set, so it has no effect in the "editor" row, which opens its
  // project through the route.
  bool holdsProject;
};

// Applies a row in a fixed order: show, route, stage, end of animations. The stage comes after the
// route so that the stage the row names is the last one written, whatever the route change did to
// the flow.
void prepareRoot(QWidget* widget, const RootState& rootState) {
  auto* root = static_cast<RootView*>(widget);
  // Has to be set before show(), or a real window would appear on the screen.
  root->setAttribute(Qt::WA_DontShowOnScreen, true);
  root->show();
  AppState& state = *root->appState();
  if (rootState.route) rootState.route(state);
  if (rootState.stage) {
    EntryFlowCoordinator* flow = root->entryFlow();
    flow->setActiveSequenceID(QUuid::createUuid());
    // The project is in place before the stage changes, so code that reacts to the stage finds it.
    // Rows without a project clear it explicitly.
    flow->setVisibleEditorProject(rootState.holdsProject ? std::optional<ProjectStub>(galleryProject()) : std::nullopt);
    flow->setStage(*rootState.stage);
  }
  // Comes last so that animations started by the route or the stage are ended too.
  root->finishAnimations();
}

void addAppShell(QList<Entry>& entries) {
  // Only the id is filled in; the braces value-initialise the rest of the user.
  const auto signedIn = [](AppState& state) {
    UserDTO user{};
    user.id = QStringLiteral("gallery-user");
    state.setCurrentUser(user);
  };
  const std::vector<RootState> states{
      {"sign-in", AppLaunchMode::standard, {}, std::nullopt, false},
      {"sign-in-dismissing", AppLaunchMode::standard,
       [signedIn](AppState& state) {
         signedIn(state);
         // The source is recorded before navigating, so it is already known when the route changes
         // to the project list.
         state.setProjectListEntrySource(EntryFlowAuthSource::interactive);
         state.navigate(AppRoute::projectList());
       },
       EntryFlowStage::authDismissing, false},
      {"projects", AppLaunchMode::verification, {}, std::nullopt, false},
      {"projects-dismissing", AppLaunchMode::verification, {}, EntryFlowStage::projectDismissing, false},
      {"canvas-darkening", AppLaunchMode::verification, {}, EntryFlowStage::darkeningCanvas, false},
      {"editor-framing", AppLaunchMode::verification, {}, EntryFlowStage::framingEditor, true},
      {"editor", AppLaunchMode::verification, [](AppState& state) { state.openProject(galleryProject()); },
       std::nullopt, false},
      {"waitlist", AppLaunchMode::standard, [](AppState& state) { state.navigate(AppRoute::waitlist()); }, std::nullopt,
       false},
      {"library", AppLaunchMode::verification, [](AppState& state) { state.navigate(AppRoute::library()); },
       std::nullopt, false},
  };
  // The table is local to this function while the entries are run later, so each closure takes its
  // own copy: the builder just the mode, the settle step the whole row.
  for (const RootState& rootState : states) {
    entries.append({QStringLiteral("RootView"), QString::fromLatin1(rootState.name),
                    [mode = rootState.mode] { return buildRoot(mode); },
                    [rootState](QWidget* widget) { prepareRoot(widget, rootState); }});
  }
}

// The sign-in screen reached out of an open project (the cloud glyph's "Sign in", a plan without an account): the
// way back to the project in its top corner.
void addSignInReturn(QList<Entry>& entries) {
  entries.append({QStringLiteral("SignInView"), QStringLiteral("reached-from-project"),
                  [] {
                    AppLaunchConfiguration configuration;
                    configuration.mode = AppLaunchMode::verification;
                    auto* state = new AppState(configuration, 0);
                    // Order matters here: the project is opened first and sign-in is reached from
                    // it, which gives the return control a project to go back to.
                    state->openProject(galleryProject());
                    state->navigate(AppRoute::signIn());
                    auto* host = new AppSignInHost(state);
                    auto* view = new SignInView(host, SignInPresentation::entryCanvas, false,
                                                SignInView::AuthMode::signIn, false);
                    // Host and state get their owner only now, because the view is built from the
                    // host and the host from the state. Both then live as long as the view.
                    host->setParent(view);
                    state->setParent(view);
                    new SignInReturnControl(state, view);
                    view->revealOnAppear();
                    view->setMinimumSize(1040, 700);
                    return static_cast<QWidget*>(view);
                  },
                  {}});
}

// The canvas on its own, with the brand title the route layers leave out and the pointer parting the dots.
class GalleryPointedShell final : public EntryCanvasShell {
 public:
  explicit GalleryPointedShell(const Options& options) : EntryCanvasShell(options) {}
  // The builder sets no size, so this hint is what states the intended one. The fixed pointer
  // position in paintEvent is chosen for it: 520 is the middle of 1040.
  QSize sizeHint() const override { return {1040, 700}; }

 protected:
  // The base class paints first and the painter is opened only after it returns, since a widget
  // can have just one active painter at a time.
  void paintEvent(QPaintEvent* event) override {
    EntryCanvasShell::paintEvent(event);
    QPainter painter(this);
    // A local copy, so the pointer position set here does not reach the shell's own grid.
    EntryCanvasGrid pointed = grid();
    pointed.pointerLocation = QPointF(520, 520);
    // The plain grid is painted over where the pointer acts, so the picture shows the parted dots.
    painter.setClipRect(QRectF(520 - 200, 520 - 200, 400, 400));
    // The fill asks for the whole widget but the clip keeps it to the square from 320 to 720 on
    // both axes; at a height of 700 its last 20 rows fall outside. What the base painted around
    // the square stays.
    painter.fillRect(rect(), Palette::backgroundDeep());
    // Takes the full widget size, not the square's, so the grid is laid out as for the whole
    // canvas and the clip merely selects a part.
    paintEntryCanvasGrid(painter, pointed, size());
  }
};

void addEntryCanvas(QList<Entry>& entries) {
  EntryCanvasShell::Options options;
  options.showsBrandTitle = true;
  options.showsNotes = true;
  entries.append({QStringLiteral("EntryCanvasShell"),
                  QStringLiteral("brand-title-and-pointer"),
                  [options] { return new GalleryPointedShell(options); },
                  {}});
}

// The window-wide surfaces over the project list, each from its request: the root is made with a cloud service
// listing three projects, a quit coordinator with one upload and a starter pack of its own.
QWidget* buildPanelRoot() {
  AppState::Services services;
  // Starts from the unavailable set and replaces just the listing, so the other exchanges stay as
  // that set defines them.
  CloudProjectsService::Exchanges exchanges = CloudProjectsService::Exchanges::unavailable();
  // This coroutine lambda must stay free of captures: they would live in the closure, not in the
  // coroutine frame, and could be gone while the task still runs. Its data is therefore declared
  // inside the body.
  exchanges.list = []() -> QCoro::Task<QList<CloudProjectDTO>> {
    QList<CloudProjectDTO> projects;
    const struct {
      const char* name;
      qint64 bytes;
      bool uploaded;
    } listed[] = {{"Harbour at dusk", 1'800'000'000, true},
                  {"Interview B-roll", 640'000'000, true},
                  {"Unfinished upload", 0, false}};
    int index = 0;
    for (const auto& entry : listed) {
      CloudProjectDTO project;
      // The index supplies the last hex digit, giving ids that end in de100, de101 and de102. The
      // pattern has room for one digit, so the list can hold ten rows at most.
      project.id = QUuid::fromString(QStringLiteral("{6a0d3f1e-3c55-4c57-9a57-6f9b1c0de10%1}").arg(index++));
      project.name = QString::fromUtf8(entry.name);
      project.bytesUsed = entry.bytes;
      // The "Unfinished upload" row gets no head revision, which together with its zero bytes sets
      // it apart from the other two.
      if (entry.uploaded) project.headRevisionId = project.id;
      projects.append(project);
    }
    co_return projects;
  };
  services.cloudProjects = std::make_unique<CloudProjectsService>(exchanges, CloudLinkageRepairJournal());
  AppLaunchConfiguration configuration;
  configuration.mode = AppLaunchMode::verification;
  auto* state = new AppState(configuration, 0, std::move(services));
  // The listed sizes add up to 2'440'000'000 bytes, just under half of this limit.
  state->cloudProjects().setStorageLimitBytes(5'000'000'000);

  auto* registry = new ProjectSyncEngineRegistry;
  auto* engine = new ProjectSyncEngine(registry);
  engine->setState(ProjectSyncEngine::SyncState::syncing);
  // 420 of 1'100 million bytes is about 38 per cent, so the upload is caught partway.
  engine->setUploadProgress(420'000'000, 0, 1'100'000'000);
  registry->registerEngine(QUuid::createUuid(), engine, [] { return QStringLiteral("Harbour at dusk"); });
  // Both callbacks are inert: the first offers no future to wait for and the second drops its
  // answer, so a terminate request from a settle step does not close the gallery through them.
  auto* quit = new QuitUploadCoordinator(registry, [] { return std::optional<QFuture<void>>(); }, [](bool) {});
  AssetPackService::Environment environment;
  // An ini file in the temporary folder keeps the gallery away from the user's own settings. The
  // path is fixed, so every panel root uses the same file.
  environment.defaults = std::make_shared<QSettings>(QDir::temp().filePath(QStringLiteral("vorn-gallery-packs.ini")),
                                                     QSettings::IniFormat);
  auto* packs = new AssetPackService(std::move(environment));
  auto* center = new AppNotificationCenter;

  RootView::Services rootServices;
  rootServices.quitGuard = quit;
  rootServices.assetPacks = packs;
  rootServices.notificationCenter = center;
  auto* root = new RootView(state, {}, std::move(rootServices));
  // Besides ownership, this is what lets the settle steps find the quit coordinator and the pack
  // service with findChild on the root. Leaving either out of the list would give those steps a
  // null pointer.
  for (QObject* owned : std::initializer_list<QObject*>{state, registry, quit, packs, center}) owned->setParent(root);
  root->setMinimumSize(1280, 800);
  // The returned task is dropped on purpose; the listing is read later through remoteProjects().
  static_cast<void>(state->cloudProjects().refresh());
  return root;
}

// Each row is a request made on a root that is already shown, so the panel opens the way it does
// in use, and is then brought to the end of its animation.
void addRootPanels(QList<Entry>& entries) {
  ProjectStub harbour = galleryProject();
  const struct {
    const char* name;
    std::function<void(RootView&)> request;
  } states[] = {
      {"plans-upgrade", [](RootView& root) { root.appState()->setPlansDialogContext(PlansDialogContext::upgrade); }},
      {"cloud-storage", [](RootView& root) { root.appState()->setCloudStoragePanelPresented(true); }},
      {"cloud-storage-remove-from-cloud",
       [](RootView& root) {
         // The storage panel is presented first because the removal request is made on top of it.
         // Should the listing be empty, value(0) yields a default project instead of failing.
         root.appState()->setCloudStoragePanelPresented(true);
         root.panels()->requestDeleteFromCloud(root.appState()->cloudProjects().remoteProjects().value(0));
       }},
      {"move-to-cloud",
       [harbour](RootView& root) { root.appState()->setMoveToCloudRequest(AppState::MoveToCloudRequest{harbour, {}}); }},
      {"replace-cloud-copy",
       [harbour](RootView& root) {
         root.appState()->setReplaceCloudCopyRequest(AppState::ReplaceCloudCopyRequest{harbour, {}});
       }},
      {"quit-while-uploading",
       [](RootView& root) {
         root.findChild<QuitUploadCoordinator*>()->handleTerminateRequest();
       }},
      {"quit-while-uploading-finishing",
       [](RootView& root) {
         auto* quit = root.findChild<QuitUploadCoordinator*>();
         // The request to quit comes before the choice to finish uploading, which answers it.
         quit->handleTerminateRequest();
         quit->finishUploading();
         // The waiting view lists the uploads once the coordinator has read them, on the next turn.
         QCoreApplication::processEvents();
       }},
      {"asset-pack-prompt",
       [](RootView& root) { root.findChild<AssetPackService*>()->setShouldShowFirstLaunchPrompt(true); }},
  };
  for (const auto& panelState : states) {
    entries.append({QStringLiteral("RootView"), QStringLiteral("panel-") + QString::fromLatin1(panelState.name),
                    &buildPanelRoot, [request = panelState.request](QWidget* widget) {
                      auto* root = static_cast<RootView*>(widget);
                      root->setAttribute(Qt::WA_DontShowOnScreen, true);
                      root->show();
                      // Runs between show() and the two finishAnimations() calls, so what it
                      // starts on the root and on its panels is ended below.
                      request(*root);
                      root->finishAnimations();
                      root->panels()->finishAnimations();
                    }});
  }
}

// The constants exist for their initialisers: each call registers its section during static
// initialisation, before main() runs.
const bool registered = addApplicationSection(QStringLiteral("90-app-shell"), &addAppShell);
const bool panelsRegistered = addApplicationSection(QStringLiteral("92-root-panels"), &addRootPanels);
const bool canvasRegistered = addApplicationSection(QStringLiteral("91-entry-canvas"), &addEntryCanvas);
const bool signInReturnRegistered = addApplicationSection(QStringLiteral("93-sign-in-return"), &addSignInReturn);

}  // namespace
}  // namespace vorn::DesignGallery
