#pragma once

#include "backend/APIClient.h"
#include "backend/projects/LiveProjectsAPI.h"
#include "backend/records/CloudProjectRecords.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/sync/api/ProjectsAPI.h"
#include "platform/CancellationToken.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// This computer's hold on one cloud project's edit lease: it asks the back end for the lease (or takes it over),
// renews it every 30 s while it is held, gives it back, and turns every answer into `status`, which the editor's
// read-only mode, lease dialog and banner read. The server decides who holds the lease and until when; the client
// only renews. A loss noticed by a renewal or reported by the project's event stream is told to `onLostLease` once.
// `generation` guards against answers that arrive after a release: they are given back to the server at once.
// The editor makes one per open cloud project and registers it with the sync engine registry, through which
// sign-out and quit give every held lease back. Main thread.
class ProjectLeaseClient : public EditLeaseClient {
  Q_OBJECT

 public:
  struct Status {
    enum class Kind { held, heldElsewhere, none, unavailable };
    Kind kind = Kind::none;
    QDateTime heldUntil;                // held
    std::optional<LeaseHolder> holder;  // heldElsewhere

    static Status none() { return {}; }
    static Status unavailable() { return Status{Kind::unavailable, {}, std::nullopt}; }
    static Status held(QDateTime until) { return Status{Kind::held, std::move(until), std::nullopt}; }
    static Status heldElsewhere(LeaseHolder holder) { return Status{Kind::heldElsewhere, {}, std::move(holder)}; }
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct AcquireOutcome {
    enum class Kind { granted, heldElsewhere, unavailable };
    Kind kind = Kind::unavailable;
    std::optional<LeaseHolder> holder;  // heldElsewhere

    static AcquireOutcome granted() { return AcquireOutcome{Kind::granted, std::nullopt}; }
    static AcquireOutcome unavailable() { return AcquireOutcome{Kind::unavailable, std::nullopt}; }
    static AcquireOutcome heldElsewhere(LeaseHolder holder) { return AcquireOutcome{Kind::heldElsewhere, holder}; }
    friend bool operator==(const AcquireOutcome&, const AcquireOutcome&) = default;
  };
  enum class HeartbeatStep { renewed, retrySoon, stop };

  // The two requests; acquiring, taking over and renewing differ only in `force`.
  struct Exchanges {
    std::function<QCoro::Task<LeaseHolder>(bool force)> acquire;
    std::function<QCoro::Task<void>()> release;
  };
  using Sleeper = APIClient::RetrySleeper;
  using WallClock = std::function<QDateTime()>;
  // A factor drawn uniformly from [0.75, 1.25] for each retry wait.
  using Jitter = std::function<double()>;

  static constexpr std::chrono::seconds kHeartbeatInterval{30};

  ProjectLeaseClient(QUuid projectID, QString deviceID, Exchanges exchanges,
                     std::chrono::milliseconds heartbeatInterval = kHeartbeatInterval,
                     Sleeper sleeper = &APIClient::retrySleep, QObject* parent = nullptr);
  // Stops the heartbeat and leaves the registry; the server lease is not released here and runs out by itself.
  ~ProjectLeaseClient() override;

  // POST and DELETE "/v1/projects/<id>/lease" with this device's id (and its label on POST), through `api` and
  // `authorizedClient` (the shared session's when null) and `deviceLabel` (this process's label when null). Every
  // failure comes back as ProjectsAPIError.
  static Exchanges liveExchanges(QUuid projectID, QString deviceID, std::shared_ptr<ProjectsAPIProviding> api = nullptr,
                                 LiveProjectsAPI::ClientSource authorizedClient = nullptr,
                                 ProjectsAPI::DeviceLabel deviceLabel = nullptr);
  // The editor's client: this installation's device id, the live requests and the 30 s heartbeat, registered with
  // `registry`.
  static std::unique_ptr<ProjectLeaseClient> makeLive(QUuid projectID, QString deviceID,
                                                      ProjectSyncEngineRegistry& registry);

  void setWallClock(WallClock clock) { m_wallClock = std::move(clock); }
  void setJitter(Jitter jitter) { m_jitter = std::move(jitter); }

  // Joins the registry's lease rows under the project id; leaves them again when destroyed.
  void registerIn(ProjectSyncEngineRegistry& registry);
  void unregister();

  QUuid projectID() const { return m_projectID; }
  const QString& deviceID() const { return m_deviceID; }
  const Status& status() const { return m_status; }
  bool holdsLease() const { return m_holdsLease; }
  bool hasReportedLoss() const { return m_hasReportedLoss; }
  int generation() const { return m_generation; }
  bool isHeartbeatRunning() const { return m_heartbeat.has_value(); }

  // Told the holder once when a lease this client held went to another device.
  void setOnLostLease(std::function<void(const LeaseHolder&)> onLostLease);

  // `force` takes the lease over from whichever device holds it. Never throws.
  QCoro::Task<AcquireOutcome> acquire(bool force);
  // Gives the lease back when it is held; drops every answer still in flight. Never throws.
  QCoro::Task<void> release();
  // The registry's release (sign-out, quit): release().
  QCoro::Task<void> releaseLease() override;
  // The lease now belongs to `holder` (a renewal or the event stream said so).
  void markHeldElsewhere(const LeaseHolder& holder);

  // One renewal, for the heartbeat loop.
  QCoro::Task<HeartbeatStep> heartbeatOnce();
  // The wait after a failed renewal when `failuresBefore` renewals had failed in a row before it.
  static std::chrono::duration<double> retryDelay(int failuresBefore, std::chrono::duration<double> interval,
                                                  double jitter);

 Q_SIGNALS:
  void statusChanged();
  void holdsLeaseChanged();
  void hasReportedLossChanged();
  void generationChanged();
  void heartbeatChanged();
  void onLostLeaseChanged();

 private:
  void setStatus(const Status& status);
  void setHoldsLease(bool holds);
  void setHasReportedLoss(bool reported);
  void stopHeartbeat();
  void startHeartbeat();
  static QCoro::Task<void> runHeartbeatLoop(QPointer<ProjectLeaseClient> self, CancellationToken cancel,
                                            std::chrono::duration<double> interval, Sleeper sleeper, Jitter jitter);
  static QCoro::Task<void> releaseQuietly(Exchanges exchanges);
  // One acquire request: the holder it answered, or what it failed with.
  struct AcquireAnswer {
    std::optional<LeaseHolder> holder;
    std::exception_ptr failure;
  };
  static QCoro::Task<AcquireAnswer> ask(Exchanges exchanges, bool force);
  static std::optional<LeaseHolder> leaseHolder(const std::exception_ptr& error);
  QDateTime now() const;

  QUuid m_projectID;
  QString m_deviceID;
  Exchanges m_exchanges;
  std::chrono::milliseconds m_heartbeatInterval;
  Sleeper m_sleeper;
  WallClock m_wallClock;
  Jitter m_jitter;
  Status m_status;
  std::function<void(const LeaseHolder&)> m_onLostLease;
  bool m_holdsLease = false;
  bool m_hasReportedLoss = false;
  int m_generation = 0;
  std::optional<CancellationToken> m_heartbeat;
  QPointer<ProjectSyncEngineRegistry> m_registry;
};

}  // namespace vorn
