/*
 * Connects the project list to the running application and builds the list widget with its forms.
 * The host funnels signals from the application state, cloud service, billing, credits,
 * connectivity and root view into a few change signals, and the list then asks the host again for
 * current values. Requests that wait on a service run as coroutines and report through a callback.
 * The forms are reached through presenters that the builder registers once the view exists, since
 * each form is an overlay of that view. The shorter builder gathers parts from the shared library
 * and hands them to the fuller one.
 */
#include "app/AppProjectListHost.h"

#include "app/AppState.h"
#include "app/ApplicationAuthorizedClient.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/TaskEnd.h"
#include "app/AppNotificationCenter.h"
#include "app/shell/RootNotices.h"
#include "app/shell/RootView.h"
#include "backend/VornError.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "cloud/CloudProjectsService.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "editor/support/FeedbackContext.h"
#include "editor/view/feedback/FeedbackDialog.h"
#include "media/HardwareProfile.h"
#include "platform/Logging.h"
#include "projects/ProjectFormSheet.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectsLibrary.h"

#include <QSettings>

#include <memory>

namespace vorn {

// Signals are wired once, here, to the services the state holds at this moment. The state must not
// be null, because its services are dereferenced straight away; root and connectivity may be null
// and then add no connections.
AppProjectListHost::AppProjectListHost(AppState* appState, RootView* root, NetworkConnectivityMonitor* connectivity,
                                       QObject* parent)
    : ProjectListHost(parent), m_appState(appState), m_root(root), m_connectivity(connectivity) {
  Q_ASSERT(appState);
  CloudProjectsService* cloud = &appState->cloudProjects();
  connect(cloud, &CloudProjectsService::remoteProjectsChanged, this, &ProjectListHost::cloudProjectsChanged);
  // The braced list compiles because these signals share one member pointer type; a signal with
  // other parameters needs a connect of its own.
  for (auto changed : {&CloudProjectsService::accountBytesUsedChanged, &CloudProjectsService::storageLimitBytesChanged,
                       &CloudProjectsService::moveProgressChanged, &CloudProjectsService::activeDownloadsChanged,
                       &CloudProjectsService::downloadProgressChanged}) {
    connect(cloud, changed, this, &ProjectListHost::cloudBadgesChanged);
  }
  if (connectivity) {
    connect(connectivity, &NetworkConnectivityMonitor::statusChanged, this, &ProjectListHost::cloudBadgesChanged);
    // Back online, a list that failed is asked for again at once rather than at the end of its back-off.
    connect(connectivity, &NetworkConnectivityMonitor::statusChanged, this,
            [cloud = QPointer<CloudProjectsService>(cloud)](NetworkConnectivityStatus status) {
              // Each status change arrives here, so the test picks out the turn to online. The
              // connection ends with this host or the monitor, not with the service, which is why
              // the service is held by a guarded pointer.
              if (cloud && status == NetworkConnectivityStatus::online) cloud->listAgainIfItFailed();
            });
  }
  // A change of user is announced twice, here and again as accountChanged below, so a listener
  // that handles both does its work twice.
  connect(appState, &AppState::currentUserChanged, this, &ProjectListHost::currentUserChanged);
  connect(appState, &AppState::showNewProjectSheetChanged, this, &ProjectListHost::showNewProjectSheetChanged);
  connect(appState, &AppState::feedbackRequestedChanged, this, &ProjectListHost::feedbackRequestedChanged);
  // Raised on each stage change, not just when the answer of isEntryRevealed() flips, so a
  // listener has to read the value again.
  if (root) connect(root, &RootView::projectListStageChanged, this, &ProjectListHost::entryRevealedChanged);
  // Everything the account header and strip show.
  for (auto changed : {&AppState::currentUserChanged, &AppState::planChanged,
                       &AppState::loadingPlansDialogContextChanged}) {
    connect(appState, changed, this, &ProjectListHost::accountChanged);
  }
  connect(&appState->creditBalance(), &CreditBalanceService::balanceChanged, this, &ProjectListHost::accountChanged);
  connect(&appState->billing(), &BillingService::stateChanged, this, &ProjectListHost::accountChanged);
  // These cover the cloud fields that account() reads. A field added there needs its signal here
  // too, or nothing tells the header to read it again.
  for (auto changed : {&CloudProjectsService::remoteProjectsChanged, &CloudProjectsService::accountBytesUsedChanged,
                       &CloudProjectsService::storageLimitBytesChanged, &CloudProjectsService::listFailedChanged,
                       &CloudProjectsService::listIsLateChanged}) {
    connect(cloud, changed, this, &ProjectListHost::accountChanged);
  }
}

AppProjectListHost::~AppProjectListHost() = default;

// No user and a state that is already gone give the same empty answer.
std::optional<QString> AppProjectListHost::currentUserID() const {
  if (!m_appState || !m_appState->currentUser()) return std::nullopt;
  return m_appState->currentUser()->id;
}

// The permission is optional on the user: when it is absent the answer is no, just as when nobody
// is signed in.
bool AppProjectListHost::canSubmitFeedback() const {
  return m_appState && m_appState->currentUser() && m_appState->currentUser()->canSubmitFeedback.value_or(false);
}

bool AppProjectListHost::showNewProjectSheet() const { return m_appState && m_appState->showNewProjectSheet(); }

void AppProjectListHost::setShowNewProjectSheet(bool value) {
  if (m_appState) m_appState->setShowNewProjectSheet(value);
}

bool AppProjectListHost::feedbackRequested() const { return m_appState && m_appState->feedbackRequested(); }

void AppProjectListHost::setFeedbackRequested(bool value) {
  if (m_appState) m_appState->setFeedbackRequested(value);
}

// Without a root there is no entrance to wait for, so the list counts as revealed; with one, only
// the projectsCanvas stage does.
bool AppProjectListHost::isEntryRevealed() const {
  return !m_root || m_root->projectListStage() == EntryFlowStage::projectsCanvas;
}

bool AppProjectListHost::isBeneathLeavingScreen() const { return m_root && m_root->isProjectListBeneathLeavingEditor(); }

// Gives a project only when the list is the current route and was entered by returning from the
// editor. Coming back from project A gives A's library ID; reaching the list with another entry
// source gives nothing, even if the previous route still carries a project.
std::optional<ProjectStub::LibraryID> AppProjectListHost::projectJustLeft() const {
  if (!m_appState || m_appState->route().kind() != AppRoute::Case::projectList ||
      m_appState->projectListEntrySource() != EntryFlowAuthSource::editorReturn) {
    return std::nullopt;
  }
  const std::optional<ProjectStub> left = m_appState->previousRoute().stub();
  // The previous route need not carry a project, so the entry source alone is not enough.
  if (!left) return std::nullopt;
  return left->libraryID;
}

// Goes straight to the application state, without the opening that the root plays. The builder's
// own open callback is the path that asks the root first.
void AppProjectListHost::openProject(const ProjectStub& project) {
  if (m_appState) m_appState->openProject(project);
}

void AppProjectListHost::openLibrary() {
  if (m_appState) m_appState->navigate(AppRoute::library());
}

void AppProjectListHost::presentOpenPanel() {
  if (m_appState) m_appState->presentOpenProjectPanel();
}

void AppProjectListHost::presentNewProjectForm() {
  if (m_newProjectForm) {
    m_newProjectForm();
    return;
  }
  qCWarning(logLibrary) << "New Project was asked for, but no project form is registered";
}

void AppProjectListHost::presentFeedbackForm() {
  if (m_feedbackForm) {
    m_feedbackForm();
    return;
  }
  qCWarning(logLibrary) << "Feedback was asked for, but no feedback form is registered";
}

// Null once the application state is gone. The cloud methods below turn that into a neutral
// answer, such as an empty list, or into an immediate call of the callback.
CloudProjectsService* AppProjectListHost::service() const {
  return m_appState ? &m_appState->cloudProjects() : nullptr;
}

// Without a service the callback runs before this method returns, so callers must be ready for
// that. Otherwise it runs when the refresh ends, and the refresh's bool result is not passed on:
// being called does not mean the list was updated.
void AppProjectListHost::refreshCloudProjects(std::function<void()> done) {
  CloudProjectsService* cloud = service();
  if (!cloud) {
    if (done) done();
    return;
  }
  // The lambda captures nothing and takes all it needs as parameters, because parameters are kept
  // in the coroutine's frame. Captures would sit in the temporary lambda, which is destroyed at
  // the end of this statement while the coroutine may still be suspended.
  [](QPointer<CloudProjectsService> cloud, std::function<void()> done) -> QCoro::Task<void> {
    QCoro::Task<bool> refreshing = cloud->refresh();
    co_await refreshing;
    if (done) done();
  }(cloud, std::move(done));
}

bool AppProjectListHost::isDownloading(const QUuid& projectID) const {
  CloudProjectsService* cloud = service();
  return cloud && cloud->activeDownloads().contains(projectID);
}

// The callback receives either the bundle's URL or a failure, not both. A project without a remote
// summary fails at once with noCloudCopy, before this method returns.
void AppProjectListHost::downloadProject(const ProjectStub& project, DownloadDone done) {
  CloudProjectsService* cloud = service();
  if (!cloud || !project.remote) {
    if (done) done(std::nullopt, ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::noCloudCopy));
    return;
  }
  [](QPointer<CloudProjectsService> cloud, RemoteProjectSummary summary, DownloadDone done) -> QCoro::Task<void> {
    std::optional<QUrl> bundle;
    std::optional<ProjectDownloadFailure> failure;
    // Nobody awaits the outer task, so an exception has to be turned into a value here for the
    // list to learn of it.
    try {
      QCoro::Task<QUrl> downloading = cloud->download(std::move(summary));
      bundle = co_await downloading;
    } catch (...) {
      failure = ProjectDownloadFailure::mapping(std::current_exception());
    }
    // Called outside the try block, so an exception thrown by the callback is not mistaken for a
    // failed download and reported through a second call.
    if (done) done(bundle, failure);
  }(cloud, *project.remote, std::move(done));
}

