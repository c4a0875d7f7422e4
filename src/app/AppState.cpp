#include "app/AppState.h"

#include "agent/AgentAccessCoordinator.h"
#include "app/FreePlanChoiceStore.h"
#include "app/MainWindowPresenter.h"
#include "backend/EntitlementsEventStream.h"
#include "backend/ProfileImageLoader.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/BillingService.h"
#include "billing/CreditBalanceService.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "cloud/CloudProjectsService.h"
#include "generation/catalog/ModelCatalogService.h"
#include "library/service/LibraryService.h"
#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "media/VornObservability.h"
#include "media/devices/AudioDeviceStore.h"
#include "platform/AwaitLatch.h"
#include "platform/CrashReporter.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SystemBrowser.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSettings>

#include <utility>

namespace vorn {
namespace {

AppRoute initialRoute(const AppLaunchConfiguration& configuration) {
  return configuration.isVerification() ? AppRoute::projectList() : AppRoute::signIn();
}

template <typename T, typename Signal>
void assignObserved(AppState* state, T& field, const T& value, Signal signal) {
  assertMainThread();
  if (field == value) return;
  field = value;
  Q_EMIT(state->*signal)();
}

}  // namespace

// Raw pictures waiting for the disk cache's writer, at most.
constexpr std::int64_t kPreviewDiskCachePendingBytes = 64 * 1024 * 1024;

AppState::Services::Services() = default;
AppState::Services::Services(Services&&) noexcept = default;
AppState::Services& AppState::Services::operator=(Services&&) noexcept = default;
AppState::Services::~Services() = default;

AppState::AppState(const AppLaunchConfiguration& launchConfiguration, std::int64_t previewDiskCacheCapBytes,
                   QObject* parent)
    : AppState(launchConfiguration, previewDiskCacheCapBytes, Services{}, parent) {}

AppState::AppState(const AppLaunchConfiguration& launchConfiguration, std::int64_t previewDiskCacheCapBytes,
                   Services services, QObject* parent)
    : PaidPlanSource(parent),
      m_launchConfiguration(launchConfiguration),
      m_previewDiskCacheCapBytes(previewDiskCacheCapBytes),
      m_previewDiskCache(
          std::make_shared<DiskFrameCache>(std::nullopt, previewDiskCacheCapBytes, kPreviewDiskCachePendingBytes)),
      m_route(initialRoute(launchConfiguration)),
      m_previousRoute(initialRoute(launchConfiguration)),
      m_hasCompletedInitialSessionValidation(launchConfiguration.isVerification()),
      m_modelCatalog(std::move(services.modelCatalog)),
      m_auth(std::move(services.auth)),
      m_billing(std::move(services.billing)),
      m_creditBalance(std::move(services.creditBalance)),
      m_cloudProjects(std::move(services.cloudProjects)),
      m_freePlanChoiceStore(std::move(services.freePlanChoiceStore)),
      m_entitlementsMonitor(std::move(services.entitlementsMonitor)),
      m_entitlementsStream(std::move(services.entitlementsStream)),
      m_push(services.push),
      m_syncRegistry(services.syncRegistry),
      m_hardwareProfile(services.hardwareProfile),
      m_cacheBudget(services.cacheBudget),
      m_imageThumbnails(services.imageThumbnails),
      m_profileImages(services.profileImages),
      m_mediaLibrary(services.mediaLibrary),
      m_projectStorage(services.projectStorage),
      m_authSession(services.authSession),
      m_openURL(std::move(services.openURL)),
      m_bringMainWindowForward(std::move(services.bringMainWindowForward)),
      m_cloudOperations(std::move(services.cloudOperations)) {
  assertMainThread();
  if (!m_billing) m_billing = std::make_unique<BillingService>();
  if (!m_creditBalance) m_creditBalance = std::make_unique<UnavailableCreditBalanceService>();
  if (!m_cloudProjects) m_cloudProjects = std::make_unique<UnavailableCloudProjectsService>();
  if (!m_openURL) m_openURL = [](const QUrl& url) { openInSystemBrowser(url); };
  if (!m_bringMainWindowForward) m_bringMainWindowForward = [] { MainWindowPresenter::presentMainWindow(); };
  installDefaultCloudOperations();
  // The plan, the dialog and the banner follow the billing state.
  const auto planInputs = [this] {
    Q_EMIT planChanged();
    Q_EMIT paidPlanChanged();
  };
  connect(m_billing.get(), &BillingService::stateChanged, this, planInputs);
  connect(this, &AppState::currentUserChanged, this, planInputs);
  // A project deleted from the cloud on another computer is said as the editor says it when it finds that itself.
  connect(m_cloudProjects.get(), &CloudProjectsService::projectDetachedElsewhere, this,
          [this](const QUuid& projectID, const QString& name) {
            if (m_cloudNoticeReporter) m_cloudNoticeReporter(projectID, CloudDetachNotice::removedElsewhere(name));
          });
  // The person's own removal, from the list, the storage panel or the editor, says what it did here.
  connect(m_cloudProjects.get(), &CloudProjectsService::removedFromCloud, this,
          [this](const QUuid& projectID, const QString& name, bool reservationOnly, bool keptHere) {
            if (m_cloudNoticeReporter)
              m_cloudNoticeReporter(projectID, CloudDetachNotice::removedHere(name, reservationOnly, keptHere));
          });
  // Whose a bundle linked with no account is follows what the account's cloud lists.
  connect(m_cloudProjects.get(), &CloudProjectsService::remoteProjectsChanged, this,
          &AppState::tellLibraryTheSignedInAccount);
  connect(m_outlivingExports.get(), &OutlivingExports::runningChanged, this, &AppState::runningExportsChanged);
  // Views that hold only the plan interface follow the plans dialog's preparation through it.
  connect(this, &AppState::loadingPlansDialogContextChanged, this, &PaidPlanSource::plansDialogLoadingChanged);
}

QList<OutlivingExports::Running> AppState::runningExports() const {
  QList<OutlivingExports::Running> running;
  if (m_activeEditor) {
    if (const std::optional<QUrl> destination = m_activeEditor->runningExportDestination())
      running.append({m_activeEditor->projectName(), *destination});
  }
  running += m_outlivingExports->running();
  return running;
}

AppState::~AppState() {
  assertMainThread();
  if (m_entitlementsStream) m_entitlementsStream->stop();
  if (m_entitlementsRefreshTask) m_entitlementsRefreshTask->cancel.cancel();
}

void AppState::setAgentAccess(std::unique_ptr<AgentAccessCoordinator> coordinator) {
  assertMainThread();
  m_agentAccess = std::move(coordinator);
  Q_EMIT agentAccessChanged();
}

AudioDeviceStore& AppState::audioDevices() {
  assertMainThread();
  if (!m_audioDevices) m_audioDevices = std::make_unique<AudioDeviceStore>(std::make_shared<QSettings>());
  return *m_audioDevices;
}

void AppState::navigate(const AppRoute& route) {
  assignObserved(this, m_previousRoute, m_route, &AppState::previousRouteChanged);
  assignObserved(this, m_route, route, &AppState::routeChanged);
}

std::optional<AppRoute> AppState::signInReturnRoute() const {
  if (m_route.kind() != AppRoute::Case::signIn || m_previousRoute.kind() != AppRoute::Case::editor) return std::nullopt;
  return m_previousRoute;
}

void AppState::returnFromSignIn() {
  assertMainThread();
  // A copy: the navigation overwrites the previous route first.
  const std::optional<AppRoute> destination = signInReturnRoute();
  if (destination) navigate(*destination);
}

void AppState::setAuthenticating(bool value) {
  assignObserved(this, m_isAuthenticating, value, &AppState::isAuthenticatingChanged);
}

void AppState::setHasCompletedInitialSessionValidation(bool value) {
  assignObserved(this, m_hasCompletedInitialSessionValidation, value,
                 &AppState::hasCompletedInitialSessionValidationChanged);
}

void AppState::setHasStartedInitialSessionValidation(bool value) {
  assignObserved(this, m_hasStartedInitialSessionValidation, value,
                 &AppState::hasStartedInitialSessionValidationChanged);
}

void AppState::setCurrentUser(const std::optional<UserDTO>& user) {
  assertMainThread();
  // The picture of the record being replaced goes from the loader: after a sign-out the next account at the same
  // address must not be shown this one's, and a record read again may come with a new picture at the old address.
  if (m_currentUser && m_currentUser->avatarURL) profileImages().forget(*m_currentUser->avatarURL);
  m_currentUser = user;
  // Another account's credits must not show to this one; signing out alone keeps them.
  if (user) m_creditBalance->bindAccount(user->id);
  VornObservability::setUser(user);
  Q_EMIT currentUserChanged();
  // The account's cloud storage limit follows every assignment; the service stores an unchanged one silently.
  std::optional<std::int64_t> limit;
  if (user && user->tier) limit = user->tier->storageBytes;
  m_cloudProjects->setStorageLimitBytes(limit);
  m_cloudProjects->setAccountID(user ? std::optional<QString>(user->id) : std::nullopt);
  tellLibraryTheSignedInAccount();
}

void AppState::tellLibraryTheSignedInAccount() {
  if (!m_currentUser) {
    projectStorage().setSignedInAccount(std::nullopt);
    return;
  }
  projectStorage().setSignedInAccount(SignedInAccount{m_currentUser->id, m_cloudProjects->listedProjectIDs()});
}

void AppState::setAuthError(const std::optional<QString>& text) {
  assignObserved(this, m_authError, text, &AppState::authErrorChanged);
}
void AppState::setAuthNotice(const std::optional<AuthNotice>& notice) {
  assignObserved(this, m_authNotice, notice, &AppState::authNoticeChanged);
}
void AppState::setPendingMFAToken(const std::optional<QString>& token) {
  assignObserved(this, m_pendingMFAToken, token, &AppState::pendingMFATokenChanged);
}
void AppState::setPendingPasswordResetToken(const std::optional<QString>& token) {
  assignObserved(this, m_pendingPasswordResetToken, token, &AppState::pendingPasswordResetTokenChanged);
}
void AppState::setPendingVerificationEmail(const std::optional<QString>& email) {
  assignObserved(this, m_pendingVerificationEmail, email, &AppState::pendingVerificationEmailChanged);
}
void AppState::setResendingVerificationEmail(bool value) {
  assignObserved(this, m_isResendingVerificationEmail, value, &AppState::isResendingVerificationEmailChanged);
}
void AppState::setHasContinuedWithFreePlan(bool value) {
  assignObserved(this, m_hasContinuedWithFreePlan, value, &AppState::hasContinuedWithFreePlanChanged);
}
void AppState::setBillingNotice(const std::optional<BillingNotice>& notice) {
  assignObserved(this, m_billingNotice, notice, &AppState::billingNoticeChanged);
}
void AppState::setPlansDialogContext(const std::optional<PlansDialogContext>& context) {
  assignObserved(this, m_plansDialogContext, context, &AppState::plansDialogContextChanged);
}
void AppState::setPlansDialogSection(PlansDialogSection section) {
  assignObserved(this, m_plansDialogSection, section, &AppState::plansDialogSectionChanged);
}
void AppState::setCreditPackPurchaseContext(const std::optional<CreditPackPurchaseContext>& context) {
  assignObserved(this, m_creditPackPurchaseContext, context, &AppState::creditPackPurchaseContextChanged);
}
void AppState::setPlanCancellationConfirmationPresented(bool value) {
  assignObserved(this, m_isPlanCancellationConfirmationPresented, value,
                 &AppState::isPlanCancellationConfirmationPresentedChanged);
}
void AppState::setPlanResumeConfirmationPresented(bool value) {
  assignObserved(this, m_isPlanResumeConfirmationPresented, value, &AppState::isPlanResumeConfirmationPresentedChanged);
}
void AppState::setPendingPlanChangeTierKey(const std::optional<QString>& key) {
  assignObserved(this, m_pendingPlanChangeTierKey, key, &AppState::pendingPlanChangeTierKeyChanged);
}
void AppState::setLoadingPlansDialogContext(const std::optional<PlansDialogContext>& context) {
  assignObserved(this, m_loadingPlansDialogContext, context, &AppState::loadingPlansDialogContextChanged);
}
void AppState::setFailedPlansDialogContext(const std::optional<PlansDialogContext>& context) {
  assignObserved(this, m_failedPlansDialogContext, context, &AppState::failedPlansDialogContextChanged);
}
void AppState::setPlansDialogRequestID(const std::optional<QUuid>& id) {
  assignObserved(this, m_plansDialogRequestID, id, &AppState::plansDialogRequestIDChanged);
}
void AppState::setDeferredBillingDeepLinkDestination(const std::optional<BillingDeepLinkDestination>& destination) {
  assignObserved(this, m_deferredBillingDeepLinkDestination, destination,
                 &AppState::deferredBillingDeepLinkDestinationChanged);
}
void AppState::setShouldSuppressNextStoredSessionRouteForDeepLink(bool value) {
  assignObserved(this, m_shouldSuppressNextStoredSessionRouteForDeepLink, value,
                 &AppState::shouldSuppressNextStoredSessionRouteForDeepLinkChanged);
}

void AppState::setPendingDeepLink(const std::optional<AppDeepLink>& link) {
  assignObserved(this, m_pendingDeepLink, link, &AppState::pendingDeepLinkChanged);
}

std::optional<QString> AppState::currentPlanKey() const {
  if (const auto& subscription = m_billing->subscription(); subscription && subscription->tierKey) {
    return subscription->tierKey;
  }
  if (m_currentUser && m_currentUser->tier) return m_currentUser->tier->key;
  if (const auto& snapshot = m_billing->latestAccountSnapshot()) return snapshot->tierKey;
  return std::nullopt;
}

std::optional<BillingTier> AppState::currentBillingTier() const {
  const QList<BillingTier>& tiers = m_billing->availableTiers();
  if (const std::optional<QString> key = currentPlanKey()) {
    for (const BillingTier& tier : tiers) {
      if (tier.key == *key) return tier;
    }
  }
  for (const BillingTier& tier : tiers) {
    if (tier.isCurrent) return tier;
  }
  return std::nullopt;
}

bool AppState::hasPaidPlan() const {
  const std::optional<BillingTier> tier = currentBillingTier();
  return tier && tier->isPaid();
}

bool AppState::isPlanActionPending() const {
  return m_isPlanCancellationConfirmationPresented || m_isPlanResumeConfirmationPresented ||
         m_pendingPlanChangeTierKey.has_value();
}

void AppState::handlePushNotificationTap(const PushNotificationPayload& payload) {
  assertMainThread();
  switch (payload.category) {
    case PushNotificationCategory::jobSucceeded:
    case PushNotificationCategory::jobFailed:
      if (m_currentUser && (m_route == AppRoute::signIn() || m_route == AppRoute::waitlist())) {
        navigate(AppRoute::projectList());
      }
      return;
    case PushNotificationCategory::billingPaymentFailed:
      if (m_currentUser) openPlansDialog(PlansDialogSection::plans, std::nullopt);
      return;
    case PushNotificationCategory::accountSuspended:
      return;
    case PushNotificationCategory::marketingAnnouncement:
      // Opened in the browser, signed in or not; the outcome is not looked at.
      if (payload.url) m_openURL(*payload.url);
      return;
  }
}

void AppState::setModelCatalog(std::unique_ptr<ModelCatalogService> catalog) {
  assertMainThread();
  m_modelCatalog = std::move(catalog);
  Q_EMIT modelCatalogChanged();
}

void AppState::setFeedbackRequested(bool value) {
  assignObserved(this, m_feedbackRequested, value, &AppState::feedbackRequestedChanged);
}

void AppState::setShowNewProjectSheet(bool value) {
  assignObserved(this, m_showNewProjectSheet, value, &AppState::showNewProjectSheetChanged);
}

void AppState::setProjectListEntrySource(EntryFlowAuthSource source) {
  assignObserved(this, m_projectListEntrySource, source, &AppState::projectListEntrySourceChanged);
}

void AppState::activateEditor(ActiveEditor* editor) {
  assertMainThread();
  if (m_activeEditor == editor) return;
  m_activeEditor = editor;
  disconnect(m_activeEditorExports);
  if (editor) {
    m_activeEditorExports =
        connect(editor, &ActiveEditor::exportingChanged, this, &AppState::runningExportsChanged);
  }
  Q_EMIT activeEditorStateChanged();
  Q_EMIT runningExportsChanged();
}

void AppState::deactivateEditor(ActiveEditor* editor) {
  assertMainThread();
  if (m_activeEditor != editor) return;
  m_activeEditor = nullptr;
  disconnect(m_activeEditorExports);
  Q_EMIT activeEditorStateChanged();
  Q_EMIT runningExportsChanged();
}

std::optional<QUrl> AppState::runOpenPanel(const ProjectOpenPanelRequest& request) {
  if (m_openPanelRunner) return m_openPanelRunner(request);
  return runProjectOpenPanel(request);
}

void AppState::setProjectFileOpener(QObject* owner, ProjectFileOpener opener) {
  assertMainThread();
  m_projectFileOpenerOwner = owner;
  m_projectFileOpener = owner ? std::move(opener) : ProjectFileOpener{};
}

bool AppState::hasProjectFileOpener() const {
  return m_projectFileOpenerOwner && m_projectFileOpener.open && m_route == AppRoute::projectList();
}

void AppState::presentOpenProjectPanel() {
  assertMainThread();
  const bool listOpens = hasProjectFileOpener();
  const bool admitsFCPXML = listOpens && m_projectFileOpener.admitsFCPXML && m_projectFileOpener.admitsFCPXML();
  const std::optional<QUrl> chosen = runOpenPanel(projectOpenPanelRequest(admitsFCPXML));
  if (!chosen) return;
  QMetaObject::invokeMethod(
      this,
      [this, url = *chosen] {
        // The route may have changed while the panel was up.
        if (hasProjectFileOpener()) {
          m_projectFileOpener.open(url);
        } else {
          openProjectFile(url);
        }
      },
      Qt::QueuedConnection);
}

namespace {

// The stub the editor opens a project with, as the listing of its bundle (or the project's own) gives it.
ProjectStub openedStub(const ProjectListingMetadata& listing, const QUrl& url, const QString& locationKey) {
  ProjectStub stub;
  stub.id = listing.id;
  stub.libraryID.projectID = listing.id;
  stub.libraryID.locationKey = locationKey;
  stub.name = listing.name;
  stub.shortID = listing.shortID;
  stub.createdAt = listing.createdAt;
  stub.modifiedAt = listing.modifiedAt;
  stub.tone = listing.tone;
  stub.resolution = listing.resolution;
  stub.lastOpened = QLocale().toString(listing.modifiedAt.toLocalTime(), QStringLiteral("MMM dd")).toUpper();
  stub.url = url;
  return stub;
}

}  // namespace

void AppState::openProjectFile(const QUrl& url) {
  assertMainThread();
  QPointer<AppState> weakSelf(this);
  ProjectsLibraryAccess* library = projectsLibrary();
  const QString bundlePath = url.toLocalFile();
  // The editor shown before the document was read, and the routes it was shown from.
  struct Opening {
    bool ended = false;
    std::optional<ProjectStub> shown;
    // The route and the previous route then.
    std::optional<std::pair<AppRoute, AppRoute>> left;
  };
  auto opening = std::make_shared<Opening>();
  ++m_projectFileOpens[bundlePath].count;
  library->loadProject(
      url, [weakSelf, library, url, bundlePath, opening](std::optional<Project> project, const QString& failure) {
        if (!weakSelf) return;
        AppState& self = *weakSelf;
        opening->ended = true;
        const bool stillShown = opening->shown && self.m_route == AppRoute::editor(*opening->shown);
        // An unreadable bundle leaves everything as it was, and the person learns which one and why.
        if (!project) {
          logNonFatal(logPersistence(),
                      QStringLiteral("Could not open the project %1").arg(QFileInfo(url.toLocalFile()).fileName()),
                      failure);
          if (stillShown && opening->left) {
            assignObserved(&self, self.m_previousRoute, opening->left->second, &AppState::previousRouteChanged);
            assignObserved(&self, self.m_route, opening->left->first, &AppState::routeChanged);
          }
          self.endProjectFileOpen(bundlePath);
          if (self.m_projectOpenFailureReporter) {
            self.m_projectOpenFailureReporter(projectOpenFailureMessage(url, failure));
          }
          return;
        }
        const ProjectStub stub = openedStub(ProjectDocumentIO::listingFor(*project), url, library->locationKey(url));
        if (!opening->shown) {
          self.openProject(stub);
        } else if (stillShown && opening->shown->id != stub.id) {
          // The listing named another project than the document holds: the document's opens.
          self.openProject(stub);
        } else {
          // The editor shown from the listing stays, as one opened from the project list's listing does.
          library->recordRecentProject(url);
        }
        self.endProjectFileOpen(bundlePath);
      });
  library->readListing(url, [weakSelf, url, library, opening](std::optional<ProjectListingMetadata> listing) {
    if (!weakSelf || opening->ended || !listing || listing->id.isNull()) return;
    AppState& self = *weakSelf;
    // An editor already on screen stays until the document has been read: a bundle that cannot be read changes
    // nothing.
    if (self.m_route.kind() == AppRoute::Case::editor) return;
    opening->shown = openedStub(*listing, url, library->locationKey(url));
    opening->left.emplace(self.m_route, self.m_previousRoute);
    VornObservability::record(
        observability::ProjectSelected{opening->shown->id.toString(QUuid::WithoutBraces).toUpper()});
    self.navigate(AppRoute::editor(*opening->shown));
  });
}

void AppState::afterProjectFileOpen(const QString& bundlePath, std::function<void()> then) const {
  assertMainThread();
  const auto opens = m_projectFileOpens.find(bundlePath);
  if (opens == m_projectFileOpens.end()) {
    then();
    return;
  }
  opens->waiting.push_back(std::move(then));
}

void AppState::endProjectFileOpen(const QString& bundlePath) {
  const auto opens = m_projectFileOpens.find(bundlePath);
  if (opens == m_projectFileOpens.end() || --opens->count > 0) return;
  std::vector<std::function<void()>> waiting = std::move(opens->waiting);
  m_projectFileOpens.erase(opens);
  // In a later turn: an editor the open took off the screen has gone by then.
  QMetaObject::invokeMethod(
      this,
      [waiting = std::move(waiting)] {
        for (const std::function<void()>& then : waiting) then();
      },
      Qt::QueuedConnection);
}

QString AppState::projectOpenFailureMessage(const QUrl& url, const QString& failure) {
  // The reason comes from the reader: a path into the document and what it found there. A name of any length
  // in a document is never quoted whole.
  constexpr qsizetype kMostReasonCharacters = 400;
  QString reason = failure.trimmed();
  if (reason.isEmpty()) reason = QStringLiteral("the project could not be read");
  if (reason.size() > kMostReasonCharacters) reason = reason.left(kMostReasonCharacters - 1) + QChar(0x2026);
  if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QChar(0x2026))) reason += QLatin1Char('.');
  const QString name = QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).fileName();
  return QStringLiteral("\u201c%1\u201d could not be opened: %2").arg(name, reason);
}

