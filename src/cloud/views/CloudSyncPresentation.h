#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "cloud/sync/SyncState.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

// Everything the editor toolbar's cloud glyph and its details overlay show about the open project's cloud copy,
// with the actions their buttons run. The editor builds a fresh value whenever it is asked (from its sync engine,
// the cloud projects service, the project's linkage and its editing mode); the views never talk to the engine.
// A plain value, copied freely; callbacks run on the main thread and may be empty.
struct CloudSyncPresentation {
  // Absent while the project has no sync engine (not in the cloud, or its move has not finished).
  std::optional<SyncState> state;
  // Of the running upload; not clamped.
  std::optional<double> uploadFraction;
  // Of this project's first upload while it is being moved to the cloud.
  std::optional<double> pendingMoveFraction;
  std::int64_t uploadedBytes = 0;
  std::int64_t totalUploadBytes = 0;
  std::optional<QDateTime> nextRetryAt;
  int retryAttempt = 0;
  std::int64_t pendingUploadBytes = 0;
  // Absent while the account's cloud list has no entry for the project.
  std::optional<std::int64_t> projectBytesUsed;
  std::optional<QDateTime> lastSyncedAt;
  // When this computer's work last reached the cloud (another computer's pushes move `lastSyncedAt`, not this).
  std::optional<QDateTime> lastPushedFromHereAt;
  std::int64_t accountBytesUsed = 0;
  std::optional<std::int64_t> storageLimitBytes;
  bool hasPendingChanges = false;
  // The back end turned the last upload down (the engine tries again on its own).
  bool lastUploadRefused = false;

  std::function<void()> onMoveToCloud;
  std::function<void()> onDeleteFromCloud;
  std::function<void()> onSyncNow;
  std::function<void()> onManageStorage;
  std::function<void()> onViewPlans;
  std::function<void()> onReplaceCloudCopy;
  // A path inside the project bundle.
  std::function<void(const QString& path)> onRevealMissingFile;
  std::function<void()> onSignIn;
  std::function<void()> onStopUpload;
  std::function<void()> onTakeBack;
  // The separate copy's cloud project id.
  std::function<void(const QUuid& forkProjectID)> onShowConflictedCopy;
  // The other computer holding the edit lease while this editor is read-only.
  std::optional<LeaseHolder> readOnlyHolder;
  // The project is another account's, read-only here: the glyph offers what the read-only banner does, a copy of the
  // signed-in account's own (`onSaveCopy`), and nothing that writes to or about the owner's cloud project.
  bool offersOnlyACopy = false;
  std::function<void()> onSaveCopy;
  // Refreshes the account's storage figures.
  std::function<QCoro::Task<void>()> onRefreshAccount;

  // There is a sync state or a running move for the details overlay to show.
  bool showsOverlay() const { return state.has_value() || pendingMoveFraction.has_value(); }
  // The upload's fraction once a state exists (even when it has none), else the move's.
  std::optional<double> progressFraction() const { return state ? uploadFraction : pendingMoveFraction; }
};

// A fraction as the whole percentage the cloud views print: 0 at or below 0, at most 100, halves rounded away from
// zero (0.005 reads 1). A fraction that is not a number has none.
std::optional<int> cloudSyncPercent(double fraction);

// Where a CloudSyncPresentation comes from: the editor implements it over its state and tells `changed` whenever
// any input of the value may have changed; the glyph and the overlay then ask again. Main thread.
class CloudSyncPresentationSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual CloudSyncPresentation presentation() const = 0;

 Q_SIGNALS:
  void changed();
};

}  // namespace vorn