void AppProjectListHost::cancelDownload(const QUuid& projectID) {
  if (CloudProjectsService* cloud = service()) cloud->cancelDownload(projectID);
}

QList<CloudProjectDTO> AppProjectListHost::cloudProjects() const {
  CloudProjectsService* cloud = service();
  return cloud ? cloud->remoteProjects() : QList<CloudProjectDTO>{};
}

// No service gives no set rather than an empty one; the service's own optional is passed on
// unchanged, so callers can tell the two apart.
std::optional<QSet<QUuid>> AppProjectListHost::listedCloudProjectIDs() const {
  CloudProjectsService* cloud = service();
  return cloud ? cloud->listedProjectIDs() : std::nullopt;
}

QString AppProjectListHost::cloudDeviceID() const {
  // Looked up on the first call and then kept for the host's lifetime, so later changes to the
  // settings are not noticed. The field is mutable because this method is const.
  if (!m_cloudDeviceID) {
    QSettings defaults;
    m_cloudDeviceID = CloudProjectsService::cloudDeviceID(defaults);
  }
  return *m_cloudDeviceID;
}

CloudBadgeInputs AppProjectListHost::cloudBadgeInputs() const {
  CloudProjectsService* cloud = service();
  return cloud ? cloud->cloudBadgeInputs() : CloudBadgeInputs{};
}

