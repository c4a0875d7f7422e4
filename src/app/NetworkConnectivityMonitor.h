#pragma once

#include "app/DismissalScheduler.h"
#include "platform/NetworkConnectivityStatus.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vorn {

// The process-wide answer to "can this machine reach the network?", read by the root view's notices,
// the cloud sync registry, the editor and the project list. A loss is reported only once it has
// lasted the offline debounce, so a short drop never shows; a recovery is reported at once. The
// application creates one at start-up (3 s, monitoring on) and keeps it for the life of the process.
// Main thread only, apart from the path source's handler.
class NetworkConnectivityMonitor : public QObject {
  Q_OBJECT
 public:
  using Status = NetworkConnectivityStatus;

  static constexpr double kApplicationOfflineDebounceSeconds = 3.0;

  // Reports whether the network path is usable, on its own thread, once started and after every change.
  class PathSource {
   public:
    virtual ~PathSource() = default;
    // `handler` may be called from any thread.
    virtual void start(std::function<void(bool isSatisfied)> handler) = 0;
  };

  // Without a path source nothing is monitored and the status stays `checking`. The debounce counts
  // on `scheduler`, whose default is the boot clock (time asleep counts).
  NetworkConnectivityMonitor(double offlineDebounceSeconds, std::unique_ptr<PathSource> pathSource,
                             std::unique_ptr<DismissalScheduler> scheduler = makeBootClockDismissalScheduler(),
                             QObject* parent = nullptr);
  ~NetworkConnectivityMonitor() override;

  Status status() const { return m_status; }
  double offlineDebounceSeconds() const { return m_offlineDebounceSeconds; }

  // The status rule for one path update; the path source's updates arrive here on the main thread.
  void handlePathUpdate(bool isSatisfied);

 Q_SIGNALS:
  void statusChanged(NetworkConnectivityStatus status);

 private:
  void setStatus(Status status);

  Status m_status = Status::checking;
  double m_offlineDebounceSeconds;
  std::unique_ptr<DismissalScheduler> m_scheduler;
  std::unique_ptr<DismissalCountdown> m_pendingOffline;
  std::unique_ptr<PathSource> m_pathSource;
};

// The path source of the running application: the system's network information on a thread of its
// own, "studio.vorn.network-connectivity". Only a reachable internet counts as satisfied; an unknown
// reachability reports nothing.
std::unique_ptr<NetworkConnectivityMonitor::PathSource> makeSystemNetworkPathSource();

}  // namespace vorn
