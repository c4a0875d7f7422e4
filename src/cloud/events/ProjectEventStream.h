#pragma once

#include "backend/APIClient.h"
#include "backend/EntitlementsEventStream.h"
#include "backend/records/CloudProjectRecords.h"
#include "platform/CancellationToken.h"
#include "platform/ContinuousClock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// One server event of an open cloud project: the state as the server sees it, a head that another device moved,
// the edit lease taken or released, or the project deleted.
struct ProjectEvent {
  enum class Kind { sync, headMoved, leaseTaken, leaseReleased, deleted };
  Kind kind = Kind::sync;
  std::optional<QUuid> headRevisionID;  // sync (optional), headMoved (always)
  std::optional<LeaseHolder> lease;     // sync (optional), leaseTaken (always)
  std::optional<QDateTime> deletedAt;   // sync
  QString deviceName;                   // headMoved; empty when the server named none

  // One "data:" frame of the stream as the server sends it; keys it does not know are ignored.
  struct Frame {
    QString type;
    std::optional<QUuid> headRevisionId;
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    std::optional<QDateTime> expiresAt;
    std::optional<LeaseHolder> lease;
    std::optional<QDateTime> deletedAt;

    static Frame fromJson(const JsonObjectReader& reader);
  };

  // The event a frame stands for, by its exact type; none for another type or a frame without the members its
  // type needs ("head-moved" its head, "lease-taken" the device id and expiry).
  static std::optional<ProjectEvent> fromFrame(const Frame& frame);
  // The text after "data:" as one frame, decoded with the back end's date rule; none when it is not one.
  static std::optional<ProjectEvent> fromData(QStringView payload);

  friend bool operator==(const ProjectEvent&, const ProjectEvent&) = default;
};

// Follows GET "/v1/projects/<id>/events" while a cloud project is open, handing each event to the handler one at a
// time, in order, and waiting for it before the next line is read. When the connection ends or fails it reconnects
// after a pause that doubles with each consecutive failure (1, 2, 4 … 32 s, then 60 s); a connection that lasted
// 5 s or more resets the count and is reopened at once. A refused connection (such as 401 once the access token has
// expired) is reopened with a renewed token. The loop ends on stop(), after a "deleted" event, or when nobody is
// signed in; start() begins it again. The editor of an open cloud project owns one. Main thread.
class ProjectEventStream : public QObject {
  Q_OBJECT

 public:
  using LineSource = EntitlementsEventStream::LineSource;
  // A client for the signed-in account; throws VornError::notAuthenticated when nobody is signed in.
  using ClientProvider = std::function<APIClient()>;
  using Sleeper = APIClient::RetrySleeper;
  using Clock = std::function<ContinuousClock::time_point()>;
  using Handler = std::function<QCoro::Task<void>(ProjectEvent event)>;

  static constexpr std::chrono::seconds kIdleTimeout{60};
  static constexpr std::chrono::seconds kShortLivedConnection{5};

  // Without a line source or client provider, the URL session's stream and the shared session's client.
  explicit ProjectEventStream(QUuid projectID, LineSource lineSource = nullptr, ClientProvider clientProvider = nullptr,
                              Sleeper sleeper = &APIClient::retrySleep, Clock clock = &ContinuousClock::now,
                              QObject* parent = nullptr);
  // Stops the loop.
  ~ProjectEventStream() override;

  QUuid projectID() const { return m_projectID; }
  // Starts the loop unless one runs.
  void start(Handler handler);
  void stop();
  bool isRunning() const;

  static QString path(const QUuid& projectID);

 Q_SIGNALS:
  void runningChanged();

 private:
  struct State;
  static QCoro::Task<void> run(std::shared_ptr<State> state, CancellationToken cancel, Handler handler);
  enum class ConnectionEnd { ended, endedForGood };
  static QCoro::Task<ConnectionEnd> connect(std::shared_ptr<State> state, CancellationToken cancel, APIClient client,
                                            Handler handler);
  static QCoro::Task<APIClient> resolveClient(std::shared_ptr<State> state, std::optional<APIClient> previous,
                                              CancellationToken cancel);

  QUuid m_projectID;
  std::shared_ptr<State> m_state;
};

}  // namespace vorn