bool AppProjectListHost::isOffline() const {
  return m_connectivity && m_connectivity->status() == NetworkConnectivityStatus::offline;
}

// Builds a new snapshot on each call. Values without a source, such as the balance text when there
// is no balance record or the cancellation date when there is no subscription, keep their
// defaults, and so does the whole result once the state is gone.
ProjectListAccount AppProjectListHost::account() const {
  ProjectListAccount account;
  if (!m_appState) return account;
  account.user = m_appState->currentUser();
  account.hasPaidPlan = m_appState->hasPaidPlan();
  // There is no separate loading flag: plans count as loading while the state holds a context for
  // the loading dialog.
  account.isLoadingPlans = m_appState->loadingPlansDialogContext().has_value();
  if (const std::optional<CreditBalance>& balance = m_appState->creditBalance().balanceRecord()) {
    account.creditBalanceText = balance->formattedBalance();
  }
  if (const std::optional<BillingSubscription>& subscription = m_appState->billing().subscription()) {
    account.scheduledCancellationDate = subscription->scheduledCancellationDate();
  }
  const CloudProjectsService& cloud = m_appState->cloudProjects();
  account.cloudProjectCount = cloud.remoteProjects().size();
  account.cloudBytesUsed = cloud.accountBytesUsed();
  account.storageLimitBytes = cloud.storageLimitBytes();
  account.cloudUnreachable = cloud.listFailed();
  account.cloudListLate = cloud.listIsLate();
  return account;
}

