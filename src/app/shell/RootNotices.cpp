/*
 * Mirrors application state into the notification centre. Each sync reads its source afresh and
 * either withdraws its fixed identifier or builds a complete notification and posts it, so a sync
 * can be run again at any time without arguments. The constructor wires change signals to the
 * syncs but posts nothing itself; `syncAll` brings up whatever is already there. Connectivity is
 * the one sync with memory: it records the last work seen and the work an outage interrupted, and
 * both decide what later calls do.
 */
#include "app/shell/RootNotices.h"

#include "app/ActiveEditor.h"
#include "app/AppNotificationCenter.h"
#include "app/BillingNotice.h"
#include "billing/BillingService.h"
#include "library/service/assetpacks/AssetPackService.h"

namespace vorn {
namespace {

// The two e-mail-sent outcomes never get this far, because `syncAuthNotice` withdraws the slot for
// them first. A kind added later falls to `info` through the default, with no compiler warning to
// point here.
AppNotification::Kind authNoticeKind(AuthNotice::Kind kind) {
  switch (kind) {
    case AuthNotice::Kind::emailVerified:
    case AuthNotice::Kind::emailVerifiedSignInRequired:
    case AuthNotice::Kind::passwordResetComplete:
      return AppNotification::Kind::success;
    case AuthNotice::Kind::emailStillUnverified:
      return AppNotification::Kind::warning;
    default:
      return AppNotification::Kind::info;
  }
}

// There is no default on purpose of coverage: compilers that check switches over enums can then
// report a new feedback kind that has no case. The return after the switch only serves values
// outside the enumerators.
AppNotification::Kind feedbackNoticeKind(VornFoundation::Surface::FeedbackKind kind) {
  switch (kind) {
    case VornFoundation::Surface::FeedbackKind::info:
      return AppNotification::Kind::info;
    case VornFoundation::Surface::FeedbackKind::success:
      return AppNotification::Kind::success;
    case VornFoundation::Surface::FeedbackKind::warning:
      return AppNotification::Kind::warning;
    case VornFoundation::Surface::FeedbackKind::error:
      return AppNotification::Kind::error;
  }
  return AppNotification::Kind::info;
}

// Both sources have to be quiet: 0 generations with a pack downloading is still work, and so is 1
// generation with no download.
bool isEmpty(const NetworkActivityImpact& impact) {
  return impact.activeGenerationCount < 1 && !impact.isAssetPackDownloading;
}

}  // namespace

RootNotices::RootNotices(AppState* appState, AppNotificationCenter* center, Sources sources, QObject* parent)
    : QObject(parent),
      m_appState(appState),
      m_center(center),
      m_assetPacks(sources.assetPacks),
      m_status(std::move(sources.connectivityStatus)),
      m_impact(std::move(sources.networkActivity)) {
  AssetPackService* assetPacks = sources.assetPacks;
  // Seeding the last impact lets the first activity signal be compared with real work; against a
  // default value, work already running would look like a change.
  m_lastImpact = m_impact ? m_impact() : NetworkActivityImpact{};
  connect(appState, &AppState::authNoticeChanged, this, &RootNotices::syncAuthNotice);
  connect(appState, &AppState::billingNoticeChanged, this, &RootNotices::syncBillingNotice);
  // A different editor can bring a different generation count without emitting a count change, so
  // the impact is compared here as well as after the connection has moved.
  connect(appState, &AppState::activeEditorStateChanged, this, [this] {
    followActiveEditor();
    networkActivityMayHaveChanged();
  });
  followActiveEditor();
  if (assetPacks) {
    connect(assetPacks, &AssetPackService::noticeChanged, this, &RootNotices::syncAssetPackNotice);
    // The phase feeds both the pack notice, through its buttons and progress, and the connectivity
    // notice, since a running download counts as network work. Progress alone affects only the
    // pack notice.
    connect(assetPacks, &AssetPackService::phaseChanged, this, [this] {
      syncAssetPackNotice();
      networkActivityMayHaveChanged();
    });
    connect(assetPacks, &AssetPackService::downloadProgressChanged, this, &RootNotices::syncAssetPackNotice);
  }
}

// Dropping the old connection first keeps an editor that is no longer active from triggering
// comparisons, and keeps repeated calls from stacking connections. With no active editor the
// object simply stays disconnected.
void RootNotices::followActiveEditor() {
  disconnect(m_editorConnection);
  if (!m_appState) return;
  if (ActiveEditor* editor = m_appState->activeEditorState()) {
    m_editorConnection = connect(editor, &ActiveEditor::activeGenerationCountChanged, this,
                                 &RootNotices::networkActivityMayHaveChanged);
  }
}

void RootNotices::syncAll() {
  syncAuthNotice();
  syncBillingNotice();
  syncAssetPackNotice();
  syncConnectivityNotice();
}

void RootNotices::withdraw(const char* id) {
  m_center->dismiss(QString::fromLatin1(id), AppNotification::DismissReason::programmatic());
}

void RootNotices::syncAuthNotice() {
  if (!m_appState) return;
  // This is a reference into the application state, so everything needed from it is read before
  // the notification is posted.
  const std::optional<AuthNotice>& notice = m_appState->authNotice();
  // The e-mail outcomes belong to the sign-in screen's own banner.
  if (!notice || notice->kind == AuthNotice::Kind::checkEmailVerification ||
      notice->kind == AuthNotice::Kind::passwordResetEmailSent) {
    withdraw(kAuthNoticeID);
    return;
  }
  // The dismissal handler is handed to the centre and may run after the state is destroyed, so it
  // holds a weak pointer and does nothing once that is null.
  QPointer<AppState> state = m_appState;
  AppNotification posted(QString::fromLatin1(kAuthNoticeID), {}, true, [state](const AppNotification::DismissReason&) {
    if (state) state->setAuthNotice(std::nullopt);
  });
  posted.kind = authNoticeKind(notice->kind);
  posted.message = notice->message();
  posted.priority = AppNotification::Priority::high;
  posted.dismissal = AppNotification::Dismissal::persistent();
  m_center->post(posted);
}

void RootNotices::syncBillingNotice() {
  if (!m_appState) return;
  const std::optional<BillingNotice>& notice = m_appState->billingNotice();
  if (!notice) {
    withdraw(kBillingNoticeID);
    return;
  }
  QString message = notice->message();
  // The service's own account of the failure says more than the generic sentence.
  if (notice->kind == BillingNotice::Kind::failed) {
    // The generic sentence stays when the service has no error text, and an error text is ignored
    // for every kind other than `failed`.
    if (const std::optional<QString>& error = m_appState->billing().errorMessage()) message = *error;
  }
  QPointer<AppState> state = m_appState;
  AppNotification posted(QString::fromLatin1(kBillingNoticeID), {}, true,
                         [state](const AppNotification::DismissReason&) {
                           if (state) state->setBillingNotice(std::nullopt);
                         });
  posted.kind = notice->notificationKind();
  posted.message = message;
  posted.priority = AppNotification::Priority::high;
  posted.dismissal = AppNotification::Dismissal::persistent();
  m_center->post(posted);
}

// The notice decides whether anything shows at all: a download with no notice leaves the slot
// withdrawn. The phase then chooses the button, title and progress, while the notice's kind
// chooses the look and the lifetime.
void RootNotices::syncAssetPackNotice() {
  if (!m_assetPacks) return;
  AssetPackService* service = m_assetPacks;
  const std::optional<AssetPackNotice>& notice = service->notice();
  if (!notice) {
    withdraw(kAssetPackNoticeID);
    return;
  }
  using Phase = AssetPackService::Phase;
  const Phase phase = service->phase();
  const bool busy = phase == Phase::downloading || phase == Phase::importing;
  const bool succeeded = notice->kind == VornFoundation::Surface::FeedbackKind::success;
  QPointer<AssetPackService> packs = service;
  QPointer<AppState> state = m_appState;
  QList<AppNotification::Action> actions;
  // The phase is tested before success, so a success notice still held while a new download runs
  // offers Cancel and not Open Library. Importing matches no phase branch here, so it gets no
  // Cancel or Retry.
  if (phase == Phase::downloading) {
    actions.append({QStringLiteral("cancel"), QStringLiteral("Cancel"), AppNotification::Action::Role::secondary, false,
                    [packs] {
                      if (packs) packs->cancelDownload();
                    }});
  } else if (phase == Phase::failed) {
    actions.append({QStringLiteral("retry"), QStringLiteral("Retry"), AppNotification::Action::Role::primary, true,
                    [packs] {
                      // Retry passes true where the first-launch prompt in `RootPanels` passes
                      // false.
                      if (packs) packs->startDownload(true);
                    }});
  } else if (succeeded) {
    actions.append({QStringLiteral("open-library"), QStringLiteral("Open Library"),
                    AppNotification::Action::Role::primary, true, [state] {
                      if (state) state->showLibrary();
                    }});
  }
  AppNotification posted(QString::fromLatin1(kAssetPackNoticeID), actions, !busy,
                         [packs](const AppNotification::DismissReason&) {
                           if (packs) packs->setNotice(std::nullopt);
                         });
  posted.kind = feedbackNoticeKind(notice->kind);
  if (busy) posted.title = QStringLiteral("Vorn Assets");
  posted.message = notice->message;
  if (phase == Phase::downloading) {
    const std::optional<double> fraction = service->downloadProgress();
    // A download whose fraction is not known yet shows an indeterminate bar. Importing has no
    // fraction to read, and in the remaining phases progress is left unset.
    posted.progress = fraction ? AppNotification::Progress::determinate(*fraction)
                               : AppNotification::Progress::indeterminate();
  } else if (phase == Phase::importing) {
    posted.progress = AppNotification::Progress::indeterminate();
  }
  posted.priority = AppNotification::Priority::normal;
  // Only success times out, after 5 seconds; a failure stays so that its Retry button remains
  // reachable.
  posted.dismissal = succeeded ? AppNotification::Dismissal::automatic(kAssetPackSuccessSeconds)
                               : AppNotification::Dismissal::persistent();
  m_center->post(posted);
}

// Example: going offline with 2 generations running posts the offline notice and records them;
// coming back online with 2 still running posts the recovery notice for 4 seconds, and with 0
// running posts nothing. Offline, then `checking`, then online also ends without a recovery
// notice, because the middle step has already cleared the record.
void RootNotices::syncConnectivityNotice() {
  const NetworkActivityImpact impact = m_impact ? m_impact() : NetworkActivityImpact{};
  // Stored on every path, so `networkActivityMayHaveChanged` compares against the work this sync
  // last acted on.
  m_lastImpact = impact;
  const NetworkConnectivityStatus status = m_status ? m_status() : NetworkConnectivityStatus::online;
  if (status == NetworkConnectivityStatus::offline) {
    withdraw(kRecoveryNoticeID);
    if (isEmpty(impact)) {
      // Work that ends during the outage takes its record with it, so the connection's return then
      // passes without a word.
      m_interruptedNetworkActivity.reset();
      withdraw(kOfflineNoticeID);
      return;
    }
    m_interruptedNetworkActivity = impact;
    AppNotification posted(QString::fromLatin1(kOfflineNoticeID), {}, false);
    posted.kind = AppNotification::Kind::warning;
    posted.title = QStringLiteral("Connection lost");
    posted.message = impact.offlineMessage();
    posted.priority = AppNotification::Priority::normal;
    posted.dismissal = AppNotification::Dismissal::persistent();
    m_center->post(posted);
    return;
  }
  withdraw(kOfflineNoticeID);
  // Read before the reset below, which makes the recovery notice a one-time event: a second online
  // sync finds no interruption and leaves the posted notice to its own timer.
  const bool wasInterrupted = m_interruptedNetworkActivity.has_value();
  m_interruptedNetworkActivity.reset();
  // Only work still waiting is worth a word; `checking` forgets the interruption without one.
  if (status != NetworkConnectivityStatus::online || !wasInterrupted || isEmpty(impact)) return;
  AppNotification posted(QString::fromLatin1(kRecoveryNoticeID));
  posted.kind = AppNotification::Kind::success;
  posted.message = impact.recoveryMessage();
  posted.priority = AppNotification::Priority::normal;
  posted.dismissal = AppNotification::Dismissal::automatic(kRecoverySeconds);
  m_center->post(posted);
}

void RootNotices::networkActivityMayHaveChanged() {
  const NetworkActivityImpact impact = m_impact ? m_impact() : NetworkActivityImpact{};
  // Signals can fire without altering the impact, and stopping here avoids posting the same notice
  // again. A change of network status alone is not detected by this comparison.
  if (impact == m_lastImpact) return;
  syncConnectivityNotice();
}

// Static, so a dialog's closure can call it without a `RootNotices` object. A null centre costs
// only the failure notice; the request's handler still runs if it has one.
void RootNotices::finishMoveToCloud(AppNotificationCenter* center, const MoveToCloudOutcome& outcome,
                                    const AppState::MoveToCloudRequest& request) {
  if (outcome.kind == MoveToCloudOutcome::Kind::failed && center) {
    AppNotification posted(QString::fromLatin1(kMoveToCloudFailedID));
    posted.kind = AppNotification::Kind::error;
    posted.message = outcome.message;
    posted.priority = AppNotification::Priority::normal;
    posted.dismissal = AppNotification::Dismissal::automatic(kMoveToCloudFailedSeconds);
    center->post(posted);
  }
  if (request.onFinished) request.onFinished(outcome);
}

}  // namespace vorn