LibraryService& AppState::mediaLibrary() const { return m_mediaLibrary ? *m_mediaLibrary : LibraryService::shared(); }

CacheBudgetCoordinator& AppState::cacheBudget() const {
  return m_cacheBudget ? *m_cacheBudget : CacheBudgetCoordinator::shared();
}

ImageThumbnailCache& AppState::imageThumbnails() const { return ImageThumbnailCache::orShared(m_imageThumbnails); }

ProfileImageLoader& AppState::profileImages() const {
  return m_profileImages ? *m_profileImages : ProfileImageLoader::shared();
}

HardwareProfile& AppState::hardwareProfile() const { return HardwareProfile::orShared(m_hardwareProfile); }

ProjectsLibraryAccess* AppState::projectsLibrary() const {
  if (m_projectsLibrary) return m_projectsLibrary;
  if (!m_projectStorageAccess) m_projectStorageAccess = makeProjectsLibraryAccess(projectStorage());
  return m_projectStorageAccess.get();
}

AuthSessionCoordinator& AppState::authSession() const { return AuthSessionCoordinator::orShared(m_authSession); }

ProjectsLibrary& AppState::projectStorage() const {
  return m_projectStorage ? *m_projectStorage : ProjectsLibrary::shared();
}

void AppState::openProject(const ProjectStub& stub) {
  assertMainThread();
  const auto open = [self = QPointer<AppState>(this), stub] {
    if (!self) return;
    if (stub.url) self->projectsLibrary()->recordRecentProject(*stub.url);
    VornObservability::record(observability::ProjectSelected{stub.id.toString(QUuid::WithoutBraces).toUpper()});
    self->navigate(AppRoute::editor(stub));
  };
  // The project already open stays as it is; another one closes first.
  if (m_route.kind() == AppRoute::Case::editor && m_route != AppRoute::editor(stub)) {
    leaveEditor(open);
    return;
  }
  open();
}

