#pragma once

#include "app/ActiveEditor.h"
#include "app/AppDeepLink.h"
#include "app/AppLaunchConfiguration.h"
#include "app/AppRoute.h"
#include "app/BillingNotice.h"
#include "app/OutlivingExports.h"
#include "app/PlansDialog.h"
#include "app/ProjectsLibraryAccess.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "backend/auth/AuthNotice.h"
#include "backend/push/PushNotificationPayload.h"
#include "backend/records/AccountRecords.h"
#include "billing/BillingRecords.h"
#include "cloud/CloudDetachNotice.h"
#include "cloud/MoveToCloudOutcome.h"
#include "editor/PaidPlanSource.h"
#include "platform/CancellationToken.h"
#include "platform/SharedFlight.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ProjectOpenPanel.h"

#include "render/frame/DiskFrameCache.h"
#include "storage/ProjectStub.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class AgentAccessCoordinator;
class AudioDeviceStore;
class AuthService;
class AuthSessionCoordinator;
class BillingService;
class CacheBudgetCoordinator;
class CloudProjectsService;
class CreditBalanceService;
class EntitlementsEventStream;
class FreePlanChoiceStoring;
class HardwareProfile;
class ImageThumbnailCache;
class LibraryService;
class ModelCatalogService;
class ProfileImageLoader;
class ProjectSyncEngineRegistry;
class ProjectsLibrary;
class PushNotificationService;
struct AuthResult;

// What asks for the open project to close when the person did not: `why` goes into the question asked when its last
// save failed, and `setAside` is what they are told when they keep it open (what did not happen). A session that has
// ended (`endsTheSession`) keeps open a project whose local export runs, signed out, rather than drop the export, and
// says so. The root state's roads off the editor take one.
struct EditorLeave {
  QString why;
  QString setAside;
  bool endsTheSession = false;
};

// The root state of the application: one object on the main thread for the whole process. It holds
// the route the main window shows, the signed-in account, the request flags the menu sets for the
// screens, and the open project's editor (`activeEditorState`), through which menu commands, the
// quit flow and agent tools reach the open project. Setters compare first: an unchanged value is
// stored without a change signal, except for the fields noted below.
//
// It also runs the account's flows over the services it owns: the session (restore at launch, sign-in outcomes,
// entitlement refreshes, the account event stream, expiry and sign-out; AppStateSession.cpp), the sign-in screen's
// account operations (AppStateAccount.cpp) and the plans dialog, checkouts and plan changes (AppStatePlans.cpp).
// Each flow is a task on the main thread; the operations named for the screens start it and return at once.
class AppState : public PaidPlanSource {
  Q_OBJECT
 public:
  // --- The cloud dialogs' requests: one slot each; a new request replaces the one before, the shell clears it
  // when its dialog closes and runs its closure then (a move's with the dialog's outcome, the others' only when
  // the user confirmed). ---
  using MoveToCloudOutcome = vorn::MoveToCloudOutcome;
  struct MoveToCloudRequest {
    ProjectStub stub;
    std::function<void(MoveToCloudOutcome)> onFinished;
  };
  struct DeleteFromCloudRequest {
    // A project's cloud copy, or storage reserved for a move that never finished.
    using Subject = DeleteFromCloudConfirmationOptions::Subject;
    QString projectName;
    Subject subject = Subject::cloudCopy;
    bool hasLocalCopy = false;
    std::optional<std::int64_t> bytesUsed;
    std::function<void()> onConfirmed;
  };
  struct ReplaceCloudCopyRequest {
    ProjectStub stub;
    std::function<void()> onConfirmed;
  };
  // What the cloud actions ask of the cloud projects service.
  struct CloudProjectOperations {
    // Lists the account's cloud projects again; never fails.
    std::function<QCoro::Task<void>()> refresh;
    // Deletes the project's cloud copy and unlinks the local bundle found for it; throws when the deletion did
    // not complete.
    std::function<QCoro::Task<void>(QUuid projectID)> removeFromCloud;
  };

  // What the launch hands over; the state owns all but the process-wide objects. A missing billing service is one
  // without a back end (it offers no plans), a missing credit balance or cloud service its unavailable stand-in; without an auth service there is no session to
  // restore or sign into, and without a stream, push service or sync registry those steps are skipped.
  struct Services {
    Services();
    Services(Services&&) noexcept;
    Services& operator=(Services&&) noexcept;
    ~Services();