double AppProjectListHost::effectsIntensity() const {
  // The qualified names matter. A bare effectsIntensity() would call this override again without
  // end, while ProjectListHost:: reaches the base value used once the state is gone. Both values
  // pass through the foundation's function.
  return VornFoundation::effectsIntensity(m_appState ? m_appState->hardwareProfile().effectsIntensity()
                                                     : ProjectListHost::effectsIntensity());
}

void AppProjectListHost::openPlansDialog() {
  if (m_appState) m_appState->openPlansDialog();
}

void AppProjectListHost::openPlansDialogOnPlans() {
  if (m_appState) m_appState->openPlansDialog(PlansDialogSection::plans, std::nullopt);
}

void AppProjectListHost::requestPasswordReset(const QString& email) {
  if (m_appState) m_appState->requestPasswordReset(email);
}

// The reporter holds the notification center and not this host, so it can still be called after
// the host is destroyed. Without a center the returned function is empty, and callers must test it
// before calling.
ProjectListHost::MoveEndReporter AppProjectListHost::moveEndedBySignOutReporter() const {
  QPointer<AppNotificationCenter> center = m_root ? m_root->notificationCenter() : nullptr;
  if (!center) return {};
  // The window's notices stay through the sign-out; the list that started the move does not.
  return [center](const MoveToCloudOutcome& outcome) {
    if (center) RootNotices::finishMoveToCloud(center, outcome, {});
  };
}

void AppProjectListHost::openCloudStoragePanel() {
  if (m_appState) m_appState->openCloudStoragePanel();
}

// Follows the pattern of refreshCloudProjects(): the callback runs at once when the state is gone,
// otherwise after the refresh ends.
void AppProjectListHost::refreshCreditBalance(std::function<void()> done) {
  if (!m_appState) {
    if (done) done();
    return;
  }
  [](QPointer<CreditBalanceService> credits, std::function<void()> done) -> QCoro::Task<void> {
    QCoro::Task<void> refreshing = credits->refresh();
    co_await refreshing;
    if (done) done();
  }(&m_appState->creditBalance(), std::move(done));
}

// The callback gets no text on success and a readable message on failure.
void AppProjectListHost::removeFromCloud(const QUuid& projectID, const DetachTarget& target, RemoveDone done) {
  CloudProjectsService* cloud = service();
  if (!cloud) {
    if (done) done(QStringLiteral("The cloud is not available."));
    return;
  }
  // The ID and the target are taken by value: the caller's references may no longer be valid when
  // the service answers.
  [](QPointer<CloudProjectsService> cloud, QUuid projectID, DetachTarget target,
     RemoveDone done) -> QCoro::Task<void> {
    // The outcome comes back as a value, so the failure is read from the TaskEnd instead of being
    // caught.
    QCoro::Task<TaskEnd> removing = endOf(cloud->removeFromCloud(projectID, std::move(target)));
    const TaskEnd end = co_await removing;
    if (!done) co_return;
    done(end.failure ? std::optional<QString>(describeError(end.failure)) : std::nullopt);
  }(cloud, projectID, target, std::move(done));
}