void AppState::showLibrary() {
  assertMainThread();
  leaveEditor([self = QPointer<AppState>(this)] {
    if (self) self->navigate(AppRoute::library());
  });
}

bool AppState::hasProjectListToShow() const {
  return m_currentUser.has_value() || m_launchConfiguration.isVerification();
}

void AppState::leaveEditor(std::function<void()> go, const QString& why) {
  assertMainThread();
  const auto leave = [self = QPointer<AppState>(this), from = m_route, go = std::move(go)] {
    // Somewhere else by the time the editor may go (signed out, another project opened): that route stays.
    if (!self || self->m_route != from) return;
    if (go) go();
  };
  if (m_projectCloser && m_route.kind() == AppRoute::Case::editor && m_activeEditor) {
    m_projectCloser(leave, why);
    return;
  }
  leave();
}

QCoro::Task<bool> AppState::editorLeft(EditorLeave leave) {
  assertMainThread();
  const QPointer<AppState> self(this);
  // A local export needs no account: a session that ends while one runs keeps its project open, signed out, as a
  // project kept for its failed save is kept, and the export runs to its end.
  if (leave.endsTheSession && m_route.kind() == AppRoute::Case::editor && m_activeEditor &&
      m_activeEditor->isExporting()) {
    qCInfo(logAuth).noquote() << QStringLiteral("The session ended while an export runs; the project stays open");
    if (m_keptProjectNotifier) {
      m_keptProjectNotifier(QStringLiteral("Your session ended, so you're signed out. The export of \u201c%1\u201d "
                                           "goes on, and the project stays open until you close it.")
                                .arg(m_activeEditor->projectName()));
      // Once the export has ended it no longer goes on: the notice says only what still holds.
      disconnect(m_keptForExport);
      m_keptForExport = connect(m_activeEditor, &ActiveEditor::exportingChanged, this,
                                [this, editor = QPointer<ActiveEditor>(m_activeEditor)] {
                                  if (!editor || editor->isExporting()) return;
                                  disconnect(m_keptForExport);
                                  if (editor != m_activeEditor || m_currentUser || !m_keptProjectNotifier) return;
                                  m_keptProjectNotifier(
                                      QStringLiteral("Your session ended, so you're signed out. The project stays "
                                                     "open until you close it."));
                                });
    }
    co_return false;
  }
  // A leave asked for while another one's question is up joins that question: the person's answer is told once, by
  // the one that asked. A session that ended under the question is what they hear of then, whatever asked.
  const bool joins = m_leavesDeciding > 0;
  if (joins && leave.endsTheSession) m_sessionEndedUnderTheQuestion = leave.setAside;
  ++m_leavesDeciding;
  QCoro::Task<bool> leaving = editorLeftAsked(leave.why);
  const bool left = co_await leaving;
  if (!self) co_return false;
  --m_leavesDeciding;
  if (joins) co_return left;
  QString told = std::exchange(m_sessionEndedUnderTheQuestion, QString());
  if (told.isEmpty()) told = leave.setAside;
  // Kept open by the person: what asked for the close did not happen, and they hear so.
  if (!left && !told.isEmpty() && m_route.kind() == AppRoute::Case::editor && m_activeEditor && m_keptProjectNotifier)
    m_keptProjectNotifier(told);
  co_return left;
}