    std::unique_ptr<AuthService> auth;
    std::unique_ptr<BillingService> billing;
    std::unique_ptr<CreditBalanceService> creditBalance;
    std::unique_ptr<ModelCatalogService> modelCatalog;
    std::unique_ptr<CloudProjectsService> cloudProjects;
    std::unique_ptr<FreePlanChoiceStoring> freePlanChoiceStore;
    std::shared_ptr<EntitlementsChangeMonitor> entitlementsMonitor;
    std::unique_ptr<EntitlementsEventStream> entitlementsStream;
    PushNotificationService* push = nullptr;
    ProjectSyncEngineRegistry* syncRegistry = nullptr;
    // The machine the screens and editors scale their effects and budgets by; the process's profile when absent.
    HardwareProfile* hardwareProfile = nullptr;
    // The budget the editors' caches join; the process's coordinator when absent.
    CacheBudgetCoordinator* cacheBudget = nullptr;
    // The decoded image thumbnails the project list and its form show; the process's cache when absent.
    ImageThumbnailCache* imageThumbnails = nullptr;
    // The loader of the account pictures the avatars show; the process's loader when absent.
    ProfileImageLoader* profileImages = nullptr;
    // The user's media Library, which every editor, the Library screen and the agent's tools share; the process's
    // Library when absent.
    LibraryService* mediaLibrary = nullptr;
    // Project storage: the bundles, the recently opened list and the cached rows; the process's projects library
    // when absent.
    ProjectsLibrary* projectStorage = nullptr;
    // The signed-in session the back-end calls are made with; the process's session when absent.
    AuthSessionCoordinator* authSession = nullptr;
    // Opens an address in the user's browser; the system browser when absent.
    std::function<void(const QUrl&)> openURL;
    // Brings the main window to the user for an accepted link; the main window presenter when absent.
    std::function<void()> bringMainWindowForward;
    // Each operation left empty goes to `cloudProjects`.
    CloudProjectOperations cloudOperations;
  };

  AppState(const AppLaunchConfiguration& launchConfiguration, std::int64_t previewDiskCacheCapBytes,
           QObject* parent = nullptr);
  AppState(const AppLaunchConfiguration& launchConfiguration, std::int64_t previewDiskCacheCapBytes,
           Services services, QObject* parent = nullptr);
  ~AppState() override;

  const AppLaunchConfiguration& launchConfiguration() const { return m_launchConfiguration; }

