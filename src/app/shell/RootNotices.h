#pragma once

#include "app/AppState.h"
#include "app/NetworkActivityImpact.h"
#include "platform/NetworkConnectivityStatus.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vorn {

class AppNotificationCenter;
class AssetPackService;

// The main window's news as in-app notifications, one slot each: the authentication and billing outcomes the
// application state holds, the starter pack's download and the loss and return of the connection while network work
// waits. Each sync posts the slot anew from the state it mirrors or withdraws it when that state is gone; the root
// view runs all four when it appears and this object runs each again when what it mirrors changes. Closing an
// authentication, billing or pack notice clears the state behind it, so it does not come back. Main thread.
class RootNotices : public QObject {
  Q_OBJECT
 public:
  static constexpr char kAuthNoticeID[] = "root-auth-notice";
  static constexpr char kBillingNoticeID[] = "root-billing-notice";
  static constexpr char kAssetPackNoticeID[] = "root-asset-pack-notice";
  static constexpr char kOfflineNoticeID[] = "root-connectivity-offline";
  static constexpr char kRecoveryNoticeID[] = "root-connectivity-recovery";
  static constexpr char kMoveToCloudFailedID[] = "move-to-cloud-failed";
  static constexpr double kAssetPackSuccessSeconds = 5;
  static constexpr double kRecoverySeconds = 4;
  static constexpr double kMoveToCloudFailedSeconds = 12;

  struct Sources {
    // Without it there is no pack news.
    AssetPackService* assetPacks = nullptr;
    // The window's view of the network (online when absent) and the network work under way now; both are read at
    // every connectivity sync. The owner runs `syncConnectivityNotice` when the status changes.
    std::function<NetworkConnectivityStatus()> connectivityStatus;
    std::function<NetworkActivityImpact()> networkActivity;
  };

  RootNotices(AppState* appState, AppNotificationCenter* center, Sources sources, QObject* parent = nullptr);

  void syncAll();
  void syncAuthNotice();
  void syncBillingNotice();
  void syncAssetPackNotice();
  void syncConnectivityNotice();
  // Re-runs the connectivity sync when the work under way differs from the last seen.
  void networkActivityMayHaveChanged();

  // What was waiting when the offline notice was last posted; decides whether a recovery notice follows.
  const std::optional<NetworkActivityImpact>& interruptedNetworkActivity() const {
    return m_interruptedNetworkActivity;
  }

  // The move-to-cloud dialog's finish: a failure is posted as "move-to-cloud-failed" (error, 12 s), then the
  // request's own handler gets the outcome either way.
  static void finishMoveToCloud(AppNotificationCenter* center, const MoveToCloudOutcome& outcome,
                                const AppState::MoveToCloudRequest& request);

 private:
  void withdraw(const char* id);
  void followActiveEditor();

  QPointer<AppState> m_appState;
  AppNotificationCenter* m_center;
  QPointer<AssetPackService> m_assetPacks;
  std::function<NetworkConnectivityStatus()> m_status;
  std::function<NetworkActivityImpact()> m_impact;
  std::optional<NetworkActivityImpact> m_interruptedNetworkActivity;
  NetworkActivityImpact m_lastImpact;
  QMetaObject::Connection m_editorConnection;
};

}  // namespace vorn