QCoro::Task<bool> AppState::editorLeftAsked(QString why) {
  assertMainThread();
  // Outside the editor leaveEditor goes at once, and the latch is open before it is awaited.
  const AwaitLatch latch;
  auto left = std::make_shared<bool>(false);
  // The closer drops its callback when the person keeps the project (or goes itself): the wait ends then too.
  struct OpensWhenDropped {
    AwaitLatch latch;
    ~OpensWhenDropped() { latch.open(Resumption::queued); }
  };
  auto dropped = std::make_shared<OpensWhenDropped>();
  dropped->latch = latch;
  leaveEditor(
      [left, latch, dropped] {
        *left = true;
        latch.open();
      },
      why);
  dropped.reset();
  co_await latch;
  co_return *left;
}

QCoro::Task<bool> AppState::navigateOffTheEditor(AppRoute route, std::function<void()> tell, EditorLeave leave) {
  assertMainThread();
  const QPointer<AppState> self(this);
  QCoro::Task<bool> leaving = editorLeft(std::move(leave));
  const bool left = co_await leaving;
  if (!self || !left) co_return false;
  if (tell) tell();
  navigate(route);
  co_return true;
}

void AppState::signInFromEditor() {
  assertMainThread();
  leaveEditor([self = QPointer<AppState>(this)] {
    if (self) self->navigate(AppRoute::signIn());
  });
}

void AppState::closeProject(std::function<void()> afterClosing) {
  assertMainThread();
  leaveEditor([self = QPointer<AppState>(this), afterClosing = std::move(afterClosing)] {
    if (!self) return;
    // The project list holds nothing for a signed-out person (a session that expired in the editor): the entry flow
    // shows them the sign-in instead of an empty canvas.
    if (!self->hasProjectListToShow()) {
      self->navigate(AppRoute::signIn());
    } else {
      self->setProjectListEntrySource(EntryFlowAuthSource::editorReturn);
      self->navigate(AppRoute::projectList());
    }
    if (self && afterClosing) afterClosing();
  });
}

void AppState::closeLibrary() {
  assertMainThread();
  if (!hasProjectListToShow()) {
    navigate(AppRoute::signIn());
    return;
  }
  setProjectListEntrySource(EntryFlowAuthSource::storedSession);
  navigate(AppRoute::projectList());
}

}  // namespace vorn