  // How long the launch shows "Restoring your session…" while the keyring has not answered: after that the sign-in
  // form is shown, and a stored session the keyring hands over later is still restored unless the person has signed
  // in (or started to) meanwhile.
  static constexpr std::chrono::milliseconds kStoredSessionWait{3'000};
  // Starts the bound of that wait: calls `expire` on the main thread once it is up, unless `context` went first.
  using StoredSessionWaitBound = std::function<void(QObject* context, std::function<void()> expire)>;
  // The clock of that bound for the process (a timer of kStoredSessionWait when none is given; tests give their own).
  static void setStoredSessionWaitBound(StoredSessionWaitBound bound);

  // The byte cap the preview disk cache is made with (0 for verification runs and test hosts).
  std::int64_t previewDiskCacheCapBytes() const { return m_previewDiskCacheCapBytes; }
  // The process's one disk cache of rendered preview frames, made with the application state (in the
  // user's cache folder, with that cap; a cap of 0 stores nothing). Every open editor's frame engine
  // reads and fills it.
  const std::shared_ptr<DiskFrameCache>& previewDiskCache() const { return m_previewDiskCache; }

  // Navigation. `navigate` assigns `previousRoute` the route being left, then `route` the new one.
  const AppRoute& route() const { return m_route; }
  const AppRoute& previousRoute() const { return m_previousRoute; }
  void navigate(const AppRoute& route);
  // The open project a sign-in screen was reached from, so the person can go back to it; none elsewhere.
  std::optional<AppRoute> signInReturnRoute() const;
  // Back to that project; nothing without one.
  void returnFromSignIn();

  bool isAuthenticating() const { return m_isAuthenticating; }
  void setAuthenticating(bool value);
  bool hasCompletedInitialSessionValidation() const { return m_hasCompletedInitialSessionValidation; }
  void setHasCompletedInitialSessionValidation(bool value);
  bool hasStartedInitialSessionValidation() const { return m_hasStartedInitialSessionValidation; }
  void setHasStartedInitialSessionValidation(bool value);

  // Notifies on every assignment, also of an equal account, tells the crash reporter and copies the account's
  // storage figure into the cloud service.
  const std::optional<UserDTO>& currentUser() const { return m_currentUser; }
  void setCurrentUser(const std::optional<UserDTO>& user);

  // --- The sign-in screen's state --------------------------------------------------------------------------------
  const std::optional<QString>& authError() const { return m_authError; }
  void setAuthError(const std::optional<QString>& text);
  const std::optional<AuthNotice>& authNotice() const { return m_authNotice; }
  void setAuthNotice(const std::optional<AuthNotice>& notice);
  // The second-factor challenge waiting for its code.
  const std::optional<QString>& pendingMFAToken() const { return m_pendingMFAToken; }
  void setPendingMFAToken(const std::optional<QString>& token);
  // The token of a password-reset link waiting for the new password.
  const std::optional<QString>& pendingPasswordResetToken() const { return m_pendingPasswordResetToken; }
  void setPendingPasswordResetToken(const std::optional<QString>& token);
  // The address waiting for verification; where a resend goes.
  const std::optional<QString>& pendingVerificationEmail() const { return m_pendingVerificationEmail; }
  void setPendingVerificationEmail(const std::optional<QString>& email);
  bool isResendingVerificationEmail() const { return m_isResendingVerificationEmail; }
  void setResendingVerificationEmail(bool value);

  // --- Plans ---------------------------------------------------------------------------------------------------
  bool hasContinuedWithFreePlan() const { return m_hasContinuedWithFreePlan; }
  void setHasContinuedWithFreePlan(bool value);
  const std::optional<BillingNotice>& billingNotice() const { return m_billingNotice; }
  void setBillingNotice(const std::optional<BillingNotice>& notice);
  // Set while the plans dialog is shown.
  const std::optional<PlansDialogContext>& plansDialogContext() const { return m_plansDialogContext; }
  void setPlansDialogContext(const std::optional<PlansDialogContext>& context);
  PlansDialogSection plansDialogSection() const { return m_plansDialogSection; }
  void setPlansDialogSection(PlansDialogSection section);
  // Kept only while the section is the credit packs.
  const std::optional<CreditPackPurchaseContext>& creditPackPurchaseContext() const {
    return m_creditPackPurchaseContext;
  }
  void setCreditPackPurchaseContext(const std::optional<CreditPackPurchaseContext>& context);
  bool isPlanCancellationConfirmationPresented() const { return m_isPlanCancellationConfirmationPresented; }
  void setPlanCancellationConfirmationPresented(bool value);
  bool isPlanResumeConfirmationPresented() const { return m_isPlanResumeConfirmationPresented; }
  void setPlanResumeConfirmationPresented(bool value);
  // A plan change waiting for the user's confirmation.
  const std::optional<QString>& pendingPlanChangeTierKey() const { return m_pendingPlanChangeTierKey; }
  void setPendingPlanChangeTierKey(const std::optional<QString>& key);
  // The context of the dialog load that runs; at most one runs.
  const std::optional<PlansDialogContext>& loadingPlansDialogContext() const { return m_loadingPlansDialogContext; }
  bool isLoadingPlansDialog() const override { return m_loadingPlansDialogContext.has_value(); }
  void setLoadingPlansDialogContext(const std::optional<PlansDialogContext>& context);
  // The context whose last load found no plans; the dialog offers a retry.
  const std::optional<PlansDialogContext>& failedPlansDialogContext() const { return m_failedPlansDialogContext; }
  void setFailedPlansDialogContext(const std::optional<PlansDialogContext>& context);
  // The identifier of the running load; a load that finds another one here stops.
  const std::optional<QUuid>& plansDialogRequestID() const { return m_plansDialogRequestID; }
  void setPlansDialogRequestID(const std::optional<QUuid>& id);

  // --- Links ---------------------------------------------------------------------------------------------------
  // A billing link that arrived while nobody was signed in; the next sign-in carries it out.
  const std::optional<BillingDeepLinkDestination>& deferredBillingDeepLinkDestination() const {
    return m_deferredBillingDeepLinkDestination;
  }
  void setDeferredBillingDeepLinkDestination(const std::optional<BillingDeepLinkDestination>& destination);
  // A link is being handled: the next restored session keeps the route it leads to.
  bool shouldSuppressNextStoredSessionRouteForDeepLink() const {
    return m_shouldSuppressNextStoredSessionRouteForDeepLink;
  }
  void setShouldSuppressNextStoredSessionRouteForDeepLink(bool value);
  // The link received and not yet carried out; the root view carries it out each time it changes to a link.
  const std::optional<AppDeepLink>& pendingDeepLink() const { return m_pendingDeepLink; }
  void setPendingDeepLink(const std::optional<AppDeepLink>& link);

  // --- Deep links (AppStateDeepLinks.cpp) ------------------------------------------------------------------------
  // Makes `url` the pending link and brings the main window forward; false (nothing changes) when it is no link.
  bool receiveDeepLink(const QUrl& url);
  // Carries out the pending link, if any, clearing it first. Never fails.
  QCoro::Task<void> handlePendingDeepLink();

  // --- Services ------------------------------------------------------------------------------------------------
  AuthService* auth() const { return m_auth.get(); }
  BillingService& billing() const { return *m_billing; }
  CreditBalanceService& creditBalance() const { return *m_creditBalance; }
  CloudProjectsService& cloudProjects() const { return *m_cloudProjects; }
  FreePlanChoiceStoring* freePlanChoiceStore() const { return m_freePlanChoiceStore.get(); }
  const std::shared_ptr<EntitlementsChangeMonitor>& entitlementsMonitor() const { return m_entitlementsMonitor; }
  EntitlementsEventStream* entitlementsStream() const { return m_entitlementsStream.get(); }
  HardwareProfile& hardwareProfile() const;
  CacheBudgetCoordinator& cacheBudget() const;
  ImageThumbnailCache& imageThumbnails() const;
  ProfileImageLoader& profileImages() const;
  // Where the open projects' sync engines and leases are registered; none without a sync registry.
  ProjectSyncEngineRegistry* syncRegistry() const { return m_syncRegistry; }
  LibraryService& mediaLibrary() const;
  ProjectsLibrary& projectStorage() const;
  AuthSessionCoordinator& authSession() const;
  // The exports that run on without their editors showing them (put away, or the editor closed); every editor the
  // application makes hands its own to it.
  OutlivingExports& outlivingExports() const { return *m_outlivingExports; }
  // Every export under way: the open project's, then those its editors let go of (another account's marked so).
  QList<OutlivingExports::Running> runningExports() const;
  // Whether an entitlements refresh runs.
  bool hasEntitlementsRefreshTask() const { return m_entitlementsRefreshTask != nullptr; }

  // --- The plan, computed on every read --------------------------------------------------------------------------
  // The subscription's tier, else the account's tier, else the last account snapshot's.
  std::optional<QString> currentPlanKey() const;
  // The loaded tier of that key, else the tier marked current.
  std::optional<BillingTier> currentBillingTier() const;
  // The current tier costs something. False while no tiers are loaded.
  bool hasPaidPlan() const override;
  // A confirmation is up or a plan change waits: the dialog cannot be closed.
  bool isPlanActionPending() const;

  // --- Session (AppStateSession.cpp) -----------------------------------------------------------------------------
  // Restores the stored session once per process; a verification run never does.
  void startInitialSessionValidationIfNeeded();
  QCoro::Task<void> handleAuthResult(AuthResult result, bool isStoredSession);
  QCoro::Task<void> completeAuthentication(UserDTO user, bool isStoredSession);
  // The text to show for a failed sign-in; none after a restore, which fails silently.
  std::optional<QString> authErrorMessage(const QString& message, bool isStoredSession) const;
  QCoro::Task<void> refreshCurrentUser();
  // Safe from any thread: starts a refresh on the main thread.
  void scheduleEntitlementsRefresh(EntitlementsRefreshReason reason);
  // Single flight: a request while one runs waits for it.
  QCoro::Task<void> refreshEntitlements(EntitlementsRefreshReason reason);
  void startEntitlementsStream();
  // The person signs out: an open project whose changes could not be saved asks first, as Close Project does ("Don't
  // Close" keeps the person signed in); then the closing work the launch installed runs (the open cloud project's
  // save, its push and its lease), then the session ends. Without closing work the session ends at once; a second
  // request while the question is up or the closing work runs changes nothing.
  void signOut();
  // Whether a sign-out waits for its closing work.
  bool isSigningOut() const { return m_isSigningOut; }
  // What a sign-out does before the session ends; `done` tells it whether to go on (false keeps the person signed
  // in).
  using SessionCloser = std::function<void(std::function<void(bool proceed)> done)>;
  void setSessionCloser(SessionCloser closer) { m_sessionCloser = std::move(closer); }
  // What a close of the open project goes through: it runs `close` when the editor may go (after its save, or once
  // the person has chosen to lose what could not be saved), and never when the person keeps it open. None closes at
  // once.
  // `why`: what asks for the project to close, when the person did not (the question says it); empty otherwise.
  using ProjectCloser = std::function<void(std::function<void()> close, const QString& why)>;
  void setProjectCloser(ProjectCloser closer) { m_projectCloser = std::move(closer); }
  // Tells the person, with `message`, what was set aside when they kept open a project something else asked to
  // close (a session's end, a link, a sign-in's answer), or that a local export it runs goes on signed out.
  void setKeptProjectNotifier(std::function<void(const QString& message)> notifier) {
    m_keptProjectNotifier = std::move(notifier);
  }
  // Told, as a session ends by any road (a sign-out, its expiry, a refused renewal) and before its sync engines stop,
  // the bundles whose changes its cloud projects still lack (a move under way is not one of them) and the account
  // they belong to; never told with none.
  using UnpushedAtSessionEnd = std::function<void(const UserDTO& user, const QStringList& bundlePaths)>;
  void setUnpushedAtSessionEnd(UnpushedAtSessionEnd handler) { m_unpushedAtSessionEnd = std::move(handler); }
  // The back end no longer accepts the session: signs out at once (nothing more can be pushed with it) and tells the
  // person why on the sign-in screen.
  void expireSession();

  // --- Account (AppStateAccount.cpp) -----------------------------------------------------------------------------
  // Each does nothing while another sign-in flow runs (`isAuthenticating`) or without what it needs.
  void signIn(const QString& email, const QString& password);
  void register_(const QString& email, const QString& password, const QString& displayName);
  void signInWithGoogle();
  // The code of the pending second-factor challenge (the screen trims it).
  void verifyMFA(const QString& code);
  void resendVerificationEmail();
  // From the sign-in screen or the account popover of the project list and the editor; asked from outside the
  // sign-in screen, its outcome is told through the reporter below as well, since no banner of that screen is there.
  void requestPasswordReset(const QString& email);
  // Tells the person, in the sign-in screen's words, whether the reset email they asked for away from that screen
  // went (`failed` false) or why it did not; nothing is told while none is set.
  void setPasswordResetReporter(std::function<void(const QString& message, bool failed)> reporter) {
    m_passwordResetReporter = std::move(reporter);
  }
  // The new password for the pending reset link.
  void resetPassword(const QString& newPassword);
  void clearAuthError();
  // The person typed into the sign-in form: a stored session the keyring hands over late is no longer applied.
  void noteSignInFormEdited();

  // --- Plans (AppStatePlans.cpp) -------------------------------------------------------------------------------
  QCoro::Task<void> openPlansDialog() override;
  QCoro::Task<void> openPlansDialog(PlansDialogSection section,
                                    std::optional<CreditPackPurchaseContext> purchaseContext);
  QCoro::Task<void> presentPlansDialog(PlansDialogContext context, PlansDialogSection section,
                                       std::optional<CreditPackPurchaseContext> purchaseContext);
  QCoro::Task<void> offerPlansAfterSignIn();
  QCoro::Task<void> retryPlansDialog();
  void selectPlansDialogSection(PlansDialogSection section);
  void requestPlanChange(const QString& tierKey);
  void cancelPlanChangeRequest();
  void requestPlanCancellation();
  void requestPlanResume();
  void dismissPlansDialog();
  void continueWithFreePlan();
  bool restoreFreePlanChoice(const QString& userID);
  QCoro::Task<void> startSubscriptionCheckout(QString tierKey);
  QCoro::Task<void> purchaseCreditPack(QString packKey);
  QCoro::Task<void> openBillingPortal(BillingDeepLinkDestination returnDestination);
  QCoro::Task<void> changeSubscription(QString tierKey);
  QCoro::Task<void> cancelSubscription();
  QCoro::Task<void> resumeSubscription();
  QCoro::Task<void> reconcileBillingReturn();
  // Each time the window becomes active: settles a return from the browser, then refreshes the account.
  QCoro::Task<void> refreshAfterActivation();
  QCoro::Task<void> handleBillingDeepLinkDestination(std::optional<BillingDeepLinkDestination> destination);
  QCoro::Task<void> routeAfterSignIn(QString accountID, EntryFlowAuthSource entrySource,
                                     bool isRouteSuppressedForDeepLink);

  // --- Cloud project actions (AppStateCloudActions.cpp) -----------------------------------------------------------
  // Signed in only: shows the cloud storage panel and refreshes the list behind it.
  void openCloudStoragePanel();
  // Signed in only: asks for the move-to-cloud dialog for `stub` and refreshes the account's storage use.
  void requestMoveToCloud(const ProjectStub& stub, std::function<void(MoveToCloudOutcome)> onFinished);
  // Deletes a project's cloud copy. The open editor of that project is detached first; it is linked again only
  // when the deletion fails, which is logged. The list is refreshed afterwards either way.
  QCoro::Task<void> deleteFromCloud(QUuid projectID);

  bool isCloudStoragePanelPresented() const { return m_isCloudStoragePanelPresented; }
  void setCloudStoragePanelPresented(bool value);
  // Each notifies on every assignment.
  const std::optional<MoveToCloudRequest>& moveToCloudRequest() const { return m_moveToCloudRequest; }
  void setMoveToCloudRequest(std::optional<MoveToCloudRequest> request);
  const std::optional<DeleteFromCloudRequest>& deleteFromCloudRequest() const { return m_deleteFromCloudRequest; }
  void setDeleteFromCloudRequest(std::optional<DeleteFromCloudRequest> request);
  const std::optional<ReplaceCloudCopyRequest>& replaceCloudCopyRequest() const { return m_replaceCloudCopyRequest; }
  void setReplaceCloudCopyRequest(std::optional<ReplaceCloudCopyRequest> request);

  // A tapped push notification.
  void handlePushNotificationTap(const PushNotificationPayload& payload);

  bool feedbackRequested() const { return m_feedbackRequested; }
  void setFeedbackRequested(bool value);
  bool showNewProjectSheet() const { return m_showNewProjectSheet; }
  void setShowNewProjectSheet(bool value);
  EntryFlowAuthSource projectListEntrySource() const { return m_projectListEntrySource; }
  void setProjectListEntrySource(EntryFlowAuthSource source);

  // The open project's editor, owned by the editor view.
  ActiveEditor* activeEditorState() const { return m_activeEditor.data(); }
  // Makes `editor` the active one unless it already is.
  void activateEditor(ActiveEditor* editor);
  // Called by an editor view that goes away: clears the field only while it still holds `editor`.
  void deactivateEditor(ActiveEditor* editor);

  // The Agent Access switch and its endpoint; set once by the launch.
  AgentAccessCoordinator* agentAccess() const { return m_agentAccess.get(); }
  void setAgentAccess(std::unique_ptr<AgentAccessCoordinator> coordinator);

  // The process's one model catalog, set once by the launch; the editor, the generation panels and the agent tools
  // read it from here. It is refreshed each time someone signs in (a current user arrives, or another account
  // replaces the one signed in); a repeated assignment of the same account refreshes nothing.
  ModelCatalogService* modelCatalog() const { return m_modelCatalog.get(); }
  void setModelCatalog(std::unique_ptr<ModelCatalogService> catalog);

  // The machine's audio devices and the user's choice of them, made on first use with the standard settings
  // and kept for the life of the process.
  AudioDeviceStore& audioDevices();

  // What opening a bundle asks of project storage; `projectStorage` unless replaced (tests).
  void setProjectsLibrary(ProjectsLibraryAccess* library) { m_projectsLibrary = library; }
  // Replaces the modal open panel; tests answer it without a dialog. Returns the chosen file.
  void setOpenPanelRunner(ProjectOpenPanelRunner runner) { m_openPanelRunner = std::move(runner); }

  // Where a file picked on the project list goes: the list's own open flow, which shows its failures on the
  // list and imports FCPXML files while that switch is on. Used while `owner` lives and the project list is
  // the route; elsewhere a picked bundle opens through `openProjectFile`.
  struct ProjectFileOpener {
    std::function<bool()> admitsFCPXML;
    std::function<void(const QUrl&)> open;
  };
  void setProjectFileOpener(QObject* owner, ProjectFileOpener opener);

  // Runs the open panel and opens the picked file after the panel has closed.
  void presentOpenProjectPanel();
  // Opens the bundle in the editor; one that cannot be read is logged and reported through the reporter below,
  // and everything else stays as it was. With no editor on screen, the editor comes as soon as the bundle's listing
  // names its project, and makes itself ready while the document is read; should the document not open, the routes
  // are put back as they were before it came.
  void openProjectFile(const QUrl& url);
  // Calls `then` on the main thread, in a later turn of the event loop, once no `openProjectFile` of the bundle at
  // `bundlePath` is under way any more (at once when none is): an editor shown while its bundle is read waits so,
  // and then takes that read.
  void afterProjectFileOpen(const QString& bundlePath, std::function<void()> then) const;
  // Tells the person a message that names a bundle `openProjectFile` could not open and why (the application shows
  // it as a notice); nothing is shown while none is set.
  void setProjectOpenFailureReporter(std::function<void(const QString& message)> reporter) {
    m_projectOpenFailureReporter = std::move(reporter);
  }
  // Tells the person that a refresh of the account's cloud projects unlinked this computer's bundle of a project
  // deleted from the cloud elsewhere, or what their own removal of a project from the cloud did (the application
  // shows it as a notice); nothing is shown while none is set.
  void setCloudNoticeReporter(std::function<void(const QUuid& projectID, const CloudDetachNotice& notice)> reporter) {
    m_cloudNoticeReporter = std::move(reporter);
  }
  // The message for a bundle that could not be opened: its name and the reason.
  static QString projectOpenFailureMessage(const QUrl& url, const QString& failure);
  // Opens `stub` in the editor. From another open project, that one closes first as `closeProject` closes it (its
  // save, and the question when that save could not write everything); kept open, the other project does not open.
  void openProject(const ProjectStub& stub);
  // Shows the Library; from an open project, once it has closed as `openProject` closes one.
  void showLibrary();
  // The sign-in asked for from an open project, once the project may be left.
  void signInFromEditor();
  // Leave for the project list, or for the sign-in when no account is signed in (outside verification mode). With a
  // project closer, the editor goes once it says so, and `afterClosing` runs then; the closer may keep the editor
  // open, and then neither happens.
  void closeProject(std::function<void()> afterClosing = {});
  void closeLibrary();
  // Whether the project list has anything to show: an account is signed in, or the launch is a verification.
  bool hasProjectListToShow() const;

 Q_SIGNALS:
  void routeChanged();
  void previousRouteChanged();
  void isAuthenticatingChanged();
  void hasCompletedInitialSessionValidationChanged();
  void hasStartedInitialSessionValidationChanged();
  void currentUserChanged();
  void feedbackRequestedChanged();
  void showNewProjectSheetChanged();
  void projectListEntrySourceChanged();
  void activeEditorStateChanged();
  // An export started, moved on or ended, in the open project or after its editor closed (`runningExports`).
  void runningExportsChanged();
  void agentAccessChanged();
  void modelCatalogChanged();
  void authErrorChanged();
  void authNoticeChanged();
  void pendingMFATokenChanged();
  void pendingPasswordResetTokenChanged();
  void pendingVerificationEmailChanged();
  void isResendingVerificationEmailChanged();
  void hasContinuedWithFreePlanChanged();
  void billingNoticeChanged();
  void plansDialogContextChanged();
  void plansDialogSectionChanged();
  void creditPackPurchaseContextChanged();
  void isPlanCancellationConfirmationPresentedChanged();
  void isPlanResumeConfirmationPresentedChanged();
  void pendingPlanChangeTierKeyChanged();
  void loadingPlansDialogContextChanged();
  void failedPlansDialogContextChanged();
  void plansDialogRequestIDChanged();
  void deferredBillingDeepLinkDestinationChanged();
  void shouldSuppressNextStoredSessionRouteForDeepLinkChanged();
  void pendingDeepLinkChanged();
  void isCloudStoragePanelPresentedChanged();
  void moveToCloudRequestChanged();
  void deleteFromCloudRequestChanged();
  void replaceCloudCopyRequestChanged();
  // The inputs of the computed plan values changed (the account or the billing state).
  void planChanged();

 private:
  // The running entitlements refresh: joiners wait for its end; sign-out cancels it.
  struct EntitlementsRefresh {
    std::shared_ptr<SharedFlight> flight = std::make_shared<SharedFlight>();
    CancellationToken cancel;
  };

  QCoro::Task<void> restoreStoredSession();
  // The common start of a sign-in flow: refuses while one runs, else sets the flags. False when refused.
  bool beginSignInFlow(bool clearsNotice);
  QCoro::Task<void> applyInteractiveOutcome(QCoro::Task<AuthResult> source);
  QCoro::Task<void> runVerificationEmailResend(QString email);
  QCoro::Task<void> runPasswordResetRequest(QString email);
  QCoro::Task<void> runPasswordReset(QString token, QString newPassword);
  // The e-mail verification links: the exchange (when there is a token), then the signed-in completion.
  QCoro::Task<void> runEmailVerificationLink(std::optional<QString> token);
  // Re-reads the signed-in account into `currentUser`; throws the fetch's error, or notAuthenticated without one.
  QCoro::Task<void> reloadSignedInUser();
  void noteEmailVerificationResult();
  QCoro::Task<void> runBillingSuccessLink(std::optional<QString> sessionID);
  QCoro::Task<void> runBillingPortalReturnLink();
  QCoro::Task<void> runBillingCancelledLink();
  // The account, plans, packs and balance re-read after a settled payment or portal return, then the requested
  // destination (the billing page when none was requested).
  QCoro::Task<void> refreshAccountAfterSettledPayment();
  // Fills the cloud operations the launch left empty from `cloudProjects`.
  void installDefaultCloudOperations();
  // Copies the signed-in account, and what its cloud lists, into the projects library, which refuses edits and
  // deletions of another account's bundles by it.
  void tellLibraryTheSignedInAccount();
  // Starts a refresh of the cloud list without waiting for it.
  void startCloudProjectsRefresh();
  // Starts the catalog's refresh without waiting for it.
  void startModelCatalogRefresh();
  QCoro::Task<void> refreshAccountAfterEntitlementsChange(CancellationToken cancel);
  void stopEntitlementsStream();
  void cancelEntitlementsRefresh();
  // Drops the account's billing state (sign-out and session expiry).
  void forgetBillingAccount();
  // The end of the session, in one turn: the sync engines and leases, the tokens, the account's state, the route.
  // A session that expired under an open project leaves it for the sign-in as Close Project does (`throughTheGate`);
  // a sign-out's closing work has decided about the project already.
  void endSession(bool throughTheGate = false);
  // A sign-out's end: the moves under way end first, then the session.
  QCoro::Task<void> endSessionAfterMoves();
  // Opens a checkout or portal address in the browser; anything but https is refused.
  void openBrowserAddress(const QString& address);
  // A browser checkout: opens the address it gives; a failure is logged, reported and shown as the failed banner.
  QCoro::Task<void> runCheckout(QCoro::Task<std::optional<BillingCheckoutSessionResponse>> starting,
                                QString checkoutType, QString key, QString failureLog);
  // What a plan change alters: the account, the tiers and the balance, reloaded in that order.
  QCoro::Task<void> reloadAfterPlanChange();
  // Closes the dialog's state, without the fields of a running load.
  void closePlansDialogFields();

  std::optional<QUrl> runOpenPanel(const ProjectOpenPanelRequest& request);
  bool hasProjectFileOpener() const;
  ProjectsLibraryAccess* projectsLibrary() const;
  // An `openProjectFile` of the bundle at `bundlePath` ended: when it was the last one under way, whoever waits for
  // it is called.
  void endProjectFileOpen(const QString& bundlePath);
  // Runs `go` once the open project may be left: at once outside the editor or without a project closer, otherwise
  // when the closer lets the editor go and only while the route is still the one it was left from.
  void leaveEditor(std::function<void()> go, const QString& why = {});
  // `leaveEditor` awaited: true once the editor may go (or none was open), false when the person kept it open (then
  // told `leave.setAside`) or the session's end left it open for its export.
  QCoro::Task<bool> editorLeft(EditorLeave leave = {});
  // The leave itself, with its question.
  QCoro::Task<bool> editorLeftAsked(QString why);
  // Goes to `route` (the sign-in, the list) once `editorLeft`, after `tell` sets what that route is to say; nothing is
  // told there when the person kept the project open. Returns whether it went.
  QCoro::Task<bool> navigateOffTheEditor(AppRoute route, std::function<void()> tell = {}, EditorLeave leave = {});
  // The person signs out from a project whose last save failed: asked first, as every way out of it asks.
  QCoro::Task<void> signOutAfterAsking();
  // The sign-out's closing work, then the session's end.
  void closeTheSession();

  AppLaunchConfiguration m_launchConfiguration;
  std::int64_t m_previewDiskCacheCapBytes;
  std::shared_ptr<DiskFrameCache> m_previewDiskCache;
  AppRoute m_route;
  AppRoute m_previousRoute;
  bool m_isAuthenticating = false;
  bool m_isSigningOut = false;
  SessionCloser m_sessionCloser;
  ProjectCloser m_projectCloser;
  std::function<void(const QString&)> m_keptProjectNotifier;
  // The leaves of the editor waiting for their answer, and what a session that ended while they waited sets aside.
  int m_leavesDeciding = 0;
  QString m_sessionEndedUnderTheQuestion;
  UnpushedAtSessionEnd m_unpushedAtSessionEnd;
  bool m_hasCompletedInitialSessionValidation;
  bool m_hasStartedInitialSessionValidation = false;
  bool m_hasTypedInSignInForm = false;
  std::optional<UserDTO> m_currentUser;
  bool m_feedbackRequested = false;
  bool m_showNewProjectSheet = false;
  EntryFlowAuthSource m_projectListEntrySource = EntryFlowAuthSource::storedSession;
  QPointer<ActiveEditor> m_activeEditor;
  std::unique_ptr<AgentAccessCoordinator> m_agentAccess;
  std::unique_ptr<OutlivingExports> m_outlivingExports = std::make_unique<OutlivingExports>();
  // While the open project is kept for its export past the session's end: the export's end, which changes what the
  // kept notice says.
  QMetaObject::Connection m_keptForExport;
  // The open project's export, which `runningExports` reads.
  QMetaObject::Connection m_activeEditorExports;
  std::unique_ptr<ModelCatalogService> m_modelCatalog;
  std::unique_ptr<AuthService> m_auth;
  std::unique_ptr<BillingService> m_billing;
  std::unique_ptr<CreditBalanceService> m_creditBalance;
  std::unique_ptr<CloudProjectsService> m_cloudProjects;
  std::unique_ptr<FreePlanChoiceStoring> m_freePlanChoiceStore;
  std::shared_ptr<EntitlementsChangeMonitor> m_entitlementsMonitor;
  std::unique_ptr<EntitlementsEventStream> m_entitlementsStream;
  PushNotificationService* m_push = nullptr;
  ProjectSyncEngineRegistry* m_syncRegistry = nullptr;
  HardwareProfile* m_hardwareProfile = nullptr;
  CacheBudgetCoordinator* m_cacheBudget = nullptr;
  ImageThumbnailCache* m_imageThumbnails = nullptr;
  ProfileImageLoader* m_profileImages = nullptr;
  LibraryService* m_mediaLibrary = nullptr;
  ProjectsLibrary* m_projectStorage = nullptr;
  AuthSessionCoordinator* m_authSession = nullptr;
  mutable std::unique_ptr<ProjectsLibraryAccess> m_projectStorageAccess;
  // The opens of project files under way, by bundle path: how many, and who waits for their end.
  struct ProjectFileOpens {
    int count = 0;
    std::vector<std::function<void()>> waiting;
  };
  mutable QHash<QString, ProjectFileOpens> m_projectFileOpens;
  std::function<void(const QUrl&)> m_openURL;
  std::function<void()> m_bringMainWindowForward;
  CloudProjectOperations m_cloudOperations;
  std::shared_ptr<EntitlementsRefresh> m_entitlementsRefreshTask;
  std::optional<QString> m_authError;
  std::optional<AuthNotice> m_authNotice;
  std::optional<QString> m_pendingMFAToken;
  std::optional<QString> m_pendingPasswordResetToken;
  std::optional<QString> m_pendingVerificationEmail;
  bool m_isResendingVerificationEmail = false;
  bool m_hasContinuedWithFreePlan = false;
  std::optional<BillingNotice> m_billingNotice;
  std::optional<PlansDialogContext> m_plansDialogContext;
  PlansDialogSection m_plansDialogSection = PlansDialogSection::plans;
  std::optional<CreditPackPurchaseContext> m_creditPackPurchaseContext;
  bool m_isPlanCancellationConfirmationPresented = false;
  bool m_isPlanResumeConfirmationPresented = false;
  std::optional<QString> m_pendingPlanChangeTierKey;
  std::optional<PlansDialogContext> m_loadingPlansDialogContext;
  std::optional<PlansDialogContext> m_failedPlansDialogContext;
  std::optional<QUuid> m_plansDialogRequestID;
  std::optional<BillingDeepLinkDestination> m_deferredBillingDeepLinkDestination;
  bool m_shouldSuppressNextStoredSessionRouteForDeepLink = false;
  std::optional<AppDeepLink> m_pendingDeepLink;
  bool m_isCloudStoragePanelPresented = false;
  std::optional<MoveToCloudRequest> m_moveToCloudRequest;
  std::optional<DeleteFromCloudRequest> m_deleteFromCloudRequest;
  std::optional<ReplaceCloudCopyRequest> m_replaceCloudCopyRequest;
  std::unique_ptr<AudioDeviceStore> m_audioDevices;
  ProjectsLibraryAccess* m_projectsLibrary = nullptr;
  ProjectOpenPanelRunner m_openPanelRunner;
  std::function<void(const QString&)> m_projectOpenFailureReporter;
  std::function<void(const QString&, bool)> m_passwordResetReporter;
  std::function<void(const QUuid&, const CloudDetachNotice&)> m_cloudNoticeReporter;
  QPointer<QObject> m_projectFileOpenerOwner;
  ProjectFileOpener m_projectFileOpener;
};

}  // namespace vorn