namespace {

// Shows the project form over the list unless one is already up; dismissing it removes it and ends the list's
// New Project state, so the next request shows a form again.
void presentApplicationProjectForm(ProjectListView* view, ProjectFormState::Mode mode,
                                   const ProjectFormState::Services& services,
                                   const std::function<void(const ProjectStub&)>& open) {
  // A form let go of waits only for its deletion.
  for (const ProjectFormSheet* shown : view->findChildren<ProjectFormSheet*>(QString(), Qt::FindDirectChildrenOnly)) {
    // The search is by type, so an open edit form also holds back New Project and the reverse. The
    // request is then dropped, not queued.
    if (!VornFoundation::isLetGo(shown)) return;
  }
  QPointer<ProjectListView> guardedView(view);
  // The form state and the sheet both need the dismiss callback in their constructors, before
  // there is a sheet to dismiss. The shared slot breaks that circle: the callback holds the slot,
  // which is filled once the sheet exists.
  auto shownSheet = std::make_shared<QPointer<ProjectFormSheet>>();
  // Also run by a create that finishes after the form was closed: it then finds nothing left to remove. Let go of
  // rather than hidden: a screen reader told that each of the form's parts stopped showing asks about them once
  // they are gone, as the editor of the project made comes.
  const auto dismiss = [guardedView, shownSheet] {
    if (ProjectFormSheet* sheet = *shownSheet) {
      // Emptied before the sheet is let go, so a dismiss that runs again finds no sheet and does
      // not let go of it twice.
      shownSheet->clear();
      VornFoundation::letGo(sheet);
    }
    if (guardedView) guardedView->setShowingNewProject(false);
  };
  // Must be read before the mode is moved into the form state below; the name, the title and the
  // stacking height all depend on it afterwards.
  const bool creating = std::holds_alternative<ProjectFormState::Create>(mode);
  // Saving an edit never opens the project.
  const std::function<void(const ProjectStub&)> opens = creating ? open : [](const ProjectStub&) {};
  auto* state = new ProjectFormState(std::move(mode), view->listState(), services, dismiss, opens);
  auto* sheet = new ProjectFormSheet(state, dismiss, view);
  sheet->setObjectName(creating ? QStringLiteral("project-new-modal") : QStringLiteral("project-edit-modal"));
  sheet->setAccessibleName(creating ? QStringLiteral("New Project") : QStringLiteral("Edit Project"));
  *shownSheet = sheet;
  view->presentOverlay(sheet, creating ? ProjectListView::kNewProjectZ : ProjectListView::kEditProjectZ);
}

// The list's feedback form, unless one is already up; closing it ends the list's feedback state.
void presentApplicationFeedbackForm(ProjectListView* view, const std::function<APIClient()>& authorizedClient) {
  if (view->findChild<FeedbackDialog*>(QString(), Qt::FindDirectChildrenOnly)) return;
  QPointer<ProjectListView> guardedView(view);
  // The same arrangement as for the project form: the dismiss callback is part of the options the
  // dialog is built from, so it reaches the dialog through a slot filled afterwards.
  auto shown = std::make_shared<QPointer<FeedbackDialog>>();
  FeedbackDialogOptions options;
  options.surface = FeedbackSurface::projects;
  options.initialType = FeedbackType::feature;
  // Built when the dialog asks, so it tells the list as it is at submission.
  options.contextProvider = [guardedView] {
    // If the list has gone by the time of submission, the feedback carries an empty context.
    if (!guardedView || !guardedView->listState()) return QJsonObject();
    ProjectsFeedbackFacts facts;
    facts.isListMode = guardedView->listState()->viewMode() == ProjectListState::ViewMode::list;
    facts.projectCount = int(guardedView->listedProjects().size());
    facts.searchText = guardedView->searchText();
    return projectsFeedbackContext(facts, FeedbackSystemFacts::current());
  };
  // It fades in and out with the list's ease (0.22 s at full effects).
  options.onDismiss = [guardedView, shown] {
    if (FeedbackDialog* dialog = *shown) {
      shown->clear();
      VornFoundation::dismissPresence(dialog, VornFoundation::PresenceTransition::fade(),
                                      VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
    }
    if (guardedView) guardedView->setFeedbackPresented(false);
  };
  options.authorizedClient = authorizedClient;
  auto* dialog = new FeedbackDialog(std::move(options), view);
  *shown = dialog;
  view->presentOverlay(dialog, ProjectListView::kFeedbackZ);
  VornFoundation::playPresence(dialog, true, VornFoundation::PresenceTransition::fade(),
                               VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
}

}  // namespace

// The order of steps matters. The host comes first because the view's options carry it, the view
// comes next, and only then can the presenters, the open flow and the ownership be set up, since
// they all need the view.
ProjectListView* makeApplicationProjectList(AppState* appState, RootView* root, ApplicationProjectListParts parts) {
  Q_ASSERT(parts.listState);
  ProjectListState* listState = parts.listState;
  auto* host = new AppProjectListHost(appState, root, parts.connectivity);
  QPointer<RootView> guardedRoot(root);
  // This one callback is shared by the cards, the forms and the open flow, so a project opens the
  // same way from each. It may be kept longer than the root or the state lives, hence the guarded
  // pointers.
  std::function<void(const ProjectStub&)> open = [guardedRoot,
                                                  appState = QPointer<AppState>(appState)](const ProjectStub& project) {
    // The root plays the opening before the route changes; without it the project opens at once.
    if (guardedRoot) {
      guardedRoot->selectProject(project);
    } else if (appState) {
      appState->openProject(project);
    }
  };
  // The edit callback goes into the options from which the view is made, so it cannot hold the
  // view itself. It holds this slot, which is filled right after construction and reads as null
  // once the view is destroyed.
  auto viewSlot = std::make_shared<QPointer<ProjectListView>>();
  ProjectListView::Options options;
  options.presentation = ProjectListPresentation::entryCanvas;
  options.onOpenProject = open;
  options.thumbnailLoader = std::move(parts.thumbnailLoader);
  options.host = host;
  options.onEditProject = [viewSlot, form = parts.form, open](const ProjectStub& project) {
    if (ProjectListView* view = *viewSlot)
      presentApplicationProjectForm(view, ProjectFormState::Edit{project}, form, open);
  };
  auto* view = new ProjectListView(listState, std::move(options));
  *viewSlot = view;
  // From here the view deletes the list state and the host as its Qt children, so the caller must
  // not delete the state it passed in.
  listState->setParent(view);
  host->setParent(view);
  host->setNewProjectFormPresenter([viewSlot, form = parts.form, open] {
    if (ProjectListView* view = *viewSlot) presentApplicationProjectForm(view, ProjectFormState::Create{}, form, open);
  });
  // The client factory is made once here, and each feedback dialog the list opens receives a copy.
  host->setFeedbackFormPresenter([viewSlot, feedbackClient = applicationAuthorizedClient(appState)] {
    if (ProjectListView* view = *viewSlot) presentApplicationFeedbackForm(view, feedbackClient);
  });

  // Copied out before the services are moved into the flow on the next line, because the file
  // opener registered below still needs it.
  const std::function<bool()> admitsFCPXML = parts.openFlow.isFCPXMLImportEnabled;
  auto* flow = new ProjectOpenFlow(std::move(parts.openFlow), listState, open, view);
  // Together with the connection below this forms a loop between view and flow. It comes to rest
  // only if setting a text that is already held raises no signal.
  QObject::connect(flow, &ProjectOpenFlow::openErrorMessageChanged, view,
                   [view, flow] { view->setOpenErrorMessage(flow->openErrorMessage()); });
  // The line is shared with the list's own failures (downloads): the flow keeps what is shown, so a failure
  // repeating the flow's last text still shows again.
  QObject::connect(view, &ProjectListView::openErrorMessageChanged, flow,
                   [view, flow] { flow->setOpenErrorMessage(view->openErrorMessage()); });
  if (appState) {
    appState->setProjectFileOpener(flow, {admitsFCPXML, [flow](const QUrl& url) { flow->openFile(url); }});
  }
  return view;
}

// Unlike root and connectivity, the application state is required here: its library is
// dereferenced at once.
QWidget* makeApplicationProjectList(AppState* appState, RootView* root, NetworkConnectivityMonitor* connectivity) {
  ProjectsLibrary& library = appState->projectStorage();
  ApplicationProjectListParts parts;
  // Starts from the stubs the library has cached instead of an empty list. The raw pointer is
  // taken over by the view inside the fuller builder.
  parts.listState =
      new ProjectListState(ProjectListState::libraryActions(library), &library, library.cachedProjectStubs());
  // A QSettings made without arguments uses the application's own organization and name; the
  // shared pointer keeps it alive for as long as the flow's services hold it.
  parts.openFlow = ProjectOpenFlow::libraryServices(library, std::make_shared<QSettings>());
  // The project form and the list's cards work with this same cache.
  ImageThumbnailCache* thumbnails = &appState->imageThumbnails();
  parts.form = ProjectFormState::applicationServices(library, thumbnails);
  parts.thumbnailLoader = projectThumbnailLoader(thumbnails);
  parts.connectivity = connectivity;
  return makeApplicationProjectList(appState, root, std::move(parts));
}

}  // namespace vorn
